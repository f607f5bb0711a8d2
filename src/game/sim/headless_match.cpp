/*
 * Plays matches without a screen and turns their results into win tables. In the random driver the
 * engine's turn loop calls back into one driver object for both sides; it asks the engine what is
 * legal, chooses with its own seeded generator, passes the engine's answer to a tally, and yields
 * to the event loop so posted steps can run. Setup has to be complete before the sides are wired
 * and the turn loop starts. The computer driver is only chosen and run here. Blocking callers spin
 * the Qt event loop until the match reports itself done, while coroutine callers await the match
 * directly.
 */
#include "game/sim/headless_match.h"

#include "game/engine/game_manager.h"
#include "game/game_state.h"
#include "game/hitsplat/hitsplat_controller.h"
#include "game/sim/headless_computer_match.h"
#include "platform/asset_bundle.h"
#include "platform/async.h"
#include "platform/log.h"
#include "platform/random.h"

#include <nlohmann/json.hpp>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <sstream>

namespace zd {

namespace {

using UnitPtr = std::shared_ptr<UnitOnBoard>;

// A card without stats counts as neither castle nor hero, so both tests can be asked of any card.
bool isCastle(const CardModel& card) { return card.stats && card.stats->is_castle; }
bool isHero(const CardModel& card) { return card.stats && card.stats->isHeroUnit; }

// Steps along rows plus steps along columns, without diagonals: from (2,3) to (5,1) is 3 + 2 = 5.
int distance(const Position& a, const Position& b) { return std::abs(a.row - b.row) + std::abs(a.col - b.col); }

// A card of its own for every deck entry, so two copies of one card are two cards.
CardModelPtr copyOf(const CardModelPtr& card) { return std::make_shared<CardModel>(*card); }

// The list must not be empty, so callers test that first. The result refers into the list, which
// therefore has to outlive it; callers that keep the item copy it. Each call takes a draw from the
// generator and so shifts the choices after it.
template <typename T> const T& pick(SeededRandom& random, const std::vector<T>& items) {
    return items[static_cast<std::size_t>(random.nextInt(static_cast<int64_t>(items.size())))];
}

// A unit may lack a card or an owner; these print as "?" and "neutral" instead of being
// dereferenced.
std::string unitLine(const UnitOnBoard& unit) {
    std::ostringstream line;
    line << unit.instanceId << " " << (unit.card ? unit.card->id : "?") << " "
         << (unit.owner ? std::string(toString(*unit.owner)) : "neutral") << " " << unit.position.toString()
         << " hp=" << unit.currentHp << " atk=" << unit.atk;
    return line.str();
}

} // namespace

// Hands are written card by card in their order, but decks and discard piles only by size. Two
// states that differ only in the order of a deck therefore give the same text.
std::string headlessStateDigest(const GameState& state) {
    std::ostringstream out;
    out << "phase=" << toString(state.phase) << " turn=" << state.turnNumber << "\n";
    for (const PlayerState* side : state.activePlayerStates()) {
        out << toString(side->player) << " flow=" << side->currentFlow << "/" << side->maxFlow << " gold=" << side->gold
            << " deck=" << side->deck.size() << " discard=" << side->discardPile.size() << " hand=";
        for (const auto& card : side->hand) {
            out << card->id << ",";
        }
        out << "\n";
    }
    for (const auto& unit : state.allUnits()) {
        out << unitLine(*unit) << "\n";
    }
    return out.str();
}

namespace {

// One match on an engine: the generator of both sides' choices and what they did.
class HeadlessMatch {
public:
    // The driver's generator starts from a value derived from the seed, for example 1 for seed 0,
    // while the engine is given the seed itself. The two streams stay apart, so an extra choice
    // here takes nothing from the engine's draws. Cards and manager are held by reference and must
    // outlive the match.
    HeadlessMatch(GameManager& manager, const HeadlessCardSet& cards, HeadlessMatchOptions options)
        : m_cards(cards), m_options(options), m_choices(options.seed * 2654435761u + 1u), m_manager(manager) {
        // Nobody sees the floating numbers of a headless match.
        m_manager.hitsplatController()->setShown(false);
    }

    bool done() const { return m_done; }
    HeadlessMatchResult& result() { return m_result; }

    // Interrupts every wait of the turn loop, which then stops.
    void stop(const std::string& why) {
        // The first reason is kept, so a later stop cannot hide why the match really ended.
        if (!m_result.error) {
            m_result.error = why;
        }
        if (m_manager.turnManager) {
            m_manager.turnManager->reset();
        }
    }

    // Failures become the error of the result and do not reach the caller; an exception's text
    // replaces a reason that stop() had recorded. The done flag is set last because runToEnd polls
    // it and then takes the result, which must be complete by then.
    QCoro::Task<void> play() {
        try {
            co_await _play();
        } catch (const std::exception& failure) {
            m_result.error = std::string("exception: ") + failure.what();
        } catch (...) {
            m_result.error = "unknown exception";
        }
        _finish();
        // The engine may outlive this driver: its sides go back to the local human.
        for (const Player side : {Player::player1, Player::player2}) {
            m_manager.setSidePlayer(side, nullptr);
        }
        m_done = true;
    }

private:
    QCoro::Task<void> _play() {
        if (m_cards.champions.empty() || m_cards.castles.empty() || m_cards.deckCards.empty()) {
            m_result.error = "the card set has no champion, castle or deck card";
            co_return;
        }
        // The order of these draws belongs to what a seed means: both decks, then both castles,
        // then both champions. Reordering them gives a different match for the same seed.
        auto deck1 = _randomDeck();
        auto deck2 = _randomDeck();
        InitializeGameOptions setup;
        setup.debugMode = true; // the engine places player2's champion and castle itself
        setup.player1IsAI = true;
        setup.player2IsAI = true;
        setup.player1Castle = copyOf(pick(m_choices, m_cards.castles));
        setup.player2Castle = copyOf(pick(m_choices, m_cards.castles));
        CardModelPtr champion1 = copyOf(pick(m_choices, m_cards.champions));
        CardModelPtr champion2 = copyOf(pick(m_choices, m_cards.champions));
        m_manager.setRandomSeed(m_options.seed);
        m_manager.initializeGame(champion1, deck1, "North", champion2, deck2, "South", setup);
        m_manager.registerTokenCards(m_cards.tokens);
        m_manager.endMulliganPhase();
        // Has to come before the phase check below: it places what the setup still waits for, and
        // a setup that stays open is reported as an error instead of entering the turn loop.
        _placeRemainingSetup();
        if (m_manager.gameState->phase == GamePhase::setup) {
            m_result.error = "setup did not complete";
            co_return;
        }
        _wireSides();
        co_await m_manager.startTurnProcessing();
    }

    // Draws with replacement, so a card may turn up several times, each time as its own copy. A
    // deck size of 0 gives an empty deck and takes no draw.
    std::vector<CardModelPtr> _randomDeck() {
        std::vector<CardModelPtr> deck;
        for (int64_t i = 0; i < m_options.deckSize; ++i) {
            deck.push_back(copyOf(pick(m_choices, m_cards.deckCards)));
        }
        return deck;
    }

    // The side the engine does not place (player1) picks its cells at random.
    void _placeRemainingSetup() {
        // The sub-phase is read again in each round, so champion and castle are handled in
        // whichever order the engine asks. A refused cell costs one round and another is drawn;
        // the limit of eight keeps repeated refusals from looping forever.
        for (int attempt = 0; attempt < 8 && m_manager.gameState->phase == GamePhase::setup; ++attempt) {
            if (m_manager.setupSubPhase() == SetupSubPhase::placeCastle) {
                const auto cells = m_manager.getValidCastlePositions();
                if (cells.empty()) {
                    return;
                }
                _tally(m_manager.placeCastleDuringSetup(pick(m_choices, cells)));
            } else {
                const auto cells = m_manager.getValidChampionPositions();
                if (cells.empty()) {
                    return;
                }
                _tally(m_manager.placeChampionDuringSetup(pick(m_choices, cells)));
            }
        }
    }

    // Both sides are played by this match's driver.
    class DrivenSide : public SidePlayer {
    public:
        explicit DrivenSide(HeadlessMatch& match) : m_match(match) {}
        QCoro::Task<void> playMainPhase() override { return m_match._mainPhase(); }
        QCoro::Task<void> playBattleUnit(UnitPtr unit) override { return m_match._battleTurn(std::move(unit)); }

    private:
        // Not owned. The engine holds the side objects, so play() takes them out again before the
        // match they refer to can go away.
        HeadlessMatch& m_match;
    };

    void _wireSides() {
        for (const Player side : {Player::player1, Player::player2}) {
            m_manager.setSidePlayer(side, std::make_shared<DrivenSide>(*this));
        }
    }

    // An empty refusal means the engine accepted the action. The hook runs before the counting and
    // also after refused actions, so an observer can check that a refusal left the state intact.
    // The return value is true only for an accepted action.
    bool _tally(const std::optional<std::string>& refusal) {
        if (m_options.afterEachAction) {
            m_options.afterEachAction(m_manager);
        }
        if (refusal) {
            ++m_result.actionsRefused;
            // Counts by refusal text, so identical reasons add up under one key.
            ++m_result.refusals[*refusal];
            return false;
        }
        ++m_result.actionsTaken;
        return true;
    }

    // Needs an initialized game; the pointer is not tested here.
    GameState& _state() { return *m_manager.gameState; }
    bool _over() { return _state().phase == GamePhase::gameOver; }

    // Stops a match that runs past the turn guard.
    bool _pastTurnGuard() {
        // The limit itself is still played: with maxTurns 50, turn 50 goes on and turn 51 stops
        // the match.
        if (_state().turnNumber <= m_options.maxTurns) {
            return false;
        }
        stop("no winner after " + std::to_string(m_options.maxTurns) + " turns");
        return true;
    }

    // Lets the steps that an action posted (chain windows, triggers) run before the next one.
    static QCoro::Task<void> _settle() { co_await yieldNow(); }

    // Each round picks one random card the side can pay for, and a round that is refused or finds
    // no place is used up as well, so maxPlaysPerPhase bounds the phase even when nothing
    // succeeds. One activated ability may follow the cards.
    QCoro::Task<void> _mainPhase() {
        if (_pastTurnGuard()) {
            co_return;
        }
        const Player me = _state().currentPlayer;
        for (int64_t attempt = 0; attempt < m_options.maxPlaysPerPhase && !_over(); ++attempt) {
            PlayerState& side = _state().getCurrentPlayerState();
            // Built anew in each round, because a play changes both the hand and the Flow. With 3
            // Flow and cards costing 2, 3 and 5, the first two qualify; once the 2 is paid, 1 Flow
            // is left and neither remaining card does.
            std::vector<CardModelPtr> affordable;
            for (const auto& card : side.hand) {
                if (_state().getEffectiveCost(*card, me) <= side.currentFlow) {
                    affordable.push_back(card);
                }
            }
            if (affordable.empty()) {
                break;
            }
            const CardModelPtr card = pick(m_choices, affordable);
            if (card->isSocket()) {
                // Socketing is free; the socket pays its Flow when it fires.
                const int64_t slot = side.firstEmptySlotIndex();
                // The slot test comes first, so without an empty slot neither the socketing nor
                // its random draw takes place, and the attempt is tallied as a refusal.
                const bool set = slot >= 0 && side.socketCard(card, slot, _state().turnNumber, m_choices.nextBool());
                _tally(set ? std::nullopt : std::optional<std::string>("No empty socket slot"));
                continue;
            }
            if (card->isTrap()) {
                // Without a suitable cell the round passes without a tally, since the engine was
                // never asked.
                if (const auto cell = _cellNearOwnUnit(me)) {
                    _tally(m_manager.placeTrap(card, *cell));
                    co_await _settle();
                }
                continue;
            }
            const auto targets = _targetsFor(card, me);
            if (!targets) {
                continue;
            }
            // Playing a card takes two engine calls, and the second makes sense only when the
            // first was accepted. Both are tallied, so one card played successfully counts as two
            // actions taken.
            if (_tally(m_manager.startCardActivation(card, *targets))) {
                _tally(m_manager.resolveCurrentActivation());
            }
            co_await _settle();
        }
        if (!_over()) {
            _tryActivatedAbility(me);
            co_await _settle();
        }
    }

    // A random empty cell next to one of the side's units.
    std::optional<Position> _cellNearOwnUnit(Player me) {
        const auto units = _state().getPlayerUnits(me);
        if (units.empty()) {
            return std::nullopt;
        }
        const Position& from = pick(m_choices, units)->position;
        const std::vector<Position> around = {
            {from.row - 1, from.col}, {from.row + 1, from.col}, {from.row, from.col - 1}, {from.row, from.col + 1}};
        // Only one of the four neighbours is tried. From a unit at (0,4), the cell above is
        // (-1,4), which is off the board, so the result is empty even if the other three are free.
        const Position cell = pick(m_choices, around);
        const int size = _state().boardSquareSize();
        // The bounds are tested before the lookup, so the board is asked only about cells that lie
        // on it.
        if (cell.row < 0 || cell.col < 0 || cell.row >= size || cell.col >= size ||
            _state().unitsByCell.get(cell) != nullptr) {
            return std::nullopt;
        }
        return cell;
    }

    // One activated ability of a random unit of the side, paying a random hand card where one
    // must be discarded; token abilities take a random cell of theirs.
    void _tryActivatedAbility(Player me) {
        std::vector<UnitPtr> able;
        for (const auto& unit : _state().getPlayerUnits(me)) {
            if (!m_manager.getUnitActivatedAbilities(unit).empty()) {
                able.push_back(unit);
            }
        }
        // The emptiness test comes first, so a side without abilities takes no draw. Otherwise the
        // ability is skipped about half the time.
        if (able.empty() || m_choices.nextDouble() >= 0.5) {
            return;
        }
        const UnitPtr unit = pick(m_choices, able);
        const auto abilities = m_manager.getUnitActivatedAbilities(unit);
        const auto index = m_choices.nextInt(static_cast<int64_t>(abilities.size()));
        const auto& hand = _state().getCurrentPlayerState().hand;
        // Chosen without asking whether the ability needs a discard, and passed along in both
        // calls below; null when the hand is empty.
        CardModelPtr discard = hand.empty() ? nullptr : pick(m_choices, hand);
        const auto cells = m_manager.getValidActivatedAbilityPlacements(unit, index);
        if (!cells.empty()) {
            _tally(m_manager.useActivatedAbilityWithPlacement(unit, index, pick(m_choices, cells), discard));
        } else {
            _tally(m_manager.useActivatedAbility(unit, index, discard));
        }
    }

    // The unit's battle ability at a random one of its aims, when it can use one now; true
    // when used (which ends the unit's battle turn).
    QCoro::Task<bool> _tryBattleAbility(UnitPtr unit) {
        // The draw is made first, so it is taken even for units that cannot use an ability; about
        // three in ten calls go on to ask the engine.
        if (m_choices.nextDouble() >= 0.3 || !m_manager.canUseBattleAbility(*unit).canUse) {
            co_return false;
        }
        // Pools the cells of four queries into one list. A cell reported by two of them is in the
        // list twice and is twice as likely to be picked.
        std::vector<Position> aims = m_manager.getBattleAbilityPlacements(*unit);
        for (const auto& cell : m_manager.getBattleAbilityLinePositions(*unit)) {
            aims.push_back(cell);
        }
        for (const auto& target : m_manager.getBattleAbilityTargets(*unit)) {
            aims.push_back(target->position);
        }
        for (const auto& target : m_manager.getBattleAbilityHealTargets(*unit)) {
            aims.push_back(target->position);
        }
        // Stays empty when no query offered a cell; the ability is then still tried, without an
        // aim, and the engine decides.
        std::optional<Position> aim;
        if (!aims.empty()) {
            aim = pick(m_choices, aims);
        }
        CardModelPtr discard;
        if (const PlayerState* side = _state().playerStateOrNull(unit->owner); side && !side->hand.empty()) {
            discard = pick(m_choices, side->hand);
        }
        // Built apart from its co_await: g++ 12 mishandles argument temporaries inside one.
        QCoro::Task<std::optional<std::string>> use = m_manager.useBattleAbility(unit, discard, aim);
        const auto refusal = co_await std::move(use);
        co_await _settle();
        // A refused ability returns false, so the unit goes on to attack or move in the same
        // battle turn.
        co_return _tally(refusal);
    }

    // Where and at whom the card is played; nothing when the card has nowhere to go.
    std::optional<StartActivationOptions> _targetsFor(const CardModelPtr& card, Player me) {
        // An empty optional means the card cannot be played now, while options without a target
        // mean it is tried with none. A unit card without a free placement cell gives the first;
        // another card with no candidate gives the second.
        StartActivationOptions targets;
        if (card->isUnit()) {
            const auto cells = m_manager.summonExecutor()->getValidPlacementPositions(*card, me);
            if (cells.empty()) {
                return std::nullopt;
            }
            targets.withTargetPosition(pick(m_choices, cells));
            return targets;
        }
        std::vector<UnitPtr> candidates;
        for (const auto& unit : _state().allUnits()) {
            const bool mine = unit->owner == me;
            // Items go to the side's own units; other cards may hit any unit on the board, whether
            // friendly, hostile or neutral.
            if (card->isItem() ? mine : true) {
                candidates.push_back(unit);
            }
        }
        if (!candidates.empty()) {
            const UnitPtr& target = pick(m_choices, candidates);
            targets.withTargetUnit(target);
            targets.withTargetPosition(target->position);
        }
        return targets;
    }

    // Where a unit of the side heads for: the enemy champion, else the enemy castle.
    std::optional<Position> _goalOf(Player me) {
        // Sides are searched in the state's order, and a side's castle comes before the next
        // side's champion. With several enemies, the first one that still has either of them alive
        // sets the goal.
        for (const PlayerState* side : _state().activePlayerStates()) {
            if (side->player == me || _state().areAllied(me, side->player)) {
                continue;
            }
            for (const UnitPtr& goal : {side->championUnit, side->castleUnit}) {
                if (goal && goal->currentHp > 0) {
                    return goal->position;
                }
            }
        }
        return std::nullopt;
    }

    // Tries the battle ability first, then takes at most two steps. An attack ends the turn, while
    // a move leaves a step over, so a unit can move into reach and attack, or move again if the
    // engine still offers cells.
    QCoro::Task<void> _battleTurn(UnitPtr unit) {
        if (_pastTurnGuard() || !unit || !unit->owner) {
            co_return;
        }
        const bool usedAbility = co_await _tryBattleAbility(unit);
        if (usedAbility) {
            co_return;
        }
        // Health and phase are tested again before each step, because the steps that run while
        // settling may kill the unit or end the game.
        for (int step = 0; step < 2 && unit->currentHp > 0 && !_over(); ++step) {
            const auto targets = m_manager.getValidAttackTargets(unit);
            if (!targets.empty()) {
                UnitPtr target = pick(m_choices, targets);
                // Each leader among the targets gets its own draw, and a later hit replaces an
                // earlier one. With a champion listed before a castle, the castle is taken with
                // 0.7 and the champion with 0.3 * 0.7 = 0.21; the remaining 0.09 keeps the random
                // pick.
                for (const auto& candidate : targets) {
                    const bool leader = candidate->card && (isHero(*candidate->card) || isCastle(*candidate->card));
                    if (leader && m_choices.nextDouble() < 0.7) {
                        target = candidate;
                    }
                }
                _tally(m_manager.attackWithUnit(unit, target));
                co_await _settle();
                break;
            }
            const auto upgrades = m_manager.getAttackableTileUpgradePositions(unit);
            // Reached only when there is no unit to attack. When the draw fails, the unit moves
            // instead.
            if (!upgrades.empty() && m_choices.nextDouble() < 0.5) {
                const Position cell = pick(m_choices, upgrades);
                // Kept apart from its co_await for the same reason as the task in
                // _tryBattleAbility.
                QCoro::Task<std::optional<std::string>> hit = m_manager.attackTileUpgrade(unit, cell);
                const auto refusal = co_await std::move(hit);
                _tally(refusal);
                co_await _settle();
                break;
            }
            const auto cells = m_manager.getValidMovePositions(unit);
            if (cells.empty()) {
                break;
            }
            Position destination = pick(m_choices, cells);
            const auto goal = _goalOf(*unit->owner);
            // Champions mostly hold back, so a match lasts long enough for its cards to be played.
            const bool champion = unit->card && isHero(*unit->card);
            // Without a goal no draw is taken and the random cell stands.
            if (goal && m_choices.nextDouble() < (champion ? 0.25 : 0.85)) {
                // Ends at a cell nearest the goal. Only a strictly shorter distance replaces the
                // choice, so ties keep the earlier one: with distances 6, 4, 4, a start at the
                // third cell stays there, while a start at the first goes to the second. The
                // unit's present cell is not compared, so the move may lead away from the goal.
                for (const auto& cell : cells) {
                    if (distance(cell, *goal) < distance(destination, *goal)) {
                        destination = cell;
                    }
                }
            }
            // A refused move does not end the turn; the next step chooses afresh.
            _tally(m_manager.moveUnit(unit, destination));
            co_await _settle();
        }
    }

    // Copies what the caller needs out of the state, since the engine may be destroyed with the
    // match. A match that failed before it had a state keeps just its error.
    void _finish() {
        if (!m_manager.gameState) {
            return;
        }
        const GameState& state = *m_manager.gameState;
        m_result.finished = state.phase == GamePhase::gameOver;
        m_result.winner = state.getWinner();
        m_result.reason = state.getGameOverReason().value_or("");
        m_result.turns = state.turnNumber;
        m_result.messages = state.messages;
        m_result.finalState = headlessStateDigest(state);
        // Covers a loop that ended without a reason; an error already recorded, such as the turn
        // guard's, stays.
        if (!m_result.finished && !m_result.error) {
            m_result.error = "the turn loop stopped before the game was over";
        }
    }

    const HeadlessCardSet& m_cards;
    HeadlessMatchOptions m_options;
    // Shared by both sides and by the setup. Adding, removing or moving a draw changes what
    // follows for a given seed.
    SeededRandom m_choices;
    // Not owned; it may belong to the caller and live on after the match.
    GameManager& m_manager;
    HeadlessMatchResult m_result;
    bool m_done = false;
};

} // namespace

// All or nothing: the first card that cannot be read or parsed ends the load, with its path in the
// error text. Folders that list no cards are not an error here; the random driver reports missing
// groups when it starts.
std::optional<HeadlessCardSet> HeadlessCardSet::load(const AssetBundle& assets, std::string* error) {
    HeadlessCardSet set;
    for (const std::string folder : {"major_arcana", "minor_arcana", "tokens"}) {
        for (const std::string& path : assets.list("assets/cards/" + folder + "/")) {
            // The length test must come first: for a shorter path the subtraction would wrap
            // around and compare() would throw.
            if (path.size() < 5 || path.compare(path.size() - 5, 5, ".json") != 0) {
                continue;
            }
            const auto text = assets.loadString(path);
            try {
                // Thrown so that an unreadable file takes the same way out as one that fails to
                // parse.
                if (!text) {
                    throw std::runtime_error("unreadable");
                }
                auto card = std::make_shared<CardModel>(CardModel::fromJsonText(*text, path));
                // The folder decides first, and the stats matter only for the remaining one. Hero
                // is asked before castle, so a card marked as both becomes a champion; a card
                // marked as neither becomes a relic.
                if (folder == "tokens") {
                    set.tokens.push_back(std::move(card));
                } else if (folder == "minor_arcana") {
                    set.deckCards.push_back(std::move(card));
                } else if (isHero(*card)) {
                    set.champions.push_back(std::move(card));
                } else if (isCastle(*card)) {
                    set.castles.push_back(std::move(card));
                } else {
                    set.relics.push_back(std::move(card));
                }
            } catch (const std::exception& failure) {
                if (error != nullptr) {
                    *error = path + ": " + failure.what();
                }
                return std::nullopt;
            }
        }
    }
    return set;
}

// The groups keep a fixed order and the pointers are shared, not copied, so a change to a card
// through this list would show in the set as well.
std::vector<CardModelPtr> HeadlessCardSet::all() const {
    std::vector<CardModelPtr> pool;
    for (const auto* group : {&champions, &castles, &relics, &deckCards, &tokens}) {
        pool.insert(pool.end(), group->begin(), group->end());
    }
    return pool;
}

// A match without a winner counts as a draw, so the caller has to leave out unfinished matches
// first, as personalityWinTable does.
void countMatchFor(PersonalityRecord& record, const HeadlessMatchResult& result, Player side) {
    ++record.matches;
    record.turns += result.turns;
    if (!result.winner) {
        ++record.draws;
    } else if (*result.winner == side) {
        ++record.wins;
    } else {
        ++record.losses;
    }
}

std::vector<PersonalityRecord> personalityWinTable(const std::vector<HeadlessMatchResult>& results) {
    std::map<std::string, PersonalityRecord> records;
    const auto count = [&records](const std::string& personality, const HeadlessMatchResult& result, Player side) {
        PersonalityRecord& record = records[personality];
        record.personality = personality;
        countMatchFor(record, result, side);
    };
    for (const HeadlessMatchResult& result : results) {
        if (!result.finished) {
            continue;
        }
        // Both sides are counted, so a personality that played itself gains two matches, and a
        // decided one gives it a win and a loss.
        count(result.player1Personality, result, Player::player1);
        count(result.player2Personality, result, Player::player2);
    }
    std::vector<PersonalityRecord> table;
    for (auto& [id, record] : records) {
        table.push_back(std::move(record));
    }
    // Multiplying crosswise avoids rounding: 3 wins of 4 and 6 of 8 both give 24, and the record
    // with 8 matches then comes first. Records equal in both respects keep the map's order by id,
    // which the stable sort preserves.
    std::stable_sort(table.begin(), table.end(), [](const PersonalityRecord& a, const PersonalityRecord& b) {
        // Compared as whole ratios, so equal rates are equal.
        const int64_t left = a.wins * b.matches;
        const int64_t right = b.wins * a.matches;
        if (left != right) {
            return left > right;
        }
        return a.matches > b.matches;
    });
    return table;
}

std::string formatWinTable(const std::vector<PersonalityRecord>& table) {
    std::ostringstream out;
    // The widths in the formats are minimums, so a name over 30 characters pushes its columns to
    // the right. A row too long for the buffer is cut by snprintf, including its line break.
    char line[160];
    std::snprintf(line, sizeof line, "%-30s %7s %5s %6s %5s %8s %10s\n", "personality", "matches", "wins", "losses",
                  "draws", "win rate", "mean turns");
    out << line;
    for (const PersonalityRecord& record : table) {
        // The rate takes seven places and its percent sign an eighth, matching the width of the
        // "win rate" heading.
        std::snprintf(line, sizeof line, "%-30s %7lld %5lld %6lld %5lld %7.1f%% %10.1f\n", record.personality.c_str(),
                      static_cast<long long>(record.matches), static_cast<long long>(record.wins),
                      static_cast<long long>(record.losses), static_cast<long long>(record.draws),
                      100.0 * record.winRate(), record.meanTurns());
        out << line;
    }
    return out.str();
}

// Fields not set here keep their defaults; the turn guard is the computer driver's own.
HeadlessMatchOptions HeadlessMatchOptions::computer(uint32_t seed) {
    HeadlessMatchOptions options;
    options.seed = seed;
    options.driver = HeadlessDriver::computer;
    options.maxTurns = kComputerTurnGuard;
    return options;
}

// The options are copied into the coroutine, but the cards are only referred to and must live
// until the task ends. Unlike runToEnd, nothing here limits the wall-clock time.
QCoro::Task<HeadlessMatchResult> playHeadlessMatch(const HeadlessCardSet& cards, HeadlessMatchOptions options) {
    if (options.driver == HeadlessDriver::computer) {
        auto match = std::make_unique<HeadlessComputerMatch>(cards, options);
        co_await match->play();
        co_return std::move(match->result());
    }
    // Declared before the match so that it is destroyed after it, as the match refers to it.
    auto manager = std::make_unique<GameManager>();
    auto match = std::make_unique<HeadlessMatch>(*manager, cards, options);
    co_await match->play();
    co_return std::move(match->result());
}

namespace {

// Spins the event loop of the current QCoreApplication until the match has ended.
template <typename Match> HeadlessMatchResult runToEnd(Match& match) {
    // A QCoro task starts at once, so the match has already run to its first suspension when the
    // spinning begins.
    QCoro::Task<void> running = match.play();
    auto spin = [&match](int64_t limitMs) {
        QElapsedTimer clock;
        clock.start();
        while (!match.done() && clock.elapsed() < limitMs) {
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
        }
    };
    // The turn guard ends a long match; the wall clock only catches a loop left waiting.
    spin(120000);
    // A match still waiting after two minutes is asked to stop and gets five more seconds, because
    // its coroutines need the event loop to unwind.
    if (!match.done()) {
        match.stop("the match hung waiting");
        spin(5000);
    }
    if (!match.done()) {
        // The match still runs on this frame's objects: it must never resume after we return.
        logLine("[HeadlessMatch] a match could not be stopped");
        std::abort();
    }
    return std::move(match.result());
}

} // namespace

HeadlessMatchResult runHeadlessMatch(const HeadlessCardSet& cards, const HeadlessMatchOptions& options) {
    if (options.driver == HeadlessDriver::computer) {
        HeadlessComputerMatch match(cards, options);
        return runToEnd(match);
    }
    GameManager manager;
    return runHeadlessMatch(manager, cards, options);
}

HeadlessMatchResult runHeadlessMatch(GameManager& manager, const HeadlessCardSet& cards,
                                     const HeadlessMatchOptions& options) {
    // This overload runs on the caller's engine, so the computer driver is turned down with an
    // error in the result, not an exception. The seed is filled in so that the caller can tell
    // which match it was.
    if (options.driver != HeadlessDriver::random) {
        HeadlessMatchResult refused;
        refused.seed = options.seed;
        refused.error = "a computer match builds its own engine";
        return refused;
    }
    // The engine stays with the caller, who can still inspect its final state after the return.
    HeadlessMatch match(manager, cards, options);
    return runToEnd(match);
}

} // namespace zd
