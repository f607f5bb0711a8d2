/*
 * Checks the journal that lets two programs playing one match find the first point where their
 * states part. Two matches are built from the same start message, each is recorded into its own
 * journal as phases and actions happen, and the journals are then compared by side and number. An
 * entry describes the state at the moment of recording, so a test changes one match between two
 * records to place a disagreement. The tests also cover the file of JSON lines, the entry that
 * closes a journal, and which kinds of action belong in it.
 */
#include "game/sim/match_journal.h"

#include "game/engine/game_manager.h"
#include "game/game_state.h"
#include "game/network/game_message.h"
#include "game/sim/headless_match.h"
#include "game/simulation/match_from_game_start.h"
#include "platform/asset_bundle.h"
#include "platform/log.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace zd {
namespace {

// Loaded once and shared by every match built here. A failed load is reported by the test that
// first asks for the pool, and later callers get the same empty pool.
const std::vector<CardModelPtr>& journalCards() {
    static const std::vector<CardModelPtr> pool = [] {
        std::string error;
        const auto cards = HeadlessCardSet::load(AssetBundle::instance(), &error);
        EXPECT_TRUE(cards) << error;
        return cards ? cards->all() : std::vector<CardModelPtr>{};
    }();
    return pool;
}

// One program's match of one "game_start".
std::unique_ptr<GameManager> journalMatch() {
    std::string error;
    const auto cards = HeadlessCardSet::load(AssetBundle::instance(), &error);
    std::vector<std::string> deck;
    for (std::size_t i = 0; i < 60; ++i) {
        // Takes every third card and wraps round at the end of the list: with 100 cards, i = 33
        // gives index 99 and i = 34 gives 102 % 100 = 2. Both sides get this same deck.
        deck.push_back(cards->deckCards[(i * 3) % cards->deckCards.size()]->id);
    }
    // Every value is fixed, the seed included, so two calls build matches in the same state; the
    // tests rely on that when they treat them as two programs.
    const GameStartMessage start({.yourPlayer = 1,
                                  .p1Champion = cards->champions.front()->id,
                                  .p2Champion = cards->champions.back()->id,
                                  .p1Castle = cards->castles.front()->id,
                                  .p2Castle = cards->castles.back()->id,
                                  .p1HandSize = 4,
                                  .p2HandSize = 4,
                                  .seed = 31,
                                  .p1Deck = deck,
                                  .p2Deck = deck});
    auto manager = std::make_unique<GameManager>();
    EXPECT_EQ(buildMatchFromGameStart(*manager, start, journalCards()), std::nullopt);
    return manager;
}

TEST(MatchJournal, TwoProgramsAgreeEntryByEntryWhateverTheOrder) {
    LogSilence quiet;
    auto one = journalMatch();
    auto two = journalMatch();
    MatchJournal first;
    MatchJournal second;
    // The same entries, the opponent's action told to the second program later.
    first.recordPhase(GamePhase::mulligan, *one->gameState);
    second.recordPhase(GamePhase::mulligan, *two->gameState);
    first.recordAction(Player::player1, "mulligan_done", *one->gameState);
    first.recordAction(Player::player2, "mulligan_done", *one->gameState);
    second.recordAction(Player::player1, "mulligan_done", *two->gameState);
    second.recordAction(Player::player2, "mulligan_done", *two->gameState);
    EXPECT_EQ(first.firstDifference(second), std::nullopt);
    EXPECT_EQ(first.equalEntries(second), 3u);
    EXPECT_EQ(first.entries()[2].side, "player2");
    // Numbers run per side and start at 1, so this third entry of the journal is still player2's
    // first.
    EXPECT_EQ(first.entries()[2].number, 1);
    // Each key finds its own entry, wherever the journal wrote it; a key it lacks finds none.
    EXPECT_EQ(first.entryWith("player2", 1), &first.entries()[2]);
    // Phases are filed under a side of their own, "phase". The comparison is of addresses, so the
    // lookup must return the journal's own entry and not a copy.
    EXPECT_EQ(first.entryWith("phase", 1), &first.entries()[0]);
    EXPECT_EQ(second.entryWith("player1", 1), &second.entries()[1]);
    EXPECT_EQ(first.entryWith("player2", 2), nullptr);
    EXPECT_EQ(first.entryWith("player1", 0), nullptr);
    EXPECT_EQ(first.entryWith("spectator", 1), nullptr);
}

TEST(MatchJournal, AForcedDisagreementIsReportedAtItsEntry) {
    LogSilence quiet;
    auto one = journalMatch();
    auto two = journalMatch();
    MatchJournal first;
    MatchJournal second;
    first.recordAction(Player::player1, "end_phase", *one->gameState);
    second.recordAction(Player::player1, "end_phase", *two->gameState);
    // One program's Flow changed by 1.
    two->gameState->player2.currentFlow += 1;
    // The first entries were taken before the change and still agree. From here on both "move" and
    // "attack" differ, because the extra Flow stays, and only the earlier one may be reported.
    first.recordAction(Player::player2, "move", *one->gameState);
    second.recordAction(Player::player2, "move", *two->gameState);
    first.recordAction(Player::player2, "attack", *one->gameState);
    second.recordAction(Player::player2, "attack", *two->gameState);

    const auto difference = first.firstDifference(second);
    ASSERT_TRUE(difference);
    EXPECT_EQ(difference->side, "player2");
    EXPECT_EQ(difference->number, 1);
    EXPECT_EQ(difference->kind, "move");
    ASSERT_FALSE(difference->onlyInFirst.empty());
    ASSERT_FALSE(difference->onlyInSecond.empty());
    EXPECT_NE(difference->onlyInFirst.front(), difference->onlyInSecond.front());
    // Both kinds are named, the first journal's before the second's; they match here because only
    // the states differ.
    EXPECT_NE(difference->describe().find("player2 #1 (move / move)"), std::string::npos);
    EXPECT_EQ(first.equalEntries(second), 1u);
}

TEST(MatchJournal, UnitsWalkedInAnotherOrderAreReportedWhereTheTextsPart) {
    LogSilence quiet;
    auto one = journalMatch();
    auto two = journalMatch();
    GameState& moved = *two->gameState;
    // With a single unit, taking it out and putting it back would leave the order as it was.
    ASSERT_GE(moved.unitsById.size(), 2u);
    // The same units on the same cells; the second program walks the first one last.
    const auto [id, unit] = *moved.unitsById.begin();
    // The map walks its units in the order they were inserted, so this sends the unit to the end
    // without changing the unit itself.
    moved.unitsById.erase(id);
    moved.unitsById.insert(id, unit);
    MatchJournal first;
    MatchJournal second;
    first.recordPhase(GamePhase::drawPhase, *one->gameState);
    second.recordPhase(GamePhase::drawPhase, moved);

    const auto difference = first.firstDifference(second);
    ASSERT_TRUE(difference);
    // Only the line where the two texts part is given for each side, although later lines are
    // shifted too.
    ASSERT_EQ(difference->onlyInFirst.size(), 1u);
    ASSERT_EQ(difference->onlyInSecond.size(), 1u);
    // A search from position 0 can match only at the very start, so this tests for a prefix.
    EXPECT_EQ(difference->onlyInFirst.front().rfind("line ", 0), 0u) << difference->describe();
    EXPECT_NE(difference->onlyInFirst.front().find("unit=" + id), std::string::npos) << difference->describe();
    EXPECT_EQ(difference->onlyInSecond.front().find("unit=" + id), std::string::npos) << difference->describe();
}

TEST(MatchJournal, TheSettingWritesOneFlushedJsonLinePerEntry) {
    LogSilence quiet;
    QTemporaryDir folder;
    const std::string path = folder.path().toStdString() + "/journal.jsonl";
    MatchJournal::setFileForTesting(path);
    auto match = journalMatch();
    {
        // Created after the path is set and inside a block, so that it is closed before the
        // setting is cleared.
        MatchJournal journal;
        journal.recordPhase(GamePhase::setup, *match->gameState);
        journal.recordAction(Player::player2, "summon", *match->gameState);
        // Read while the journal is still open: every line is on disk already.
        std::ifstream in(path);
        std::vector<nlohmann::ordered_json> lines;
        for (std::string line; std::getline(in, line);) {
            lines.push_back(nlohmann::ordered_json::parse(line));
        }
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[0]["side"], "phase");
        EXPECT_EQ(lines[1]["side"], "player2");
        EXPECT_EQ(lines[1]["number"], 1);
        EXPECT_EQ(lines[1]["kind"], "summon");
        EXPECT_EQ(lines[1]["text"], journal.entries()[1].digest.text);
    }
    // The setting is static and would outlast this test, leaving later journals to write into a
    // folder that is removed with it.
    MatchJournal::setFileForTesting(std::nullopt);
    MatchJournal unwritten;
    unwritten.recordPhase(GamePhase::setup, *match->gameState);
    std::ifstream again(path);
    // Still two line ends: the third record, made with the setting cleared, did not reach the
    // file.
    EXPECT_EQ(std::count(std::istreambuf_iterator<char>(again), std::istreambuf_iterator<char>(), '\n'), 2);
}

// The keep and the placements are played by both sides at once and get no entry; every action
// of the match itself does.
// Both champions on the board, so that felling one ends the match.
void journalPlaceChampions(GameManager& manager) {
    GameState& state = *manager.gameState;
    state.phase = GamePhase::setup;
    for (const Player side : {Player::player1, Player::player2}) {
        // The query for cells names no side, so the side to place has to be the current player
        // first.
        state.currentPlayer = side;
        const std::vector<Position> cells = manager.getValidChampionPositions();
        ASSERT_FALSE(cells.empty());
        // Taking the first valid cell puts the champions on equal cells in every match built here,
        // which the comparison of two journals needs.
        ASSERT_EQ(manager.placeChampionDuringSetup(cells.front(), side), std::nullopt);
    }
    ASSERT_NE(state.player2.championUnit, nullptr);
}

TEST(MatchJournal, TheJournalEndsWithTheActionThatEndsTheMatch) {
    LogSilence quiet;
    auto sender = journalMatch();
    auto replica = journalMatch();
    ASSERT_NO_FATAL_FAILURE(journalPlaceChampions(*sender));
    ASSERT_NO_FATAL_FAILURE(journalPlaceChampions(*replica));
    MatchJournal own;
    MatchJournal served;
    for (auto* journal : {&own, &served}) {
        GameManager& manager = journal == &own ? *sender : *replica;
        journal->recordPhase(GamePhase::mainPhase, *manager.gameState);
        // The champion falls only after this record, so this entry still shows a running match and
        // the next one is the first to find it over.
        journal->recordAction(Player::player1, "summon", *manager.gameState);
        // The spell that fells the other champion.
        manager.gameState->player2.championUnit->currentHp = 0;
        journal->recordAction(Player::player1, "cast_spell", *manager.gameState);
    }
    // The sender's computer finishes its step and ends its phase, and its turn loop tells the
    // end twice; the server's replica closed the room at the spell and heard none of it.
    own.recordAction(Player::player1, "socket", *sender->gameState);
    own.recordAction(Player::player1, "end_phase", *sender->gameState);
    own.recordPhase(GamePhase::gameOver, *sender->gameState);
    own.recordPhase(GamePhase::gameOver, *sender->gameState);
    served.recordPhase(GamePhase::gameOver, *replica->gameState);
    ASSERT_EQ(own.entries().size(), 3u);
    EXPECT_EQ(own.entries().back().kind, "cast_spell");
    EXPECT_EQ(served.entries().size(), 3u);
    EXPECT_EQ(own.firstDifference(served), std::nullopt);
    EXPECT_EQ(own.equalEntries(served), 3u);

    // A match the turn loop ends (a phase's damage fells the champion): the phase that finds it
    // over gets no entry, nor does anything after it.
    auto ended = journalMatch();
    ASSERT_NO_FATAL_FAILURE(journalPlaceChampions(*ended));
    MatchJournal loopEnded;
    loopEnded.recordPhase(GamePhase::endPhase, *ended->gameState);
    ended->gameState->player1.championUnit->currentHp = 0;
    // An action that finds the match over is written as the last entry, but a phase is not. It
    // must still close the journal, or the summon below would be taken for the action that ended
    // the match.
    loopEnded.recordPhase(GamePhase::drawPhase, *ended->gameState);
    loopEnded.recordAction(Player::player2, "summon", *ended->gameState);
    ASSERT_EQ(loopEnded.entries().size(), 1u);
    EXPECT_EQ(loopEnded.entries().front().kind, "endPhase");
}

// This asks only about the kind. Recording does not filter by it: "mulligan_done" gets entries in
// the first test, so a caller has to ask before it records.
TEST(MatchJournal, OnlyTheMatchsOwnActionsGetEntries) {
    for (const std::string kind : {"mulligan_done", "place_champion", "place_castle"}) {
        EXPECT_FALSE(MatchJournal::journals(kind)) << kind;
    }
    for (const std::string kind : {"summon", "move", "attack", "end_phase", "skip_battle", "socket", "discard"}) {
        EXPECT_TRUE(MatchJournal::journals(kind)) << kind;
    }
}

} // namespace
} // namespace zd
