/*
 * Lists a card under inspection from top to bottom in a scrollable frame. The constructor stores
 * the card, its source and the first player's name, then asks for the build, which makes the frame
 * and appends the sections in screen order. The unit block depends on the card being a unit with
 * stats, and sectionNames() reads the names back from the frame that was built.
 */
#include "screens/debug/widgets/info_panel/viewing_card_panel.h"

#include "game/engine/game_manager.h"
#include "screens/debug/debug_gameplay_state.h"
#include "screens/debug/widgets/info_panel/card_level_display.h"
#include "screens/debug/widgets/info_panel/card_name_with_cost.h"
#include "screens/debug/widgets/info_panel/card_panel_parts.h"
#include "screens/debug/widgets/info_panel/card_type_label.h"
#include "screens/debug/widgets/info_panel/cast_cost_section.h"
#include "screens/debug/widgets/info_panel/description_section.h"
#include "screens/debug/widgets/info_panel/effects_section.h"
#include "screens/debug/widgets/info_panel/info_panel_card_icon.h"
#include "screens/debug/widgets/info_panel/info_panel_portrait.h"
#include "screens/debug/widgets/info_panel/info_panel_scrollable.h"
#include "screens/debug/widgets/info_panel/info_panel_utils.h"
#include "screens/debug/widgets/info_panel/karma_suit_row.h"
#include "screens/debug/widgets/info_panel/socket_type_badge.h"
#include "screens/debug/widgets/info_panel/unit_subtypes_display.h"
#include "screens/debug/widgets/info_panel/viewing_card_source_banner.h"
#include "screens/debug/widgets/info_panel/zodiac_badge.h"

#include <utility>

namespace zd {

// The state is used only here and not kept, so it need not outlive the panel. The name is a
// snapshot: a later change in the game does not reach it.
ViewingCardPanel::ViewingCardPanel(CardModelPtr card, std::optional<std::string> source,
                                   const DebugGameplayState* state, QWidget* parent)
    : InfoPanelSection(parent), m_card(std::move(card)), m_source(std::move(source)) {
    // Both the state and its game may be absent; m_player1Name then keeps its initial value.
    if (state && state->gameManager.gameState) {
        m_player1Name = state->gameManager.gameState->player1.name;
    }
    rebuild();
}

std::vector<std::string> ViewingCardPanel::sectionNames() const { return cardPanelSectionNames(m_frame); }

void ViewingCardPanel::build() {
    // The frame is made before the card is tested, so that m_frame belongs to this build even when
    // there is no card, and sectionNames() does not read an older one.
    m_frame = addCardPanelFrame(this);
    if (!m_card) {
        // Nothing to inspect: an empty frame.
        return;
    }
    const CardModel& card = *m_card;
    QWidget* column = m_frame->column();
    // Both halves are needed: a unit card may lack stats, and a card with stats need not be a
    // unit.
    const bool unitWithStats = card.isUnit() && card.stats;

    addCardPanelSection(m_frame, new ViewingCardSourceBanner(m_source, m_player1Name, column), "source_banner");
    addCardPanelGap(m_frame, 8);
    addCardPanelHead(m_frame, card);
    // A card without a cast cost skips the gap too, which leaves just the 4 added below between
    // the head and the kind rows.
    if (card.hasCastCost()) {
        addCardPanelGap(m_frame, 4);
        addCardPanelSection(m_frame, new CastCostSection(card, column), "cast_cost");
    }
    addCardPanelGap(m_frame, 4);
    addCardPanelKindRows(m_frame, card);
    addCardPanelLevelRows(m_frame, card);
    addCardPanelGap(m_frame, 8);
    // Comes after a gap that is added for any card, so a card without this block goes from that
    // gap straight to its text.
    if (unitWithStats) {
        addCardUnitBlock(m_frame, card);
    }
    // The effects take the description's place, as in the hand and on the board: one text of the
    // card wherever it is shown.
    if (!card.description.empty() && card.effects.empty()) {
        addCardPanelGap(m_frame, 8);
        addCardPanelSection(m_frame, new DescriptionSection(QString::fromStdString(card.description), column),
                            "description");
    }
    // With neither effects nor a description, the panel ends with what stands above.
    if (!card.effects.empty()) {
        addCardPanelGap(m_frame, 8);
        addCardPanelSection(m_frame, new EffectsSection(card.effects, column), "effects");
    }
}

} // namespace zd
