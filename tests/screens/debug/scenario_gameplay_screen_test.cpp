/*
 * Opens scenario screens in a real Navigator window and compares what they show with the state of
 * the engine behind them. The fixture stacks a menu and a browser page, open() pushes the scenario
 * screen on top, and waitForMatch() runs the event loop until a controller is playing. From there
 * a test changes the controller's state or game directly, calls notifyListeners() so the widgets
 * follow, lets the loop run, and reads labels, widget fields or pixels of a grabbed window. The
 * libraries, animation settings and time scale are shared by the whole process, so the fixture
 * resets them on the way in and out.
 */
#include "screens/debug/scenario_gameplay_screen.h"

#include "animation/animation_config.h"
#include "data/database_test_support.h"
#include "game/ai/ai_personality_manager.h"
#include "game/core/models/player_state.h"
#include "game/core/models/unit_on_board.h"
#include "game/core/systems/combat_system.h"
#include "game/engine/game_manager.h"
#include "game/engine/setup_executor.h"
#include "game/game_state.h"
#include "game/unified/unified_game_controller.h"
#include "navigation/navigator.h"
#include "screens/debug/scenarios/scenario_definitions.h"
#include "screens/debug/widgets/game_board_widget.h"
#include "screens/debug/widgets/info_panel/info_panel_parts.h"
#include "screens/debug/widgets/info_panel/info_panel_widget.h"
#include "screens/debug/widgets/match_banners.h"
#include "screens/debug/widgets/popup_buttons.h"
#include "support/manual_clock.h"
#include "support/recorded_management_log.h"
#include "support/saved_avatar.h"
#include "support/test_cards.h"
#include "support/settle_loop.h"
#include "support/test_support.h"
#include "support/ui_driver.h"
#include "widgets/material_colors.h"
#include "widgets/ticker.h"

#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace zd::scenario_gameplay_test {
namespace {

using namespace MaterialColors;
using ScenarioView = ScenarioGameplayScreen::View;

// Returns the definition by value, so a test can change its start turn, AI settings or story and
// leave the library's entry as it was. ASSERT macros need a void function, hence ADD_FAILURE here:
// an unknown id marks the test as failed and hands back an empty definition.
ScenarioDefinition playable(const std::string& id) {
    std::optional<ScenarioDefinition> scenario = ScenarioLibrary::getById(id);
    if (!scenario) {
        ADD_FAILURE() << "no built-in scenario " << id;
        return {};
    }
    return *scenario;
}

// GoogleTest builds a new fixture for each test, so every test starts with its own database,
// clock, log and window. What outlives a fixture is the process-wide state that the constructor
// and destructor reset.
class ScenarioGameplayScreenTest : public ::testing::Test {
protected:
    // The log is built from the clock. This works because timers is declared before log and
    // members are built in declaration order, whatever order an initializer list has.
    ScenarioGameplayScreenTest() : log(timers) {
        setTimeScale(0);
        ScenarioLibrary::resetForTesting();
        AIPersonalityManager::resetForTesting();
        AnimationConfig::resetForTests();
        navigator = std::make_unique<Navigator>();
        navigator->resize(1280, 800);
        navigator->setRoutes(
            {{"/main-menu", [] { return new QWidget(); }}, {"/scenario-test", [] { return new QLabel("browser"); }}});
        navigator->pushNamed("/main-menu");
        navigator->pushNamed("/scenario-test");
        navigator->show();
    }
    // The navigator goes first, while the database, clock and log members still exist, because
    // those are destroyed only after this body ends. Its screens can therefore still use them
    // while they shut down. The shared settings are put back after the widgets are gone.
    ~ScenarioGameplayScreenTest() override {
        navigator.reset();
        // Objects released with deleteLater() wait for a DeferredDelete event, which a plain
        // processEvents() call outside a running loop does not deliver. Sending that type
        // explicitly, with a null receiver for all objects, destroys them now instead of during
        // the next test.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        Ticker::instance().useRealTime();
        AnimationConfig::resetForTests();
        ScenarioLibrary::resetForTesting();
        setTimeScale(1);
    }

    // Pushes a new screen and ends the page transition at once, so the caller gets it in its final
    // place. The pointer is for use only while the page is on the navigator. The match may still
    // be starting on return, so a test that needs the controller calls waitForMatch() first.
    ScenarioGameplayScreen* open(ScenarioDefinition scenario) {
        auto* screen = new ScenarioGameplayScreen(std::move(scenario));
        navigator->push(screen, "/scenario-gameplay");
        navigator->finishTransition();
        return screen;
    }
    // Stops on the error view as well as on the match, so a start that fails is reported at once
    // with its own error text instead of using up the 60 seconds. An ASSERT here leaves this
    // helper and not the calling test.
    static void waitForMatch(ScenarioGameplayScreen* screen) {
        ASSERT_TRUE(test::spinUntil(
            [&] { return screen->view() == ScenarioView::match || screen->view() == ScenarioView::error; },
            std::chrono::seconds(60)));
        ASSERT_EQ(screen->view(), ScenarioView::match) << screen->errorText().value_or("");
    }
    // Ends a match without playing it: the fallen champions get 0 hit points, the phase is set,
    // and the controller is told to handle the end. Both flags together make a draw. The champions
    // must already stand on the board, so call it after waitForMatch().
    static void endMatch(UnifiedGameController& controller, bool player1Falls, bool player2Falls) {
        GameState& state = *controller.gameManager->gameState;
        if (player1Falls) {
            state.player1.championUnit->currentHp = 0;
        }
        if (player2Falls) {
            state.player2.championUnit->currentHp = 0;
        }
        state.phase = GamePhase::gameOver;
        controller.handleGameOver();
    }
    // Finds the first descendant of that type and name that is shown within root. isVisibleTo()
    // leaves root's own visibility out of account, and hidden widgets of the same name are passed
    // over. A null result therefore means "not shown", which several tests assert on purpose.
    template <typename T> static T* named(QWidget* root, const char* name) {
        for (T* widget : root->findChildren<T*>(QString::fromUtf8(name))) {
            if (widget->isVisibleTo(root)) {
                return widget;
            }
        }
        return nullptr;
    }
    // Writes the window to a folder beside the test binary, creating the folder when needed. The
    // pictures are for a person to look at: no test here reads them back, and the checks on pixels
    // grab their own image.
    void savePng(const QString& name) {
        const QString folder = QCoreApplication::applicationDirPath() + "/test_output/scenario_gameplay_screen";
        QDir().mkpath(folder);
        test::grabWindow(navigator.get()).save(QDir(folder).filePath(name + ".png"));
    }

    // Every text the info panel shows now.
    static QStringList panelTexts(QWidget* screen) {
        QStringList texts;
        auto* panel = screen->findChild<InfoPanelWidget*>();
        // Without a panel the test is marked as failed and the list stays empty, so a contains()
        // check on it fails as well instead of reading through a null pointer.
        if (panel == nullptr) {
            ADD_FAILURE() << "no info panel";
            return texts;
        }
        for (const QLabel* label : panel->findChildren<QLabel*>()) {
            if (label->isVisibleTo(panel)) {
                texts << label->text();
            }
        }
        return texts;
    }
    // Looks a cell up in the game's index and gives null when nothing stands there. The shared
    // pointer is copied out, so the caller's unit stays alive even if it later leaves the board.
    static UnitOnBoardPtr unitAt(const GameState& game, const Position& cell) {
        const UnitOnBoardPtr* unit = game.unitsByCell.get(cell);
        return unit ? *unit : nullptr;
    }
    // Settles the screen after an action: its posted events and every step they chain, however
    // busy the machine (a pass count, not a time, ends it).
    static void settle() {
        QCoreApplication::processEvents();
        test::settleLoop(200, std::chrono::milliseconds(50));
    }

    // The order of these members matters. They are built from top to bottom and destroyed from
    // bottom to top, so the database and the clock exist before the log and the window and outlast
    // them both.
    test::TempDatabase database;
    test::ManualClock timers;
    test::RecordedManagementLog log;
    std::unique_ptr<Navigator> navigator;
};

// Checks the start from three sides: the log line written exactly once, the texts of the action
// panel, and the badge's real colour in the grabbed window.
TEST_F(ScenarioGameplayScreenTest, StartsTheMatchWithItsPanelAndLogsTheStart) {
    const test::SavedAvatar avatar;
    ScenarioDefinition scenario = playable("gold_basic_kill");
    // The start turn and phase are changed on the copy before the screen opens, since the match is
    // built from the definition. The 3 set here is what the panel must show as "Turn 3".
    scenario.startTurnNumber = 3;
    scenario.startPhase = GamePhase::mainPhase;
    ScenarioGameplayScreen* screen = open(scenario);
    waitForMatch(screen);
    EXPECT_EQ(log.count("[Scenario] Started: " + scenario.name), 1);
    UnifiedGameController* controller = screen->controller();
    ASSERT_NE(controller, nullptr);
    // The condition is never true, so this simply runs the event loop for the full 100 ms and its
    // result is ignored. The other tests use the same form, with shorter times, as a pause that
    // lets timers and repaints happen.
    test::spinUntil([] { return false; }, std::chrono::milliseconds(100));
    QCoreApplication::processEvents();
    QWidget* panel = screen->findChild<QWidget*>("ScenarioActionPanel");
    ASSERT_NE(panel, nullptr);
    auto* badge = named<QLabel>(panel, "dayNightBadge");
    ASSERT_NE(badge, nullptr);
    EXPECT_EQ(badge->text(), QString::fromUtf8("☀️ SUN"));
    EXPECT_EQ(named<QLabel>(panel, "turnText")->text(), "Turn 3");
    const GameState& game = *controller->gameManager->gameState;
    // The label and the button depend on whose turn and which phase it is at this moment, so they
    // are checked only while player 1 is in the main phase.
    if (game.currentPlayer == Player::player1 && game.phase == GamePhase::mainPhase) {
        EXPECT_EQ(named<QLabel>(panel, "phaseText")->text(), "Your Main Phase");
        EXPECT_NE(named<QPushButton>(panel, "endTurnButton"), nullptr);
    }
    savePng("match_panel");
    const QImage image = test::grabWindow(navigator.get());
    // The image shows the whole navigator, so the badge's own corner is first translated into the
    // navigator's coordinates. The loops below then use those coordinates directly as image
    // pixels.
    const QRect badgeRect(badge->mapTo(navigator.get(), QPoint(0, 0)), badge->size());
    int amberHits = 0;
    const QColor amberColor = QColor::fromRgba(amber.shade(700));
    for (int y = badgeRect.top(); y <= badgeRect.bottom(); ++y) {
        for (int x = badgeRect.left(); x <= badgeRect.right(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            // A pixel counts as amber when each of its three channels lies less than 25 from the
            // target, which leaves room for blended edges. A channel of 160 in the target accepts
            // 136 to 184.
            if (std::abs(pixel.red() - amberColor.red()) < 25 && std::abs(pixel.green() - amberColor.green()) < 25 &&
                std::abs(pixel.blue() - amberColor.blue()) < 25) {
                ++amberHits;
            }
        }
    }
    // Text and symbol cover part of the badge, so a quarter of its area is enough. A badge of 60
    // by 24 has 1440 pixels and needs more than 360 amber ones.
    EXPECT_GT(amberHits, badgeRect.width() * badgeRect.height() / 4);
    // The person's saved avatar on their own card, at the bottom.
    test::expectLocalAvatarOn(*navigator, false, "scenario_match_local_avatar");
}

// Runs the three possible endings through the same steps. The screen speaks for player 1, so a
// draw shows the same text and mark as a defeat.
TEST_F(ScenarioGameplayScreenTest, TheOutcomeFollowsTheWinningSide) {
    struct Row {
        const char* what;
        bool player1Falls;
        bool player2Falls;
        const char* text;
        const char* mark;
    };
    const Row rows[] = {
        {"player 1 wins", false, true, "Scenario Complete!", "✅"},
        {"player 2 wins", true, false, "Scenario Failed", "❌"},
        {"a draw", true, true, "Scenario Failed", "❌"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ScenarioGameplayScreen* screen = open(playable("gold_basic_kill"));
        waitForMatch(screen);
        endMatch(*screen->controller(), row.player1Falls, row.player2Falls);
        ASSERT_TRUE(
            test::spinUntil([&] { return screen->view() == ScenarioView::gameOver; }, std::chrono::seconds(10)));
        EXPECT_EQ(named<QLabel>(screen, "outcomeText")->text(), row.text);
        EXPECT_EQ(named<QLabel>(screen, "outcomeMark")->text(), QString::fromUtf8(row.mark));
        // The expected number is read from the controller and not written out, so the check holds
        // however many turns were counted before endMatch() stepped in.
        EXPECT_EQ(named<QLabel>(screen, "turnsText")->text(),
                  QStringLiteral("Turns: %1").arg(screen->controller()->aiTurnCount));
        if (row.player2Falls && !row.player1Falls) {
            savePng("game_over_won");
            const QImage image = test::grabWindow(navigator.get());
            QWidget* card = named<QWidget>(screen, "gameOverCard");
            ASSERT_NE(card, nullptr);
            // Samples the middle of the card, 12 pixels below its top edge. The check asks for
            // green more than 40 above red: (60, 140, 60) passes because 140 is above 100, while a
            // grey (120, 120, 120) does not.
            const QPoint corner = card->mapTo(navigator.get(), QPoint(card->width() / 2, 12));
            const QColor pixel = image.pixelColor(corner);
            EXPECT_GT(pixel.green(), pixel.red() + 40) << pixel.name().toStdString();
        }
        // Each row pushes its own screen onto the same navigator. Popping it and delivering the
        // deferred deletes brings the stack back to the browser, so the next row does not start on
        // top of a finished match.
        navigator->pop();
        navigator->finishTransition();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(ScenarioGameplayScreenTest, RetryDisposesTheOldControllerAndStartsFromTheDefinition) {
    ScenarioGameplayScreen* screen = open(playable("gold_basic_kill"));
    waitForMatch(screen);
    // A QPointer turns null by itself when its object is deleted. That lets the test ask about the
    // old controller after the retry, when a plain pointer could no longer be read.
    QPointer<UnifiedGameController> first(screen->controller());
    // Marks the old state with a turn number the definition does not have. Had the retry kept that
    // state, the check further down would read 9 instead of 1.
    first->gameManager->gameState->turnNumber = 9;
    endMatch(*first, false, true);
    ASSERT_TRUE(test::spinUntil([&] { return screen->view() == ScenarioView::gameOver; }, std::chrono::seconds(10)));
    named<QPushButton>(screen, "retryButton")->click();
    // Right after the click the old controller may be deleted already, or disposed and still
    // waiting for its deferred delete, so both are accepted. Once those events have been delivered
    // below, it must be gone.
    EXPECT_TRUE(first.isNull() || first->isDisposed);
    waitForMatch(screen);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull());
    EXPECT_EQ(screen->controller()->gameManager->gameState->turnNumber, 1);
    // Back to Scenarios returns to the browser beneath.
    test::spinUntil([] { return false; }, std::chrono::milliseconds(50));
    QWidget* panel = screen->findChild<QWidget*>("ScenarioActionPanel");
    ASSERT_NE(panel, nullptr);
    // click() runs the button's handler before it returns, so the way back has begun by the next
    // line. Finishing the transition then makes the route name final.
    named<QPushButton>(panel, "backToScenarios")->click();
    navigator->finishTransition();
    EXPECT_EQ(navigator->currentRouteName(), "/scenario-test");
}

TEST_F(ScenarioGameplayScreenTest, TheControllersErrorShowsTheErrorViewAndATributeReplacesThePanel) {
    ScenarioGameplayScreen* screen = open(playable("gold_basic_kill"));
    waitForMatch(screen);
    UnifiedGameController* controller = screen->controller();
    test::spinUntil([] { return false; }, std::chrono::milliseconds(50));
    QWidget* panel = screen->findChild<QWidget*>("ScenarioActionPanel");
    ASSERT_NE(panel, nullptr);
    // Setting the tribute card on the state and notifying is enough to swap the panel: the tribute
    // view appears and the turn text is no longer shown. Clearing the card must remove the tribute
    // view again.
    controller->state->tributeCard = test::plainCard("tribute_card");
    controller->notifyListeners();
    QCoreApplication::processEvents();
    EXPECT_NE(named<QWidget>(panel, "tributePanel"), nullptr);
    EXPECT_EQ(named<QLabel>(panel, "turnText"), nullptr);
    controller->state->tributeCard.reset();
    controller->notifyListeners();
    QCoreApplication::processEvents();
    EXPECT_EQ(named<QWidget>(panel, "tributePanel"), nullptr);

    // The error reaches the screen through the controller's message and a notification, with no
    // exception involved. The view changes while the loop runs, hence the wait before the texts
    // are read.
    controller->errorMessage = "Scenario board could not be built";
    controller->notifyListeners();
    ASSERT_TRUE(test::spinUntil([&] { return screen->view() == ScenarioView::error; }, std::chrono::seconds(5)));
    EXPECT_EQ(named<QLabel>(screen, "errorText")->text(), "Scenario board could not be built");
    EXPECT_EQ(named<QLabel>(screen, "title")->text(), "Scenario: " + QString::fromStdString(screen->scenario().name));
    savePng("error_view");
    // The retry button of the error view must lead to a running match just as the one on the
    // result card does, and with another controller than the one that reported the error.
    named<QPushButton>(screen, "retryButton")->click();
    waitForMatch(screen);
    EXPECT_NE(screen->controller(), controller);
}

TEST_F(ScenarioGameplayScreenTest, ABehaviourOverrideWithoutAnIdNamesDefault) {
    ScenarioDefinition scenario = playable("gold_basic_kill");
    // Fresh settings with only the override filled in leave the personality id unset, which is the
    // case where the log line has to say "(default)".
    scenario.aiSettings = ScenarioAISettings{};
    scenario.aiSettings->behaviorOverride = "aggressive";
    ScenarioGameplayScreen* screen = open(scenario);
    waitForMatch(screen);
    const auto& lines = log.lines();
    // rfind() with start position 0 can match only at the beginning of the line, so this is a
    // "starts with" test. Lines that merely contain the text further on are not taken.
    const auto found = std::find_if(lines.begin(), lines.end(),
                                    [](const std::string& line) { return line.rfind("[Scenario] AI ", 0) == 0; });
    ASSERT_NE(found, lines.end());
    // The checks cover the fixed words and the names of the tuned values but not their numbers, so
    // rebalancing a personality does not break this test.
    EXPECT_NE(found->find(" (default) behaviour override \"aggressive\" applied → aggression="), std::string::npos)
        << *found;
    EXPECT_NE(found->find(", forwardBias="), std::string::npos);
    EXPECT_NE(found->find(", championProtection="), std::string::npos);
}

// The first two names differ only in case and must give the same personality, so the mapping
// ignores case. A name without a mapping falls back to the Fool instead of leaving the opponent
// without a personality.
TEST_F(ScenarioGameplayScreenTest, AStoryOpponentPlaysItsMappedPersonality) {
    for (const char* name : {"Magician", "MAGICIAN", "nobody_known"}) {
        SCOPED_TRACE(name);
        ScenarioDefinition scenario = playable("gold_basic_kill");
        // The scenario's own AI settings are cleared so that the story's opponent is what decides
        // the personality.
        scenario.aiSettings.reset();
        scenario.story = ScenarioStoryMeta{};
        scenario.story->opponentCharacterId = name;
        ScenarioGameplayScreen* screen = open(scenario);
        waitForMatch(screen);
        const AIPersonalityPtr& personality = screen->controller()->config.player2Personality;
        ASSERT_TRUE(personality);
        EXPECT_EQ(personality->id,
                  std::string(name) == "nobody_known" ? "arcana_00_the_fool" : "arcana_01_the_magician");
        navigator->pop();
        navigator->finishTransition();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// A story battle on the standard board ("Cipher's Lesson") starts as in the story: the mulligan and
// the set-up, the person's champion and the story deck's champion, and turns only once the person
// has placed its champion and castle, both sides then standing with their hit points.
TEST_F(ScenarioGameplayScreenTest, AStoryBattleStartsWithItsSidesChampionsAndItsSetUp) {
    // The fixture has just reset the library, so the JSON battles are loaded before this id is
    // looked up. With the two lines swapped, playable() could not count on finding it.
    test::runTask(ScenarioLibrary::loadJsonBattles());
    const ScenarioDefinition scenario = playable("battle_story_ciphers_lesson");
    // These are the properties of the scenario that the rest of the test relies on. If its data
    // changes, the test stops here with a clear reason and not somewhere inside the set-up.
    ASSERT_TRUE(scenario.pvpStandard && !scenario.skipSetup && scenario.story && scenario.story->aiDeckId);
    ScenarioGameplayScreen* screen = open(scenario);
    waitForMatch(screen);
    UnifiedGameController& match = *screen->controller();
    GameManager& game = *match.gameManager;
    const GameState& state = *game.gameState;
    test::spinUntil([] { return false; }, std::chrono::milliseconds(50));
    EXPECT_EQ(state.phase, GamePhase::mulligan) << "the turns wait for the person's start";
    ASSERT_NE(state.player1.championCard, nullptr);
    EXPECT_EQ(state.player1.championCard->id, "hero_king_hearts");
    ASSERT_NE(state.player2.championCard, nullptr);
    EXPECT_EQ(state.player2.championCard->id, "hero_king_diamonds") << "the story deck's champion";
    ASSERT_NE(state.player2.castleCard, nullptr);
    EXPECT_EQ(state.player2.castleCard->id, "castle_jack_diamonds");

    // Takes the place of the person's confirmation. The set-up phase is reached while the event
    // loop runs, so the test waits for it before it asks for any positions.
    match.endMulliganPhase();
    ASSERT_TRUE(test::spinUntil([&] { return state.phase == GamePhase::setup; }));
    // Each pass makes one placement and then lets the loop run. The limit of 4 ends the loop when
    // a tap does not move the set-up forward, and the assertion after it reports that case.
    for (int step = 0; step < 4 && game.isInSetup(); ++step) {
        SetupExecutor* setup = game.setupExecutor();
        ASSERT_NE(setup, nullptr);
        // Asks the engine for legal cells of the current step, so the test does not depend on a
        // board layout. Every sub-phase other than placeChampion is treated as the castle's.
        const std::vector<Position> spots = setup->subPhase == SetupSubPhase::placeChampion
                                                ? game.getValidChampionPositions()
                                                : game.getValidCastlePositions();
        ASSERT_FALSE(spots.empty());
        test::runTask(match.handleSetupTap(spots.front()));
        test::spinUntil([] { return false; }, std::chrono::milliseconds(50));
    }
    ASSERT_FALSE(game.isInSetup());
    // Leaving the set-up and starting the turns are two separate moments. The units are checked
    // only after the second one.
    ASSERT_TRUE(test::spinUntil([&] { return match.turnProcessingStarted; }));
    for (const PlayerState* side : {&state.player1, &state.player2}) {
        ASSERT_NE(side->championUnit, nullptr);
        EXPECT_GT(side->championUnit->currentHp, 0);
        ASSERT_NE(side->castleUnit, nullptr);
        EXPECT_GT(side->castleUnit->currentHp, 0);
    }
}

// Closes the screen at different depths of its start, from before a single event was handled to
// 120 passes in, so that the closing meets the start in as many states as possible.
TEST_F(ScenarioGameplayScreenTest, ClosingDuringTheStartStopsItCleanly) {
    for (const int steps : {0, 1, 2, 4, 8, 16, 40, 120}) {
        SCOPED_TRACE(steps);
        ScenarioGameplayScreen* screen = open(playable("gold_basic_kill"));
        for (int i = 0; i < steps; ++i) {
            QCoreApplication::processEvents();
        }
        // Taken before the pop, while the screen can still be asked. Early in the start there may
        // be no controller yet. The pointer is then null from the outset and the wait below ends
        // on its first look.
        QPointer<UnifiedGameController> controller(screen->controller());
        navigator->pop();
        navigator->finishTransition();
        // The page goes, then the controller it disposed.
        EXPECT_TRUE(test::spinUntil(
            [&] {
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                return controller.isNull();
            },
            std::chrono::seconds(2)));
        // Runs the loop a little longer after the deletion, so a timer or callback left over from
        // the interrupted start would fire here, inside the step that caused it.
        test::spinUntil([] { return false; }, std::chrono::milliseconds(40));
        EXPECT_EQ(navigator->currentRouteName(), "/scenario-test");
    }
}

// The purple of the targeting frame in and around a board cell: its pixels that are clearly purple.
int targetingTint(const QImage& image, const QRectF& cell) {
    int purple = 0;
    // toAlignedRect() rounds outward to whole pixels, and 3 more on each side take in a frame
    // drawn just outside the cell. The loops include bottom() and right(), since QRect counts
    // those as the last pixels inside.
    const QRect area = cell.toAlignedRect().adjusted(-3, -3, 3, 3);
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            // The comparison is evaluated before the conditional, so each pixel adds 1 or 0. (150,
            // 60, 180) counts, as 180 is above 120 and 150 above 100. The blue (40, 90, 200) does
            // not, as its red 40 is not above 130.
            purple += pixel.blue() > pixel.green() + 60 && pixel.red() > pixel.green() + 40 ? 1 : 0;
        }
    }
    return purple;
}

TEST_F(ScenarioGameplayScreenTest, TheHealersBarCountsAndLightsTheEngineLegalTargets) {
    ScenarioGameplayScreen* screen = open(playable("battle_ability_heal_target_basic"));
    waitForMatch(screen);
    UnifiedGameController* controller = screen->controller();
    // The healer's battle turn: the person waits with each unit that acts before it.
    UnitOnBoardPtr healer;
    // Units act in battle order, so every unit that is not the healer is told to wait. The limit
    // of 12 keeps the test from running on when the healer's turn does not come, and the assertion
    // after the loop reports it.
    for (int turns = 0; turns < 12 && !healer; ++turns) {
        ASSERT_TRUE(
            test::spinUntil([&] { return controller->waitingBattleUnit != nullptr; }, std::chrono::seconds(30)));
        if (controller->waitingBattleUnit->card->id == "unit_white_014") {
            healer = controller->waitingBattleUnit;
        } else {
            controller->onWaitBattleAction();
        }
    }
    ASSERT_NE(healer, nullptr);
    savePng("healer_turn_before_ability");
    // Using the ability does not heal yet. It opens the choice of a target, which is the state the
    // following checks look at.
    test::runTask(controller->onUseBattleAbility(healer));
    QCoreApplication::processEvents();
    test::spinUntil([] { return false; }, std::chrono::milliseconds(50));

    // The engine is asked directly, apart from the screen, and its list is the measure for the
    // state, the number on the bar and the lit cells.
    const std::vector<UnitOnBoardPtr> legal = controller->gameManager->getBattleAbilityTargets(*healer);
    // Its Mending Light heals any wounded unit within 2 tiles: the three wounded allies and the
    // wounded enemy ahead.
    ASSERT_EQ(legal.size(), 4u);
    ASSERT_TRUE(controller->state->isBattleAbilityUnitTargeting);
    EXPECT_EQ(controller->state->validBattleAbilityTargets.size(), legal.size());
    // Prefers the strip with the expected name that is shown, and otherwise takes the first strip
    // found, so the count can be checked either way.
    auto* strip = named<TargetingStrip>(screen, "battleAbilityTargetingStrip");
    if (strip == nullptr) {
        const auto strips = screen->findChildren<TargetingStrip*>();
        ASSERT_FALSE(strips.empty());
        strip = strips.front();
    }
    EXPECT_EQ(strip->validCount(), legal.size()) << "the bar counts the set it lights";

    savePng("healer_targets_lit");
    const QImage image = test::grabWindow(navigator.get());
    auto* board = screen->findChild<GameBoardWidget*>();
    ASSERT_NE(board, nullptr);
    // The board gives a cell's rectangle in its own coordinates. Its corner is moved into the
    // window's, which are those of the grabbed image, while the size stays the same.
    const auto cellOnWindow = [&](const Position& cell) {
        const QRectF local = board->cellRectOnWidget(cell);
        return QRectF(QPointF(board->mapTo(navigator.get(), local.topLeft().toPoint())), local.size());
    };
    // The full-health ally beside the healer is no target: its cell is the measure of an unlit one.
    const int unlit = targetingTint(image, cellOnWindow(Position(9, 7)));
    for (const UnitOnBoardPtr& target : legal) {
        SCOPED_TRACE(target->card->name);
        EXPECT_LT(target->currentHp, target->maxHp());
        // Card art can hold purple of its own, so a lit cell is compared with an unlit one and not
        // with zero. If the unlit cell counts 15 pixels, a lit one needs at least 56.
        EXPECT_GT(targetingTint(image, cellOnWindow(target->position)), unlit + 40) << "a legal target is lit";
    }
}

TEST_F(ScenarioGameplayScreenTest, AUnitSpellsBarCountsAndLightsItsUnitsAndNoWallOrCastle) {
    ScenarioGameplayScreen* screen = open(playable("shield_protection_blessing"));
    waitForMatch(screen);
    UnifiedGameController* controller = screen->controller();
    const GameState& game = *controller->gameManager->gameState;
    // Waits for everything the cast relies on: player 1's main phase, a card in hand, and the
    // phase announcement gone. Checking the phase alone could let the cast begin during the
    // announcement.
    ASSERT_TRUE(test::spinUntil(
        [&] {
            return game.phase == GamePhase::mainPhase && game.currentPlayer == Player::player1 &&
                   !game.player1.hand.empty() && !controller->announcingPhase;
        },
        std::chrono::seconds(30)));
    savePng("blessing_before_cast");
    const CardModelPtr blessing = game.player1.hand.front();
    ASSERT_EQ(blessing->id, "spell_white_043");
    // Index 0 is the card read through hand.front() above, so the spell being cast and the one
    // whose targets are compared are the same.
    controller->state->selectCard(0);
    controller->onCastCard();
    QCoreApplication::processEvents();
    test::spinUntil([] { return false; }, std::chrono::milliseconds(50));

    const std::vector<UnitOnBoardPtr> legal = controller->getValidSpellTargets(*blessing);
    ASSERT_FALSE(legal.empty());
    for (const UnitOnBoardPtr& unit : legal) {
        EXPECT_NE(unit->category, UnitCategory::building) << unit->card->name;
        EXPECT_FALSE(unit->isCastle()) << unit->card->name;
    }
    EXPECT_EQ(controller->state->validSpellTargets.size(), legal.size());
    const auto strips = screen->findChildren<TargetingStrip*>();
    ASSERT_FALSE(strips.empty());
    EXPECT_EQ(strips.front()->validCount(), legal.size()) << "the bar counts the units it lights";

    savePng("blessing_targets_lit");
    const QImage image = test::grabWindow(navigator.get());
    auto* board = screen->findChild<GameBoardWidget*>();
    ASSERT_NE(board, nullptr);
    const auto cellOnWindow = [&](const Position& cell) {
        const QRectF local = board->cellRectOnWidget(cell);
        return QRectF(QPointF(board->mapTo(navigator.get(), local.topLeft().toPoint())), local.size());
    };
    // The enemy King is no target of a blessing: its cell is the measure of an unlit one.
    const int unlit = targetingTint(image, cellOnWindow(Position(9, 7)));
    for (const UnitOnBoardPtr& target : legal) {
        SCOPED_TRACE(target->card->name);
        // cellRectOnWidget() is asked for one cell, the unit's position. For a larger unit that is
        // only part of its area, so the comparison of pixels is kept to units of one cell.
        if (target->width == 1 && target->height == 1) {
            EXPECT_GT(targetingTint(image, cellOnWindow(target->position)), unlit + 40) << "a legal target is lit";
        }
    }
}

TEST_F(ScenarioGameplayScreenTest, ABlessingsPlusOneDefShowsOnThePanelFromTheCastAndCountsInCombat) {
    ScenarioGameplayScreen* screen = open(playable("shield_protection_blessing"));
    waitForMatch(screen);
    UnifiedGameController* controller = screen->controller();
    GameState& game = *controller->gameManager->gameState;
    ASSERT_TRUE(test::spinUntil(
        [&] {
            return game.phase == GamePhase::mainPhase && game.currentPlayer == Player::player1 &&
                   !game.player1.hand.empty() && !controller->announcingPhase;
        },
        std::chrono::seconds(30)));
    const UnitOnBoardPtr queen = unitAt(game, Position(10, 7));
    const UnitOnBoardPtr king = unitAt(game, Position(9, 7));
    ASSERT_NE(queen, nullptr);
    ASSERT_NE(king, nullptr);
    // Before: the Queen's Slash 2 / Crush 1 defence, and the King's Crush 6 deals her 5.
    controller->state->selectUnit(queen);
    controller->notifyListeners();
    // The panel follows the notification while the loop runs, so its text is polled. On failure
    // the texts it did show are printed.
    EXPECT_TRUE(test::spinUntil([&] { return panelTexts(screen).contains("Slash: 2"); }, std::chrono::seconds(5)))
        << panelTexts(screen).join(" | ").toStdString();
    savePng("blessing_queen_before");
    EXPECT_EQ(predictCombatWithManifest(*king, *queen, "crush").toDefender, 5);

    // The Queen was selected only to read her values. That selection is cleared first, so the cast
    // starts from the card alone.
    controller->state->clearSelection();
    controller->state->selectCard(0);
    controller->onCastCard();
    settle();
    // Confirms that the Queen is a legal target before the tap. A problem with the targeting then
    // shows here and not as a 30 second wait for a shield.
    ASSERT_TRUE(controller->state->isValidSpellTarget(queen));
    test::runTask(controller->onCellTap(queen->position, queen));
    // Both parts are needed: the shield shows that the spell has resolved, and the closed overlay
    // that the screen is ready for the next selection.
    ASSERT_TRUE(test::spinUntil([&] { return !controller->showActivationOverlay && !queen->shields.empty(); },
                                std::chrono::seconds(30)));
    controller->state->selectUnit(queen);
    controller->notifyListeners();
    settle();
    savePng("blessing_queen_after");
    // After: +1 DEF on every defence and +1 ATK on her slash, as the engine counts them.
    EXPECT_EQ(queen->getEffectiveManifestDef("slash"), 3);
    EXPECT_EQ(queen->getEffectiveManifestAtk("slash"), 5);
    const QStringList texts = panelTexts(screen);
    // Defence and attack use the same wording on the panel, so the numbers tell them apart:
    // "Slash: 3" is the defence raised from 2, "Slash: 5" the attack.
    EXPECT_TRUE(texts.contains("Slash: 3")) << texts.join(" | ").toStdString();
    EXPECT_TRUE(texts.contains("Crush: 2")) << texts.join(" | ").toStdString();
    EXPECT_TRUE(texts.contains("Slash: 5")) << texts.join(" | ").toStdString();
    // Crush 6 against Crush 2: the shield then takes the 4.
    const AttackPlan plan = planAttack(*king, *queen, std::string("crush"));
    EXPECT_EQ(plan.damage, 4);
}

TEST_F(ScenarioGameplayScreenTest, TheBannersIgnitionIsOfferedInTheActingUnitsPopupWithItsCostAndPaid) {
    ScenarioGameplayScreen* screen = open(playable("socket_battle_banner_ignition"));
    waitForMatch(screen);
    UnifiedGameController* controller = screen->controller();
    GameState& game = *controller->gameManager->gameState;
    // The person's first unit to act.
    ASSERT_TRUE(test::spinUntil(
        [&] {
            return controller->waitingBattleUnit != nullptr && controller->waitingBattleUnit->owner == Player::player1;
        },
        std::chrono::seconds(30)));
    const UnitOnBoardPtr acting = controller->waitingBattleUnit;
    ASSERT_FALSE(acting->basicAttackManifests.empty());
    // The unit's first basic attack stands for all its attack checks in this test, so the values
    // before and after the ignition belong to the same type.
    const std::string manifest = acting->basicAttackManifests.front();
    // The face-up banner's +1 ATK counts from the start of the scenario.
    EXPECT_EQ(acting->getEffectiveManifestAtk(manifest), acting->getManifestAtk(manifest) + 1);
    controller->state->selectUnit(acting);
    controller->notifyListeners();
    settle();
    savePng("banner_ignition_before");
    QWidget* found = nullptr;
    for (auto* button : screen->findChildren<ActionButton*>(QStringLiteral("IgnitionButton_0"))) {
        if (button->isVisibleTo(screen)) {
            found = button;
        }
    }
    // The cast gives null for a null pointer, so the one assertion below covers the case where no
    // visible button was found.
    auto* ignite = qobject_cast<ActionButton*>(found);
    ASSERT_NE(ignite, nullptr) << "the acting unit's popup offers the banner's ignition";
    EXPECT_TRUE(ignite->fields().enabled);
    EXPECT_EQ(ignite->fields().label.value_or(QString()), QStringLiteral("RALLYING CRY \u00B7 1 FLOW"));
    // Within the side's maximum, so the payment is the only change.
    game.player1.currentFlow = 5;
    // With 5 flow set above and a cost of 1, the check after the click expects 4. The attack is
    // read here too, with the banner's standing +1 already in it, so the +2 below is the
    // ignition's alone.
    const int64_t flowBefore = game.player1.currentFlow;
    const int64_t atkBefore = acting->getEffectiveManifestAtk(manifest);
    // Sends a real mouse click to the middle of the button instead of calling the controller, so
    // the connection between the popup and the ignition is tested as well.
    QTest::mouseClick(ignite, Qt::LeftButton, {}, ignite->rect().center());
    settle();

    // Paid, +2 ATK on the unit, and spent for the turn.
    EXPECT_EQ(game.player1.currentFlow, flowBefore - 1);
    EXPECT_EQ(acting->getEffectiveManifestAtk(manifest), atkBefore + 2);
    ASSERT_TRUE(game.player1.socketSlots[0].has_value());
    EXPECT_TRUE(game.player1.socketSlots[0]->hasUsedIgnitionThisTurn);
    controller->state->selectUnit(acting);
    controller->notifyListeners();
    settle();
    savePng("banner_ignition_after");
    // The button is looked up again after the new selection, because the popup may have been
    // rebuilt and the earlier pointer may no longer be the one shown.
    ActionButton* again = nullptr;
    for (auto* button : screen->findChildren<ActionButton*>(QStringLiteral("IgnitionButton_0"))) {
        if (button->isVisibleTo(screen)) {
            again = button;
        }
    }
    ASSERT_NE(again, nullptr);
    EXPECT_FALSE(again->fields().enabled) << "once per turn";
    EXPECT_EQ(again->shownTooltip(), QStringLiteral("Already used this turn"));
    // A second use is refused and costs nothing.
    controller->onUseSocketIgnition(0, acting);
    EXPECT_EQ(game.player1.currentFlow, flowBefore - 1);
    EXPECT_EQ(acting->getEffectiveManifestAtk(manifest), atkBefore + 2);

    // A refused move says why on the screen and keeps the unit selected: pinned in place, the unit
    // may not take a cell it could reach before.
    const std::vector<Position> reach = controller->gameManager->getValidMovePositions(acting, Player::player1);
    ASSERT_FALSE(reach.empty());
    acting->addStatusEffect("immobilized");
    const Position before = acting->position;
    controller->state->selectUnit(acting);
    controller->state->showMoves = true;
    test::runTask(controller->onCellTap(reach.front(), nullptr));
    settle();
    savePng("banner_immobilized_move_refused");
    EXPECT_EQ(acting->position, before);
    EXPECT_EQ(controller->state->selectedUnit(), acting);
    QStringList shown;
    // Searches from the navigator and not from the screen, so the message is found wherever in the
    // window it is shown.
    for (const QLabel* label : navigator->findChildren<QLabel*>()) {
        if (label->isVisible() && label->text().startsWith("Cannot move there")) {
            shown << label->text();
        }
    }
    // Comparing whole lists demands exactly one such message: none at all, a repeated one or
    // another wording would all fail.
    EXPECT_EQ(shown, QStringList{QStringLiteral("Cannot move there: the unit is immobilized")});
}

TEST_F(ScenarioGameplayScreenTest, TheAttackTypeChoiceShowsEachTypesForecastAgainstTheDefender) {
    ScenarioGameplayScreen* screen = open(playable("multi_attack_damage_compare"));
    waitForMatch(screen);
    UnifiedGameController* controller = screen->controller();
    UnitOnBoardPtr king;
    // Lets the units before the King wait, one per pass and for at most 8 passes, until his battle
    // turn comes.
    for (int turns = 0; turns < 8 && !king; ++turns) {
        ASSERT_TRUE(
            test::spinUntil([&] { return controller->waitingBattleUnit != nullptr; }, std::chrono::seconds(30)));
        if (controller->waitingBattleUnit->card->id == "hero_king_clubs") {
            king = controller->waitingBattleUnit;
        } else {
            controller->onWaitBattleAction();
        }
    }
    ASSERT_NE(king, nullptr);
    // Choosing the Temple Guard before attacking shows what the King's attack would do, both ways.
    const auto targets = controller->gameManager->getValidAttackTargets(king);
    const auto guard = std::find_if(targets.begin(), targets.end(),
                                    [](const UnitOnBoardPtr& unit) { return unit->card->id == "unit_white_005"; });
    ASSERT_NE(guard, targets.end());
    // The damage the King takes in return is asked from the engine and put into the expected
    // texts, so only the damage he deals is written out here.
    const int64_t counter = predictCombatWithManifest(*king, **guard, "crush").toAttacker;
    controller->state->selectUnit(*guard, true);
    controller->notifyListeners();
    settle();
    savePng("compare_damage_target_chosen");
    QString enemyForecast;
    for (auto* label : screen->findChildren<QLabel*>(QStringLiteral("EnemyForecast"))) {
        if (label->isVisibleTo(screen)) {
            enemyForecast = label->text();
        }
    }
    // Before an attack type is chosen the forecast must read "deals 2". That is the slash's
    // result, the higher of the two worked out below, where the crush deals 1.
    EXPECT_EQ(enemyForecast,
              QStringLiteral("Attack with King of Clubs: deals 2 to Temple Guard, takes %1").arg(counter));
    EXPECT_EQ(king->currentHp, king->maxHp()) << "nothing is attacked yet";
    controller->state->selectUnit(king);
    controller->notifyListeners();
    settle();
    savePng("compare_damage_before_choice");
    controller->state->showAttackTypeSelection();
    controller->notifyListeners();
    settle();
    savePng("compare_damage_choice");
    // Gives the text of the visible label with that name, or an empty string when none is shown,
    // so a failed comparison prints what was expected beside an empty text.
    const auto forecastOf = [&](const char* name) {
        for (auto* label : screen->findChildren<QLabel*>(QString::fromLatin1(name))) {
            if (label->isVisibleTo(screen)) {
                return label->text();
            }
        }
        return QString();
    };
    // Crush 6 against crush defence 5 and slash 4 against slash defence 2, as the attack plan has it.
    EXPECT_EQ(planAttack(*king, **guard, std::string("crush")).damage, 1);
    EXPECT_EQ(planAttack(*king, **guard, std::string("slash")).damage, 2);
    EXPECT_EQ(forecastOf("AttackForecast_crush"), QStringLiteral("Deals 1 to Temple Guard, takes %1").arg(counter));
    EXPECT_EQ(forecastOf("AttackForecast_slash"), QStringLiteral("Deals 2 to Temple Guard, takes %1").arg(counter));

    // With slash chosen, hovering the lit Temple Guard shows the slash's forecast under the acting
    // card before any tap; an empty cell shows none.
    controller->state->selectAttackType("slash");
    // The hover is set on the state and not made by moving the mouse, so the result does not
    // depend on where the pointer is.
    controller->state->setHoveredPosition((*guard)->position);
    controller->notifyListeners();
    settle();
    savePng("compare_damage_hover_forecast");
    auto* chip = named<BattlePhaseChip>(screen, "battlePhaseChip");
    ASSERT_NE(chip, nullptr);
    const int64_t slashCounter = predictCombatWithManifest(*king, **guard, "slash").toAttacker;
    EXPECT_EQ(chip->inputs().info.forecast,
              "Attack with King of Clubs: deals 2 to Temple Guard, takes " + std::to_string(slashCounter));
    const QImage hovered = test::grabWindow(navigator.get());
    const QRectF box = chip->forecastRect();
    ASSERT_FALSE(box.isEmpty());
    // Samples 4 pixels inside the left edge, halfway down the box, which is meant to hit the
    // background and not the text.
    const QPoint corner = chip->mapTo(navigator.get(), box.topLeft().toPoint() + QPoint(4, int(box.height() / 2)));
    const QColor fill = hovered.pixelColor(corner);
    // Looking at the brightest channel tests for darkness whatever the hue. (30, 34, 48) passes
    // with 48, while a mid grey of 120 fails.
    EXPECT_LT(std::max({fill.red(), fill.green(), fill.blue()}), 70) << "the forecast's dark box under the chip";
    EXPECT_EQ(king->currentHp, king->maxHp()) << "hovering attacks nothing";
    // The King's own cell stands for "nothing found yet". The assertion after the loop fails if
    // none of the three neighbours tried was free of units.
    Position empty = king->position;
    for (const Position& cell :
         {Position(king->position.row, king->position.col - 1), Position(king->position.row, king->position.col + 1),
          Position(king->position.row + 1, king->position.col)}) {
        if (!controller->gameManager->gameState->unitsByCell.contains(cell)) {
            empty = cell;
            break;
        }
    }
    ASSERT_NE(empty, king->position);
    controller->state->setHoveredPosition(empty);
    controller->notifyListeners();
    settle();
    EXPECT_EQ(chip->inputs().info.forecast, std::nullopt);
}

// The info panel shows what the person chose and lets it go when that leaves play: a selected
// enemy that falls with a token rising on its cell, and a unit's card in view when the unit falls.
TEST_F(ScenarioGameplayScreenTest, TheInfoPanelLetsGoOfAUnitOrCardThatLeftPlay) {
    ScenarioGameplayScreen* screen = open(playable("multi_attack_damage_compare"));
    waitForMatch(screen);
    UnifiedGameController* controller = screen->controller();
    // The match waits for the person's battle turn, settled (the turn's start shown and the acting
    // unit chosen): nothing moves meanwhile.
    ASSERT_TRUE(test::spinUntil([&] { return controller->awaitedHumanInput() == AwaitedInput::battleAction; },
                                std::chrono::seconds(30)));
    settle();
    GameState& game = *controller->gameManager->gameState;
    auto* panel = screen->findChild<InfoPanelWidget*>();
    ASSERT_NE(panel, nullptr);
    UnitOnBoardPtr enemy;
    // Takes the first unit of player 2 that is an ordinary unit, can be seen by player 1, and is
    // not the one acting. An unseen unit could not serve here, since the panel has to show it.
    for (const auto& [id, unit] : game.unitsById) {
        if (unit->category == UnitCategory::unit && unit->owner == Player::player2 &&
            game.isUnitSeenBy(*unit, Player::player1) && unit != controller->waitingBattleUnit) {
            enemy = unit;
            break;
        }
    }
    ASSERT_NE(enemy, nullptr);
    // An own unit of that card on a free cell, apart from the battle order.
    std::optional<Position> free;
    // Searches from the last row upward and from left to right for a cell that can be entered and
    // holds nothing. Both loop conditions test the result, so the first hit ends the whole search.
    for (int row = game.boardHeight - 1; row >= 0 && !free; --row) {
        for (int col = 0; col < game.boardWidth && !free; ++col) {
            const Tile* tile = game.getTile(Position(row, col));
            if (tile && tile->canBeEntered() && !game.unitsByCell.contains(Position(row, col))) {
                free = Position(row, col);
            }
        }
    }
    ASSERT_TRUE(free.has_value());
    // The card is copied into an object of its own. The last check compares card pointers, so it
    // must be able to tell this unit's card from the enemy's equal one.
    auto own = std::make_shared<UnitOnBoard>(std::make_shared<CardModel>(*enemy->card), "player1_unit_viewed",
                                             Player::player1, *free);
    ASSERT_TRUE(game.placeUnit(own, *free));

    controller->state->selectUnit(enemy, true);
    controller->notifyListeners();
    settle();
    savePng("info_panel_enemy_selected");
    EXPECT_EQ(panel->content().kind, InfoPanelContent::Kind::enemyUnit);
    EXPECT_EQ(panel->content().unit, enemy);
    // It falls and a token rises on its cell: the panel does not take the token for it.
    const Position cell = enemy->position;
    game.removeUnit(enemy);
    // The token has the same owner, cell and card content as the fallen unit but another id and
    // object. A panel that remembered its unit by cell or by card would take the token for it.
    auto token = std::make_shared<UnitOnBoard>(std::make_shared<CardModel>(*enemy->card), "player2_token_1",
                                               Player::player2, cell);
    ASSERT_TRUE(game.placeUnit(token, cell));
    controller->notifyListeners();
    settle();
    savePng("info_panel_after_enemy_fell");
    // The selection may go back to the acting unit, never to the token on the fallen unit's cell.
    EXPECT_NE(controller->state->selectedUnit(), token);
    EXPECT_NE(panel->content().unit, token);
    EXPECT_NE(panel->content().unit, enemy);
    EXPECT_NE(panel->content().kind, InfoPanelContent::Kind::enemyUnit) << "neither the fallen unit nor the token";

    // The own unit's card in view, as on its battle turn; the unit falls: the card goes.
    controller->state->setViewingCard(own->card, game.player1.name);
    controller->notifyListeners();
    settle();
    savePng("info_panel_own_card_viewed");
    EXPECT_EQ(panel->content().kind, InfoPanelContent::Kind::viewingCard);
    game.removeUnit(own);
    controller->notifyListeners();
    settle();
    savePng("info_panel_after_own_unit_fell");
    // Removing the unit must clear the card in the state as well as in the panel. Were it cleared
    // in the panel alone, the next notification could bring the card back.
    EXPECT_EQ(controller->state->viewingCard, nullptr);
    EXPECT_NE(panel->content().card, own->card);
}

} // namespace
} // namespace zd::scenario_gameplay_test
