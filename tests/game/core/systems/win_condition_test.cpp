/*
 * Checks when a match ends and who wins it, from nothing but a list of player states. Each test
 * builds sides, lowers the hit points of a champion or castle, and passes the sides to check,
 * which hands their states on in the same order. That order matters: it decides whose defeat is
 * named as the reason and which member of the surviving team is the winner. The last test looks at
 * the castle rule of a single player state.
 */
#include "game/core/systems/win_condition.h"

#include "game/core/models/player_state.h"
#include "game/core/models/unit_on_board.h"
#include "support/test_cards.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace zd {
namespace {

// A player state with chained setters for its two key units. Neither unit exists until its setter
// is called, and a side without them counts as standing.
struct Side {
    PlayerState state;

    // Without a team the options keep their defaults. The tests lean on these: Blue and Red then
    // oppose each other, while an ally given team 0 shares player1's team.
    Side(Player player, const std::string& name, std::optional<int64_t> team = std::nullopt)
        : state(test::plainCard("champion"), {}, player, name,
                team ? PlayerStateOptions().withTeamId(*team) : PlayerStateOptions()) {}

    Side& withChampionHp(int64_t hp) {
        state.championUnit =
            std::make_shared<UnitOnBoard>(test::plainCard("champion"), "c", state.player, Position(0, 0));
        state.championUnit->currentHp = hp;
        return *this;
    }
    Side& withCastleHp(int64_t hp) {
        state.castleUnit = std::make_shared<UnitOnBoard>(test::plainCard("castle"), "k", state.player, Position(1, 1));
        state.castleUnit->currentHp = hp;
        return *this;
    }
};

// Only pointers are collected, so the sides must outlive the call, and a change to a side is seen
// by the next check. An empty brace list gives an empty vector.
GameOverResult check(std::initializer_list<const Side*> sides) {
    std::vector<const PlayerState*> states;
    for (const Side* side : sides) {
        states.push_back(&side->state);
    }
    return checkGameOverForPlayers(states);
}

TEST(WinConditionTest, AFallenChampionGivesTheOtherTeamTheVictory) {
    Side blue(Player::player1, "Blue");
    Side red(Player::player2, "Red");
    blue.withChampionHp(4);
    red.withChampionHp(0);
    EXPECT_EQ(check({&blue, &red}), GameOverResult::victory(Player::player1, "Red's Champion was defeated!"));
}

TEST(WinConditionTest, ADestroyedCastleLosesTooButTheChampionIsNamedFirst) {
    Side blue(Player::player1, "Blue");
    Side red(Player::player2, "Red");
    red.withCastleHp(0);
    EXPECT_EQ(check({&blue, &red}), GameOverResult::victory(Player::player1, "Red's Castle was destroyed!"));

    // The castle is still at 0, so both causes now hold and the champion's must win. The value -3
    // also shows that damage past zero counts as a defeat.
    red.withChampionHp(-3);
    EXPECT_EQ(check({&blue, &red}), GameOverResult::victory(Player::player1, "Red's Champion was defeated!"));
}

TEST(WinConditionTest, AChampionTakenOffTheBoardHasFallenWhateverItsHitPoints) {
    struct Case {
        int64_t hp;
        bool leftBoard;
        bool over;
    };
    // Two hit points off the board lose, zero on the board loses, and two on the board is the
    // control that plays on.
    for (const Case& c : std::vector<Case>{{2, true, true}, {0, false, true}, {2, false, false}}) {
        SCOPED_TRACE(std::to_string(c.hp) + (c.leftBoard ? " off the board" : " on the board"));
        Side blue(Player::player1, "Blue");
        Side red(Player::player2, "Red");
        blue.withChampionHp(4);
        red.withChampionHp(c.hp);
        // Setting the flag is enough, since the check sees player states and no board.
        red.state.championUnit->hasLeftBoard = c.leftBoard;
        EXPECT_EQ(check({&blue, &red}), c.over
                                            ? GameOverResult::victory(Player::player1, "Red's Champion was defeated!")
                                            : GameOverResult::notOver());
    }
}

TEST(WinConditionTest, BothSidesFallingAtOnceIsADraw) {
    Side blue(Player::player1, "Blue");
    Side red(Player::player2, "Red");
    // The sides fall by different causes, castle and champion, and it is still a draw.
    blue.withCastleHp(0);
    red.withChampionHp(0);
    const GameOverResult result = check({&blue, &red});
    EXPECT_TRUE(result.isGameOver);
    EXPECT_EQ(result.winner, std::nullopt);
    EXPECT_EQ(result.reason, "All remaining sides were defeated simultaneously!");
    EXPECT_EQ(result, GameOverResult::draw());
}

TEST(WinConditionTest, ATeamStandsWhileOneOfItsMembersStands) {
    Side blue(Player::player1, "Blue");
    Side red(Player::player2, "Red", 1);
    Side amber(Player::player3, "Amber", 1);
    red.withChampionHp(0);
    EXPECT_EQ(check({&blue, &red, &amber}), GameOverResult::notOver());

    // Now both members of team 1 have fallen, Red by champion and Amber by castle, which leaves
    // Blue as the last team.
    amber.withCastleHp(0);
    // The reason is the first defeat in list order.
    EXPECT_EQ(check({&blue, &red, &amber}), GameOverResult::victory(Player::player1, "Red's Champion was defeated!"));
}

TEST(WinConditionTest, TheWinnerIsTheFirstStandingMemberOfTheLastTeam) {
    Side blue(Player::player1, "Blue", 0);
    Side red(Player::player2, "Red", 1);
    Side teal(Player::player3, "Teal", 1);
    // Red and Teal both stand in team 1; Red comes first in the list, so player2 is the winner.
    blue.withChampionHp(0);
    EXPECT_EQ(check({&blue, &red, &teal}), GameOverResult::victory(Player::player2, "Blue's Champion was defeated!"));
}

TEST(WinConditionTest, MatchesThatGoOn) {
    Side blue(Player::player1, "Blue");
    Side red(Player::player2, "Red");
    // Nothing placed yet: every side stands.
    EXPECT_EQ(check({&blue, &red}), GameOverResult::notOver());
    // One hit point is the lowest value at which a unit still stands.
    blue.withChampionHp(1).withCastleHp(1);
    red.withChampionHp(7);
    const GameOverResult result = check({&blue, &red});
    EXPECT_FALSE(result.isGameOver);
    EXPECT_EQ(result.winner, std::nullopt);
    EXPECT_EQ(result.reason, std::nullopt);

    // One team only never ends, whatever the hit points.
    Side ally(Player::player2, "Ally", 0);
    // Both champions are down, yet no opposing team is in the list, so this is neither a victory
    // nor a draw.
    blue.withChampionHp(0);
    ally.withChampionHp(0);
    EXPECT_EQ(check({&blue, &ally}), GameOverResult::notOver());
    EXPECT_EQ(check({&blue}), GameOverResult::notOver());
    EXPECT_EQ(check({}), GameOverResult::notOver());
}

TEST(WinConditionTest, CastleDestroyedNeedsACastleBelowOneHp) {
    Side blue(Player::player1, "Blue");
    // A side that never had a castle has not lost one; the missing unit must read as false.
    EXPECT_FALSE(blue.state.castleDestroyed());
    blue.withCastleHp(1);
    EXPECT_FALSE(blue.state.castleDestroyed());
    blue.state.castleUnit->currentHp = 0;
    EXPECT_TRUE(blue.state.castleDestroyed());
}

} // namespace
} // namespace zd
