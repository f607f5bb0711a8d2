/*
 * Shows the confidants in a scrolling panel over a dimmed map. The constructor builds the header,
 * divider and scroll area once, inside a BondFrame given to Modal, and then calls setInputs.
 * setInputs stores the data and has rebuildRows replace the whole list, so pointers taken from
 * rows() or ranks() are good only until the next setInputs. The overlay itself paints the dimming
 * and the panel's shadow, while the frame and the rows paint themselves as child widgets.
 */
#include "screens/world/world_confidants_overlay.h"

#include "widgets/material_icons.h"
#include "widgets/shadow_paint.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <cmath>

namespace zd {

namespace {

QFont bondFont(int pixels, bool bold = false) {
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

// Keeps the alpha in the style sheet's colour: white at alpha 150 becomes "#96ffffff".
QString bondColor(QColor color) { return color.name(QColor::HexArgb); }

QLabel* bondLabel(const QString& text, const QFont& font, QColor color, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    // QLabel guesses the format by default; with plain text, markup in a name from a data file is
    // shown as written instead of being rendered.
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(bondColor(color)));
    return label;
}

QLabel* bondIcon(char16_t glyph, int size, QColor color, QWidget* parent) {
    auto* label = new QLabel(QString(QChar(glyph)), parent);
    label->setFont(MaterialIcons::font(size));
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(bondColor(color)));
    return label;
}

// A rounded frame: a pink border for a romance, a faint one for a friend; with a fill for rows.
class BondFrame : public QWidget {
public:
    BondFrame(QColor border, double borderWidth, QColor fill, double radius, QWidget* parent)
        : QWidget(parent), m_border(border), m_borderWidth(borderWidth), m_fill(fill), m_radius(radius) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        // The pen is centred on the path, so the path is drawn in by half the border: a width of 2
        // insets it by 1, and the stroke stays inside the widget instead of being clipped.
        const double half = m_borderWidth / 2;
        shape.addRoundedRect(QRectF(rect()).adjusted(half, half, -half, -half), m_radius, m_radius);
        // Filled before the border is stroked, so the fill does not cover the border's inner half.
        painter.fillPath(shape, m_fill);
        painter.setPen(QPen(m_border, m_borderWidth));
        painter.drawPath(shape);
    }

private:
    QColor m_border;
    double m_borderWidth;
    QColor m_fill;
    double m_radius;
};

// A scroll area that asks for the full size of its content, where QScrollArea caps its own hint,
// so the panel can grow with its rows. The zero minimum lets a layout squeeze it below that, and
// then the list scrolls.
class BondScrollArea : public QScrollArea {
public:
    explicit BondScrollArea(QWidget* parent) : QScrollArea(parent) {}
    QSize sizeHint() const override {
        const QSize inner = widget() ? widget()->sizeHint() : QSize(0, 0);
        return {inner.width(), inner.height() + 2 * frameWidth()};
    }
    QSize minimumSizeHint() const override { return {0, 0}; }
};

} // namespace

WorldConfidantsOverlay::WorldConfidantsOverlay(std::vector<Confidant> confidants, std::map<std::string, int64_t> vars,
                                               HudCallback onClose, QWidget* parent)
    // The dimmed layer takes presses but never closes the panel: the barrier's callback is none.
    : Modal(HudCallback{}, new BondFrame(QColor(kPink), 2, Qt::transparent, kRadius, nullptr), kWidth, parent) {
    setObjectName("WorldConfidantsOverlay");
    QWidget* content = child();
    content->setObjectName("ConfidantsFrame");
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(18, 14, 18, 18);
    column->setSpacing(10);
    // The lambda reads m_onClose when the button is pressed, so a callback replaced through
    // setInputs takes effect although the header is never rebuilt; an empty one does nothing.
    QWidget* header = _panelHeader(QStringLiteral("Confidants"), [this] {
        if (m_onClose) {
            m_onClose();
        }
    });
    header->setParent(content);
    // Relies on _panelHeader giving its header a QHBoxLayout; the cast is not checked at run time.
    auto* headerRow = static_cast<QHBoxLayout*>(header->layout());
    headerRow->insertWidget(0, bondIcon(MaterialIcons::favorite, 22, QColor(kPink), header));
    // Index 1 puts the gap between the heart, now at 0, and what the header already held.
    headerRow->insertSpacing(1, 8);
    column->addWidget(header);
    auto* divider = new QFrame(content);
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background: rgba(255, 255, 255, 30); border: none;"));
    column->addWidget(divider);
    m_scroll = new BondScrollArea(content);
    m_scroll->setObjectName("ConfidantList");
    m_scroll->setFrameShape(QFrame::NoFrame);
    // Lets the list follow the viewport's width, so the rows fill the panel and no horizontal
    // scroll bar is needed.
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    m_scroll->viewport()->setAutoFillBackground(false);
    column->addWidget(m_scroll, 1);
    // Has to come after m_scroll is set up, because rebuildRows uses it without a null test.
    setInputs(std::move(confidants), std::move(vars), std::move(onClose));
    resize(parent ? parent->size() : QSize(kWidth, kMaxHeight));
}

void WorldConfidantsOverlay::setInputs(std::vector<Confidant> confidants, std::map<std::string, int64_t> vars,
                                       HudCallback onClose) {
    m_confidants = std::move(confidants);
    m_vars = std::move(vars);
    m_onClose = std::move(onClose);
    rebuildRows();
}

void WorldConfidantsOverlay::rebuildRows() {
    // Read before the list is swapped and put back at the end, so that new inputs do not throw the
    // player back to the top.
    const int scrolled = m_scroll->verticalScrollBar()->value();
    // Both vectors hold bare pointers to widgets of the old list, which is about to go, so they
    // are emptied first and filled again along with the new rows.
    m_rows.clear();
    m_ranks.clear();
    auto* list = new QWidget();
    list->setObjectName("ConfidantRows");
    list->setAttribute(Qt::WA_TranslucentBackground);
    list->setStyleSheet(QStringLiteral("background: transparent;"));
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(kRowGap);
    if (m_confidants.empty()) {
        QLabel* empty = bondLabel(QString::fromLatin1(kEmptyText), bondFont(14), QColor(255, 255, 255, 150), list);
        empty->setObjectName("ConfidantsEmpty");
        empty->setAlignment(Qt::AlignCenter);
        empty->setMinimumHeight(48);
        rows->addWidget(empty);
    }
    for (const Confidant& confidant : m_confidants) {
        QWidget* row = _row(confidant, list);
        rows->addWidget(row);
        m_rows.push_back(row);
    }
    // Takes up spare height, so a short list keeps its rows at their natural height at the top.
    rows->addStretch(1);
    // setWidget would delete the old list on the spot. Taking it out first and using deleteLater
    // keeps it alive until control is back in the event loop, so a rebuild begun from one of its
    // own events does not destroy it midway.
    if (QWidget* old = m_scroll->takeWidget()) {
        old->hide();
        old->deleteLater();
    }
    m_scroll->setWidget(list);
    m_scroll->updateGeometry();
    // Recomputes the panel's layout now instead of on a later event, so its size hint already
    // counts the new rows when place() runs.
    if (QLayout* layout = child()->layout()) {
        layout->invalidate();
        layout->activate();
    }
    place();
    // Comes last, once the new list has its place; the scroll bar holds the value within its
    // range, so a shorter list ends up at its end.
    m_scroll->verticalScrollBar()->setValue(scrolled);
}

// Builds one row and adds its rank label to m_ranks; rebuildRows adds the row itself to m_rows,
// which keeps the two vectors in step index by index.
QWidget* WorldConfidantsOverlay::_row(const Confidant& confidant, QWidget* parent) {
    const QColor pink(kPink);
    // A row is read, never chosen: a romance's pink frame is as thin as a friend's faint one and
    // softer than the panel's own, so no row looks picked out from the others.
    const QColor border = confidant.romance ? QColor(pink.red(), pink.green(), pink.blue(), kRomanceBorderAlpha)
                                            : QColor(255, 255, 255, 30);
    const QColor fill =
        confidant.romance ? QColor(pink.red(), pink.green(), pink.blue(), 14) : QColor(255, 255, 255, 10);
    auto* row = new BondFrame(border, 1, fill, 10, parent);
    row->setObjectName(confidant.romance ? "ConfidantRomanceRow" : "ConfidantRow");
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(12, 10, 14, 10);
    line->setSpacing(12);
    QLabel* icon = confidant.romance ? bondIcon(MaterialIcons::favorite, 26, pink, row)
                                     : bondIcon(MaterialIcons::person, 26, QColor(kDimGrey), row);
    icon->setObjectName(confidant.romance ? "ConfidantHeart" : "ConfidantPerson");
    line->addWidget(icon);
    auto* names = new QVBoxLayout();
    names->setSpacing(2);
    QLabel* name = bondLabel(QString::fromStdString(confidant.name), bondFont(15, true), Qt::white, row);
    name->setObjectName("ConfidantName");
    QLabel* arcana = bondLabel(QString::fromStdString(confidant.arcana), bondFont(11), QColor(255, 255, 255, 130), row);
    arcana->setObjectName("ConfidantArcana");
    names->addWidget(name);
    names->addWidget(arcana);
    // The names take the spare width, which pushes the rank to the right edge.
    line->addLayout(names, 1);
    // The rank is already clamped: a stored 12 reads "Rank 10/10" in pink, and a missing variable
    // reads "Rank 0/10" in grey.
    const int64_t rank = confidant.rankIn(m_vars);
    QLabel* rankLabel = bondLabel(QStringLiteral("Rank %1/%2").arg(rank).arg(Confidant::kMaxRank), bondFont(14, true),
                                  rank >= 1 ? pink : QColor(kDimGrey), row);
    rankLabel->setObjectName("ConfidantRank");
    line->addWidget(rankLabel);
    m_ranks.push_back(rankLabel);
    return row;
}

void WorldConfidantsOverlay::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // 255 × 0.54 is 137.7, which rounds to an alpha of 138.
    painter.fillRect(rect(), QColor(0, 0, 0, static_cast<int>(std::lround(255 * kDimOpacity))));
    // The shadow reaches beyond the panel, so the panel cannot paint it within its own bounds.
    // Child widgets are painted after their parent, which puts the panel on top of it.
    paintBoxShadow(painter, panelRect(), kRadius, BoxShadow{QColor(0, 0, 0, 140), QPointF(0, 8), 28, 0});
}

} // namespace zd
