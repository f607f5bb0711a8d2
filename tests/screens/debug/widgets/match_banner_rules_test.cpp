/*
 * Checks the rules behind the match banners as plain functions: they take window sizes, phases,
 * flags and units and return sizes, texts, tones and visibility, so no widget is built here. The
 * tests are mainly tables whose rows put the inputs beside the expected results, with the row
 * named in the trace. The chip's hiding and speed tests need a real board, because hiding depends
 * on vision worked out from where units stand. The expected texts are exact, so a change of
 * wording in the rules has to be made here too.
 */
#include "screens/debug/widgets/match_banner_rules.h"

#include "game/core/models/unit_on_board.h"
#include "game/engine/setup_executor.h"
#include "game/game_state.h"
#include "game/test_board.h"
#include "game/unified/unified_game_controller.h"
#include "platform/log.h"
#include "screens/debug/debug_gameplay_state.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace zd {
namespace {

TEST(BannerScale, FollowsTheSmallerShareOfTheWindow) {
    struct Case {
        double w, h, s, width, icon, title, subtitle;
    };
    // The rows fit one rule: width is measured against 800, height against 900, and the smaller
    // share counts, held between 0.5 and 1. So 640 x 2000 gives 640 / 800 = 0.8, while 1600 x 1000
    // stops at 1 and 200 x 200 at 0.5. At 0.5 the title would come to 10 and the subtitle to 7, so
    // their 11 and 8 are floors, like the 140 of the box.
    const Case cases[] = {
        {1280, 800, 800.0 / 900, 260 * 800.0 / 900, 32, 20 * 800.0 / 900, 14 * 800.0 / 900},
        {1600, 1000, 1, 260, 36, 20, 14},
        // Half size at the smallest: the box reaches its 140-px floor.
        {400, 450, 0.5, 140, 18, 11, 8},
        {200, 200, 0.5, 140, 18, 11, 8},
        {640, 2000, 0.8, 208, 28.8, 16, 11.2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h));
        const double s = bannerScale(c.w, c.h);
        EXPECT_NEAR(s, c.s, 1e-9);
        // The sizes are worked out from the computed scale and not from the table's, so both
        // functions are checked as a chain. The tolerance is there because values such as 260 *
        // 800 / 900 have no exact binary form.
        const CenteredBannerSizes sizes = centeredBannerSizes(s);
        EXPECT_NEAR(sizes.width, c.width, 1e-9);
        EXPECT_NEAR(sizes.icon, c.icon, 1e-9);
        EXPECT_NEAR(sizes.title, c.title, 1e-9);
        EXPECT_NEAR(sizes.subtitle, c.subtitle, 1e-9);
    }
}

// The inputs are ranked. Outside setup there is no banner; hidden guidance comes next and removes
// even the waiting text; waiting comes before the sub-phase; and the sub-phase decides last, with
// everything but placeChampion asking for the castle.
TEST(SetupBanner, ChosenByPhaseFlagsAndSubPhase) {
    struct Case {
        const char* name;
        GamePhase phase;
        bool hide;
        bool waiting;
        SetupSubPhase sub;
        // Empty means that no banner is shown, which differs from a banner without text.
        std::optional<PhaseBannerText> banner;
    };
    const PhaseBannerText champion{BannerTone::cyan, "star", "Place Your CHAMPION",
                                   "Click a tile in your base (any hero unit)"};
    const PhaseBannerText castle{BannerTone::amber, "castle", "Place Your CASTLE", "Click a tile in your back row"};
    const PhaseBannerText waiting{BannerTone::blueGrey, "hourglass_empty", "Waiting for Opponent",
                                  "Opponent is placing their units..."};
    const Case cases[] = {
        {"champion first", GamePhase::setup, false, false, SetupSubPhase::placeChampion, champion},
        {"then the castle", GamePhase::setup, false, false, SetupSubPhase::placeCastle, castle},
        {"any other sub-phase asks for the castle", GamePhase::setup, false, false, SetupSubPhase::complete, castle},
        {"a networked side done with setup waits", GamePhase::setup, false, true, SetupSubPhase::complete, waiting},
        {"waiting wins over the sub-phase", GamePhase::setup, false, true, SetupSubPhase::placeChampion, waiting},
        {"hidden guidance shows none", GamePhase::setup, true, false, SetupSubPhase::placeChampion, std::nullopt},
        {"hidden guidance hides the wait too", GamePhase::setup, true, true, SetupSubPhase::complete, std::nullopt},
        {"outside setup none", GamePhase::mainPhase, false, false, SetupSubPhase::placeChampion, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The whole value is compared, so a wrong tone or icon name fails as surely as a wrong
        // text.
        EXPECT_EQ(setupBannerFor(c.phase, c.hide, c.waiting, c.sub), c.banner);
    }
}

// The remote banner passes both of its texts through unchanged and adds a tone and an icon. The
// placement banner puts the card's name into its title and has a fixed subtitle.
TEST(PhaseBanners, RemoteActingAndPlacementTexts) {
    const PhaseBannerText remote = remoteActingBannerFor(RemoteActingBanner{"Grunt is acting...", "Mira's Unit"});
    EXPECT_EQ(remote, (PhaseBannerText{BannerTone::blueGrey, "hourglass_empty", "Grunt is acting...", "Mira's Unit"}));
    EXPECT_EQ(placementBannerFor("Ember Fox"),
              (PhaseBannerText{BannerTone::green, "place", "Place Ember Fox", "Click a tile in your deployment zone"}));
}

// The rows show which input drives which result. Waiting needs both a made choice and a networked
// match, and it removes the buttons. The redraw button goes once the choice is made, even in a
// local match where KEEP HAND stays. Being able to redraw depends on Flow alone, so it is still
// true in the waiting row with 2 Flow.
TEST(MulliganBanner, StatesByFlowChoiceMatchAndSize) {
    struct Case {
        const char* name;
        int64_t flow;
        bool done;
        bool networked;
        QSizeF size;
        bool waiting, canRedraw, compact, buttons, mulliganButton;
        const char* title;
        const char* subtitle;
    };
    const char* review = "Review hand • 1⚡ to redraw";
    const char* reviewing = "Opponent is reviewing their hand...";
    // Compact needs just one side below 500: 499 x 900 and 1280 x 499 are compact, 500 x 500 is
    // not. The rows with 1 Flow can redraw, which matches the cost of 1 in the subtitle.
    const Case cases[] = {
        {"fresh hand", 3, false, false, {1280, 800}, false, true, false, true, true, "Mulligan Phase", review},
        {"no Flow greys the redraw",
         0,
         false,
         false,
         {1280, 800},
         false,
         false,
         false,
         true,
         true,
         "Mulligan Phase",
         review},
        {"networked, chosen: waiting without buttons",
         2,
         true,
         true,
         {1280, 800},
         true,
         true,
         false,
         false,
         false,
         "Waiting for Opponent",
         reviewing},
        {"local, chosen: keep only",
         2,
         true,
         false,
         {1280, 800},
         false,
         true,
         false,
         true,
         false,
         "Mulligan Phase",
         review},
        {"400 x 450 is compact", 1, false, false, {400, 450}, false, true, true, true, true, "Mulligan Phase", review},
        {"narrow only is compact",
         1,
         false,
         false,
         {499, 900},
         false,
         true,
         true,
         true,
         true,
         "Mulligan Phase",
         review},
        {"low only is compact", 1, false, false, {1280, 499}, false, true, true, true, true, "Mulligan Phase", review},
        {"500 x 500 is not", 1, false, false, {500, 500}, false, true, false, true, true, "Mulligan Phase", review},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const MulliganBannerState s = mulliganBannerState(c.flow, c.done, c.networked, c.size);
        EXPECT_EQ(s.waiting, c.waiting);
        EXPECT_EQ(s.canRedraw, c.canRedraw);
        EXPECT_EQ(s.compact, c.compact);
        EXPECT_EQ(s.showsButtons, c.buttons);
        EXPECT_EQ(s.showsMulliganButton, c.mulliganButton);
        EXPECT_EQ(s.title, c.title);
        EXPECT_EQ(s.subtitle, c.subtitle);
        EXPECT_EQ(s.tone, c.waiting ? BannerTone::blueGrey : BannerTone::purple);
    }
    // The scale is the same 0.5 that a centred banner gets at 400 x 450, but the sizes are the
    // mulligan banner's own: 24, 14 and 10, where the centred one has 18, 11 and 8.
    const MulliganBannerState small = mulliganBannerState(1, false, false, {400, 450});
    EXPECT_DOUBLE_EQ(small.scale, 0.5);
    EXPECT_DOUBLE_EQ(small.iconSize, 24);
    EXPECT_DOUBLE_EQ(small.titleSize, 14);
    EXPECT_DOUBLE_EQ(small.subtitleSize, 10);
}

// An enemy unit on row 2 and, for some cases, a unit of player 1 beside it.
struct ChipBoard {
    // Declared first because both units are placed on this board, and members are set up in the
    // order they are declared.
    std::unique_ptr<GameState> game = test::openBoard();
    UnitOnBoardPtr enemy;
    UnitOnBoardPtr own;
    // The raider stands at {2, 4}. The scout stands either next to it at {3, 4}, where it sees the
    // raider, or at {13, 10}, eleven rows away, where it does not. The scout is on the board in
    // both cases, so a test can also let it act.
    explicit ChipBoard(bool watcherBeside) {
        enemy = test::place(*game,
                            {.id = "raider", .owner = Player::player2, .position = {2, 4}, .card = [](CardModel& card) {
                                 card.name = "Raider";
                                 // This 5 is what the chip shows as "SPD 5". The scout's speed is
                                 // left alone and reads "SPD 0".
                                 card.stats->speed = 5;
                             }});
        own = test::place(*game, {.id = "scout",
                                  .owner = Player::player1,
                                  .position = watcherBeside ? Position{3, 4} : Position{13, 10},
                                  .card = [](CardModel& card) { card.name = "Scout"; }});
        // Vision is worked out once, after both units are in place. A test that moves a unit would
        // have to run this again before asking what is visible.
        game->calculateVisionForBothSides();
    }
};

// A unit is hidden when the side whose eyes are used cannot see it. That side is the human player,
// or in a watched match the player named by the vision mode. A hidden unit gives up its name, its
// owner's name and its speed together.
TEST(BattleChip, HidingAndTextsByViewer) {
    LogSilence quiet;
    struct Case {
        const char* name;
        bool watcherBeside;
        bool enemyActs;
        Player human;
        bool spectator;
        SpectatorVisionMode vision;
        bool hidden;
        const char* unit;
        const char* owner;
        std::optional<std::string> speed;
    };
    // The vision mode counts only for a spectator: the first row has showAll and still hides the
    // raider, because the viewer is playing. With the same board, a spectator on showAll sees it.
    const Case cases[] = {
        {"an unseen enemy", false, true, Player::player1, false, SpectatorVisionMode::showAll, true, "Enemy Unit",
         "Enemy", std::nullopt},
        {"a seen enemy", true, true, Player::player1, false, SpectatorVisionMode::showAll, false, "Raider", "Two",
         "SPD 5"},
        {"one's own unit is never hidden", false, false, Player::player1, false, SpectatorVisionMode::showAll, false,
         "Scout", "One", "SPD 0"},
        {"a watched match showing all never hides", false, true, Player::player1, true, SpectatorVisionMode::showAll,
         false, "Raider", "Two", "SPD 5"},
        {"watching through player 1's eyes hides", false, true, Player::player1, true,
         SpectatorVisionMode::player1Vision, true, "Enemy Unit", "Enemy", std::nullopt},
        {"watching through the owner's eyes shows", false, true, Player::player1, true,
         SpectatorVisionMode::player2Vision, false, "Raider", "Two", "SPD 5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChipBoard board(c.watcherBeside);
        if (c.watcherBeside) {
            // Makes sure the scout really sees the raider. Without this, a fault in the board's
            // vision would look like a fault in the chip.
            ASSERT_TRUE(board.game->isVisibleTo(board.enemy->position, Player::player1));
        }
        const UnitOnBoard& unit = c.enemyActs ? *board.enemy : *board.own;
        const BattleChipInfo info =
            battleChipInfo(*board.game, unit, c.human, c.spectator, c.vision, /*battleIndex=*/0, /*length=*/4);
        // The battle index counts from zero and the text from one, so index 0 of 4 reads 1/4.
        EXPECT_EQ(info.progress, "BATTLE PHASE (1/4)");
        EXPECT_EQ(info.hidden, c.hidden);
        EXPECT_EQ(info.unitText, c.unit);
        EXPECT_EQ(info.ownerText, c.owner);
        EXPECT_EQ(info.speedText, c.speed);
    }
}

TEST(BattleChip, ShowsTheSpeedTheUnitHasNow) {
    LogSilence quiet;
    ChipBoard board(false);
    // The layer comes back by reference, so these writes change the unit itself. Item and socket
    // each add 1.
    StatLayer& items = board.own->layer(StatLayerId::item);
    items.speed = 1;
    board.own->layer(StatLayerId::socket).speed = 1;
    const BattleChipInfo info = battleChipInfo(*board.game, *board.own, Player::player1, false,
                                               SpectatorVisionMode::showAll, /*battleIndex=*/0, /*length=*/4);
    EXPECT_EQ(info.speedText, "SPD " + std::to_string(board.own->effectiveSpeedWithItems()));
    // The text was compared with the unit's own total above; this pins that total to the base
    // speed plus 1 from the item and 1 from the socket, so the two cannot agree on a wrong number.
    EXPECT_EQ(board.own->effectiveSpeedWithItems(), board.own->speed + 2);
}

// The chip ends 8 px left of the action panel and starts 8 px from the top: with a body of 1280, a
// panel of 200 and a chip of 200, its left edge is 1280 - 208 - 200 = 872.
TEST(BattleChip, KeepsTheTopRightCornerClearOfTheActionPanel) {
    struct Case {
        const char* name;
        QSizeF body;
        double actionPanel;
        QPointF topLeft;
    };
    // A 200 x 50 chip.
    const Case cases[] = {
        {"1280 x 800, a 200 px action panel", {1280, 800}, 200, {1280 - 208 - 200, 8}},
        {"1920 x 1080, a 300 px action panel", {1920, 1080}, 300, {1920 - 308 - 200, 8}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QPointF at = battleChipPosition(c.body, QSizeF(200, 50), c.actionPanel);
        EXPECT_NEAR(at.x(), c.topLeft.x(), 1e-9);
        EXPECT_NEAR(at.y(), c.topLeft.y(), 1e-9);
    }
}

TEST(TargetingStrip, LayoutByWidth) {
    struct Case {
        double width;
        double panel;
        bool compact;
        double stripWidth;
        double icon, text, count, cancel;
        const char* cancelLabel;
    };
    // The strip takes what the action panel leaves: 1280 - 200 = 1080. The type sizes fit a share
    // of width / 800, at most 1: at 600 that is 0.75, so the icon is 20 * 0.75 = 15. Floors of 12,
    // 9, 8 and 8 catch the small ones; at 580 the count would be 7.975 and becomes 8. The compact
    // form is on at 580 and off at 600.
    const Case cases[] = {
        {1280, 200, false, 1080, 20, 14, 11, 12, "CANCEL"},
        {600, 150, false, 450, 15, 10.5, 8.25, 9, "CANCEL"},
        {580, 145, true, 435, 14.5, 10.15, 8, 8.7, "X"},
        {300, 80, true, 220, 12, 9, 8, 8, "X"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        const TargetingStripLayout layout = targetingStripLayout(c.width, c.panel);
        EXPECT_EQ(layout.compact, c.compact);
        EXPECT_DOUBLE_EQ(layout.width, c.stripWidth);
        EXPECT_NEAR(layout.iconSize, c.icon, 1e-9);
        EXPECT_NEAR(layout.textSize, c.text, 1e-9);
        EXPECT_NEAR(layout.countSize, c.count, 1e-9);
        EXPECT_NEAR(layout.cancelSize, c.cancel, 1e-9);
        EXPECT_EQ(layout.cancelLabel, c.cancelLabel);
    }
    EXPECT_EQ(targetingStripText(TargetingKind::spell, "Fireball", false), "TARGETING: Fireball");
    EXPECT_EQ(targetingStripText(TargetingKind::battleAbility, "Archer", false), "BATTLE ABILITY: Archer");
    // The compact text is the bare name, so a spell and a battle ability can no longer be told
    // apart by it.
    EXPECT_EQ(targetingStripText(TargetingKind::spell, "Fireball", true), "Fireball");
    EXPECT_EQ(targetingStripText(TargetingKind::battleAbility, "Archer", true), "Archer");
    EXPECT_EQ(validCountText(3), "3 valid");
    // Zero is spelled out like any other count and does not give an empty text.
    EXPECT_EQ(validCountText(0), "0 valid");
}

TEST(ZerithShift, ContentByHalfAndCycle) {
    struct Case {
        bool sun;
        int64_t turn;
        std::string_view icon;
        const char* phase;
        const char* cycle;
    };
    // The half comes from the flag and the cycle from the turn. The rows fit (turn - 1) / 6 + 1 in
    // whole numbers: turn 4 gives 0 + 1 = 1, turns 7 and 10 give 1 + 1 = 2, and turn 13 gives 2 +
    // 1 = 3. A cycle's number therefore goes up with the shift to the Sun.
    for (const Case& c : {Case{false, 4, "nightlight_round", "MOON PHASE", "Cycle 1 begins"},
                          Case{true, 7, "wb_sunny", "SUN PHASE", "Cycle 2 begins"},
                          Case{false, 10, "nightlight_round", "MOON PHASE", "Cycle 2 begins"},
                          Case{true, 13, "wb_sunny", "SUN PHASE", "Cycle 3 begins"}}) {
        SCOPED_TRACE(c.turn);
        const ZerithShiftContent content = zerithShiftContent(c.sun, c.turn);
        EXPECT_EQ(content.title, "✦ ZERITH SHIFT ✦");
        EXPECT_EQ(content.icon, c.icon);
        EXPECT_EQ(content.phaseText, c.phase);
        EXPECT_EQ(content.cycleText, c.cycle);
    }
    struct Frame {
        double t, opacity, scale;
    };
    // Opacity follows t and scale runs from 0.5 to 1, so t = 0.5 gives 0.5 and 0.75. Past the end
    // both stay at 1, as the row with t = 2 checks.
    for (const Frame& f : {Frame{0, 0, 0.5}, Frame{0.5, 0.5, 0.75}, Frame{1, 1, 1}, Frame{2, 1, 1}}) {
        const ShiftEntryFrame frame = zerithShiftEntry(f.t);
        EXPECT_DOUBLE_EQ(frame.opacity, f.opacity) << f.t;
        EXPECT_DOUBLE_EQ(frame.scale, f.scale) << f.t;
    }
}

} // namespace
} // namespace zd
