/*
 * Casts the spells that do more than damage, heal or shield: a poker contest between decks, tile
 * upgrades, summoned tokens and structures, a karma-based heal or hit, a swap of two units and the
 * removal of socketed cards. The fixture installs the special effects on the executor and stands
 * in for the rest of the game through callbacks, which count refreshes, look up tokens and answer
 * the poker dialog. Each test prepares decks, tiles or units, casts one effect by name and reads
 * the result from the match state, messages and log. Many tests also cover the fizzles, where a
 * spell reports why it failed and must leave the board as it was.
 */
#include "game/spells/special_spell_effects.h"

#include "game/log/game_action_log.h"
#include "game/spells/spell_test_support.h"
#include "platform/async.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace zd::test {
namespace {

// A plain card that the test may still change before it hands it over.
std::shared_ptr<CardModel> editableCard(const std::string& id) { return std::make_shared<CardModel>(*plainCard(id)); }

// The cost doubles as the card's rank in the poker contest, and it also decides which cards are
// kept when nobody picks.
CardModelPtr pokerCard(const std::string& id, int64_t cost, const std::string& suit) {
    auto card = editableCard(id);
    card->type = "spell";
    card->cost = cost;
    card->suit = suit;
    return card;
}

// The karma spell weighs a card by its cost, and the karma word decides in which direction that
// weight counts.
CardModelPtr karmaCard(const std::string& id, const std::string& karma, int64_t cost) {
    auto card = editableCard(id);
    card->karma = karma;
    card->cost = cost;
    return card;
}

// Keeps the order of the cards, so it can prove that a deck was not shuffled as well as what it
// holds.
std::vector<std::string> idsOf(const std::vector<CardModelPtr>& cards) {
    std::vector<std::string> ids;
    for (const auto& card : cards) {
        ids.push_back(card->id);
    }
    return ids;
}

// Used for decks that have been shuffled, where only the content is certain. The list is taken by
// value, so the caller's copy keeps its order.
std::vector<std::string> sorted(std::vector<std::string> items) {
    std::sort(items.begin(), items.end());
    return items;
}

// One way for a spell to fail. An empty cell casts without a target position, so it tests the
// missing position and not a bad one.
struct FizzleCase {
    std::string name;
    Json value;
    std::optional<Position> cell;
    std::string line;
};

class SpecialSpellEffectsTest : public SpellTest {
protected:
    // The executor belongs to the base class and is therefore built before this member, which is
    // handed it on construction.
    SpecialSpellEffects special{match.context(), executor};
    // Counts the refresh callback. Tests use it to tell a spell that changed the match from one
    // that gave up early.
    int stateChanges = 0;
    // The cards a summon can find. The lookup reads this list at the time of the cast, so a test
    // may fill it after the fixture is built.
    std::vector<CardModelPtr> tokens;

    SpecialSpellEffectsTest() {
        // Has to run before the first cast, so the constructor does it for every test.
        special.install();
        executor.onStateChanged = [this] { ++stateChanges; };
        executor.getTokenCard = [this](const std::string& id) -> CardModelPtr {
            for (const auto& token : tokens) {
                if (token->id == id) {
                    return token;
                }
            }
            // An unknown id gives null, and the summon tests rely on this for their "token not
            // found" cases.
            return nullptr;
        };
    }

    // Adds the on_play trigger, so the tests need to write only the effect and its value. Player 1
    // casts unless a test says otherwise.
    void effect(const Json& json, CardActivationTargets targets = {}, Player caster = Player::player1) {
        Json full = json;
        full["trigger"] = "on_play";
        cast({full}, std::move(targets), caster);
    }

    // Replaces the whole deck. The first entry is the top card, and each id is the prefix plus the
    // position, so with the prefix "a" the third card from the top is a2.
    void setDeck(Player player, const std::vector<std::pair<int64_t, std::string>>& cards, const std::string& prefix) {
        auto& side = player == Player::player1 ? state->player1 : state->player2;
        side.deck.clear();
        for (std::size_t i = 0; i < cards.size(); ++i) {
            side.deck.push_back(pokerCard(prefix + std::to_string(i), cards[i].first, cards[i].second));
        }
    }

    // Each case casts the effect at its cell (a null value leaves "value" out) and must say only its line.
    void expectEachFizzles(const std::string& name, const std::vector<FizzleCase>& cases) {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            state->messages.clear();
            CardActivationTargets targets;
            targets.targetPosition = c.cell;
            Json json{{"effect", name}};
            if (!c.value.is_null()) {
                json["value"] = c.value;
            }
            effect(json, targets);
            EXPECT_EQ(state->messages, (std::vector<std::string>{c.line}));
        }
    }

    // Compares whole lines, including the leading spaces and the arrow. It suits casts that write
    // many lines of which only some matter.
    bool said(const std::string& line) const {
        return std::find(state->messages.begin(), state->messages.end(), line) != state->messages.end();
    }
};

// --- Poker gambit ---

TEST_F(SpecialSpellEffectsTest, PokerGambitFizzlesWithoutFiveCardsInBothDecks) {
    // Player 1 has exactly the five cards needed and player 2 only four, so one short deck is
    // enough to stop the contest.
    setDeck(Player::player1, {{2, "hearts"}, {3, "hearts"}, {4, "hearts"}, {5, "hearts"}, {7, "hearts"}}, "a");
    setDeck(Player::player2, {{2, "clubs"}, {3, "clubs"}, {4, "clubs"}, {5, "clubs"}}, "b");
    // The order is recorded as well as the content, because a fizzle must not shuffle or deal from
    // either deck.
    const auto before1 = idsOf(state->player1.deck);
    const auto before2 = idsOf(state->player2.deck);
    effect({{"effect", "poker_gambit"}});
    EXPECT_EQ(idsOf(state->player1.deck), before1);
    EXPECT_EQ(idsOf(state->player2.deck), before2);
    EXPECT_EQ(state->messages, (std::vector<std::string>{"  → Joker's Gambit fizzled (not enough cards in deck)"}));
    EXPECT_TRUE(logged("[SpellEffect] poker_gambit: Not enough cards in deck(s) (fizzle)"));
}

TEST_F(SpecialSpellEffectsTest, PlayerOneWinsAndKeepsTheCardsTheDialogChose) {
    // A flush against a high card; one card under the five stays in each deck.
    setDeck(Player::player1, {{2, "hearts"}, {4, "hearts"}, {6, "hearts"}, {8, "hearts"}, {9, "hearts"}, {1, "clubs"}},
            "a");
    setDeck(Player::player2, {{2, "clubs"}, {3, "spades"}, {5, "hearts"}, {7, "diamonds"}, {10, "clubs"}, {1, "clubs"}},
            "b");
    std::optional<PokerGambitState> shown;
    // Tells the spell that a person chooses for player 1, so the cards must not be moved until the
    // dialog has answered.
    executor.personPicksPokerGambitCards = [] { return true; };
    executor.onPokerGambit = [&shown](PokerGambitState gambit) -> QCoro::Task<PokerGambitDialogResult> {
        shown = gambit;
        // Gives control away once before answering, so the spell has to wait for the dialog and
        // cannot count on an immediate reply.
        co_await yieldNow();
        PokerGambitDialogResult answer;
        // Five cards are revealed, with positions 0 to 4, so 7 points at nothing and is dropped.
        // The other two picks are still honoured.
        answer.keptIndices = std::vector<int>{0, 4, 7};
        co_return answer;
    };
    effect({{"effect", "poker_gambit"}});
    ASSERT_TRUE(shown);
    EXPECT_GT(shown->comparison, 0);
    EXPECT_EQ(shown->playerCards.size(), 5u);
    EXPECT_EQ(idsOf(state->player1.hand), (std::vector<std::string>{"a0", "a4"}));
    // The cards that were not kept go back and are shuffled in with a5, which was never revealed.
    // The loser gets all its cards back.
    EXPECT_EQ(sorted(idsOf(state->player1.deck)), (std::vector<std::string>{"a1", "a2", "a3", "a5"}));
    EXPECT_EQ(sorted(idsOf(state->player2.deck)), (std::vector<std::string>{"b0", "b1", "b2", "b3", "b4", "b5"}));
    EXPECT_TRUE(state->player2.hand.empty());
    EXPECT_TRUE(said("  → Joker's Gambit reveals the top 5 cards!"));
    EXPECT_TRUE(said("  → You win!"));
    EXPECT_TRUE(said("  → You added a0 to hand"));
    EXPECT_TRUE(said("  → You added a4 to hand"));
    EXPECT_TRUE(said("  → Remaining cards shuffled back into decks"));
    EXPECT_TRUE(logged("[SpellEffect] poker_gambit: Complete (comparison=" + std::to_string(shown->comparison) + ")"));
    // However many cards move, the whole spell asks for a single refresh.
    EXPECT_EQ(stateChanges, 1);
}

TEST_F(SpecialSpellEffectsTest, AnEmptyAnswerKeepsNothingAndNoAnswerChoosesTheCostliest) {
    // An answer that holds an empty list is a decision to keep nothing, while an answer without a
    // list is no decision, and then the spell chooses for the player.
    for (const bool empty : {true, false}) {
        SCOPED_TRACE(empty ? "empty answer" : "no answer");
        // Cards kept in one round must not count in the next.
        state->player1.hand.clear();
        setDeck(Player::player1, {{2, "hearts"}, {4, "hearts"}, {6, "hearts"}, {8, "hearts"}, {9, "hearts"}}, "a");
        setDeck(Player::player2, {{2, "clubs"}, {3, "spades"}, {5, "hearts"}, {7, "diamonds"}, {10, "clubs"}}, "b");
        executor.personPicksPokerGambitCards = [] { return true; };
        executor.onPokerGambit = [empty](PokerGambitState) -> QCoro::Task<PokerGambitDialogResult> {
            PokerGambitDialogResult answer;
            if (empty) {
                answer.keptIndices = std::vector<int>{};
            }
            co_return answer;
        };
        effect({{"effect", "poker_gambit"}});
        // The costs are 2, 4, 6, 8 and 9, so the three costliest are a2, a3 and a4.
        const std::vector<std::string> kept =
            empty ? std::vector<std::string>{} : std::vector<std::string>{"a2", "a3", "a4"};
        EXPECT_EQ(idsOf(state->player1.hand), kept);
        // No card may be lost or doubled: hand and deck together still hold the five dealt.
        EXPECT_EQ(state->player1.hand.size() + state->player1.deck.size(), 5u);
    }
}

TEST_F(SpecialSpellEffectsTest, PlayerTwoWinsAndKeepsItsThreeCostliestEarlierFirstOnATie) {
    // One pair of 3s against a high card.
    setDeck(Player::player1, {{2, "hearts"}, {4, "clubs"}, {6, "spades"}, {7, "hearts"}, {10, "diamonds"}}, "a");
    setDeck(Player::player2, {{3, "hearts"}, {9, "clubs"}, {3, "spades"}, {8, "hearts"}, {1, "diamonds"}}, "b");
    int dialogs = 0;
    // The dialog asks for b4, but no person's pick was announced for this match, so the answer has
    // no effect on what player 2 keeps.
    executor.onPokerGambit = [&dialogs](PokerGambitState gambit) -> QCoro::Task<PokerGambitDialogResult> {
        ++dialogs;
        EXPECT_LT(gambit.comparison, 0);
        PokerGambitDialogResult answer;
        answer.keptIndices = std::vector<int>{4};
        co_return answer;
    };
    effect({{"effect", "poker_gambit"}});
    EXPECT_EQ(dialogs, 1);
    // The costs are 3, 9, 3, 8 and 1. After 9 and 8 the third place is a tie between b0 and b2,
    // which the earlier card wins. The cards reach the hand in the order they were revealed, not
    // by cost.
    EXPECT_EQ(idsOf(state->player2.hand), (std::vector<std::string>{"b0", "b1", "b3"}));
    EXPECT_EQ(sorted(idsOf(state->player2.deck)), (std::vector<std::string>{"b2", "b4"}));
    EXPECT_EQ(state->player1.deck.size(), 5u);
    EXPECT_TRUE(said("  → Enemy wins!"));
    EXPECT_TRUE(said("  → Enemy added b1 to hand"));
}

// Where no person picks, the dialog only shows the contest: the outcome is in the match before it
// opens and stays as it is whatever the dialog answers, and nothing waits for it to close.
TEST_F(SpecialSpellEffectsTest, WithoutAPersonsPickTheOutcomeIsAppliedBeforeTheDialogOpens) {
    // The two hand sizes are what each side must hold both when the dialog opens and after it
    // closes: three for a winner, none for a loser and one each after a tie.
    struct Case {
        const char* name;
        std::vector<std::pair<int64_t, std::string>> one;
        std::vector<std::pair<int64_t, std::string>> two;
        bool picksHere;
        size_t oneHand;
        size_t twoHand;
    };
    const std::vector<std::pair<int64_t, std::string>> flush{
        {2, "hearts"}, {4, "hearts"}, {6, "hearts"}, {8, "hearts"}, {9, "hearts"}};
    const std::vector<std::pair<int64_t, std::string>> highCard{
        {2, "clubs"}, {3, "spades"}, {5, "hearts"}, {7, "diamonds"}, {10, "clubs"}};
    // In the second and third case a person is able to pick, but player 1 has not won, so there is
    // nothing for that person to choose.
    const std::vector<Case> cases{
        {"player 1 wins in a match no person picks in", flush, highCard, false, 3, 0},
        {"player 2 wins, though a person here picks player 1's cards", highCard, flush, true, 0, 3},
        {"a tie, though a person here picks player 1's cards", flush, flush, true, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        state->player1.hand.clear();
        state->player2.hand.clear();
        setDeck(Player::player1, c.one, "a");
        setDeck(Player::player2, c.two, "b");
        executor.personPicksPokerGambitCards = [picks = c.picksHere] { return picks; };
        // Keeps the dialog open until the test completes it, so the cast can be seen to finish
        // first.
        Completer<PokerGambitDialogResult> answer;
        int opened = 0;
        bool closed = false;
        size_t handWhenOpened = 0;
        // The locals are captured by reference and the coroutine outlives the cast, so the test
        // waits for it to close before the round ends. Only the completer is copied.
        executor.onPokerGambit = [&, answer](PokerGambitState) -> QCoro::Task<PokerGambitDialogResult> {
            ++opened;
            // Both hands are counted at the moment of opening, which shows that the cards were
            // dealt before the dialog and not after it.
            handWhenOpened = state->player1.hand.size() + state->player2.hand.size();
            const PokerGambitDialogResult result = co_await answer;
            closed = true;
            co_return result;
        };
        // The cast is over while the dialog is still open.
        effect({{"effect", "poker_gambit"}});
        EXPECT_EQ(opened, 1);
        EXPECT_EQ(handWhenOpened, c.oneHand + c.twoHand);
        // The comparison is logged as 1, -1 or 0, and the expected sign is worked out from which
        // side ends with more cards.
        EXPECT_TRUE(logged("[SpellEffect] poker_gambit: Complete (comparison=" +
                           std::string(c.oneHand > c.twoHand   ? "1"
                                       : c.oneHand < c.twoHand ? "-1"
                                                               : "0") +
                           ")"));
        // A pick made in the dialog afterwards changes nothing.
        answer.complete(PokerGambitDialogResult{std::vector<int>{0}, false});
        EXPECT_TRUE(spinUntil([&] { return closed; }, std::chrono::seconds(1)));
        EXPECT_EQ(state->player1.hand.size(), c.oneHand);
        EXPECT_EQ(state->player2.hand.size(), c.twoHand);
        EXPECT_EQ(state->player1.hand.size() + state->player1.deck.size(), 5u);
    }
}

// Both sides hold the same costs and suits, so the comparison is 0. The five revealed cards go
// back into each deck before the draw, which leaves one in hand and four in the deck.
TEST_F(SpecialSpellEffectsTest, ATieReturnsBothHandsAndEachSideDrawsOne) {
    const std::vector<std::pair<int64_t, std::string>> hand{
        {2, "hearts"}, {4, "clubs"}, {6, "spades"}, {7, "hearts"}, {10, "diamonds"}};
    setDeck(Player::player1, hand, "a");
    setDeck(Player::player2, hand, "b");
    GameActionLog actionLog;
    // The match keeps a pointer to this log, so the log must exist for the whole cast.
    state->structuredLog = &actionLog;
    effect({{"effect", "poker_gambit"}});
    EXPECT_EQ(state->player1.hand.size(), 1u);
    EXPECT_EQ(state->player2.hand.size(), 1u);
    EXPECT_EQ(state->player1.deck.size(), 4u);
    EXPECT_EQ(state->player2.deck.size(), 4u);
    EXPECT_TRUE(said("  → It's a tie! Both players draw 1 card."));
    EXPECT_TRUE(said("  → You drew a card"));
    EXPECT_TRUE(said("  → Enemy drew a card"));
    const auto entries = actionLog.actions();
    // Each side gets one entry with its revealed hand, player 1 first. The entry for the opponent
    // carries its five cards as well.
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].message.rfind("Your hand: ", 0), 0u);
    EXPECT_TRUE(entries[0].isPlayer1);
    EXPECT_FALSE(entries[1].isPlayer1);
    ASSERT_TRUE(entries[1].cards);
    EXPECT_EQ(entries[1].cards->size(), 5u);
    EXPECT_TRUE(logged("[SpellEffect] poker_gambit: Complete (comparison=0)"));
}

// The costs 9 and 8 stand at positions 1 and 3. The last place is a tie between the 3s at
// positions 0, 2 and 4, and the first of them is taken. The result is ordered by cost, unlike the
// hand the cards later end up in.
TEST_F(SpecialSpellEffectsTest, AutoSelectKeepsTheThreeCostliestInAStableOrder) {
    std::vector<CardModelPtr> cards;
    for (const int64_t cost : {3, 9, 3, 8, 3}) {
        cards.push_back(pokerCard("c" + std::to_string(cards.size()), cost, "hearts"));
    }
    EXPECT_EQ(SpecialSpellEffects::autoSelectBest3(cards), (std::vector<int>{1, 3, 0}));
}

// --- Tile upgrades ---

TEST_F(SpecialSpellEffectsTest, TileUpgradeFizzlesOnMissingDataAndChangesNothing) {
    // Gives one case a tile that is already taken, and its type is checked afterwards to prove
    // that the spell did not overwrite it.
    state->getTile({4, 4})->upgrade = TileUpgrade::woodBridge(Player::player1);
    // Each case breaks a different requirement. A value that is not text is treated like an
    // unknown id.
    expectEachFizzles(
        "place_tile_upgrade",
        {
            {"no position", "bush", std::nullopt, "  → Tile upgrade spell fizzled (no position)"},
            {"no tile", "bush", Position(20, 20), "  → Tile upgrade spell fizzled (no tile)"},
            {"already upgraded", "bush", Position(4, 4), "  → Tile upgrade spell fizzled (tile already upgraded)"},
            {"unknown id", "stone_wall", Position(5, 5), "  → Tile upgrade spell fizzled (unknown upgrade)"},
            {"number value", 3, Position(5, 5), "  → Tile upgrade spell fizzled (unknown upgrade)"},
        });
    EXPECT_EQ(state->getTile({4, 4})->upgrade->type, "wood_bridge");
    EXPECT_FALSE(state->getTile({5, 5})->upgrade);
    // A spell that fizzles here must not ask for a refresh.
    EXPECT_EQ(stateChanges, 0);
}

// Two builders of the caster stand next to the cell and could each earn a refund, and an enemy
// builder does too. The flow rises from 2 to 3 only, so the refund is paid once per spell and not
// per builder.
TEST_F(SpecialSpellEffectsTest, AWoodBridgeNextToWoodBuildersRefundsOneFlowOnce) {
    // Wood is the second material in the list, so the whole list has to be searched and not just
    // its first entry.
    const auto builder = [](CardModel& card) {
        card.effects.push_back(CardEffect::fromJson(
            {{"trigger", "passive"}, {"effect", "builder"}, {"value_map", {{"materials", {"stone", "wood"}}}}}));
    };
    unit("Builder A", Player::player1, {5, 6}, 10, builder);
    unit("Builder B", Player::player1, {4, 5}, 10, builder);
    unit("Enemy Builder", Player::player2, {6, 5}, 10, builder);
    state->player1.currentFlow = 2;
    // Leaves room above the current flow, so that an upper limit cannot hide a second refund.
    state->player1.maxFlow = 10;
    // The bridge comes first and earns the refund, and the bush after it must earn none. The final
    // flow of 3 covers both casts.
    for (const std::string id : {"wood_bridge", "bush"}) {
        SCOPED_TRACE(id);
        state->messages.clear();
        // An upgraded tile refuses another upgrade, so the bridge has to go before the bush can be
        // placed.
        state->getTile({5, 5})->upgrade.reset();
        effect(
            {{"effect", "place_tile_upgrade"}, {"value", id}, {"vfx", {{"vfx_id", "bridge_fx"}, {"duration_ms", 500}}}},
            CardActivationTargets{}.withTargetPosition({5, 5}));
        ASSERT_TRUE(state->getTile({5, 5})->upgrade);
        EXPECT_EQ(state->getTile({5, 5})->upgrade->type, id);
        EXPECT_EQ(state->getTile({5, 5})->upgrade->owner, Player::player1);
    }
    EXPECT_EQ(state->player1.currentFlow, 3);
    EXPECT_TRUE(logged("[SpellEffect] Builder refund: +1 Flow (now 3)"));
    // The messages were cleared at the start of the second round, so only the line for the bush is
    // left.
    EXPECT_EQ(state->messages, (std::vector<std::string>{"  → Placed Bush at Position(5, 5)"}));
    EXPECT_EQ(vfx.ids(), (std::vector<std::string>{"bridge_fx", "bridge_fx"}));
    EXPECT_EQ(stateChanges, 2);
}

// --- Hostile token ---

TEST_F(SpecialSpellEffectsTest, HostileTokenCellsOnTheDefaultBoardAreGrassAwayFromTheWalls) {
    // Uses a match of its own instead of the fixture's, because the test is about the terrain and
    // walls of the default board.
    PlayerState one(editableCard("c1"), {}, Player::player1, "One");
    PlayerState two(editableCard("c2"), {}, Player::player2, "Two");
    GameState board(std::move(one), std::move(two), std::make_shared<SeededRandom>(1));
    TestMatchContext boardMatch(board);
    SpellEffectExecutor boardExecutor(boardMatch.context());
    SpecialSpellEffects boardSpecial(boardMatch.context(), boardExecutor);
    const auto cells = boardSpecial.getHostileTokenSpawnPositions();
    // An empty list would let the loop below pass without checking a single cell.
    ASSERT_FALSE(cells.empty());
    for (const Position& cell : cells) {
        EXPECT_EQ(board.getTile(cell)->type, TileType::grass) << cell;
        for (const Player side : {Player::player1, Player::player2}) {
            for (const Position& wall : board.getWallPositions(side)) {
                // A distance above 1 means that no wall cell touches the spawn cell, not even at a
                // corner.
                EXPECT_GT(wall.chebyshevDistanceTo(cell), 1) << cell;
            }
        }
    }
}

// The landing cell is random, but it can be foretold. A second generator with the same seed makes
// the same draw from the same list of cells.
TEST_F(SpecialSpellEffectsTest, HostileTokenLandsOnTheCellTheMatchGeneratorPicks) {
    auto token = editableCard("restless_specter");
    token->name = "Restless Specter";
    token->effects.push_back(CardEffect::fromJson(
        {{"trigger", "passive"}, {"effect", "feral"}, {"value_map", {{"feral_behavior", "passive"}}}}));
    tokens.push_back(token);
    state->random = std::make_shared<SeededRandom>(77);
    // Taken before the cast, while no token stands on the board yet, so it is the list the spell
    // will draw from.
    const auto cells = special.getHostileTokenSpawnPositions();
    SeededRandom same(77);
    // This works only while the cell is the first number the spell takes from the match generator.
    // An earlier draw would shift the result.
    const Position expected = cells[static_cast<std::size_t>(same.nextInt(static_cast<int64_t>(cells.size())))];
    effect({{"effect", "summon_hostile_token"}, {"value", "restless_specter"}});
    const auto it = state->unitsByCell.find(expected);
    ASSERT_NE(it, state->unitsByCell.end());
    const auto& placed = it->second;
    // A hostile token belongs to neither player, and the prefix of its id marks it as such.
    EXPECT_FALSE(placed->owner);
    EXPECT_EQ(placed->instanceId.rfind("hostile_token_", 0), 0u);
    EXPECT_EQ(placed->feralBehavior, FeralBehavior::passive);
    EXPECT_TRUE(placed->hasStatus("feral"));
    EXPECT_EQ(vfx.ids(), (std::vector<std::string>{"summon_portal_black"}));
    EXPECT_EQ(state->messages.size(), 1u);
    // Only the start of the line is compared, since the rest is not what this test is about.
    EXPECT_EQ(state->messages[0].rfind("  → A Restless Specter materialized", 0), 0u);
    EXPECT_EQ(stateChanges, 1);
}

// The first cast has no id at all and the second an id without a card. Each has its own message,
// and the log also names the id that was not found.
TEST_F(SpecialSpellEffectsTest, HostileTokenFizzlesWithoutAnIdOrACard) {
    effect({{"effect", "summon_hostile_token"}});
    effect({{"effect", "summon_hostile_token"}, {"value", "missing_token"}});
    EXPECT_EQ(state->messages, (std::vector<std::string>{"  → Haunted Grounds fizzled (no token ID)",
                                                         "  → Haunted Grounds fizzled (token not found)"}));
    EXPECT_TRUE(logged("[SpellEffect] summon_hostile_token: Token card not found: missing_token"));
    EXPECT_TRUE(state->unitsById.empty());
}

// --- Structures ---

TEST_F(SpecialSpellEffectsTest, AnAutoNovaStructureCarriesItsTimer) {
    auto totem = editableCard("fire_totem");
    totem->name = "Fire Totem";
    // This flag on the card is what gives the summoned unit its status and its timer.
    totem->stats->autoNova = true;
    tokens.push_back(totem);
    // Any recognisable turn will do: the timer must record the turn in which the structure was
    // placed.
    state->turnNumber = 4;
    // Player 2 casts here, so the owner and the id prefix have to follow the caster and cannot be
    // fixed to player 1.
    effect({{"effect", "summon_structure"}, {"value", "fire_totem"}},
           CardActivationTargets{}.withTargetPosition({7, 7}), Player::player2);
    const auto it = state->unitsByCell.find(Position(7, 7));
    ASSERT_NE(it, state->unitsByCell.end());
    const auto& unit = it->second;
    EXPECT_EQ(unit->owner, Player::player2);
    EXPECT_EQ(unit->instanceId.rfind("player2_token_", 0), 0u);
    EXPECT_TRUE(unit->hasStatus("auto_nova"));
    ASSERT_EQ(unit->buffs.size(), 1u);
    // The timer is an ordinary buff that destroys its unit when it runs out, after 3 on a
    // battle-based count. It cannot be dispelled, because that would leave the structure standing
    // for good.
    const auto& timer = unit->buffs[0];
    EXPECT_EQ(timer.name, "Fire Totem Timer");
    EXPECT_EQ(timer.id.rfind("buff_", 0), 0u);
    EXPECT_EQ(timer.durationMode, DurationMode::battleBased);
    EXPECT_EQ(timer.remainingDuration, 3);
    EXPECT_EQ(timer.onExpireEffect, "destroy_unit");
    EXPECT_EQ(timer.expireVfxId, "explosion_fire");
    EXPECT_FALSE(timer.canBeDispelled);
    EXPECT_EQ(timer.appliedTurn, 4);
    EXPECT_EQ(state->messages, (std::vector<std::string>{"  → Summoned Fire Totem at Position(7, 7)"}));
}

TEST_F(SpecialSpellEffectsTest, AStructureThatCannotBePlacedIsNotReportedAsSummoned) {
    auto wall = editableCard("stone_wall");
    tokens.push_back(wall);
    // A unit of 3 x 3 is placed by its middle cell. At (4, 4) it would cover rows and columns 3 to
    // 5 and so run into the occupant at (3, 3), although its middle is free.
    auto big = editableCard("big_wall");
    big->stats->width = 3;
    big->stats->height = 3;
    tokens.push_back(big);
    unit("Occupant", Player::player1, {3, 3});
    // The null value leaves the id out altogether, which is a different failure from an id without
    // a card. An occupied target cell is also told apart from a footprint that does not fit.
    expectEachFizzles(
        "summon_structure",
        {
            {"no position", "stone_wall", std::nullopt, "  → Structure spell fizzled (no position)"},
            {"occupied", "stone_wall", Position(3, 3), "  → Structure spell fizzled (position occupied)"},
            {"no token id", nullptr, Position(5, 5), "  → Structure spell fizzled (no token ID)"},
            {"token not found", "ghost", Position(5, 5), "  → Structure spell fizzled (token not found)"},
            {"off the board", "stone_wall", Position(20, 3), "  → Structure spell fizzled (cannot place)"},
            {"footprint overlaps", "big_wall", Position(4, 4), "  → Structure spell fizzled (cannot place)"},
        });
    // Only the occupant may be on the board after all six attempts.
    EXPECT_EQ(state->unitsById.size(), 1u);
    EXPECT_EQ(stateChanges, 0);
}

// --- Karmic balance ---

TEST_F(SpecialSpellEffectsTest, KarmicBalanceHealsOrHurtsByTheKarmaOfBothDiscardPiles) {
    // White karma counts up and black karma counts down, by the cost of each card and across both
    // piles. A positive sum heals the target and a negative one hurts it.
    struct Case {
        std::string name;
        std::vector<CardModelPtr> pile1;
        std::vector<CardModelPtr> pile2;
        int64_t hpBefore;
        int64_t hpAfter;
        std::string line;
    };
    // The sums are 3 - 5 = -2, which deals 2, then 6, of which only 2 fit below the maximum of 10,
    // with the neutral 9 not counted, and last 4 - 4 = 0, which does nothing.
    const std::vector<Case> cases{
        {"white 3 and black 5 deal 2",
         {karmaCard("w", "white", 3)},
         {karmaCard("b", "black", 5)},
         10,
         8,
         "  → Karmic Balance dealt 2 psychic damage to Target (10 → 8)"},
        {"heal without overheal",
         {karmaCard("w", "white", 6), karmaCard("n", "neutral", 9)},
         {},
         8,
         10,
         "  → Karmic Balance healed Target for 2 HP (8 → 10)"},
        {"perfect balance",
         {karmaCard("w", "white", 4)},
         {karmaCard("b", "black", 4)},
         7,
         7,
         "  → Karmic Balance fizzled (karma in perfect balance)"},
    };
    auto target = unit("Target", Player::player2, {6, 6});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        state->messages.clear();
        state->player1.discardPile = c.pile1;
        state->player2.discardPile = c.pile2;
        // The same unit serves every case, so its hit points are set anew before each cast.
        target->currentHp = c.hpBefore;
        effect({{"effect", "karmic_balance"}}, CardActivationTargets{}.withTargetUnit(target));
        EXPECT_EQ(target->currentHp, c.hpAfter);
        // The tally is always the first of two lines, so even the balanced case shows how it came
        // about.
        ASSERT_EQ(state->messages.size(), 2u);
        EXPECT_EQ(state->messages[0].rfind("  → Karma tally: P1=", 0), 0u);
        EXPECT_EQ(state->messages[1], c.line);
    }
    // The list has one entry per case in order: a hit, a heal and the effect played when the karma
    // is balanced.
    EXPECT_EQ(vfx.ids(), (std::vector<std::string>{"ability_damage_large", "ability_heal_large", "default_damage"}));
    EXPECT_TRUE(logged("[SpellEffect] karmic_balance: p1=3, p2=-5, remainder=-2"));
    // The balanced case asks for a refresh too, although it changes no hit points.
    EXPECT_EQ(stateChanges, 3);
}

// A sum of -5 against 2 hit points takes the unit off the board through the usual destruction
// message, not just down to 0.
TEST_F(SpecialSpellEffectsTest, KarmicBalanceDestroysAUnitItBringsToZero) {
    auto target = unit("Target", Player::player2, {6, 6}, 2);
    state->player2.discardPile = {karmaCard("b", "black", 5)};
    effect({{"effect", "karmic_balance"}}, CardActivationTargets{}.withTargetUnit(target));
    EXPECT_FALSE(state->unitsById.contains("Target"));
    EXPECT_TRUE(said("  → Target was destroyed!"));
}

// The second target is still a valid object, because the test holds on to it after its removal.
// The spell must therefore ask the board whether the unit is there and not just whether a target
// was given.
TEST_F(SpecialSpellEffectsTest, KarmicBalanceFizzlesOnAMissingOrStaleTarget) {
    effect({{"effect", "karmic_balance"}});
    auto gone = unit("Gone", Player::player2, {6, 6});
    state->removeUnit(gone);
    effect({{"effect", "karmic_balance"}}, CardActivationTargets{}.withTargetUnit(gone));
    EXPECT_EQ(state->messages, (std::vector<std::string>{"  → Karmic Balance fizzled (no target)",
                                                         "  → Karmic Balance fizzled (target removed)"}));
}

// --- Planar swap ---

TEST_F(SpecialSpellEffectsTest, SwapExchangesCellsAndSpendsBothUnitsAttacks) {
    // The two units belong to different sides, which the swap allows.
    auto mine = unit("Mine", Player::player1, {2, 2});
    auto theirs = unit("Theirs", Player::player2, {9, 9});
    effect({{"effect", "swap_positions"}, {"vfx", {{"vfx_id", "swap_fx"}, {"duration_ms", 500}}}},
           CardActivationTargets{}.withTargetUnit(mine).withSwapTargetUnit(theirs));
    EXPECT_EQ(mine->position, Position(9, 9));
    EXPECT_EQ(theirs->position, Position(2, 2));
    // The board keeps units by cell as well as each unit's own position, and both must agree after
    // the swap.
    EXPECT_EQ(state->unitsByCell.find(Position(9, 9))->second, mine);
    EXPECT_EQ(state->unitsByCell.find(Position(2, 2))->second, theirs);
    // The swap uses up the attack of both units, so neither side can strike from its new cell at
    // once.
    EXPECT_TRUE(mine->hasAttacked);
    EXPECT_TRUE(theirs->hasAttacked);
    EXPECT_EQ(match.auraPasses, 1) << "the auras follow the swapped units";
    // Sight is rebuilt as part of the swap. The test does not do it, so this would fail if the
    // spell left the old vision in place.
    EXPECT_TRUE(state->getVisiblePositions(Player::player1).contains(Position(9, 9)))
        << "the own unit sees from its new cell";
    EXPECT_EQ(vfx.ids(), (std::vector<std::string>{"swap_fx", "swap_fx"}));
    EXPECT_EQ(state->messages, (std::vector<std::string>{"  → Swapped Mine and Theirs!"}));
    EXPECT_TRUE(logged("[SpellEffect] swap_positions: Swapped Mine at Position(2, 2) with Theirs at Position(9, 9)"));
}

// A 3 x 3 unit trades places with a 1 x 1 unit, so nine cells have to be entered and nine freed
// while only one position is exchanged.
TEST_F(SpecialSpellEffectsTest, SwapMovesEveryCellOfALargerUnit) {
    const auto wide = [](CardModel& card) {
        card.stats->width = 3;
        card.stats->height = 3;
    };
    auto big = unit("Big", Player::player1, {3, 3}, 10, wide);
    auto small = unit("Small", Player::player2, {10, 10});
    effect({{"effect", "swap_positions"}}, CardActivationTargets{}.withTargetUnit(big).withSwapTargetUnit(small));
    EXPECT_EQ(big->position, Position(10, 10));
    // The position is the middle of the unit, so at (10, 10) it covers rows and columns 9 to 11.
    for (int row = 9; row <= 11; ++row) {
        for (int col = 9; col <= 11; ++col) {
            const auto it = state->unitsByCell.find(Position(row, col));
            ASSERT_NE(it, state->unitsByCell.end()) << row << "," << col;
            EXPECT_EQ(it->second, big);
        }
    }
    EXPECT_EQ(state->unitsByCell.find(Position(3, 3))->second, small);
    // Two corner cells of the old footprint stand for the rest: they must be empty, while the
    // middle now holds the small unit.
    EXPECT_FALSE(state->unitsByCell.contains(Position(2, 2)));
    EXPECT_FALSE(state->unitsByCell.contains(Position(4, 4)));
    // Nine cells for the big unit and one for the small one. A higher number would mean that cells
    // of an old footprint were left behind.
    EXPECT_EQ(state->unitsByCell.size(), 10u);
}

TEST_F(SpecialSpellEffectsTest, SwapFizzlesWhenATargetIsMissingGoneOrHasNoRoom) {
    auto a = unit("A", Player::player1, {2, 2});
    auto b = unit("B", Player::player2, {9, 9});
    // Only one of the two units is given, which is reported as missing and not as removed.
    effect({{"effect", "swap_positions"}}, CardActivationTargets{}.withTargetUnit(a));
    state->removeUnit(b);
    effect({{"effect", "swap_positions"}}, CardActivationTargets{}.withTargetUnit(a).withSwapTargetUnit(b));
    // A 3 x 3 unit cannot go to a corner cell.
    auto big = unit("Big", Player::player2, {7, 7}, 10, [](CardModel& card) {
        card.stats->width = 3;
        card.stats->height = 3;
    });
    // With its middle at (0, 0) the big unit would need row -1 and column -1. The small unit would
    // fit in its place, but the swap happens for both or for neither.
    auto corner = unit("Corner", Player::player1, {0, 0});
    effect({{"effect", "swap_positions"}}, CardActivationTargets{}.withTargetUnit(big).withSwapTargetUnit(corner));
    EXPECT_EQ(state->messages, (std::vector<std::string>{"  → Planar Swap fizzled (missing targets)",
                                                         "  → Planar Swap fizzled (target removed)",
                                                         "  → Planar Swap fizzled (no room)"}));
    EXPECT_EQ(a->position, Position(2, 2));
    EXPECT_EQ(big->position, Position(7, 7));
    EXPECT_EQ(corner->position, Position(0, 0));
    // A swap that fizzles must not cost the unit its attack either.
    EXPECT_FALSE(a->hasAttacked);
}

// --- Socket destruction ---

TEST_F(SpecialSpellEffectsTest, DestroyingASocketDiscardsItAndRaisesTheEventAfterTheRefresh) {
    auto socket = editableCard("ember_socket");
    socket->name = "Ember Socket";
    socket->type = "zerith_socket";
    // The card is put in the hand first and socketed from there, as the following call expects.
    state->player2.hand.push_back(socket);
    ASSERT_TRUE(state->player2.socketCard(socket, 2, 1));
    // Both callbacks write to the same list, which is how their order can be checked and not just
    // that they ran.
    std::vector<std::string> events;
    executor.onStateChanged = [&events] { events.push_back("refresh"); };
    executor.onSocketDestroyed = [&events](const CardModelPtr& card, Player owner, Player destroyer) {
        events.push_back(card->id + " " + std::string(toString(owner)) + " by " + std::string(toString(destroyer)));
    };
    effect({{"effect", "destroy_zerith_socket"}}, CardActivationTargets{}.withTargetSocket(Player::player2, 2));
    EXPECT_FALSE(state->player2.socketSlots[2]);
    EXPECT_EQ(idsOf(state->player2.discardPile), (std::vector<std::string>{"ember_socket"}));
    // The refresh comes first, so whoever hears of the destroyed socket already finds the slot
    // empty on screen. The event names the owner and the destroyer separately.
    EXPECT_EQ(events, (std::vector<std::string>{"refresh", "ember_socket player2 by player1"}));
    EXPECT_EQ(state->messages, (std::vector<std::string>{"  → Destroyed Ember Socket from Two's Zerith Socket!"}));
    EXPECT_TRUE(logged("[SpellEffect] destroy_zerith_socket: Destroyed Ember Socket from slot 2"));
}

TEST_F(SpecialSpellEffectsTest, DestroyingASocketFizzlesWithoutATargetOrACard) {
    // Without a socket target nothing is told to the players and only the log has a line, so three
    // casts give two messages.
    effect({{"effect", "destroy_zerith_socket"}});
    effect({{"effect", "destroy_zerith_socket"}}, CardActivationTargets{}.withTargetSocket(Player::player2, 1));
    // A slot number beyond the last slot is handled like an empty slot.
    effect({{"effect", "destroy_zerith_socket"}}, CardActivationTargets{}.withTargetSocket(Player::player2, 9));
    EXPECT_EQ(state->messages, (std::vector<std::string>{"  → Zerith Severance fizzled (socket empty)",
                                                         "  → Zerith Severance fizzled (socket empty)"}));
    EXPECT_TRUE(logged("[SpellEffect] destroy_zerith_socket: No socket target specified"));
    EXPECT_TRUE(logged("[SpellEffect] destroy_zerith_socket: Target socket slot 1 is empty (fizzle)"));
}

// Only the first of the two slots holds a card. The empty second one gives no fizzle line, since
// the spell has already done something.
TEST_F(SpecialSpellEffectsTest, DestroyingTwoSocketsSkipsAnEmptySecondSlotSilently) {
    auto socket = editableCard("frost_socket");
    socket->name = "Frost Socket";
    state->player1.hand.push_back(socket);
    ASSERT_TRUE(state->player1.socketCard(socket, 0, 1));
    int raised = 0;
    executor.onSocketDestroyed = [&raised](const CardModelPtr&, Player, Player) { ++raised; };
    // Player 2 casts at a slot of player 1. The card must still go to the discard pile of its
    // owner and not to that of the caster.
    effect({{"effect", "destroy_two_zerith_sockets"}},
           CardActivationTargets{}.withTargetSocket(Player::player1, 0).withTargetSocket2(Player::player2, 3),
           Player::player2);
    // The event is raised per card destroyed, not per slot aimed at.
    EXPECT_EQ(raised, 1);
    EXPECT_EQ(idsOf(state->player1.discardPile), (std::vector<std::string>{"frost_socket"}));
    EXPECT_EQ(state->messages, (std::vector<std::string>{"  → Destroyed Frost Socket from One's Zerith Socket!"}));
    EXPECT_TRUE(logged("[SpellEffect] destroy_two_zerith_sockets: Destroyed Frost Socket from slot 0"));
}

} // namespace
} // namespace zd::test
