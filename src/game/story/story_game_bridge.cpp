/*
 * Carries out a story's actions on the running match and sends the match's events to the story
 * controller. An action finds its side or unit through the game state, checks what it needs,
 * writes the state directly and logs the result; most that can fail answer false instead of
 * throwing. Changes to Flow and spawned units also go back to the story as events through raise,
 * which drops them when no controller is set. Card lookups suspend, so the code after them checks
 * a life guard before it touches the bridge again. Highlights, the card cache, the forced result
 * and the last seen Flow thresholds are kept here for the whole battle.
 */
#include "game/story/story_game_bridge.h"

#include "audio/sound_manager.h"
#include "data/database_helper.h"
#include "game/core/models/unit_on_board.h"
#include "game/engine/game_manager.h"
#include "game/engine/setup_executor.h"
#include "game/engine/turn_manager.h"
#include "game/game_state.h"
#include "game/story/story_controller.h"
#include "game/story/story_game_event.h"
#include "platform/async.h"
#include "platform/log.h"
#include "platform/number_format.h"
#include "services/card_loader_service.h"

#include <QCoroSignal>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cctype>
#include <exception>
#include <limits>

namespace zd {

namespace {

void storyBridgeLog(const std::string& message) { logLine("[StoryGameBridge] " + message); }

std::string storyBridgeSide(Player player) { return std::string(toString(player)); }

// A script's number added to a stat: held at the 64-bit limits instead of overflowing.
int64_t storyBridgeSaturatingAdd(int64_t a, int64_t b) {
    int64_t sum = 0;
    if (__builtin_add_overflow(a, b, &sum)) {
        // Addition can overflow only when both numbers have the same sign, so the sign of b tells
        // which limit was passed: the 64-bit maximum plus 5 stays at the maximum, the minimum plus
        // -5 at the minimum.
        return b > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
    }
    return sum;
}

int64_t storyBridgeClamp(int64_t value, int64_t low, int64_t high) {
    // The low bound wins when the bounds are crossed: a value of 5 between 0 and -2 gives 0, so a
    // negative maximum cannot push a stat below zero.
    return std::min(std::max(value, low), std::max(low, high));
}

// The card's printed hit points, 1 without stats.
int64_t storyBridgePrintedHp(const UnitOnBoard& unit) { return unit.card->stats ? unit.card->stats->hp : 1; }

// Keeps the entries in the order they were first added and ignores repeats, so highlighting the
// same thing twice leaves one entry. The search is linear, which suits these short lists.
template <typename T> void storyBridgeAddOnce(std::vector<T>& entries, const T& entry) {
    if (std::find(entries.begin(), entries.end(), entry) == entries.end()) {
        entries.push_back(entry);
    }
}

} // namespace

StoryGameBridge::StoryGameBridge(GameManager& game, TurnManager& turns) : m_game(game), m_turns(turns) {
    // Both sides get their empty list now, because the const reader highlightedCards uses at(),
    // which throws for a missing key.
    m_highlightedCards[Player::player1];
    m_highlightedCards[Player::player2];
}

StoryGameBridge::~StoryGameBridge() = default;

StoryController* StoryGameBridge::controller() const { return m_controller.data(); }

void StoryGameBridge::setController(StoryController* controller) { m_controller = controller; }

// Dereferences without a check, so the match must have a game state before an operation runs;
// watchPersonFlow tests for it first because it can be called earlier.
GameState& StoryGameBridge::gameState() const { return *m_game.gameState; }

PlayerState& StoryGameBridge::playerState(Player player) const {
    return player == Player::player1 ? gameState().player1 : gameState().player2;
}

std::shared_ptr<UnitOnBoard> StoryGameBridge::unitAt(const Position& position) const {
    const auto* unit = gameState().unitsByCell.get(position);
    // Returns a shared owner, not a bare pointer, so the unit stays valid for the caller even
    // after it leaves the board. Null means the cell holds no unit.
    return unit ? *unit : nullptr;
}

const std::vector<int64_t>& StoryGameBridge::highlightedCards(Player player) const {
    // Folds the argument to one of the two keys made in the constructor, so the lookup cannot
    // miss. The reference stays bound to the live list and shows later changes.
    return m_highlightedCards.at(player == Player::player1 ? Player::player1 : Player::player2);
}

void StoryGameBridge::raise(const StoryGameEvent& event) {
    if (StoryController* controller = m_controller.data()) {
        controller->onGameEvent(event);
    }
}

// Called by the summon hook and by spawnUnit, so a unit the story itself spawns can trigger
// further beats. Units placed during set-up are skipped with a log line, since set-up has its own
// events.
void StoryGameBridge::notifyUnitSummoned(const UnitOnBoard& unit) {
    if (!m_controller) {
        return;
    }
    if (gameState().phase == GamePhase::setup) {
        storyBridgeLog("Skipping unitSummoned during setup phase for " + unit.card->id);
        return;
    }
    if (!unit.owner) {
        return;
    }
    raise(StoryGameEvent::unitSummoned(unit.card->id, *unit.owner, unit.card->id));
}

namespace {

// The Flow levels a story can react to, in ascending order. A level counts as passed when the Flow
// is strictly lower, so a Flow of 3 is under 5 but not under 3.
constexpr std::array<int64_t, 4> kStoryBridgeFlowThresholds = {1, 2, 3, 5};

} // namespace

// Runs after the story itself changes the Flow and reports every level the Flow is now under,
// whether or not it was under it before. A Flow of 2 raises two events, for 3 and for 5. This
// differs from watchPersonFlow, which reports new crossings alone.
void StoryGameBridge::checkFlowThreshold(Player player) {
    if (!m_controller) {
        return;
    }
    const int64_t flow = playerState(player).currentFlow;
    std::vector<int64_t> below;
    for (const int64_t threshold : kStoryBridgeFlowThresholds) {
        if (flow < threshold) {
            below.push_back(threshold);
            raise(StoryGameEvent::playerFlowBelow(player, flow, threshold));
        }
    }
    if (player == Player::player1) {
        // What the story set is what the match's next change is compared with.
        m_personFlowBelow = std::move(below);
    }
}

void StoryGameBridge::watchPersonFlow() {
    if (!m_controller || !m_game.gameState) {
        return;
    }
    const GamePhase phase = gameState().phase;
    // Leaves the remembered levels untouched in these phases, so the first look after set-up
    // becomes the baseline.
    if (phase == GamePhase::mulligan || phase == GamePhase::setup || phase == GamePhase::gameOver) {
        return;
    }
    const int64_t flow = gameState().player1.currentFlow;
    std::vector<int64_t> below;
    std::vector<int64_t> crossed;
    for (const int64_t threshold : kStoryBridgeFlowThresholds) {
        if (flow < threshold) {
            below.push_back(threshold);
            // A level is crossed when the Flow is under it now and was not at the last look. Going
            // from 4 to 2, the remembered set is {5} and the new one {3, 5}, so 3 alone is
            // reported. With nothing remembered yet, nothing counts as crossed.
            if (m_personFlowBelow && std::find(m_personFlowBelow->begin(), m_personFlowBelow->end(), threshold) ==
                                         m_personFlowBelow->end()) {
                crossed.push_back(threshold);
            }
        }
    }
    // Stored before the events go out, because a beat may change the Flow and lead back here; the
    // nested look must compare with the new levels, or it would report the same crossing again.
    // The crossed levels sit in a local list for the same reason.
    m_personFlowBelow = std::move(below);
    for (const int64_t threshold : crossed) {
        raise(StoryGameEvent::playerFlowBelow(Player::player1, flow, threshold));
    }
}

// The id is taken by value because the coroutine outlives the call expression, and a reference
// could dangle across the database wait.
QCoro::Task<CardModelPtr> StoryGameBridge::lookUpCard(std::string cardId) {
    if (const auto cached = m_cardCache.find(cardId); cached != m_cardCache.end()) {
        co_return CardModelPtr(cached->second);
    }
    const LifeGuard guard = m_life.guard();
    CardLoaderService loader(DatabaseHelper::instance());
    CardModelPtr card = co_await loader.getCardById(cardId);
    // The cache belongs to the bridge, so the guard has to be tested before it is written. A card
    // that is not found is not cached, and the next request for it asks the database again.
    if (!guard) {
        co_return CardModelPtr();
    }
    if (!card) {
        storyBridgeLog("ERROR: Card not found: " + cardId);
        co_return CardModelPtr();
    }
    m_cardCache[cardId] = card;
    co_return card;
}

// The operations.

void StoryGameBridge::pauseGame() { storyBridgeLog("Game paused"); }

void StoryGameBridge::resumeGame() { storyBridgeLog("Game resumed"); }

QCoro::Task<bool> StoryGameBridge::addCardToHand(Player player, std::string cardId) {
    const LifeGuard guard = m_life.guard();
    try {
        const CardModelPtr card = co_await lookUpCard(cardId);
        // Both cases end in false: the bridge ended during the lookup, or there is no such card.
        // The guard comes first because playerState reaches through the bridge.
        if (!guard || !card) {
            co_return false;
        }
        // Appended straight to the hand, with no hand limit applied here and nothing taken from
        // the deck.
        playerState(player).hand.push_back(card);
        storyBridgeLog("Added " + card->name + " to " + storyBridgeSide(player) + "'s hand");
        co_return true;
    } catch (const std::exception& error) {
        if (guard) {
            storyBridgeLog(std::string("ERROR adding card to hand: ") + error.what());
        }
    }
    co_return false;
}

// The index counts from 0 and must lie inside the hand; anything else answers false and changes
// nothing. Cards after the removed one move down by one, so a script that removes several by index
// should go from the highest to the lowest.
QCoro::Task<bool> StoryGameBridge::removeCardFromHand(Player player, int64_t index) {
    PlayerState& side = playerState(player);
    if (index < 0 || index >= static_cast<int64_t>(side.hand.size())) {
        co_return false;
    }
    // Copied before the erase, which would leave a reference into the hand pointing at another
    // card or past the end.
    const CardModelPtr card = side.hand[static_cast<std::size_t>(index)];
    side.hand.erase(side.hand.begin() + index);
    side.discardPile.push_back(card);
    storyBridgeLog("Removed card from hand: " + card->name);
    co_return true;
}

QCoro::Task<bool> StoryGameBridge::drawCard(Player player) {
    const CardModelPtr card = playerState(player).drawCard();
    storyBridgeLog("Drew card: " + (card ? card->name : std::string("none")));
    // A draw that yields no card is logged as "none" and answers false.
    co_return card != nullptr;
}

// Tests run from the card to the board: the card must exist and be a unit, the cell must be on the
// board and empty, and the board must accept the placement. Each refusal answers false before the
// unit is on the board.
QCoro::Task<bool> StoryGameBridge::spawnUnit(std::string cardId, Position position, Player player) {
    const LifeGuard guard = m_life.guard();
    try {
        const CardModelPtr card = co_await lookUpCard(cardId);
        if (!guard || !card) {
            co_return false;
        }
        if (!card->isUnit()) {
            storyBridgeLog("ERROR: Card is not a unit: " + cardId);
            co_return false;
        }
        // Fetched after the wait and the guard check, so the cell is judged by the board as it is
        // now and not as it was when the lookup began.
        GameState& state = gameState();
        if (position.row < 0 || position.row >= state.boardHeight || position.col < 0 ||
            position.col >= state.boardWidth) {
            storyBridgeLog("ERROR: Invalid position: " + position.toString());
            co_return false;
        }
        if (unitAt(position)) {
            storyBridgeLog("ERROR: Position already occupied: " + position.toString());
            co_return false;
        }
        // Numbered, not stamped with the time: a story battle names its spawns alike on every run.
        std::string instanceId;
        do {
            // One counter serves both sides and all cards, so the first spawn ends in _1 and the
            // next in _2 whatever its card. The loop goes on counting if the match already holds a
            // unit of that id.
            instanceId = "story_" + storyBridgeSide(player) + "_" + cardId + "_" + formatNumber(++m_spawnCount);
        } while (state.unitsById.contains(instanceId));
        auto unit = std::make_shared<UnitOnBoard>(card, instanceId, player, position);
        if (!state.placeUnit(unit, position)) {
            storyBridgeLog("ERROR spawning unit: placement refused at " + position.toString());
            co_return false;
        }
        // Vision is worked out for both sides before the event is raised, so beats that answer the
        // summon meet a board whose vision includes the new unit.
        state.calculateVision(Player::player1);
        state.calculateVision(Player::player2);
        notifyUnitSummoned(*unit);
        storyBridgeLog("Spawned " + card->name + " at " + position.toString() + " for " + storyBridgeSide(player));
        co_return true;
    } catch (const std::exception& error) {
        if (guard) {
            storyBridgeLog(std::string("ERROR spawning unit: ") + error.what());
        }
    }
    co_return false;
}

QCoro::Task<bool> StoryGameBridge::removeUnit(Position position) {
    const auto unit = unitAt(position);
    if (!unit) {
        co_return false;
    }
    gameState().removeUnit(unit);
    storyBridgeLog("Removed unit at " + position.toString());
    co_return true;
}

QCoro::Task<bool> StoryGameBridge::setUnitHp(Position position, int64_t hp) {
    const auto unit = unitAt(position);
    if (!unit) {
        co_return false;
    }
    // Held between 0 and the printed hit points: asking for 50 on a unit printed with 20 gives 20,
    // while the log shows the requested 50. A unit set to 0 is not taken off the board here.
    unit->currentHp = storyBridgeClamp(hp, 0, storyBridgePrintedHp(*unit));
    storyBridgeLog("Set unit HP at " + position.toString() + " to " + formatNumber(hp));
    co_return true;
}

// The stat name is matched without regard to case, and an unknown name answers false with no log
// line. Hit points stay between 0 and the printed value; the other stats are limited by the 64-bit
// range alone, so a large negative amount can take them below zero.
QCoro::Task<bool> StoryGameBridge::modifyUnitStat(Position position, std::string stat, int64_t amount) {
    const auto unit = unitAt(position);
    if (!unit) {
        co_return false;
    }
    std::string name = stat;
    for (char& c : name) {
        // The cast to unsigned char is needed because tolower is undefined for negative values,
        // which a plain char can hold for bytes outside ASCII.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    if (name == "hp") {
        unit->currentHp =
            storyBridgeClamp(storyBridgeSaturatingAdd(unit->currentHp, amount), 0, storyBridgePrintedHp(*unit));
    } else if (name == "atk") {
        unit->atk = storyBridgeSaturatingAdd(unit->atk, amount);
    } else if (name == "def") {
        unit->def = storyBridgeSaturatingAdd(unit->def, amount);
    } else if (name == "speed") {
        unit->speed = storyBridgeSaturatingAdd(unit->speed, amount);
    } else if (name == "move") {
        unit->move = storyBridgeSaturatingAdd(unit->move, amount);
    } else {
        co_return false;
    }
    storyBridgeLog("Modified unit stat at " + position.toString() + ": " + stat + " += " + formatNumber(amount));
    co_return true;
}

QCoro::Task<bool> StoryGameBridge::moveUnit(Position from, Position to) {
    const auto unit = unitAt(from);
    // The target must be empty, so a move to the unit's own cell is refused as well.
    if (!unit || unitAt(to)) {
        co_return false;
    }
    // The board's own rule decides: a unit that has moved or a blocked cell refuses.
    if (!gameState().moveUnit(unit, to)) {
        co_return false;
    }
    storyBridgeLog("Moved unit from " + from.toString() + " to " + to.toString());
    co_return true;
}

QCoro::Task<bool> StoryGameBridge::preventUnitDeath(Position position) {
    const auto unit = unitAt(position);
    if (!unit) {
        co_return false;
    }
    if (unit->currentHp <= 0) {
        const bool raised = co_await setUnitHp(position, 1);
        co_return raised;
    }
    co_return true;
}

void StoryGameBridge::setFlow(Player player, int64_t amount) {
    PlayerState& side = playerState(player);
    // With a maximum of 4, a request for 9 gives 4, and the check below then reports the Flow as
    // under 5. The log line shows the requested amount, not the held one.
    side.currentFlow = storyBridgeClamp(amount, 0, side.maxFlow);
    storyBridgeLog("Set flow for " + storyBridgeSide(player) + " to " + formatNumber(amount));
    checkFlowThreshold(player);
}

void StoryGameBridge::addFlow(Player player, int64_t amount) {
    PlayerState& side = playerState(player);
    // A negative amount takes Flow away: 3 and -5 add up to -2, which is held at 0, and all four
    // levels are then reported.
    side.currentFlow = storyBridgeClamp(storyBridgeSaturatingAdd(side.currentFlow, amount), 0, side.maxFlow);
    storyBridgeLog("Added " + formatNumber(amount) + " flow to " + storyBridgeSide(player));
    checkFlowThreshold(player);
}

void StoryGameBridge::highlightTile(Position position) {
    storyBridgeAddOnce(m_highlightedTiles, position);
    storyBridgeLog("Highlighted tile at " + position.toString());
}

void StoryGameBridge::highlightCard(Player player, int64_t index) {
    storyBridgeAddOnce(m_highlightedCards[player == Player::player1 ? Player::player1 : Player::player2], index);
    storyBridgeLog("Highlighted card " + formatNumber(index) + " for " + storyBridgeSide(player));
}

void StoryGameBridge::highlightUnit(Position position) {
    storyBridgeAddOnce(m_highlightedUnits, position);
    storyBridgeLog("Highlighted unit at " + position.toString());
}

// Marks the hand cards whose cost the side's current Flow covers, and only in that side's own main
// phase; otherwise it just logs. Marks from before stay, so a caller that wants a fresh set clears
// first. The colour argument is not used.
void StoryGameBridge::highlightPlayableCards(Player player, const std::string&) {
    const GameState& state = gameState();
    const PlayerState& side = playerState(player);
    if (state.phase == GamePhase::mainPhase && state.currentPlayer == player) {
        for (std::size_t i = 0; i < side.hand.size(); ++i) {
            if (side.hand[i]->cost <= side.currentFlow) {
                highlightCard(player, static_cast<int64_t>(i));
            }
        }
    }
    storyBridgeLog("Highlighted playable cards for " + storyBridgeSide(player));
}

void StoryGameBridge::clearHighlights() {
    m_highlightedTiles.clear();
    // The lists are emptied but their keys stay, because highlightedCards relies on both being
    // there.
    for (auto& [player, indices] : m_highlightedCards) {
        indices.clear();
    }
    m_highlightedUnits.clear();
    storyBridgeLog("Cleared all highlights");
}

void StoryGameBridge::forcePhase(GamePhase phase) {
    // Assigns the field directly rather than going through the turn manager, so this step itself
    // runs no phase hook and raises no phaseChange event.
    gameState().phase = phase;
    storyBridgeLog("Forced phase to " + std::string(toString(phase)));
}

void StoryGameBridge::endTurn() {
    m_turns.endMainPhase();
    storyBridgeLog("Ended turn");
}

void StoryGameBridge::beginChampionPlacement() {
    if (SetupExecutor* setup = m_game.setupExecutor()) {
        setup->beginChampionPlacement();
    }
}

QCoro::Task<bool> StoryGameBridge::endBriefingWhenStoryIsQuiet() {
    const LifeGuard alive = m_life.guard();
    for (;;) {
        // Yields at the start of each pass, so the placement does not begin inside the caller's
        // own call. Everything read after it is fetched anew, since the match, the story and the
        // bridge may have changed during the wait.
        co_await yieldNow();
        if (!alive) {
            co_return false;
        }
        const SetupExecutor* setup = m_game.setupExecutor();
        StoryController* controller = m_controller.data();
        if (!setup || setup->subPhase != SetupSubPhase::briefing || !controller) {
            co_return false;
        }
        if (controller->sequenceCompleter && !controller->sequenceCompleter->isCompleted()) {
            // The story's own beats hold the briefing while they play.
            const Completer<void> running = *controller->sequenceCompleter;
            co_await running;
            continue;
        }
        if (controller->isPlaying || controller->isActionPending()) {
            // The controller can be deleted while its signal is awaited, and the weak pointer
            // shows that afterwards. One change does not prove the story is quiet, so the loop
            // starts over and tests all conditions again.
            const QPointer<StoryController> watched(controller);
            co_await qCoro(controller, &StoryController::changed);
            if (!watched) {
                co_return false;
            }
            continue;
        }
        break;
    }
    storyBridgeLog("Briefing over: champion placement begins");
    beginChampionPlacement();
    co_return true;
}

void StoryGameBridge::forceResult(bool victory) {
    // Stored before the callback runs, so a handler that asks forcedResult already gets the
    // answer. A later call replaces an earlier result and calls the handler again.
    m_forcedResult = victory;
    gameState().phase = GamePhase::gameOver;
    storyBridgeLog(victory ? "Forced player victory" : "Forced player defeat");
    if (onForcedResult) {
        onForcedResult(victory);
    }
}

void StoryGameBridge::winBattle() { forceResult(true); }

void StoryGameBridge::loseBattle() { forceResult(false); }

// Logs the requested behavior and changes nothing in the match.
void StoryGameBridge::setAiBehavior(const std::string& behavior) { storyBridgeLog("Set AI behavior to " + behavior); }

void StoryGameBridge::playEffect(const std::string& effectType, const std::optional<Position>& position) {
    std::string folded = effectType;
    for (char& c : folded) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    static constexpr std::array<std::string_view, 6> kStoryBridgeKnownEffects = {"damage", "attack", "heal",
                                                                                 "buff",   "spawn",  "summon"};
    if (std::find(kStoryBridgeKnownEffects.begin(), kStoryBridgeKnownEffects.end(), folded) ==
        kStoryBridgeKnownEffects.end()) {
        // An unknown name is not refused: it gets this extra line and then the same log line as a
        // known one. No effect is drawn from here.
        storyBridgeLog("Unknown effect type: " + effectType);
    }
    storyBridgeLog("Playing effect: " + effectType + " at " + (position ? position->toString() : std::string("null")));
}

void StoryGameBridge::playSound(const std::string& soundId) {
    // Started and left to run, so the story does not wait for the sound to end.
    zd::detach(SoundManager::instance().playSfx(soundId), "StoryGameBridge sound");
}

void StoryGameBridge::screenShake(double intensity) {
    storyBridgeLog("Screen shake: intensity=" + formatNumber(intensity));
}

} // namespace zd
