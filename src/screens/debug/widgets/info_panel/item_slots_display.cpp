/*
 * Shows a unit's item slots as a wrapping run of square icons under a header with a count.
 * ItemSlotsDisplay copies each slot's type and item out of the unit in its constructor, and
 * build() works from those copies alone, so a later change of the unit's equipment needs a new
 * widget. Each ItemSlotIcon gets its own copy of one slot's data and paints itself from it.
 */
#include "screens/debug/widgets/info_panel/item_slots_display.h"

#include "game/core/models/unit_on_board.h"
#include "screens/debug/widgets/info_panel/info_panel_parts.h"
#include "screens/debug/widgets/info_panel/info_panel_utils.h"
#include "screens/debug/widgets/info_panel/item_slot_types.h"
#include "widgets/art_loader.h"
#include "widgets/flow_layout.h"
#include "widgets/material_colors.h"
#include "widgets/material_icons.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace zd {

ItemSlotIcon::ItemSlotIcon(std::optional<EquippedItem> item, std::string slotType, QWidget* parent)
    : InfoPanelSection(parent), m_item(std::move(item)), m_slotType(std::move(slotType)) {
    // The item and type must be in place before this, because build() derives the tooltip from
    // them.
    rebuild();
}

QString ItemSlotIcon::tooltipText() const {
    if (!m_item) {
        return QStringLiteral("Empty ") + slotTypeLabel(m_slotType) + QStringLiteral(" slot");
    }
    return QString::fromStdString(m_item->card->name) + QLatin1Char('\n') +
           QString::fromStdString(m_item->card->description);
}

QRectF ItemSlotIcon::dotRect() const {
    // The diameter follows the panel's scale but the 2 pixel margin does not. In a 32 pixel square
    // with a diameter of 8, the dot runs from 22 to 30 on both axes.
    const double d = sizes().size(8);
    return QRectF(width() - 2.0 - d, height() - 2.0 - d, d, d);
}

void ItemSlotIcon::build() {
    // At least 1, so that a very small scale cannot give the icon a fixed size of zero.
    const int side = std::max(1, sizes().sizePx(32));
    setFixedSize(side, side);
    setToolTip(tooltipText());
}

void ItemSlotIcon::paintEvent(QPaintEvent*) {
    const InfoPanelSizes& z = sizes();
    const QColor colour = getSlotTypeColor(m_slotType);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF square(rect());
    const double border = filled() ? 2.0 : 1.0;
    const double radius = z.size(6);
    paintInfoPanelBox(painter, square,
                      InfoPanelBoxStyle{filled() ? withOpacity(colour, 0.3) : withOpacity(Qt::black, 0.26),
                                        withOpacity(colour, filled() ? 0.8 : 0.5), border, radius});

    bool drewArt = false;
    if (filled() && m_item->card->art && !m_item->card->art->imagePath.empty()) {
        // Leaves 2 pixels on each side for the filled slot's border: a square of 32 gives art of
        // 28. The border is not scaled, so below a size of 4 the difference would turn negative,
        // hence the floor at 0.
        const double artSide = std::max(0.0, z.size(32) - 4.0);
        const QRectF artBox(square.center() - QPointF(artSide, artSide) / 2.0, QSizeF(artSide, artSide));
        // The rounded clip is meant for the art only. Without the save and restore it would also
        // cut the type icon and the green dot painted afterwards.
        painter.save();
        QPainterPath clip;
        clip.addRoundedRect(artBox, z.size(4), z.size(4));
        painter.setClipPath(clip);
        drewArt = paintArt(painter, m_item->card->art->imagePath, artBox, ArtFit::cover, ArtSource::assetsOnly);
        painter.restore();
    }
    // The type's icon stands in whenever no art was painted: for an empty slot, a card without
    // art, an empty image path, or paintArt returning false.
    if (!drewArt) {
        MaterialIcons::paintNamed(painter, getSlotTypeIcon(m_slotType), square, z.icon(16), colour);
    }

    if (filled()) {
        painter.setPen(QPen(withOpacity(Qt::black, 0.45), 1.0));
        painter.setBrush(QColor::fromRgba(MaterialColors::green.primary()));
        // The outline is 1 pixel wide and centred on the ellipse's edge, so the half pixel inset
        // keeps it inside dotRect(). The dot comes last so that it lies over the art.
        painter.drawEllipse(dotRect().adjusted(0.5, 0.5, -0.5, -0.5));
    }
}

// The count in the header is the size of the unit's equippedItems, taken separately from the slot
// loop below, while the total comes from the number of slots read there.
ItemSlotsDisplay::ItemSlotsDisplay(const UnitOnBoard& unit, QWidget* parent)
    : InfoPanelSection(parent), m_equippedCount(unit.equippedItems.size()) {
    const int64_t count = unit.itemSlotCount();
    for (int64_t slot = 0; slot < count; ++slot) {
        // m_types and m_items grow together, one entry each per slot, and build() relies on this
        // when it reads both with the same index.
        m_types.push_back(unit.getSlotType(slot));
        const EquippedItem* item = unit.getEquippedItem(slot);
        // A null pointer marks an empty slot and becomes nullopt, which is what
        // ItemSlotIcon::filled() tests. An equipped item is copied, so no pointer into the unit is
        // kept.
        m_items.push_back(item ? std::optional<EquippedItem>(*item) : std::nullopt);
    }
    rebuild();
}

void ItemSlotsDisplay::build() {
    const InfoPanelSizes& z = sizes();
    // build() appends to this list, so pointers from an earlier build would otherwise stay in
    // front of the new ones and slotIcons() would no longer match the slots.
    m_icons.clear();
    const QColor brown = QColor::fromRgba(MaterialColors::brown.primary());
    const QColor brown300 = QColor::fromRgba(MaterialColors::brown.shade(300));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    const double inset = z.padding(8);
    auto* box = new InfoPanelBox(InfoPanelBoxStyle{withOpacity(brown, 0.1), withOpacity(brown, 0.3), 1.0, z.size(6)},
                                 QBoxLayout::TopToBottom, QMarginsF(inset, inset, inset, inset), this);
    outer->addWidget(box);

    auto* header = new QHBoxLayout;
    header->setSpacing(0);
    header->addWidget(new InfoPanelIcon("inventory_2", z.icon(14), brown300, box), 0, Qt::AlignVCenter);
    addGap(header, z.paddingPx(4));
    header->addWidget(
        new InfoPanelLabel(QStringLiteral("ITEMS"), infoPanelFont(z.font(10), true, false, 1.0), brown300, box), 0,
        Qt::AlignVCenter);
    // The stretch takes the spare width and pushes the count to the right edge.
    header->addStretch(1);
    m_countLabel =
        new InfoPanelLabel(QStringLiteral("%1/%2").arg(m_equippedCount).arg(slotCount()), infoPanelFont(z.font(10)),
                           QColor::fromRgba(MaterialColors::brown.shade(200)), box);
    header->addWidget(m_countLabel, 0, Qt::AlignVCenter);
    box->content()->addLayout(header);
    addGap(box->content(), z.paddingPx(6));

    auto* run = new QWidget(box);
    auto* flow = new FlowLayout(run, z.paddingPx(6), z.paddingPx(6));
    // The icons are added in slot order, so slotIcons()[i] belongs to slot i.
    for (std::size_t slot = 0; slot < m_types.size(); ++slot) {
        auto* icon = new ItemSlotIcon(m_items[slot], m_types[slot], run);
        flow->addWidget(icon);
        m_icons.push_back(icon);
    }
    box->content()->addWidget(run);
}

} // namespace zd
