#pragma once

// The rules a story battle adds to a match, as plain functions over the match's records: when the
// story keeps the person's hands off the board, how a finished battle is judged, each side's Flow
// floor and cap, the forced starting hand with its deck of plain units, the computer's story deck
// and what a battle writes back to the persistent vitals. The story player calls them; they print
// the story player's console lines where a step reports itself.

#include "game/core/models/game_enums.h"
#include "game/engine/setup_executor.h"
#include "game/story/ai_deck.h"
#include "game/story/insertion_ordered.h"
#include "game/story/player_vitals.h"
#include "models/card_model.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zd {

class GameState;
class PlayerState;
class SeededRandom;
class StoryController;

// What the input rule reads of the match and of the story.
struct StoryInputFacts {
    // The setup's champion or castle placement is running.
    bool placingChampionOrCastle = false;
    // The story's current beat ends on a game action of the person.
    bool beatWaitsForAction = false;
    bool storyInputLocked = false;
    // A running battle-beat sequence has paused the match.
    bool battleBeatsPauseFlow = false;
    // A dialogue line or illustration waits for the player.
    bool showingDialogue = false;
};

// The facts of a running match (its phase and its setup's sub-phase) and of its story.
StoryInputFacts storyInputFacts(GamePhase phase, std::optional<SetupSubPhase> setupSubPhase,
                                const StoryController& story);
// Whether board input is refused now; the first matching case decides: placement is free, a beat
// that waits for an action is free, the story's lock blocks, a pausing sequence blocks exactly
// while its line shows.
bool isStoryInputBlocked(const StoryInputFacts& facts);

// A side has fallen when its champion or its castle exists at 0 hit points or less.
bool storySideHasFallen(const PlayerState& side);
// The outcome of a finished battle for player 1: none while the match is not over. A result that
// a story action forced wins over the board; otherwise player 2 fallen with player 1 standing is a
// victory and everything else a defeat.
std::optional<bool> storyBattleOutcome(const GameState& game, std::optional<bool> forcedResult);

// Cap first (the maximum becomes the cap, the current Flow no higher), then floor (neither below
// it), so a floor above the cap wins. Absent values change nothing.
void applyFlowFloorAndCap(PlayerState& side, std::optional<int64_t> floor, std::optional<int64_t> cap);
// "P1=5/3, P2=2/nat": each side's floor and cap ("nat" for no cap, "null" for no floor).
std::string storyFlowText(std::optional<int64_t> playerFloor, std::optional<int64_t> playerCap,
                          std::optional<int64_t> opponentFloor, std::optional<int64_t> opponentCap);

// A deck card a forced starting hand keeps: a unit without a cast cost (or a free one) and no
// placement terrain; with singleTileUnits also one cell wide and high.
bool isPlainPlaceableUnit(const CardModel& card, bool singleTileUnits);
inline constexpr std::size_t kForcedHandDeckSize = 60;
// The deck cycled in its order up to 60 cards; an empty deck, or one of 60 or more, as it is.
std::vector<CardModelPtr> cycledDeck(const std::vector<CardModelPtr>& deck);
// Deals the first pool card of each id (in order) as the hand when any is found, keeps only plain
// placeable units in the deck, and refills a short deck to 60 shuffled with the match generator.
void applyForcedStartingHand(const std::vector<std::string>& cardIds, PlayerState& side, bool singleTileUnits,
                             const std::vector<CardModelPtr>& cardPool, SeededRandom& random);

// The cards a story computer deck gives the match.
struct StoryAiDeckCards {
    std::vector<CardModelPtr> cards;
    CardModelPtr castle;
    CardModelPtr champion;
    CardModelPtr relic;
};
// The deck of the id from the catalog, its cards from the pool (each entry count times, missing
// ones skipped with a warning); none for no id, an empty one or one the catalog lacks.
std::optional<StoryAiDeckCards> resolveStoryAiDeck(const std::optional<std::string>& aiDeckId,
                                                   const InsertionOrderedMap<AiDeck>& catalog,
                                                   const std::vector<CardModelPtr>& cardPool);

// The name a behaviour preset is announced with; "None" for any other text.
std::string_view behaviorOverrideLabel(std::string_view name);

// What a battle fought with the persistent vitals leaves in them. A won battle: the champion's hit
// points within 1 and the maximum, its mana within 0 and the maximum. A lost battle leaves nothing
// of the defeat behind: the person goes on at full hit points and mana.
void writeBattleVitals(PlayerVitals& vitals, int64_t championHp, int64_t championMana, bool keepHp, bool keepMana,
                       bool victory);

} // namespace zd
