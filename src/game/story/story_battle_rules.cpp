/*
 * Works out and applies what a story battle changes in a match, keeping no state between calls.
 * The input rule has two steps: storyInputFacts gathers match and controller state into a plain
 * record, and isStoryInputBlocked judges that record alone. The hand and deck functions pass card
 * pointers around, so a repeated card is the same pool card again. Flow limits, the forced hand
 * and the vitals are written in place into the record passed in, while resolveStoryAiDeck only
 * returns its cards and leaves dealing them to the caller.
 */
#include "game/story/story_battle_rules.h"

#include "game/core/models/player_state.h"
#include "game/core/models/unit_on_board.h"
#include "game/game_state.h"
#include "game/story/story_controller.h"
#include "platform/log.h"
#include "platform/number_format.h"
#include "platform/random.h"

#include <algorithm>
#include <unordered_map>

namespace zd {

namespace {

void storyRulesLog(const std::string& text) { logLine("[StoryGameplay] " + text); }

std::string storyRulesFloorText(std::optional<int64_t> floor) { return floor ? formatNumber(*floor) : "null"; }
std::string storyRulesCapText(std::optional<int64_t> cap) { return cap ? formatNumber(*cap) : "nat"; }

} // namespace

StoryInputFacts storyInputFacts(GamePhase phase, std::optional<SetupSubPhase> setupSubPhase,
                                const StoryController& story) {
    StoryInputFacts facts;
    // The sub-phase counts only during setup; a leftover one in another phase, or none at all,
    // gives false.
    facts.placingChampionOrCastle =
        phase == GamePhase::setup && setupSubPhase &&
        (*setupSubPhase == SetupSubPhase::placeChampion || *setupSubPhase == SetupSubPhase::placeCastle);
    const StoryBeatPtr beat = story.currentBeat();
    facts.beatWaitsForAction = beat && beat->dismissOnAction.has_value();
    facts.storyInputLocked = story.isStoryInputLocked();
    facts.battleBeatsPauseFlow = story.isBattleBeatActive;
    facts.showingDialogue = story.isWaitingForInput;
    return facts;
}

// Both releases are tested before both blocks. With storyInputLocked and beatWaitsForAction set
// together the answer is false, since the lock would otherwise refuse the very action that ends
// the beat.
bool isStoryInputBlocked(const StoryInputFacts& facts) {
    if (facts.placingChampionOrCastle) {
        return false;
    }
    if (facts.beatWaitsForAction) {
        // The player must act to go on.
        return false;
    }
    if (facts.storyInputLocked) {
        return true;
    }
    // Dialogue matters only inside a pausing sequence: a line shown without one leaves the board
    // open.
    if (facts.battleBeatsPauseFlow) {
        return facts.showingDialogue;
    }
    return false;
}

// A unit that is not there does not count as fallen, so a side that has placed nothing yet is
// still standing.
bool storySideHasFallen(const PlayerState& side) {
    return (side.championUnit && side.championUnit->currentHp <= 0) ||
           (side.castleUnit && side.castleUnit->currentHp <= 0);
}

std::optional<bool> storyBattleOutcome(const GameState& game, std::optional<bool> forcedResult) {
    if (game.phase != GamePhase::gameOver) {
        return std::nullopt;
    }
    // This tests whether a result was forced, not which one, so a forced defeat is returned here
    // as well. It takes effect only once the phase is gameOver.
    if (forcedResult) {
        return *forcedResult;
    }
    // When both sides have fallen the inner test turns the result into a defeat, and so does the
    // last return when neither has.
    if (storySideHasFallen(game.player2)) {
        return !storySideHasFallen(game.player1);
    }
    return false;
}

// With maximum 8, current 6, cap 3 and floor 5, the cap makes both 3 and the floor then lifts both
// to 5. A cap also raises a lower maximum: maximum 2 with cap 6 becomes 6, while the current Flow
// stays as it was.
void applyFlowFloorAndCap(PlayerState& side, std::optional<int64_t> floor, std::optional<int64_t> cap) {
    if (cap) {
        side.maxFlow = *cap;
        side.currentFlow = std::min(side.currentFlow, *cap);
    }
    if (floor) {
        side.maxFlow = std::max(side.maxFlow, *floor);
        side.currentFlow = std::max(side.currentFlow, *floor);
    }
}

std::string storyFlowText(std::optional<int64_t> playerFloor, std::optional<int64_t> playerCap,
                          std::optional<int64_t> opponentFloor, std::optional<int64_t> opponentCap) {
    return "P1=" + storyRulesFloorText(playerFloor) + "/" + storyRulesCapText(playerCap) +
           ", P2=" + storyRulesFloorText(opponentFloor) + "/" + storyRulesCapText(opponentCap);
}

// A unit card without stats passes both the terrain and the size test.
bool isPlainPlaceableUnit(const CardModel& card, bool singleTileUnits) {
    if (!card.isUnit() || card.hasCastCost()) {
        return false;
    }
    if (card.stats && card.stats->hasPlacementTerrain()) {
        return false;
    }
    if (singleTileUnits && card.stats && (card.stats->width != 1 || card.stats->height != 1)) {
        return false;
    }
    return true;
}

std::vector<CardModelPtr> cycledDeck(const std::vector<CardModelPtr>& deck) {
    // Returning an empty deck here also keeps the modulo below from dividing by zero.
    if (deck.empty() || deck.size() >= kForcedHandDeckSize) {
        return deck;
    }
    std::vector<CardModelPtr> cycled = deck;
    // The index wraps on the original deck, not on the growing copy. From 25 cards it adds 35: all
    // 25 once more, then the first 10 again, so those 10 appear three times and the others twice.
    for (std::size_t k = 0; cycled.size() < kForcedHandDeckSize; ++k) {
        cycled.push_back(deck[k % deck.size()]);
    }
    return cycled;
}

void applyForcedStartingHand(const std::vector<std::string>& cardIds, PlayerState& side, bool singleTileUnits,
                             const std::vector<CardModelPtr>& cardPool, SeededRandom& random) {
    std::vector<CardModelPtr> found;
    // An id listed twice deals the same card twice, and an unknown id is skipped, so the hand may
    // be shorter than the list.
    for (const std::string& id : cardIds) {
        const auto it = std::find_if(cardPool.begin(), cardPool.end(),
                                     [&](const CardModelPtr& card) { return card && card->id == id; });
        if (it == cardPool.end()) {
            storyRulesLog("WARNING: forceStartingHand card not found: " + id);
            continue;
        }
        found.push_back(*it);
    }
    // With no id found the hand dealt before stays, but the deck is still filtered and refilled
    // below. The forced cards are not taken out of the deck.
    if (!found.empty()) {
        side.hand = found;
        std::string names;
        for (const CardModelPtr& card : found) {
            names += (names.empty() ? "" : ", ") + card->name;
        }
        storyRulesLog("Forced starting hand: " + names);
    }

    const std::size_t before = side.deck.size();
    // Filtering comes before the refill so that only plain units are repeated. Null entries are
    // dropped too and are included in the logged number.
    std::erase_if(side.deck,
                  [&](const CardModelPtr& card) { return !card || !isPlainPlaceableUnit(*card, singleTileUnits); });
    if (side.deck.size() < before) {
        storyRulesLog("Removed " + formatNumber(static_cast<int64_t>(before - side.deck.size())) +
                      " non-unit cards from deck (" + formatNumber(static_cast<int64_t>(side.deck.size())) +
                      " remaining)");
    }
    // A deck the filter emptied stays empty. A deck of 60 or more keeps its order and draws
    // nothing from the generator, so changing this condition shifts the later random draws of a
    // replay.
    if (!side.deck.empty() && side.deck.size() < kForcedHandDeckSize) {
        side.deck = cycledDeck(side.deck);
        // The match's own generator, so the battle replays from its seed.
        random.shuffle(side.deck);
        storyRulesLog("Backfilled deck to " + formatNumber(static_cast<int64_t>(side.deck.size())) + " cards");
    }
}

std::optional<StoryAiDeckCards> resolveStoryAiDeck(const std::optional<std::string>& aiDeckId,
                                                   const InsertionOrderedMap<AiDeck>& catalog,
                                                   const std::vector<CardModelPtr>& cardPool) {
    if (!aiDeckId || aiDeckId->empty()) {
        return std::nullopt;
    }
    const AiDeck* deck = catalog.find(*aiDeckId);
    if (deck == nullptr) {
        storyRulesLog("WARNING: aiDeckId \"" + *aiDeckId +
                      "\" not found in assets/ai_decks/ — using a random opponent deck");
        return std::nullopt;
    }
    // emplace keeps the first card of a repeated id, which matches the first-match search of the
    // forced starting hand.
    std::unordered_map<std::string, CardModelPtr> byId;
    for (const CardModelPtr& card : cardPool) {
        if (card) {
            byId.emplace(card->id, card);
        }
    }
    const auto lookUp = [&byId](const std::string& id) -> CardModelPtr {
        const auto it = byId.find(id);
        return it == byId.end() ? nullptr : it->second;
    };
    StoryAiDeckCards resolved;
    for (const auto& [cardId, count] : deck->cards.entries()) {
        const CardModelPtr card = lookUp(cardId);
        if (!card) {
            storyRulesLog("WARNING: AI deck \"" + deck->id + "\" card \"" + cardId + "\" not found");
            continue;
        }
        // A count of zero or less adds no copy.
        for (int64_t i = 0; i < count; ++i) {
            resolved.cards.push_back(card);
        }
    }
    // A champion or castle missing from the pool stays null and does not cancel the result; the
    // log line below then prints its id in place of a name. Callers must check each pointer.
    resolved.champion = lookUp(deck->champion);
    resolved.castle = lookUp(deck->castle);
    if (deck->relic && !deck->relic->empty()) {
        resolved.relic = lookUp(*deck->relic);
    }
    storyRulesLog("AI deck \"" + *aiDeckId +
                  "\" resolved: champion=" + (resolved.champion ? resolved.champion->name : deck->champion) +
                  ", castle=" + (resolved.castle ? resolved.castle->name : deck->castle) + ", " +
                  formatNumber(static_cast<int64_t>(resolved.cards.size())) + " cards");
    return resolved;
}

std::string_view behaviorOverrideLabel(std::string_view name) {
    if (name == "reckless_rush") {
        return "Reckless Rush";
    }
    if (name == "aggressive") {
        return "Aggressive";
    }
    if (name == "defensive_turtle") {
        return "Defensive Turtle";
    }
    if (name == "cautious") {
        return "Cautious";
    }
    return "None";
}

void writeBattleVitals(PlayerVitals& vitals, int64_t championHp, int64_t championMana, bool keepHp, bool keepMana,
                       bool victory) {
    // After a defeat the champion's final figures are ignored; the keep flags still decide which
    // of the two vitals is refilled.
    if (!victory) {
        if (keepHp) {
            vitals.hp = std::max<int64_t>(vitals.maxHp, 1);
        }
        if (keepMana) {
            vitals.mana = std::max<int64_t>(vitals.maxMana, 0);
        }
        return;
    }
    if (keepHp) {
        // With a maximum of 20, a champion at 35 leaves 20 and one at 0 leaves 1. Raising the
        // upper bound to at least 1 keeps it from falling below the lower one, for which
        // std::clamp is undefined.
        vitals.hp = std::clamp<int64_t>(championHp, 1, std::max<int64_t>(vitals.maxHp, 1));
    }
    if (keepMana) {
        vitals.mana = std::clamp<int64_t>(championMana, 0, std::max<int64_t>(vitals.maxMana, 0));
    }
}

} // namespace zd
