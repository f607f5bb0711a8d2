/*
 * Checks the match status panel mostly through its static builders, which turn a phase, a mode or
 * a scale into text, colours and sizes without a widget. Where the panel itself matters, a test
 * changes the shared match in place and calls setInputs() again before it reads the panel's text,
 * its sun indicator or its rendered pixels. Most cases are tables of rows, with a trace that names
 * the failing row.
 */
#include "screens/debug/widgets/game_status_panel.h"

#include "game/game_state.h"
#include "screens/debug/widgets/board_test_match.h"
#include "screens/debug/widgets/zerith_phase_indicator.h"
#include "widgets/material_colors.h"
#include "widgets/material_icons.h"
#include "widgets/widget_test_support.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace zd {
namespace {

TEST(GameStatusPanelPhase, EveryPhaseHasItsChip) {
    struct Case {
        GamePhase phase;
        const char* formatted;
        const char* chip;
        std::optional<char16_t> icon;
        QRgb ink;
    };
    using namespace MaterialColors;
    // A phase without an icon takes the neutral grey ink, while each phase with an icon has a
    // colour of its own. The formatted name and the chip text agree in all ten rows, yet they come
    // from two functions and are checked separately.
    const Case cases[] = {
        {GamePhase::mulligan, "MULLIGAN", "MULLIGAN", MaterialIcons::swapHoriz, teal.shade(200)},
        {GamePhase::setup, "SETUP", "SETUP", MaterialIcons::gridOn, blue.shade(200)},
        {GamePhase::standbyPhase, "STANDBY PHASE", "STANDBY PHASE", std::nullopt, grey.shade(300)},
        {GamePhase::drawPhase, "DRAW PHASE", "DRAW PHASE", std::nullopt, grey.shade(300)},
        {GamePhase::mainPhase, "MAIN PHASE", "MAIN PHASE", MaterialIcons::sportsMartialArts, green.shade(200)},
        {GamePhase::preCombatPhase, "PRE COMBAT PHASE", "PRE COMBAT PHASE", std::nullopt, grey.shade(300)},
        {GamePhase::battlePhase, "BATTLE PHASE", "BATTLE PHASE", MaterialIcons::bolt, red.shade(200)},
        {GamePhase::postCombatPhase, "POST COMBAT PHASE", "POST COMBAT PHASE", std::nullopt, grey.shade(300)},
        {GamePhase::endPhase, "END PHASE", "END PHASE", std::nullopt, grey.shade(300)},
        {GamePhase::gameOver, "GAME OVER", "GAME OVER", MaterialIcons::emojiEvents, amber.shade(200)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.formatted);
        EXPECT_EQ(GameStatusPanel::formatPhase(c.phase), c.formatted);
        const auto chip = GameStatusPanel::buildPhaseChip(c.phase);
        EXPECT_EQ(chip.text.toStdString(), c.chip);
        EXPECT_EQ(chip.icon, c.icon);
        EXPECT_EQ(chip.ink.rgba(), c.ink);
        // Alpha may be stored in whole steps, so an exact comparison could fail: 0.3 in eight bits
        // is 77 / 255, about 0.302.
        EXPECT_NEAR(chip.border.alphaF(), 0.3, 0.01);
        EXPECT_NEAR(chip.background.alphaF(), 0.6, 0.01);
    }
}

TEST(GameStatusPanelTurn, TurnCycleAndHalfFollowTheTurnNumber) {
    struct Case {
        int64_t turn;
        bool compact;
        const char* turnText;
        const char* cycleText;
        bool sun;
    };
    // The rows fit a cycle of six turns, three with the sun and three without. Turn 6 gives (6 -
    // 1) / 6 + 1 = 1 in whole numbers, and turn 7 gives 6 / 6 + 1 = 2 and brings back the sun.
    // Compact mode empties the cycle text, but the indicator still follows the turn.
    const Case cases[] = {
        {1, false, "TURN 1", "CYCLE 1", true},  {3, false, "TURN 3", "CYCLE 1", true},
        {4, false, "TURN 4", "CYCLE 1", false}, {6, false, "TURN 6", "CYCLE 1", false},
        {7, false, "TURN 7", "CYCLE 2", true},  {4, true, "TURN 4", "", false},
    };
    test::GridMatch match;
    GameStatusPanel panel;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.turn);
        match.game->turnNumber = c.turn;
        panel.setInputs(match.game, GameStatusMode::playerVsAi, Player::player1, 1.0, c.compact);
        EXPECT_EQ(panel.turnText().toStdString(), c.turnText);
        EXPECT_EQ(panel.cycleText().toStdString(), c.cycleText);
        EXPECT_EQ(panel.indicator().isSunPhase(), c.sun);
    }
}

TEST(GameStatusPanelMode, TheModeLineFollowsModeAndTurnOwner) {
    struct Case {
        const char* name;
        GameStatusMode mode;
        std::optional<Player> local;
        Player current;
        GameStatusPanel::ModeLineKind kind;
        const char* text;
        QRgb ink;
        // Rows that leave this out play in the main phase; the phase matters just to the two rows
        // around the mulligan.
        GamePhase phase = GamePhase::mainPhase;
    };
    using Kind = GameStatusPanel::ModeLineKind;
    using namespace MaterialColors;
    // Against the computer the line depends on whether the current player is the local one. With
    // no local player nothing can match, so the computer's text appears even for player 1.
    // Networked play shows the owner's name in capitals, and the watched and story rows keep their
    // fixed text although player 2 is to move.
    const Case cases[] = {
        {"person's turn", GameStatusMode::playerVsAi, Player::player1, Player::player1, Kind::turnOwner, "YOUR TURN",
         green.primary()},
        {"computer's turn", GameStatusMode::playerVsAi, Player::player1, Player::player2, Kind::turnOwner,
         "AI THINKING...", orange.primary()},
        // The mulligan is the person's decision, whoever holds the current-player mark.
        {"person's mulligan", GameStatusMode::playerVsAi, Player::player1, Player::player2, Kind::turnOwner,
         "YOUR TURN", green.primary(), GamePhase::mulligan},
        {"computer's turn after the mulligan", GameStatusMode::playerVsAi, Player::player1, Player::player2,
         Kind::turnOwner, "AI THINKING...", orange.primary(), GamePhase::setup},
        {"no local player", GameStatusMode::playerVsAi, std::nullopt, Player::player1, Kind::turnOwner,
         "AI THINKING...", orange.primary()},
        {"own networked turn", GameStatusMode::multiplayer, Player::player1, Player::player1, Kind::turnOwner,
         "ALICE'S TURN", green.primary()},
        {"peer's networked turn", GameStatusMode::multiplayer, Player::player1, Player::player2, Kind::turnOwner,
         "BOB'S TURN", orange.primary()},
        {"watched", GameStatusMode::aiVsAi, std::nullopt, Player::player2, Kind::spectating, "SPECTATING",
         lightBlue.shade(300)},
        {"story", GameStatusMode::storyMode, Player::player1, Player::player2, Kind::storyBadge, "STORY MODE", white},
    };
    test::GridMatch match;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        match.game->currentPlayer = c.current;
        match.game->phase = c.phase;
        const auto line = GameStatusPanel::buildModeStatus(*match.game, c.mode, c.local);
        EXPECT_EQ(line.kind, c.kind);
        EXPECT_EQ(line.text.toStdString(), c.text);
        EXPECT_EQ(line.ink.rgba(), c.ink);
    }
    // The text passed last is shown as given and replaces the wording that would otherwise be
    // built.
    EXPECT_EQ(GameStatusPanel::buildTurnOwner(true, Qt::green, "X", QStringLiteral("MINE")).text, "MINE");
}

TEST(GameStatusPanelMode, OnceTheMatchIsOverNobodysTurnIsShown) {
    test::GridMatch match;
    match.game->phase = GamePhase::gameOver;
    GameStatusPanel panel;
    // The real height for this scale is needed because the pixel check below looks at the bottom
    // quarter of the image, under the chip.
    panel.resize(220, GameStatusPanel::heightFor(1.0, false));
    for (const Player current : {Player::player1, Player::player2}) {
        match.game->currentPlayer = current;
        for (const GameStatusMode mode : {GameStatusMode::playerVsAi, GameStatusMode::multiplayer}) {
            panel.setInputs(match.game, mode, Player::player1, 1.0, false);
            EXPECT_FALSE(panel.currentModeLine().has_value());
            EXPECT_EQ(panel.currentChip()->text, "GAME OVER");
        }
    }
    // Nothing below the chip: no "AI THINKING..." pill in orange.
    panel.setInputs(match.game, GameStatusMode::playerVsAi, Player::player1, 1.0, false);
    // Player 2 is still the current player from the last pass of the loop, and player 1 is local.
    // Before the end of the match this very combination gives the orange computer's line, so
    // finding no orange here means something.
    const QImage image = test::renderWidget(panel);
    test::saveShot(image, "game_status_game_over");
    const int orange = test::countPixels(image, QRect(0, image.height() * 3 / 4, image.width(), image.height() / 4),
                                         [](QColor c) { return c.red() > 180 && c.green() > 90 && c.blue() < 60; });
    EXPECT_EQ(orange, 0);
    // The spectator's and the story's lines say no turn and stay.
    panel.setInputs(match.game, GameStatusMode::aiVsAi, std::nullopt, 1.0, false);
    EXPECT_EQ(panel.currentModeLine()->text, "SPECTATING");
}

TEST(GameStatusPanelSizes, EachSizeStopsAtItsOwnMinimum) {
    // Half of the full turn text, 16, would be 8, but its minimum holds it at 10, while the cycle
    // text may go down to 8. One shared minimum would not give these values.
    const auto half = GameStatusPanel::sizesFor(0.5);
    EXPECT_EQ(half.turnText, 10);
    EXPECT_EQ(half.cycleText, 8);
    EXPECT_EQ(half.icon, 10);
    EXPECT_EQ(half.gapAfterTurn, 5);
    EXPECT_EQ(half.insetY, 3);
    const auto full = GameStatusPanel::sizesFor(1.0);
    EXPECT_EQ(full.turnText, 16);
    EXPECT_EQ(full.chipInsetX, 12);
    const auto strip = ZerithPhaseIndicator::metricsFor(0.25);
    EXPECT_EQ(strip.paddingX, 4);
    EXPECT_EQ(strip.paddingY, 2);
    EXPECT_EQ(strip.symbolSize, 12);
    EXPECT_EQ(strip.labelSize, 8);
    EXPECT_EQ(strip.letterSpacing, 0.5);
    const auto big = ZerithPhaseIndicator::metricsFor(2.0);
    // From 0.25 to 2.0 the scale grows eightfold, yet the symbol just doubles from 12 to 24, so
    // its size is not simply proportional to the scale.
    EXPECT_EQ(big.symbolSize, 24);
    EXPECT_EQ(big.labelBlur, 6);
}

} // namespace
} // namespace zd
