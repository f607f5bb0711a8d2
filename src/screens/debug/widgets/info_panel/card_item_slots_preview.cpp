/*
 * Shows a card's item slots as a counted header above a wrapping run of icons. The slot types are
 * worked out once from the stats in the constructor, and build() lays out the box from that list,
 * with one CardSlotIcon per element. Each icon divides its work: build() sets the size and the
 * tooltip, while paintEvent() draws the square and its glyph.
 */
#include "screens/debug/widgets/info_panel/card_item_slots_preview.h"

#include "screens/debug/widgets/info_panel/info_panel_parts.h"
#include "screens/debug/widgets/info_panel/info_panel_utils.h"
#include "screens/debug/widgets/info_panel/item_slot_types.h"
#include "widgets/flow_layout.h"
#include "widgets/material_colors.h"
#include "widgets/material_icons.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace zd {

CardSlotIcon::CardSlotIcon(std::string slotType, QWidget* parent)
    : InfoPanelSection(parent), m_slotType(std::move(slotType)) {
    // m_slotType must be set before this, since build() takes the tooltip from it.
    rebuild();
}

void CardSlotIcon::build() {
    // The lower limit of 1 keeps the icon from vanishing when a small scale rounds its side down
    // to 0.
    const int side = std::max(1, sizes().sizePx(32));
    setFixedSize(side, side);
    setToolTip(slotTypeLabel(m_slotType));
}

// Reads the sizes and colours at each paint instead of storing them. The box goes first because
// the glyph is drawn over it.
void CardSlotIcon::paintEvent(QPaintEvent*) {
    const InfoPanelSizes& z = sizes();
    const QColor colour = getSlotTypeColor(m_slotType);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF square(rect());
    paintInfoPanelBox(painter, square,
                      InfoPanelBoxStyle{withOpacity(Qt::black, 0.26), withOpacity(colour, 0.5), 1.0, z.size(6)});
    MaterialIcons::paintNamed(painter, getSlotTypeIcon(m_slotType), square, z.icon(16), colour);
}

CardItemSlotsPreview::CardItemSlotsPreview(CardStats stats, QWidget* parent)
    : InfoPanelSection(parent), m_types(cardSlotTypes(stats)) {
    rebuild();
}

void CardItemSlotsPreview::build() {
    // Reset before the early return below, so a card without slots leaves the header null and the
    // icon list empty.
    m_header = nullptr;
    m_icons.clear();
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    if (m_types.empty()) {
        // The height limit is not lifted again here; that works because m_types does not change
        // after construction.
        setMaximumHeight(0);
        return;
    }
    const InfoPanelSizes& z = sizes();
    const QColor brown = QColor::fromRgba(MaterialColors::brown.primary());
    const QColor brown300 = QColor::fromRgba(MaterialColors::brown.shade(300));
    const double inset = z.padding(8);
    auto* box = new InfoPanelBox(InfoPanelBoxStyle{withOpacity(brown, 0.1), withOpacity(brown, 0.3), 1.0, z.size(6)},
                                 QBoxLayout::TopToBottom, QMarginsF(inset, inset, inset, inset), this);
    outer->addWidget(box);

    auto* header = new QHBoxLayout;
    header->setSpacing(0);
    header->addWidget(new InfoPanelIcon("inventory_2", z.icon(14), brown300, box), 0, Qt::AlignVCenter);
    addGap(header, z.paddingPx(6));
    // Counts slots, not distinct types: a list of "weapon", "weapon" and "any" gives "Item Slots:
    // 3" and three icons.
    m_header = new InfoPanelLabel(QStringLiteral("Item Slots: %1").arg(m_types.size()), infoPanelFont(z.font(10), true),
                                  brown300, box);
    header->addWidget(m_header, 0, Qt::AlignVCenter);
    header->addStretch(1);
    box->content()->addLayout(header);
    addGap(box->content(), z.paddingPx(8));

    auto* run = new QWidget(box);
    auto* flow = new FlowLayout(run, z.paddingPx(6), z.paddingPx(6));
    for (const std::string& type : m_types) {
        // The icons are children of the run widget, which owns them; m_icons only refers to them.
        auto* icon = new CardSlotIcon(type, run);
        flow->addWidget(icon);
        m_icons.push_back(icon);
    }
    box->content()->addWidget(run);
}

} // namespace zd
