#include "game/core/team_colors.h"

#include "game/game_state.h"
#include "services/map_loader.h"

#include <gtest/gtest.h>

#include <memory>

namespace zd {
namespace {

const QColor kBlue(0x21, 0x96, 0xF3);
const QColor kTeal(0x00, 0x96, 0x88);
const QColor kRed(0xF4, 0x43, 0x36);
const QColor kOrange(0xFF, 0x98, 0x00);
const QColor kDeepOrange(0xFF, 0x57, 0x22);
const QColor kGrey(0x9E, 0x9E, 0x9E);

CardModelPtr championCard() {
    auto card = std::make_shared<CardModel>();
    card->id = "champion";
    card->name = "Champion";
    card->type = "unit";
    return card;
}

PlayerState side(Player player, std::optional<int64_t> team = std::nullopt) {
    return PlayerState(championCard(), {}, player, std::string(toString(player)),
                       team ? PlayerStateOptions().withTeamId(*team) : PlayerStateOptions());
}

class TeamColorsTest : public ::testing::Test {
protected:
    void SetUp() override {
        TeamColors::resetForTesting();
        MapLoader::resetForTesting();
        state = std::make_unique<GameState>(side(Player::player1), side(Player::player2),
                                            std::make_shared<SeededRandom>(1));
    }
    void TearDown() override { TeamColors::resetForTesting(); }

    UnitOnBoard unitOf(std::optional<Player> owner) { return UnitOnBoard(championCard(), "u", owner, Position(0, 0)); }

    std::unique_ptr<GameState> state;
};

TEST_F(TeamColorsTest, BeforeAnyAssignPlayerOneIsBlueAndEveryoneElseRed) {
    EXPECT_EQ(TeamColors::of(Player::player1), kBlue);
    EXPECT_EQ(TeamColors::of(Player::player2), kRed);
    EXPECT_EQ(TeamColors::of(Player::player6), kRed);
    EXPECT_EQ(TeamColors::of(std::nullopt), kGrey);
    EXPECT_EQ(TeamColors::grey(), kGrey);
    UnitOnBoard stray = unitOf(std::nullopt);
    stray.detachedTeamId = 0;
    EXPECT_EQ(TeamColors::ofUnit(stray), kGrey);
}

TEST_F(TeamColorsTest, TwoTeams) {
    TeamColors::assign(*state);
    EXPECT_EQ(TeamColors::of(Player::player1), kBlue);
    EXPECT_EQ(TeamColors::of(Player::player2), kRed);
    EXPECT_EQ(TeamColors::ofUnit(unitOf(Player::player2)), kRed);
    EXPECT_EQ(TeamColors::ofUnit(unitOf(std::nullopt)), kGrey);
}

// The person's own side is blue on every host: a Moon person's player2 and its units take the
// cool colours, player1 the warm ones, also before any colour is assigned to a side.
TEST_F(TeamColorsTest, TheOwnSideOfThisHostIsBlue) {
    TeamColors::assign(*state, Player::player2);
    EXPECT_EQ(TeamColors::of(Player::player2), kBlue);
    EXPECT_EQ(TeamColors::of(Player::player1), kRed);
    EXPECT_EQ(TeamColors::ofUnit(unitOf(Player::player2)), kBlue);
    EXPECT_EQ(TeamColors::of(Player::player5), kRed) << "a side without a colour is warm unless it is the own side";
    TeamColors::assign(*state);
    EXPECT_EQ(TeamColors::of(Player::player1), kBlue);
}

TEST_F(TeamColorsTest, AlliesOfPlayerOneGetCoolColoursAndTeamsTheColourOfTheirFirstMember) {
    state->addPlayer(Player::player4, side(Player::player4, 7));
    state->addPlayer(Player::player3, side(Player::player3, 0));
    TeamColors::assign(*state);
    EXPECT_EQ(TeamColors::of(Player::player1), kBlue);
    EXPECT_EQ(TeamColors::of(Player::player3), kTeal);
    EXPECT_EQ(TeamColors::of(Player::player2), kRed);
    EXPECT_EQ(TeamColors::of(Player::player4), kOrange);

    // Ownerless units that kept a team id take the colour of the team's first member.
    UnitOnBoard leftover = unitOf(std::nullopt);
    leftover.detachedTeamId = 0;
    EXPECT_EQ(TeamColors::ofUnit(leftover), kBlue);
    leftover.detachedTeamId = 7;
    EXPECT_EQ(TeamColors::ofUnit(leftover), kOrange);
    leftover.detachedTeamId = 99;
    EXPECT_EQ(TeamColors::ofUnit(leftover), kGrey);

    // Sides that leave lose their colours on the next assign; the others move up.
    state->removePlayer(Player::player2);
    TeamColors::assign(*state);
    EXPECT_EQ(TeamColors::of(Player::player4), kRed);
    EXPECT_EQ(TeamColors::of(Player::player2), kRed);
    leftover.detachedTeamId = 1;
    EXPECT_EQ(TeamColors::ofUnit(leftover), kGrey);
}

// Assigning again from sides that did not change keeps the colours; a change of the own side
// alone, of a team id alone or of the sides in the match is seen, and so is a reset.
TEST_F(TeamColorsTest, AnAssignSeesEveryChangeOfWhatItReads) {
    const QColor kCyan(0x00, 0xBC, 0xD4);
    TeamColors::assign(*state);
    TeamColors::assign(*state);
    EXPECT_EQ(TeamColors::of(Player::player1), kBlue);
    EXPECT_EQ(TeamColors::of(Player::player2), kRed);

    TeamColors::assign(*state, Player::player2);
    EXPECT_EQ(TeamColors::of(Player::player2), kBlue) << "the own side changed";
    EXPECT_EQ(TeamColors::of(Player::player1), kRed);

    state->player2.teamId = state->player1.teamId;
    TeamColors::assign(*state, Player::player2);
    EXPECT_EQ(TeamColors::of(Player::player1), kBlue) << "player2 joined player1's team";
    EXPECT_EQ(TeamColors::of(Player::player2), kTeal);

    state->addPlayer(Player::player5, side(Player::player5, state->player1.teamId));
    TeamColors::assign(*state, Player::player2);
    EXPECT_EQ(TeamColors::of(Player::player5), kCyan) << "a side of the team came in";

    TeamColors::resetForTesting();
    EXPECT_EQ(TeamColors::of(Player::player5), kRed);
    TeamColors::assign(*state, Player::player2);
    EXPECT_EQ(TeamColors::of(Player::player5), kCyan) << "a reset forgets what was assigned";
}

TEST_F(TeamColorsTest, ASideWithoutAStateOpposes) {
    // Player 5 is in the match but has no state, so its team is unknown.
    state->activePlayerSet.insert(Player::player5);
    TeamColors::assign(*state);
    EXPECT_EQ(TeamColors::of(Player::player5), kOrange);
}

TEST_F(TeamColorsTest, EveryOpposingSideTakesTheNextWarmColour) {
    for (Player player :
         {Player::player3, Player::player4, Player::player5, Player::player6, Player::player7, Player::player8}) {
        state->addPlayer(player, side(player, 1));
    }
    TeamColors::assign(*state);
    // Seven opposing sides: red, orange, deep orange, pink, amber, brown, yellow.
    EXPECT_EQ(TeamColors::of(Player::player2), kRed);
    EXPECT_EQ(TeamColors::of(Player::player4), kDeepOrange);
    EXPECT_EQ(TeamColors::of(Player::player8), QColor(0xFF, 0xEB, 0x3B));
}

} // namespace
} // namespace zd
