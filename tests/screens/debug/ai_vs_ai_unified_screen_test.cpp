/*
 * Runs the screen on which two computer players meet, from its set-up form through a real match to
 * the banner, a restart or an early close. The fixture puts a Navigator with a main menu under the
 * screen, open() pushes the screen and waits for its personalities, and waitForMatch() spins until
 * the match view or an error appears. From then on the tests reach the match through
 * screen->controller(), which is null while the set-up view is shown. Process-wide settings such
 * as the time scale, launch values and animation speed are put back around each test, since one
 * left over would change the next.
 */
#include "screens/debug/ai_vs_ai_unified_screen.h"

#include "animation/animation_config.h"
#include "config/launch_config.h"
#include "data/database_test_support.h"
#include "game/ai/ai_personality_manager.h"
#include "game/core/models/player_state.h"
#include "game/core/models/unit_on_board.h"
#include "game/engine/game_manager.h"
#include "game/game_state.h"
#include "game/log/game_action_log.h"
#include "game/story/ai_deck.h"
#include "game/unified/unified_game_controller.h"
#include "navigation/navigator.h"
#include "platform/log.h"
#include "screens/debug/debug_gameplay_state.h"
#include "screens/debug/widgets/panel_button.h"
#include "screens/debug/widgets/spectator_vision_toggle.h"
#include "screens/debug/widgets/unified_game_screen_body.h"
#include "support/manual_clock.h"
#include "support/recorded_management_log.h"
#include "support/saved_avatar.h"
#include "support/test_cards.h"
#include "widgets/material_colors.h"
#include "widgets/ticker.h"
#include "widgets/toggle_switch.h"
#include "widgets/widget_test_support.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QPointer>
#include <QSlider>
#include <QTest>

#include <gtest/gtest.h>

#include <regex>

namespace zd {
namespace {

using test::runTask;
using test::spinUntil;
using View = AIvsAIUnifiedScreen::View;

// --- The rules ---

TEST(AIvsAIRules, VisionWordsAreComparedExactly) {
    // The accepted words are lower case and are matched whole. A capital, a leading space or an
    // empty word gives nullopt, so the caller can tell an unknown word from a real choice.
    const std::vector<std::pair<std::string, std::optional<SpectatorVisionMode>>> cases{
        {"show-all", SpectatorVisionMode::showAll},
        {"showall", SpectatorVisionMode::showAll},
        {"all", SpectatorVisionMode::showAll},
        {"p1", SpectatorVisionMode::player1Vision},
        {"player1", SpectatorVisionMode::player1Vision},
        {"player1vision", SpectatorVisionMode::player1Vision},
        {"p2", SpectatorVisionMode::player2Vision},
        {"player2", SpectatorVisionMode::player2Vision},
        {"player2vision", SpectatorVisionMode::player2Vision},
        {"P1", std::nullopt},
        {"Show-All", std::nullopt},
        {" p2", std::nullopt},
        {"player1Vision", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [word, mode] : cases) {
        EXPECT_EQ(AIvsAIUnifiedScreen::_parseVisionMode(word), mode) << '"' << word << '"';
    }
}

TEST(AIvsAIRules, TheControlSliderIsASpeedThatSetsTheInverseMultiplier) {
    struct Case {
        double speed;
        double multiplier;
        const char* label;
    };
    for (const Case& c : {Case{0.5, 2.0, "0.5x"}, Case{1.0, 1.0, "1.0x"}, Case{2.0, 0.5, "2.0x"},
                          Case{3.0, 1.0 / 3.0, "3.0x"}, Case{4.0, 0.25, "4.0x"}}) {
        SCOPED_TRACE(c.label);
        // The multiplier stretches durations, so it is 1 / speed: speed 4.0 gives 0.25 and speed
        // 0.5 gives 2.0. Turning it back must return the same stop, or the slider would jump when
        // the panel reads the stored multiplier.
        const double multiplier = AIvsAIUnifiedScreen::animationMultiplierForSpeed(c.speed);
        EXPECT_NEAR(multiplier, c.multiplier, 1e-9);
        // Inside the animation settings' clamp, so the multiplier is kept as it is.
        EXPECT_GE(multiplier, AnimationConfig::kMinMultiplier);
        EXPECT_LE(multiplier, AnimationConfig::kMaxMultiplier);
        EXPECT_DOUBLE_EQ(AIvsAIUnifiedScreen::controlSpeedForMultiplier(multiplier), c.speed);
        EXPECT_EQ(AIvsAIUnifiedScreen::speedText(c.speed).toStdString(), c.label);
    }
    // A multiplier between stops reads at the nearest; one beyond the slider at its end.
    EXPECT_DOUBLE_EQ(AIvsAIUnifiedScreen::controlSpeedForMultiplier(0.3333), 3.0);
    // 1 / 0.0625 is 16, far beyond the slider, so it reads as the top stop, 4.0.
    EXPECT_DOUBLE_EQ(AIvsAIUnifiedScreen::controlSpeedForMultiplier(0.0625), 4.0);
    EXPECT_DOUBLE_EQ(AIvsAIUnifiedScreen::controlSpeedForMultiplier(2.0), 0.5);
}

// --- The screen ---

const std::regex& stampedLine() {
    // The pattern is compiled once and kept, as it is matched against each captured line. It wants
    // a stamp such as [12:34:56.789], then a space, at the very start.
    static const std::regex pattern(R"(^\[\d\d:\d\d:\d\d\.\d\d\d\] .*)");
    return pattern;
}

// Keeps a Navigator with the main menu at its base, so that popping the screen under test has a
// route to return to. The constructor clears the statics that outlive a screen, among them the
// once-per-process launch flag; without that, the outcome of a test would depend on those run
// before it.
class AIvsAIScreenTest : public ::testing::Test {
protected:
    AIvsAIScreenTest() : log(timers) {
        // At scale 0 the scaled waits take no time, so countdowns and pauses run off as fast as
        // the event loop turns.
        setTimeScale(0);
        AIPersonalityManager::resetForTesting();
        AIvsAIUnifiedScreen::resetAutoLaunchForTesting();
        LaunchConfig::setRawValuesForTesting({});
        AnimationConfig::resetForTests();
        navigator = std::make_unique<Navigator>();
        navigator->resize(1280, 800);
        navigator->setRoutes({{"/main-menu", [] { return new QWidget(); }}});
        navigator->pushNamed("/main-menu");
    }
    ~AIvsAIScreenTest() override {
        // The order matters. The navigator and its screens go first and their deferred deletions
        // are carried out, while the clock and the settings they may use still exist. The ticker
        // then returns to real time, because a test may have tied it to timers, a member that is
        // destroyed after this body.
        navigator.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        Ticker::instance().useRealTime();
        LaunchConfig::setRawValuesForTesting({});
        AIvsAIUnifiedScreen::resetAutoLaunchForTesting();
        AnimationConfig::resetForTests();
        setTimeScale(1);
    }

    // Returns once the personalities are loaded, so the drop-downs and default choices can be read
    // at once. The navigator holds the screen from the push on, so tests close it with pop() and
    // do not delete it.
    AIvsAIUnifiedScreen* open() {
        auto* screen = new AIvsAIUnifiedScreen();
        navigator->push(screen, "/ai-vs-ai");
        runTask(screen->personalitiesLoaded());
        return screen;
    }
    // An error view ends the wait as well, so a failed start reports its text instead of using up
    // the 60 seconds. The ASSERTs leave only this helper: the calling test goes on after a
    // failure.
    static void waitForMatch(AIvsAIUnifiedScreen* screen) {
        ASSERT_TRUE(spinUntil([&] { return screen->view() == View::match || screen->view() == View::error; },
                              std::chrono::seconds(60)));
        ASSERT_EQ(screen->view(), View::match) << screen->errorText().toStdString();
    }
    // Finds a widget by its accessible name among those not hidden below root. isVisibleTo() is
    // used because it also works while the navigator itself has not been shown, when isVisible()
    // would be false throughout. Returns null if nothing fits.
    template <typename T = QAbstractButton> static T* named(QWidget* root, const QString& accessibleName) {
        for (T* widget : root->findChildren<T*>()) {
            if (widget->accessibleName() == accessibleName && widget->isVisibleTo(root)) {
                return widget;
            }
        }
        return nullptr;
    }
    // A null widget is recorded as a failure and the click is skipped; the calling test still goes
    // on.
    static void click(QWidget* widget) {
        ASSERT_NE(widget, nullptr);
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
    }
    // Ends the running match at once: player 2's champion falls.
    static void endMatch(UnifiedGameController& controller) {
        GameState& state = *controller.gameManager->gameState;
        // A new champion unit is put in place, so this works however far the match has got. Its
        // hit points and the phase are set before handleGameOver(), which then finds a match that
        // is already decided.
        state.player2.championUnit =
            std::make_shared<UnitOnBoard>(test::plainCard("foe"), "foe#1", Player::player2, Position(0, 0));
        state.player2.championUnit->currentHp = 0;
        state.phase = GamePhase::gameOver;
        controller.handleGameOver();
    }

    // Members are destroyed in reverse order: the log, which was built on timers, goes before the
    // clock, and the database goes last.
    test::TempDatabase database;
    test::ManualClock timers;
    test::RecordedManagementLog log;
    std::unique_ptr<Navigator> navigator;
};

TEST_F(AIvsAIScreenTest, TheSetUpOffersTheEnabledPersonalitiesWithTheTwoArcanaFirstChosen) {
    AIvsAIUnifiedScreen* screen = open();
    EXPECT_EQ(screen->view(), View::setup);
    const auto enabled = AIPersonalityManager::instance().enabled();
    // The two defaults are different personalities, so at least two must be enabled for the checks
    // below to mean anything.
    ASSERT_GE(enabled.size(), 2u);
    EXPECT_EQ(screen->personalities().size(), enabled.size());
    ASSERT_TRUE(screen->player1Choice() && screen->player2Choice());
    EXPECT_EQ(screen->player1Choice()->id, AIvsAIUnifiedScreen::kPlayer1DefaultId);
    EXPECT_EQ(screen->player2Choice()->id, AIvsAIUnifiedScreen::kPlayer2DefaultId);
    EXPECT_EQ(screen->speed(), 1.0);
    EXPECT_FALSE(screen->autoRestart());
    EXPECT_EQ(screen->visionMode(), SpectatorVisionMode::showAll);
    EXPECT_FALSE(AIvsAIUnifiedScreen::hasAutoLaunched()) << "no launch value: nothing starts by itself";

    // The drop-down names every personality; "Random" dims it and keeps its choice.
    auto* box = named<QComboBox>(screen, QStringLiteral("Player 1 (Blue)"));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->count(), static_cast<int>(enabled.size()));
    EXPECT_EQ(box->currentText().toStdString(), screen->player1Choice()->character.name);
    // Each entry's archetype reads as words, never as the raw key ("coolStrategist").
    for (int i = 0; i < box->count(); ++i) {
        // The archetype is kept in the item's data under UserRole + 1, apart from the name that
        // the box shows as its text.
        const QString archetype = box->itemData(i, Qt::UserRole + 1).toString();
        EXPECT_FALSE(archetype.isEmpty());
        EXPECT_TRUE(archetype.front().isUpper()) << archetype.toStdString();
        for (int c = 1; c < archetype.size(); ++c) {
            // A small letter followed directly by a capital betrays a raw key: "coolStrategist"
            // fails at "lS", while "Cool Strategist" passes because a space lies between.
            EXPECT_FALSE(archetype[c - 1].isLower() && archetype[c].isUpper()) << archetype.toStdString();
        }
    }
    click(named(screen, QStringLiteral("Player 1 (Blue) Random")));
    EXPECT_TRUE(screen->player1Random());
    EXPECT_FALSE(box->isEnabled());
    // Random leaves the chosen personality untouched, so switching it off again can bring the old
    // choice back.
    EXPECT_EQ(screen->player1Choice()->id, AIvsAIUnifiedScreen::kPlayer1DefaultId);
    bool randomShown = false;
    for (QLabel* label : screen->findChildren<QLabel*>()) {
        randomShown = randomShown || (label->text() == "Random personality each game" && label->isVisibleTo(screen));
    }
    EXPECT_TRUE(randomShown);

    // The speed slider's stops are halves; its label follows.
    auto* slider = named<QSlider>(screen, QStringLiteral("Game Speed"));
    ASSERT_NE(slider, nullptr);
    // Slider values are whole numbers that count half steps: 5 x 0.5 = 2.5.
    slider->setValue(5);
    EXPECT_DOUBLE_EQ(screen->speed(), 2.5);
    bool speedShown = false;
    for (QLabel* label : screen->findChildren<QLabel*>()) {
        speedShown = speedShown || label->text() == "2.5x";
    }
    EXPECT_TRUE(speedShown);
}

TEST_F(AIvsAIScreenTest, WithNoEnabledPersonalityBothSidesPlayTheDefault) {
    // No personality files at all.
    test::TempAssetRoot emptyAssets;
    // The empty asset root is set up before the screen opens, because the personalities are loaded
    // while it opens. The list then holds the built-in default alone, and the match can still be
    // started.
    AIvsAIUnifiedScreen* screen = open();
    ASSERT_EQ(screen->personalities().size(), 1u);
    const std::string defaultId = AIPersonality::defaultPersonality().id;
    EXPECT_EQ(screen->personalities().front()->id, defaultId);
    EXPECT_EQ(screen->player1Choice()->id, defaultId);
    EXPECT_EQ(screen->player2Choice()->id, defaultId);
    EXPECT_TRUE(screen->canStart());
}

TEST_F(AIvsAIScreenTest, TheLaunchValuesApplyAndStartOneMatchPerProcess) {
    // The avatar is saved before the screen opens, so that it is there when the match builds its
    // player cards.
    const test::SavedAvatar avatar;
    LaunchConfig::RawValues values;
    values.aiRandomP1 = "yes";
    values.aiSpeed = "2.5";
    // Capitals are not a vision word: the vision stays as it is.
    values.aiVision = "P1";
    // The raw values are strings and must be in place before open(), as the screen has already
    // acted on them by the time open() returns. The fields left unset keep their defaults: player
    // 2 stays fixed and the restart stays off.
    LaunchConfig::setRawValuesForTesting(values);
    ASSERT_TRUE(AIvsAIUnifiedScreen::_anyAutoLaunchFlagSet());

    AIvsAIUnifiedScreen* first = open();
    EXPECT_TRUE(first->player1Random());
    EXPECT_FALSE(first->player2Random());
    EXPECT_DOUBLE_EQ(first->speed(), 2.5);
    EXPECT_EQ(first->visionMode(), SpectatorVisionMode::showAll);
    EXPECT_TRUE(AIvsAIUnifiedScreen::hasAutoLaunched());
    // The message is compared in full, so it pins each setting the launch ended up with. It reads
    // vision=showAll because "P1" was not accepted.
    EXPECT_EQ(log.count("[AIvsAI] Auto-launching: p1=arcana_11_justice p2=arcana_07_the_chariot randomP1=true "
                        "randomP2=false speed=2.5x autoRestart=false vision=showAll"),
              1);
    waitForMatch(first);
    UnifiedGameController* controller = first->controller();
    EXPECT_DOUBLE_EQ(controller->config.speed, 2.5);
    EXPECT_EQ(controller->overlayDurationMs(2000), 800) << "the pauses are 1/2.5 of their length";
    // A random side's personality is one of the list; the drop-down keeps its own choice.
    const auto& list = first->personalities();
    EXPECT_NE(std::find(list.begin(), list.end(), controller->config.player1Personality), list.end());
    EXPECT_EQ(first->player1Choice()->id, AIvsAIUnifiedScreen::kPlayer1DefaultId);
    // Watched with every side in view, the player 1 card carries the person's saved avatar.
    navigator->show();
    ASSERT_TRUE(test::waitForMatchInView(*navigator)) << "the match never settled into view";
    test::expectLocalAvatarOn(*navigator, false, "ai_vs_ai_match_local_avatar");
    // The first screen is removed and its deferred deletion carried out before the second opens,
    // so only the per-process flag can hold the second one back.
    navigator->pop();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    AIvsAIUnifiedScreen* second = open();
    // A condition that is never true makes this a fixed 30 ms wait, time enough for an unwanted
    // second launch to show itself.
    spinUntil([] { return false; }, std::chrono::milliseconds(30));
    EXPECT_EQ(second->view(), View::setup) << "the second screen of the process waits for START BATTLE";
    EXPECT_EQ(second->controller(), nullptr);
    EXPECT_EQ(log.count("[AIvsAI] Auto-launching: p1=arcana_11_justice p2=arcana_07_the_chariot randomP1=true "
                        "randomP2=false speed=2.5x autoRestart=false vision=showAll"),
              1);
}

TEST_F(AIvsAIScreenTest, AFastMatchPlaysToItsBannerWithATimeStampedBattleLog) {
    AnimationConfig::instance().setSpeedMultiplier(0.0625);
    AIvsAIUnifiedScreen* screen = open();
    screen->setSpeed(4.0);
    // Written before the match starts, this line must not turn up in the captured log; the loop
    // below looks for it.
    logLine("[Test] a line before the match");
    click(screen->findChild<QAbstractButton*>("AIvsAIStartButton"));
    waitForMatch(screen);
    UnifiedGameController* controller = screen->controller();
    EXPECT_TRUE(controller->config.player1Personality && controller->config.player2Personality);
    // A whole match is played here, hence the long limit. On a timeout the message gives the turn
    // reached, which tells a slow match from a stuck one.
    ASSERT_TRUE(spinUntil([&] { return controller->winnerText.has_value(); }, std::chrono::seconds(240)))
        << "turn " << controller->gameManager->gameState->turnNumber;
    auto* body = qobject_cast<UnifiedGameScreenBody*>(screen->content());
    ASSERT_NE(body, nullptr);
    // The banner can come after winnerText is set, so the wait allows for it. The wait's own
    // result is dropped because the next line makes the same check.
    spinUntil([&] { return body->layerWidget(BodyLayer::resultBanner) != nullptr; });
    EXPECT_NE(body->layerWidget(BodyLayer::resultBanner), nullptr);

    const auto& lines = controller->capturedLogLines;
    ASSERT_FALSE(lines.empty());
    for (const std::string& line : lines) {
        ASSERT_TRUE(std::regex_match(line, stampedLine())) << line;
        EXPECT_EQ(line.find("a line before the match"), std::string::npos);
    }
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                            [](const std::string& line) { return line.find("[TurnManager]") != std::string::npos; }));
    // The action log names cells as the tile panel does, never as "Position(r, c)".
    const GameActionLog& log = controller->state->actionLog();
    ASSERT_GT(log.actionCount(), 0u);
    for (std::size_t i = 0; i < log.actionCount(); ++i) {
        const GameAction& entry = log.actionAt(i);
        EXPECT_EQ(entry.message.find("Position("), std::string::npos) << entry.message;
        // Missing details are searched as an empty text and pass. The message may dereference them
        // safely, as it is built only when "Position(" was found, and so only when details exist.
        EXPECT_EQ(entry.details.value_or("").find("Position("), std::string::npos) << *entry.details;
    }
}

// A personality with a deck of its own plays it here too, as against a person; one without plays
// a random deck.
TEST_F(AIvsAIScreenTest, EachComputerPlaysItsPersonalitysOwnDeck) {
    AIvsAIUnifiedScreen* screen = open();
    AIPersonalityManager& personalities = AIPersonalityManager::instance();
    const AIPersonalityPtr fool = personalities.getPersonality("arcana_00_the_fool");
    const AIPersonalityPtr death = personalities.getPersonality("arcana_13_death");
    ASSERT_TRUE(fool && death);
    // The catalogue is loaded here separately from the match, which gives the expected champions a
    // source other than the controller under test.
    const InsertionOrderedMap<AiDeck> decks = runTask(loadAiDeckCatalog());
    const AiDeck* foolDeck = decks.find("arcana_00_the_fool");
    const AiDeck* deathDeck = decks.find("arcana_13_death");
    ASSERT_TRUE(foolDeck && deathDeck);
    // Both choices are made before startBattle(), and the match is then built from them. The two
    // personalities have different decks, so mixing up the sides would show.
    screen->setPlayer1Choice(fool);
    screen->setPlayer2Choice(death);
    screen->startBattle();
    waitForMatch(screen);
    const GameState& state = *screen->controller()->gameManager->gameState;
    ASSERT_TRUE(state.player1.championCard && state.player2.championCard);
    // The champion stands for the deck: a random deck would be unlikely to bring the same champion
    // card to both sides.
    EXPECT_EQ(state.player1.championCard->id, foolDeck->champion);
    EXPECT_EQ(state.player2.championCard->id, deathDeck->champion);
}

TEST_F(AIvsAIScreenTest, TheControlPanelPausesAndSetsTheAnimationSpeed) {
    AIvsAIUnifiedScreen* screen = open();
    screen->startBattle();
    waitForMatch(screen);
    UnifiedGameController* controller = screen->controller();
    auto* pause = screen->findChild<PanelButton*>("AIvsAIPauseButton");
    auto* state = screen->findChild<QLabel*>("AIvsAIRunState");
    ASSERT_TRUE(pause && state);
    EXPECT_EQ(pause->toolTip(), "Pause");
    EXPECT_EQ(state->text(), "RUNNING");

    // The body's fade-in runs on the frame ticker: a few coarse frames take it to its end.
    navigator->show();
    // Frames now follow the manual clock, so advancing it by 1300 ms in steps of 100 ms gives
    // about 13 frames, whatever the speed of the machine. The fixture's destructor puts the ticker
    // back on real time.
    Ticker::instance().useTimeSource(timers, [this] { return timers.now(); });
    Ticker::instance().setFrameIntervalMs(100);
    timers.setLongestStepMs(100);
    timers.advance(1300);
    const QImage shot = test::renderWidget(*screen);
    test::saveShot(shot, "ai_vs_ai_match_with_control_panel");
    // The label's corner is mapped into the screen's coordinates, because the image was rendered
    // from the screen.
    const QRect label(state->mapTo(screen, QPoint(0, 0)), state->size());
    const QColor green = QColor::fromRgba(MaterialColors::green.shade(400));
    // Smoothed letter edges blend with the background, so each channel may be up to 40 off. More
    // than 15 such pixels are asked for, so a stray match does not count as text.
    EXPECT_GT(test::countPixels(shot, label,
                                [&](QColor c) {
                                    return std::abs(c.red() - green.red()) < 40 &&
                                           std::abs(c.green() - green.green()) < 40 &&
                                           std::abs(c.blue() - green.blue()) < 40;
                                }),
              15)
        << "RUNNING is green";
    // A body still faded out would be almost wholly dark, so this wants more than 10000 clearly
    // lit pixels in the shot.
    EXPECT_GT(test::countPixels(shot, shot.rect(), [](QColor c) { return c.lightness() > 60; }), 10000);

    click(pause);
    EXPECT_TRUE(controller->isPaused);
    EXPECT_EQ(pause->toolTip(), "Resume");
    EXPECT_EQ(state->text(), "PAUSED");
    click(pause);
    EXPECT_FALSE(controller->isPaused);

    auto* slider = screen->findChild<QSlider*>("AIvsAIControlSpeed");
    ASSERT_NE(slider, nullptr);
    EXPECT_EQ(slider->value(), 2) << "starts at 1 / the multiplier: 1.0x";
    // Value 6 is speed 3.0, which is stored as a multiplier of 1/3. The tolerance leaves room for
    // the rounding of a stored fraction.
    slider->setValue(6);
    EXPECT_NEAR(AnimationConfig::instance().speedMultiplier(), 1.0 / 3.0, 1e-4);
    bool shows = false;
    for (QLabel* label : screen->findChildren<QLabel*>()) {
        shows = shows || (label->text() == "3.0x" && label->isVisibleTo(screen));
    }
    EXPECT_TRUE(shows);
    EXPECT_EQ(controller->config.speed, 1.0) << "the match's own speed stays as set up";

    // The debug overlay follows its checkbox.
    auto* debug = screen->findChild<QAbstractButton*>("AIvsAIDebugOverlay");
    ASSERT_NE(debug, nullptr);
    EXPECT_TRUE(debug->isChecked());
    click(debug);
    EXPECT_FALSE(controller->state->showDebugOverlay);
}

// The set-up's speed is the pace the match is shown at: the panel reads it back. A decided match
// no longer says it runs.
TEST_F(AIvsAIScreenTest, TheSetUpSpeedIsWhatThePanelShowsAndAnEndedMatchStopsRunning) {
    AIvsAIUnifiedScreen* screen = open();
    auto* setUp = named<QSlider>(screen, "Game Speed");
    ASSERT_NE(setUp, nullptr);
    // Value 8 is speed 4.0. After the start the same setting shows up in three places: slider
    // value 8, the text "4.0x" and an animation multiplier of 1 / 4 = 0.25.
    setUp->setValue(8);
    EXPECT_EQ(screen->speed(), 4.0);
    ASSERT_NE(screen->findChild<QAbstractButton*>("backButton"), nullptr) << "the set-up's back arrow";
    screen->startBattle();
    waitForMatch(screen);
    UnifiedGameController* controller = screen->controller();
    auto* slider = screen->findChild<QSlider*>("AIvsAIControlSpeed");
    auto* value = screen->findChild<QLabel*>("AIvsAIControlSpeedValue");
    ASSERT_TRUE(slider && value);
    EXPECT_EQ(slider->value(), 8);
    EXPECT_EQ(value->text(), "4.0x");
    EXPECT_NEAR(AnimationConfig::instance().speedMultiplier(), 0.25, 1e-9);
    EXPECT_EQ(controller->config.speed, 4.0);

    endMatch(*controller);
    // A fixed wait of 50 ms lets the panel take in the end of the match before its label and
    // button are read.
    spinUntil([] { return false; }, std::chrono::milliseconds(50));
    auto* state = screen->findChild<QLabel*>("AIvsAIRunState");
    auto* pause = screen->findChild<PanelButton*>("AIvsAIPauseButton");
    ASSERT_TRUE(state && pause);
    EXPECT_EQ(state->text(), "GAME OVER");
    EXPECT_FALSE(pause->isEnabled());
}

TEST_F(AIvsAIScreenTest, AVisionChosenDuringTheMatchCarriesIntoNewGameAndTheNextMatch) {
    AIvsAIUnifiedScreen* screen = open();
    screen->startBattle();
    waitForMatch(screen);
    // Laid out, so the toggle's buttons take clicks.
    navigator->show();
    QCoreApplication::processEvents();
    auto* toggle = screen->findChild<SpectatorVisionToggle*>();
    ASSERT_NE(toggle, nullptr);
    // The vision is changed through the toggle, as a person would do it. The controller's state
    // must follow at once, and the screen must remember it after that controller is gone.
    click(toggle->button(SpectatorVisionMode::player2Vision));
    EXPECT_EQ(screen->controller()->state->visionMode, SpectatorVisionMode::player2Vision);
    // The QPointer turns null when the controller is destroyed, which is how the test sees that
    // New Game really frees the old match.
    QPointer<UnifiedGameController> old(screen->controller());
    click(screen->findChild<QAbstractButton*>("AIvsAINewGame"));
    ASSERT_TRUE(spinUntil([&] { return screen->view() == View::setup; }));
    EXPECT_EQ(screen->controller(), nullptr);
    EXPECT_EQ(screen->visionMode(), SpectatorVisionMode::player2Vision);
    EXPECT_EQ(screen->player1Choice()->id, AIvsAIUnifiedScreen::kPlayer1DefaultId);
    // Objects released with deleteLater() die only when their deferred deletion is delivered, so
    // it is forced here before the pointer is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(old.isNull());

    QAbstractButton* p2 = named(screen, QStringLiteral("P2 Vision"));
    ASSERT_NE(p2, nullptr);
    click(screen->findChild<QAbstractButton*>("AIvsAIStartButton"));
    waitForMatch(screen);
    EXPECT_EQ(screen->controller()->state->visionMode, SpectatorVisionMode::player2Vision);
}

TEST_F(AIvsAIScreenTest, AutomaticRestartCountsDownAndStartsANewMatchUnlessCancelled) {
    AIvsAIUnifiedScreen* screen = open();
    screen->setAutoRestart(true);
    screen->setPlayer2Random(true);
    screen->startBattle();
    waitForMatch(screen);
    QPointer<UnifiedGameController> first(screen->controller());
    // This is set on the running match and not on the screen, so the second match can only have it
    // if the restart carries it over.
    first->state->setVisionMode(SpectatorVisionMode::player1Vision);
    std::vector<int> counted;
    QObject::connect(first.data(), &UnifiedGameController::changed, [&] {
        // The signal also fires for other changes, so a value is recorded only when it differs
        // from the last one. The check on first covers a signal that arrives after the controller
        // is gone.
        if (first && first->autoRestartCountdown &&
            (counted.empty() || counted.back() != *first->autoRestartCountdown)) {
            counted.push_back(*first->autoRestartCountdown);
        }
    });
    endMatch(*first);
    // Both conditions are needed: the controller can be null between the two matches, and null
    // also differs from the first one.
    ASSERT_TRUE(spinUntil([&] { return screen->controller() != first.data() && screen->controller() != nullptr; }));
    // The countdown shows both ends, 10 and 0, which makes eleven values. A skipped or repeated
    // step would change the list.
    EXPECT_EQ(counted, (std::vector<int>{10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0}));
    waitForMatch(screen);
    EXPECT_NE(screen->view(), View::setup) << "a restart skips the set-up view";
    UnifiedGameController* second = screen->controller();
    EXPECT_EQ(second->state->visionMode, SpectatorVisionMode::player1Vision);
    EXPECT_EQ(second->config.player1Personality->id, AIvsAIUnifiedScreen::kPlayer1DefaultId);
    EXPECT_TRUE(second->config.autoRestart);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull());

    // Cancelled on the banner, the finished match stays. The countdown's steps take 10 ms here,
    // so the test sees it running before it cancels.
    setTimeScale(0.01);
    endMatch(*second);
    ASSERT_TRUE(spinUntil([&] { return second->autoRestartCountdown.has_value(); }));
    auto* body = qobject_cast<UnifiedGameScreenBody*>(screen->content());
    ASSERT_NE(body, nullptr);
    ASSERT_TRUE(spinUntil([&] { return body->layerWidget(BodyLayer::resultBanner) != nullptr; }));
    // Cancelling and telling the listeners are separate calls here, so the banner learns of the
    // change through the second.
    second->cancelAutoRestartCountdown();
    second->notifyListeners();
    // Back at scale 0, a countdown that was still alive would run off within the 50 ms wait and
    // replace the controller, which the next checks would notice.
    setTimeScale(0);
    spinUntil([] { return false; }, std::chrono::milliseconds(50));
    EXPECT_EQ(screen->controller(), second);
    EXPECT_EQ(screen->view(), View::match);
}

TEST_F(AIvsAIScreenTest, ClosingTheScreenDuringTheStartStopsItCleanly) {
    // Each count closes the screen at another depth of the start. With 0 it is popped straight
    // after startBattle(), before any event is handled; larger counts let the start get further
    // before it is cut off.
    for (const int steps : {0, 1, 2, 4, 8, 16, 40, 120}) {
        SCOPED_TRACE(steps);
        AIvsAIUnifiedScreen* screen = open();
        screen->startBattle();
        for (int i = 0; i < steps; ++i) {
            QCoreApplication::processEvents();
        }
        // Taken before pop(), because the screen must not be used afterwards. If the start has not
        // yet made a controller, the pointer is null from the outset and the check below holds as
        // well.
        QPointer<UnifiedGameController> controller(screen->controller());
        navigator->pop();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(controller.isNull());
        // Whatever the start was waiting for completes into nothing.
        spinUntil([] { return false; }, std::chrono::milliseconds(40));
        // The pop must leave the main menu on top, and a late step of the start must not bring up
        // another route.
        EXPECT_EQ(navigator->currentRouteName(), "/main-menu");
    }
}

TEST_F(AIvsAIScreenTest, TheSetUpViewWithAutomaticRestartOnIsTintedAmber) {
    AIvsAIUnifiedScreen* screen = open();
    click(named(screen, QStringLiteral("Auto-Restart")));
    EXPECT_TRUE(screen->autoRestart());
    navigator->show();
    QCoreApplication::processEvents();
    const QImage shot = test::renderWidget(*screen);
    test::saveShot(shot, "ai_vs_ai_setup_auto_restart");
    auto* row = screen->findChild<QWidget*>("AIvsAIAutoRestart");
    ASSERT_NE(row, nullptr);
    ASSERT_TRUE(row->isVisibleTo(screen));
    const QRect rowRect(row->mapTo(screen, QPoint(0, 0)), row->size());
    // The sample lies halfway across the row and 6 px below its top edge. Amber shows as red more
    // than 10 above blue, with green above blue too; a neutral grey would fail both checks.
    const QColor inRow = shot.pixelColor(rowRect.left() + rowRect.width() / 2, rowRect.top() + 6);
    EXPECT_GT(inRow.red(), inRow.blue() + 10) << "amber tint";
    EXPECT_GT(inRow.green(), inRow.blue()) << "amber tint";
    auto* start = screen->findChild<QWidget*>("AIvsAIStartButton");
    ASSERT_NE(start, nullptr);
    // The button can lie below the bottom of the rendered image, where there is no pixel to read,
    // so its colour is checked only when it fits.
    if (start->isVisibleTo(screen) &&
        QRect(start->mapTo(screen, QPoint(0, 0)), start->size()).bottom() < shot.height()) {
        // The point is 8 px in from the button's left edge at half its height, mapped into the
        // screen's coordinates to match the shot.
        const QColor button = shot.pixelColor(start->mapTo(screen, QPoint(8, start->height() / 2)));
        EXPECT_GT(button.blue(), button.green() + 40) << "the purple START BATTLE button";
    }
}

} // namespace
} // namespace zd
