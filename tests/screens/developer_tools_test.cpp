// The developer tools in a person's hands: the debug build's menu opens the scenario browser, the
// person scrolls it from top to bottom with the wheel reading the cards that come into view,
// narrows it by a search, a category chip and a tag, clears it again, and plays sample scenarios
// from their cards, each with one action in the match and back to the browser. Other rows start
// the program with a scenario to launch by itself.
//
// The program starts as its entry starts it, offscreen at 1280 × 800, at time scale 0 with the
// frame ticker on a manual clock. Every input is a mouse press, a wheel turn or a key stroke at
// the window; the script reads the screen (the list's rows by their accessible names, the
// counter, what is shown) but never calls an operation of a screen or a controller. Each road
// runs at most once per test program process, when the first test that reads it asks for it.

#include "animation/animation_config.h"
#include "config/launch_config.h"
#include "game/ai/ai_personality.h"
#include "game/core/models/unit_on_board.h"
#include "game/engine/game_manager.h"
#include "game/game_state.h"
#include "game/unified/unified_game_controller.h"
#include "navigation/navigator.h"
#include "platform/async.h"
#include "platform/log.h"
#include "screens/debug/ai_vs_ai_unified_screen.h"
#include "screens/debug/scenario_gameplay_screen.h"
#include "screens/debug/scenario_tags.h"
#include "screens/debug/scenario_test_screen.h"
#include "screens/debug/scenarios/scenario_definitions.h"
#include "screens/debug/widgets/board_camera_viewport.h"
#include "screens/debug/widgets/board_cell_model.h"
#include "screens/debug/widgets/board_grid.h"
#include "screens/debug/widgets/compact_attack_type_button.h"
#include "screens/debug/widgets/flow_display.h"
#include "screens/debug/widgets/game_board_widget.h"
#include "screens/debug/widgets/game_result_banner.h"
#include "screens/debug/widgets/hand_area_widget.h"
#include "screens/debug/widgets/panel_button.h"
#include "screens/debug/widgets/socket_slot.h"
#include "screens/debug/widgets/socket_zones.h"
#include "screens/debug/widgets/tribute_selection_panel.h"
#include "screens/debug/widgets/unified_game_screen_body.h"
#include "screens/my_app.h"
#include "screens/start_up.h"
#include "support/coarse_frames.h"
#include "support/loopback_port.h"
#include "support/manual_clock.h"
#include "support/test_support.h"
#include "support/ui_driver.h"
#include "widgets/material_colors.h"
#include "widgets/ticker.h"
#include "widgets/widget_test_support.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QLineF>
#include <QListView>
#include <QMainWindow>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <vector>

namespace zd {
namespace {

using test::clickableNamed;
using test::clickNamed;

// A guard against a stalled road, not a speed check.
constexpr auto kCatalogueWallLimit = std::chrono::seconds(600);
// This is manual-clock time, not time on the wall. It is the default stride of step() and the unit
// in which stepUntil() counts its limit: the default limit of 10000 ms gives looks at 0, 50, ...,
// 10000, which is 201 looks, and one more after the last step.
constexpr int kCatalogueStepMs = 50;
// The number of built-in scenarios the library ships.
constexpr size_t kBuiltInCount = 136;
// More notches than any list of this library needs to reach its end.
constexpr int kWheelTurnGuard = 4000;
// More notches than any chip row needs to reach its far end.
constexpr int kChipTurnGuard = 200;

// expectNoTimeOutLine() looks for these texts as substrings of the console lines, so a prefix or
// suffix around them on a logged line does not hide them.
const char* const kCatalogueTimeOutLines[] = {"waitForDisplayComplete timed out", "Animation wait timed out"};

// One row of the list as the person read it.
struct SeenRow {
    // The model's row index, and the key by which a row is recognised when several wheel positions
    // show it. The scrolling test sorts by it and demands 0, 1, 2, ... without a gap, so it must
    // not be replaced by a position on the screen.
    int row = 0;
    bool header = false;
    QString name;
};

// A sample scenario launched from its card.
struct LaunchRecord {
    std::string id;
    // True once the match screen exists and reports its start finished. That says nothing about
    // success yet: error and reachedMatch are read straight after it and tell a started match from
    // a start that ended in an error.
    bool launched = false;
    bool reachedMatch = false;
    std::optional<std::string> error;
    // True when the navigator's routes are again exactly the menu and the browser, so a gameplay
    // route left on top, or a second browser pushed over the first, leaves it false.
    bool backReturned = false;
    // Read through a QPointer after a further 3000 ms on the manual clock. It is true only if the
    // match screen object was really deleted, not merely hidden behind the browser.
    bool screenDestroyed = false;
    // Console lines logged after the click on "Back to Scenarios" had returned, without those that
    // start with one of two prefixes launch() leaves out. The tests expect it empty: a line here
    // means something of the match was still at work.
    std::vector<std::string> linesAfterBack;
    // Scroll bar values of the scenario list just before the card is clicked and after the return.
    // The value -1 stands for "not read"; scrollAfter also takes it when no browser is found after
    // going back, so it cannot pass for a list at its top, which is 0.
    int scrollBefore = -1, scrollAfter = -1;
    QString counterBefore, counterAfter;
    QString searchBefore, searchAfter;
    // What the person's action in the match showed, by what it is.
    std::map<std::string, QString> seen;
    // Player 1's socket zone in the first frame that drew it.
    std::map<std::string, QString> firstSocketFrame;
    QImage shot;
    // A rectangle within shot, in the window's coordinates, where the test looks for a colour. The
    // action has to take both in the same state of the screen, or the rectangle frames something
    // else.
    QRect probe;
};

// What player 1's socket zone draws in the first frame it is painted in.
class FirstSocketFrame : public QObject {
public:
    // Also the filter's own stop flag: once the key "sockets" is in it, later paint events are let
    // through unread, so a later frame cannot overwrite the first.
    std::map<std::string, QString> seen;

protected:
    // Installed on the application, it sees a paint event before the widget gets it, so the values
    // are those the widget is about to draw. It returns false on every path; returning true would
    // swallow the event and leave the widget unpainted.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Paint || seen.contains("sockets")) {
            return false;
        }
        auto* zone = qobject_cast<SocketZones*>(watched);
        // Filtering on the owner keeps the opponent's zone out, and a hidden zone does not count
        // as a first frame.
        if (zone == nullptr || zone->owner() != Player::player1 || !zone->isVisible()) {
            return false;
        }
        int shown = 0, faceDown = 0;
        for (SocketSlot* tile : zone->tiles()) {
            // Empty slots are passed over, so a zone of five tiles with three cards, two of them
            // face down, gives "3" for sockets and "2" for faceDown.
            if (tile != nullptr && tile->inputs().socketedCard) {
                ++shown;
                faceDown += tile->inputs().socketedCard->isFaceUp ? 0 : 1;
            }
        }
        seen["sockets"] = QString::number(shown);
        seen["faceDown"] = QString::number(faceDown);
        seen["title"] = zone->shownText();
        return false;
    }
};

// What the catalogue road gathers for four tests. The values are only read off here and judged in
// the tests, so one walk through the browser serves them all. DevToolsRun keeps a reference to
// failure, so the record has to outlive the road that fills it.
struct CatalogueRecord {
    std::string failure;
    std::vector<std::string> routesAtBrowser;
    QString counterLoaded;
    size_t libraryCount = 0;
    std::vector<std::string> categories;
    // In the order in which the rows were first seen, each row once; readRowsInSight() does the
    // joining. The test sorts a copy by row before it relies on the order.
    std::vector<SeenRow> seen;
    QImage listEnd;
    QRect lastCard;
    // The counter label after each filter step in turn: "gold" typed, the search emptied, the
    // "Mana" chip, that chip with the "Has Sockets" tag, and everything cleared.
    QString counterGold, counterCleared, counterMana, counterManaSockets, counterAll;
    // Counted from the library's definitions by the road itself and not taken from the screen, so
    // the counter's text is compared with an independent count.
    size_t expectedGold = 0, expectedMana = 0, expectedManaSockets = 0;
    int chipTurns = 0;
    std::vector<std::string> console;
    qint64 wallMs = 0;
};

// One start of the program, with the helpers every road shares.
class DevToolsRun {
public:
    // The failure text is held by reference, so a road's outcome lands in its record and survives
    // this object. The launch values are only stored here; run() puts them into force.
    DevToolsRun(std::string& failure, std::string roadName, LaunchConfig::RawValues launchValues)
        : m_failure(failure), m_roadName(std::move(roadName)), m_launchValues(std::move(launchValues)), m_log(false) {}

    // The time source handed to the ticker in run() captures this object and reads its clock. The
    // destructor's body runs before the members are destroyed, so the ticker is back on real time
    // before that clock goes. The launch values are process-wide as well and are emptied so that
    // the next road does not inherit them.
    ~DevToolsRun() {
        Ticker::instance().useRealTime();
        LaunchConfig::setRawValuesForTesting({});
    }

    // Starts the program, runs the road, closes the window; returns the console's lines.
    std::vector<std::string> run(const std::function<void()>& road) {
        // The wall clock starts before the program does, so the time start-up takes counts against
        // the road's wall limit too.
        m_wall.start();
        setTimeScale(0);
        // The launch values, the theme, the clock and the emptied library are all in place before
        // startUp() runs. Setting them later would let the program start with what a previous road
        // in this process left behind.
        LaunchConfig::setRawValuesForTesting(m_launchValues);
        MyApp::applyTheme(*qApp);
        Ticker::instance().useTimeSource(m_clock, [this] { return m_clock.now(); });
        // The ticker's frame interval and the clock's longest single step are both 100 ms. Change
        // them together: a clock moving in longer strides than the frame interval would jump over
        // frames.
        Ticker::instance().setFrameIntervalMs(100);
        m_clock.setLongestStepMs(100);
        ScenarioLibrary::resetForTesting();
        StartUpOptions options;
        options.appMode = "debug";
        // A free port is asked for at each start, so that a road does not depend on a fixed port
        // that another process may hold.
        options.managementPort = test::freeLoopbackPort();
        test::runTask(startUp(&m_window, options), std::chrono::seconds(120));
        // The tests depend on this size: the "Mana" chip is expected to lie beyond the right edge
        // of its row, and the wheel counts and grabs follow from the window's layout.
        m_window.resize(1280, 800);
        m_window.show();
        road();
        // Whatever the road left open goes before the clock does.
        m_window.close();
        // Read after the window was closed, so lines logged while closing are part of the console
        // that the tests search for time-outs.
        return m_log.lines();
    }

    qint64 wallMs() const { return m_wall.elapsed(); }
    bool failed() const { return !m_failure.empty(); }
    // The cast lets the const helpers of the roads hand out a window that can be grabbed, searched
    // and wheeled. The window is a plain member of an object that is itself not const, so writing
    // through the reference is allowed.
    QMainWindow& window() const { return const_cast<QMainWindow&>(m_window); }
    const LogCapture& log() const { return m_log; }

    void step(int ms = kCatalogueStepMs) { m_clock.advance(ms); }
    // Measured on the wall and not on the manual clock: a road may advance hours of game time in
    // minutes, and only real time shows that it has stalled.
    bool outOfTime() const { return m_wall.elapsed() > std::chrono::milliseconds(m_wallLimit).count(); }
    // A road that watches whole matches gets a longer guard.
    void setWallLimit(std::chrono::seconds limit) { m_wallLimit = limit; }
    // Moves the clock on until the match's word makes done hold; only the road's wall limit ends
    // it otherwise.
    bool stepUntilWord(const std::function<bool()>& done) {
        // No limit on the manual clock applies here, unlike in stepUntil(): how much of that clock
        // a computer's turn uses up is not known beforehand, so counting milliseconds would end
        // the wait for the wrong reason.
        while (!done() && !outOfTime()) {
            step();
        }
        return done();
    }
    bool stepUntil(const std::function<bool()>& done, int limitMs = 10000) {
        // The limit counts manual-clock milliseconds, and the condition is looked at before the
        // first step, so something already true costs no time. The predicate may run many times,
        // so it must bear repetition; several callers use it to set a pointer they need
        // afterwards.
        for (int waited = 0; waited <= limitMs && !outOfTime(); waited += kCatalogueStepMs) {
            if (done()) {
                return true;
            }
            step();
        }
        // The last look comes after the last step, so a condition that came true in that step
        // still counts as reached. It is also the answer when the wall limit ended the loop.
        return done();
    }
    void fail(const std::string& why) {
        // The first failure is kept. A road that stops often fails again further out, and the
        // later message would hide the step that was really the cause.
        if (!m_failure.empty()) {
            return;
        }
        m_failure = why;
        const std::vector<std::string> lines = m_log.lines();
        // Prints the last 40 lines: of 100 lines it starts at index 60. With 40 or fewer it starts
        // at 0; without that choice the unsigned subtraction would wrap round to a huge index and
        // nothing would be printed.
        for (size_t i = lines.size() > 40 ? lines.size() - 40 : 0; i < lines.size(); ++i) {
            std::fprintf(stderr, "   | %s\n", lines[i].c_str());
        }
        test::saveShot(test::grabWindow(&m_window), "scenario_catalogue_last_grab_" + m_roadName);
    }

    // Looked up afresh on each call and not kept, because the program creates it during start-up
    // and the result is null until then. routes() turns that null into an empty list, which equals
    // none of the route lists the roads wait for.
    Navigator* navigator() const { return m_window.findChild<Navigator*>(); }
    std::vector<std::string> routes() const {
        Navigator* nav = navigator();
        return nav ? nav->routeNames() : std::vector<std::string>{};
    }
    ScenarioTestScreen* browser() const { return m_window.findChild<ScenarioTestScreen*>(); }
    // An empty string stands for "no browser or no label", so a screen that has gone shows up as a
    // mismatch in a comparison and not as a crash.
    QString counter() const {
        ScenarioTestScreen* screen = browser();
        QLabel* label = screen ? screen->findChild<QLabel*>("counter") : nullptr;
        return label ? label->text() : QString();
    }
    QString searchText() const {
        ScenarioTestScreen* screen = browser();
        QLineEdit* field = screen ? screen->findChild<QLineEdit*>("searchField") : nullptr;
        return field ? field->text() : QString();
    }

    // The splash clicked away, the menu shown.
    bool openMenu() {
        // The whole route list is compared, not just its last entry, so the splash counts as open
        // only when nothing lies beneath it.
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

    // DEV "Scenarios" clicked on the menu and the browser's JSON battles loaded.
    bool openBrowser() {
        if (!openMenu()) {
            return false;
        }
        if (!stepUntil([&] { return clickableNamed("Scenarios") != nullptr; }) || !clickNamed("Scenarios")) {
            fail("the debug menu shows no \"Scenarios\" entry to click");
            return false;
        }
        // The browser appears before its JSON battles are in the library. Waiting for both
        // matters: the counter, the library's size and the list's rows would otherwise be read
        // while they can still change.
        if (!stepUntil([&] { return browser() != nullptr && browser()->jsonBattlesReloaded(); }, 30000)) {
            fail("the scenario browser did not open and load its JSON battles");
            return false;
        }
        step(300);
        return true;
    }

    // The list's row with the name in sight, turning the wheel down until it comes; invalid when
    // the list ends first.
    QModelIndex wheelToCard(QListView& list, const QString& name) {
        // Looks at the rows in sight first and turns the wheel afterwards. It goes downwards only,
        // so a card above the present position is not found; launch() therefore wheels the list to
        // its top before calling this.
        for (int turns = 0; turns < kWheelTurnGuard && !outOfTime(); ++turns) {
            QWidget* viewport = list.viewport();
            // Probes the viewport's middle column every 8 pixels, which is enough to meet a row
            // taller than that without asking for each pixel.
            for (int y = 0; y < viewport->height(); y += 8) {
                const QModelIndex index = list.indexAt(QPoint(viewport->width() / 2, y));
                const QRect rect = list.visualRect(index);
                // The row must lie wholly inside the viewport, so that its centre can be clicked.
                // A card cut off at the lower edge is passed over until a further notch brings it
                // in.
                if (index.isValid() && index.data(Qt::AccessibleTextRole).toString() == name && rect.top() >= 0 &&
                    rect.bottom() < viewport->height()) {
                    return index;
                }
            }
            // Tested after the scan, so the last page has been searched too before the list counts
            // as ended.
            if (list.verticalScrollBar()->value() >= list.verticalScrollBar()->maximum()) {
                return {};
            }
            test::turnWheelAt(viewport, viewport->rect().center(), -1);
            step();
        }
        return {};
    }

    // The chip with the label in reach, the wheel turned over its row until it is; null when the
    // row ends first. Returns the notches turned through turns.
    QWidget* wheelToChip(const QString& label, int* turns = nullptr) {
        QWidget* chip = nullptr;
        // Other widgets may share the accessible name, a section header for example, so only push
        // buttons are considered. If several match, the last one found is used.
        for (QWidget* widget : test::shownWidgetsNamed(label)) {
            if (qobject_cast<QPushButton*>(widget) != nullptr) {
                chip = widget;
            }
        }
        if (chip == nullptr) {
            return nullptr;
        }
        // The chip's parent is the row's content widget, that widget's parent is the scroll area's
        // viewport, and the viewport's parent is the scroll area. A chip placed deeper inside the
        // row makes the cast give null, and the function then succeeds only if the chip is already
        // in reach.
        auto* row = qobject_cast<QScrollArea*>(chip->parentWidget()->parentWidget()->parentWidget());
        for (int turn = 0; turn < kChipTurnGuard && !outOfTime(); ++turn) {
            // The name alone is not enough: the widget that can be clicked has to be this very
            // chip. turns is written only on success; a chip in reach from the start gives 0, and
            // the search test requires more than 0.
            if (clickableNamed(label) == chip) {
                if (turns != nullptr) {
                    *turns = turn;
                }
                return chip;
            }
            // The wheel call's result is used as well: if the turn does not reach the row, for
            // instance because something lies over it, more turns would change nothing and the
            // search ends.
            if (row == nullptr || !test::turnWheelAt(row->viewport(), row->viewport()->rect().center(), -1)) {
                return nullptr;
            }
            step();
        }
        return nullptr;
    }

    // Scrolls the list from its top to the scenario's card with the search given typed first,
    // clicks the card, lets the person act once in the match, then goes back to the browser.
    void launch(LaunchRecord& launch, const std::string& id, const QString& search,
                const std::function<void(LaunchRecord&, ScenarioGameplayScreen&)>& act) {
        launch.id = id;
        const std::optional<ScenarioDefinition> scenario = ScenarioLibrary::getById(id);
        // An unknown id is caught before anything is typed or clicked, so the failure names the
        // library and not a card that was never found.
        if (!scenario) {
            return fail(id + ": no such scenario in the library");
        }
        if (!search.isEmpty()) {
            if (!test::typeInto("Search scenarios", search)) {
                return fail(id + ": no search field to type into");
            }
            // Gives the list time on the clock to take up the search before its rows and scroll
            // range are read.
            step(200);
        }
        QListView* list = browser()->listView();
        // Back to the top, because wheelToCard() searches downwards from where the list stands.
        // The turn guard ends the loop if the bar stops short of 0.
        for (int turns = 0; list->verticalScrollBar()->value() > 0 && turns < kWheelTurnGuard; ++turns) {
            test::turnWheelAt(list->viewport(), list->viewport()->rect().center(), 1);
            step();
        }
        const QModelIndex card = wheelToCard(*list, QString::fromStdString(scenario->name));
        if (!card.isValid()) {
            return fail(id + ": its card never came into sight");
        }
        // The browser's state is taken at the last moment before the click, after the wheel has
        // moved the list. A scroll value read before wheelToCard() would differ from the value the
        // return is meant to restore.
        launch.scrollBefore = list->verticalScrollBar()->value();
        launch.counterBefore = counter();
        launch.searchBefore = searchText();
        FirstSocketFrame firstSockets;
        // Installed before the click, since the match's first paint may come while the click is
        // still being handled. It comes off again as soon as the start has finished or failed.
        qApp->installEventFilter(&firstSockets);
        if (!test::clickAt(list->viewport(), list->visualRect(card).center())) {
            qApp->removeEventFilter(&firstSockets);
            return fail(id + ": its card could not be clicked");
        }
        // A QPointer turns null by itself when the screen is deleted. That makes the predicate
        // below harmless if the screen goes away during the wait, and it is what screenDestroyed
        // is read from at the end.
        QPointer<ScenarioGameplayScreen> screen;
        const bool started = stepUntil(
            [&] {
                screen = m_window.findChild<ScenarioGameplayScreen*>();
                return screen && screen->startFinished();
            },
            30000);
        qApp->removeEventFilter(&firstSockets);
        launch.firstSocketFrame = firstSockets.seen;
        if (!started) {
            return fail(id + ": the scenario's match did not start");
        }
        launch.launched = true;
        launch.error = screen->errorText();
        launch.reachedMatch = screen->view() == ScenarioGameplayScreen::View::match;
        // A start that finished with an error also ends the wait above. It is told apart here,
        // with the error text already in the record, so the action does not run on a screen
        // without a match.
        if (!launch.reachedMatch) {
            return fail(id + ": the launch did not reach the match view");
        }
        act(launch, *screen);
        // The action reports trouble through fail() and not by a return value. Going on to "Back
        // to Scenarios" after that would only add consequences of the same failure.
        if (failed()) {
            return;
        }
        if (!stepUntil([&] { return clickableNamed("Back to Scenarios") != nullptr; }) ||
            !clickNamed("Back to Scenarios")) {
            return fail(id + ": no \"Back to Scenarios\" to click");
        }
        // The mark is set once the click has returned, so lines logged during the click itself
        // belong to the match and are not counted against it.
        const size_t linesAtBack = m_log.lines().size();
        launch.backReturned = stepUntil([&] {
            return routes() == std::vector<std::string>{"/main-menu", "/scenario-test"};
        });
        // Three more seconds on the manual clock give leftover timers and delayed deletion a
        // chance to show: a late timer would log a line, and a screen still alive would leave the
        // QPointer set.
        step(3000);
        launch.screenDestroyed = screen.isNull();
        const std::vector<std::string> lines = m_log.lines();
        for (size_t i = linesAtBack; i < lines.size(); ++i) {
            // rfind() with position 0 can match only at the start of the line, so this is a test
            // for a prefix. A line that merely mentions one of the two names further on is still
            // recorded.
            if (lines[i].rfind("[ManagementLogClient]", 0) != 0 && lines[i].rfind("[MusicController]", 0) != 0) {
                launch.linesAfterBack.push_back(lines[i]);
            }
        }
        launch.scrollAfter = browser() ? browser()->listView()->verticalScrollBar()->value() : -1;
        launch.counterAfter = counter();
        launch.searchAfter = searchText();
    }

private:
    std::string& m_failure;
    std::string m_roadName;
    LaunchConfig::RawValues m_launchValues;
    LogCapture m_log;
    // Declared before the window, so the window is destroyed first and nothing in it can outlive
    // the clock that drives it. Keep this order, and keep the log capture above both.
    test::ManualClock m_clock;
    QMainWindow m_window;
    QElapsedTimer m_wall;
    std::chrono::seconds m_wallLimit = kCatalogueWallLimit;
};

// The hand tells a tap from a double click (the card's detail view) by the clock on the wall; a
// person's next click comes later than that.
void waitOutCatalogueDoubleClick() {
    // The condition never holds, so this spins for the whole time given, which is real time.
    // Moving the manual clock would not help here, since the interval is measured on the wall; 30
    // ms are added so that the next click falls clearly outside it.
    test::spinUntil([] { return false; }, std::chrono::milliseconds(QApplication::doubleClickInterval() + 30));
}

// The match's parts as the screen shows them.
UnifiedGameScreenBody* matchBody(ScenarioGameplayScreen& screen) { return screen.findChild<UnifiedGameScreenBody*>(); }
GameBoardWidget* matchBoard(ScenarioGameplayScreen& screen) { return screen.findChild<GameBoardWidget*>(); }
HandAreaWidget* matchHand(ScenarioGameplayScreen& screen) { return screen.findChild<HandAreaWidget*>(); }
// A missing label and an empty one both give an empty string, so callers that need to know the
// difference must check for the label themselves.
QString labelText(QWidget& root, const char* name) {
    auto* label = root.findChild<QLabel*>(name);
    return label ? label->text() : QString();
}

// The cells the board highlights for a given reason, in the grid's own order, so front() picks the
// same cell for the same position. A look must be both highlighted and accepted by the predicate.
// Without a grid the list is empty, which callers treat as nothing on offer.
std::vector<Position> catalogueHighlighted(GameBoardWidget& board,
                                           const std::function<bool(const CellHighlightTests&)>& test) {
    std::vector<Position> cells;
    if (BoardGrid* grid = board.grid()) {
        for (const BoardCellLook& look : grid->looks()) {
            if (look.highlight && test(look.tests)) {
                cells.push_back(look.position);
            }
        }
    }
    return cells;
}

// Walks the browser once: it reads the list to its end, then tries the filters. It starts no
// match, and it works through DevToolsRun, which owns the window and the clock.
class CatalogueRoad {
public:
    explicit CatalogueRoad(CatalogueRecord& record) : m_record(record), m_run(record.failure, "catalogue", {}) {}

    void run() {
        m_record.console = m_run.run([this] { road(); });
        m_record.wallMs = m_run.wallMs();
    }

private:
    void road() {
        // openBrowser() has already recorded why it failed, so the road ends without a second
        // message.
        if (!m_run.openBrowser()) {
            return;
        }
        m_record.routesAtBrowser = m_run.routes();
        // Read after the JSON battles were loaded, so it may be larger than the number of built-in
        // scenarios. The tests use this number and not the constant when they check the counter.
        m_record.libraryCount = ScenarioLibrary::scenarios()->size();
        m_record.categories = ScenarioLibrary::categories();
        m_record.counterLoaded = m_run.counter();
        scrollToEnd();
        if (!m_run.failed()) {
            filters();
        }
    }

    // The rows in sight now, read by their accessible names, joined to what was read before.
    void readRowsInSight(QListView& list) {
        // Walks down the viewport's middle column from row to row. Repeated calls at overlapping
        // wheel positions are expected: a row already in the record is skipped, so each row
        // appears once however often it is seen.
        QWidget* viewport = list.viewport();
        for (int y = 0; y < viewport->height();) {
            const QModelIndex index = list.indexAt(QPoint(viewport->width() / 2, y));
            if (!index.isValid()) {
                // No row lies under this pixel, so it goes on by one pixel. Stopping here would
                // lose the rows below a gap.
                ++y;
                continue;
            }
            const int row = index.row();
            // Compared by row number and not by name, because two scenarios may carry the same
            // name and both have to be counted.
            auto found = std::find_if(m_record.seen.begin(), m_record.seen.end(),
                                      [&](const SeenRow& seen) { return seen.row == row; });
            if (found == m_record.seen.end()) {
                m_record.seen.push_back({row, index.data(ScenarioRows::kindRole).toString() == "header",
                                         index.data(Qt::AccessibleTextRole).toString()});
            }
            // Jumps to the pixel below this row: a row whose lower edge is at 119 sends y to 120.
            // The maximum with y + 1 ensures progress even if the row's rectangle ended above y,
            // which would otherwise loop for ever.
            y = std::max(y + 1, list.visualRect(index).bottom() + 1);
        }
    }

    void scrollToEnd() {
        QListView* list = m_run.browser()->listView();
        QScrollBar* bar = list->verticalScrollBar();
        // The first page is read before the first turn of the wheel; the loop reads only after a
        // turn.
        readRowsInSight(*list);
        int turns = 0;
        while (bar->value() < bar->maximum()) {
            if (++turns > kWheelTurnGuard || m_run.outOfTime()) {
                return m_run.fail("the wheel did not bring the list to its end (at " + std::to_string(bar->value()) +
                                  " of " + std::to_string(bar->maximum()) + ")");
            }
            const int before = bar->value();
            if (!test::turnWheelAt(list->viewport(), list->viewport()->rect().center(), -1)) {
                return m_run.fail("something lies over the scenario list");
            }
            m_run.step();
            // The loop runs only while the bar is short of its maximum, so a notch has to move it.
            // Stopping at the first one that does not names the place, where the turn guard would
            // need thousands of turns to notice.
            if (bar->value() == before) {
                return m_run.fail("a turn of the wheel did not move the list (at " + std::to_string(before) + ")");
            }
            // Read after each single notch. Several notches between two readings could carry a row
            // right through the viewport unseen, and the test would report the gap in the row
            // numbers.
            readRowsInSight(*list);
        }
        m_run.step(300);
        m_record.listEnd = test::grabWindow(&m_run.window());
        test::saveShot(m_record.listEnd, "scenario_browser_list_end");
        QWidget* viewport = list->viewport();
        // Goes down the viewport pixel by pixel and overwrites lastCard for each card met, so the
        // lowest card in sight remains. Headers do not count.
        for (int y = 0; y < viewport->height(); ++y) {
            const QModelIndex index = list->indexAt(QPoint(viewport->width() / 2, y));
            if (!index.isValid()) {
                continue;
            }
            // Cut to the viewport first, then moved into window coordinates, because listEnd is a
            // grab of the whole window and the test reads its pixels through this rectangle.
            const QRect rect = list->visualRect(index).intersected(viewport->rect());
            const QRect inWindow(viewport->mapTo(&m_run.window(), rect.topLeft()), rect.size());
            if (index.data(ScenarioRows::kindRole).toString() == "card") {
                m_record.lastCard = inWindow;
            }
        }
    }

    void filters() {
        if (!test::typeInto("Search scenarios", "gold")) {
            return m_run.fail("no search field to type into");
        }
        // A moment on the clock after each change of a filter, before the counter is read, so that
        // the label has caught up with the input.
        m_run.step(200);
        m_record.counterGold = m_run.counter();
        for (const ScenarioDefinition& scenario : *ScenarioLibrary::scenarios()) {
            const auto holds = [](const std::string& text) {
                return QString::fromStdString(text).contains(QStringLiteral("gold"), Qt::CaseInsensitive);
            };
            // The search is taken to match name, description or id, without regard to case. One
            // scenario counts once even if the word stands in more than one of them.
            if (holds(scenario.name) || holds(scenario.description) || holds(scenario.id)) {
                ++m_record.expectedGold;
            }
        }
        // Works on the field that typeInto() left in focus: select everything, then delete it, as
        // a person would. The search must be empty before the chips are tried, or their counts
        // would be narrowed by "gold" as well.
        test::tapFocusedKey(Qt::Key_A, Qt::ControlModifier);
        test::tapFocusedKey(Qt::Key_Backspace);
        m_run.step(200);
        m_record.counterCleared = m_run.counter();
        // The category chips run past the panel's right edge: the person turns the wheel over
        // their row until "Mana" comes into reach.
        QWidget* mana = m_run.wheelToChip(QStringLiteral("Mana"), &m_record.chipTurns);
        if (mana == nullptr || !test::click(mana)) {
            return m_run.fail("the \"Mana\" chip could not be brought into reach and clicked");
        }
        m_run.step(200);
        m_record.counterMana = m_run.counter();
        // Clicked with the "Mana" chip still chosen, so the counter now has to show the scenarios
        // that meet both conditions. The count below mirrors that by looking at tags only within
        // the category.
        if (!clickNamed("Has Sockets")) {
            return m_run.fail("no \"Has Sockets\" chip to click");
        }
        m_run.step(200);
        m_record.counterManaSockets = m_run.counter();
        for (const ScenarioDefinition& scenario : *ScenarioLibrary::scenarios()) {
            if (scenario.category != "Mana") {
                continue;
            }
            ++m_record.expectedMana;
            const std::vector<ScenarioTag> tags = getScenarioTags(scenario);
            if (std::find(tags.begin(), tags.end(), ScenarioTag::hasSockets) != tags.end()) {
                ++m_record.expectedManaSockets;
            }
        }
        if (!clickNamed("Clear")) {
            return m_run.fail("no \"Clear\" to click beside the counter");
        }
        m_run.step(200);
        // One click on "Clear" has to drop the chip and the tag together; the test expects the
        // full library here again.
        m_record.counterAll = m_run.counter();
    }

    CatalogueRecord& m_record;
    DevToolsRun m_run;
};

const CatalogueRecord& catalogueRecord() {
    static CatalogueRecord record;
    static bool ran = false;
    if (!ran) {
        // Set before the road runs, so a road that fails is not started again by the next test.
        // The later tests see the same record and the same failure text.
        ran = true;
        CatalogueRoad road(record);
        road.run();
        std::fprintf(stderr, "[ScenarioCatalogueRoad] the catalogue road took %lld ms on the wall\n",
                     static_cast<long long>(record.wallMs));
    }
    return record;
}

// One sample played from its card: what the person types into the search first, and the one
// action the person takes in the match.
struct SampleRecord {
    std::string failure;
    // Filled by DevToolsRun::launch() before and after the action, while the action itself writes
    // into its seen map and, where a test needs one, its grab.
    LaunchRecord launch;
    size_t libraryCount = 0;
    std::vector<std::string> console;
    qint64 wallMs = 0;
};

using SampleAction = std::function<void(DevToolsRun&, LaunchRecord&, ScenarioGameplayScreen&)>;

// END TURN in the person's main phase: the turn goes to the computer.
// The label is read when the match says it waits for the person, and again at each refresh of
// the page after the click, the first one that no longer shows the person's phase taken: the
// opponent's turn may pass whole between two looks.
void sampleEndTurn(DevToolsRun& run, LaunchRecord& launch, ScenarioGameplayScreen& screen) {
    // The controller and the page's body are checked first: the wait below reads the one and the
    // connection hangs on the other.
    UnifiedGameController* controller = screen.controller();
    auto* body = screen.findChild<UnifiedGameScreenBody*>();
    if (controller == nullptr || body == nullptr) {
        return run.fail(launch.id + ": the match page has no controller or body");
    }
    // Waits for the match's own word that it wants the person's main phase. A click before that
    // would come while the match is busy with something else, which the failure text names through
    // busyWith().
    if (!run.stepUntilWord([&] { return controller->awaitedHumanInput() == AwaitedInput::mainPhase; })) {
        return run.fail(launch.id + ": the match never waited for the person's main phase (" + controller->busyWith() +
                        ")");
    }
    launch.seen["phaseBefore"] = labelText(screen, "phaseText");
    QString after;
    // Connected before the click, because the label may change during it. The lambda writes to a
    // local variable, so the connection has to be cut on both ways out of this function before
    // that variable is gone.
    const QMetaObject::Connection seen = QObject::connect(body, &UnifiedGameScreenBody::refreshed, &screen, [&] {
        const QString text = labelText(screen, "phaseText");
        // Takes the first label that no longer starts with "Your " and ignores later ones. An
        // empty label leaves the variable empty, so the next refresh gets its chance.
        if (after.isEmpty() && !text.startsWith(QStringLiteral("Your "))) {
            after = text;
        }
    });
    if (!clickNamed("END TURN")) {
        QObject::disconnect(seen);
        return run.fail(launch.id + ": no \"END TURN\" to click");
    }
    run.stepUntilWord([&] { return !after.isEmpty(); });
    QObject::disconnect(seen);
    if (after.isEmpty()) {
        return run.fail(launch.id + ": the turn label never showed another side's phase after END TURN");
    }
    launch.seen["phaseAfter"] = after;
}

// The socket zone as the match's first frame showed it: the scenario opens in the opponent's
// battle, whose first blow spends the person's trap, and the turns wait for that frame.
void sampleReadSockets(DevToolsRun& run, LaunchRecord& launch, ScenarioGameplayScreen&) {
    // No click in the match: the values were caught by the paint filter while launch() waited for
    // the start. They are copied into seen so that the test finds them in the same place as the
    // other samples' results.
    for (const auto& [key, value] : launch.firstSocketFrame) {
        launch.seen[key] = value;
    }
    if (!launch.seen.contains("sockets")) {
        return run.fail(launch.id + ": no socket zone of player 1 was drawn");
    }
    run.step(500);
}

// The hand card tapped: its popup offers CAST, and CAST highlights the targets.
void sampleCastOffer(DevToolsRun& run, LaunchRecord& launch, ScenarioGameplayScreen& screen) {
    run.step(1000);
    HandAreaWidget* hand = matchHand(screen);
    GameBoardWidget* board = matchBoard(screen);
    // Index 0 is the first card of the hand, so the scenario has to deal the spell there.
    if (hand == nullptr || board == nullptr || !test::clickHandCard(*hand, 0)) {
        return run.fail(launch.id + ": the hand's first card could not be clicked");
    }
    waitOutCatalogueDoubleClick();
    if (!run.stepUntil([] { return clickableNamed("CAST") != nullptr; }, 3000)) {
        return run.fail(launch.id + ": the hand card's popup offers no \"CAST\"");
    }
    // Noted as soon as the popup shows the entry and before the click, so the record separates
    // "offered" from "could be clicked".
    launch.seen["cast"] = QStringLiteral("offered");
    if (!clickNamed("CAST")) {
        return run.fail(launch.id + ": \"CAST\" could not be clicked");
    }
    // The result is not looked at: if no target lights up, the list below stays empty and the test
    // fails on the missing cell, with the cells actually offered in its message.
    run.stepUntil(
        [&] {
            return !catalogueHighlighted(*board, [](const CellHighlightTests& t) { return t.spellTarget; }).empty();
        },
        3000);
    QStringList targets;
    for (const Position& cell :
         catalogueHighlighted(*board, [](const CellHighlightTests& t) { return t.spellTarget; })) {
        // Written as row,column and joined by blanks, for example "12,8 13,7". The test splits at
        // the blanks and compares whole entries.
        targets << QStringLiteral("%1,%2").arg(cell.row).arg(cell.col);
    }
    launch.seen["targets"] = targets.join(' ');
}

// The overlord cast from the hand opens the tribute panel; two of the units are clicked.
void sampleTribute(DevToolsRun& run, LaunchRecord& launch, ScenarioGameplayScreen& screen) {
    run.step(1000);
    HandAreaWidget* hand = matchHand(screen);
    GameBoardWidget* board = matchBoard(screen);
    if (hand == nullptr || board == nullptr || !test::clickHandCard(*hand, 0)) {
        return run.fail(launch.id + ": the overlord in the hand could not be clicked");
    }
    waitOutCatalogueDoubleClick();
    // The same tap on a hand card offers another word for a card that needs tributes, so the road
    // looks for "TRIBUTE" and not for "CAST".
    if (!run.stepUntil([] { return clickableNamed("TRIBUTE") != nullptr; }, 3000) || !clickNamed("TRIBUTE")) {
        return run.fail(launch.id + ": the overlord's popup offers no \"TRIBUTE\"");
    }
    TributeSelectionPanel* panel = nullptr;
    if (!run.stepUntil(
            [&] {
                // The predicate itself fills in the pointer, so once the wait has succeeded, panel
                // is the visible panel and can be used below without another search.
                panel = screen.findChild<TributeSelectionPanel*>();
                return panel != nullptr && panel->isVisible();
            },
            3000)) {
        return run.fail(launch.id + ": casting the overlord opened no tribute panel");
    }
    launch.seen["counterBefore"] = panel->counterText();
    for (int picked = 0; picked < 2; ++picked) {
        // The candidates are asked for again in each round and leave out units already chosen.
        // Taking front() of one fixed list twice would click the same unit again and not reach 2 /
        // 2.
        const std::vector<Position> candidates = catalogueHighlighted(
            *board, [](const CellHighlightTests& t) { return t.tributeCandidate && !t.tributeChosen; });
        if (candidates.empty() || !test::clickCell(*board, candidates.front())) {
            return run.fail(launch.id + ": no tribute candidate to click on the board");
        }
        run.step(300);
    }
    run.step(500);
    launch.seen["counter"] = panel->counterText();
    // The conditional operator binds more loosely than &&, so "yes" needs both the enabled button
    // and a panel that calls itself ready.
    launch.seen["summonEnabled"] = panel->summonButton()->isEnabled() && panel->isReady() ? "yes" : "no";
    // Grabbed while the panel still stands with both tributes chosen. After "Summon" it is hidden,
    // and the green counter the test looks for would be gone with it.
    launch.shot = test::grabWindow(&run.window());
    launch.probe = QRect(panel->mapTo(&run.window(), QPoint(0, 0)), panel->size());
    test::saveShot(launch.shot, "scenario_tribute_panel");
    // The summon goes ahead: the panel gives way to the match's own again.
    if (!clickNamed("Summon")) {
        return run.fail(launch.id + ": no \"Summon\" to click at 2 / 2");
    }
    if (!run.stepUntil([&] { return !panel->isVisible(); }, 5000)) {
        return run.fail(launch.id + ": the tribute panel stayed after \"Summon\"");
    }
    run.step(500);
    // The overlord then takes one of the cells offered to it.
    const std::vector<Position> cells =
        catalogueHighlighted(*board, [](const CellHighlightTests& t) { return t.deployment || t.abilityPlacement; });
    launch.seen["placementCells"] = QString::number(cells.size());
    // No cell on offer is not a failure at this point. The number is already noted, and the test
    // adds it to its message if the overlord count is not 1.
    if (!cells.empty() && test::clickCell(*board, cells.front())) {
        run.step(1000);
    }
    run.step(1000);
    int overlords = 0;
    if (UnifiedGameController* controller = screen.controller(); controller && controller->gameManager) {
        // The outcome is read from the game state and not from the screen: units are counted by
        // their card's id, so 1 means the summon put exactly one overlord on the board.
        for (const auto& [id, unit] : controller->gameManager->gameState->unitsById) {
            overlords += unit && unit->card && unit->card->id == "unit_black_036" ? 1 : 0;
        }
    }
    launch.seen["overlordsOnBoard"] = QString::number(overlords);
}

// The board far larger than the view: the camera starts on the acting unit, a drag moves it.
void sampleDragBoard(DevToolsRun& run, LaunchRecord& launch, ScenarioGameplayScreen& screen) {
    run.step(1500);
    GameBoardWidget* board = matchBoard(screen);
    BoardCameraViewport* camera = board ? board->camera() : nullptr;
    if (camera == nullptr) {
        return run.fail(launch.id + ": the board shows no camera");
    }
    // Taken before the drag, so the grab shows where the camera stood when the match opened.
    launch.shot = test::grabWindow(&run.window());
    launch.probe = QRect(board->mapTo(&run.window(), QPoint(0, 0)), board->size());
    test::saveShot(launch.shot, "scenario_grand_battlefield");
    // The camera follows the acting unit (the person's champion, first to act in this battle).
    const UnitOnBoardPtr acting = board->inputs().actingUnit;
    if (!acting) {
        return run.fail(launch.id + ": no unit acts at the start");
    }
    const QRectF actingCell = board->cellRectOnWidget(acting->position);
    launch.seen["actingCell"] = QStringLiteral("%1,%2 at %3,%4 in %5x%6")
                                    .arg(acting->position.row)
                                    .arg(acting->position.col)
                                    .arg(actingCell.center().x())
                                    .arg(actingCell.center().y())
                                    .arg(board->width())
                                    .arg(board->height());
    // The cell's rectangle is in the board widget's coordinates, so it is compared with the
    // board's own rectangle. The centre decides: a cell partly cut off at the edge still counts as
    // in view.
    launch.seen["actingInView"] = QRectF(board->rect()).contains(actingCell.center()) ? "yes" : "no";
    // Measures 26 tiles at their unzoomed size against the widget. With tiles 50 pixels wide they
    // take 1300 pixels, so a narrower widget gives "yes"; being too large in one direction is
    // enough.
    launch.seen["boardLarger"] =
        board->tileWidth() * 26 > board->width() || board->tileHeight() * 26 > board->height() ? "yes" : "no";
    const QPointF before = camera->offset();
    launch.seen["offsetBefore"] = QStringLiteral("%1,%2").arg(before.x()).arg(before.y());
    // The drag starts on open ground: the acting unit's popup stands in the middle of the view.
    const QRect view = camera->rect();
    std::optional<QPoint> ground;
    for (const QPoint at :
         {QPoint(view.width() / 4, view.height() * 3 / 4), QPoint(view.width() * 3 / 4, view.height() * 3 / 4),
          QPoint(view.width() / 4, view.height() / 4), QPoint(view.width() * 3 / 4, view.height() / 4)}) {
        // Four points a quarter of the way in from the corners, the lower ones first. The first
        // one where the camera itself would get the press is used, since a press on a popup or
        // another overlay would not start a drag.
        if (test::reachesAt(camera, camera->mapTo(camera->window(), at))) {
            ground = at;
            break;
        }
    }
    // The pointer moves by 160 and 120 pixels, a distance of 200. The test asks for more than 50,
    // so a camera held back at the board's edge may still pass, while one that hardly moves does
    // not.
    if (!ground || !test::dragAt(camera, *ground, *ground + QPoint(160, 120))) {
        return run.fail(launch.id + ": the board could not be dragged");
    }
    run.step(300);
    const QPointF after = camera->offset();
    launch.seen["offsetAfter"] = QStringLiteral("%1,%2").arg(after.x()).arg(after.y());
    launch.seen["moved"] = QString::number(QLineF(before, after).length());
}

// The wide board panned by dragging from one end to the other.
void samplePanAcross(DevToolsRun& run, LaunchRecord& launch, ScenarioGameplayScreen& screen) {
    run.step(1500);
    GameBoardWidget* board = matchBoard(screen);
    BoardCameraViewport* camera = board ? board->camera() : nullptr;
    if (camera == nullptr) {
        return run.fail(launch.id + ": the board shows no camera");
    }
    // One move of the acting unit through its battle menu, to a cell in sight.
    const UnitOnBoardPtr acting = board->inputs().actingUnit;
    if (!acting) {
        return run.fail(launch.id + ": no unit acts at the start");
    }
    // A copy of the position, taken before the move. acting refers to the live unit, whose
    // position changes, and both the search for a target and the click on its own cell need the
    // old one.
    const Position from = acting->position;
    // The battle menu may be open by itself. Only when it does not come within 3000 ms is the
    // unit's cell clicked; clicking at once might close a menu that is already there.
    if (!run.stepUntil([] { return clickableNamed("MOVE") != nullptr; }, 3000)) {
        test::clickCell(*board, from);
    }
    if (!run.stepUntil([] { return clickableNamed("MOVE") != nullptr; }, 3000) || !clickNamed("MOVE")) {
        return run.fail(launch.id + ": the battle menu offers no \"MOVE\"");
    }
    run.step(300);
    std::optional<Position> to;
    for (const Position& cell : catalogueHighlighted(*board, [](const CellHighlightTests& t) { return t.move; })) {
        const QRectF box = board->cellRectOnWidget(cell);
        // The first highlighted cell that lies wholly on the board widget and is not the unit's
        // own. A cell outside the view could not be clicked without panning first.
        if (!to && cell != from && QRectF(board->rect()).contains(box)) {
            to = cell;
        }
    }
    if (!to || !test::clickCell(*board, *to)) {
        return run.fail(launch.id + ": no cell in sight to move to");
    }
    // Waits for the unit's position in the game state to change. The wait's result is not kept
    // because the next statement reads the same condition again for the record.
    run.stepUntil([&] { return acting->position == *to; }, 10000);
    launch.seen["moved"] = acting->position == *to ? "yes" : "no";
    run.step(500);
    const QPoint centre = camera->rect().center();
    const int width = camera->width();
    double leftmost = camera->offset().x(), rightmost = leftmost;
    // Six drags to the right, then six to the left, each over half the view's width: with a view
    // 1000 pixels wide the pointer goes from 250 left of the centre to 250 right of it. That
    // offers 3000 pixels of travel one way before turning back, and the extremes of the offset are
    // kept along the way.
    for (int drag = 0; drag < 12; ++drag) {
        const int sign = drag < 6 ? 1 : -1;
        test::dragAt(camera, centre - QPoint(sign * width / 4, 0), centre + QPoint(sign * width / 4, 0));
        run.step(200);
        leftmost = std::min(leftmost, camera->offset().x());
        rightmost = std::max(rightmost, camera->offset().x());
    }
    // The content's left edge in view at the largest offset, its right edge at the smallest.
    const double contentWidth = board->tileWidth() * 32 * camera->zoom();
    // At offset 0 the content's left edge stands at the view's left edge; half a pixel is allowed
    // for rounding.
    launch.seen["leftEdgeSeen"] = rightmost >= -0.5 ? "yes" : "no";
    // The content's right edge lies at offset plus content width. With content of 2000 pixels in a
    // view of 1000, the smallest offset has to be -960 or less, as up to 40 pixels may stay out of
    // view.
    launch.seen["rightEdgeSeen"] = leftmost + contentWidth <= width + 40 ? "yes" : "no";
}

// The battle menu's attack: "ATTACK", "ATTACK (" + type + ")" or "ATTACK...".
QWidget* catalogueAttackButton() {
    return test::clickableWhere([](const QString& name) {
        // The blank and bracket are part of the prefix on purpose: other names that merely begin
        // with "ATTACK" are not taken for the attack entry.
        return name == QStringLiteral("ATTACK") || name == QStringLiteral("ATTACK...") ||
               name.startsWith(QStringLiteral("ATTACK ("));
    });
}

// Buttons that exist but are hidden are left out, so an empty result means that no choice of
// attack type is open.
std::vector<CompactAttackTypeButton*> shownAttackTypes(QWidget& window) {
    std::vector<CompactAttackTypeButton*> shown;
    for (CompactAttackTypeButton* type : window.findChildren<CompactAttackTypeButton*>()) {
        if (type->isVisible()) {
            shown.push_back(type);
        }
    }
    return shown;
}

// Player 1's Flow and gold line as its panel shows it.
QString player1FlowWords(ScenarioGameplayScreen& screen) {
    // Both sides have such a display, so the owner decides which one is read. With no visible
    // display the text is empty, which cannot contain "Gold".
    for (FlowDisplay* flow : screen.findChildren<FlowDisplay*>()) {
        if (flow->player() == Player::player1 && flow->isVisible()) {
            return flow->headerWords().join(' ');
        }
    }
    return {};
}

// The champion's attack through the battle menu on the unit beside it.
void sampleAttackForGold(DevToolsRun& run, LaunchRecord& launch, ScenarioGameplayScreen& screen) {
    run.step(1000);
    GameBoardWidget* board = matchBoard(screen);
    if (board == nullptr) {
        return run.fail(launch.id + ": no board");
    }
    launch.seen["goldBefore"] = player1FlowWords(screen);
    // Same order as for a move: first wait for a menu that opens by itself, then click the acting
    // unit to call it up.
    if (!run.stepUntil([] { return catalogueAttackButton() != nullptr; }, 3000)) {
        const UnitOnBoardPtr acting = board->inputs().actingUnit;
        if (acting) {
            test::clickCell(*board, acting->position);
        }
    }
    QWidget* attack = nullptr;
    // The button is assigned inside the predicate, so after a successful wait it is the one found
    // at the last look. A pointer kept from the earlier wait could belong to a menu that has been
    // rebuilt since.
    if (!run.stepUntil([&] { return (attack = catalogueAttackButton()) != nullptr; }, 3000) || !test::click(attack)) {
        return run.fail(launch.id + ": the battle menu offers no attack");
    }
    run.step(300);
    // A champion with more than one attack type asks which first.
    for (CompactAttackTypeButton* type : shownAttackTypes(run.window())) {
        // Stops after the first type that takes the click. The list was gathered before it, and
        // the buttons may go away once a choice is made, so the remaining pointers must not be
        // used.
        if (type->isEnabled() && test::click(type)) {
            run.step(300);
            break;
        }
    }
    // The scenario's unit with the bounty stands on this cell. The road waits until exactly this
    // cell is offered as a target and does not just take the first highlighted one.
    const Position target(12, 7);
    if (!run.stepUntil(
            [&] {
                const auto cells =
                    catalogueHighlighted(*board, [](const CellHighlightTests& t) { return t.attackTarget; });
                return std::find(cells.begin(), cells.end(), target) != cells.end();
            },
            3000)) {
        return run.fail(launch.id + ": the unit at (12, 7) is not offered as the attack's target");
    }
    if (!test::clickCell(*board, target)) {
        return run.fail(launch.id + ": the target's cell could not be clicked");
    }
    // Running out of time is not reported here: the text is recorded as it stands, and the test's
    // message then shows what the panel said.
    run.stepUntil([&] { return player1FlowWords(screen).contains(QStringLiteral("Gold")); }, 20000);
    launch.seen["goldAfter"] = player1FlowWords(screen);
}

// The King of Clubs' attack on the Temple Guard: the attack type choice opens.
void sampleAttackTypeChoice(DevToolsRun& run, LaunchRecord& launch, ScenarioGameplayScreen& screen) {
    run.step(1000);
    GameBoardWidget* board = matchBoard(screen);
    if (board == nullptr) {
        return run.fail(launch.id + ": no board");
    }
    if (!run.stepUntil([] { return catalogueAttackButton() != nullptr; }, 3000)) {
        if (const UnitOnBoardPtr acting = board->inputs().actingUnit) {
            test::clickCell(*board, acting->position);
        }
    }
    QWidget* attack = nullptr;
    if (!run.stepUntil([&] { return (attack = catalogueAttackButton()) != nullptr; }, 3000)) {
        return run.fail(launch.id + ": the battle menu offers no attack");
    }
    // Read before the click, because the menu and its button may be gone afterwards.
    launch.seen["attackButton"] = attack->accessibleName();
    if (!test::click(attack)) {
        return run.fail(launch.id + ": the attack could not be clicked");
    }
    run.stepUntil([&] { return !shownAttackTypes(run.window()).empty(); }, 3000);
    QStringList types;
    for (CompactAttackTypeButton* type : shownAttackTypes(run.window())) {
        types << type->labelText();
    }
    launch.seen["types"] = types.join(' ');
    if (board->inputs().actingUnit) {
        launch.seen["acting"] = QString::fromStdString(board->inputs().actingUnit->card->name);
    }
}

// Each sample's id with the search typed first and the action played. An empty search, as for
// "mana_bar_render", leaves the field untouched, so that card is found by scrolling the full list.
// An id passed to sampleRecord() needs an entry here.
const std::map<std::string, std::pair<QString, SampleAction>>& sampleActions() {
    static const std::map<std::string, std::pair<QString, SampleAction>> actions = {
        {"mana_bar_render", {QString(), sampleEndTurn}},
        {"gold_basic_kill", {QStringLiteral("gold"), sampleAttackForGold}},
        {"multi_attack_damage_compare", {QStringLiteral("multi"), sampleAttackTypeChoice}},
        {"socket_combo_all_three", {QStringLiteral("socket"), sampleReadSockets}},
        {"spell_karmic_balance_test", {QStringLiteral("karmic"), sampleCastOffer}},
        {"tribute_summon_demon_overlord", {QStringLiteral("overlord"), sampleTribute}},
        {"story_grand_battlefield", {QStringLiteral("story"), sampleDragBoard}},
        {"story_rect_battlefield", {QStringLiteral("story"), samplePanAcross}},
    };
    return actions;
}

// Plays a sample's road on the first request and hands out the stored record afterwards.
// References into a std::map stay valid while other entries are added, so a test may keep its
// record while further samples are played.
const SampleRecord& sampleRecord(const std::string& id) {
    static std::map<std::string, SampleRecord> records;
    auto found = records.find(id);
    if (found != records.end()) {
        return found->second;
    }
    // The entry is created before the road runs, and DevToolsRun writes its failure straight into
    // it. A failed road therefore also counts as played and is not repeated.
    SampleRecord& record = records[id];
    const QString search = sampleActions().at(id).first;
    const SampleAction action = sampleActions().at(id).second;
    DevToolsRun run(record.failure, id, {});
    record.console = run.run([&] {
        if (!run.openBrowser()) {
            return;
        }
        record.libraryCount = ScenarioLibrary::scenarios()->size();
        // The action is wrapped because launch() passes on only the record and the screen, while
        // the actions also need the run to move the clock and report failures.
        run.launch(record.launch, id, search,
                   [&](LaunchRecord& launch, ScenarioGameplayScreen& screen) { action(run, launch, screen); });
    });
    record.wallMs = run.wallMs();
    std::fprintf(stderr, "[ScenarioCatalogueRoad] the sample road of %s took %lld ms on the wall\n", id.c_str(),
                 static_cast<long long>(record.wallMs));
    return record;
}

// The program started with a scenario to launch by itself.
struct AutoLaunchRecord {
    std::string failure;
    std::vector<std::string> routes;
    // Stays empty when no match screen was found, which is what the test with the unknown id
    // checks.
    std::string launchedId;
    bool reachedMatch = false;
    std::vector<std::string> console;
    qint64 wallMs = 0;
};

const AutoLaunchRecord& autoLaunchRecord(const std::string& scenarioId) {
    static std::map<std::string, AutoLaunchRecord> records;
    auto found = records.find(scenarioId);
    if (found != records.end()) {
        return found->second;
    }
    AutoLaunchRecord& record = records[scenarioId];
    LaunchConfig::RawValues values;
    // The one value that differs from the other roads. DevToolsRun puts it into force before the
    // program starts and empties it again at its end.
    values.scenarioId = scenarioId;
    DevToolsRun run(record.failure, "launch_" + scenarioId, values);
    record.console = run.run([&] {
        if (!run.openBrowser()) {
            return;
        }
        // A known scenario opens on its own; an unknown one leaves the browser where it is.
        QPointer<ScenarioGameplayScreen> screen;
        // The result is deliberately unused, since both outcomes are valid. For an unknown id the
        // wait has to run its full 5000 ms, and that is what shows that nothing opens late.
        run.stepUntil(
            [&] {
                screen = run.window().findChild<ScenarioGameplayScreen*>();
                return screen && screen->startFinished();
            },
            5000);
        // Read before "Back to Scenarios" is clicked; afterwards the gameplay route would be gone
        // from the list.
        record.routes = run.routes();
        if (screen) {
            record.launchedId = screen->scenario().id;
            record.reachedMatch = screen->view() == ScenarioGameplayScreen::View::match;
            if (clickNamed("Back to Scenarios")) {
                run.stepUntil([&] { return screen.isNull(); });
            }
        }
    });
    record.wallMs = run.wallMs();
    std::fprintf(stderr, "[ScenarioCatalogueRoad] the launch-value road of \"%s\" took %lld ms on the wall\n",
                 scenarioId.c_str(), static_cast<long long>(record.wallMs));
    return record;
}

// A computer-against-computer match watched from the menu to its result banner.
struct AiMatchRecord {
    // Shared by both kinds of road: one fills the set-up and New Game fields, the other the fields
    // of the start by launch values. Fields the other road would fill keep their initial values.
    std::string failure;
    QString player1, player2;
    QString speedShown;
    // Starts as the opposite of what the test expects, like the vision modes and the second
    // auto-restart flag. A road that did not get as far as reading them therefore cannot pass by
    // its defaults.
    bool autoRestartAfter = true;
    SpectatorVisionMode visionChosen = SpectatorVisionMode::showAll;
    QImage setupShot;
    QRect startButton;
    QString runState;
    double multiplierAfterSpeed = 0;
    QString controlSpeedShown;
    bool reachedBanner = false;
    std::optional<std::string> winner;
    int64_t turns = 0;
    QImage bannerShot;
    QRect bannerPart;
    std::vector<std::string> battleLog;
    // After New Game.
    bool backAtSetup = false;
    QString player1After, player2After;
    SpectatorVisionMode visionAfter = SpectatorVisionMode::showAll;
    bool autoRestartAfterNewGame = true;
    QString speedAfterNewGame;
    // The row started with the launch values.
    bool startedByItself = false;
    std::string firstIds, secondIds;
    bool countdownShown = false;
    bool secondMatchStarted = false;
    std::vector<std::string> console;
    qint64 wallMs = 0;
};

// The turns of a watched match before it counts as stalled.
constexpr int64_t kAiTurnGuard = 400;
// The wall guard of a road that watches computers' matches to their end, under the roads' ctest
// time-out.
constexpr auto kAiMatchWallLimit = std::chrono::seconds(1200);
// How far the clock moves on between two looks at a computers' match.
constexpr int kAiWatchStepMs = 200;
// The manual clock's limit for one watched match (the wall guard stops a stall sooner).
constexpr int kAiMatchClockLimitMs = 4 * 3600 * 1000;

// Whether a result banner has been shown since it was installed.
class BannerShown : public QObject {
public:
    bool shown = false;

protected:
    // A Show event is caught when it happens, so a banner that appears and vanishes between two
    // looks is still noticed. The event is passed on by returning false.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && qobject_cast<GameResultBanner*>(watched) != nullptr) {
            shown = true;
        }
        return false;
    }
};

class AiMatchRoad {
public:
    // The flag picks the road and also the name under which a failure's last grab is saved, so
    // that the two roads do not overwrite each other's picture.
    AiMatchRoad(AiMatchRecord& record, LaunchConfig::RawValues values, bool byItself)
        : m_record(record), m_run(record.failure, byItself ? "ai_vs_ai_restart" : "ai_vs_ai", std::move(values)),
          m_byItself(byItself) {}

    void run() {
        m_run.setWallLimit(kAiMatchWallLimit);
        // The flag for the automatic launch and the animation speed are process-wide. They are
        // reset before the start so that neither an earlier road nor another test decides how this
        // one begins; the speed is reset once more afterwards, because this road changes it.
        AIvsAIUnifiedScreen::resetAutoLaunchForTesting();
        AnimationConfig::resetForTests();
        m_record.console = m_run.run([this] { m_byItself ? restartRoad() : road(); });
        m_record.wallMs = m_run.wallMs();
        AnimationConfig::resetForTests();
    }

private:
    // Searched for at each use, because the screen does not exist before the menu entry is
    // clicked. Callers that may run earlier have to check for null.
    AIvsAIUnifiedScreen* screen() const { return m_run.window().findChild<AIvsAIUnifiedScreen*>(); }
    QString pickerName(const QString& label) const {
        // The label's text and the picker share one accessible name, so the combo box is picked
        // out by its type. sliderNamed() works the same way.
        for (QWidget* widget : test::shownWidgetsNamed(label)) {
            if (auto* box = qobject_cast<QComboBox*>(widget)) {
                return box->currentText();
            }
        }
        return {};
    }
    QString labelOf(const char* objectName) const {
        AIvsAIUnifiedScreen* shown = screen();
        auto* label = shown ? shown->findChild<QLabel*>(objectName) : nullptr;
        return label ? label->text() : QString();
    }
    QSlider* sliderNamed(const QString& name) const {
        for (QWidget* widget : test::shownWidgetsNamed(name)) {
            if (auto* slider = qobject_cast<QSlider*>(widget)) {
                return slider;
            }
        }
        return nullptr;
    }
    // The slider's handle dragged to the right end of its track and a little past it, once the
    // handle is in the person's reach (an overlay of the match's first moments may cover it).
    bool dragSliderToEnd(QSlider& slider) {
        // The handle's place as a fraction of the track: a value of 10 in a range of 0 to 40 gives
        // 0.25. The cast to double comes before the division, which would otherwise yield 0 for
        // everything short of the end; an empty range would divide by zero and is taken as 0.
        const double at = slider.maximum() == slider.minimum()
                              ? 0.0
                              : double(slider.value() - slider.minimum()) / (slider.maximum() - slider.minimum());
        const QPoint from = test::sliderTrackPoint(slider, at);
        if (!m_run.stepUntil([&] { return test::reachesAt(&slider, slider.mapTo(slider.window(), from)); }, 30000)) {
            QWidget* hit = slider.window()->childAt(slider.mapTo(slider.window(), from));
            m_run.fail("the slider's handle stayed covered by " +
                       (hit ? hit->metaObject()->className() + std::string(" ") + hit->objectName().toStdString()
                            : std::string("nothing")));
            return false;
        }
        // Twenty pixels beyond the end, so that rounding or the point where the handle was gripped
        // does not leave the slider one notch short.
        const QPoint to = test::sliderTrackPoint(slider, 1.0) + QPoint(20, 0);
        if (!test::dragAt(&slider, from, to)) {
            return false;
        }
        m_run.step(200);
        // The slider's value decides, not the drag's own result: the pointer may have travelled
        // the whole way without the handle following.
        return slider.value() == slider.maximum();
    }
    GameResultBanner* banner() const {
        for (GameResultBanner* shown : m_run.window().findChildren<GameResultBanner*>()) {
            if (shown->isVisible()) {
                return shown;
            }
        }
        return nullptr;
    }
    std::string sides() const {
        UnifiedGameController* controller = screen() ? screen()->controller() : nullptr;
        // Without a controller, or before both personalities are set, the text is empty. Two empty
        // texts would compare as equal, which is why the restart test also asks for a first text
        // that is not empty.
        if (controller == nullptr || !controller->config.player1Personality || !controller->config.player2Personality) {
            return {};
        }
        return controller->config.player1Personality->id + " vs " + controller->config.player2Personality->id;
    }

    bool openSetup() {
        if (!m_run.openMenu()) {
            return false;
        }
        if (!m_run.stepUntil([] { return clickableNamed("AI vs AI") != nullptr; }) || !clickNamed("AI vs AI")) {
            m_run.fail("the debug menu shows no \"AI vs AI\" entry to click");
            return false;
        }
        // The screen is there before its personalities are loaded. The pickers would be empty or
        // incomplete if they were read earlier.
        if (!m_run.stepUntil([&] { return screen() != nullptr && !screen()->isLoadingPersonalities(); }, 30000)) {
            m_run.fail("the AI vs AI screen did not load its personalities");
            return false;
        }
        m_run.step(300);
        return true;
    }

    // Watches the match until its result banner shows; false when it stalls.
    bool watchToBanner() {
        UnifiedGameController* controller = screen() ? screen()->controller() : nullptr;
        if (controller == nullptr) {
            m_run.fail("no match runs");
            return false;
        }
        // With automatic restart this controller may be deleted while the loop still runs. The
        // QPointer then reads as null, and each use below checks it first.
        QPointer<UnifiedGameController> watched(controller);
        // The result and its banner are taken when they come, not at the next look: with the
        // restart on, the banner's countdown may end and the next match begin within one step.
        std::optional<std::string> winner;
        int64_t turns = -1;
        std::vector<std::string> battleLog;
        const auto takeResult = [&] {
            // Only the first result is taken, and later calls change nothing. Winner, turn number
            // and log are copied together, because all three belong to a controller that may soon
            // be replaced.
            if (!winner && watched && watched->winnerText && watched->gameManager) {
                winner = watched->winnerText;
                turns = watched->gameManager->gameState->turnNumber;
                battleLog = watched->capturedLogLines;
            }
        };
        // The lambda refers to local variables, so the connection is cut below before the function
        // returns on either path.
        const QMetaObject::Connection resultTaken =
            QObject::connect(controller, &UnifiedGameController::changed, &m_run.window(), takeResult);
        BannerShown bannerShown;
        qApp->installEventFilter(&bannerShown);
        const auto over = [&] {
            takeResult();
            // With a result in hand the match is over only once a banner has been seen, either by
            // its Show event or by finding it on the screen. Until then the loop goes on.
            if (winner) {
                return bannerShown.shown || banner() != nullptr;
            }
            // Passing the turn guard also ends the loop, but without a winner, so the check after
            // the loop reports it as a failure together with the turn reached.
            return watched && watched->gameManager && watched->gameManager->gameState->turnNumber > kAiTurnGuard;
        };
        // Looked at less often than a player's match: the computers need no clicks.
        bool ended = over();
        // Four hours are 14,400,000 ms, so at 200 ms a step this allows some 72,000 looks. The
        // road's wall limit is checked in each round too.
        for (int waited = 0; !ended && waited <= kAiMatchClockLimitMs && !m_run.outOfTime(); waited += kAiWatchStepMs) {
            m_run.step(kAiWatchStepMs);
            ended = over();
        }
        qApp->removeEventFilter(&bannerShown);
        QObject::disconnect(resultTaken);
        if (!ended || !winner) {
            // After a result the stored turn is reported; otherwise the live one, or -1 if the
            // controller or its game is gone.
            const int64_t turn = winner                            ? turns
                                 : watched && watched->gameManager ? watched->gameManager->gameState->turnNumber
                                                                   : -1;
            m_run.fail(std::string("the computers' match did not reach its result banner (turn ") +
                       std::to_string(turn) + (winner ? ", a result but no banner" : "") + ")");
            return false;
        }
        m_record.reachedBanner = true;
        m_record.winner = winner;
        m_record.turns = turns;
        m_record.battleLog = std::move(battleLog);
        return true;
    }

    void road() {
        if (!openSetup()) {
            return;
        }
        if (screen()->view() != AIvsAIUnifiedScreen::View::setup) {
            return m_run.fail("the AI vs AI screen did not open on its set-up");
        }
        m_record.player1 = pickerName(QStringLiteral("Player 1 (Blue)"));
        m_record.player2 = pickerName(QStringLiteral("Player 2 (Red)"));
        QSlider* speed = sliderNamed(QStringLiteral("Game Speed"));
        if (speed == nullptr || !dragSliderToEnd(*speed)) {
            return m_run.fail("the \"Game Speed\" slider could not be dragged to its right end");
        }
        m_record.speedShown = labelOf("AIvsAISetupSpeedValue");
        // The switch is clicked only if it is on, since a click toggles it. The road needs it off:
        // the match would otherwise restart while the banner is being inspected.
        if (screen()->autoRestart() && !clickNamed("Auto-Restart")) {
            return m_run.fail("no \"Auto-Restart\" switch to click");
        }
        m_run.step(200);
        m_record.autoRestartAfter = screen()->autoRestart();
        if (!clickNamed("P1 Vision")) {
            return m_run.fail("no \"P1 Vision\" to click");
        }
        m_run.step(300);
        m_record.visionChosen = screen()->visionMode();
        m_record.setupShot = test::grabWindow(&m_run.window());
        test::saveShot(m_record.setupShot, "ai_vs_ai_setup");
        // The button lies below the form's fold: the person wheels the form down to it, with the
        // pointer beside the form's cards (a wheel over a personality list would change its choice).
        for (int turn = 0; turn < 40 && clickableNamed("START BATTLE") == nullptr; ++turn) {
            test::turnWheelAt(&m_run.window(), QPoint(120, m_run.window().height() / 2), -1);
            m_run.step();
        }
        if (QWidget* start = clickableNamed("START BATTLE")) {
            m_record.startButton = QRect(start->mapTo(&m_run.window(), QPoint(0, 0)), start->size());
        }
        if (!clickNamed("START BATTLE")) {
            return m_run.fail("no \"START BATTLE\" to click");
        }
        if (!m_run.stepUntil([&] { return screen()->view() == AIvsAIUnifiedScreen::View::match; }, 60000)) {
            return m_run.fail("START BATTLE did not open the match: " + screen()->errorText().toStdString());
        }
        m_run.step(300);
        // Read before the speed is changed, so it describes the match as it started from the
        // set-up.
        m_record.runState = labelOf("AIvsAIRunState");
        QSlider* control = sliderNamed(QStringLiteral("Speed"));
        if (control == nullptr || !dragSliderToEnd(*control)) {
            return m_run.fail("the control panel's \"Speed\" slider could not be dragged to its right end");
        }
        // The multiplier scales durations, so it is the inverse of the speed shown: 4.0x goes with
        // 0.25.
        m_record.multiplierAfterSpeed = AnimationConfig::instance().speedMultiplier();
        m_record.controlSpeedShown = labelOf("AIvsAIControlSpeedValue");
        if (!watchToBanner()) {
            return;
        }
        m_run.step(1000);
        m_record.bannerShot = test::grabWindow(&m_run.window());
        test::saveShot(m_record.bannerShot, "ai_vs_ai_result_banner");
        if (GameResultBanner* shown = banner(); shown && shown->shownPart()) {
            m_record.bannerPart =
                QRect(shown->shownPart()->mapTo(&m_run.window(), QPoint(0, 0)), shown->shownPart()->size());
        }
        // The banner holds the whole match screen until it is minimised.
        if (!clickNamed("Minimize to inspect game state")) {
            // Has to come before "New Game", because the banner would keep that button out of
            // reach.
            return m_run.fail("no way to minimise the result banner");
        }
        m_run.step(300);
        if (!clickNamed("New Game")) {
            return m_run.fail("no \"New Game\" to click after the match");
        }
        m_record.backAtSetup =
            m_run.stepUntil([&] { return screen()->view() == AIvsAIUnifiedScreen::View::setup; }, 10000);
        m_run.step(300);
        // Read again from the same pickers as before the match, so the test can compare the
        // choices before and after.
        m_record.player1After = pickerName(QStringLiteral("Player 1 (Blue)"));
        m_record.player2After = pickerName(QStringLiteral("Player 2 (Red)"));
        m_record.visionAfter = screen()->visionMode();
        m_record.autoRestartAfterNewGame = screen()->autoRestart();
        m_record.speedAfterNewGame = labelOf("AIvsAISetupSpeedValue");
    }

    // Started with automatic restart: the first match opens by itself, and its banner counts
    // down to the next.
    void restartRoad() {
        if (!openSetup()) {
            return;
        }
        // No "START BATTLE" is clicked on this road. The wait alone shows whether the launch
        // values were enough to open the match.
        m_record.startedByItself =
            m_run.stepUntil([&] { return screen()->view() == AIvsAIUnifiedScreen::View::match; }, 60000);
        if (!m_record.startedByItself) {
            return m_run.fail("the match did not start by itself");
        }
        m_record.visionChosen = screen()->visionMode();
        // The sides are noted before the match is watched, since this controller may be gone by
        // the time its banner has been seen.
        m_record.firstIds = sides();
        QPointer<UnifiedGameController> first(screen()->controller());
        if (!watchToBanner()) {
            return;
        }
        m_run.step(200);
        GameResultBanner* shown = banner();
        m_record.countdownShown =
            shown && shown->isCountdownRunning() && shown->inputs().countdownSeconds.value_or(0) > 0;
        // The first match's controller goes with the restart (its address may come back for the next).
        const auto secondRuns = [&] {
            // A second match counts only when the match view shows a controller that is not the
            // first one. If the first has been deleted, its QPointer is null and whatever
            // controller is there now is the new one, even at the same address.
            UnifiedGameController* now = screen()->controller();
            return screen()->view() == AIvsAIUnifiedScreen::View::match && now != nullptr &&
                   (first.isNull() || now != first.data());
        };
        m_record.secondMatchStarted = m_run.stepUntil(secondRuns, 15000);
        m_record.secondIds = sides();
    }

    AiMatchRecord& m_record;
    DevToolsRun m_run;
    bool m_byItself;
};

// Keyed by the kind of start, so at most two such roads run in a process. Both tests of the
// watched match read the record for false, and the long road is walked once for them.
const AiMatchRecord& aiMatchRecord(bool byItself) {
    static std::map<bool, AiMatchRecord> records;
    auto found = records.find(byItself);
    if (found != records.end()) {
        return found->second;
    }
    AiMatchRecord& record = records[byItself];
    LaunchConfig::RawValues values;
    if (byItself) {
        // Given as text, the way launch values arrive from outside; the program has to interpret
        // them itself, which is part of what this road tries out.
        values.aiAutoRestart = "true";
        values.aiVision = "p1";
        values.aiSpeed = "4";
    }
    AiMatchRoad road(record, values, byItself);
    road.run();
    std::fprintf(stderr, "[ScenarioCatalogueRoad] the AI vs AI road%s took %lld ms on the wall\n",
                 byItself ? " started by the launch values" : "", static_cast<long long>(record.wallMs));
    return record;
}

// Collects pointers to the definitions family by family, in the families' order. They are valid
// only as long as the lists returned by scenarios() live, so those must not be temporaries.
std::vector<const ScenarioDefinition*> builtInScenarioList() {
    std::vector<const ScenarioDefinition*> all;
    for (const BuiltInScenarioFamily& family : builtInFamilies()) {
        for (const ScenarioDefinition& scenario : family.scenarios()) {
            all.push_back(&scenario);
        }
    }
    return all;
}

bool anyPixelNear(const QImage& image, const QRect& area, QColor color, int within) {
    // Cut to the image first, so an area reaching past the edge reads no pixel outside. An empty
    // area or a null image leaves nothing to look at and gives false.
    const QRect inside = area.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            if (test::colorDistance(image.pixelColor(x, y), color) <= within) {
                return true;
            }
        }
    }
    return false;
}

void expectNoTimeOutLine(const std::vector<std::string>& console) {
    for (const char* line : kCatalogueTimeOutLines) {
        for (const std::string& logged : console) {
            EXPECT_EQ(logged.find(line), std::string::npos) << logged;
        }
    }
}

bool consoleHolds(const std::vector<std::string>& console, const std::string& text) {
    return std::any_of(console.begin(), console.end(),
                       [&](const std::string& line) { return line.find(text) != std::string::npos; });
}

class ScenarioCatalogueRoad : public ::testing::Test {
protected:
    const CatalogueRecord& record() { return catalogueRecord(); }
    // The sample's road, failed at the step that stopped it.
    const SampleRecord& sample(const std::string& id) {
        const SampleRecord& played = sampleRecord(id);
        // A non-fatal check, because the fatal ones can be used only in functions that return
        // nothing. The test goes on after a failure, so it has to make sure that a key exists
        // before it calls at().
        EXPECT_TRUE(played.failure.empty()) << played.failure;
        return played;
    }
    // The browser as the person left it: the same search, counter and scroll position, and
    // nothing of the match left running.
    static void expectBackAsLeft(const SampleRecord& played) {
        const LaunchRecord& launch = played.launch;
        // A fatal check ends only this function and not the test that called it. It keeps the
        // comparisons below from running on a record that was never filled.
        ASSERT_TRUE(launch.launched) << launch.id;
        // The text after the stream operator is evaluated only when the check fails, so the error
        // is not dereferenced while it is empty. The same holds for front() on the list of lines
        // below.
        EXPECT_FALSE(launch.error.has_value()) << *launch.error;
        EXPECT_TRUE(launch.reachedMatch);
        EXPECT_TRUE(launch.backReturned);
        EXPECT_TRUE(launch.screenDestroyed);
        EXPECT_TRUE(launch.linesAfterBack.empty()) << launch.linesAfterBack.front();
        EXPECT_EQ(launch.scrollAfter, launch.scrollBefore);
        EXPECT_EQ(launch.counterAfter, launch.counterBefore);
        EXPECT_EQ(launch.searchAfter, launch.searchBefore);
        expectNoTimeOutLine(played.console);
    }
};

TEST_F(ScenarioCatalogueRoad, TheDebugMenuOpensTheBrowserCountingEveryScenario) {
    ASSERT_TRUE(record().failure.empty()) << record().failure;
    EXPECT_EQ(record().routesAtBrowser, (std::vector<std::string>{"/main-menu", "/scenario-test"}));
    // The built-in scenarios are counted exactly, the library only from below: JSON battles may
    // come on top of the built-in ones.
    ASSERT_EQ(builtInScenarioList().size(), kBuiltInCount);
    EXPECT_GE(record().libraryCount, kBuiltInCount);
    // arg() replaces both places marked %1 with the same number, so 140 scenarios read as "140 of
    // 140 scenarios".
    EXPECT_EQ(record().counterLoaded, QStringLiteral("%1 of %1 scenarios").arg(record().libraryCount));
    expectNoTimeOutLine(record().console);
}

TEST_F(ScenarioCatalogueRoad, ScrollingToTheEndShowsEveryBuiltInScenarioOnceUnderItsHeader) {
    ASSERT_TRUE(record().failure.empty()) << record().failure;
    std::map<QString, std::vector<QString>> headersOfName;
    std::vector<std::string> headers;
    QString header;
    size_t cards = 0;
    std::vector<SeenRow> seen = record().seen;
    std::sort(seen.begin(), seen.end(), [](const SeenRow& a, const SeenRow& b) { return a.row < b.row; });
    for (size_t i = 0; i < seen.size(); ++i) {
        // After sorting, row i must be number i. A missing or repeated row shifts the numbers and
        // is reported at the first place where they part, before the cards are assigned to
        // headers.
        ASSERT_EQ(seen[i].row, static_cast<int>(i)) << "a row the wheel skipped over unseen";
        if (seen[i].header) {
            // A header holds for the cards that follow it up to the next one, so the rows have to
            // be gone through in the list's order.
            header = seen[i].name;
            headers.push_back(header.toStdString());
        } else {
            ++cards;
            headersOfName[seen[i].name].push_back(header);
        }
    }
    EXPECT_EQ(cards, record().libraryCount);
    // The sections come in the reverse of the order their categories first occur.
    std::vector<std::string> reversed(record().categories.rbegin(), record().categories.rend());
    EXPECT_EQ(headers, reversed);
    std::map<QString, int> builtInNames;
    for (const ScenarioDefinition* scenario : builtInScenarioList()) {
        ++builtInNames[QString::fromStdString(scenario->name)];
    }
    for (const ScenarioDefinition* scenario : builtInScenarioList()) {
        const QString name = QString::fromStdString(scenario->name);
        auto found = headersOfName.find(name);
        ASSERT_NE(found, headersOfName.end()) << scenario->id << " was never seen";
        // Names that several built-in scenarios share are left out of this check, since their
        // cards cannot be told apart by name. For the others the list must hold exactly one
        // header, so a card shown twice fails here too.
        if (builtInNames[name] == 1) {
            EXPECT_EQ(found->second, std::vector<QString>{QString::fromStdString(scenario->category)}) << scenario->id;
        }
    }
}

// The first family makes the first section, which the reversed order shows last: its cards'
// icons are amber, and every card carries the green play icon.
TEST_F(ScenarioCatalogueRoad, TheListsEndShowsTheFirstFamilysAmberCardsWithGreenPlayIcons) {
    ASSERT_TRUE(record().failure.empty()) << record().failure;
    const QImage& shot = record().listEnd;
    ASSERT_FALSE(shot.isNull());
    ASSERT_FALSE(record().lastCard.isEmpty());
    const QRect& card = record().lastCard;
    // The icon is looked for in the card's left 90 pixels, and the play icon in the right 80. A
    // tolerance of 40 in colour distance allows for blending at the icons' edges.
    EXPECT_TRUE(anyPixelNear(shot, QRect(card.left(), card.top(), 90, card.height()),
                             QColor::fromRgba(MaterialColors::amber.primary()), 40));
    EXPECT_TRUE(anyPixelNear(shot, QRect(card.right() - 80, card.top(), 80, card.height()),
                             QColor::fromRgba(MaterialColors::green.shade(400)), 40));
    // Between them lies the card's dark ground.
    const QPoint ground(card.center().x(), card.top() + 4);
    EXPECT_LT(shot.pixelColor(ground).lightnessF(), 0.3) << test::describePixel(shot, ground);
}

TEST_F(ScenarioCatalogueRoad, SearchChipAndTagNarrowTheCounterAndClearRestoresAll) {
    ASSERT_TRUE(record().failure.empty()) << record().failure;
    const size_t n = record().libraryCount;
    const auto of = [n](size_t shown) { return QStringLiteral("%1 of %2 scenarios").arg(shown).arg(n); };
    // Makes sure the search means something in this library: with no hit, or with a hit in every
    // scenario, a matching counter would not show that the list was narrowed properly.
    EXPECT_GT(record().expectedGold, 0u);
    EXPECT_LT(record().expectedGold, n);
    EXPECT_EQ(record().counterGold, of(record().expectedGold));
    EXPECT_EQ(record().counterCleared, of(n));
    // The "Mana" chip lies beyond the row's right edge at this width: the wheel brought it in.
    EXPECT_GT(record().chipTurns, 0);
    // A fixed number beside the counted one. If the category were renamed, the count would fall to
    // 0, and an empty list would otherwise agree with it unnoticed.
    EXPECT_EQ(record().expectedMana, 6u);
    EXPECT_EQ(record().counterMana, of(record().expectedMana));
    EXPECT_EQ(record().counterManaSockets, of(record().expectedManaSockets));
    EXPECT_EQ(record().counterAll, of(n));
}

TEST_F(ScenarioCatalogueRoad, EndTurnInAMainPhaseScenarioGivesTheTurnToTheOpponent) {
    const SampleRecord& played = sample("mana_bar_render");
    expectBackAsLeft(played);
    const std::map<std::string, QString>& seen = played.launch.seen;
    ASSERT_TRUE(seen.contains("phaseAfter"));
    EXPECT_EQ(seen.at("phaseBefore"), QStringLiteral("Your Main Phase"));
    EXPECT_FALSE(seen.at("phaseAfter").startsWith(QStringLiteral("Your "))) << seen.at("phaseAfter").toStdString();
    // The other side's label names its owner, as in "Someone's Main Phase". The possessive shows
    // that a phase of another side was read and not some other text.
    EXPECT_TRUE(seen.at("phaseAfter").contains(QStringLiteral("'s "))) << seen.at("phaseAfter").toStdString();
}

TEST_F(ScenarioCatalogueRoad, TheChampionsAttackThroughTheBattleMenuPaysTheBounty) {
    const SampleRecord& played = sample("gold_basic_kill");
    expectBackAsLeft(played);
    const std::map<std::string, QString>& seen = played.launch.seen;
    ASSERT_TRUE(seen.contains("goldAfter"));
    // The display has no word about gold while there is none, so the change from no "Gold" to "1
    // Gold" is the reward for this attack.
    EXPECT_FALSE(seen.at("goldBefore").contains(QStringLiteral("Gold"))) << seen.at("goldBefore").toStdString();
    // The unit's bounty is one gold.
    EXPECT_TRUE(seen.at("goldAfter").contains(QStringLiteral("1 Gold"))) << seen.at("goldAfter").toStdString();
}

TEST_F(ScenarioCatalogueRoad, AHeroWithTwoAttackTypesAsksWhichToUse) {
    const SampleRecord& played = sample("multi_attack_damage_compare");
    expectBackAsLeft(played);
    const std::map<std::string, QString>& seen = played.launch.seen;
    ASSERT_TRUE(seen.contains("types"));
    // The dots at the end mark a choice still to come; a hero with a single attack type would not
    // show them.
    EXPECT_EQ(seen.at("attackButton"), QStringLiteral("ATTACK..."));
    EXPECT_TRUE(seen.at("types").contains(QStringLiteral("CRUSH"))) << seen.at("types").toStdString();
    EXPECT_TRUE(seen.at("types").contains(QStringLiteral("SLASH"))) << seen.at("types").toStdString();
}

TEST_F(ScenarioCatalogueRoad, TheFirstFrameOfASocketComboShowsThreeSocketsTwoFaceDown) {
    const SampleRecord& played = sample("socket_combo_all_three");
    expectBackAsLeft(played);
    const std::map<std::string, QString>& seen = played.launch.seen;
    ASSERT_TRUE(seen.contains("sockets"));
    EXPECT_EQ(seen.at("sockets"), QStringLiteral("3"));
    EXPECT_EQ(seen.at("faceDown"), QStringLiteral("2"));
    EXPECT_TRUE(seen.at("title").contains(QStringLiteral("3/5"))) << seen.at("title").toStdString();
}

TEST_F(ScenarioCatalogueRoad, ASpellInTheHandOffersCastWithItsTargetOnTheInjuredAlly) {
    const SampleRecord& played = sample("spell_karmic_balance_test");
    expectBackAsLeft(played);
    const std::map<std::string, QString>& seen = played.launch.seen;
    ASSERT_TRUE(seen.contains("targets"));
    EXPECT_EQ(seen.at("cast"), QStringLiteral("offered"));
    // The wounded Jack of Diamonds stands at (12, 8); the champions are never offered.
    EXPECT_TRUE(seen.at("targets").split(' ').contains(QStringLiteral("12,8"))) << seen.at("targets").toStdString();
}

TEST_F(ScenarioCatalogueRoad, ATributeSummonTakesTwoUnitsClickedOnTheBoard) {
    const SampleRecord& played = sample("tribute_summon_demon_overlord");
    expectBackAsLeft(played);
    const LaunchRecord& launch = played.launch;
    ASSERT_TRUE(launch.seen.contains("counter"));
    EXPECT_EQ(launch.seen.at("counterBefore"), QStringLiteral("0 / 2"));
    EXPECT_EQ(launch.seen.at("counter"), QStringLiteral("2 / 2"));
    EXPECT_EQ(launch.seen.at("summonEnabled"), QStringLiteral("yes"));
    EXPECT_EQ(launch.seen.at("overlordsOnBoard").toStdString(), "1")
        << launch.seen.at("placementCells").toStdString() << " cells offered for the overlord";
    ASSERT_FALSE(launch.shot.isNull());
    // The counter is green once the tributes are complete.
    EXPECT_TRUE(anyPixelNear(launch.shot, launch.probe, QColor::fromRgba(MaterialColors::green.shade(300)), 30));
}

TEST_F(ScenarioCatalogueRoad, TheGrandBattlefieldOutgrowsTheViewAndADragMovesIt) {
    const SampleRecord& played = sample("story_grand_battlefield");
    expectBackAsLeft(played);
    const LaunchRecord& launch = played.launch;
    ASSERT_TRUE(launch.seen.contains("moved"));
    EXPECT_EQ(launch.seen.at("boardLarger"), QStringLiteral("yes"));
    // The camera opens on the acting unit, the person's champion.
    EXPECT_EQ(launch.seen.at("actingInView"), QStringLiteral("yes")) << launch.seen.at("actingCell").toStdString();
    // The length of the camera's offset change in pixels, for a drag of 200. The lower bound sorts
    // out mere jitter without requiring that the full distance was covered.
    EXPECT_GT(launch.seen.at("moved").toDouble(), 50.0)
        << launch.seen.at("offsetBefore").toStdString() << " -> " << launch.seen.at("offsetAfter").toStdString();
    ASSERT_FALSE(launch.shot.isNull());
    // The board fills its area edge to edge: no empty ground around a board that fits.
    const QPoint corner = launch.probe.topLeft() + QPoint(12, 12);
    EXPECT_GT(test::colorDistance(launch.shot.pixelColor(corner), QColor(0x12, 0x10, 0x16)), 8)
        << test::describePixel(launch.shot, corner);
}

TEST_F(ScenarioCatalogueRoad, TheWholeWidthOfTheRectangularBattlefieldIsReachedByPanning) {
    const SampleRecord& played = sample("story_rect_battlefield");
    expectBackAsLeft(played);
    const std::map<std::string, QString>& seen = played.launch.seen;
    ASSERT_TRUE(seen.contains("leftEdgeSeen"));
    // The two edges are judged from the extremes over the whole series of drags, so they need not
    // be in view at the same moment.
    EXPECT_EQ(seen.at("leftEdgeSeen"), QStringLiteral("yes"));
    EXPECT_EQ(seen.at("rightEdgeSeen"), QStringLiteral("yes"));
    EXPECT_EQ(seen.at("moved").toStdString(), "yes");
}

TEST_F(ScenarioCatalogueRoad, ALaunchValueScenarioOpensByItself) {
    const AutoLaunchRecord& started = autoLaunchRecord("gold_basic_kill");
    ASSERT_TRUE(started.failure.empty()) << started.failure;
    EXPECT_TRUE(consoleHolds(started.console,
                             "[GameClient] Auto-launching scenario \"gold_basic_kill\" (Gold: Basic Kill Reward)"));
    EXPECT_EQ(started.launchedId, "gold_basic_kill");
    EXPECT_TRUE(started.reachedMatch);
    // The gameplay route lies on top of the browser, so a scenario started by itself can be left
    // by the same way back as one started from a card.
    EXPECT_EQ(started.routes, (std::vector<std::string>{"/main-menu", "/scenario-test", "/scenario-gameplay"}));
    expectNoTimeOutLine(started.console);
}

TEST_F(ScenarioCatalogueRoad, AnUnknownLaunchValueScenarioWarnsAndStaysOnTheBrowser) {
    const AutoLaunchRecord& started = autoLaunchRecord("no_such_scenario");
    ASSERT_TRUE(started.failure.empty()) << started.failure;
    EXPECT_TRUE(consoleHolds(started.console, "[GameClient] WARNING: SCENARIO_ID=\"no_such_scenario\" not found"));
    // The warning alone would not rule out that something was launched as well; this check, the
    // empty id and the routes together do.
    EXPECT_FALSE(consoleHolds(started.console, "Auto-launching scenario"));
    EXPECT_TRUE(started.launchedId.empty());
    EXPECT_EQ(started.routes, (std::vector<std::string>{"/main-menu", "/scenario-test"}));
}

// The computers' match, set up and watched as a person would.
TEST_F(ScenarioCatalogueRoad, TheComputersMatchIsSetUpAndRunsAtFullSpeed) {
    const AiMatchRecord& match = aiMatchRecord(false);
    ASSERT_TRUE(match.failure.empty()) << match.failure;
    EXPECT_EQ(match.player1, QStringLiteral("Orla Dunmere"));
    EXPECT_EQ(match.player2, QStringLiteral("Dax Korrun"));
    // Only the text of the set-up is judged here. That the speed takes effect is seen in the
    // multiplier after the match's own slider has been dragged.
    EXPECT_EQ(match.speedShown, QStringLiteral("4.0x"));
    EXPECT_FALSE(match.autoRestartAfter);
    EXPECT_EQ(match.visionChosen, SpectatorVisionMode::player1Vision);
    EXPECT_EQ(match.runState, QStringLiteral("RUNNING"));
    EXPECT_DOUBLE_EQ(match.multiplierAfterSpeed, 0.25);
    EXPECT_EQ(match.controlSpeedShown, QStringLiteral("4.0x"));
    // The purple START BATTLE button of the set-up.
    ASSERT_FALSE(match.setupShot.isNull());
    ASSERT_FALSE(match.startButton.isEmpty());
    const QPoint button = match.startButton.center() + QPoint(0, match.startButton.height() / 4);
    const QColor fill = match.setupShot.pixelColor(button);
    EXPECT_GT(fill.blue(), fill.green() + 40) << test::describePixel(match.setupShot, button);
    expectNoTimeOutLine(match.console);
}

TEST_F(ScenarioCatalogueRoad, TheComputersMatchEndsOnItsBannerWithAStampedLogAndNewGameKeepsTheChoices) {
    const AiMatchRecord& match = aiMatchRecord(false);
    ASSERT_TRUE(match.failure.empty()) << match.failure;
    EXPECT_TRUE(match.reachedBanner);
    ASSERT_FALSE(match.battleLog.empty());
    // A line has to look like "[09:05:07.123] text" from its first character on, since
    // regex_match() compares the whole line. The check stops at the first line that does not.
    const std::regex stamped(R"(^\[\d{2}:\d{2}:\d{2}\.\d{3}\] .*)");
    for (const std::string& line : match.battleLog) {
        ASSERT_TRUE(std::regex_match(line, stamped)) << line;
    }
    ASSERT_FALSE(match.bannerShot.isNull());
    ASSERT_FALSE(match.bannerPart.isEmpty());
    // The banner's card lies over the board, darker than the board's tiles around it.
    const QPoint inside = match.bannerPart.center();
    EXPECT_LT(match.bannerShot.pixelColor(inside).lightnessF(), 0.5) << test::describePixel(match.bannerShot, inside);
    EXPECT_TRUE(match.backAtSetup);
    // Compared with what the pickers showed before the match and not with fixed names, so this
    // part holds whatever the default personalities are.
    EXPECT_EQ(match.player1After, match.player1);
    EXPECT_EQ(match.player2After, match.player2);
    EXPECT_EQ(match.visionAfter, SpectatorVisionMode::player1Vision);
    EXPECT_FALSE(match.autoRestartAfterNewGame);
    EXPECT_EQ(match.speedAfterNewGame, QStringLiteral("4.0x"));
}

TEST_F(ScenarioCatalogueRoad, LaunchValuesStartTheComputersMatchByItselfAndRestartItAfterTenSeconds) {
    const AiMatchRecord& match = aiMatchRecord(true);
    ASSERT_TRUE(match.failure.empty()) << match.failure;
    EXPECT_TRUE(match.startedByItself);
    EXPECT_EQ(match.visionChosen, SpectatorVisionMode::player1Vision);
    // Needed for the comparison of the two matches below: without it, two sides that were never
    // read would count as the same.
    EXPECT_FALSE(match.firstIds.empty());
    EXPECT_TRUE(match.reachedBanner);
    // At time scale 0 the countdown's steps do not wait, so whether a look catches it running is a
    // matter of timing: it is not asserted here.
    EXPECT_TRUE(match.secondMatchStarted);
    EXPECT_EQ(match.secondIds, match.firstIds);
    expectNoTimeOutLine(match.console);
}

} // namespace
} // namespace zd
