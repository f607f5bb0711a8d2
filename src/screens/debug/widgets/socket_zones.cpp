/*
 * Lays out and paints one side's row of socket tiles and wires each tile's taps to the block's
 * callbacks. New inputs are copied into members first, and from them and the widget's size the row
 * is rebuilt; a resize repeats only that second step. One layout calculation, made afresh from
 * width and height whenever it is needed, decides whether tiles, title or a bare count appear, so
 * placing and painting agree. The tiles draw themselves, while this widget paints only the text.
 * They are created once and then only given new inputs, moved, shown or hidden.
 */
#include "screens/debug/widgets/socket_zones.h"

#include "screens/debug/widgets/socket_slot.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace zd {

namespace {

// Counted above the title and again below the row in titledHeight; layoutFor allows for the two
// together as a literal 4.
constexpr double kSocketZonesPadding = 2;
constexpr double kTitleGap = 2;
// The power toggle under a tile and its space.
constexpr double kToggleReserve = 18;

// The pixel size is truncated to a whole number. The font always starts bold, and paintEvent takes
// that off again for the count line.
QFont titleFont(const QFont& base, double px) {
    QFont font = base;
    font.setPixelSize(static_cast<int>(px));
    font.setBold(true);
    return font;
}

// The alpha works out as 255 * 0.54 = 137.7, rounded to 138.
QColor dimWhite() { return QColor(255, 255, 255, static_cast<int>(std::lround(255 * 0.54))); }

} // namespace

// The tiles must exist before setInputs runs, because buildSlotRow dereferences each of them. They
// are children of this widget, so Qt deletes them with it. The ignored vertical policy lets a
// layout give the block any height, which layoutFor then copes with.
SocketZones::SocketZones(SocketZonesInputs inputs, QWidget* parent) : QWidget(parent) {
    setObjectName("SocketZones");
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Ignored);
    for (int i = 0; i < kSlotCount; ++i) {
        auto* tile = new SocketSlot(SocketSlotInputs{}, this);
        tile->setAccessibleName(QStringLiteral("Socket %1").arg(i + 1));
        m_tiles[static_cast<std::size_t>(i)] = tile;
    }
    setInputs(std::move(inputs));
}

// With a null side the owner, name, Flow, count and slots keep their former values, while the
// flags and callbacks are still replaced. The slots are copied, so later changes to the side show
// only after another call.
void SocketZones::setInputs(SocketZonesInputs inputs) {
    m_inputs = std::move(inputs);
    if (const PlayerState* side = m_inputs.side) {
        m_owner = side->player;
        m_ownerName = side->name;
        m_currentFlow = side->currentFlow;
        m_occupied = side->occupiedSocketCount();
        for (std::size_t i = 0; i < m_slots.size(); ++i) {
            m_slots[i] = side->socketSlots[i];
        }
    }
    // The block keeps no reference to the side.
    m_inputs.side = nullptr;
    buildSlotRow();
    update();
}

// Works out the tiles from the width first, then shrinks them if the height is short. For 200 x 80
// the gap is 3, the natural tile is 36.8 x 51.52, and the height budget is 80 - (15 + 4 + 18 + 2)
// = 41, so the tile becomes about 29.3 x 41. An infinite height skips the budget.
SocketZonesLayout SocketZones::layoutFor(double width, double height) {
    SocketZonesLayout layout;
    layout.gap = width >= 200 ? 3 : (width >= 100 ? 2 : 1);
    // Four gaps and 4 px of padding come off before the division by five. The lower limit of 8 can
    // make the row wider than a narrow box: at width 30 the row needs 5 * 8 + 4 * 1 = 44.
    const double naturalWidth = std::clamp((width - (4 * layout.gap + 4)) / 5, 8.0, 70.0);
    const double naturalHeight = 1.4 * naturalWidth;
    const double titleLine = width < 80 ? 0 : 15;
    const double budget =
        std::isinf(height) ? naturalHeight : std::max(10.0, height - (titleLine + 4 + kToggleReserve + 2));
    layout.tileHeight = std::clamp(naturalHeight, 10.0, std::max(10.0, budget));
    layout.tileWidth =
        layout.tileHeight < naturalHeight ? std::clamp(layout.tileHeight / 1.4, 8.0, naturalWidth) : naturalWidth;
    layout.titlePx = width < 200 ? 7 : 9;

    if (width < 30) {
        layout.mode = SocketZonesLayout::Mode::nothing;
    } else if (std::isinf(height)) {
        layout.mode = width < 80 ? SocketZonesLayout::Mode::rowOnly : SocketZonesLayout::Mode::titled;
    } else {
        // After the padding, a height below 16 leaves only the count and one below 29 leaves no
        // room for a title.
        const double usable = height - 4;
        layout.mode = usable < 12                   ? SocketZonesLayout::Mode::countLine
                      : (usable < 25 || width < 80) ? SocketZonesLayout::Mode::rowOnly
                                                    : SocketZonesLayout::Mode::titled;
    }
    return layout;
}

QString SocketZones::titleFor(double width, int64_t occupied) {
    const QString count = QStringLiteral("%1/%2").arg(occupied).arg(kSlotCount);
    // The limit of 200 is the one at which layoutFor changes titlePx, so the long title goes with
    // the larger font; change both together.
    return width < 200 ? count : QStringLiteral("Zerith Sockets (") + count + ")";
}

QString SocketZones::countLineFor(int64_t occupied) { return QStringLiteral("⬡ %1/%2").arg(occupied).arg(kSlotCount); }

QString SocketZones::shownText() const {
    switch (layout().mode) {
    case SocketZonesLayout::Mode::countLine:
        return countLineFor(m_occupied);
    case SocketZonesLayout::Mode::titled:
        return titleFor(width(), m_occupied);
    default:
        return {};
    }
}

// Builds a tile's inputs from the stored copies. The lambdas capture callbacks, card and name by
// value, so they stay valid when m_inputs is replaced by the next setInputs.
SocketSlotInputs SocketZones::slotInputs(int index, double tileWidth, double tileHeight) const {
    const auto i = static_cast<int64_t>(index);
    const std::optional<SocketedCard>& socketed = m_slots[static_cast<std::size_t>(index)];
    const bool single = m_inputs.socketTargetMode && m_inputs.validTargetSlots.contains(i);
    const bool dual = m_inputs.dualSocketMode && m_inputs.validDualSlots.contains(i);
    const bool targeting = m_inputs.socketTargetMode || m_inputs.dualSocketMode;

    SocketSlotInputs slot;
    slot.socketedCard = socketed;
    slot.slotIndex = i;
    slot.isOpponent = m_inputs.readOnly;
    slot.foePalette = m_inputs.foePalette;
    slot.currentPhase = m_inputs.phase;
    slot.isOwnersTurn = m_inputs.sidesTurn;
    slot.currentFlow = m_currentFlow;
    slot.width = tileWidth;
    slot.height = tileHeight;
    slot.isTargetable = single || dual;
    slot.isTargetSelected = m_inputs.dualSocketMode && m_inputs.chosenDualSlots.contains(i);

    // A valid target answers both taps with the target.
    std::function<void()> target;
    // If a slot is valid in both modes, the single target's callback is taken first.
    if (single && m_inputs.onSocketTarget) {
        target = [callback = m_inputs.onSocketTarget, i] { callback(i); };
    } else if (dual && m_inputs.onDualSocket) {
        target = [callback = m_inputs.onDualSocket, i] { callback(i); };
    }
    // A valid target without a callback gets two empty functions, so it does not fall back to its
    // ordinary taps. Slots that are no valid target keep those ordinary taps even while targeting
    // runs.
    if (single || dual) {
        slot.onTap = target;
        slot.onCardTap = target;
    } else {
        if (!socketed && !m_inputs.readOnly && m_inputs.onEmptySlotTap) {
            slot.onTap = [callback = m_inputs.onEmptySlotTap, i] { callback(i); };
        }
        if (socketed && m_inputs.onSocketedCardTap) {
            slot.onCardTap = [callback = m_inputs.onSocketedCardTap, card = socketed->card, name = m_ownerName] {
                callback(card, name);
            };
        }
    }
    // Casting and toggling are withheld from the whole row while either targeting mode is on, not
    // just from the valid targets.
    if (socketed && !m_inputs.readOnly && !targeting) {
        if (m_inputs.onCast) {
            slot.onSelectForCast = [callback = m_inputs.onCast, i](const QRect& rect) { callback(i, rect); };
        }
        if (m_inputs.onToggleEnabled) {
            slot.onToggleEnabled = [callback = m_inputs.onToggleEnabled, i] { callback(i); };
        }
    }
    slot.offersEnableToggle = m_inputs.offersEnableToggle;
    return slot;
}

// Hidden tiles are given their inputs too, so they are up to date when a resize shows them again.
void SocketZones::buildSlotRow() {
    const SocketZonesLayout layout = this->layout();
    const bool showRow =
        layout.mode == SocketZonesLayout::Mode::rowOnly || layout.mode == SocketZonesLayout::Mode::titled;
    for (int i = 0; i < kSlotCount; ++i) {
        SocketSlot* tile = m_tiles[static_cast<std::size_t>(i)];
        tile->setInputs(slotInputs(i, layout.tileWidth, layout.tileHeight));
        tile->setVisible(showRow);
    }
    if (!showRow) {
        return;
    }
    // The row, centred across; under the title or centred in the box.
    const double rowWidth = kSlotCount * layout.tileWidth + (kSlotCount - 1) * layout.gap;
    const double rowHeight = layout.tileHeight + kToggleReserve;
    // The row, or the title with the row, centred down the box while it fits; clipped at the
    // bottom when it does not.
    double top = std::max(0.0, (height() - rowHeight) / 2);
    if (layout.mode == SocketZonesLayout::Mode::titled) {
        // This must add up the same heights as textRect and titledHeight. For 200 x 80 the titled
        // block is 78 high, so the row starts at 1 + 2 + 13 + 2 = 18.
        top = std::max(0.0, (height() - titledHeight()) / 2) + kSocketZonesPadding + textHeight(layout) + kTitleGap;
    }
    double x = std::max(0.0, (width() - rowWidth) / 2);
    for (SocketSlot* tile : m_tiles) {
        // Only the position handed to the tile is rounded; x keeps its fraction, so rounding
        // errors do not add up along the row.
        tile->move(static_cast<int>(std::lround(x)), static_cast<int>(std::lround(top)));
        x += layout.tileWidth + layout.gap;
    }
}

double SocketZones::textHeight(const SocketZonesLayout& layout) { return layout.titlePx + 4; }

double SocketZones::titledHeight() const {
    const SocketZonesLayout layout = this->layout();
    return 2 * kSocketZonesPadding + textHeight(layout) + kTitleGap + layout.tileHeight + kToggleReserve;
}

QRectF SocketZones::textRect() const {
    const SocketZonesLayout layout = this->layout();
    if (layout.mode == SocketZonesLayout::Mode::countLine) {
        return QRectF(rect());
    }
    // In the modes without text this rectangle goes unused, because paintEvent returns on the
    // empty string first.
    const double top = std::max(0.0, (height() - titledHeight()) / 2) + kSocketZonesPadding;
    return QRectF(kSocketZonesPadding, top, std::max(0.0, width() - 2 * kSocketZonesPadding), textHeight(layout));
}

void SocketZones::paintEvent(QPaintEvent*) {
    const QString text = shownText();
    if (text.isEmpty()) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const SocketZonesLayout layout = this->layout();
    const bool countLine = layout.mode == SocketZonesLayout::Mode::countLine;
    QFont font = titleFont(painter.font(), countLine ? 7 : layout.titlePx);
    font.setBold(!countLine);
    painter.setFont(font);
    painter.setPen(dimWhite());
    const QRectF box = textRect();
    // Text too wide for the box is cut with an ellipsis at its right end.
    painter.drawText(box, Qt::AlignCenter, QFontMetricsF(font).elidedText(text, Qt::ElideRight, box.width()));
}

void SocketZones::resizeEvent(QResizeEvent*) { buildSlotRow(); }

} // namespace zd
