/*
 * Shows one player's discard pile as a fixed-size dialog: a header with the owner's name and a
 * close button, a card count, a divider, and then either a scrolling list of tiles or a message
 * for an empty pile. The dialog's constructor builds the whole widget tree once from the player's
 * state, with one tile per entry. Each tile paints itself from its card, using the colour and text
 * helpers at the top. Showing and closing both go through the Navigator found from a widget, so
 * without one neither does anything.
 */
#include "screens/debug/widgets/scrap_pile_dialog.h"

#include "game/core/models/player_state.h"
#include "navigation/navigator.h"
#include "platform/async.h"
#include "platform/number_format.h"
#include "widgets/material_colors.h"
#include "widgets/material_icons.h"

#include <QFontMetricsF>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace zd {

namespace {

// Goes through fromRgba because constructing a QColor straight from a QRgb drops the alpha and
// makes it opaque.
QColor scrapRgba(QRgb value) { return QColor::fromRgba(value); }

// Opacity must lie in 0 to 1. It is rounded rather than cut off: 0.12 gives 30.6, so alpha 31.
QColor whiteAt(double opacity) { return QColor(255, 255, 255, static_cast<int>(std::lround(255 * opacity))); }

// Replaces the alpha the colour had instead of multiplying it. The colour comes in by value, so
// the caller's stays as it was.
QColor scrapOpacity(QColor color, double opacity) {
    color.setAlphaF(static_cast<float>(opacity));
    return color;
}

// Keeps the base font's family and replaces size and weight. Pixel sizes keep the text in step
// with the fixed pixel heights used here, whatever the screen's DPI; px must be above 0.
QFont pixelFont(const QFont& base, int px, bool bold) {
    QFont font = base;
    font.setPixelSize(px);
    font.setBold(bold);
    return font;
}

QString upper(const std::string& text) { return QString::fromStdString(text).toUpper(); }

constexpr int kTileHeight = 52;
constexpr int kTileGap = 8;
// Used both for the dialog's margins and in the tile's size hint, which subtracts it twice from
// the dialog's width.
constexpr int kPadding = 16;

// The header's bin icon and title.
class ScrapHeader : public QWidget {
public:
    ScrapHeader(QString title, QWidget* parent) : QWidget(parent), m_title(std::move(title)) { setFixedHeight(32); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::TextAntialiasing);
        MaterialIcons::paint(painter, MaterialIcons::deleteOutline, QRectF(0, 4, 24, 24), 24,
                             scrapRgba(MaterialColors::orange.shade(500)));
        const QFont font = pixelFont(painter.font(), 18, true);
        painter.setFont(font);
        painter.setPen(Qt::white);
        // Starts after the 24 px icon and an 8 px gap. The title is elided to this same width, so
        // a long player name cannot run under the close button.
        const QRectF text(32, 0, width() - 32, height());
        painter.drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
                         QFontMetricsF(font).elidedText(m_title, Qt::ElideRight, text.width()));
    }

private:
    QString m_title;
};

class Divider : public QWidget {
public:
    // 17 px is 8 above the line, 1 for the line and 8 below, so the divider brings its own
    // spacing; the column's spacing is 0.
    explicit Divider(QWidget* parent) : QWidget(parent) { setFixedHeight(17); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(QRectF(0, 8, width(), 1), whiteAt(0.12));
    }
};

} // namespace

// ---- the row ----

ScrapCardTile::ScrapCardTile(CardModelPtr card, QWidget* parent) : QWidget(parent), m_card(std::move(card)) {
    setObjectName("ScrapCardTile");
    setFixedHeight(kTileHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // A null card is accepted: the tile keeps its height in the list but has no accessible name
    // and paints nothing.
    if (m_card) {
        setAccessibleName(QString::fromStdString(m_card->name));
    }
}

// The match is exact and case-sensitive; any other text, including an empty one, gets blue.
QColor ScrapCardTile::karmaColorFor(const std::string& karma) {
    if (karma == "white") {
        return scrapRgba(MaterialColors::amber.primary());
    }
    if (karma == "black") {
        return scrapRgba(MaterialColors::deepPurple.primary());
    }
    if (karma == "neutral") {
        return scrapRgba(MaterialColors::grey.primary());
    }
    return scrapRgba(MaterialColors::blue.primary());
}

QString ScrapCardTile::typeLine() const {
    return m_card ? upper(m_card->type) + QStringLiteral(" • ") + upper(m_card->karma) : QString();
}

// An empty result means "no stats" and makes paintEvent leave the chip out. A missing atk or def
// counts as 0, so a card with atk 3, no def and hp 5 shows the numbers 3, 0 and 5.
QString ScrapCardTile::statsText() const {
    if (!m_card || !m_card->stats) {
        return {};
    }
    const CardStats& stats = *m_card->stats;
    return QString::fromStdString(formatNumber(stats.atk.value_or(0)) + "/" + formatNumber(stats.def.value_or(0)) +
                                  "/" + formatNumber(stats.hp));
}

QSize ScrapCardTile::sizeHint() const { return QSize(ScrapPileDialog::kWidth - 2 * kPadding, kTileHeight); }

void ScrapCardTile::paintEvent(QPaintEvent*) {
    if (!m_card) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QColor karma = karmaColorFor(m_card->karma);
    // Inset by half a pixel so that the 1 px border falls on whole pixels and is not cut at the
    // widget's edge.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(box, 6, 6);
    painter.fillPath(shape, QColor(0, 0, 0, static_cast<int>(std::lround(255 * 0.38))));
    painter.setPen(QPen(scrapOpacity(karma, 0.5), 1));
    // Only outlines, because no brush is set yet. It has to stay ahead of the badge's setBrush, or
    // the path would be filled with the badge's blue.
    painter.drawPath(shape);

    const double cy = box.center().y();
    double x = box.left() + 10;
    // The cost badge.
    const QRectF badge(x, cy - 14, 28, 28);
    painter.setPen(Qt::NoPen);
    painter.setBrush(scrapRgba(MaterialColors::blue.shade(700)));
    painter.drawEllipse(badge);
    painter.setFont(pixelFont(painter.font(), 12, true));
    painter.setPen(Qt::white);
    painter.drawText(badge, Qt::AlignCenter, QString::fromStdString(formatNumber(m_card->cost)));
    // x moves right past each element: box left 0.5 + 10 puts the badge at 10.5, its right edge is
    // 38.5, the icon starts at 46.5 and the text at 74.5.
    x = badge.right() + 8;

    // The kind.
    const char16_t glyph = m_card->isUnit()          ? MaterialIcons::person
                           : m_card->type == "spell" ? MaterialIcons::autoFixHigh
                                                     : MaterialIcons::help;
    // A unit is recognised first, then the type "spell"; any other card gets the help glyph.
    const QRectF kind(x, cy - 10, 20, 20);
    MaterialIcons::paint(painter, glyph, kind, 20, karma);
    x = kind.right() + 8;

    // The stats chip at the right end.
    double right = box.right() - 10;
    const QString stats = statsText();
    if (!stats.isEmpty()) {
        const QFont font = pixelFont(painter.font(), 10, false);
        // Measured with the font it is drawn in, plus 6 px of padding on each side.
        const double w = QFontMetricsF(font).horizontalAdvance(stats) + 12;
        const QRectF chip(right - w, cy - 10, w, 20);
        QPainterPath chipShape;
        chipShape.addRoundedRect(chip, 10, 10);
        painter.fillPath(chipShape, whiteAt(0.08));
        painter.setFont(font);
        painter.setPen(whiteAt(0.7));
        painter.drawText(chip, Qt::AlignCenter, stats);
        // Ends the text 8 px before the chip. Without stats, right stays at the box's inner edge
        // and the text gets that room.
        right = chip.left() - 8;
    }

    // The name over the type line.
    const QRectF text(x, box.top() + 6, std::max(0.0, right - x), box.height() - 12);
    const QFont nameFont = pixelFont(painter.font(), 12, true);
    const QFont lineFont = pixelFont(painter.font(), 9, false);
    painter.setFont(nameFont);
    painter.setPen(Qt::white);
    // The name sits at the bottom of the upper 58% and the type line at the top of the lower 40%,
    // so they meet around the middle. With a 39 px text area the name gets 22.62 px and the type
    // line starts 23.4 px down. The width is clamped at 0, so a wide chip cannot make it negative.
    painter.drawText(
        QRectF(text.left(), text.top(), text.width(), text.height() * 0.58), Qt::AlignLeft | Qt::AlignBottom,
        QFontMetricsF(nameFont).elidedText(QString::fromStdString(m_card->name), Qt::ElideRight, text.width()));
    painter.setFont(lineFont);
    painter.setPen(karma);
    painter.drawText(QRectF(text.left(), text.top() + text.height() * 0.6, text.width(), text.height() * 0.4),
                     Qt::AlignLeft | Qt::AlignTop,
                     QFontMetricsF(lineFont).elidedText(typeLine(), Qt::ElideRight, text.width()));
}

// ---- the dialog ----

ScrapPileDialog::ScrapPileDialog(const PlayerState& side, QWidget* parent)
    : QWidget(parent), m_name(side.name), m_cards(side.discardPile) {
    setObjectName("ScrapPileDialog");
    setFixedSize(kWidth, kHeight);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    column->setSpacing(0);

    auto* headerRow = new QHBoxLayout;
    headerRow->setSpacing(8);
    headerRow->addWidget(new ScrapHeader(title(), this), 1);
    auto* close = new QToolButton(this);
    close->setObjectName("closeButton");
    close->setAccessibleName("Close");
    close->setToolTip("Close");
    close->setIcon(MaterialIcons::icon(MaterialIcons::close, 22, whiteAt(0.7)));
    close->setIconSize(QSize(22, 22));
    close->setAutoRaise(true);
    close->setCursor(Qt::PointingHandCursor);
    close->setStyleSheet("QToolButton { border: none; padding: 4px; border-radius: 16px; }"
                         "QToolButton:hover { background: rgba(255,255,255,30); }");
    // The Navigator is looked up at the click, not while building, since show() creates the dialog
    // before handing it to one.
    connect(close, &QToolButton::clicked, this, [this] {
        if (Navigator* navigator = Navigator::of(this)) {
            navigator->closeDialog(this);
        }
    });
    headerRow->addWidget(close);
    column->addLayout(headerRow);

    column->addSpacing(4);
    auto* count = new QLabel(countText(), this);
    count->setObjectName("countLabel");
    count->setFont(pixelFont(font(), 12, false));
    count->setStyleSheet(QStringLiteral("color: rgba(255,255,255,%1);").arg(std::lround(255 * 0.6)));
    column->addWidget(count);
    column->addWidget(new Divider(this));

    // An empty pile ends the constructor here, so no scroll area exists and tiles() returns
    // nothing.
    if (m_cards.empty()) {
        auto* empty = new QLabel("Scrap pile is empty", this);
        empty->setObjectName("emptyLabel");
        empty->setAlignment(Qt::AlignCenter);
        empty->setFont(pixelFont(font(), 14, false));
        empty->setStyleSheet(QStringLiteral("color: rgba(255,255,255,%1);").arg(std::lround(255 * 0.38)));
        column->addWidget(empty, 1);
        return;
    }
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName("pileList");
    scroll->setFrameShape(QFrame::NoFrame);
    // Makes the list follow the viewport's width; with the horizontal bar off, long names are
    // elided instead of scrolled.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }");
    // Has no parent until setWidget below hands it to the scroll area, which then owns it and its
    // tiles.
    auto* list = new QWidget;
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(kTileGap);
    for (const CardModelPtr& card : m_cards) {
        rows->addWidget(new ScrapCardTile(card, list));
    }
    // Takes up the spare height, so a few tiles stay at the top.
    rows->addStretch(1);
    scroll->setWidget(list);
    column->addWidget(scroll, 1);
}

void ScrapPileDialog::show(QWidget* context, const PlayerState& side) {
    // Checked before the dialog is created, so nothing is left without an owner when there is no
    // Navigator.
    Navigator* navigator = Navigator::of(context);
    if (navigator == nullptr) {
        return;
    }
    detach(navigator->showDialog(new ScrapPileDialog(side), true), "ScrapPileDialog");
}

QString ScrapPileDialog::title() const { return QString::fromStdString(m_name) + QStringLiteral("'s Scrap Pile"); }

QString ScrapPileDialog::countText() const { return QStringLiteral("%1 cards").arg(m_cards.size()); }

// The search is recursive, which it must be: the tiles sit inside the scroll area's list, not
// directly under the dialog. They still belong to that list, so the pointers are valid only while
// it lives.
std::vector<ScrapCardTile*> ScrapPileDialog::tiles() const {
    const QList<ScrapCardTile*> found = findChildren<ScrapCardTile*>();
    return std::vector<ScrapCardTile*>(found.begin(), found.end());
}

void ScrapPileDialog::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 12, 12);
    painter.fillPath(shape, scrapRgba(MaterialColors::grey.shade(900)));
    painter.setPen(QPen(whiteAt(0.08), 1));
    painter.drawPath(shape);
}

} // namespace zd
