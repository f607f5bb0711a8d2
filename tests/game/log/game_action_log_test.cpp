/*
 * Checks the log of match actions: how entries are worded, whom they name as the actor, and when
 * listeners hear of them. The wording depends on the viewing side and the two player names, so the
 * tests set these before they log. The log turns the side flag of an entry into an actor such as
 * You, Enemy, P1 or a name and builds the message around it. Socket entries also use the viewing
 * side to decide whether the card may be named. Entries are read back in the order they were
 * written, and a Qt signal announces each one.
 */
#include "game/log/game_action_log.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <iterator>

namespace zd {
namespace {

// Copies the newest entry out, so the result does not depend on the list it was read from. back()
// needs at least one entry, so something must have been logged before the call.
GameAction last(const GameActionLog& log) { return log.actions().back(); }

CardModelPtr makeCard(const std::string& name) {
    auto card = std::make_shared<CardModel>();
    card->id = name;
    card->name = name;
    return card;
}

TEST(GameActionLogTest, ActorTextFollowsNamesThenViewingSide) {
    struct Case {
        std::optional<Player> viewing;
        std::optional<std::string> name1, name2;
        std::string player1Actor, player2Actor;
    };
    // Two known names win over the viewing side: with player2 viewing, Ada and Bo stay Ada and Bo
    // and do not become Enemy and You. If either name is absent, the viewing side decides, and
    // without a viewing side P1 and P2 remain.
    const Case cases[] = {
        {std::nullopt, std::nullopt, std::nullopt, "P1", "P2"},
        {Player::player1, std::nullopt, std::nullopt, "You", "Enemy"},
        {Player::player2, std::nullopt, std::nullopt, "Enemy", "You"},
        // A third side is never player1 nor player2: everyone is the enemy.
        {Player::player3, std::nullopt, std::nullopt, "Enemy", "Enemy"},
        {Player::player2, "Ada", "Bo", "Ada", "Bo"},
        {std::nullopt, "Ada", "Bo", "Ada", "Bo"},
        // Names count only when both are known.
        {Player::player1, "Ada", std::nullopt, "You", "Enemy"},
        {std::nullopt, std::nullopt, "Bo", "P1", "P2"},
    };
    for (const auto& c : cases) {
        GameActionLog log;
        log.setViewingPlayer(c.viewing);
        log.setPlayer1Name(c.name1);
        log.setPlayer2Name(c.name2);
        SCOPED_TRACE(c.player1Actor + "/" + c.player2Actor);
        EXPECT_EQ(log.actorText(true), c.player1Actor);
        EXPECT_EQ(log.actorText(false), c.player2Actor);
    }
}

TEST(GameActionLogTest, EntryTexts) {
    GameActionLog log;
    // The reader is player2 and no names are set, so below a false side flag reads as You and a
    // true one as Enemy.
    log.setViewingPlayer(Player::player2);

    const auto wolf = makeCard("Ember Wolf");
    log.logSummon("Ember Wolf", "(3, 4)", false, wolf);
    EXPECT_EQ(last(log).category, ActionCategory::summon);
    EXPECT_EQ(last(log).card, wolf);
    EXPECT_EQ(last(log).message, "You summoned Ember Wolf");
    EXPECT_EQ(last(log).details, "at (3, 4)");
    EXPECT_FALSE(last(log).isPlayer1);

    log.logSummon("Ember Wolf", "(3, 4)", true, nullptr);
    EXPECT_EQ(last(log).message, "Enemy summoned Ember Wolf");

    log.logSpell("Frost Nova", std::string("Ember Wolf"), true, nullptr);
    EXPECT_EQ(last(log).category, ActionCategory::spell);
    EXPECT_EQ(last(log).message, "Enemy cast Frost Nova");
    EXPECT_EQ(last(log).details, "on Ember Wolf");
    log.logSpell("Frost Nova", std::nullopt, true, nullptr);
    // Without a target the details are absent; they are not an empty string or a lone "on".
    EXPECT_FALSE(last(log).details.has_value());

    // From here to the effect entry the messages name the units or repeat the given text, without
    // an actor. The side flag then shows only in isPlayer1.
    log.logMovement("Ember Wolf", "(3, 4)", "(4, 4)", false, nullptr);
    EXPECT_EQ(last(log).category, ActionCategory::movement);
    EXPECT_EQ(last(log).message, "Ember Wolf moved");
    EXPECT_EQ(last(log).details, "(3, 4) → (4, 4)");

    log.logAttack("Ember Wolf", "Stone Golem", false, nullptr);
    EXPECT_EQ(last(log).category, ActionCategory::attack);
    EXPECT_EQ(last(log).message, "Ember Wolf attacks Stone Golem");
    EXPECT_FALSE(last(log).details.has_value());

    log.logDeath("Stone Golem", true, nullptr);
    EXPECT_EQ(last(log).category, ActionCategory::death);
    EXPECT_EQ(last(log).message, "Stone Golem was destroyed");
    EXPECT_TRUE(last(log).isPlayer1);

    log.logEffect("Stone Golem is stunned", true, nullptr);
    EXPECT_EQ(last(log).category, ActionCategory::effect);
    EXPECT_EQ(last(log).message, "Stone Golem is stunned");

    log.logFlowChange(2, false);
    EXPECT_EQ(last(log).category, ActionCategory::flow);
    EXPECT_EQ(last(log).message, "You gained 2 Flow");

    // The amount keeps its sign and the verb does not change, so a change of -1 reads as "gained
    // -1". The card is an optional last argument, left out in the call before.
    log.logFlowChange(-1, true, wolf);
    EXPECT_EQ(last(log).message, "Enemy gained -1 Flow");
    EXPECT_EQ(last(log).card, wolf);

    log.logVictory("Bo", "Castle destroyed");
    EXPECT_EQ(last(log).category, ActionCategory::victory);
    EXPECT_EQ(last(log).message, "Bo wins!");
    EXPECT_EQ(last(log).details, "Castle destroyed");
    // The call gets a winner's name but no side. The flag comes out true here, with no names set
    // that Bo could be matched against.
    EXPECT_TRUE(last(log).isPlayer1);
    // One entry per call: two summons, two spells, a movement, an attack, a death, an effect, two
    // flow changes and a victory make 11.
    EXPECT_EQ(log.actions().size(), 11u);
}

TEST(GameActionLogTest, FlowChangeWithNames) {
    GameActionLog log;
    log.setViewingPlayer(Player::player2);
    log.setPlayer1Name("Ada");
    log.setPlayer2Name("Bo");
    // By side alone this reader would see Enemy; the two known names take its place.
    log.logFlowChange(3, true);
    EXPECT_EQ(last(log).message, "Ada gained 3 Flow");
}

TEST(GameActionLogTest, SocketEntriesHideCardsTheReaderMayNotSee) {
    struct Case {
        std::optional<Player> viewing;
        bool activated, isPlayer1;
        std::string message;
        bool cardAttached;
    };
    // A card set face-down is named only to the side that set it. With no viewing side the reader
    // is treated like player1: P1's card is named and P2's is hidden. Activation reveals the card,
    // so the enemy's Mirror Ward is named too.
    const Case cases[] = {
        {std::nullopt, false, true, "P1 set Mirror Ward face-down", true},
        {std::nullopt, false, false, "P2 set a card face-down", false},
        {Player::player2, false, false, "You set Mirror Ward face-down", true},
        {Player::player2, false, true, "Enemy set a card face-down", false},
        {Player::player1, false, false, "Enemy set a card face-down", false},
        {Player::player1, true, false, "Enemy activated Mirror Ward", true},
        {std::nullopt, true, false, "P2 activated Mirror Ward", true},
    };
    for (const auto& c : cases) {
        GameActionLog log;
        log.setViewingPlayer(c.viewing);
        const auto card = makeCard("Mirror Ward");
        log.logSocket("Mirror Ward", c.activated, c.isPlayer1, card);
        SCOPED_TRACE(c.message);
        EXPECT_EQ(last(log).category, ActionCategory::socket);
        EXPECT_EQ(last(log).message, c.message);
        EXPECT_EQ(last(log).isPlayer1, c.isPlayer1);
        EXPECT_FALSE(last(log).details.has_value());
        // Where the name is hidden the card pointer must be withheld as well, or the entry would
        // still give the card away.
        EXPECT_EQ(last(log).card, c.cardAttached ? card : nullptr);
    }
}

TEST(GameActionLogTest, EveryEntryNotifiesAfterItIsListed) {
    GameActionLog log;
    std::vector<size_t> sizesSeen;
    // The slot reads the size of the log while the signal is being sent, so 1, 2, 3 shows that
    // each entry was listed before its signal. Signalling first would give 0, 1, 2. A lambda
    // connected without a receiver runs directly in the emitting call, so no event loop is needed.
    QObject::connect(&log, &GameActionLog::changed, [&] { sizesSeen.push_back(log.actions().size()); });
    log.log(ActionCategory::other, "Match started");
    log.logDeath("Stone Golem", true, nullptr);
    log.logSocket("Mirror Ward", false, false, nullptr);
    EXPECT_EQ(sizesSeen, (std::vector<size_t>{1, 2, 3}));

    // Setting the view, names or cycle writes no entry.
    log.setViewingPlayer(Player::player1);
    log.setPlayer1Name("Ada");
    log.setCycle(4);
    EXPECT_EQ(sizesSeen.size(), 3u);
    EXPECT_EQ(log.cycle(), 4);
}

TEST(GameActionLogTest, ActionsIsASnapshot) {
    GameActionLog log;
    EXPECT_EQ(log.cycle(), 1);
    const auto a = makeCard("A"), b = makeCard("B");
    log.log(ActionCategory::card, "First", GameActionOptions().withCards({a, b}).withDetails("d").withIsPlayer1(false));
    // Taken between the two entries, so it must keep holding one after the second is logged.
    auto copy = log.actions();
    log.log(ActionCategory::other, "Second");
    ASSERT_EQ(copy.size(), 1u);
    EXPECT_EQ(copy[0].message, "First");
    EXPECT_EQ(copy[0].details, "d");
    EXPECT_FALSE(copy[0].isPlayer1);
    EXPECT_EQ(copy[0].cards, (std::vector{a, b}));
    // The list of cards and the single card are separate fields; filling the list leaves the
    // single one null.
    EXPECT_EQ(copy[0].card, nullptr);

    // Changing the copy must not reach the log, which still has both entries below.
    copy.clear();
    ASSERT_EQ(log.actions().size(), 2u);
    EXPECT_EQ(log.actions()[0].message, "First");
    EXPECT_EQ(log.actions()[1].message, "Second");
    // An entry logged without options counts as player1's.
    EXPECT_TRUE(log.actions()[1].isPlayer1);
}

TEST(GameActionLogTest, CategoriesHaveDistinctColours) {
    const ActionCategory all[] = {ActionCategory::card,     ActionCategory::spell,  ActionCategory::summon,
                                  ActionCategory::movement, ActionCategory::attack, ActionCategory::death,
                                  ActionCategory::effect,   ActionCategory::flow,   ActionCategory::socket,
                                  ActionCategory::victory,  ActionCategory::other};
    // Compares each pair once, since j starts past i: 11 categories give 55 comparisons. The array
    // is written by hand, so a new category is covered only once it is added there.
    for (size_t i = 0; i < std::size(all); ++i) {
        for (size_t j = i + 1; j < std::size(all); ++j) {
            EXPECT_NE(actionCategoryColor(all[i]), actionCategoryColor(all[j]))
                << toString(all[i]) << " / " << toString(all[j]);
        }
    }
    // The colour follows from the category alone, so an entry that was never logged has one too.
    GameAction entry;
    entry.category = ActionCategory::death;
    EXPECT_EQ(entry.color(), actionCategoryColor(ActionCategory::death));
    EXPECT_EQ(actionCategoryColor(ActionCategory::other), QColor(0x9E, 0x9E, 0x9E));
}

// A line taken from the rules' messages names its cells as the tile panel does.
TEST(GameActionLogTest, CellsOfTheRulesMessagesReadAsTheTilePanelNamesThem) {
    GameActionLog log;
    log.logEffect("Demon Imp summoned Sentry Ward at Position(2, 6)", false, nullptr);
    log.log(ActionCategory::movement, "Knight moved",
            GameActionOptions().withDetails(std::string("Position(4, 4) → Position(4, 6)")));
    // The word Position is dropped, and the brackets and numbers stay. This holds for messages and
    // details alike, and for both cells in one text, not only the first.
    EXPECT_EQ(log.actionAt(0).message, "Demon Imp summoned Sentry Ward at (2, 6)");
    EXPECT_EQ(log.actionAt(1).details, "(4, 4) → (4, 6)");
}

} // namespace
} // namespace zd
