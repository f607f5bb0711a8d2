#include "screens/debug/widgets/popup_rules.h"

#include "game/core/models/player_state.h"
#include "game/engine/game_manager.h"
#include "game/engine/summon_executor.h"
#include "game/game_state.h"
#include "screens/debug/debug_gameplay_state.h"

#include <algorithm>
#include <initializer_list>
#include <string_view>

namespace zd {

namespace {

bool isOneOf(const std::string& word, std::initializer_list<std::string_view> words) {
    return std::find(words.begin(), words.end(), word) != words.end();
}

bool isStructure(const UnitOnBoard& unit) { return unit.card->stats && unit.card->stats->is_structure; }

const GameState* matchOf(const DebugGameplayState& state) { return state.gameManager.gameState.get(); }

// The units of the player that the card's tribute filter lets through; only the champion and
// structure exclusions count here, the controller applies the full filter when the tribute starts.
int64_t countTributeUnits(const GameState& gameState, const CardModel& card, Player player) {
    const std::optional<CastCostFilter>& filter = card.cast_cost->filter;
    int64_t count = 0;
    gameState.forEachPlayerUnit(player, [&](const UnitOnBoardPtr& unit) {
        if (filter && filter->exclude_champion && unit->category == UnitCategory::champion) {
            return;
        }
        if (filter && filter->exclude_structure && isStructure(*unit)) {
            return;
        }
        ++count;
    });
    return count;
}

bool placementPossible(const DebugGameplayState& state, const CardModel& card) {
    if (!card.stats || !card.stats->hasPlacementTerrain()) {
        return true;
    }
    const SummonExecutor* summons = state.gameManager.summonExecutor();
    return summons != nullptr && !summons->getValidPlacementPositions(card).empty();
}

HandCastKind castKindOf(const CardModel& card) {
    if (card.requiresTribute()) {
        return HandCastKind::tribute;
    }
    if (card.isUnit()) {
        return HandCastKind::unit;
    }
    if (card.isItem()) {
        return HandCastKind::item;
    }
    return HandCastKind::other;
}

// The first shortfall, in the order a player should fix them.
std::string castRefusal(const HandCardMenuRules& rules) {
    if (rules.tributeShort) {
        return "Need " + std::to_string(rules.tributeCount) + " units to tribute (have " +
               std::to_string(rules.tributeUnits) + ")";
    }
    if (!rules.targetsInSight) {
        return "No visible targets";
    }
    if (!rules.placementPossible) {
        return "No valid placement positions";
    }
    return rules.goldOk ? "Not enough Flow" : "Not enough Gold";
}

PopupButtonRule button(bool shown, bool enabled, const std::string& reason) {
    PopupButtonRule rule;
    rule.shown = shown;
    rule.enabled = shown && enabled;
    if (shown && !enabled) {
        rule.reason = reason;
    }
    return rule;
}

} // namespace

PopupMenuKind choosePopupMenu(const DebugGameplayState& state) {
    const GameState* gameState = matchOf(state);
    if (state.isSpectatorMode || gameState == nullptr) {
        return PopupMenuKind::none;
    }
    const bool localTurn = gameState->currentPlayer == state.humanPlayer;
    // The player is picking the ability's target or cells on the board.
    if (state.battleAbilityUnit && !state.showingAbilityCostSelection) {
        return PopupMenuKind::none;
    }
    if (state.selectedUnit()) {
        if (state.selectedUnitIsEnemy) {
            return PopupMenuKind::enemyUnit;
        }
        return localTurn ? PopupMenuKind::ownUnit : PopupMenuKind::none;
    }
    if (state.selectedCard()) {
        return localTurn ? PopupMenuKind::handCard : PopupMenuKind::none;
    }
    if (state.selectedSocketSlotForCast) {
        return localTurn ? PopupMenuKind::socketSlot : PopupMenuKind::none;
    }
    return PopupMenuKind::none;
}

std::optional<HandCardMenuRules> handCardMenuRules(const DebugGameplayState& state, const CardModelPtr& card) {
    const GameState* gameState = matchOf(state);
    if (!card || gameState == nullptr || gameState->phase != GamePhase::mainPhase) {
        return std::nullopt;
    }
    const PlayerState& player = gameState->getCurrentPlayerState();
    const Player local = state.humanPlayer;

    HandCardMenuRules rules;
    rules.card = card;
    rules.alreadyEquipped = card->isItem() && card->item_config && card->item_config->possessed &&
                            gameState->isPossessedItemEquipped(card->id, local);
    rules.castableKind = card->isUnit() || card->type == "spell" || card->isItem();
    rules.castShown = rules.castableKind && !rules.alreadyEquipped;
    rules.continuousSocket = card->socket_config && !card->socket_config->one_shot;
    rules.freeSlot = player.emptySocketCount() > 0;
    rules.flowCost = card->cost;
    if (card->isItem()) {
        rules.flowCost += card->item_config ? card->item_config->equip_cost : 0;
    }
    rules.targetsInSight = hasValidSpellTargets(*gameState, *card, local);
    rules.placementPossible = placementPossible(state, *card);
    rules.tributeNeeded = card->requiresTribute();
    rules.tributeCount = card->cast_cost ? card->cast_cost->count : 0;
    if (rules.tributeNeeded) {
        rules.tributeUnits = countTributeUnits(*gameState, *card, local);
    }
    rules.tributeShort = rules.tributeNeeded && rules.tributeUnits < rules.tributeCount;
    rules.goldOk = player.canPayEffectCosts(*card);
    rules.canCast = rules.placementPossible && player.currentFlow >= rules.flowCost && rules.goldOk &&
                    !rules.alreadyEquipped && rules.targetsInSight && !rules.tributeShort;
    rules.castKind = castKindOf(*card);

    if (rules.alreadyEquipped) {
        rules.cast = button(true, false, "Already equipped to a unit");
    } else {
        rules.cast = button(rules.castShown, rules.canCast, castRefusal(rules));
    }
    rules.activate = button(rules.continuousSocket, rules.freeSlot, "No empty socket slots");
    rules.socket = button(true, rules.freeSlot, "No empty socket slots");
    return rules;
}

bool hasValidSpellTargets(const GameState& gameState, const CardModel& card, Player localPlayer) {
    if (card.effects.empty() || !card.effects.front().target) {
        return true;
    }
    const std::string& target = *card.effects.front().target;
    const Player opponent = localPlayer == Player::player1 ? Player::player2 : Player::player1;
    const auto opponentInSight = [&](bool structuresCount) {
        return gameState.anyPlayerUnit(opponent, [&](const UnitOnBoard& unit) {
            return (structuresCount || !isStructure(unit)) && gameState.isVisibleTo(unit.position, localPlayer);
        });
    };
    const auto hasOwnUnit = [&] {
        return gameState.anyPlayerUnit(localPlayer, [](const UnitOnBoard&) { return true; });
    };

    if (isOneOf(target, {"enemy_unit", "target_enemy", "target_enemy_unit"})) {
        return opponentInSight(true);
    }
    if (isOneOf(target, {"ally_unit", "target_ally", "target_ally_unit"})) {
        return hasOwnUnit();
    }
    if (isOneOf(target, {"any_unit", "target_unit"})) {
        return hasOwnUnit() || opponentInSight(true);
    }
    if (target == "all_visible_enemies") {
        return opponentInSight(false);
    }
    return true;
}

} // namespace zd
