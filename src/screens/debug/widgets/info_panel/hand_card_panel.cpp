/*
 * Composes the inspector of a hand card as one column of named sections in a scroll frame. The
 * build appends them in reading order: the head, the cost, the kind rows, the possessed badge and
 * the level rows are requested for every card, while the sections after them depend on the card's
 * data. The object names given here are what sectionNames() later reports.
 */
#include "screens/debug/widgets/info_panel/hand_card_panel.h"

#include "screens/debug/widgets/info_panel/card_item_slots_preview.h"
#include "screens/debug/widgets/info_panel/card_level_display.h"
#include "screens/debug/widgets/info_panel/card_name_with_cost.h"
#include "screens/debug/widgets/info_panel/card_panel_parts.h"
#include "screens/debug/widgets/info_panel/card_type_label.h"
#include "screens/debug/widgets/info_panel/cast_cost_section.h"
#include "screens/debug/widgets/info_panel/description_section.h"
#include "screens/debug/widgets/info_panel/effects_section.h"
#include "screens/debug/widgets/info_panel/flavor_text_section.h"
#include "screens/debug/widgets/info_panel/info_panel_card_icon.h"
#include "screens/debug/widgets/info_panel/info_panel_portrait.h"
#include "screens/debug/widgets/info_panel/info_panel_scrollable.h"
#include "screens/debug/widgets/info_panel/info_panel_utils.h"
#include "screens/debug/widgets/info_panel/karma_suit_row.h"
#include "screens/debug/widgets/info_panel/possessed_item_badge.h"
#include "screens/debug/widgets/info_panel/socket_type_badge.h"
#include "screens/debug/widgets/info_panel/unit_subtypes_display.h"
#include "screens/debug/widgets/info_panel/zodiac_badge.h"

#include <utility>

namespace zd {

HandCardPanel::HandCardPanel(CardModelPtr card, QWidget* parent) : InfoPanelSection(parent), m_card(std::move(card)) {
    // The card must be stored before this, because the build reads it.
    rebuild();
}

std::vector<std::string> HandCardPanel::sectionNames() const { return cardPanelSectionNames(m_frame); }

void HandCardPanel::build() {
    // Made before the card is checked, so that frame() and sectionNames() have a frame to work
    // with even without a card.
    m_frame = addCardPanelFrame(this);
    if (!m_card) {
        // Nothing to inspect: an empty frame.
        return;
    }
    const CardModel& card = *m_card;
    QWidget* column = m_frame->column();
    // Guards each use of card.stats below: a unit card without statistics skips the unit block and
    // the item slots.
    const bool unitWithStats = card.isUnit() && card.stats;

    addCardPanelHead(m_frame, card);
    addCardPanelGap(m_frame, 4);
    addCardPanelSection(m_frame, new CastCostSection(card, column), "cast_cost");
    addCardPanelGap(m_frame, 4);
    addCardPanelKindRows(m_frame, card);
    addCardPanelSection(m_frame, new PossessedItemBadge(card, column), "possessed_badge");
    addCardPanelLevelRows(m_frame, card);
    addCardPanelGap(m_frame, 8);
    if (unitWithStats) {
        addCardUnitBlock(m_frame, card);
        // With 0 slots neither the gap nor the preview is added. Here and below, a gap is added
        // under the same condition as its section, so a left-out section leaves no double space.
        if (card.stats->item_slots > 0) {
            addCardPanelGap(m_frame, 8);
            addCardPanelSection(m_frame, new CardItemSlotsPreview(*card.stats, column), "item_slots");
        }
    }
    // The text can be absent or present but empty. Both are ruled out, since the section would
    // show an empty text as a bare pair of quotes.
    if (card.flavor_text && !card.flavor_text->empty()) {
        addCardPanelGap(m_frame, 8);
        addCardPanelSection(m_frame, new FlavorTextSection(QString::fromStdString(*card.flavor_text), column),
                            "flavor_text");
    }
    // Gives way to the effects: a card with a description and two effects shows two effect boxes
    // and not the description, and a card with neither gets nothing here.
    if (!card.description.empty() && card.effects.empty()) {
        addCardPanelGap(m_frame, 8);
        addCardPanelSection(m_frame, new DescriptionSection(QString::fromStdString(card.description), column),
                            "description");
    }
    if (!card.effects.empty()) {
        addCardPanelGap(m_frame, 8);
        addCardPanelSection(m_frame, new EffectsSection(card.effects, column), "effects");
    }
}

} // namespace zd
