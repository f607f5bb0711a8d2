/*
 * Shows one card above a page by building a panel of header, scrolling body and footer from the
 * stored inputs. The constructor and setInputs both go through rebuild, which discards the old
 * panel, makes a new one and has placePanel size and centre it. The panel is in no layout, so
 * placePanel runs again on each resize and show. Escape, a click on the barrier and the two close
 * buttons all meet in requestClose, which only calls the opener's callback. The barrier and the
 * panel's glow are painted by the overlay itself, beneath the panel.
 */
#include "screens/deck_builder/widgets/card_preview/card_preview_overlay.h"

#include "screens/deck_builder/models/deck_colors.h"
#include "screens/deck_builder/widgets/card_preview/card_art_section.h"
#include "screens/deck_builder/widgets/card_preview/card_footer.h"
#include "screens/deck_builder/widgets/card_preview/card_header.h"
#include "screens/deck_builder/widgets/card_preview/cast_cost_section.h"
#include "screens/deck_builder/widgets/card_preview/effects_section.h"
#include "screens/deck_builder/widgets/card_preview/preview_look.h"
#include "screens/deck_builder/widgets/card_preview/socket_config_section.h"
#include "screens/deck_builder/widgets/card_preview/stats_section.h"
#include "widgets/material_colors.h"
#include "widgets/shadow_paint.h"

#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace zd {

namespace {

constexpr double kPreviewPanelRadius = 12;
constexpr int kPreviewPanelBorder = 2;

// The framed panel: grey 900 inside a 2-px border of the karma colour. It takes every click, so
// none reaches the barrier beneath.
class PreviewPanel : public QWidget {
public:
    PreviewPanel(QRgb karma, QWidget* parent) : QWidget(parent), m_karma(karma) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(QColor::fromRgba(m_karma), kPreviewPanelBorder));
        painter.setBrush(QColor::fromRgba(MaterialColors::grey.shade(900)));
        // The pen straddles its path, so the rectangle moves in by half the border, here 1 px, and
        // the radius drops from 12 to 11. The outer edge of the frame then follows the widget's
        // bounds with a radius of 12.
        const double half = kPreviewPanelBorder / 2.0;
        painter.drawRoundedRect(QRectF(rect()).adjusted(half, half, -half, -half), kPreviewPanelRadius - half,
                                kPreviewPanelRadius - half);
    }
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent* event) override { event->accept(); }

private:
    QRgb m_karma;
};

} // namespace

CardPreviewOverlay::CardPreviewOverlay(Inputs inputs, QWidget* parent) : QWidget(parent), m_inputs(std::move(inputs)) {
    setObjectName(QStringLiteral("CardPreviewOverlay"));
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_NoSystemBackground);
    rebuild();
}

void CardPreviewOverlay::setInputs(Inputs inputs) {
    m_inputs = std::move(inputs);
    rebuild();
}

// Makes the whole panel anew instead of updating its parts, so no section can keep data of the
// previous card. Scroll position and focus inside the old panel are lost with it.
void CardPreviewOverlay::rebuild() {
    using namespace MaterialColors;
    // Deleting the panel deletes its child widgets too, header, scroll area, body and footer
    // included. The pointers to them are cleared before anything else, so that the early return
    // below leaves none dangling.
    delete m_panel;
    m_panel = nullptr;
    m_header = m_body = m_footer = nullptr;
    m_scroll = nullptr;
    const CardModelPtr card = m_inputs.card;
    // With no card there is just the barrier: placePanel returns at once, panelRect() is an empty
    // rectangle that contains no point, and so a click anywhere on the overlay closes.
    if (!card) {
        update();
        return;
    }
    const QRgb karma = deckKarmaColor(card->karma);
    m_panel = new PreviewPanel(karma, this);
    m_panel->setObjectName(QStringLiteral("panel"));
    auto* column = new QVBoxLayout(m_panel);
    column->setContentsMargins(kPreviewPanelBorder, kPreviewPanelBorder, kPreviewPanelBorder, kPreviewPanelBorder);
    column->setSpacing(0);
    m_header = new card_preview::CardHeader(
        *card, [this] { requestClose(); }, m_panel);
    column->addWidget(m_header);

    m_scroll = new QScrollArea(m_panel);
    m_scroll->setObjectName(QStringLiteral("body"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    // Keeps the body as wide as the viewport, so its texts wrap to the panel. With the horizontal
    // bar switched off, wider content could not be reached.
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Only the scroll bar is styled: a style sheet on the area would restyle every section in it.
    m_scroll->viewport()->setAutoFillBackground(false);
    m_scroll->verticalScrollBar()->setStyleSheet(
        QStringLiteral("QScrollBar:vertical { background: transparent; width: 6px; border: none; }"
                       "QScrollBar::handle:vertical { background: #616161; border-radius: 3px; min-height: 24px; }"
                       "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
                       "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }"));
    // Made without a parent because setWidget below takes ownership. The layout is filled before
    // that call, since QScrollArea expects the widget's layout to be in place by then.
    m_body = new QWidget;
    auto* sections = new QVBoxLayout(m_body);
    sections->setContentsMargins(16, 16, 16, 16);
    sections->setSpacing(0);
    sections->addWidget(new card_preview::CardArtSection(card, m_body));
    sections->addSpacing(16);
    QLabel* description = card_preview::textLabel(QString::fromStdString(card->description),
                                                  QColor::fromRgba(grey.shade(300)), 13, false, false, true, m_body);
    description->setObjectName(QStringLiteral("description"));
    sections->addWidget(description);
    // Each optional section brings its own spacing above it, so a section left out leaves no gap.
    if (card->flavor_text) {
        sections->addSpacing(8);
        QLabel* flavor = card_preview::textLabel(QString::fromStdString(*card->flavor_text),
                                                 QColor::fromRgba(grey.primary()), 12, false, true, true, m_body);
        flavor->setObjectName(QStringLiteral("flavor"));
        sections->addWidget(flavor);
    }
    if (card_preview::CastCostSection::shows(*card)) {
        sections->addSpacing(16);
        sections->addWidget(new card_preview::CastCostSection(*card, m_body));
    }
    if (card->stats) {
        sections->addSpacing(16);
        sections->addWidget(new card_preview::StatsSection(*card->stats, *card, m_body));
    }
    if (!card->effects.empty()) {
        sections->addSpacing(16);
        sections->addWidget(new card_preview::EffectsSection(card->effects, m_body));
    }
    if (card->isSocket()) {
        sections->addSpacing(16);
        sections->addWidget(new card_preview::SocketConfigSection(*card, m_body));
    }
    sections->addStretch(1);
    m_scroll->setWidget(m_body);
    // The area fills its content's background; the panel's own shows through instead.
    m_body->setAutoFillBackground(false);
    // The only part with a stretch factor: header and footer keep their heights and the body takes
    // up the difference when the panel is shorter than its content.
    column->addWidget(m_scroll, 1);

    m_footer = new card_preview::CardFooter(
        *card, m_inputs.draft, m_inputs.onAdd, [this] { requestClose(); }, m_panel);
    column->addWidget(m_footer);
    // A child added to a parent that is already visible stays hidden until it is shown, which is
    // the case when setInputs is called on an open overlay.
    m_panel->show();
    placePanel();
    setFocus(Qt::OtherFocusReason);
    update();
}

QRect CardPreviewOverlay::panelRect() const { return m_panel ? m_panel->geometry() : QRect(); }

void CardPreviewOverlay::placePanel() {
    if (!m_panel) {
        return;
    }
    // An overlay 1200 wide gives a panel of 520 at x = 340; one 400 wide gives 400 - 48 = 352 at x
    // = 24. Below 48 the result is held at 0 instead of going negative.
    const int width = std::max(0, std::min(kMaxPanelWidth, this->width() - kMargin * 2));
    // Only as tall as the content, up to the largest panel; the body scrolls beyond that.
    const int inner = width - kPreviewPanelBorder * 2;
    // Wrapped text grows taller as it gets narrower, so a part that supports it is asked for its
    // height at the real inner width, 516 for a full-width panel. The others give their size hint.
    const auto heightAt = [inner](QWidget* part) {
        return part->hasHeightForWidth() ? part->heightForWidth(inner) : part->sizeHint().height();
    };
    const int content = kPreviewPanelBorder * 2 + heightAt(m_header) + heightAt(m_body) + heightAt(m_footer);
    const int maxHeight = std::max(0, std::min(kMaxPanelHeight, height() - kMargin * 2));
    // In an overlay 1000 high the ceiling is min(900, 952) = 900. Content of 600 gives a panel of
    // 600 at y = 200, and content of 1300 gives 900 at y = 50 with the body scrolling. The ceiling
    // is applied last, so it wins even over the header's height.
    const int panelHeight = std::min(std::max(content, m_header->sizeHint().height()), maxHeight);
    m_panel->setGeometry((this->width() - width) / 2, (height() - panelHeight) / 2, width, panelHeight);
}

void CardPreviewOverlay::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Black at 204 of 255, or 80 percent, so the page beneath stays faintly visible.
    painter.fillRect(rect(), QColor(0, 0, 0, 204));
    if (m_panel && m_inputs.card) {
        const QColor karma = card_preview::withAlpha(deckKarmaColor(m_inputs.card->karma), 0.3);
        // Painted here because the shadow lies outside the panel's bounds, where the panel cannot
        // draw. The panel then covers the inner part.
        paintBoxShadow(painter, QRectF(m_panel->geometry()), kPreviewPanelRadius, BoxShadow{karma, {}, 20, 2});
    }
}

void CardPreviewOverlay::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placePanel();
}

void CardPreviewOverlay::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    placePanel();
    setFocus(Qt::OtherFocusReason);
}

// Both paths accept the event, so a key that arrives here does not go on to the parent page and
// trigger something there.
void CardPreviewOverlay::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && !event->isAutoRepeat()) {
        event->accept();
        requestClose();
        return;
    }
    // Every other key, and Escape held down, does nothing here.
    event->accept();
}

void CardPreviewOverlay::mousePressEvent(QMouseEvent* event) {
    // Remembers whether a left press began outside the panel. Any other press resets the flag, so
    // an earlier one cannot count towards a later release.
    m_barrierPressed = event->button() == Qt::LeftButton && !panelRect().contains(event->position().toPoint());
    event->accept();
}

void CardPreviewOverlay::mouseReleaseEvent(QMouseEvent* event) {
    // A close needs press and release both on the barrier. Qt sends the release to the widget that
    // took the press, so a drag from the barrier onto the panel or out of the overlay ends here
    // too and is turned down by the position tests.
    const bool tapped = m_barrierPressed && event->button() == Qt::LeftButton &&
                        rect().contains(event->position().toPoint()) &&
                        !panelRect().contains(event->position().toPoint());
    m_barrierPressed = false;
    event->accept();
    // Comes last, after the flag is reset and the event accepted, because the callback may take
    // the overlay down.
    if (tapped) {
        requestClose();
    }
}

void CardPreviewOverlay::requestClose() {
    if (m_inputs.onClose) {
        // Calls a copy, because the callback may replace m_inputs through setInputs and would
        // otherwise destroy the function while it runs.
        const std::function<void()> onClose = m_inputs.onClose;
        onClose();
    }
}

} // namespace zd
