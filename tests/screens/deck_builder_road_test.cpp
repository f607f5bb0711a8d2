// A person's road through the deck builder and the avatar builder with the mouse and the keys,
// over a restart, into a match against the computer with the deck they built.
//
// Two runs of the program share one local data folder, each in a process of its own, so the
// second starts as a player's next start does: nothing carries over but the database file and
// the preferences file. This test program starts itself twice as a child (a filter naming that
// run's test, the shared folder as LOCALAPPDATA); each child runs the program as its entry does
// (the start-up steps, the application root, the first route), offscreen at 1280 × 800, a demo
// build at time scale 0 with the frame ticker on a manual clock, and writes what it saw (a JSON
// record and its grabs) into the folder. The parent's tests read both records.
//
// Every input is a mouse press and release, a mouse move or a key press at the top-level window
// (support/ui_driver.h); controls are found by their accessible names. The script reads the
// screen and the state to decide, but never calls an operation of a controller or a widget slot.

#include "data/database_helper.h"
#include "navigation/navigator.h"
#include "platform/async.h"
#include "platform/files.h"
#include "platform/json_text.h"
#include "platform/localization.h"
#include "platform/log.h"
#include "platform/preferences.h"
#include "screens/avatar_builder/avatar_builder_controller.h"
#include "screens/avatar_builder/avatar_builder_screen.h"
#include "screens/avatar_builder/widgets/equipped_sidebar.h"
#include "screens/avatar_builder/widgets/inventory_grid.h"
#include "screens/avatar_builder/widgets/paper_doll_panel.h"
#include "screens/debug/debug_gameplay_screen.h"
#include "screens/debug/widgets/game_mode_dialog.h"
#include "screens/debug/widgets/player_info_card.h"
#include "screens/debug/widgets/unified_game_screen_body.h"
#include "screens/deck_builder/deck_builder_controller.h"
#include "screens/deck_builder/deck_builder_screen.h"
#include "screens/deck_builder/widgets/card_browser/card_browser_panel.h"
#include "screens/deck_builder/widgets/card_browser/card_grid.h"
#include "screens/deck_builder/widgets/card_browser/card_tile.h"
#include "screens/deck_builder/widgets/card_browser/filter_dropdown.h"
#include "screens/deck_builder/widgets/card_browser/sort_button.h"
#include "screens/deck_builder/widgets/card_preview/card_preview_overlay.h"
#include "screens/deck_builder/widgets/deck_panel/choice_dropdown.h"
#include "screens/deck_builder/widgets/deck_panel/cost_curve.h"
#include "screens/deck_builder/widgets/deck_panel/deck_card_entry.h"
#include "screens/deck_builder/widgets/deck_panel/deck_panel.h"
#include "screens/deck_builder/widgets/deck_panel/deck_panel_header.h"
#include "screens/deck_builder/widgets/deck_panel/deck_stats.h"
#include "screens/deck_builder/widgets/dialogs/load_deck_dialog.h"
#include "screens/deck_builder/widgets/dialogs/save_deck_dialog.h"
#include "screens/my_app.h"
#include "screens/start_up.h"
#include "support/coarse_frames.h"
#include "support/loopback_port.h"
#include "support/manual_clock.h"
#include "support/scripted_match_person.h"
#include "support/test_support.h"
#include "support/ui_driver.h"
#include "widgets/confirm_dialog.h"
#include "widgets/material_colors.h"
#include "widgets/player_portrait_frame.h"
#include "widgets/ticker.h"
#include "widgets/widget_test_support.h"

#include "game/core/models/player_state.h"
#include "game/game_state.h"
#include "game/unified/unified_game_controller.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QToolButton>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace zd {
namespace {

using test::clickableNamed;
using test::clickNamed;

// The match's seed: the computer's personality is the list's first, the person plays Sun.
constexpr uint32_t kRoadSeed = 5;
// Which run a child process is, and where the parent wants its record.
constexpr char kRoadRunVar[] = "ZD_DECK_ROAD_RUN";
// The longest one run may take on the clock on the wall: a guard against a stalled run, not a
// speed check, so it leaves room for a loaded machine under the sanitizers. The parent waits a
// little longer for the process; CTest's limit for the roads is longer still.
constexpr auto kRunWallLimit = std::chrono::seconds(660);
// The grain of the script's waiting: stepUntil looks at its condition once per step, so a change
// is noticed at most 50 ms of manual time late.
constexpr int kRoadStepMs = 50;
// Ties the two runs together: the first types it into the save dialog, the second looks it up in
// the load list and in the match's deck list, and the parent compares the messages and the
// database row with it.
const QString kDeckName = QStringLiteral("Road Deck");
constexpr QChar kQuote = u'"';

// The items the person dresses the avatar in; the hair's red is what the player card is probed for.
constexpr char kHairId[] = "hair_ember_spikes";
// A circlet leaves the hair in sight; the hood would hide it.
constexpr char kHatId[] = "hat_sun_circlet";
// The name of the hat that must not be worn. The parent's test compares the recorded hat with it,
// because the hair's red is counted on the doll and in the portrait.
constexpr char kHiddenHairHat[] = "Dusk Hood";
// Used twice: typed into the item search, and then looked for in the item names by a
// case-sensitive contains, so its capital letter has to match the names.
constexpr char kEyesSearch[] = "Copper";

// A console line that holds one of these anywhere, or one of the time-out lines below, lands in
// the record's badLines, and the parent's last test wants that list empty for both runs.
const char* const kRoadErrorTags[] = {"[DeckBuilderController] ERROR", "[DatabaseHelper] ERROR"};
const char* const kRoadTimeOutLines[] = {"[CardActivationManager] waitForDisplayComplete timed out after 5s",
                                         "[UnifiedGameController] WARNING: Animation wait timed out after 15s"};

// Writes x, y, width and height in the order rectOf reads them back, so the two have to be changed
// together.
QJsonArray rectJson(const QRect& r) { return QJsonArray{r.x(), r.y(), r.width(), r.height()}; }
// The parent's side of rectJson. A missing key or an array of another length gives a null QRect,
// which the tests catch with isEmpty or by counting no pixels in it.
QRect rectOf(const QJsonValue& value) {
    const QJsonArray a = value.toArray();
    return a.size() == 4 ? QRect(a[0].toInt(), a[1].toInt(), a[2].toInt(), a[3].toInt()) : QRect();
}
// Keeps the order of the lines, as the route lists are compared entry by entry.
QJsonArray stringsJson(const std::vector<std::string>& lines) {
    QJsonArray out;
    for (const std::string& line : lines) {
        out.append(QString::fromStdString(line));
    }
    return out;
}

// The road's doll probes: a grid of points over the doll's middle, in the doll's coordinates.
std::vector<QPoint> dollProbePoints(QSize size) {
    // 8 rows × 3 columns = 24 points. For a doll of 160 × 90 the columns lie at x = 60, 80 and 100
    // and the rows at y = 10, 20 and so on to 80. The points depend on the size alone, so two
    // dolls of equal size give lists that can be compared index by index.
    std::vector<QPoint> points;
    for (int row = 1; row <= 8; ++row) {
        for (int column = 3; column <= 5; ++column) {
            points.emplace_back(size.width() * column / 8, size.height() * row / 9);
        }
    }
    return points;
}

// ============================================================================================
// The child: the program in this process, driven by a scripted person.
// ============================================================================================

class DeckRoadRun {
public:
    // second picks the road and the name of the record; folder receives the record and the grabs.
    // Nothing starts here: the clock, the window and the program wait for run.
    DeckRoadRun(bool second, QString folder) : m_second(second), m_folder(std::move(folder)), m_log(false) {}

    // Builds at this size and grabs the screen itself (a real display's picture of the real
    // window) into the folder with the finished deck and with the dressed avatar.
    void grabScreens(QSize size, QString folder) {
        // Has to be called before run, which sizes the window once, right after the start-up. A
        // folder named here also switches grabScreen on; without it those calls do nothing.
        m_size = size;
        m_screenFolder = std::move(folder);
    }

    // The scripted person goes first, since its hooks point into this object. The ticker is then
    // taken off the manual clock, because its time source captures this object and would outlive
    // it.
    ~DeckRoadRun() {
        m_person.reset();
        Ticker::instance().useRealTime();
    }

    // Runs the road and writes its record; the record's "failure" is empty when it went all the way.
    void run() {
        // The wall clock starts before the program does, so the start-up counts towards the run's
        // limit as well.
        m_wall.start();
        setTimeScale(0);
        MyApp::applyTheme(*qApp);
        // From here frames come only when the script advances m_clock. Waiting in real time moves
        // no animation; step does.
        Ticker::instance().useTimeSource(m_clock, [this] { return m_clock.now(); });
        // Coarse frames: every frame repaints the animated pages, and the script needs only their ends.
        Ticker::instance().setFrameIntervalMs(100);
        m_clock.setLongestStepMs(100);
        DebugGameplayScreen::setSeedForTesting(kRoadSeed);
        StartUpOptions options;
        options.appMode = "demo";
        // Asks for a port that is free at the moment, so that this start doesn't run into another
        // program listening on a fixed one.
        options.managementPort = test::freeLoopbackPort();
        test::runTask(startUp(&m_window, options), std::chrono::seconds(120));
        m_window.resize(m_size);
        m_window.show();
        if (m_second) {
            secondRoad();
        } else {
            firstRoad();
        }
        // The seed is a static setting that outlives this object, so it is taken back once the
        // road is over and a later test in the process gets none from here.
        DebugGameplayScreen::setSeedForTesting(std::nullopt);
        // Reached however the road ended, since both roads simply return when a step fails. That
        // is how the parent learns the reason: it reads failure and step from the record and
        // doesn't have to guess from an exit code.
        m_record["failure"] = QString::fromStdString(m_failure);
        m_record["step"] = QString::fromStdString(m_step);
        m_record["wallMs"] = static_cast<qint64>(m_wall.elapsed());
        recordConsole();
        // runChild puts this name together as first or second plus _run.json, so the names must
        // agree. If the file can't be opened nothing is written, and the parent reports a run
        // without a record.
        QFile file(QDir(m_folder).filePath(m_second ? "second_run.json" : "first_run.json"));
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            file.write(QJsonDocument(m_record).toJson());
        }
    }

    const std::string& failure() const { return m_failure; }

private:
    // --- Time, steps and failure ---
    void step(int ms = kRoadStepMs) { m_clock.advance(ms); }
    // The usual pause after an input, 250 ms of manual time, so that what the click set off has
    // happened before the script looks again.
    void settle() { step(250); }
    // Measured in real time, unlike the limits given to stepUntil. 660 s are 660000 ms, compared
    // with what has passed since run began.
    bool outOfTime() const { return m_wall.elapsed() > std::chrono::milliseconds(kRunWallLimit).count(); }
    // Polls the condition and advances the clock between the polls. The condition is tried before
    // the first step, so something already true costs no time, and once more after the last. The
    // limit is manual time: 10000 ms allow 201 rounds of 50 ms. Past the run's wall limit it gives
    // up at once, which keeps a stalled run from working through every remaining wait.
    bool stepUntil(const std::function<bool()>& done, int limitMs = 10000) {
        for (int waited = 0; waited <= limitMs; waited += kRoadStepMs) {
            if (done()) {
                return true;
            }
            if (outOfTime()) {
                return false;
            }
            step();
        }
        return done();
    }
    // What the road does now: a failure names it.
    void at(std::string what) { m_step = std::move(what); }
    // Keeps the first failure only, since those after it mostly follow from it, and returns false
    // every time so that a step can end with return fail(...). The first call also prints the end
    // of the console and grabs the window, while the screen still shows the state that caused it.
    bool fail(const std::string& why) {
        if (m_failure.empty()) {
            m_failure = why + " (at: " + m_step + "; seed " + std::to_string(kRoadSeed) + ")";
            if (outOfTime()) {
                m_failure += " [wall limit]";
            }
            std::vector<std::string> lines;
            for (const std::string& line : m_log.lines()) {
                // rfind with position 0 matches at the start of the line only, so a line that
                // merely mentions one of these tags is still printed.
                if (line.rfind("[ManagementLogClient]", 0) != 0 && line.rfind("[MusicController]", 0) != 0) {
                    lines.push_back(line);
                }
            }
            // Only the last 40 lines: of 100 kept lines the printing starts at index 60, of 30 at
            // index 0. The size is compared before the subtraction, as an unsigned 30 - 40 would
            // wrap round.
            for (size_t i = lines.size() > 40 ? lines.size() - 40 : 0; i < lines.size(); ++i) {
                std::fprintf(stderr, "   | %s\n", lines[i].c_str());
            }
            grab(m_second ? "deck_road_second_last_grab" : "deck_road_first_last_grab");
        }
        return false;
    }
    // True from the first recorded failure on, as m_failure is never emptied again.
    bool failed() const { return !m_failure.empty(); }

    // A grab of the window, kept in the shared folder for the parent and with the test's pictures.
    QImage grab(const std::string& name) {
        // The parent opens these pictures by name once the child has ended, so a name changed at a
        // call has to be changed in roadRuns too. The image is returned as well, for probes that
        // must read the very pixels that were saved.
        const QImage image = test::grabWindow(&m_window);
        image.save(QDir(m_folder).filePath(QString::fromStdString(name + ".png")));
        test::saveShot(image, name);
        return image;
    }
    void grabScreen(const char* name) {
        if (!m_screenFolder.isEmpty()) {
            QApplication::primaryScreen()->grabWindow(0).save(QDir(m_screenFolder).filePath(QString::fromUtf8(name)));
        }
    }
    // Gives a widget's rectangle in window coordinates, the same ones a grab of the window has.
    // That is why a recorded rectangle can be laid straight over the saved picture in the parent's
    // tests.
    static QRect inWindow(QWidget* widget) { return test::ScriptedMatchPerson::windowRect(widget, widget->rect()); }

    // Looked up on each use and not kept, so the helpers below also work before the start-up has
    // made one; they then report no routes and an empty message.
    Navigator* navigator() const { return m_window.findChild<Navigator*>(); }
    std::vector<std::string> routes() const {
        Navigator* nav = navigator();
        return nav ? nav->routeNames() : std::vector<std::string>{};
    }
    QString snack() const {
        Navigator* nav = navigator();
        return nav ? nav->snackBarText() : QString();
    }
    // Compares the whole stack from the bottom up, not just the page on top, so a page left lying
    // underneath fails the wait.
    bool atRoutes(const std::vector<std::string>& wanted, int limitMs = 10000) {
        return stepUntil([&] { return routes() == wanted; }, limitMs);
    }

    // The shown, reachable and enabled widget of that kind with the accessible name (two controls
    // may share a label, as the "Cost" filter and the "Cost" sort do).
    template <typename T> static T* clickableOf(const QString& name) {
        // Three sieves: the type tells controls with the same label apart, a disabled one is
        // passed over, and the centre must really be reachable, so a control covered by a dialog
        // or scrolled out of sight doesn't count.
        for (QWidget* widget : test::shownWidgetsNamed(name)) {
            auto* typed = qobject_cast<T*>(widget);
            if (typed != nullptr && typed->isEnabled() &&
                test::reachesAt(typed, typed->mapTo(typed->window(), typed->rect().center()))) {
                return typed;
            }
        }
        return nullptr;
    }
    // The named control inside the given widget.
    static QWidget* clickableWithin(QWidget* within, const QString& name) {
        // isAncestorOf holds only inside one window and not for the widget itself. For a row of a
        // popup, which is a window of its own, the popup has to be passed, not the drop-down that
        // opened it.
        for (QWidget* widget : test::shownWidgetsNamed(name)) {
            if (within->isAncestorOf(widget) && widget->isEnabled() &&
                test::reachesAt(widget, widget->mapTo(widget->window(), widget->rect().center()))) {
                return widget;
            }
        }
        return nullptr;
    }
    // Settles after the click, so a caller may read the effect on its next line. Any pointer to a
    // widget that the click may rebuild should be fetched again afterwards.
    bool clickOrFail(QWidget* widget, const std::string& what) {
        if (!test::click(widget)) {
            return fail("cannot click " + what);
        }
        settle();
        return true;
    }
    // Waits up to 5 s of manual time for the control to become clickable, so it can be used right
    // after a change of page; clickOrFail needs the widget in hand already.
    bool clickNamedOrFail(const QString& name) {
        if (!stepUntil([&] { return clickableNamed(name) != nullptr; }, 5000) || !clickNamed(name)) {
            return fail("no \"" + name.toStdString() + "\" to click");
        }
        settle();
        return true;
    }

    // --- The shared opening: the splash, then the menu ---
    bool openMenu() {
        at("the splash");
        // The splash has to be the only route, which also shows that the start-up finished by
        // opening it.
        if (!atRoutes({"/splash"})) {
            return fail("the program did not open on the splash");
        }
        // The splash takes a click once it is ready.
        if (!test::passSplash(
                m_clock, m_window, [&](int ms) { step(ms); },
                [&](const std::function<bool()>& atMenu) { return atMenu(); },
                [&] { return atRoutes({"/main-menu"}); })) {
            return fail("the splash did not give way to the main menu");
        }
        return true;
    }

    bool openFromMenu(const QString& entry, const std::string& route) {
        at("the menu entry " + entry.toStdString());
        if (!clickNamedOrFail(entry)) {
            return false;
        }
        // The menu stays underneath the opened page, and backToMenu relies on that when it expects
        // the menu alone afterwards.
        if (!atRoutes({"/main-menu", route})) {
            return fail("\"" + entry.toStdString() + "\" did not open " + route);
        }
        return true;
    }

    // Needs a page open, since it names the last route in the step. The second run comes here
    // twice, from the deck builder and from the avatar builder, and the later call overwrites
    // secondBackRoutes.
    bool backToMenu(const QString& backName) {
        at("back from " + routes().back());
        if (!clickNamedOrFail(backName)) {
            return false;
        }
        const bool back = atRoutes({"/main-menu"}, 5000);
        // Written before the result is judged, so the record shows the routes even when the way
        // back failed.
        m_record[m_second ? "secondBackRoutes" : "firstBackRoutes"] = stringsJson(routes());
        if (!back) {
            return fail("back did not return to the menu");
        }
        step(500);
        return true;
    }

    // --- The deck builder ---
    DeckBuilderScreen* builder() const { return m_window.findChild<DeckBuilderScreen*>(); }
    // Goes through builder() without a null check, so it is for use after openDeckBuilder has seen
    // both the screen and its controller. The same holds for draft below.
    DeckBuilderController& deckController() const { return *builder()->controller(); }
    const DeckDraft& draft() const { return *deckController().currentDeck(); }

    bool openDeckBuilder() {
        if (!openFromMenu(QStringLiteral("Deck Builder"), "/deck-builder")) {
            return false;
        }
        // The order inside the condition counts: the screen and its controller are tested before
        // isLoading is asked through them, as either may still be missing on the first polls.
        if (!stepUntil([&] { return builder() && builder()->controller() && !deckController().isLoading(); }, 30000)) {
            return fail("the deck builder did not finish loading");
        }
        settle();
        return true;
    }

    // The counts the browser shows: its own header's and the filter bar's ("N cards").
    QJsonArray browserCounts() const {
        // Finds the numbers by their wording, so 128 cards gives 128. The parent expects exactly
        // two of them and wants them equal, which makes their order in the array unimportant.
        QJsonArray counts;
        for (QLabel* label : builder()->browser()->findChildren<QLabel*>()) {
            if (label->isVisible() && label->text().endsWith(QStringLiteral(" cards"))) {
                counts.append(label->text().section(u' ', 0, 0).toInt());
            }
        }
        return counts;
    }

    QJsonObject chipJson() const {
        // Texts and places are taken together, because the parent counts coloured pixels inside
        // countRect and iconRect. The matching grab has to follow before anything moves the chip.
        DeckBuilderScreen* screen = builder();
        return QJsonObject{{"name", screen->chipName()->text()},
                           {"count", screen->chipCount()->text()},
                           {"valid", screen->chipShowsValid()},
                           {"countRect", rectJson(inWindow(screen->chipCount()))},
                           {"iconRect", rectJson(inWindow(screen->chipIcon()))}};
    }

    // Picks the entry of the type filter's list that a window of its own shows.
    bool chooseType(const QString& text) {
        at("the type filter " + text.toStdString());
        // A list shown late may take the click's own release and close: it is clicked again.
        QAbstractItemView* view = nullptr;
        for (int attempt = 0; attempt < 3 && view == nullptr; ++attempt) {
            FilterDropdown* type = clickableOf<FilterDropdown>(QStringLiteral("Type"));
            if (type == nullptr || !test::click(type)) {
                return fail("the type filter cannot be clicked");
            }
            // The lambda both tests and stores: view is set by the poll that finds the list and
            // stays null if all of them miss, which starts the next attempt.
            stepUntil([&] { return (view = test::openPopupList()) != nullptr; }, 3000);
        }
        if (view == nullptr) {
            return fail("the type filter's list did not open");
        }
        // Stays -1 when no entry reads exactly like the text.
        int row = -1;
        for (int i = 0; i < view->model()->rowCount(); ++i) {
            if (view->model()->index(i, 0).data().toString() == text) {
                row = i;
            }
        }
        if (!test::clickPopupListRow(*view, row)) {
            return fail("the type list has no row " + text.toStdString());
        }
        settle();
        // An open popup takes the next mouse press for itself, so the click after this one would
        // close the list and never reach its target.
        if (test::openPopupList() != nullptr) {
            return fail("the type list stayed open");
        }
        return true;
    }

    // Clicks the scroll bar's track below (down) or above its handle: a page of the view.
    bool pageScroll(QScrollBar* bar, bool down) {
        // Answers whether the view really moved. Callers use that as their loop condition, so
        // paging up or down stops by itself at the end of the range or when there is no bar to
        // click.
        if (bar == nullptr || !bar->isVisible()) {
            return false;
        }
        const int before = bar->value();
        if ((down && before >= bar->maximum()) || (!down && before <= bar->minimum())) {
            return false;
        }
        // 3 pixels above the bottom or 2 below the top: on a bar 600 high that is y = 597 or y =
        // 2. The check before has made sure that the handle isn't at that end already, so the
        // point lies on the track.
        const QPoint point(bar->width() / 2, down ? bar->height() - 3 : 2);
        if (!test::clickAt(bar, point)) {
            return false;
        }
        settle();
        return bar->value() != before;
    }

    // The grid's tiles a click at their centre reaches, in the grid's order.
    std::vector<CardTile*> reachableTiles() const {
        // Looks only at tiles the grid holds live and leaves out those cut off by the viewport's
        // edge. The pointers are good for the current page of the grid; after scrolling the list
        // has to be asked for again.
        std::vector<CardTile*> tiles;
        CardGrid* grid = builder()->browser()->findChild<CardGrid*>();
        if (grid == nullptr) {
            return tiles;
        }
        for (CardTile* tile : grid->liveTiles()) {
            const QRect box = inWindow(tile);
            // Both corners are moved 2 pixels inwards before the test, so a tile may stick out by
            // that much. A top edge at y = -2 becomes 0 and counts, one at -3 becomes -1 and
            // doesn't.
            if (tile->isVisible() &&
                grid->viewport()->rect().contains(grid->viewport()->mapFrom(&m_window, box.topLeft()) + QPoint(2, 2)) &&
                grid->viewport()->rect().contains(grid->viewport()->mapFrom(&m_window, box.bottomRight()) -
                                                  QPoint(2, 2)) &&
                test::reachesAt(tile, box.center())) {
                tiles.push_back(tile);
            }
        }
        return tiles;
    }

    // Clicks the tiles of the listed cards, copies times each, until the copies are added;
    // pages the grid down when the tiles in view run out. Cards the skip test names are passed by.
    bool addCopies(int wanted, int copiesPerCard, const std::function<bool(const CardModel&)>& skip, int& cardsUsed) {
        int added = 0;
        // Remembers the cards already clicked. A tile can still be in view after paging down, and
        // without this its card would get a second helping and the number of different cards would
        // be off.
        std::set<std::string> used;
        CardGrid* grid = builder()->browser()->findChild<CardGrid*>();
        // Twelve pages at most, so the loop ends even if the bar keeps moving without showing
        // anything usable.
        for (int pages = 0; added < wanted && pages < 12; ++pages) {
            for (CardTile* tile : reachableTiles()) {
                if (added >= wanted) {
                    break;
                }
                const CardModelPtr card = tile->inputs().card;
                if (!card || used.contains(card->id) || (skip && skip(*card))) {
                    continue;
                }
                // What the copy limit still allows, counting copies already in the deck. With 36
                // wanted, 3 per card and a card that may have 4, the minimum of 3, 4 and 36 is 3,
                // so twelve such cards make the 36. A card with no room left is passed by.
                const int room = static_cast<int>(DeckDraft::getMaxCopies(*card) - draft().getCardCount(card->id));
                const int copies = std::min({copiesPerCard, room, wanted - added});
                if (copies <= 0) {
                    continue;
                }
                used.insert(card->id);
                for (int i = 0; i < copies; ++i) {
                    const int64_t before = draft().totalCards();
                    if (!test::click(tile)) {
                        return fail("the tile of " + card->name + " cannot be clicked");
                    }
                    step(100);
                    // Checked after every single click, so a click that was lost or counted twice
                    // is reported with the card's name and not as a wrong total at the end.
                    if (draft().totalCards() != before + 1) {
                        return fail("a click on " + card->name + " added no copy");
                    }
                    ++added;
                }
            }
            // No more tiles are needed, or the grid is at its end. In the second case the count
            // below is short and the step fails with the number found.
            if (added < wanted && !pageScroll(grid->verticalScrollBar(), true)) {
                break;
            }
        }
        cardsUsed = static_cast<int>(used.size());
        if (added < wanted) {
            return fail("only " + std::to_string(added) + " of " + std::to_string(wanted) + " copies found to add");
        }
        // Back to the top for the next list.
        while (pageScroll(grid->verticalScrollBar(), false)) {
        }
        return true;
    }

    bool searchAndClear() {
        at("the search box");
        // Taken before anything is typed: the parent expects the counts after the cross to equal
        // these again.
        m_record["countsAtOpen"] = browserCounts();
        // The first word of a shipped unit's name.
        QString word;
        // The word comes from the loaded cards and isn't fixed here, so the search has at least
        // this unit to find. For a unit called Ash Guard it would be Ash.
        for (const CardModelPtr& card : deckController().filteredCards()) {
            // A plain unit: neither a champion nor a castle.
            if (card->type == "unit" && card->stats && !card->stats->isHeroUnit && !card->stats->is_castle) {
                word = QString::fromStdString(card->name).section(u' ', 0, 0);
                break;
            }
        }
        if (word.isEmpty()) {
            return fail("no shipped unit to search for");
        }
        m_record["searchWord"] = word;
        if (!clickOrFail(clickableNamed(QStringLiteral("Search cards")), "the search box")) {
            return false;
        }
        test::typeText(word);
        settle();
        m_record["countsAfterSearch"] = browserCounts();
        // Only the tiles in reach are noted. The parent checks that each name holds the word,
        // which needs no complete list of matches.
        QJsonArray names;
        for (CardTile* tile : reachableTiles()) {
            names.append(QString::fromStdString(tile->inputs().card->name));
        }
        m_record["tilesAfterSearch"] = names;
        if (!clickOrFail(clickableNamed(QStringLiteral("Clear search")), "the search box's cross")) {
            return false;
        }
        // Read from the controller's filters and not from the box, so it shows that the cross
        // emptied the search itself and not only the text.
        m_record["searchAfterClear"] = QString::fromStdString(deckController().filters().searchQuery);
        m_record["countsAfterClear"] = browserCounts();
        return true;
    }

    bool sortBy(const QString& label) {
        at("the sort " + label.toStdString());
        SortButton* button = clickableOf<SortButton>(label);
        return button != nullptr ? clickOrFail(button, "the sort " + label.toStdString())
                                 : fail("no sort button " + label.toStdString());
    }

    // Clicks the spell's tile until its limit, and once more.
    bool fillOneSpellPastItsLimit(int& copies, QString& limitMessage) {
        // Expects the grid to be filtered to spells already. It takes the first card that may have
        // four copies and has none yet, so that the five clicks are sure to pass the limit: four
        // add a copy and the fifth must be refused.
        for (CardTile* tile : reachableTiles()) {
            const CardModelPtr card = tile->inputs().card;
            if (!card || DeckDraft::getMaxCopies(*card) != 4 || draft().getCardCount(card->id) != 0) {
                continue;
            }
            for (int i = 0; i < 5; ++i) {
                if (!test::click(tile)) {
                    return fail("the spell " + card->name + " cannot be clicked");
                }
                step(100);
            }
            settle();
            copies = static_cast<int>(draft().getCardCount(card->id));
            // Read soon after the fifth click, as the message about the limit goes away by itself
            // after a while.
            limitMessage = snack();
            m_record["limitCard"] = QString::fromStdString(card->name);
            return true;
        }
        return fail("no spell with a limit of 4 in view");
    }

    QScrollBar* panelBar() const { return builder()->deckPanel()->scrollArea()->verticalScrollBar(); }

    // The deck list's row of the card, scrolled into view by paging the panel.
    DeckCardEntry* deckRowWhere(const std::function<bool(const DeckCardEntry&)>& test) {
        // Starts from the top, because the search below only pages downwards and a row above the
        // present view would be missed.
        while (pageScroll(panelBar(), false)) {
        }
        for (int pages = 0; pages < 20; ++pages) {
            for (DeckCardEntry* row : builder()->deckPanel()->findChildren<DeckCardEntry*>()) {
                if (row->isVisible() && row->contents().card && test(*row)) {
                    const QRect box = inWindow(row);
                    QWidget* viewport = builder()->deckPanel()->scrollArea()->viewport();
                    const QRect seen = inWindow(viewport);
                    // The whole row has to be inside the viewport, not just its centre, since the
                    // callers go on to click buttons and hover points elsewhere on it.
                    if (seen.contains(box.topLeft()) && seen.contains(box.bottomRight()) &&
                        test::reachesAt(row, box.center())) {
                        return row;
                    }
                }
            }
            if (!pageScroll(panelBar(), true)) {
                break;
            }
        }
        return nullptr;
    }

    bool trimDeck() {
        at("the deck row's minus");
        // Three copies are what the unit step gave each of its cards. After the minus two are
        // left, enough for the row to offer its remove-all, and the total goes 61, 60, 58.
        DeckCardEntry* row = deckRowWhere([](const DeckCardEntry& r) { return r.contents().count == 3; });
        if (row == nullptr) {
            return fail("no deck row of three copies in view");
        }
        // The id and the name are copied out because the click below changes the deck, after which
        // the row is looked up again and the old pointer is no longer relied on.
        const std::string id = row->contents().card->id;
        const std::string name = row->contents().card->name;
        if (!clickOrFail(row->removeButton(), "the minus of " + name)) {
            return false;
        }
        m_record["afterMinus"] = static_cast<qint64>(draft().totalCards());

        at("the row's remove-all");
        row = deckRowWhere([&](const DeckCardEntry& r) { return r.contents().card->id == id; });
        if (row == nullptr) {
            return fail("the row of " + name + " went out of view");
        }
        // The pointer leaves the row (it rests on the panel's header), then comes back over it.
        test::hoverAt(builder()->deckPanel()->header(), QPoint(4, 4));
        settle();
        // Recorded with the pointer away from the row, so the parent can tell a button that
        // appears on hovering from one that is there all the time.
        m_record["removeAllBeforeHover"] = row->removeAllButton() != nullptr && row->removeAllButton()->isVisible();
        test::hoverAt(row, QPoint(row->width() / 3, row->height() / 2));
        settle();
        QToolButton* removeAll = row->removeAllButton();
        m_record["removeAllOnHover"] = removeAll != nullptr && removeAll->isVisible();
        if (removeAll == nullptr || !removeAll->isVisible()) {
            return fail("hovering the row of " + name + " shows no remove-all");
        }
        if (!clickOrFail(removeAll, "the remove-all of " + name)) {
            return false;
        }
        m_record["afterRemoveAll"] = static_cast<qint64>(draft().totalCards());
        // Brings the panel back to its top for the steps that follow.
        while (pageScroll(panelBar(), false)) {
        }
        return true;
    }

    bool previewAndAdd() {
        at("the preview");
        CardTile* chosen = nullptr;
        for (CardTile* tile : reachableTiles()) {
            const CardModelPtr card = tile->inputs().card;
            // Room for two copies is needed because the button is clicked twice; that lifts the
            // total from 58 to 60, the least a valid deck may have.
            if (card && DeckDraft::getMaxCopies(*card) - draft().getCardCount(card->id) >= 2) {
                chosen = tile;
                break;
            }
        }
        if (chosen == nullptr) {
            return fail("no tile with room for two more copies");
        }
        m_record["previewCard"] = QString::fromStdString(chosen->inputs().card->name);
        if (!test::rightClick(chosen)) {
            return fail("the tile cannot be right-clicked");
        }
        settle();
        CardPreviewOverlay* overlay = builder()->previewOverlay();
        if (overlay == nullptr || !overlay->isVisible()) {
            return fail("a right click opened no preview");
        }
        // More time than a settle, so that the preview stands still before it is grabbed and its
        // panel measured.
        step(600);
        grab("deck_road_preview");
        m_record["previewPanel"] = rectJson(test::ScriptedMatchPerson::windowRect(overlay, overlay->panelRect()));
        m_record["previewKarma"] = QString::fromStdString(chosen->inputs().card->karma);
        for (int i = 0; i < 2; ++i) {
            // Looked up afresh for each of the two clicks, since adding a copy changes the deck
            // and with it what the overlay shows.
            QPushButton* add = clickableOf<QPushButton>(QStringLiteral("Add to Deck"));
            if (add == nullptr || !clickOrFail(add, "Add to Deck")) {
                return fail("no \"Add to Deck\" to click");
            }
        }
        m_record["afterPreviewAdds"] = static_cast<qint64>(draft().totalCards());
        test::tapFocusedKey(Qt::Key_Escape);
        settle();
        // Both sides have to agree that the preview is gone: the screen holds no overlay and the
        // controller no longer calls it visible.
        m_record["previewClosedByEscape"] =
            builder()->previewOverlay() == nullptr && !deckController().isPreviewVisible();
        return true;
    }

    bool chooseFirstCandidates() {
        QJsonArray chosen;
        const QList<ChoiceDropdown*> dropdowns = builder()->deckPanel()->findChildren<ChoiceDropdown*>();
        for (ChoiceDropdown* dropdown : dropdowns) {
            at("the drop-down " + dropdown->accessibleName().toStdString());
            // A choice makes its section change, so the panel is paged to the top before each
            // drop-down and doesn't rest where the last click left it.
            while (pageScroll(panelBar(), false)) {
            }
            // Has to come before front(), which is undefined on an empty list.
            if (dropdown->candidates().empty()) {
                return fail("the drop-down " + dropdown->accessibleName().toStdString() + " has no candidate");
            }
            const QString first = QString::fromStdString(dropdown->candidates().front()->name);
            if (!clickOrFail(dropdown, "the drop-down " + dropdown->accessibleName().toStdString())) {
                return false;
            }
            QWidget* popup = dropdown->popup();
            if (popup == nullptr || !popup->isVisible()) {
                return fail("the drop-down opened no list");
            }
            // Searched inside the popup, which is a window of its own; the same name could
            // otherwise be found on the panel behind it.
            QWidget* row = clickableWithin(popup, first);
            // The row's left edge, away from the chip inside it that only previews.
            if (row == nullptr || !test::clickAt(row, QPoint(6, row->height() / 2))) {
                return fail("the list has no row " + first.toStdString() + " to click");
            }
            settle();
            chosen.append(first);
        }
        m_record["chosen"] = chosen;
        // Always champion, castle, relic. The parent reads the ids by position and compares them
        // with the match and with the loaded deck. A missing choice becomes an empty string, which
        // its test refuses.
        m_record["chosenIds"] = QJsonArray{QString::fromStdString(draft().selectedChampionId.value_or("")),
                                           QString::fromStdString(draft().selectedCastleId.value_or("")),
                                           QString::fromStdString(draft().selectedRelicId.value_or(""))};
        return true;
    }

    QJsonObject countsJson() const {
        // One key per card id with its copies. The parent turns the object into a map again, so
        // the order in the draft doesn't matter to the comparisons.
        QJsonObject counts;
        for (const auto& [id, count] : draft().cardCounts) {
            counts[QString::fromStdString(id)] = static_cast<qint64>(count);
        }
        return counts;
    }

    bool recordFinishedDeck() {
        at("the finished deck");
        // The cost bars take 300 ms to reach their heights, so after 800 ms shownHeight gives the
        // final ones and the grab shows the same bars as the recorded numbers.
        step(800);
        DeckPanelHeader* header = builder()->deckPanel()->header();
        m_record["validity"] = header->validityText()->text();
        m_record["warningShown"] = header->warningText()->isVisible() && !header->warningText()->text().isEmpty();
        m_record["warning"] = header->warningText()->text();
        m_record["badge"] = header->badge()->text();
        m_record["badgeRect"] = rectJson(inWindow(header->badge()));
        m_record["validityIconRect"] = rectJson(inWindow(header->validityIcon()));
        m_record["finishedChip"] = chipJson();
        CostCurve* curve = builder()->deckPanel()->deckStats()->costCurve();
        m_record["costCurveRect"] = rectJson(inWindow(curve));
        QJsonArray bars;
        for (int bucket = 0; bucket < 6; ++bucket) {
            bars.append(curve->shownHeight(bucket));
        }
        m_record["costBars"] = bars;
        grab("deck_road_finished_deck");
        grabScreen("deck-road-finished-deck.png");
        // Nothing here can fail; the result is only there so that the step fits into the chain of
        // && in buildDeck.
        return true;
    }

    bool saveAs() {
        at("SAVE AS");
        if (!clickNamedOrFail(QStringLiteral("SAVE AS"))) {
            return false;
        }
        SaveDeckDialog* dialog = nullptr;
        // The dialog is stored and tested in one go: as long as none is found the assignment gives
        // null and the right side isn't evaluated.
        if (!stepUntil([&] { return (dialog = m_window.findChild<SaveDeckDialog*>()) && dialog->isVisible(); })) {
            return fail("SAVE AS opened no dialog");
        }
        QWidget* field = clickableNamed(QStringLiteral("Deck Name"));
        if (!clickOrFail(field, "the deck name field")) {
            return false;
        }
        // Selects what the field already holds, so that the typed name replaces it and isn't added
        // to it.
        test::tapFocusedKey(Qt::Key_A, Qt::ControlModifier);
        step();
        test::typeText(kDeckName);
        step();
        test::tapFocusedKey(Qt::Key_Return);
        // The message is the sign that the save is done. The counts are recorded only after it, as
        // they stand for what was stored.
        if (!stepUntil([&] { return snack().contains(QStringLiteral("saved")); }, 10000)) {
            return fail("the save showed no message (it shows \"" + snack().toStdString() + "\")");
        }
        m_record["saveMessage"] = snack();
        m_record["savedCounts"] = countsJson();
        m_record["savedTotal"] = static_cast<qint64>(draft().totalCards());
        return true;
    }

    // Adds 36 units, 16 spells, 3 items and 6 sockets, 61 cards in all. The trimming takes 1 and
    // then 2 away and the preview adds 2, which leaves 60. The parent's tests hold each of these
    // numbers, so a changed amount has to be carried through there as well.
    bool buildDeck() {
        if (!openDeckBuilder()) {
            return false;
        }
        m_record["opened"] = chipJson();
        grab("deck_road_builder_opened");
        if (!searchAndClear()) {
            return false;
        }
        if (!chooseType(QStringLiteral("Unit")) || !sortBy(QStringLiteral("Cost"))) {
            return false;
        }
        m_record["sortAfterCost"] = QJsonObject{{"key", QString::fromStdString(deckController().filters().sortBy)},
                                                {"ascending", deckController().filters().ascending}};
        if (!sortBy(QStringLiteral("Name"))) {
            return false;
        }
        m_record["sortAfterName"] = QJsonObject{{"key", QString::fromStdString(deckController().filters().sortBy)},
                                                {"ascending", deckController().filters().ascending}};
        at("the unit tiles");
        int unitCards = 0;
        // Cards that allow fewer than three copies are skipped, since the 36 are to come from
        // exactly twelve cards and the trimming needs a row of three.
        if (!addCopies(
                36, 3, [](const CardModel& card) { return DeckDraft::getMaxCopies(card) < 3; }, unitCards)) {
            return false;
        }
        // The deck was empty before the units, so the total and the number of ids are the units'
        // own at this point.
        m_record["unitCopies"] = static_cast<qint64>(draft().totalCards());
        m_record["unitCards"] = static_cast<qint64>(draft().cardCounts.size());

        if (!chooseType(QStringLiteral("Spell"))) {
            return false;
        }
        at("the spell past its limit");
        int limitCopies = 0;
        QString limitMessage;
        if (!fillOneSpellPastItsLimit(limitCopies, limitMessage)) {
            return false;
        }
        m_record["limitCopies"] = limitCopies;
        m_record["limitMessage"] = limitMessage;
        at("the other spells");
        int spellCards = 0;
        // Tops the spells up to 16: with the 4 copies from the limit step, 12 more. The card
        // filled there has no room left, and addCopies passes it by.
        if (!addCopies(16 - limitCopies, 4, {}, spellCards)) {
            return false;
        }
        const int64_t afterSpells = draft().totalCards();
        m_record["spellCopies"] = static_cast<qint64>(afterSpells - 36);
        if (!chooseType(QStringLiteral("Item"))) {
            return false;
        }
        at("the item tiles");
        int itemCards = 0;
        if (!addCopies(3, 1, {}, itemCards)) {
            return false;
        }
        m_record["itemCopies"] = static_cast<qint64>(draft().totalCards() - afterSpells);
        // The items' share ends here, and the socket copies are counted from this total on.
        const int64_t afterItems = draft().totalCards();
        if (!chooseType(QStringLiteral("Socket"))) {
            return false;
        }
        at("the socket tiles");
        int socketCards = 0;
        if (!addCopies(6, 2, {}, socketCards)) {
            return false;
        }
        m_record["socketCopies"] = static_cast<qint64>(draft().totalCards() - afterItems);
        m_record["totalAdded"] = static_cast<qint64>(draft().totalCards());
        // The chain stops at the first step that fails, and the order is fixed by what each needs:
        // the trimming wants rows of three, the preview fills the gap it leaves, and the save must
        // come after the last change.
        return trimDeck() && previewAndAdd() && chooseFirstCandidates() && recordFinishedDeck() && saveAs();
    }

    // --- The avatar builder ---
    AvatarBuilderScreen* avatarScreen() const { return m_window.findChild<AvatarBuilderScreen*>(); }

    bool openAvatarBuilder() {
        if (!openFromMenu(QStringLiteral("Avatar Builder"), "/avatar-builder")) {
            return false;
        }
        // Being found isn't enough, the screen has to be visible too before its sidebar and
        // inventory are used.
        if (!stepUntil([&] { return avatarScreen() != nullptr && avatarScreen()->isVisible(); })) {
            return fail("the avatar builder did not show");
        }
        // The doll's pictures load on their own.
        step(1500);
        return true;
    }

    // A card of the inventory whose item passes the test.
    ItemCard* itemCardWhere(const std::function<bool(const AvatarItem&)>& test) const {
        // Gives the first shown card that passes, in the order of the inventory, or nullptr, which
        // wear turns into a failure with the slot's name.
        for (ItemCard* card : avatarScreen()->inventory()->shownCards()) {
            if (card->isVisible() && test(*card->item())) {
                return card;
            }
        }
        return nullptr;
    }

    bool chooseSlotChip(const QString& label) {
        at("the slot chip " + label.toStdString());
        QWidget* chip = clickableWithin(avatarScreen()->inventory(), label);
        // Scrolls only when the chip isn't clickable as it is. If the scrolling already recorded
        // why it failed, that reason stands, because fail keeps the first one.
        if (chip == nullptr && !scrollStripTo(label)) {
            return fail("the slot chip " + label.toStdString() + " cannot be brought into view");
        }
        chip = clickableWithin(avatarScreen()->inventory(), label);
        return chip != nullptr ? clickOrFail(chip, "the chip " + label.toStdString())
                               : fail("no slot chip " + label.toStdString());
    }

    // The strip of slot chips scrolls sideways: at an end with more chips beyond it a chevron
    // shows, and a click on it moves the strip that way. A person clicks the chevron on the chip's
    // side until the chip stands clear of it.
    bool scrollStripTo(const QString& label) {
        auto* strip = avatarScreen()->inventory()->findChild<QScrollArea*>(QStringLiteral("SlotChipStrip"));
        if (strip == nullptr) {
            return false;
        }
        QPushButton* target = nullptr;
        // Goes through all chips of the strip, those out of sight included; clickableWithin
        // couldn't find the one that has yet to be scrolled into view.
        for (QPushButton* chip : strip->findChildren<QPushButton*>()) {
            if (chip->accessibleName() == label) {
                target = chip;
            }
        }
        if (target == nullptr) {
            return false;
        }
        // Tests for the chip before each click and stops after twelve, so a strip that doesn't
        // move can't hold the run.
        for (int clicks = 0; clicks < 12 && clickableWithin(avatarScreen()->inventory(), label) == nullptr; ++clicks) {
            // The chip's place in the window is known even while it is clipped. With the chip's
            // centre at x = 900 and the middle of the strip at 600 the way is to the right. It is
            // worked out anew each time, so going too far is put right by the other chevron.
            const bool right = inWindow(target).center().x() > inWindow(strip->viewport()).center().x();
            const QString chevron =
                right ? QStringLiteral("More slots to the right") : QStringLiteral("More slots to the left");
            QWidget* end = clickableWithin(strip, chevron);
            if (end == nullptr) {
                return fail("no chevron \"" + chevron.toStdString() + "\" on the slot strip");
            }
            if (!clickOrFail(end, "the chevron \"" + chevron.toStdString() + "\"")) {
                return false;
            }
        }
        return clickableWithin(avatarScreen()->inventory(), label) != nullptr;
    }

    bool wear(ItemCard* card, const std::string& what) {
        if (card == nullptr) {
            return fail("no item card for " + what);
        }
        // Copied before the click, which changes what is worn and may rebuild the cards. The name
        // is filed under the slot's key only once the click has gone through.
        const std::string name = card->item()->name;
        if (!clickOrFail(card, "the item " + name)) {
            return false;
        }
        m_worn[what] = QString::fromStdString(name);
        return true;
    }

    // Probes the doll in the picture it is given, so the shot must show the screen as it is now.
    // Without a doll the object stays empty, and the parent's test fails on the missing pixels.
    QJsonObject dollJson(const QImage& shot) {
        QWidget* doll = avatarScreen()->findChild<QWidget*>(QStringLiteral("PaperDoll"));
        QJsonObject out;
        if (doll == nullptr) {
            return out;
        }
        const QRect box = inWindow(doll);
        out["rect"] = rectJson(box);
        QJsonArray pixels;
        for (const QPoint& point : dollProbePoints(box.size())) {
            // The probe points count from the doll's own corner, so they are moved by its place in
            // the window before the pixel is read. The colours are kept as text like #rrggbb and
            // compared exactly.
            pixels.append(shot.pixelColor(box.topLeft() + point).name());
        }
        out["pixels"] = pixels;
        return out;
    }

    bool dressAvatar() {
        if (!openAvatarBuilder()) {
            return false;
        }
        AvatarBuilderScreen* screen = avatarScreen();
        // The hair slot is expected to be selected from the start; the hair card is taken without
        // a click on a slot chip, so this is also what the next step depends on.
        m_record["hairSelectedAtOpen"] = screen->controller()->selectedSlot() == AvatarSlot::hair &&
                                         screen->sidebar()->tile(AvatarSlot::hair)->isSelected();
        at("the hair card");
        if (!wear(itemCardWhere([](const AvatarItem& item) { return item.id == kHairId; }), "hair")) {
            return false;
        }
        if (!chooseSlotChip(QStringLiteral("Hat")) ||
            !wear(itemCardWhere([](const AvatarItem& item) { return item.id == kHatId; }), "hat")) {
            return false;
        }
        // Any top will do: the test accepts the first card shown, and its name goes into the
        // record for the second run to be compared with.
        if (!chooseSlotChip(QStringLiteral("Top")) ||
            !wear(itemCardWhere([](const AvatarItem&) { return true; }), "top")) {
            return false;
        }
        if (!chooseSlotChip(QStringLiteral("Eyes"))) {
            return false;
        }
        at("the eyes' search");
        if (!clickOrFail(clickableNamed(QStringLiteral("Search items")), "the item search")) {
            return false;
        }
        test::typeText(QString::fromUtf8(kEyesSearch));
        settle();
        m_record["eyesListedAfterSearch"] = static_cast<qint64>(screen->inventory()->shownCards().size());
        // The name is tested again here even though the list is filtered, so a search that let
        // everything through can't hand over some other item.
        if (!wear(itemCardWhere([](const AvatarItem& item) {
                      return QString::fromStdString(item.name).contains(QString::fromUtf8(kEyesSearch));
                  }),
                  "eyes")) {
            return false;
        }
        at("the body and the mode");
        if (!clickNamedOrFail(QStringLiteral("Female")) || !clickNamedOrFail(QStringLiteral("Full Body"))) {
            return false;
        }
        // The change of body and display mode brings in other pictures, and the grab below has to
        // show them finished, as the second run's doll is compared with it pixel by pixel.
        step(1500);
        QJsonObject worn;
        for (const auto& [slot, name] : m_worn) {
            worn[QString::fromStdString(slot)] = name;
        }
        m_record["worn"] = worn;
        // The selected row, a worn card and the doll, for the probes.
        m_record["selectedRowRect"] = rectJson(inWindow(screen->sidebar()->tile(screen->controller()->selectedSlot())));
        // Looks at the first card in view only. If that one isn't worn no rectangle is recorded,
        // and the parent's test says so.
        if (ItemCard* card = itemCardWhere([](const AvatarItem&) { return true; }); card && card->isWorn()) {
            m_record["wornCardRect"] = rectJson(inWindow(card));
        }
        const QImage shot = grab("avatar_road_dressed");
        grabScreen("deck-road-dressed-avatar.png");
        m_record["doll"] = dollJson(shot);
        at("the avatar's Save");
        if (!clickNamedOrFail(QStringLiteral("Save"))) {
            return false;
        }
        // Takes any message for the answer to the save. That works because firstRoad has waited
        // for the deck's message to go before it came here.
        if (!stepUntil([&] { return !snack().isEmpty(); }, 5000)) {
            return fail("the avatar's save showed no message");
        }
        m_record["avatarSaveMessage"] = snack();
        return true;
    }

    // --- The first run ---
    void firstRoad() {
        if (!openMenu() || !buildDeck()) {
            return;
        }
        // The lambda is run on the spot, and its result says only whether the way back reached the
        // menu. Whether a dialog was in the way goes into the record as questionOnBack, for the
        // parent to judge.
        const bool noQuestion = [&] {
            at("back from the builder");
            if (!clickNamedOrFail(QStringLiteral("Back to Menu"))) {
                return false;
            }
            const bool back = atRoutes({"/main-menu"}, 5000);
            m_record["questionOnBack"] =
                m_window.findChild<ConfirmDialog*>() != nullptr && m_window.findChild<ConfirmDialog*>()->isVisible();
            m_record["routesAfterBuilder"] = stringsJson(routes());
            return back || fail("back did not return to the menu");
        }();
        if (!noQuestion) {
            return;
        }
        // The save's message goes before the next page is looked at.
        stepUntil([&] { return snack().isEmpty(); }, 6000);
        if (!dressAvatar() || !backToMenu(QStringLiteral("Back"))) {
            return;
        }
        at("the end of the first run");
    }

    // --- The second run ---
    bool reopenDeck() {
        // Opens the builder and records the chip before LOAD is touched, since the saved deck is
        // expected to be there from the start. Only then is the deck loaded from the list as well.
        if (!openDeckBuilder()) {
            return false;
        }
        step(500);
        m_record["opened"] = chipJson();
        grab("deck_road_second_builder");
        at("LOAD");
        if (!clickNamedOrFail(QStringLiteral("LOAD"))) {
            return false;
        }
        LoadDeckDialog* dialog = nullptr;
        if (!stepUntil([&] { return (dialog = m_window.findChild<LoadDeckDialog*>()) && dialog->isVisible(); })) {
            return fail("LOAD opened no list");
        }
        step(300);
        QJsonArray listed;
        // Each listed deck is noted with its accessible name and all the texts it shows; the
        // parent looks for the card count among them.
        for (QWidget* row : dialog->rows()) {
            QStringList texts;
            for (QLabel* label : row->findChildren<QLabel*>()) {
                if (label->isVisible() && !label->text().isEmpty()) {
                    texts << label->text();
                }
            }
            listed.append(QJsonObject{{"name", row->accessibleName()}, {"texts", QJsonArray::fromStringList(texts)}});
        }
        m_record["loadListed"] = listed;
        // Searched inside the dialog, so only a listed deck can be taken and not the same name
        // somewhere on the page behind.
        QWidget* row = clickableWithin(dialog, kDeckName);
        if (!clickOrFail(row, "the listed Road Deck")) {
            return false;
        }
        if (!stepUntil([&] { return snack().contains(QStringLiteral("loaded")); }, 5000)) {
            return fail("loading showed no message (it shows \"" + snack().toStdString() + "\")");
        }
        m_record["loadMessage"] = snack();
        m_record["loadedCounts"] = countsJson();
        // The same order as chosenIds in the first run, as the parent compares the two arrays
        // whole.
        m_record["loadedIds"] = QJsonArray{QString::fromStdString(draft().selectedChampionId.value_or("")),
                                           QString::fromStdString(draft().selectedCastleId.value_or("")),
                                           QString::fromStdString(draft().selectedRelicId.value_or(""))};
        // The list shows the deck's rows with their copies.
        QJsonObject rows;
        for (DeckCardEntry* entry : builder()->deckPanel()->findChildren<DeckCardEntry*>()) {
            if (entry->contents().card && !entry->isHidden()) {
                // The panel's rows are read as well as the draft, so the parent can tell a deck
                // that was loaded from one that is also shown.
                rows[QString::fromStdString(entry->contents().card->id)] = static_cast<qint64>(entry->contents().count);
            }
        }
        m_record["listRows"] = rows;
        return backToMenu(QStringLiteral("Back to Menu"));
    }

    bool reopenAvatar() {
        if (!openAvatarBuilder()) {
            return false;
        }
        AvatarBuilderScreen* screen = avatarScreen();
        at("the kept avatar");
        QJsonObject named;
        // These keys have to be the ones dressAvatar filed its items under, because the parent
        // compares the two objects as they are.
        for (const auto& [slot, key] : {std::pair{AvatarSlot::hair, "hair"}, std::pair{AvatarSlot::hat, "hat"},
                                        std::pair{AvatarSlot::top, "top"}, std::pair{AvatarSlot::eyes, "eyes"}}) {
            named[key] = screen->sidebar()->tile(slot)->itemName();
        }
        m_record["sidebarNames"] = named;
        PaperDollPanel* doll = screen->paperDoll();
        m_record["femaleSelected"] = doll->chip(QStringLiteral("Female"))->property("chipSelected").toBool();
        m_record["fullBodySelected"] = doll->chip(QStringLiteral("Full Body"))->property("chipSelected").toBool();
        // Nothing has been changed since the avatar was read back, so the parent expects the
        // button to be disabled.
        m_record["saveEnabled"] = screen->saveButton()->isEnabled();
        const QImage shot = grab("avatar_road_kept");
        // Taken at the same size as the first run's shot, or else the doll's rectangle and probe
        // points would differ.
        m_record["doll"] = dollJson(shot);
        return backToMenu(QStringLiteral("Back"));
    }

    // The cards of the person's hand, deck and scrap pile, by id.
    static QJsonObject zoneCounts(const PlayerState& person) {
        std::map<std::string, int> counts;
        // Cards that lie elsewhere, on the field for example, aren't counted. The parent therefore
        // checks that no id appears more often than it was saved, not that the numbers are equal.
        for (const auto* zone : {&person.hand, &person.deck, &person.discardPile}) {
            for (const CardModelPtr& card : *zone) {
                if (card) {
                    ++counts[card->id];
                }
            }
        }
        QJsonObject out;
        for (const auto& [id, count] : counts) {
            out[QString::fromStdString(id)] = count;
        }
        return out;
    }

    void onFirstOwnMainPhase(int64_t turn) {
        // The hook is called for each main phase of the person, and only the first is recorded.
        if (m_sawMainPhase) {
            return;
        }
        // Set before the clock is advanced below, so a further call during those steps returns at
        // once.
        m_sawMainPhase = true;
        at("the first own main phase (turn " + std::to_string(turn) + ")");
        step(1200);
        // m_person is certain to be there, since this is reached only through the hook given to
        // it.
        const PlayerState& person = m_person->personState();
        // A missing champion, castle or relic becomes an empty string, which can't equal a chosen
        // id in the parent's test.
        m_record["matchChampion"] = QString::fromStdString(person.championCard ? person.championCard->id : "");
        m_record["matchCastle"] = QString::fromStdString(person.castleCard ? person.castleCard->id : "");
        m_record["matchRelic"] = QString::fromStdString(person.relicCard ? person.relicCard->id : "");
        m_record["matchZones"] = zoneCounts(person);
        // The person's player card, and its portrait frame.
        for (PlayerInfoCard* card : m_person->body()->findChildren<PlayerInfoCard*>()) {
            // Several player cards may be on the board; the one wanted belongs to the person's own
            // player and has a portrait. If none fits, portraitFrame is absent from the record and
            // the parent's test reports it.
            if (card->isVisible() && card->portraitFrame() != nullptr && card->side().player == m_person->person()) {
                PlayerPortraitFrame* frame = card->portraitFrame();
                m_record["portraitFrame"] =
                    rectJson(test::ScriptedMatchPerson::windowRect(frame, frame->frameRect().toRect()));
                m_record["portraitShowsAvatar"] = card->inputs().localAvatar != nullptr;
            }
        }
        grab("deck_road_first_main_phase");
    }

    bool playCustomDeck() {
        at("the demo entry");
        // The entry's label comes from the translations, so the script finds it under whatever
        // text the program shows for that key.
        if (!clickNamedOrFail(QString::fromStdString(tr("main_menu.gameplay_demo")))) {
            return false;
        }
        GameModeDialog* dialog = nullptr;
        if (!stepUntil([&] { return (dialog = m_window.findChild<GameModeDialog*>()) && dialog->isVisible(); })) {
            return fail("the game setup dialog did not open");
        }
        m_record["dialogTitle"] = dialog->accessibleName();
        at("Custom Deck");
        if (!clickNamedOrFail(QStringLiteral("Custom Deck"))) {
            return false;
        }
        QAbstractItemView* view = nullptr;
        // Same care as with the type filter: a list that closed again on the click's own release
        // is asked for up to three times.
        for (int attempt = 0; attempt < 3 && view == nullptr; ++attempt) {
            if (!clickNamedOrFail(QStringLiteral("Select deck..."))) {
                return false;
            }
            stepUntil([&] { return (view = test::openPopupList()) != nullptr; }, 3000);
        }
        if (view == nullptr) {
            return fail("the deck list did not open in a window of its own");
        }
        QJsonArray entries;
        int row = -1;
        for (int i = 0; i < view->model()->rowCount(); ++i) {
            const QString text = view->model()->index(i, 0).data().toString();
            entries.append(text);
            // The entry carries more than the name, the card count after a separator, so only its
            // beginning is compared.
            if (text.startsWith(kDeckName)) {
                row = i;
            }
        }
        m_record["deckEntries"] = entries;
        if (!test::clickPopupListRow(*view, row)) {
            return fail("the deck list has no Road Deck to click");
        }
        settle();

        test::ScriptedMatchPerson::Hooks hooks;
        // Sends the person's failures through this run's own fail, which adds the step and the
        // seed, so the record has one place for them. The other hooks lend it the wall limit and
        // call back for the first main phase.
        hooks.fail = [this](const std::string& why) { fail(why); };
        hooks.outOfTime = [this] { return outOfTime(); };
        hooks.onOwnMainPhase = [this](int64_t turn) { onFirstOwnMainPhase(turn); };
        hooks.resultShot = "deck_road_result";
        // Made only now, as the person is needed for the match alone. It works on the run's own
        // window, clock, log and match record, which all have to outlive it.
        m_person.emplace(m_window, m_clock, m_log, m_match, std::move(hooks));
        at("the opponent and the side");
        if (!m_person->chooseOpponentAndStart()) {
            return false;
        }
        if (!atRoutes({"/main-menu", "/debug-gameplay"})) {
            return fail("START GAME did not open the match");
        }
        at("the match");
        if (!m_person->playToResult()) {
            return false;
        }
        // The result picture is held in the match record, so it is saved here by hand under the
        // name the parent opens.
        m_match.result.save(QDir(m_folder).filePath("deck_road_result.png"));
        m_record["reachedGameOver"] = m_match.reachedGameOver;
        m_record["bannerTexts"] = QJsonArray::fromStringList(m_match.bannerTexts);
        m_record["winner"] = QString::fromStdString(m_match.winnerText.value_or(""));
        m_record["personSide"] = QString::fromStdString(m_match.personSideName);
        m_record["finalTurn"] = static_cast<qint64>(m_match.finalTurn);
        m_record["resultCard"] = rectJson(m_match.resultCard);
        at("BACK from the match");
        if (!m_person->leave()) {
            return false;
        }
        m_record["routesAfterMatch"] = stringsJson(routes());
        // What the console said after the match was left; the parent wants nothing there.
        m_record["linesAfterBack"] = stringsJson(m_match.linesAfterBack);
        return true;
    }

    void secondRoad() {
        if (!openMenu()) {
            return;
        }
        // Each part goes back to the menu before the next one starts from it, and a failure in one
        // leaves the rest out.
        if (reopenDeck() && reopenAvatar() && playCustomDeck()) {
            at("the end of the second run");
        }
    }

    void recordConsole() {
        QJsonArray bad;
        bool initLine = false;
        for (const std::string& line : m_log.lines()) {
            // The line is compared as a whole, its number of items included, so any other number
            // leaves initLine false.
            if (line == "[GameClient] Avatar system initialized: 44 items") {
                initLine = true;
            }
            // A line from Async counts as bad only if it also speaks of a failure, so its ordinary
            // messages pass. The tags and time-outs below need no second word.
            bool flagged = line.find("[Async]") != std::string::npos &&
                           (line.find("fail") != std::string::npos || line.find("error") != std::string::npos ||
                            line.find("threw") != std::string::npos);
            for (const char* tag : kRoadErrorTags) {
                flagged = flagged || line.find(tag) != std::string::npos;
            }
            for (const char* timeOut : kRoadTimeOutLines) {
                flagged = flagged || line.find(timeOut) != std::string::npos;
            }
            if (flagged) {
                bad.append(QString::fromStdString(line));
            }
        }
        m_record["initLine"] = initLine;
        m_record["badLines"] = bad;
    }

    // Chooses the road, the record's file name and the keys that differ between the runs.
    bool m_second;
    QString m_folder;
    QSize m_size{1280, 800};
    QString m_screenFolder;
    LogCapture m_log;
    test::ManualClock m_clock;
    QMainWindow m_window;
    QElapsedTimer m_wall;
    QJsonObject m_record;
    std::string m_failure;
    // What a failure names until the first call of at.
    std::string m_step = "the start-up";
    // Slot key to item name, filled by wear and copied into the record once the avatar is dressed.
    std::map<std::string, QString> m_worn;
    test::MatchPlayRecord m_match;
    // Declared after the window, clock, log and match record it works on, so it is destroyed
    // before them. It is empty until the match is set up.
    std::optional<test::ScriptedMatchPerson> m_person;
    bool m_sawMainPhase = false;
};

// ============================================================================================
// The parent: both runs as processes of their own over one folder, then what they recorded.
// ============================================================================================

struct RoadRuns {
    // Why the road stopped, from whichever run stopped first; empty when both went to their ends.
    // After a failure the later fields may be empty or null, so the tests look here first.
    std::string failure;
    QJsonObject first, second;
    // Null when the run never got as far as saving the picture, which is why the tests check
    // isNull before they read pixels.
    QImage builderOpened, finishedDeck, preview, dressed, secondBuilder, keptAvatar, firstMainPhase, result;
    // What the folder held between the runs.
    std::vector<SqlRow> decks;
    // Empty when the preferences hold no loadout.
    std::optional<std::string> avatarLoadout;
    qint64 wallMs = 0;
};

// Runs one child; empty when it ran to its end, else why not.
std::string runChild(const QString& folder, const char* which, const char* testName, QJsonObject& record) {
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Gives the child its data folder and, through the same variable, the place for its record.
    // Both children get the same one, which is how the second finds what the first saved.
    env.insert(QStringLiteral("LOCALAPPDATA"), folder);
    env.insert(QString::fromUtf8(kRoadRunVar), QString::fromUtf8(which));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    // The child is this very program with a filter for one test. That test skips itself unless the
    // run's variable is set, so it does nothing when the parent comes across it.
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=DeckBuilderRoad.") + QString::fromUtf8(testName)});
    // 660000 + 120000 = 780000 ms: two minutes more than a run allows itself, so a slow run can
    // still write its own reason before it is killed.
    const int limitMs = static_cast<int>(std::chrono::milliseconds(kRunWallLimit).count()) + 120000;
    if (!child.waitForFinished(limitMs)) {
        child.kill();
        // Waits for the killed process to be gone, so that it isn't still running when the
        // QProcess is destroyed.
        child.waitForFinished(5000);
        return std::string("the ") + which + " run did not end within its limit";
    }
    QFile file(QDir(folder).filePath(QString::fromUtf8(which) + QStringLiteral("_run.json")));
    if (!file.open(QIODevice::ReadOnly)) {
        return std::string("the ") + which + " run wrote no record (exit code " + std::to_string(child.exitCode()) +
               ")";
    }
    record = QJsonDocument::fromJson(file.readAll()).object();
    // Asked before the exit code, because a run that failed also exits with an error and its own
    // words tell more than the number.
    const QString failure = record["failure"].toString();
    if (!failure.isEmpty()) {
        return std::string("the ") + which + " run stopped: " + failure.toStdString();
    }
    // Catches what the record can't tell, such as a crash after it was written.
    if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) {
        return std::string("the ") + which + " run's test failed (exit code " + std::to_string(child.exitCode()) + ")";
    }
    return {};
}

const RoadRuns& roadRuns() {
    // A static local: the first test that asks starts both children and waits for them, and all
    // later ones share the result. Asking for a single test still costs the whole road.
    static RoadRuns runs = [] {
        RoadRuns out;
        // Static so that the folder lasts as long as the process and isn't removed when the lambda
        // returns.
        static QTemporaryDir folder;
        const QString path = folder.path();
        QElapsedTimer wall;
        wall.start();
        out.failure = runChild(path, "first", "FirstRunInAProcessOfItsOwn", out.first);
        // Without a record there is nothing to read. A record with a failure in it goes on, so
        // that tests of early steps can still use what was reached.
        if (out.first.isEmpty()) {
            return out;
        }
        // What the first run left in the folder, read as the program reads it.
        setLocalDataFolderOverride(path.toStdString());
        // The database is reset on both sides of the reading: before it, so that the child's
        // folder is opened and not one used earlier, and after it, so that this process doesn't
        // hold on to the file while the second run works with it.
        DatabaseHelper::resetForTesting();
        DatabaseHelper::initializeDatabaseFactory();
        out.decks = test::runTask(DatabaseHelper::instance().getAllDecks(), std::chrono::seconds(60));
        DatabaseHelper::resetForTesting();
        out.avatarLoadout = Preferences(appDataFolder() + "/preferences.json").getString("avatar_loadout");
        const QDir dir(path);
        out.builderOpened = QImage(dir.filePath("deck_road_builder_opened.png"));
        out.finishedDeck = QImage(dir.filePath("deck_road_finished_deck.png"));
        out.preview = QImage(dir.filePath("deck_road_preview.png"));
        out.dressed = QImage(dir.filePath("avatar_road_dressed.png"));
        // The second run needs the saved deck and avatar, so it starts only if the first one went
        // all the way.
        if (out.failure.empty()) {
            out.failure = runChild(path, "second", "SecondRunInAProcessOfItsOwn", out.second);
        }
        out.secondBuilder = QImage(dir.filePath("deck_road_second_builder.png"));
        out.keptAvatar = QImage(dir.filePath("avatar_road_kept.png"));
        out.firstMainPhase = QImage(dir.filePath("deck_road_first_main_phase.png"));
        out.result = QImage(dir.filePath("deck_road_result.png"));
        out.wallMs = wall.elapsed();
        std::fprintf(stderr, "[DeckBuilderRoad] both runs took %.1f s on the wall\n", out.wallMs / 1000.0);
        // Back to this process's own throwaway folder.
        static QTemporaryDir own;
        setLocalDataFolderOverride(own.path().toStdString());
        return out;
    }();
    return runs;
}

class DeckBuilderRoad : public ::testing::Test {
protected:
    static const RoadRuns& runs() { return roadRuns(); }
    static const QJsonObject& first() { return runs().first; }
    static const QJsonObject& second() { return runs().second; }
    // The road ran to its end; a test of a later step has nothing to read otherwise.
    static void requireRoad() { ASSERT_TRUE(runs().failure.empty()) << runs().failure; }
    static std::map<std::string, int64_t> countsOf(const QJsonValue& value) {
        // Undoes countsJson. A missing value gives an empty map, so where both sides could be
        // missing a test has to check that one isn't empty.
        std::map<std::string, int64_t> counts;
        const QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it) {
            counts[it.key().toStdString()] = it.value().toInteger();
        }
        return counts;
    }
};

// False in the parent, where the variable isn't set.
bool isChild(const char* which) { return qEnvironmentVariable(kRoadRunVar) == QString::fromUtf8(which); }

// --- The children: each run in the process the parent started for it ---

TEST_F(DeckBuilderRoad, FirstRunInAProcessOfItsOwn) {
    if (!isChild("first")) {
        GTEST_SKIP() << "a child run: the road's other tests start it";
    }
    // The folder the parent named, not the throwaway one of the test program.
    setLocalDataFolderOverride(std::nullopt);
    DeckRoadRun run(false, qEnvironmentVariable("LOCALAPPDATA"));
    run.run();
    EXPECT_TRUE(run.failure().empty()) << run.failure();
}

TEST_F(DeckBuilderRoad, SecondRunInAProcessOfItsOwn) {
    if (!isChild("second")) {
        GTEST_SKIP() << "a child run: the road's other tests start it";
    }
    setLocalDataFolderOverride(std::nullopt);
    // The same second child's path as the first: the variable that names the data folder also says
    // where the record goes.
    DeckRoadRun run(true, qEnvironmentVariable("LOCALAPPDATA"));
    run.run();
    EXPECT_TRUE(run.failure().empty()) << run.failure();
}

// --- The real window under a virtual display (scripts/deck-shot.sh) ---

// Runs only when a folder is named for the pictures: the script starts this test on Xvfb at
// 1920 × 1080 with the real display platform, for a person to look at the finished deck and the
// dressed avatar.
TEST_F(DeckBuilderRoad, RealWindowGrabsTheDeckAndTheAvatar) {
    const QString folder = qEnvironmentVariable("ZD_DECK_ROAD_SCREENS");
    // Also skipped inside a child, which inherits the parent's environment and would see the
    // folder's name too.
    if (folder.isEmpty() || !qEnvironmentVariable(kRoadRunVar).isEmpty()) {
        GTEST_SKIP() << "set ZD_DECK_ROAD_SCREENS (scripts/deck-shot.sh does)";
    }
    QDir().mkpath(folder);
    // This program's own throwaway data folder: a first start.
    QTemporaryDir records;
    // Takes the first road, since both screens it wants are on that one. The record goes into a
    // throwaway folder; the pictures go to the named one.
    DeckRoadRun run(false, records.path());
    run.grabScreens(QSize(1920, 1080), folder);
    run.run();
    EXPECT_TRUE(run.failure().empty()) << run.failure();
    for (const char* name : {"deck-road-finished-deck.png", "deck-road-dressed-avatar.png"}) {
        const QImage shot(QDir(folder).filePath(QString::fromUtf8(name)));
        ASSERT_FALSE(shot.isNull()) << name;
        // The size shows that the whole screen was grabbed at the display's resolution.
        EXPECT_EQ(shot.size(), QSize(1920, 1080)) << name;
    }
}

// --- The parent's tests ---

// How many pixels of the area lie near the colour.
int pixelsNear(const QImage& image, const QRect& area, QColor colour, int within = 40) {
    // The area is cut to the picture first, so a rectangle that reaches past its edge, or an empty
    // one, doesn't lead to pixels outside it.
    return test::countPixels(image, area.intersected(image.rect()),
                             [&](QColor c) { return test::colorDistance(c, colour) <= within; });
}

TEST_F(DeckBuilderRoad, BothRunsReachTheirEnds) { EXPECT_TRUE(runs().failure.empty()) << runs().failure; }

TEST_F(DeckBuilderRoad, TheBuilderOpensOnANewEmptyDeckInOrange) {
    // Asks only for a record, not for a finished road: the builder's opening comes so early that
    // it can be judged even if a later step failed.
    ASSERT_FALSE(first().isEmpty()) << runs().failure;
    const QJsonObject opened = first()["opened"].toObject();
    EXPECT_EQ(opened["name"].toString(), "New Deck");
    EXPECT_EQ(opened["count"].toString(), "0 cards");
    const QImage& shot = runs().builderOpened;
    ASSERT_FALSE(shot.isNull());
    const QColor orange = QColor::fromRgba(MaterialColors::orange.primary());
    EXPECT_GT(pixelsNear(shot, rectOf(opened["countRect"]), orange, 60), 10) << "the chip's count in orange";
}

TEST_F(DeckBuilderRoad, TheSearchShrinksBothCountsToItsMatchesAndTheCrossEmptiesIt) {
    requireRoad();
    const QJsonArray before = first()["countsAtOpen"].toArray();
    const QJsonArray searched = first()["countsAfterSearch"].toArray();
    ASSERT_EQ(before.size(), 2);
    ASSERT_EQ(searched.size(), 2);
    // The header's and the filter bar's numbers must agree; that they shrank and that something
    // was found are checked after it.
    EXPECT_EQ(searched[0], searched[1]);
    EXPECT_LT(searched[0].toInt(), before[0].toInt());
    EXPECT_GE(searched[0].toInt(), 1);
    const QString word = first()["searchWord"].toString().toLower();
    for (const QJsonValue& name : first()["tilesAfterSearch"].toArray()) {
        EXPECT_TRUE(name.toString().toLower().contains(word)) << name.toString().toStdString();
    }
    EXPECT_EQ(first()["searchAfterClear"].toString(), "");
    EXPECT_EQ(first()["countsAfterClear"].toArray(), before);
}

TEST_F(DeckBuilderRoad, CostSortsDescendingThenNameAscending) {
    requireRoad();
    // The first click on Cost puts the dear cards first, while Name starts from A.
    EXPECT_EQ(first()["sortAfterCost"].toObject(), (QJsonObject{{"key", "cost"}, {"ascending", false}}));
    EXPECT_EQ(first()["sortAfterName"].toObject(), (QJsonObject{{"key", "name"}, {"ascending", true}}));
}

TEST_F(DeckBuilderRoad, TheTilesAddThirtySixUnitsInTwelveCardsThenSpellsItemsAndSockets) {
    requireRoad();
    EXPECT_EQ(first()["unitCopies"].toInt(), 36);
    // 36 copies at 3 each are 12 cards; a different number would mean that some card was taken
    // twice or got fewer.
    EXPECT_EQ(first()["unitCards"].toInt(), 12);
    EXPECT_EQ(first()["spellCopies"].toInt(), 16);
    EXPECT_EQ(first()["itemCopies"].toInt(), 3);
    EXPECT_EQ(first()["socketCopies"].toInt(), 6);
    // 36 + 16 + 3 + 6 = 61, the total the trimming starts from.
    EXPECT_EQ(first()["totalAdded"].toInt(), 61);
}

TEST_F(DeckBuilderRoad, AFifthCopyOfASpellIsRefusedWithTheMessage) {
    requireRoad();
    EXPECT_EQ(first()["limitCopies"].toInt(), 4);
    EXPECT_EQ(first()["limitMessage"].toString(),
              QStringLiteral("Maximum copies of ") + first()["limitCard"].toString() + QStringLiteral(" reached"));
}

TEST_F(DeckBuilderRoad, TheRowsMinusTakesOneAndItsHoveredRemoveAllTakesBoth) {
    requireRoad();
    EXPECT_EQ(first()["afterMinus"].toInt(), 60);
    EXPECT_FALSE(first()["removeAllBeforeHover"].toBool());
    EXPECT_TRUE(first()["removeAllOnHover"].toBool());
    // 60 - 2 = 58: the remove-all took both copies the minus had left.
    EXPECT_EQ(first()["afterRemoveAll"].toInt(), 58);
}

TEST_F(DeckBuilderRoad, ThePreviewAddsTwiceAndEscapeClosesIt) {
    requireRoad();
    EXPECT_EQ(first()["afterPreviewAdds"].toInt(), 60);
    EXPECT_TRUE(first()["previewClosedByEscape"].toBool());
}

TEST_F(DeckBuilderRoad, ThePreviewShowsTheDarkBarrierAndTheKarmaBorder) {
    requireRoad();
    const QImage& shot = runs().preview;
    ASSERT_FALSE(shot.isNull());
    // A few pixels in from the lower right corner, well away from the panel in the middle, so only
    // the barrier over the page is measured.
    const QPoint corner(shot.width() - 4, shot.height() - 4);
    EXPECT_LT(shot.pixelColor(corner).lightness(), 40) << test::describePixel(shot, corner);
    const QRect panel = rectOf(first()["previewPanel"]);
    ASSERT_FALSE(panel.isEmpty());
    // The frame's left edge, half way down, carries the card's karma colour: never the grey of
    // the page nor the dark barrier.
    const QPoint edge(panel.left() + 1, panel.center().y());
    const QColor c = shot.pixelColor(edge);
    EXPECT_GT(c.saturation(), 60) << test::describePixel(shot, edge);
}

TEST_F(DeckBuilderRoad, ChampionCastleAndRelicAreTheFirstCandidates) {
    requireRoad();
    const QJsonArray chosen = first()["chosen"].toArray();
    ASSERT_EQ(chosen.size(), 3);
    for (const QJsonValue& id : first()["chosenIds"].toArray()) {
        EXPECT_FALSE(id.toString().isEmpty());
    }
}

TEST_F(DeckBuilderRoad, TheFinishedDeckIsValidWithoutWarnings) {
    requireRoad();
    EXPECT_EQ(first()["validity"].toString(), "Deck is valid and ready to play!");
    EXPECT_FALSE(first()["warningShown"].toBool()) << first()["warning"].toString().toStdString();
    // The count, then the allowed range: 60 is the lower bound, and one card fewer would make the
    // deck invalid.
    EXPECT_EQ(first()["badge"].toString(), "60 / 60-100");
    const QJsonObject chip = first()["finishedChip"].toObject();
    EXPECT_EQ(chip["count"].toString(), "60 cards");
    EXPECT_TRUE(chip["valid"].toBool());
}

TEST_F(DeckBuilderRoad, TheFinishedDeckShowsGreenCountsTheCheckAndTheCostBars) {
    requireRoad();
    const QImage& shot = runs().finishedDeck;
    ASSERT_FALSE(shot.isNull());
    const QJsonObject chip = first()["finishedChip"].toObject();
    // Needs a bright green that clearly leads the red. (76, 175, 80) counts, as 175 is over 150
    // and over 76 + 40 = 116; white doesn't, since its green is no higher than its red.
    const auto greenText = [](QColor c) { return c.green() > 150 && c.green() > c.red() + 40 && c.green() > c.blue(); };
    EXPECT_GT(test::countPixels(shot, rectOf(chip["countRect"]), greenText), 10) << "the chip's count in green";
    EXPECT_GT(test::countPixels(shot, rectOf(chip["iconRect"]), greenText), 10) << "the chip's check";
    EXPECT_GT(test::countPixels(shot, rectOf(first()["validityIconRect"]), greenText), 10) << "the header's check";
    EXPECT_GT(test::countPixels(shot, rectOf(first()["badgeRect"]), greenText), 10) << "the badge in green";
    double tallest = 0;
    for (const QJsonValue& bar : first()["costBars"].toArray()) {
        tallest = std::max(tallest, bar.toDouble());
    }
    EXPECT_GT(tallest, 20) << "a cost curve bar";
    const QRect curve = rectOf(first()["costCurveRect"]);
    // Strong colours only, so the panel's greys and the labels don't help to reach the 200 pixels.
    EXPECT_GT(test::countPixels(shot, curve, [](QColor c) { return c.saturation() > 100 && c.lightness() > 60; }), 200)
        << "the bars are drawn";
}

TEST_F(DeckBuilderRoad, SaveAsTakesTheTypedNameAndSaysSo) {
    requireRoad();
    EXPECT_EQ(first()["saveMessage"].toString(),
              QStringLiteral("Deck ") + kQuote + kDeckName + kQuote + QStringLiteral(" saved successfully"));
}

TEST_F(DeckBuilderRoad, BackFromTheSavedDeckAsksNothing) {
    requireRoad();
    EXPECT_FALSE(first()["questionOnBack"].toBool());
    EXPECT_EQ(first()["routesAfterBuilder"].toArray(), QJsonArray{"/main-menu"});
}

TEST_F(DeckBuilderRoad, TheDatabaseHoldsTheDeckWithItsCounts) {
    requireRoad();
    // One deck and no more: the save must not leave a second row behind.
    ASSERT_EQ(runs().decks.size(), 1u);
    const SqlRow& row = runs().decks.front();
    EXPECT_EQ(row["deck_name"].get<std::string>(), kDeckName.toStdString());
    EXPECT_EQ(row["total_cards"].get<int64_t>(), 60);
    std::map<std::string, int64_t> stored;
    // The contents are stored as a list of ids with quantities; as a map they can be compared with
    // the recorded counts whatever their order.
    for (const auto& entry : parseJsonText(row["deck_contents"].get<std::string>(), "deck_contents")) {
        stored[entry["card_id"].get<std::string>()] = entry["quantity"].get<int64_t>();
    }
    EXPECT_EQ(stored, countsOf(first()["savedCounts"]));
}

TEST_F(DeckBuilderRoad, ThePreferencesHoldTheDressedAvatar) {
    requireRoad();
    ASSERT_TRUE(runs().avatarLoadout.has_value());
    const auto loadout = parseJsonText(*runs().avatarLoadout, "avatar_loadout");
    EXPECT_EQ(loadout.value("body_type", std::string()), "female") << *runs().avatarLoadout;
    EXPECT_EQ(loadout.value("display_mode", std::string()), "fullBody") << *runs().avatarLoadout;
    // Falls back to an empty object, so a loadout without this part fails in the comparisons
    // below, with its text printed, and not on the lookup.
    const auto equipped = loadout.value("equipped", nlohmann::ordered_json::object());
    EXPECT_EQ(equipped.value("hair", std::string()), kHairId) << *runs().avatarLoadout;
    EXPECT_EQ(equipped.value("hat", std::string()), kHatId) << *runs().avatarLoadout;
    for (const char* slot : {"top", "eyes"}) {
        EXPECT_TRUE(equipped.contains(slot)) << slot << " in " << *runs().avatarLoadout;
    }
}

TEST_F(DeckBuilderRoad, TheAvatarIsDressedAndSaved) {
    requireRoad();
    EXPECT_TRUE(first()["hairSelectedAtOpen"].toBool());
    EXPECT_NE(first()["worn"].toObject()["hat"].toString(), kHiddenHairHat);
    EXPECT_GE(first()["eyesListedAfterSearch"].toInt(), 1);
    EXPECT_EQ(first()["avatarSaveMessage"].toString(), "Avatar saved!");
}

TEST_F(DeckBuilderRoad, TheDressedAvatarShowsTheSelectedRowAWornCardAndTheDoll) {
    requireRoad();
    const QImage& shot = runs().dressed;
    ASSERT_FALSE(shot.isNull());
    // The selected row: deep purple over the dark sidebar; the worn card: teal accent round it.
    const QRect row = rectOf(first()["selectedRowRect"]);
    const int purple = test::countPixels(shot, row, [](QColor c) {
        return c.hsvHue() >= 245 && c.hsvHue() <= 285 && c.hsvSaturation() > 60 && c.value() > 60;
    });
    // A third of the row's area leaves room for the icon and the text on it, yet a mere outline in
    // purple wouldn't be enough.
    EXPECT_GT(purple, row.width() * row.height() / 3) << "the selected row's deep purple";
    const QRect card = rectOf(first()["wornCardRect"]);
    ASSERT_FALSE(card.isEmpty()) << "no worn card in view";
    const int teal = test::countPixels(shot, card, [](QColor c) {
        return c.hsvHue() >= 150 && c.hsvHue() <= 185 && c.hsvSaturation() > 120 && c.value() > 140;
    });
    // Half the card's outline: for 100 × 120 the threshold is 220, while a border one pixel wide
    // has 436, so a border drawn round the card passes and a small teal mark doesn't.
    EXPECT_GT(teal, card.width() + card.height()) << "the worn card's teal border";
    const QRect doll = rectOf(first()["doll"].toObject()["rect"]);
    // The same measure of red is used for the portrait in the match, so both tests look for the
    // hair's colour.
    EXPECT_GT(test::countPixels(shot, doll, [](QColor c) { return c.red() > 170 && c.green() < 110 && c.blue() < 80; }),
              50)
        << "the hair's red on the doll";
}

TEST_F(DeckBuilderRoad, TheSecondStartInitializesTheAvatarSystem) {
    requireRoad();
    EXPECT_TRUE(second()["initLine"].toBool());
}

TEST_F(DeckBuilderRoad, TheSecondBuilderOpensOnTheSavedDeckInGreen) {
    requireRoad();
    const QJsonObject opened = second()["opened"].toObject();
    // Recorded before LOAD was clicked, so the name can only come from what the program opened by
    // itself.
    EXPECT_EQ(opened["name"].toString(), kDeckName);
    EXPECT_EQ(opened["count"].toString(), "60 cards");
    const QImage& shot = runs().secondBuilder;
    ASSERT_FALSE(shot.isNull());
    EXPECT_GT(test::countPixels(shot, rectOf(opened["countRect"]),
                                [](QColor c) { return c.green() > 150 && c.green() > c.red() + 40; }),
              10);
}

TEST_F(DeckBuilderRoad, LoadListsTheDeckAndLoadsItsCards) {
    requireRoad();
    const QJsonArray listed = second()["loadListed"].toArray();
    ASSERT_EQ(listed.size(), 1);
    EXPECT_EQ(listed[0].toObject()["name"].toString(), kDeckName);
    EXPECT_TRUE(listed[0].toObject()["texts"].toArray().contains(QStringLiteral("60 cards")))
        << QJsonDocument(listed[0].toObject()).toJson().toStdString();
    EXPECT_EQ(second()["loadMessage"].toString(),
              QStringLiteral("Deck ") + kQuote + kDeckName + kQuote + QStringLiteral(" loaded"));
    // The draft and the panel's rows are each held against the first run's counts, which were
    // taken right after its save.
    EXPECT_EQ(countsOf(second()["loadedCounts"]), countsOf(first()["savedCounts"]));
    EXPECT_EQ(countsOf(second()["listRows"]), countsOf(first()["savedCounts"]));
    EXPECT_EQ(second()["loadedIds"].toArray(), first()["chosenIds"].toArray());
}

TEST_F(DeckBuilderRoad, TheSecondAvatarBuilderShowsTheKeptAvatar) {
    requireRoad();
    EXPECT_EQ(second()["sidebarNames"].toObject(), first()["worn"].toObject());
    EXPECT_TRUE(second()["femaleSelected"].toBool());
    EXPECT_TRUE(second()["fullBodySelected"].toBool());
    // An avatar just read back has no changes, so there is nothing to save.
    EXPECT_FALSE(second()["saveEnabled"].toBool());
}

TEST_F(DeckBuilderRoad, TheKeptDollShowsTheSamePixels) {
    requireRoad();
    const QJsonObject before = first()["doll"].toObject();
    const QJsonObject after = second()["doll"].toObject();
    // Two missing lists would be equal, so the first is checked for content before the comparison.
    ASSERT_FALSE(before["pixels"].toArray().isEmpty());
    EXPECT_EQ(after["rect"], before["rect"]);
    EXPECT_EQ(after["pixels"], before["pixels"]);
}

TEST_F(DeckBuilderRoad, TheDemoSetupListsTheDeckInAWindowOfItsOwn) {
    requireRoad();
    EXPECT_EQ(second()["dialogTitle"].toString(), "DEMO MODE");
    // The whole entry is compared here: the name, the separator with its spaces, and the count of
    // the saved deck.
    EXPECT_TRUE(second()["deckEntries"].toArray().contains(kDeckName + QStringLiteral("  ·  60")))
        << QJsonDocument(second()["deckEntries"].toArray()).toJson().toStdString();
}

TEST_F(DeckBuilderRoad, ThePersonPlaysTheSavedChampionCastleAndRelic) {
    requireRoad();
    const QJsonArray ids = first()["chosenIds"].toArray();
    EXPECT_EQ(second()["matchChampion"].toString(), ids[0].toString());
    EXPECT_EQ(second()["matchCastle"].toString(), ids[1].toString());
    EXPECT_EQ(second()["matchRelic"].toString(), ids[2].toString());
}

TEST_F(DeckBuilderRoad, ThePersonsCardsAreTheSavedDecksNoneMoreOftenThanSaved) {
    requireRoad();
    const auto saved = countsOf(first()["savedCounts"]);
    const auto zones = countsOf(second()["matchZones"]);
    // Without this an empty record would pass, as the loop below would have nothing to look at.
    ASSERT_FALSE(zones.empty());
    for (const auto& [id, count] : zones) {
        const auto found = saved.find(id);
        ASSERT_NE(found, saved.end()) << id << " is not in the saved deck";
        EXPECT_LE(count, found->second) << id;
    }
}

TEST_F(DeckBuilderRoad, ThePersonsPlayerCardShowsTheAvatar) {
    requireRoad();
    const QImage& shot = runs().firstMainPhase;
    ASSERT_FALSE(shot.isNull());
    const QRect frame = rectOf(second()["portraitFrame"]);
    ASSERT_FALSE(frame.isEmpty()) << "no player card of the person's";
    EXPECT_GT(
        test::countPixels(shot, frame, [](QColor c) { return c.red() > 170 && c.green() < 110 && c.blue() < 80; }), 20)
        << "the chosen hair's red inside the portrait frame";
}

TEST_F(DeckBuilderRoad, TheMatchReachesGameOverWithItsBanner) {
    requireRoad();
    EXPECT_TRUE(second()["reachedGameOver"].toBool());
    const QString side = second()["personSide"].toString();
    // The banner speaks from the person's side: if the winner is that side it reads the side's
    // name and WINS!, otherwise DEFEAT.
    const QString title =
        second()["winner"].toString() == side ? side + QStringLiteral(" WINS!") : QStringLiteral("DEFEAT");
    const QJsonArray texts = second()["bannerTexts"].toArray();
    EXPECT_TRUE(texts.contains(title)) << QJsonDocument(texts).toJson().toStdString();
    const QImage& shot = runs().result;
    ASSERT_FALSE(shot.isNull());
    const QPoint centre = rectOf(second()["resultCard"]).center();
    const QColor c = shot.pixelColor(centre);
    // Either outcome is fine, so the middle of the result card may be green or red, but one of the
    // two has to lead the other by more than 30; a grey or unpainted card fails.
    EXPECT_TRUE((c.green() > c.red() + 30 && c.green() > c.blue()) || (c.red() > c.green() + 30 && c.red() > c.blue()))
        << test::describePixel(shot, centre);
}

TEST_F(DeckBuilderRoad, BackFromTheMatchLeavesTheMenuTwice) {
    requireRoad();
    EXPECT_EQ(second()["routesAfterMatch"].toArray(), QJsonArray{"/main-menu"});
    // Written by the last way back before the match, the one from the avatar builder.
    EXPECT_EQ(second()["secondBackRoutes"].toArray(), QJsonArray{"/main-menu"});
    EXPECT_TRUE(second()["linesAfterBack"].toArray().isEmpty())
        << QJsonDocument(second()["linesAfterBack"].toArray()).toJson().toStdString();
}

TEST_F(DeckBuilderRoad, NeitherConsoleHoldsAnErrorAFailureOrATimeOut) {
    requireRoad();
    EXPECT_TRUE(first()["badLines"].toArray().isEmpty())
        << QJsonDocument(first()["badLines"].toArray()).toJson().toStdString();
    EXPECT_TRUE(second()["badLines"].toArray().isEmpty())
        << QJsonDocument(second()["badLines"].toArray()).toJson().toStdString();
}

} // namespace
} // namespace zd
