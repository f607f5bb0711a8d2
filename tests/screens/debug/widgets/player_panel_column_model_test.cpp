/*
 * Checks the layout logic of the player panel column as plain data, with no widget built. A helper
 * assembles a match from joining and leaving sides, and PlayerPanelColumnModel::derive turns it
 * and a set of inputs into the viewer, the foe and ally lists, the player shown in each half and
 * the sizes of the parts. One table covers heights, spectators, teams and departures; the other
 * tests cover the blank share, the switcher's steps and the filter for one owner's socket slots.
 */
#include "screens/debug/widgets/player_panel_column_model.h"

#include "game/game_state.h"
#include "game/test_board.h"
#include "support/test_cards.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace zd {
namespace {

using P = Player;

// A side that joins the match, in side 1's team or a team of its own.
struct Joiner {
    Player player;
    // Set, the joiner shares side 1's team and so lands in the allies list; left false, it keeps
    // the team its PlayerState was built with and counts as a foe.
    bool alliedWithSide1 = false;
};

// Leavers go after the joiners are in, so a leaver can be a starting side, such as player 2, or
// one that has just joined, such as player 3 in the departed foe row.
std::unique_ptr<GameState> matchWith(const std::vector<Joiner>& joiners, std::vector<Player> leavers = {}) {
    auto state = test::openBoard(7);
    for (const Joiner& joiner : joiners) {
        PlayerState side(test::movingUnitCard("champion_" + std::to_string(static_cast<int>(joiner.player))), {},
                         joiner.player, "Joiner");
        if (joiner.alliedWithSide1) {
            // The team has to be set before the side is moved into the match below; afterwards the
            // local object no longer holds the state.
            side.teamId = state->player1.teamId;
        }
        state->addPlayer(joiner.player, std::move(side));
    }
    for (Player leaver : leavers) {
        state->removePlayer(leaver);
    }
    return state;
}

TEST(PlayerPanelColumnModel, SidesViewsAndHeights) {
    struct Case {
        std::string name;
        std::vector<Joiner> joiners;
        std::vector<Player> leavers;
        PlayerPanelColumnInputs inputs;
        // Expected.
        std::optional<Player> viewer;
        // The two flags follow the viewer: player 1's sight opposes the foe half, player 2's the
        // ally half, and with no viewer neither is opposed.
        bool foeOpposed;
        bool allyOpposed;
        std::vector<Player> foes;
        std::vector<Player> allies;
        // A plain player and not an optional, so a match with no foes still has to name one:
        // player 2.
        Player shownFoe;
        Player shownAlly;
        bool showFlow;
        bool showSockets;
        // The card's share is 1 when the sockets are hidden, as at 199, and 3 from 200 up.
        int cardFlex;
        int spacer;
    };
    // The defaults describe a person on side 1 with player 2 as the viewed foe and itself as the
    // viewed ally, so a row about height alone gives nothing else.
    auto in = [](double height, Player human = P::player1, Player enemyView = P::player2,
                 Player allyView = P::player1) {
        PlayerPanelColumnInputs inputs;
        inputs.height = height;
        inputs.humanPlayer = human;
        inputs.enemyView = enemyView;
        inputs.allyView = allyView;
        return inputs;
    };
    // The human player and both views stay at the struct's own defaults here, so the viewer a row
    // expects comes from the vision mode.
    auto watching = [](SpectatorVisionMode mode) {
        PlayerPanelColumnInputs inputs;
        inputs.height = 660;
        inputs.isSpectator = true;
        inputs.visionMode = mode;
        return inputs;
    };
    const std::vector<P> two{P::player2};
    const std::vector<P> one{P::player1};
    const std::vector<Case> cases{
        {"person on side 1, 660 high",
         {},
         {},
         in(660),
         P::player1,
         true,
         false,
         two,
         one,
         P::player2,
         P::player1,
         true,
         true,
         3,
         4},
        {"199 high: only the cards",
         {},
         {},
         in(199),
         P::player1,
         true,
         false,
         two,
         one,
         P::player2,
         P::player1,
         false,
         false,
         1,
         1},
        {"200 high: the sockets and a thin spacer",
         {},
         {},
         in(200),
         P::player1,
         true,
         false,
         two,
         one,
         P::player2,
         P::player1,
         false,
         true,
         3,
         1},
        {"250 high: the Flow too",
         {},
         {},
         in(250),
         P::player1,
         true,
         false,
         two,
         one,
         P::player2,
         P::player1,
         true,
         true,
         3,
         1},
        {"399 high: still the thin spacer",
         {},
         {},
         in(399),
         P::player1,
         true,
         false,
         two,
         one,
         P::player2,
         P::player1,
         true,
         true,
         3,
         1},
        {"400 high: the wide spacer",
         {},
         {},
         in(400),
         P::player1,
         true,
         false,
         two,
         one,
         P::player2,
         P::player1,
         true,
         true,
         3,
         4},
        {"networked client on side 2",
         {},
         {},
         in(660, P::player2),
         P::player2,
         false,
         true,
         two,
         one,
         P::player2,
         P::player1,
         true,
         true,
         3,
         4},
        {"watching everything: nothing opposed",
         {},
         {},
         watching(SpectatorVisionMode::showAll),
         std::nullopt,
         false,
         false,
         two,
         one,
         P::player2,
         P::player1,
         true,
         true,
         3,
         4},
        {"watching side 1's sight",
         {},
         {},
         watching(SpectatorVisionMode::player1Vision),
         P::player1,
         true,
         false,
         two,
         one,
         P::player2,
         P::player1,
         true,
         true,
         3,
         4},
        {"watching side 2's sight",
         {},
         {},
         watching(SpectatorVisionMode::player2Vision),
         P::player2,
         false,
         true,
         two,
         one,
         P::player2,
         P::player1,
         true,
         true,
         3,
         4},
        {"player 3 against side 1, foe view on side 2",
         {{P::player3}},
         {},
         in(660),
         P::player1,
         true,
         false,
         {P::player2, P::player3},
         one,
         P::player2,
         P::player1,
         true,
         true,
         3,
         4},
        {"player 3 against side 1, viewed",
         {{P::player3}},
         {},
         in(660, P::player1, P::player3),
         P::player1,
         true,
         false,
         {P::player2, P::player3},
         one,
         P::player3,
         P::player1,
         true,
         true,
         3,
         4},
        {"player 4 allied with side 1, viewed",
         {{P::player4, true}},
         {},
         in(660, P::player1, P::player2, P::player4),
         P::player1,
         true,
         false,
         two,
         {P::player1, P::player4},
         P::player2,
         P::player4,
         true,
         true,
         3,
         4},
        {"an ally view on a foe falls back to side 1",
         {{P::player3}},
         {},
         in(660, P::player1, P::player2, P::player3),
         P::player1,
         true,
         false,
         {P::player2, P::player3},
         one,
         P::player2,
         P::player1,
         true,
         true,
         3,
         4},
        {"a departed foe view shows the first remaining foe",
         {{P::player3}, {P::player5}},
         {P::player3},
         in(660, P::player1, P::player3),
         P::player1,
         true,
         false,
         {P::player2, P::player5},
         one,
         P::player2,
         P::player1,
         true,
         true,
         3,
         4},
        {"side 2 gone: the first foe left",
         {{P::player5}},
         {P::player2},
         in(660),
         P::player1,
         true,
         false,
         {P::player5},
         one,
         P::player5,
         P::player1,
         true,
         true,
         3,
         4},
        {"no foe at all: side 2 stands in",
         {},
         {P::player2},
         in(660),
         P::player1,
         true,
         false,
         {},
         one,
         P::player2,
         P::player1,
         true,
         true,
         3,
         4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto state = matchWith(c.joiners, c.leavers);
        const auto model = PlayerPanelColumnModel::derive(*state, c.inputs);
        EXPECT_EQ(model.viewer, c.viewer);
        EXPECT_EQ(model.foeOpposed, c.foeOpposed);
        EXPECT_EQ(model.allyOpposed, c.allyOpposed);
        EXPECT_EQ(model.foes, c.foes);
        EXPECT_EQ(model.allies, c.allies);
        EXPECT_EQ(model.shownFoe, c.shownFoe);
        EXPECT_EQ(model.shownAlly, c.shownAlly);
        EXPECT_EQ(model.showFlow, c.showFlow);
        EXPECT_EQ(model.showSockets, c.showSockets);
        EXPECT_EQ(model.cardFlex, c.cardFlex);
        EXPECT_EQ(model.spacerHeight, c.spacer);
        // The expected switchers are worked out from the expected lists: foes 2 and 3 make a
        // switcher, a lone foe or an empty list makes none.
        EXPECT_EQ(model.showFoeSwitcher(), c.foes.size() >= 2);
        EXPECT_EQ(model.showAllySwitcher(), c.allies.size() >= 2);
    }
}

TEST(PlayerPanelColumnModel, BlankShareWithoutFoeFollowsTheParts) {
    // With the only foe gone, the shown foe would still name player 2, so whether to draw a blank
    // has to be asked of hasFoe.
    auto state = matchWith({}, {P::player2});
    // The lower heights sit one below the limits of 250 and 200. At 660 the share is 6; at 249 the
    // Flow is gone and takes one share with it, leaving 5; at 199 only the card is left, with its
    // share of 1.
    for (const auto& [height, flex] : std::vector<std::pair<double, int>>{{660, 6}, {249, 5}, {199, 1}}) {
        PlayerPanelColumnInputs inputs;
        inputs.height = height;
        const auto model = PlayerPanelColumnModel::derive(*state, inputs);
        EXPECT_FALSE(model.hasFoe());
        EXPECT_EQ(model.blankFlex(), flex) << height;
    }
}

TEST(PlayerPanelColumnModel, SwitcherArithmetic) {
    // Player 4 is left out, so positions and player numbers differ: player 5 sits at index 2.
    const std::vector<P> foes{P::player2, P::player3, P::player5};
    struct Case {
        std::vector<P> list;
        P shown;
        int index;
        // Empty only for an empty list; a list of one steps back onto its own player.
        std::optional<P> left;
        std::optional<P> right;
    };
    const std::vector<Case> cases{
        {foes, P::player2, 0, P::player5, P::player3},
        {foes, P::player3, 1, P::player2, P::player5},
        {foes, P::player5, 2, P::player3, P::player2},
        // A player no longer in the list: right goes to the first, left to the last but one.
        {foes, P::player4, -1, P::player3, P::player2},
        {{P::player2, P::player3}, P::player6, -1, P::player2, P::player2},
        {{P::player2}, P::player2, 0, P::player2, P::player2},
        {{}, P::player2, -1, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.shown));
        EXPECT_EQ(PlayerPanelColumnModel::indexOf(c.list, c.shown), c.index);
        // Steps wrap at both ends: in the list of three, one left of index 0 is index 2, player 5.
        // A missing player counts from -1, so left gives -2, which wraps to index 1, player 3; in
        // a list of two it wraps to index 0.
        EXPECT_EQ(PlayerPanelColumnModel::stepFrom(c.list, c.shown, -1), c.left);
        EXPECT_EQ(PlayerPanelColumnModel::stepFrom(c.list, c.shown, +1), c.right);
    }
}

TEST(PlayerPanelColumnModel, SlotsOwnedByKeepOnlyTheOwnersSlots) {
    // Owners are interleaved and player 2's slots are out of numeric order, so the expected 3, 1
    // shows that the result keeps the order of the targets and is not sorted.
    const std::vector<ZerithSocketTarget> targets{{P::player1, 0}, {P::player2, 3}, {P::player1, 4}, {P::player2, 1}};
    EXPECT_EQ(slotsOwnedBy(targets, P::player1), (std::vector<int64_t>{0, 4}));
    EXPECT_EQ(slotsOwnedBy(targets, P::player2), (std::vector<int64_t>{3, 1}));
    EXPECT_TRUE(slotsOwnedBy(targets, P::player3).empty());
    EXPECT_TRUE(slotsOwnedBy({}, P::player1).empty());
}

} // namespace
} // namespace zd
