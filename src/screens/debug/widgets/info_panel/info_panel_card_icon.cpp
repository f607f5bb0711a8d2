/*
 * Picks an icon name by testing the card's kind in a fixed order; a unit without statistics counts
 * as an ordinary one.
 */
#include "screens/debug/widgets/info_panel/info_panel_card_icon.h"

namespace zd {

std::string_view infoPanelCardIcon(const CardModel& card) {
    if (card.isUnit()) {
        return card.stats && card.stats->isHeroUnit ? "star" : "person";
    }
    if (card.type == "spell") {
        return "auto_fix_high";
    }
    if (card.isSocket()) {
        return "offline_bolt";
    }
    if (card.isItem()) {
        return "inventory_2";
    }
    return "help_outline";
}

} // namespace zd
