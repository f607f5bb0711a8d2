#pragma once

// What the hand strip shows of each card and what its card view offers, worked out from the
// match's game state and selection state without a widget: whose hand is shown, which cards can
// be played now, the discard-cost marks and the story match's pointing hint. The strip
// (HandAreaWidget) paints these flags and keeps what outlives a rebuild (the scroll offset, the
// arrows, the dismissed hint).

#include "game/core/models/game_enums.h"
#include "models/card_model.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace zd {

class DebugGameplayState;
class GameState;
class PlayerState;

// The flags of the card at one hand index of the shown player.
struct HandCardFlags {
    bool selected = false;
    // Flow and effect costs can be paid now.
    bool affordable = false;
    // A possessed item that a unit of the shown player carries already.
    bool equippedPossessedItem = false;
    // A possessed item still free to be equipped: it carries the possessed mark.
    bool possessedItem = false;
    bool spellTargetsAvailable = false;
    bool placementAvailable = false;
    bool myTurn = false;
    bool mainPhase = false;
    bool playable = false;
    // A discard cost is being chosen and this is not the card being cast.
    bool discardCandidate = false;
    bool discardSelected = false;
    // The card whose discard cost is being chosen.
    bool castingCard = false;
    bool touchHint = false;
    bool operator==(const HandCardFlags&) const = default;
};

// One build of the strip: whose hand, its cards, and the flags of each.
struct HandAreaModel {
    // None before the match is built.
    std::optional<Player> shownPlayer;
    std::vector<CardModelPtr> hand;
    std::vector<HandCardFlags> flags;
    // The shown player is the current player: the band is drawn at full opacity.
    bool myTurn = false;
    bool setupPhase = false;
    bool storyMatch = false;
    bool operator==(const HandAreaModel&) const = default;
};

// A spectator sees the hand of the side its vision follows (the current player's when it shows
// everything); anyone else sees the human player's own hand.
std::optional<Player> shownHandPlayer(const DebugGameplayState& state);

// Whether the card's first effect finds a target now, always from the human player's side: the
// popup's test (popup_rules.h), so the hand strip and the CAST button never disagree.
bool hasValidSpellTargets(const CardModel& card, const DebugGameplayState& state);

// The side can pay the card's effective cost from its Flow, and its effect costs.
bool canAffordCard(const GameState& game, const PlayerState& side, Player player, const CardModel& card);

// In the side's own main phase, index is that of the first card of its hand that it can afford;
// the other conditions of play are not part of this walk.
bool isFirstPlayableIndex(const GameState& game, const PlayerState& side, Player player, int64_t index);

// Every flag of every card of the shown hand; hintDismissed is the strip's own flag.
HandAreaModel computeHandAreaModel(const DebugGameplayState& state, bool hintDismissed);

// What the card view of a double-tapped card is opened with.
struct HandCardDetail {
    bool canAfford = false;
    bool isPossessedEquipped = false;
    bool showDiscard = false;
    bool showPlay = false;
    bool operator==(const HandCardDetail&) const = default;
};

// The card view's values for the hand card at index. Affording and the possessed item are
// judged for the human player; Discard is offered on the shown player's turn, but only for the
// human player's own hand (a spectator may look at a computer's hand, never change it) and only
// when a discard action exists (canDiscard); Play for a unit card on the shown player's turn that
// is not an equipped possessed item.
HandCardDetail handCardDetail(const DebugGameplayState& state, int64_t index, bool canDiscard);

} // namespace zd
