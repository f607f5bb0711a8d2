/*
 * Shows the item slots of a card as a tinted box with a heading and a row of small painted
 * squares. The heading prints the slot number from the stats, while the squares come from the list
 * that cardSlotTypes makes of the same stats, one for each entry. Each square keeps its type
 * string and looks up colour and icon from it whenever it paints. The lookups are shared helpers,
 * so this code holds no table of types.
 */
#include "screens/deck_builder/widgets/card_preview/item_slots_section.h"

#include "screens/debug/widgets/info_panel/item_slot_types.h"
#include "widgets/flow_layout.h"
#include "widgets/material_colors.h"
#include "widgets/material_icons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace zd::card_preview {

namespace {

// One slot: a dark square outlined in the type's colour with its icon.
class SlotSquare : public QWidget {
public:
    SlotSquare(std::string type, QWidget* parent) : QWidget(parent), m_type(std::move(type)) {
        setFixedSize(32, 32);
        setObjectName(QStringLiteral("slot"));
        // Reads m_type and not the parameter, which has been moved from by now. A slot with an
        // empty type is labelled "Any". As the square shows only an icon, this label is its sole
        // wording, used for both tooltip and accessible name.
        const QString label = m_type.empty() ? QStringLiteral("Any") : slotTypeLabel(m_type);
        setToolTip(label);
        setAccessibleName(label);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor color = getSlotTypeColor(m_type);
        // The outline is faded on a copy, so the icon drawn below keeps the colour as it was
        // looked up.
        QColor outline = color;
        outline.setAlphaF(0.5f);
        painter.setPen(QPen(outline, 1));
        painter.setBrush(QColor(0, 0, 0, 110));
        // The half-pixel inset centres the 1-px pen within the outermost pixels, so the outline of
        // the 32-px square is neither cut off nor smeared over two rows.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
        MaterialIcons::paintNamed(painter, getSlotTypeIcon(m_type), QRectF(rect()), 16, color);
    }

private:
    std::string m_type;
};

} // namespace

ItemSlotsSection::ItemSlotsSection(const CardStats& stats, QWidget* parent)
    : TintedBox(withAlpha(MaterialColors::brown.primary(), 0.15), withAlpha(MaterialColors::brown.shade(300), 0.5),
                parent) {
    using namespace MaterialColors;
    setObjectName(QStringLiteral("itemSlots"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 10, 12, 10);
    column->setSpacing(8);
    auto* head = new QHBoxLayout();
    head->setSpacing(6);
    head->addWidget(iconLabel(MaterialIcons::inventory2, 16, QColor::fromRgba(brown.shade(200)), this));
    head->addWidget(textLabel(QStringLiteral("Item Slots: ") + QString::number(stats.item_slots),
                              QColor::fromRgba(brown.shade(100)), 12, true, false, false, this));
    head->addStretch(1);
    column->addLayout(head);
    // The squares get a widget and layout of their own, so the column handles them as a single
    // item below the heading.
    auto* squares = new QWidget(this);
    auto* flow = new FlowLayout(squares, 6, 6);
    flow->setContentsMargins(0, 0, 0, 0);
    for (const std::string& type : cardSlotTypes(stats)) {
        flow->addWidget(new SlotSquare(type, squares));
    }
    column->addWidget(squares);
}

} // namespace zd::card_preview
