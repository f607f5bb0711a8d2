#pragma once

// What the selection popup offers, worked out without a widget: which menu the selection leads
// to, and for each menu every value, enable rule and reason its buttons show. The popup's
// builders lay these out; the controller checks each action again when it is carried out, so a
// rule here only decides what a player is offered.
//
// Everything reads the match through the selection state and answers for the local player.

#include "game/core/models/game_enums.h"
#include "models/card_model.h"

#include <cstdint>
#include <optional>
#include <string>

namespace zd {

class DebugGameplayState;
class GameState;

// The menu the selection leads to.
enum class PopupMenuKind { none, enemyUnit, ownUnit, handCard, socketSlot };

// Spectators see no menu; while a battle ability waits for its target on the board nothing
// shows; a selected unit wins over a hand card, which wins over a socket slot. An enemy unit
// shows whoever's turn it is; everything else only on the local player's turn.
PopupMenuKind choosePopupMenu(const DebugGameplayState& state);

// One button of a menu: whether it is offered, whether it can be pressed, and why not.
struct PopupButtonRule {
    bool shown = false;
    bool enabled = false;
    // Set only on a disabled button.
    std::optional<std::string> reason;
    bool operator==(const PopupButtonRule&) const = default;
};

// What the cast button of a hand card does, which picks its icon and colour.
enum class HandCastKind { tribute, unit, item, other };

// The hand card menu of one card, as worked out once per build.
struct HandCardMenuRules {
    CardModelPtr card;

    // An item whose possessed copy already sits on one of the player's units.
    bool alreadyEquipped = false;
    // A unit, a spell or an item.
    bool castableKind = false;
    bool castShown = false;
    // A socket card that works face up while it sits in its slot.
    bool continuousSocket = false;
    bool freeSlot = false;
    // The printed cost, plus the equip cost of an item; cost reductions are not applied here.
    int64_t flowCost = 0;
    bool targetsInSight = true;
    bool placementPossible = true;
    bool tributeNeeded = false;
    // The player's units the tribute could take, and how many it takes.
    int64_t tributeUnits = 0;
    int64_t tributeCount = 0;
    bool tributeShort = false;
    bool goldOk = true;
    bool canCast = false;

    HandCastKind castKind = HandCastKind::other;
    // Either the normal cast button or, for an equipped possessed item, a cast that never works.
    PopupButtonRule cast;
    // Socketing face up (continuous socket cards only) and face down (every card).
    PopupButtonRule activate;
    PopupButtonRule socket;

    bool operator==(const HandCardMenuRules&) const = default;
};

// The menu of the selected hand card; none outside the main phase or before the match exists.
std::optional<HandCardMenuRules> handCardMenuRules(const DebugGameplayState& state, const CardModelPtr& card);

// Whether the target of the card's first effect has a candidate the local player may pick: an
// opposing unit on a cell the player sees, or a unit of the player's own, as the target asks.
bool hasValidSpellTargets(const GameState& gameState, const CardModel& card, Player localPlayer);

} // namespace zd
