/*
 * Shows the progress of a tribute summon: the card, how many units are chosen out of those
 * required, the chosen names, and buttons to cancel or summon. The match state is only read here;
 * decisions go out through two callbacks. One layout function computes the rectangles from a
 * width, the scale and the state, and the height query, button placement and painting each call
 * it, so they agree as long as the state is unchanged between them. New inputs, a new scale or a
 * resize place the buttons again.
 */
#include "screens/debug/widgets/tribute_selection_panel.h"

#include "screens/debug/debug_gameplay_state.h"
#include "screens/debug/widgets/panel_button.h"
#include "widgets/material_colors.h"
#include "widgets/material_icons.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QTextOption>

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

namespace zd {

namespace {

// Taking doubles lets callers mix whole and fractional limits, which std::clamp would refuse
// because its arguments must share one type.
double clampd(double value, double low, double high) { return std::clamp(value, low, high); }

QColor tributeRgba(QRgb rgb, double alpha = 1.0) {
    QColor color = QColor::fromRgba(rgb);
    color.setAlphaF(static_cast<float>(alpha));
    return color;
}

// Rounds to whole pixels and never goes below 1, since Qt does not accept a pixel size of zero or
// less.
QFont pixelFont(double pixels, bool bold = false, bool italic = false, double spacing = 0) {
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(pixels))));
    font.setBold(bold);
    font.setItalic(italic);
    font.setLetterSpacing(QFont::AbsoluteSpacing, spacing);
    return font;
}

// Measured by layoutFor and drawn by paintEvent, so both must use this one string and the same 10
// px font.
const QString kInstruction = QStringLiteral("Click units on the board to select them for sacrifice");
constexpr double kBoxPad = 8;
constexpr double kUnitLine = 24;

// The 10000 px box is only a generous limit that lets the text wrap as often as it needs. The
// width is kept at 1 or more for very narrow panels.
double wrappedHeight(const QString& text, const QFont& font, double width) {
    return QFontMetricsF(font)
        .boundingRect(QRectF(0, 0, std::max(1.0, width), 10000), Qt::TextWordWrap | Qt::AlignCenter, text)
        .height();
}

} // namespace

// Positions are in the panel's own coordinates, from the top down. costHeight includes the 4 px
// gap above the cost and is zero when there is no cost; bottom includes the lower inset, so it is
// the full height needed.
struct TributeSelectionPanel::Layout {
    double inset;
    QRectF heading;
    QRectF counter;
    QRectF instruction;
    double instructionTextHeight;
    double costHeight;
    double selectedTitleTop;
    std::vector<QRectF> unitLines;
    QRectF buttons;
    double buttonHeight;
    double labelSize;
    double iconSize;
    double bottom;
};

// Qt deletes the buttons with the panel. They can be clicked before any callback is set, hence the
// checks in the handlers.
TributeSelectionPanel::TributeSelectionPanel(QWidget* parent)
    : QWidget(parent), m_cancel(new PanelButton(this)), m_summon(new PanelButton(this)) {
    m_cancel->setText(QStringLiteral("Cancel"));
    m_summon->setText(QStringLiteral("Summon"));
    m_cancel->setAccessibleName(m_cancel->text());
    m_summon->setAccessibleName(m_summon->text());
    connect(m_cancel, &QAbstractButton::clicked, this, [this] {
        if (m_onCancel) {
            m_onCancel();
        }
    });
    connect(m_summon, &QAbstractButton::clicked, this, [this] {
        // Readiness is checked again at the click, because the state may have changed since
        // placeButtons last enabled the button.
        if (isReady() && m_onSummon) {
            m_onSummon();
        }
    });
}

// The state is borrowed and must stay alive while it is set here. The members are stored before
// placeButtons, which reads them for the layout and for enabling Summon. A changed selection needs
// another call to refresh that button.
void TributeSelectionPanel::setInputs(const DebugGameplayState* gameplayState, std::function<void()> onSummon,
                                      std::function<void()> onCancel) {
    m_state = gameplayState;
    m_onSummon = std::move(onSummon);
    m_onCancel = std::move(onCancel);
    placeButtons();
    update();
}

// Most sizes are clamped with their full value at scale 1, so a larger scale does not enlarge
// them. At 0.5 the count font is 18 px and the title font 9 px, its minimum, rather than 6.5. The
// vertical scale affects only the gap under the heading.
void TributeSelectionPanel::setScale(double sx, double sy) {
    m_sx = sx;
    m_sy = sy;
    placeButtons();
    update();
}

bool TributeSelectionPanel::hasCard() const { return m_state && m_state->tributeCard; }
int TributeSelectionPanel::selectedCount() const {
    return m_state ? static_cast<int>(m_state->selectedTributeUnits.size()) : 0;
}
int TributeSelectionPanel::requiredCount() const {
    return m_state ? static_cast<int>(m_state->requiredTributeCount) : 0;
}
// Choosing more units than required still counts as ready, and a required count of zero is ready
// as soon as there is a card.
bool TributeSelectionPanel::isReady() const { return hasCard() && selectedCount() >= requiredCount(); }

QString TributeSelectionPanel::counterText() const {
    return QString::number(selectedCount()) + QStringLiteral(" / ") + QString::number(requiredCount());
}

QString TributeSelectionPanel::cardName() const {
    return hasCard() ? QString::fromStdString(m_state->tributeCard->name) : QString();
}

// An empty result means that no cost line is measured or drawn.
QString TributeSelectionPanel::costText() const {
    if (!hasCard() || !m_state->tributeCard->cast_cost) {
        return {};
    }
    return QString::fromStdString(m_state->tributeCard->cast_cost->displayString());
}

QStringList TributeSelectionPanel::selectedNames() const {
    QStringList names;
    if (m_state) {
        for (const UnitOnBoardPtr& unit : m_state->selectedTributeUnits) {
            // A missing unit or card adds an empty name instead of being skipped, so the names
            // stay in step with the unit lines, which are counted from the same list.
            names << (unit && unit->card ? QString::fromStdString(unit->card->name) : QString());
        }
    }
    return names;
}

// Stacks the sections by moving y down past each one. The width is a parameter rather than the
// widget's own, so contentHeight can answer for a width the panel does not have yet.
TributeSelectionPanel::Layout TributeSelectionPanel::layoutFor(double width) const {
    Layout l;
    l.inset = clampd(12 * m_sx, 6, 12);
    // For a width of 200 at scale 1 the inset is 12 and the inner width 176; the minimum of 20
    // stops a narrow panel from giving negative widths.
    const double inner = std::max(20.0, width - 2 * l.inset);
    double y = l.inset;

    // Measured with the title at its unshrunk size. paintEvent may shrink the title to fit the
    // width but keeps this row height, so the name below it does not move.
    const double headingRow =
        std::max(clampd(18 * m_sx, 12, 18), QFontMetricsF(pixelFont(clampd(13 * m_sx, 9, 13), true)).height());
    const double nameLine = QFontMetricsF(pixelFont(clampd(14 * m_sx, 9, 14), true)).height();
    l.heading = QRectF(l.inset, y, inner, kBoxPad + headingRow + 4 + nameLine + kBoxPad);
    y = l.heading.bottom() + clampd(16 * m_sy, 4, 16);

    const double countLine = QFontMetricsF(pixelFont(clampd(36 * m_sx, 18, 36), true)).height();
    const double unitsLine = QFontMetricsF(pixelFont(clampd(12 * m_sx, 8, 12))).height();
    l.counter = QRectF(l.inset, y, inner, 12 + countLine + unitsLine + 12);
    y = l.counter.bottom() + 12;

    // The text gets the inner width without the padding and the 18 px taken by the icon and its
    // gap: 176 - 16 - 18 = 142. paintEvent must draw it at this width, or it could wrap into more
    // lines than were measured.
    l.instructionTextHeight = wrappedHeight(kInstruction, pixelFont(10), inner - 2 * kBoxPad - 18);
    l.costHeight =
        costText().isEmpty() ? 0.0 : 4 + wrappedHeight(costText(), pixelFont(9, false, true), inner - 2 * kBoxPad);
    // The row is at least 14 px high so that the icon fits beside a short text.
    l.instruction =
        QRectF(l.inset, y, inner, kBoxPad + std::max(14.0, l.instructionTextHeight) + l.costHeight + kBoxPad);
    y = l.instruction.bottom() + 12;

    l.selectedTitleTop = y;
    // Without a selection the title and lines take no space, and the buttons follow the
    // instruction box after 12 + 16 = 28 px.
    if (selectedCount() > 0) {
        y += QFontMetricsF(pixelFont(11, true)).height() + 6;
        for (int i = 0; i < selectedCount(); ++i) {
            l.unitLines.push_back(QRectF(l.inset, y, inner, kUnitLine));
            y += kUnitLine + 4;
        }
        // Takes back the gap after the last line, so three units take 3 * 24 + 2 * 4 = 80 px.
        y -= 4;
    }
    y += 16;

    // An inner width of 176 gives a button height of 44, a label of 14 (14.08 before the limit)
    // and an icon of 17.6.
    l.buttonHeight = clampd(0.25 * inner, 40, 56);
    l.labelSize = clampd(0.08 * inner, 11, 14);
    l.iconSize = clampd(0.1 * inner, 16, 20);
    l.buttons = QRectF(l.inset, y, inner, l.buttonHeight);
    l.bottom = l.buttons.bottom() + l.inset;
    return l;
}

int TributeSelectionPanel::contentHeight(int width) const {
    // Rounded up so that a fractional bottom edge is not cut off.
    return static_cast<int>(std::ceil(layoutFor(width).bottom));
}

void TributeSelectionPanel::resizeEvent(QResizeEvent*) { placeButtons(); }

// The looks are set again each time because icon and label sizes depend on the width. With an
// inner width of 176 each button gets (176 - 8) / 2 = 84 px.
void TributeSelectionPanel::placeButtons() {
    const Layout l = layoutFor(width());
    const double half = (l.buttons.width() - 8) / 2;
    PanelButton::Look cancel;
    cancel.fill = Qt::transparent;
    cancel.disabledFill = Qt::transparent;
    cancel.text = QColor(255, 255, 255, 178);
    cancel.border = QColor(255, 255, 255, 77);
    cancel.radius = 8;
    cancel.icon = MaterialIcons::close;
    cancel.iconSize = l.iconSize;
    cancel.textSize = l.labelSize;
    cancel.iconGap = 4;
    m_cancel->setLook(cancel);
    // Starts from the cancel look to share its radius, sizes and gap, then drops the border and
    // replaces the colours and icon.
    PanelButton::Look summon = cancel;
    summon.border.reset();
    summon.fill = tributeRgba(MaterialColors::green.shade(700));
    summon.disabledFill = tributeRgba(MaterialColors::grey.shade(700));
    summon.text = Qt::white;
    summon.disabledText = QColor(255, 255, 255, 150);
    summon.icon = MaterialIcons::check;
    m_summon->setLook(summon);
    m_summon->setEnabled(isReady());
    m_cancel->setGeometry(QRectF(l.buttons.left(), l.buttons.top(), half, l.buttonHeight).toRect());
    m_summon->setGeometry(QRectF(l.buttons.left() + half + 8, l.buttons.top(), half, l.buttonHeight).toRect());
}

void TributeSelectionPanel::paintEvent(QPaintEvent*) {
    if (!hasCard()) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const Layout l = layoutFor(width());
    // A border is drawn centred on its path, so the shape is drawn in by half the border's width
    // to keep the stroke inside the rectangle: 1.5 px for a 3 px border. Without a border the
    // rectangle is filled to its edges.
    const auto box = [&](const QRectF& rect, const QColor& fill, std::optional<QColor> border, double borderWidth,
                         double radius) {
        QPainterPath shape;
        const double half = border ? borderWidth / 2 : 0;
        shape.addRoundedRect(rect.adjusted(half, half, -half, -half), radius, radius);
        painter.fillPath(shape, fill);
        if (border) {
            painter.setPen(QPen(*border, borderWidth));
            painter.drawPath(shape);
        }
    };

    // The heading: icon and title shrunk to fit, the card's name under them.
    box(l.heading, tributeRgba(MaterialColors::red.shade(900), 0.6), tributeRgba(MaterialColors::red.shade(700)), 1, 8);
    {
        const QColor ink = tributeRgba(MaterialColors::red.shade(300));
        double iconSize = clampd(18 * m_sx, 12, 18);
        double titleSize = clampd(13 * m_sx, 9, 13);
        const QString title = QStringLiteral("TRIBUTE SUMMON");
        QFont titleFont = pixelFont(titleSize, true, false, 1);
        double rowWidth = iconSize + 6 + QFontMetricsF(titleFont).horizontalAdvance(title);
        const double room = l.heading.width() - 2 * kBoxPad;
        // Icon, gap, letter spacing and font shrink by one factor. With 160 px of room and a row
        // of 200 the factor is 0.8, so the icon goes from 18 to 14.4, the gap from 6 to 4.8, and a
        // 13 px font to 10 after rounding down.
        if (rowWidth > room) {
            const double shrink = room / rowWidth;
            iconSize *= shrink;
            titleFont = pixelFont(std::floor(titleSize * shrink), true, false, shrink);
            // Measured again because the font size was rounded down, so the text's width is not
            // exactly the old one times the factor; centring needs the real width.
            rowWidth = iconSize + 6 * shrink + QFontMetricsF(titleFont).horizontalAdvance(title);
        }
        // Uses titleSize, which the shrinking leaves alone, so this equals layoutFor's heading
        // row.
        const double rowHeight =
            std::max(clampd(18 * m_sx, 12, 18), QFontMetricsF(pixelFont(titleSize, true)).height());
        const double top = l.heading.top() + kBoxPad;
        double x = l.heading.center().x() - rowWidth / 2;
        MaterialIcons::paint(painter, MaterialIcons::groupRemove,
                             QRectF(x, top + (rowHeight - iconSize) / 2, iconSize, iconSize), iconSize, ink);
        // The ratio of the drawn to the full icon size gives back the shrink factor, which is out
        // of scope here: 6 * 14.4 / 18 = 4.8.
        x += iconSize + 6 * (iconSize / clampd(18 * m_sx, 12, 18));
        painter.setFont(titleFont);
        painter.setPen(ink);
        painter.drawText(QRectF(x, top, l.heading.right() - x, rowHeight), Qt::AlignLeft | Qt::AlignVCenter, title);
        const QFont nameFont = pixelFont(clampd(14 * m_sx, 9, 14), true);
        const QRectF nameBox(l.heading.left() + kBoxPad, top + rowHeight + 4, room, QFontMetricsF(nameFont).height());
        painter.setFont(nameFont);
        painter.setPen(Qt::white);
        painter.drawText(nameBox, Qt::AlignCenter,
                         QFontMetricsF(nameFont).elidedText(cardName(), Qt::ElideRight, nameBox.width()));
    }

    // The counter.
    const bool ready = isReady();
    const double borderWidth = clampd(3 * m_sx, 1.5, 3);
    box(l.counter,
        ready ? tributeRgba(MaterialColors::green.shade(900), 0.5) : tributeRgba(MaterialColors::grey.shade(800)),
        ready ? tributeRgba(MaterialColors::green.shade(500)) : tributeRgba(MaterialColors::grey.shade(600)),
        borderWidth, 10);
    {
        const QFont countFont = pixelFont(clampd(36 * m_sx, 18, 36), true);
        const QFont unitsFont = pixelFont(clampd(12 * m_sx, 8, 12));
        const double countHeight = QFontMetricsF(countFont).height();
        painter.setFont(countFont);
        painter.setPen(ready ? tributeRgba(MaterialColors::green.shade(300)) : QColor(Qt::white));
        // The 12 px offset and both line heights repeat the sums in layoutFor; a changed font or
        // padding has to be changed in both places.
        painter.drawText(QRectF(l.counter.left(), l.counter.top() + 12, l.counter.width(), countHeight),
                         Qt::AlignCenter, counterText());
        painter.setFont(unitsFont);
        painter.setPen(QColor(255, 255, 255, 178));
        painter.drawText(QRectF(l.counter.left(), l.counter.top() + 12 + countHeight, l.counter.width(),
                                QFontMetricsF(unitsFont).height()),
                         Qt::AlignCenter, QStringLiteral("units selected"));
    }

    // The instruction and the cost.
    box(l.instruction, QColor(0, 0, 0, 77), std::nullopt, 0, 8);
    {
        const QRectF inner = l.instruction.adjusted(kBoxPad, kBoxPad, -kBoxPad, -kBoxPad);
        MaterialIcons::paint(painter, MaterialIcons::info, QRectF(inner.left(), inner.top(), 14, 14), 14,
                             QColor(255, 255, 255, 178));
        painter.setFont(pixelFont(10));
        painter.setPen(QColor(255, 255, 255, 178));
        painter.drawText(QRectF(inner.left() + 18, inner.top(), inner.width() - 18, l.instructionTextHeight),
                         Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, kInstruction);
        if (!costText().isEmpty()) {
            painter.setFont(pixelFont(9, false, true));
            painter.setPen(tributeRgba(MaterialColors::red.shade(300)));
            // Starts below whichever is taller, the icon or the wrapped text, plus the 4 px gap
            // that costHeight includes.
            painter.drawText(QRectF(inner.left(), inner.top() + std::max(14.0, l.instructionTextHeight) + 4,
                                    inner.width(), l.costHeight),
                             Qt::TextWordWrap | Qt::AlignHCenter | Qt::AlignTop, costText());
        }
    }

    // The chosen units.
    if (!l.unitLines.empty()) {
        const QFont titleFont = pixelFont(11, true);
        painter.setFont(titleFont);
        painter.setPen(QColor(255, 255, 255, 204));
        painter.drawText(QRectF(l.inset, l.selectedTitleTop, l.heading.width(), QFontMetricsF(titleFont).height()),
                         Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Selected for Sacrifice:"));
        const QStringList names = selectedNames();
        const QFont nameFont = pixelFont(11);
        for (std::size_t i = 0; i < l.unitLines.size(); ++i) {
            const QRectF line = l.unitLines[i];
            box(line, tributeRgba(MaterialColors::red.shade(900), 0.4),
                tributeRgba(MaterialColors::red.shade(700), 0.5), 1, 4);
            MaterialIcons::paint(painter, MaterialIcons::close, QRectF(line.left() + 6, line.center().y() - 7, 14, 14),
                                 14, tributeRgba(MaterialColors::red.shade(400)));
            // The text starts after a 6 px margin, the 14 px icon and another 6 px, and 6 px stay
            // free at the right, which makes 32 in total.
            const QRectF text(line.left() + 26, line.top(), line.width() - 32, line.height());
            painter.setFont(nameFont);
            painter.setPen(tributeRgba(MaterialColors::red.shade(200)));
            // QStringList::value gives an empty string for an index past the end, and a long name
            // is shortened with an ellipsis to stay within its line.
            painter.drawText(
                text, Qt::AlignLeft | Qt::AlignVCenter,
                QFontMetricsF(nameFont).elidedText(names.value(static_cast<int>(i)), Qt::ElideRight, text.width()));
        }
    }
}

} // namespace zd
