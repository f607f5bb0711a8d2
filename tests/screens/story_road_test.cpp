// A person's road through the story with the mouse and the keys: from the main menu's "Story Mode"
// through a new game's first episode (its lines, its question and choice, its battle and its soul
// attack), out through the back arrow, a save slot, a new game over the autosave, and, in a
// second program started on the same data folder, the slot loaded and the story continued.
//
// The program starts as its entry starts it, offscreen at 1280 × 800 in a release build and at
// time scale 0, with the frame ticker on a manual clock the script moves between its inputs.
// Every input is a mouse press and release at a window point or a key press and release delivered
// to the window. The person reads what is shown (and the story's and the match's state to decide),
// but never calls an operation of the story, the match or a widget. The first program runs once
// per process and starts the second as a process of its own; the tests read what both recorded.

#include "config/app_mode_config.h"
#include "game/core/models/player_state.h"
#include "game/engine/game_manager.h"
#include "game/engine/turn_manager.h"
#include "game/game_state.h"
#include "game/story/player_vitals.h"
#include "game/story/story_controller.h"
#include "game/story/story_state.h"
#include "game/unified/unified_game_controller.h"
#include "navigation/navigator.h"
#include "platform/async.h"
#include "platform/files.h"
#include "platform/log.h"
#include "platform/preferences.h"
#include "screens/debug/widgets/unified_game_screen_body.h"
#include "screens/my_app.h"
#include "screens/soul/soul_attack_overlay.h"
#include "screens/soul/soul_game_over_overlay.h"
#include "screens/start_up.h"
#include "screens/story/story_battle_view.h"
#include "screens/story/story_gameplay_screen.h"
#include "screens/story/story_home_screen.h"
#include "screens/story/story_mode_screen.h"
#include "screens/story/widgets/choice_panel.h"
#include "screens/story/widgets/dialogue_box.h"
#include "screens/story/widgets/illustration_overlay.h"
#include "screens/story/widgets/question_overlay.h"
#include "services/story_progress_service.h"
#include "soul_core/soul_sim.h"
#include "support/coarse_frames.h"
#include "support/loopback_port.h"
#include "support/manual_clock.h"
#include "support/scripted_match_person.h"
#include "support/shown_snack_bars.h"
#include "support/test_support.h"
#include "support/ui_driver.h"
#include "widgets/ticker.h"
#include "widgets/widget_test_support.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QMainWindow>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace zd {
namespace {

using test::clickableNamed;
using test::clickNamed;

// The story battle's seed, printed with every failure so a run can be replayed.
constexpr uint32_t kStoryRoadSeed = 7;
// The longest each program may take on the wall clock: a guard against a stall, not a speed check.
// The battle alone takes some 270 s under the sanitizers on a quiet machine and more than twice
// that beside the other roads of a full run; the second program's wait and this limit together
// stay inside the test runner's 1500 s.
constexpr auto kStoryRoadWallLimit = std::chrono::seconds(1200);
constexpr int kStoryRoadStepMs = 50;
constexpr int kStoryRoadFrameMs = 16;
constexpr int kStoryRoadPaintEvery = 6;
constexpr int kStoryRoadCoarseMs = 100;
// A stuck story battle ends here with the seed and the last grab.
constexpr int64_t kStoryRoadTurnGuard = 30;
// Lines a road clicks through at most before it calls the story stuck.
constexpr int kStoryRoadLineGuard = 80;

const char* const kStoryRoadTimeOutLines[] = {"[CardActivationManager] waitForDisplayComplete timed out after 5s",
                                              "[UnifiedGameController] WARNING: Animation wait timed out after 15s"};

const QString kFirstLine = QStringLiteral(
    "There you are! I told everyone the platform would bring someone up tonight, and nobody believed me.");
const QString kAfterQuestion =
    QStringLiteral("{player_name}? Good. Now I know what to shout across the courtyard when I need someone to blame.");
const QString kVictoryLine =
    QStringLiteral("The last of the dead sinks into the water. On the far bank, a ferry lantern flickers on.");
const QString kDefeatLine =
    QStringLiteral("Your champion falls to one knee. The warden's lantern turns away, unimpressed.");
const QString kAskEris = QStringLiteral("Ask Eris what's behind the wall.");
const QString kErisReply =
    QStringLiteral("Behind the wall? More wall. But you asked, so I like you a little. Go on, the trial first.");
// Cipher's lesson, the chapter's second row.
const QString kLessonAnswer = QStringLiteral("Spend it now on something that keeps working.");
const QString kLessonVictoryLine =
    QStringLiteral("Well played. You spent every turn as if it were the only one. That is the whole lesson.");
const QString kLessonDefeatLine =
    QStringLiteral("Not this time. Count how much Flow you left unspent across the duel. That number is your lesson.");
const QString kLessonLineAfterSoul =
    QStringLiteral("Acceptable. More than acceptable. You moved only when moving was worth it. That is spending well.");
const std::vector<std::string> kForcedHand = {"unit_white_001", "unit_white_007", "spell_white_042",
                                              "item_field_dressing"};

// The second program's environment: the data folder it shares, and the file it writes its findings to.
constexpr const char* kSecondDataEnv = "ZD_STORY_ROAD_DATA";
constexpr const char* kSecondRecordEnv = "ZD_STORY_ROAD_RECORD";

struct StoryRoadRecord {
    std::string failure;
    double wallSeconds = 0;
    std::vector<std::string> console;
    // The first program.
    std::vector<std::string> routesAtMenu, routesAtHome, routesAfterBegin, routesAfterExit, routesAfterSecondExit;
    QString continueSubtitle;
    bool continueEnabled = true;
    // The first line: typing when first seen, whole and still the same beat after one click.
    bool firstLineTyping = false;
    int firstLineLettersAtGrab = 0;
    QString firstLineAfterClick;
    bool firstLineSameBeat = false;
    bool firstLineTypingAfterClick = true;
    QString lineAfterQuestion;
    std::vector<int> choiceBadges;
    int askErisBadge = 0;
    bool erisReplied = false;
    // The battle.
    std::vector<std::string> firstHand;
    std::vector<std::string> flowShortfalls;
    int ownTurnStarts = 0;
    test::MatchPlayRecord match;
    std::optional<bool> victory;
    QString postBattleLine;
    // The soul attack.
    std::string soulOutcome;
    int64_t soulHp = -1, soulMaxHp = -1;
    std::optional<int64_t> storedHp;
    QString lineAfterSoul;
    // The slots and the new game.
    QString slotTitle, slotSubtitle;
    bool warningShown = false;
    QImage firstLineShot, illustrationShot, battleShot, soulShot, slotsShot;
    QRect tagRect, boxRect, illustrationFrame, endTurnRect, handFrame, soulArea;
    QColor tagColor;
    // The second program.
    bool secondRan = false;
    std::string secondFailure;
    double secondWallSeconds = 0;
    QString snackAfterLoad;
    std::vector<std::string> routesAfterLoad;
    std::string episodeAfterLoad;
    QString firstLineAfterLoad;
    std::string playerNameAfterLoad;
    int64_t playCountAfterLoad = 0;
    std::vector<std::string> secondConsole;
    QImage restartShot;
    // Cipher's lesson's row.
    bool lessonAnswered = false;
    double lessonWallSeconds = 0;
    // A demo build's row.
    std::vector<std::string> routesAtDemoList, routesInDemoPlayer, routesAfterDemoExit;
    std::vector<std::string> demoCardEpisodes;
    std::vector<bool> demoCardsAreDemoContent;
    bool demoFooterShown = false;
    std::string demoEpisodePlayed;
};

// The whole program in this process, driven by the scripted person.
class StoryRoadRun {
public:
    enum class Road {
        first,  // a release build: the episode, the slot and the new game
        second, // the program after the restart, on the data folder the first one left
        demo,   // a demo build: the demo episodes' list and its first episode
        lesson, // a release build continuing a campaign at Cipher's lesson, through its battle and soul attack
    };
    StoryRoadRun(Road road, StoryRoadRecord& record)
        : m_road(road), m_second(road == Road::second), m_record(record), m_log(false) {}
    // Plays at this size and stops at the first line, grabbing the screen itself into the file (a
    // real display's picture of the real window).
    void grabScreenAtFirstLine(QSize size, QString file) {
        m_size = size;
        m_screenShot = std::move(file);
    }
    ~StoryRoadRun() {
        m_person.reset();
        Ticker::instance().useRealTime();
        StoryGameplayScreen::setBattleSeedForTesting(std::nullopt);
    }

    void run() {
        QElapsedTimer wall;
        wall.start();
        m_wall.start();
        setTimeScale(0);
        MyApp::applyTheme(*qApp);
        Ticker::instance().useTimeSource(m_clock, [this] { return m_clock.now(); });
        coarse();
        StoryGameplayScreen::setBattleSeedForTesting(kStoryRoadSeed);
        StartUpOptions options;
        options.appMode = m_road == Road::demo ? "demo" : "release";
        options.managementPort = test::freeLoopbackPort();
        test::runTask(startUp(&m_window, options), std::chrono::seconds(120));
        m_window.resize(m_size);
        m_window.show();
        m_window.activateWindow();
        if (m_road == Road::demo) {
            demoRoad();
        } else if (m_road == Road::lesson) {
            lessonRoad();
        } else if (m_second) {
            secondRoad();
        } else {
            firstRoad();
        }
        if (m_second) {
            m_record.secondConsole = m_log.lines();
            m_record.secondWallSeconds = static_cast<double>(wall.elapsed()) / 1000.0;
        } else {
            m_record.console = m_log.lines();
            m_record.wallSeconds = static_cast<double>(wall.elapsed()) / 1000.0;
        }
    }

private:
    // --- Time ---
    void coarse() {
        Ticker::instance().setFrameIntervalMs(kStoryRoadCoarseMs);
        m_clock.setLongestStepMs(kStoryRoadCoarseMs);
    }
    void fine() {
        Ticker::instance().setFrameIntervalMs(kStoryRoadFrameMs);
        m_clock.setLongestStepMs(kStoryRoadFrameMs);
    }
    void step(int ms = kStoryRoadStepMs) {
        clockTheStory();
        m_clock.advance(ms);
    }
    // The story player's input lock after a beat that pauses the battle runs on the road's clock,
    // as every other time of the program does: on the wall, whether a click of the person landed
    // inside it would hang on the machine's load, and the match with it.
    void clockTheStory() {
        StoryGameplayScreen* story = player();
        if (story == nullptr || story == m_clockedStory.data()) {
            return;
        }
        m_clockedStory = story;
        story->storyController().setMonotonicClock([this] { return m_clock.now(); });
    }
    bool outOfTime() const { return m_wall.elapsed() > std::chrono::milliseconds(kStoryRoadWallLimit).count(); }
    bool stepUntil(const std::function<bool()>& done, int limitMs = 10000) {
        for (int waited = 0; waited <= limitMs; waited += kStoryRoadStepMs) {
            if (done() || outOfTime()) {
                return done();
            }
            step();
        }
        return done();
    }
    // Where the road stands on the wall clock, for a person reading the test's output.
    void milestone(const std::string& what) {
        std::fprintf(stderr, "[StoryRoad] %s at %.1f s\n", what.c_str(),
                     static_cast<double>(m_wall.elapsed()) / 1000.0);
    }
    std::string& failure() { return m_second ? m_record.secondFailure : m_record.failure; }
    bool failed() { return !failure().empty(); }
    void fail(const std::string& why) {
        if (!failure().empty()) {
            return;
        }
        failure() = why + " (seed " + std::to_string(kStoryRoadSeed) + ")";
        std::vector<std::string> lines;
        for (const std::string& line : m_log.lines()) {
            if (line.rfind("[ManagementLogClient]", 0) != 0 && line.rfind("[MusicController]", 0) != 0) {
                lines.push_back(line);
            }
        }
        for (size_t i = lines.size() > 40 ? lines.size() - 40 : 0; i < lines.size(); ++i) {
            std::fprintf(stderr, "   | %s\n", lines[i].c_str());
        }
        test::saveShot(test::grabWindow(&m_window), m_second ? "story_road_restart_last_grab" : "story_road_last_grab");
    }

    std::vector<std::string> routes() const {
        Navigator* nav = m_window.findChild<Navigator*>();
        return nav ? nav->routeNames() : std::vector<std::string>{};
    }
    Navigator* navigator() const { return m_window.findChild<Navigator*>(); }

    template <typename T> T* shown() const {
        for (T* widget : m_window.findChildren<T*>()) {
            if (widget->isVisible()) {
                return widget;
            }
        }
        return nullptr;
    }
    StoryGameplayScreen* player() const { return shown<StoryGameplayScreen>(); }
    DialogueBox* box() const { return shown<DialogueBox>(); }
    SoulAttackOverlay* soulLayer() const { return shown<SoulAttackOverlay>(); }
    QString boxText() const {
        DialogueBox* line = box();
        return line ? line->displayedText() : QString();
    }
    static QRect windowRect(QWidget* widget, QRect local) {
        return test::ScriptedMatchPerson::windowRect(widget, local);
    }

    bool clickWhenShown(const QString& name, const std::string& what, int limitMs = 10000) {
        if (!stepUntil([&] { return clickableNamed(name) != nullptr; }, limitMs) || !clickNamed(name)) {
            fail("no \"" + name.toStdString() + "\" to click " + what);
            return false;
        }
        step(200);
        return true;
    }

    bool openOnMenu() {
        if (!stepUntil([&] { return routes() == std::vector<std::string>{"/splash"}; })) {
            fail("the program did not open on the splash");
            return false;
        }
        // The splash takes a click once it is ready.
        if (!test::passSplash(
                m_clock, m_window, [&](int ms) { step(ms); },
                [&](const std::function<bool()>& done) { return stepUntil(done); },
                [&] { return routes() == std::vector<std::string>{"/main-menu"}; })) {
            fail("the splash did not give way to the main menu");
            return false;
        }
        return true;
    }

    bool openHome() {
        if (!clickWhenShown(QStringLiteral("Story Mode"), "in the main menu")) {
            return false;
        }
        StoryHomeScreen* home = nullptr;
        if (!stepUntil([&] {
                home = shown<StoryHomeScreen>();
                return routes() == std::vector<std::string>{"/main-menu", "/story-home"} && home != nullptr &&
                       !home->isLoading();
            })) {
            fail("\"Story Mode\" did not open the story home");
            return false;
        }
        step(600);
        return true;
    }

    // --- The story's lines ---

    // One click on the box: at its centre, or where a person would click beside a message that
    // covers the centre (a snack bar of the match); false when it cannot be reached at all.
    bool clickBox() {
        DialogueBox* line = box();
        const auto clicked = [&] {
            const QRect area = line->boxRect();
            for (const QPoint point : {area.center(), QPoint(area.left() + area.width() / 8, area.center().y()),
                                       QPoint(area.right() - area.width() / 8, area.center().y())}) {
                if (test::clickAt(line, point)) {
                    return true;
                }
            }
            return false;
        };
        if (line == nullptr || !clicked()) {
            fail("the dialogue box cannot be clicked (it shows \"" + boxText().toStdString() + "\")");
            return false;
        }
        step(100);
        return true;
    }

    // A line waiting for the person: the whole of it, then on (two clicks while it types).
    bool advanceLine() {
        const QPointer<DialogueBox> line(box());
        const bool typing = line != nullptr && line->isTyping();
        if (!clickBox()) {
            return false;
        }
        if (typing && line && box() == line && !clickBox()) {
            return false;
        }
        step(200);
        return true;
    }

    // Clicks through the story's lines until done holds; a line the predicate stops at is left
    // waiting. Fails when the story stops without a line, or after the line guard.
    bool linesUntil(const std::function<bool()>& done, const std::string& what) {
        for (int lines = 0; lines < kStoryRoadLineGuard && !outOfTime(); ++lines) {
            bool waiting = false;
            if (!stepUntil(
                    [&] {
                        waiting = box() != nullptr && player() && player()->storyController().isWaitingForInput;
                        return done() || waiting;
                    },
                    15000)) {
                fail("the story stopped before " + what + " without a line to click (last \"" +
                     boxText().toStdString() + "\")");
                return false;
            }
            if (done()) {
                return true;
            }
            if (!advanceLine()) {
                return false;
            }
        }
        fail("no " + what + " after " + std::to_string(kStoryRoadLineGuard) + " lines");
        return false;
    }

    bool boxShows(const QString& text) const {
        DialogueBox* line = box();
        return line != nullptr && line->beat() && QString::fromStdString(line->beat()->text.value_or("")) == text;
    }

    // --- The first program ---
    void firstRoad() {
        if (!openOnMenu()) {
            return;
        }
        m_record.routesAtMenu = routes();
        if (!openHome()) {
            return;
        }
        m_record.routesAtHome = routes();
        for (QWidget* widget : test::shownWidgetsNamed(QStringLiteral("Continue"))) {
            if (auto* entry = qobject_cast<StoryMenuButton*>(widget)) {
                m_record.continueEnabled = entry->isEnabled();
                m_record.continueSubtitle = entry->subtitle();
            }
        }
        if (!clickWhenShown(QStringLiteral("New Game"), "on the story home") ||
            !clickWhenShown(QStringLiteral("Begin Story"), "on the new game page")) {
            return;
        }
        if (!stepUntil([&] { return player() != nullptr && player()->view() == StoryGameplayScreen::View::stage; },
                       30000)) {
            return fail("\"Begin Story\" did not open the story player's stage");
        }
        m_record.routesAfterBegin = routes();
        playFirstLine();
        if (!failed()) {
            milestone("playToQuestion");
            playToQuestion();
        }
        if (!failed()) {
            milestone("playToBattle");
            playToBattle();
        }
        if (!failed()) {
            milestone("playBattle");
            playBattle();
        }
        if (!failed()) {
            milestone("playToSoulAttack");
            playToSoulAttack();
        }
        if (!failed()) {
            milestone("playSoulAttack");
            playSoulAttack();
        }
        if (!failed()) {
            exitStory(m_record.routesAfterExit);
        }
        if (!failed()) {
            milestone("saveSlot");
            saveSlot();
        }
        if (!failed()) {
            milestone("newGameOverAutosave");
            newGameOverAutosave();
        }
        if (!failed()) {
            milestone("restart");
            restart();
        }
    }

    void playFirstLine() {
        if (!stepUntil([&] { return boxShows(kFirstLine); }, 15000)) {
            return fail("the first line did not show (the box shows \"" + boxText().toStdString() + "\")");
        }
        if (!m_screenShot.isEmpty()) {
            // Both characters are on stage once their entrance is over.
            step(1500);
            QApplication::primaryScreen()->grabWindow(0).save(m_screenShot);
            return fail("stopped at the first line for the screen grab");
        }
        DialogueBox* line = box();
        // A few letters in: the line is typing, the tag is painted, no marker yet.
        step(kStoryRoadStepMs);
        m_record.firstLineTyping = line->isTyping();
        m_record.firstLineLettersAtGrab = line->lettersShown();
        m_record.firstLineShot = test::grabWindow(&m_window);
        test::saveShot(m_record.firstLineShot, "story_road_first_line");
        m_record.tagColor = line->tagColor();
        m_record.boxRect = windowRect(line, line->boxRect());
        m_record.tagRect = windowRect(line, QRect(0, 0, line->width(), line->boxRect().top()));
        const StoryBeatPtr beat = line->beat();
        if (!clickBox()) {
            return;
        }
        m_record.firstLineAfterClick = boxText();
        m_record.firstLineSameBeat = box() != nullptr && box()->beat() == beat;
        m_record.firstLineTypingAfterClick = box() != nullptr && box()->isTyping();
        if (!clickBox()) {
            return;
        }
        // The next line comes up, and Space moves on from it.
        if (!stepUntil([&] { return box() != nullptr && box()->beat() != beat; })) {
            return fail("the second click did not move on from the first line");
        }
        step(300);
        const QPointer<DialogueBox> second(box());
        const StoryBeatPtr secondBeat = second->beat();
        test::tapKey(&m_window, Qt::Key_Space);
        step(100);
        if (second && second->isTyping()) {
            test::tapKey(&m_window, Qt::Key_Space);
            step(100);
        }
        if (!stepUntil([&] { return box() == nullptr || box()->beat() != secondBeat; }, 3000)) {
            return fail("Space did not move on from the second line");
        }
    }

    void playToQuestion() {
        // The illustration's beat waits like a line; it is grabbed once its picture has faded in.
        const auto illustrationBeat = [&] {
            DialogueBox* line = box();
            if (line != nullptr) {
                return line->beat() && line->beat()->type == BeatType::illustration;
            }
            return player() != nullptr && player()->illustration().path.has_value();
        };
        if (!linesUntil(illustrationBeat, "the illustration")) {
            return;
        }
        IllustrationOverlay* overlay = nullptr;
        if (!stepUntil(
                [&] {
                    overlay = shown<IllustrationOverlay>();
                    return overlay != nullptr && !overlay->isAnimating() && !overlay->shownContents().empty();
                },
                5000)) {
            return fail("the illustration's picture did not show");
        }
        step(300);
        m_record.illustrationShot = test::grabWindow(&m_window);
        test::saveShot(m_record.illustrationShot, "story_road_illustration");
        for (const IllustrationOverlay::Shown& picture : overlay->shownContents()) {
            if (picture.content != nullptr && !picture.outgoing) {
                m_record.illustrationFrame =
                    windowRect(overlay, picture.content->layout(QSizeF(overlay->size())).frame.toRect());
            }
        }
        if (!linesUntil([&] { return shown<QuestionOverlay>() != nullptr; }, "the question")) {
            return;
        }
        step(600);
        if (!test::typeInto(QStringLiteral("Your name"), QStringLiteral("Ann"))) {
            return fail("the question has no \"Your name\" field to type into");
        }
        step(100);
        test::tapKey(&m_window, Qt::Key_Return);
        if (!stepUntil([&] { return shown<QuestionOverlay>() == nullptr; }, 3000)) {
            return fail("Return did not answer the question");
        }
        if (!linesUntil([&] { return boxShows(kAfterQuestion); }, "the line after the question")) {
            return;
        }
        step(1500);
        m_record.lineAfterQuestion = boxText();
    }

    void playToBattle() {
        if (!linesUntil([&] { return shown<ChoicePanel>() != nullptr; }, "the choice")) {
            return;
        }
        step(600);
        // The person reads the options and asks Eris, whichever number that option shows.
        ChoiceButton* askEris = nullptr;
        for (ChoiceButton* option : shown<ChoicePanel>()->findChildren<ChoiceButton*>()) {
            if (option->isVisible()) {
                m_record.choiceBadges.push_back(option->badgeNumber());
                if (option->label() == kAskEris) {
                    askEris = option;
                    m_record.askErisBadge = option->badgeNumber();
                }
            }
        }
        if (askEris == nullptr || !test::click(askEris)) {
            return fail("the choice shows no \"" + kAskEris.toStdString() + "\" to click");
        }
        step(200);
        linesUntil(
            [&] {
                m_record.erisReplied = m_record.erisReplied || boxShows(kErisReply);
                return player() && player()->view() == StoryGameplayScreen::View::battle;
            },
            "the battle");
    }

    void playBattle(const QString& victoryLine = kVictoryLine, const QString& defeatLine = kDefeatLine) {
        StoryGameplayScreen* story = player();
        clockTheStory();
        if (!stepUntil([&] { return story->battleView() != nullptr && story->battleController() != nullptr; }, 60000)) {
            return fail("the battle view did not come up");
        }
        test::ScriptedMatchPerson::Hooks hooks;
        hooks.fail = [this](const std::string& why) { fail(why); };
        hooks.outOfTime = [this] { return outOfTime(); };
        hooks.turnGuard = kStoryRoadTurnGuard;
        hooks.stepMs = kStoryRoadCoarseMs;
        hooks.storyLine = [this]() -> QWidget* {
            StoryGameplayScreen* screen = player();
            DialogueBox* line = box();
            if (line == nullptr || screen == nullptr || !screen->storyController().isWaitingForInput) {
                return nullptr;
            }
            // The pausing line of the first turn is grabbed with END TURN glowing under it.
            if (m_record.battleShot.isNull() && screen->endTurnHighlighted()) {
                grabBattle();
            }
            return line;
        };
        hooks.onOwnMainPhase = [this](int64_t) { ownTurnStart(); };
        m_person.emplace(m_window, m_clock, m_log, m_record.match, std::move(hooks));
        UnifiedGameController* match = story->battleController();
        const bool ended = m_person->playHostedMatch(*match, *story->battleView(), [&] {
            return story->battleCompleting() || !story->inBattle() || match->winnerText.has_value();
        });
        if (!ended) {
            return;
        }
        if (!stepUntil([&] { return m_log.contains("[StoryGameplay] Battle complete: victory="); }, 15000)) {
            return fail("the match ended without the story taking its result");
        }
        m_record.victory = m_log.contains("[StoryGameplay] Battle complete: victory=true");
        // A line of the battle still waiting (one that came as the match ended) is read first.
        if (!linesUntil([&] { return boxShows(victoryLine) || boxShows(defeatLine); }, "the post-battle line")) {
            return;
        }
        step(600);
        m_record.postBattleLine = boxText();
    }

    void grabBattle() {
        step(600);
        m_record.battleShot = test::grabWindow(&m_window);
        test::saveShot(m_record.battleShot, "story_road_battle");
        if (QWidget* endTurn = clickableNamed(QStringLiteral("END TURN"), false)) {
            m_record.endTurnRect = windowRect(endTurn, endTurn->rect());
        }
        if (UnifiedGameScreenBody* body = m_person ? m_person->body() : nullptr) {
            m_record.handFrame = windowRect(body, body->frameRect(BodyPanel::handArea));
        }
    }

    void ownTurnStart() {
        ++m_record.ownTurnStarts;
        milestone("own turn " + std::to_string(m_person->game().turnNumber));
        PlayerState& person = m_person->personState();
        if (m_record.firstHand.empty()) {
            for (const CardModelPtr& card : person.hand) {
                m_record.firstHand.push_back(card->id);
            }
        }
        const std::optional<int64_t> floor = player() ? player()->playerFlowFloor() : std::nullopt;
        if (floor && person.currentFlow < *floor) {
            m_record.flowShortfalls.push_back("turn " + std::to_string(m_person->game().turnNumber) + ": " +
                                              std::to_string(person.currentFlow) + " < " + std::to_string(*floor));
        }
    }

    void playToSoulAttack() {
        linesUntil([&] { return soulLayer() != nullptr; }, "the soul attack");
    }

    // Left and Right held in turns of 600 ms until the layer goes; a fallen soul offered another
    // try yields, with a click on the menu's second button.
    void playSoulAttack(const QString& lineAfter = QStringLiteral("The last apple rolls to a stop at your feet, still "
                                                                  "glowing faintly.")) {
        fine();
        SoulAttackOverlay* layer = soulLayer();
        bool left = true;
        bool grabbed = false;
        for (int held = 0; soulLayer() != nullptr && !outOfTime(); held += 600) {
            if (held > 30000) {
                return fail("the soul attack ran past 30 s");
            }
            if (!grabbed && layer->fadeInProgress() >= 1.0 && layer->sim() != nullptr) {
                grabbed = true;
                m_record.soulShot = test::grabWindow(&m_window);
                test::saveShot(m_record.soulShot, "story_road_soul_attack");
                m_record.soulArea = windowRect(layer, layer->rect());
            }
            const int key = left ? Qt::Key_Left : Qt::Key_Right;
            left = !left;
            test::pressKey(&m_window, key);
            for (int ms = 0; ms < 600 && soulLayer() != nullptr; ms += kStoryRoadFrameMs * kStoryRoadPaintEvery) {
                m_clock.advanceWithoutEvents(kStoryRoadFrameMs * (kStoryRoadPaintEvery - 1));
                m_clock.advance(kStoryRoadFrameMs);
                if (soulLayer() != nullptr && layer->sim() != nullptr && layer->sim()->result) {
                    m_record.soulOutcome = std::string(soulOutcomeName(layer->sim()->result->outcome));
                    m_record.soulHp = layer->sim()->result->hp;
                    m_record.soulMaxHp = layer->sim()->maxHp;
                }
            }
            test::releaseKey(&m_window, key);
        }
        coarse();
        step(300);
        if (m_record.soulOutcome == "died") {
            SoulGameOverOverlay* menu = nullptr;
            if (stepUntil(
                    [&] {
                        menu = shown<SoulGameOverOverlay>();
                        return menu != nullptr && menu->buttonRects().has_value();
                    },
                    5000)) {
                if (!test::clickAt(menu, (*menu->buttonRects())[1].center().toPoint())) {
                    return fail("the soul's game-over menu cannot be clicked");
                }
                step(300);
            }
        }
        m_record.storedHp = Preferences::instance().getInt(PlayerVitals::kHpKey);
        if (!linesUntil([&] { return box() != nullptr && boxShows(lineAfter); }, "the line after the soul attack")) {
            return;
        }
        m_record.lineAfterSoul = boxText();
    }

    void exitStory(std::vector<std::string>& routesAfter) {
        StoryGameplayScreen* story = player();
        if (story == nullptr || story->backButton() == nullptr || !test::click(story->backButton())) {
            return fail("the story player's back arrow cannot be clicked");
        }
        step(300);
        if (!clickWhenShown(QStringLiteral("Exit"), "in the exit question")) {
            return;
        }
        if (!stepUntil([&] { return routes() == std::vector<std::string>{"/main-menu"}; })) {
            return fail("\"Exit\" did not return to the main menu");
        }
        step(600);
        routesAfter = routes();
    }

    void saveSlot() {
        if (!openHome() || !clickWhenShown(QStringLiteral("Load Game"), "on the story home") ||
            !clickWhenShown(QStringLiteral("New save"), "on the slots page") ||
            !clickWhenShown(QStringLiteral("OK"), "in the name dialog")) {
            return;
        }
        if (!stepUntil([&] { return clickableNamed(QStringLiteral("Save 1")) != nullptr; })) {
            return fail("no card \"Save 1\" after saving");
        }
        step(4500);
        QWidget* card = clickableNamed(QStringLiteral("Save 1"));
        for (QLabel* label : card->findChildren<QLabel*>()) {
            if (label->objectName() == QStringLiteral("SlotSubtitle")) {
                m_record.slotSubtitle = label->text();
            } else if (label->text() == QStringLiteral("Save 1")) {
                m_record.slotTitle = label->text();
            }
        }
        m_record.slotsShot = test::grabWindow(&m_window);
        test::saveShot(m_record.slotsShot, "story_road_slots");
        if (!clickWhenShown(QStringLiteral("Back"), "on the slots page")) {
            return;
        }
        stepUntil([&] { return routes() == std::vector<std::string>{"/main-menu", "/story-home"}; });
    }

    void newGameOverAutosave() {
        if (!clickWhenShown(QStringLiteral("New Game"), "on the story home")) {
            return;
        }
        step(600);
        m_record.warningShown = [&] {
            for (QWidget* widget : m_window.findChildren<QWidget*>(QStringLiteral("NewGameWarning"))) {
                if (widget->isVisible()) {
                    return true;
                }
            }
            return false;
        }();
        if (!clickWhenShown(QStringLiteral("Begin Story"), "on the new game page") ||
            !clickWhenShown(QStringLiteral("Start new"), "in the new game question")) {
            return;
        }
        if (!stepUntil([&] { return player() != nullptr && boxShows(kFirstLine); }, 30000)) {
            return fail("the new game did not open the first line");
        }
        exitStory(m_record.routesAfterSecondExit);
    }

    // --- The restart ---
    void restart() {
        const QString recordFile = QDir(m_dataFolder).filePath(QStringLiteral("second_run.json"));
        QProcess second;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(kSecondDataEnv), m_dataFolder);
        environment.insert(QString::fromLatin1(kSecondRecordEnv), recordFile);
        second.setProcessEnvironment(environment);
        second.setProcessChannelMode(QProcess::ForwardedChannels);
        second.start(QCoreApplication::applicationFilePath(),
                     {QStringLiteral("--gtest_filter=StoryRoadSecondProgram.*")});
        if (!second.waitForStarted(10000)) {
            return fail("the second program did not start");
        }
        if (!second.waitForFinished(static_cast<int>(std::chrono::milliseconds(kStoryRoadWallLimit).count()) + 60000)) {
            second.kill();
            second.waitForFinished(5000);
            return fail("the second program did not finish in time");
        }
        QFile file(recordFile);
        if (!file.open(QIODevice::ReadOnly)) {
            return fail("the second program wrote no record (exit code " + std::to_string(second.exitCode()) + ")");
        }
        const auto json = nlohmann::json::parse(file.readAll().toStdString(), nullptr, false);
        if (json.is_discarded()) {
            return fail("the second program's record is no JSON");
        }
        m_record.secondRan = true;
        m_record.secondFailure = json.value("failure", "");
        m_record.secondWallSeconds = json.value("wallSeconds", 0.0);
        m_record.snackAfterLoad = QString::fromStdString(json.value("snack", ""));
        m_record.routesAfterLoad = json.value("routes", std::vector<std::string>{});
        m_record.episodeAfterLoad = json.value("episode", "");
        m_record.firstLineAfterLoad = QString::fromStdString(json.value("firstLine", ""));
        m_record.playerNameAfterLoad = json.value("playerName", "");
        m_record.playCountAfterLoad = json.value("playCount", int64_t{0});
        m_record.secondConsole = json.value("console", std::vector<std::string>{});
        m_record.restartShot = QImage(QString::fromStdString(json.value("shot", "")));
    }

    // --- A demo build ---
    void demoRoad() {
        if (!openOnMenu() || !clickWhenShown(QStringLiteral("Story Demo"), "in the main menu")) {
            return;
        }
        StoryModeScreen* list = nullptr;
        if (!stepUntil([&] {
                list = shown<StoryModeScreen>();
                return list != nullptr && !list->isLoading() && !list->cards().empty();
            })) {
            return fail("\"Story Demo\" did not list episodes");
        }
        step(600);
        m_record.routesAtDemoList = routes();
        for (StoryEpisodeCard* card : list->cards()) {
            if (card->isVisible()) {
                m_record.demoCardEpisodes.push_back(card->episode().id);
                m_record.demoCardsAreDemoContent.push_back(card->episode().isDemoContent);
            }
        }
        for (QWidget* footer : m_window.findChildren<QWidget*>(QStringLiteral("StoryModeDemoFooter"))) {
            m_record.demoFooterShown = m_record.demoFooterShown || footer->isVisible();
        }
        StoryEpisodeCard* first = list->cards().front();
        if (!test::click(first)) {
            return fail("the first episode's card cannot be clicked");
        }
        if (!stepUntil([&] { return player() != nullptr && box() != nullptr; }, 30000)) {
            return fail("the first episode's card did not open the story player");
        }
        m_record.routesInDemoPlayer = routes();
        m_record.demoEpisodePlayed = player()->episodeId();
        step(600);
        exitStory(m_record.routesAfterDemoExit);
    }

    // --- Cipher's lesson ---
    // The campaign saved at the start of Cipher's lesson: Continue opens it; the person answers
    // the question, fights the duel from its briefing and placement to its result and plays the
    // soul attack to the line after it.
    void lessonRoad() {
        if (!openOnMenu()) {
            return;
        }
        // What an earlier session left: the campaign stored at the start of the lesson.
        StoryState saved = StoryState::initial()
                               .startEpisode("ep_03_ciphers_lesson")
                               .withVariable("player_name", Json("Ann"))
                               .withFlag("named");
        test::runTask(StoryProgressService::instance().replaceState(std::move(saved)), std::chrono::seconds(30));
        test::runTask(StoryProgressService::instance().forceSave(), std::chrono::seconds(30));
        if (!openHome() || !clickWhenShown(QStringLiteral("Continue"), "on the story home")) {
            return;
        }
        if (!stepUntil([&] { return player() != nullptr && box() != nullptr; }, 30000)) {
            return fail("\"Continue\" did not open the lesson");
        }
        m_record.episodeAfterLoad = player()->episodeId();
        milestone("lesson question");
        if (!linesUntil([&] { return shown<QuestionOverlay>() != nullptr; }, "the lesson's question")) {
            return;
        }
        step(600);
        QPushButton* answer = nullptr;
        for (QPushButton* option : shown<QuestionOverlay>()->findChildren<QPushButton*>()) {
            answer = option->isVisible() && option->text() == kLessonAnswer ? option : answer;
        }
        if (answer == nullptr || !test::click(answer)) {
            return fail("the lesson's question shows no \"" + kLessonAnswer.toStdString() + "\" to click");
        }
        step(200);
        m_record.lessonAnswered = true;
        if (!linesUntil([&] { return player() && player()->view() == StoryGameplayScreen::View::battle; },
                        "the lesson's battle")) {
            return;
        }
        milestone("lesson battle");
        playBattle(kLessonVictoryLine, kLessonDefeatLine);
        if (failed()) {
            return;
        }
        milestone("lesson soul attack");
        playToSoulAttack();
        if (!failed()) {
            playSoulAttack(kLessonLineAfterSoul);
        }
    }

    // --- The second program ---
    void secondRoad() {
        if (!openOnMenu() || !openHome() || !clickWhenShown(QStringLiteral("Load Game"), "on the story home") ||
            !clickWhenShown(QStringLiteral("Save 1"), "on the slots page")) {
            return;
        }
        // The message goes with the home it shows over, which the story covers at once: it is
        // caught as it shows.
        if (navigator() == nullptr) {
            return fail("no navigator on the slots page");
        }
        test::ShownSnackBars messages(*navigator());
        if (!clickWhenShown(QStringLiteral("Confirm"), "in the load question")) {
            return;
        }
        if (!stepUntil([&] { return !messages.shown().empty(); }, 5000)) {
            return fail("no snack bar after loading the slot");
        }
        m_record.snackAfterLoad = messages.shown().front().text;
        if (!stepUntil([&] { return player() != nullptr && box() != nullptr; }, 30000)) {
            return fail("the home did not continue the loaded story");
        }
        // Its lines wait for the characters on the stage.
        step(1500);
        m_record.routesAfterLoad = routes();
        StoryGameplayScreen* story = player();
        m_record.episodeAfterLoad = story->episodeId();
        m_record.firstLineAfterLoad = boxText();
        const StoryState& state = story->storyController().storyState;
        const Json& variables = state.variables.get();
        if (variables.is_object() && variables.contains("player_name") && variables.at("player_name").is_string()) {
            m_record.playerNameAfterLoad = variables.at("player_name").get<std::string>();
        }
        if (const EpisodeProgress* progress = state.episodeProgress.find("ep_01_awakening")) {
            m_record.playCountAfterLoad = progress->playCount;
        }
        m_record.restartShot = test::grabWindow(&m_window);
        test::saveShot(m_record.restartShot, "story_road_restart");
    }

public:
    // The folder the first program keeps its data in, handed to the second.
    void useDataFolder(QString folder) { m_dataFolder = std::move(folder); }

private:
    Road m_road;
    bool m_second;
    QSize m_size{1280, 800};
    QString m_screenShot;
    StoryRoadRecord& m_record;
    LogCapture m_log;
    test::ManualClock m_clock;
    QPointer<StoryGameplayScreen> m_clockedStory;
    QMainWindow m_window;
    QElapsedTimer m_wall;
    QString m_dataFolder;
    std::optional<test::ScriptedMatchPerson> m_person;
};

// The first program's run, once per process, on a data folder of its own.
const StoryRoadRecord& storyRoad() {
    static StoryRoadRecord record;
    static bool ran = false;
    if (!ran) {
        ran = true;
        static QTemporaryDir folder;
        setLocalDataFolderOverride(folder.path().toStdString());
        StoryRoadRun run(StoryRoadRun::Road::first, record);
        run.useDataFolder(folder.path());
        run.run();
        std::printf("[StoryRoad] seed %u, the battle %s in turn %lld, digest=%016llx; first program %.1f s, "
                    "second program %.1f s on the wall\n",
                    kStoryRoadSeed, !record.victory ? "did not end" : (*record.victory ? "was won" : "was lost"),
                    static_cast<long long>(record.match.finalTurn),
                    static_cast<unsigned long long>(record.match.finalDigest.value_or(0)), record.wallSeconds,
                    record.secondWallSeconds);
    }
    return record;
}

class StoryRoad : public ::testing::Test {
protected:
    const StoryRoadRecord& record() { return storyRoad(); }
    void SetUp() override { ASSERT_TRUE(record().failure.empty()) << record().failure; }
    void requireSecond() {
        ASSERT_TRUE(record().secondRan);
        ASSERT_TRUE(record().secondFailure.empty()) << record().secondFailure;
    }
};

TEST_F(StoryRoad, StoryModeAndBeginStoryOpenTheHomeAndThePlayer) {
    EXPECT_EQ(record().routesAtMenu, std::vector<std::string>{"/main-menu"});
    EXPECT_EQ(record().routesAtHome, (std::vector<std::string>{"/main-menu", "/story-home"}));
    EXPECT_EQ(record().routesAfterBegin, (std::vector<std::string>{"/main-menu", "/story-home", "/story-gameplay"}));
    EXPECT_FALSE(record().continueEnabled);
    EXPECT_EQ(record().continueSubtitle, "No saved progress yet");
}

TEST_F(StoryRoad, TheFirstLineTypesAndTheFirstClickShowsItWholeWithoutMovingOn) {
    EXPECT_TRUE(record().firstLineTyping);
    EXPECT_GT(record().firstLineLettersAtGrab, 0);
    EXPECT_LT(record().firstLineLettersAtGrab, kFirstLine.size());
    EXPECT_EQ(record().firstLineAfterClick, kFirstLine);
    EXPECT_TRUE(record().firstLineSameBeat);
    EXPECT_FALSE(record().firstLineTypingAfterClick);
}

TEST_F(StoryRoad, TheAnswerNamesThePersonAndTheChoiceNumbersOnlyTheOptionsShown) {
    EXPECT_EQ(record().lineAfterQuestion,
              QStringLiteral("Ann? Good. Now I know what to shout across the courtyard when I need someone to blame."));
    // The named person is not offered "no name to give": the third option of the beat shows as 2.
    EXPECT_EQ(record().choiceBadges, (std::vector<int>{1, 2}));
    EXPECT_EQ(record().askErisBadge, 2);
    EXPECT_TRUE(record().erisReplied) << "Eris did not answer the option asking her";
}

TEST_F(StoryRoad, TheBattleOpensOnTheForcedHandWithTheFlowFloorAndNoMulligan) {
    std::vector<std::string> hand = record().firstHand;
    ASSERT_GE(hand.size(), kForcedHand.size());
    hand.resize(kForcedHand.size());
    EXPECT_EQ(hand, kForcedHand);
    EXPECT_GE(record().ownTurnStarts, 1);
    EXPECT_TRUE(record().flowShortfalls.empty()) << record().flowShortfalls.front();
    EXPECT_EQ(record().match.handsKept, 0);
    int applied = 0;
    for (const std::string& line : record().console) {
        applied += line.find("[StoryGameplay] Applied flow: P1=") != std::string::npos ? 1 : 0;
    }
    EXPECT_EQ(applied, 1);
}

TEST_F(StoryRoad, TheMatchEndsAndItsResultPlaysTheMatchingLine) {
    ASSERT_TRUE(record().match.reachedGameOver);
    ASSERT_TRUE(record().victory.has_value());
    EXPECT_EQ(record().postBattleLine, *record().victory ? kVictoryLine : kDefeatLine);
    EXPECT_GE(record().match.storyLinesClicked, 1) << "the first turn's pausing line was never clicked away";
}

TEST_F(StoryRoad, ThePersonWinsTheGateTrialWithinItsShortLesson) {
    // The first battle is sized for a new player: the scripted person, who summons and strikes but
    // never moves a unit, sends three of the warden's dead back into the water in a few turns.
    ASSERT_TRUE(record().victory.has_value());
    EXPECT_TRUE(*record().victory) << "lost in turn " << record().match.finalTurn;
    EXPECT_LE(record().match.finalTurn, 10);
    EXPECT_GE(record().match.cardsCast, 3) << "the person found room to summon";
}

TEST_F(StoryRoad, TheSoulAttackEndsAndItsHitPointsAreKept) {
    EXPECT_TRUE(record().soulOutcome == "survived" || record().soulOutcome == "died") << record().soulOutcome;
    ASSERT_GE(record().soulHp, 0);
    ASSERT_TRUE(record().storedHp.has_value());
    // What the soul kept is carried forward; a soul that fell comes back at full strength, never
    // at 0 hit points.
    const int64_t kept =
        record().soulHp <= 0 ? record().soulMaxHp : std::clamp<int64_t>(record().soulHp, 1, record().soulMaxHp);
    EXPECT_EQ(*record().storedHp, kept) << record().soulOutcome << " with " << record().soulHp;
    EXPECT_FALSE(record().lineAfterSoul.isEmpty());
}

TEST_F(StoryRoad, ExitReturnsToTheMenuAlone) {
    EXPECT_EQ(record().routesAfterExit, std::vector<std::string>{"/main-menu"});
    EXPECT_EQ(record().routesAfterSecondExit, std::vector<std::string>{"/main-menu"});
}

TEST_F(StoryRoad, TheSlotCardNamesTheEpisodeAndANewGameWarnsOfTheAutosave) {
    EXPECT_EQ(record().slotTitle, "Save 1");
    EXPECT_TRUE(record().slotSubtitle.startsWith(QStringLiteral("ep_01_awakening  ·  0 completed  ·  ")))
        << record().slotSubtitle.toStdString();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("  ·  \\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}$"))
                    .match(record().slotSubtitle)
                    .hasMatch())
        << record().slotSubtitle.toStdString();
    EXPECT_TRUE(record().warningShown);
}

TEST_F(StoryRoad, AfterARestartTheSlotLoadsAndTheStoryContinues) {
    requireSecond();
    EXPECT_EQ(record().snackAfterLoad, QStringLiteral("Loaded \"Save 1\""));
    EXPECT_EQ(record().routesAfterLoad, (std::vector<std::string>{"/main-menu", "/story-home", "/story-gameplay"}));
    EXPECT_EQ(record().episodeAfterLoad, "ep_01_awakening");
    EXPECT_EQ(record().firstLineAfterLoad, QStringLiteral("Welcome back, Ann."));
    EXPECT_EQ(record().playerNameAfterLoad, "Ann");
    EXPECT_EQ(record().playCountAfterLoad, 2);
}

TEST_F(StoryRoad, NeitherProgramReportedAFailedTaskOrATimedOutWait) {
    for (const auto* console : {&record().console, &record().secondConsole}) {
        for (const std::string& line : *console) {
            EXPECT_EQ(line.find("[Async]"), std::string::npos) << line;
            for (const char* timeOut : kStoryRoadTimeOutLines) {
                EXPECT_EQ(line.find(timeOut), std::string::npos) << line;
            }
        }
    }
}

// --- The pictures, each checked at a few pixels ---

TEST_F(StoryRoad, TheFirstLineHalfTypedShowsTheSpeakersTagAndNoMarker) {
    const QImage& shot = record().firstLineShot;
    ASSERT_FALSE(shot.isNull());
    const QPoint tag = record().tagRect.topLeft() + QPoint(12, record().tagRect.height() / 2);
    EXPECT_LE(test::colorDistance(shot.pixelColor(tag), record().tagColor), 16) << test::describePixel(shot, tag);
    // The marker's corner of the box holds the box's own near-black.
    const QPoint marker = record().boxRect.bottomRight() - QPoint(12 + 14, 8 + 14);
    EXPECT_LT(shot.pixelColor(marker).lightness(), 40) << test::describePixel(shot, marker);
}

TEST_F(StoryRoad, TheIllustrationGlowsPurpleAroundItsFrame) {
    const QImage& shot = record().illustrationShot;
    ASSERT_FALSE(shot.isNull());
    ASSERT_FALSE(record().illustrationFrame.isEmpty());
    const QRect frame = record().illustrationFrame;
    int purple = 0;
    for (const QPoint p : {QPoint(frame.center().x(), frame.top() - 6), QPoint(frame.left() - 6, frame.center().y()),
                           QPoint(frame.right() + 6, frame.center().y())}) {
        const QColor c = shot.pixelColor(p);
        purple += c.blue() > c.green() + 12 && c.red() > c.green() ? 1 : 0;
    }
    EXPECT_GE(purple, 2) << test::describePixel(shot, QPoint(frame.center().x(), frame.top() - 6));
}

TEST_F(StoryRoad, TheBattleShowsEndTurnGlowingAndTheHand) {
    const QImage& shot = record().battleShot;
    ASSERT_FALSE(shot.isNull()) << "END TURN never glowed under the first turn's line";
    ASSERT_FALSE(record().endTurnRect.isEmpty());
    const QRect glow = record().endTurnRect.adjusted(-8, -8, 8, 8);
    int cyan = 0;
    for (int x = glow.left(); x <= glow.right(); x += 2) {
        for (const int y : {glow.top() + 2, glow.bottom() - 2}) {
            const QColor c = shot.pixelColor(x, y);
            cyan += c.blue() > c.red() + 30 && c.green() > c.red() + 30 ? 1 : 0;
        }
    }
    EXPECT_GT(cyan, 4) << test::describePixel(shot, QPoint(glow.center().x(), glow.top() + 2));
    EXPECT_GT(test::countPixels(shot, record().handFrame.adjusted(8, 8, -8, -8),
                                [](QColor c) { return c.saturation() > 60 && c.lightness() > 50; }),
              1000)
        << "no card faces in the hand band";
}

TEST_F(StoryRoad, TheSoulAttackCoversThePage) {
    const QImage& shot = record().soulShot;
    ASSERT_FALSE(shot.isNull());
    const QImage& before = record().illustrationShot;
    // Where the story's stage showed, the attack's dark stage now shows.
    for (const QPoint p : {QPoint(40, 40), QPoint(shot.width() - 40, shot.height() / 2)}) {
        EXPECT_LT(shot.pixelColor(p).lightness(), 60) << test::describePixel(shot, p);
        if (!before.isNull()) {
            EXPECT_NE(shot.pixelColor(p), before.pixelColor(p)) << test::describePixel(shot, p);
        }
    }
}

TEST_F(StoryRoad, TheSlotsPageShowsItsCard) {
    const QImage& shot = record().slotsShot;
    ASSERT_FALSE(shot.isNull());
    EXPECT_GT(test::countPixels(shot, QRect(0, 60, shot.width(), 200),
                                [](QColor c) { return c.red() > 200 && c.green() > 120 && c.blue() < 80; }),
              20)
        << "no orange bookmark of a slot card";
}

TEST_F(StoryRoad, AfterTheRestartTheStageShowsItsBackgroundBehindTheCharacters) {
    requireSecond();
    const QImage& shot = record().restartShot;
    ASSERT_FALSE(shot.isNull());
    // The background's own colours above the characters' heads: neither black nor one flat tone.
    const QColor a = shot.pixelColor(shot.width() / 2, 30);
    const QColor b = shot.pixelColor(shot.width() / 4, 200);
    EXPECT_GT(a.lightness() + b.lightness(), 30) << test::describePixel(shot, QPoint(shot.width() / 2, 30));
    EXPECT_NE(a, b);
}

// --- A demo build ---

TEST_F(StoryRoad, ADemoBuildListsOnlyTheDemoEpisodesAndPlaysTheFirst) {
    static StoryRoadRecord demo;
    static bool ran = false;
    if (!ran) {
        ran = true;
        StoryRoadRun run(StoryRoadRun::Road::demo, demo);
        run.run();
    }
    ASSERT_TRUE(demo.failure.empty()) << demo.failure;
    EXPECT_EQ(demo.routesAtDemoList, (std::vector<std::string>{"/main-menu", "/story-mode"}));
    ASSERT_FALSE(demo.demoCardEpisodes.empty());
    EXPECT_EQ(demo.demoCardsAreDemoContent, std::vector<bool>(demo.demoCardEpisodes.size(), true));
    EXPECT_TRUE(demo.demoFooterShown);
    EXPECT_EQ(demo.routesInDemoPlayer, (std::vector<std::string>{"/main-menu", "/story-mode", "/story-gameplay"}));
    EXPECT_EQ(demo.demoEpisodePlayed, demo.demoCardEpisodes.front());
    EXPECT_EQ(demo.routesAfterDemoExit, std::vector<std::string>{"/main-menu"});
}

// --- Cipher's lesson ---

// A campaign saved at the start of Cipher's lesson, on a data folder of its own, played once
// per process.
const StoryRoadRecord& lessonRoad() {
    static StoryRoadRecord record;
    static bool ran = false;
    if (!ran) {
        ran = true;
        static QTemporaryDir folder;
        setLocalDataFolderOverride(folder.path().toStdString());
        // A program of its own: nothing an earlier road of this process left in the stores.
        StoryProgressService::resetInstance();
        Preferences::resetInstance();
        StoryRoadRun run(StoryRoadRun::Road::lesson, record);
        run.run();
        std::printf("[StoryRoad] Cipher's lesson: seed %u, the battle %s in turn %lld, digest=%016llx; %.1f s on the "
                    "wall\n",
                    kStoryRoadSeed, !record.victory ? "did not end" : (*record.victory ? "was won" : "was lost"),
                    static_cast<long long>(record.match.finalTurn),
                    static_cast<unsigned long long>(record.match.finalDigest.value_or(0)), record.wallSeconds);
    }
    return record;
}

TEST(StoryLessonRoad, CiphersLessonPlaysThroughItsBattleAndSoulAttack) {
    const StoryRoadRecord& lesson = lessonRoad();
    ASSERT_TRUE(lesson.failure.empty()) << lesson.failure;
    EXPECT_EQ(lesson.episodeAfterLoad, "ep_03_ciphers_lesson");
    EXPECT_TRUE(lesson.lessonAnswered);
    // The briefing is ended by the lesson's own beat, and the person places its champion and
    // castle by hand; the computer places only its own.
    const auto logged = [&lesson](const std::string& text) {
        return std::any_of(lesson.console.begin(), lesson.console.end(),
                           [&text](const std::string& line) { return line.find(text) != std::string::npos; });
    };
    EXPECT_TRUE(logged("[StoryActionExecutor] Executing: beginChampionPlacement"));
    EXPECT_GE(lesson.match.setupPlacements, 2) << "the person placed no champion and castle";
    // The duel is sized for its lesson: the person who spends its Flow passes it in a few turns.
    ASSERT_TRUE(lesson.match.reachedGameOver);
    ASSERT_TRUE(lesson.victory.has_value());
    EXPECT_TRUE(*lesson.victory) << "lost in turn " << lesson.match.finalTurn;
    EXPECT_LE(lesson.match.finalTurn, 10);
    EXPECT_EQ(lesson.postBattleLine, *lesson.victory ? kLessonVictoryLine : kLessonDefeatLine);
    EXPECT_TRUE(lesson.soulOutcome == "survived" || lesson.soulOutcome == "died") << lesson.soulOutcome;
    EXPECT_EQ(lesson.lineAfterSoul, kLessonLineAfterSoul);
    for (const std::string& line : lesson.console) {
        EXPECT_EQ(line.find("[Async]"), std::string::npos) << line;
        for (const char* timeOut : kStoryRoadTimeOutLines) {
            EXPECT_EQ(line.find(timeOut), std::string::npos) << line;
        }
    }
}

// --- The real window under a virtual display (scripts/story-shot.sh) ---

// Runs only when a file is named for the picture: the script starts this test on Xvfb at
// 1920 × 1080 with the real display platform, for a person to look at the first line.
TEST(StoryRealWindow, GrabsTheScreenAtTheFirstLine) {
    const QString file = qEnvironmentVariable("ZD_REAL_WINDOW_SHOT");
    if (file.isEmpty()) {
        GTEST_SKIP() << "set ZD_REAL_WINDOW_SHOT (scripts/story-shot.sh does)";
    }
    StoryRoadRecord record;
    {
        StoryRoadRun run(StoryRoadRun::Road::first, record);
        run.grabScreenAtFirstLine(QSize(1920, 1080), file);
        run.run();
    }
    EXPECT_EQ(record.failure.rfind("stopped at the first line", 0), 0u) << record.failure;
    const QImage shot(file);
    ASSERT_FALSE(shot.isNull());
    EXPECT_EQ(shot.size(), QSize(1920, 1080));
}

// --- The second program ---

// Runs only as the program the first one starts again: it plays the second half on the data
// folder the first one left and writes what it found to the file named for it.
TEST(StoryRoadSecondProgram, LoadsTheSlotAndContinues) {
    const QString folder = qEnvironmentVariable(kSecondDataEnv);
    const QString recordFile = qEnvironmentVariable(kSecondRecordEnv);
    if (folder.isEmpty() || recordFile.isEmpty()) {
        GTEST_SKIP() << "started by StoryRoad's first program only";
    }
    setLocalDataFolderOverride(folder.toStdString());
    StoryRoadRecord record;
    {
        StoryRoadRun run(StoryRoadRun::Road::second, record);
        run.run();
    }
    const QString shot = QDir(folder).filePath(QStringLiteral("restart.png"));
    if (!record.restartShot.isNull()) {
        record.restartShot.save(shot);
    }
    nlohmann::json json;
    json["failure"] = record.secondFailure;
    json["wallSeconds"] = record.secondWallSeconds;
    json["snack"] = record.snackAfterLoad.toStdString();
    json["routes"] = record.routesAfterLoad;
    json["episode"] = record.episodeAfterLoad;
    json["firstLine"] = record.firstLineAfterLoad.toStdString();
    json["playerName"] = record.playerNameAfterLoad;
    json["playCount"] = record.playCountAfterLoad;
    json["console"] = record.secondConsole;
    json["shot"] = shot.toStdString();
    QFile file(recordFile);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray::fromStdString(json.dump()));
}

} // namespace
} // namespace zd
