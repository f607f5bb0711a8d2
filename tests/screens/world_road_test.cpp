// A person's day on the world map with the mouse and the keys: from the main menu's "World Map
// Test" through the arrival in Hearthmoor Commons, the map's settings, a walk round the fountain,
// a found purse, a talk with a choice, the bag, a shop, the bell tower and the inn, out through
// the map's menu, and, in a second program started on the same data folder, the saved world
// read back.
//
// The program starts as its entry starts it, offscreen at 1280 × 800 in a debug build and at time
// scale 0, with the frame ticker on a manual clock moved in frames of 16 ms. Every input is a
// mouse press and release at a window point or a key press and release delivered to the window.
// People and things are found where the map's painter drew them in its last frame (worldBox).
// The person reads what is shown; the map's state is read only for the checks (positions) and
// never changed. The first program runs once per process and starts the second as a process of
// its own; the tests read what both recorded.

#include "data/database_helper.h"
#include "game/core/models/game_enums.h"
#include "game/engine/game_manager.h"
#include "game/game_state.h"
#include "game/story/ai_deck.h"
#include "game/unified/unified_game_controller.h"
#include "navigation/navigator.h"
#include "platform/files.h"
#include "platform/log.h"
#include "platform/preferences.h"
#include "screens/avatar_builder/services/avatar_service.h"
#include "screens/debug/debug_gameplay_screen.h"
#include "screens/deck_builder/widgets/card_browser/card_tile.h"
#include "screens/my_app.h"
#include "screens/soul/soul_attack_overlay.h"
#include "screens/soul/soul_game_over_overlay.h"
#include "screens/start_up.h"
#include "screens/story/story_deck_builder_screen.h"
#include "screens/story/widgets/choice_panel.h"
#include "screens/story/widgets/dialogue_box.h"
#include "screens/story/widgets/dialogue_overlay.h"
#include "screens/world/world_acquisition.h"
#include "screens/world/world_alchemy_overlay.h"
#include "screens/world/world_card_inventory.h"
#include "screens/world/world_collision.h"
#include "screens/world/world_duel_overlay.h"
#include "screens/world/world_hud.h"
#include "screens/world/world_map_overlays.h"
#include "screens/world/world_map_test_screen.h"
#include "screens/world/world_map_test_screen_state.h"
#include "screens/world/world_modal_panels.h"
#include "screens/world/world_save_service.h"
#include "screens/world/world_shop_overlay.h"
#include "services/story_progress_service.h"
#include "soul_core/soul_result.h"
#include "soul_core/soul_sim.h"
#include "support/coarse_frames.h"
#include "support/loopback_port.h"
#include "support/manual_clock.h"
#include "support/scripted_match_person.h"
#include "support/test_support.h"
#include "support/ui_driver.h"
#include "widgets/ticker.h"
#include "widgets/widget_test_support.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QMainWindow>
#include <QPointer>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace zd {
namespace {

using test::clickableNamed;
using test::clickNamed;
using test::worldBox;

// The longest each program may take on the wall clock: a guard against a stall, not a speed check.
// Under the sanitizers on a busy machine the start alone takes over a minute and the first
// program some five; the two programs together stay inside the test runner's limit for roads.
constexpr auto kWorldRoadWallLimit = std::chrono::seconds(600);
// One display frame while the player walks (the ticker's interval and the clock's longest step).
constexpr int kWorldRoadFrameMs = 16;
// Lines a conversation is clicked through at most before the road calls it stuck.
constexpr int kWorldRoadLineGuard = 40;
// The seeds of the duel's match (its shuffles and the computer's choices) and of its loot.
constexpr uint32_t kWorldRoadMatchSeed = 7;
constexpr uint32_t kWorldRoadLootSeed = 7;
// The deck Brannoc's duel plays.
constexpr const char* kWorldRoadDuelDeck = "hearth_scout";
// While the duel's match runs the clock moves in coarser steps (the match animates nothing the
// road checks frame by frame), as the story's road plays its battle.
constexpr int kWorldRoadMatchStepMs = 100;

constexpr const char* kWorldSecondDataEnv = "ZD_WORLD_ROAD_DATA";
constexpr const char* kWorldSecondRecordEnv = "ZD_WORLD_ROAD_RECORD";

// The Commons' fountain as its zone file places it, with the collider every blocking object gets
// (0.45 of its width; the fountain's type is 220 wide).
const QPointF kFountain(1600, 1450);
constexpr double kFountainCollider = 0.45 * 220;
const QPointF kCommonsSpawn(1600, 1900);
const QPointF kOldChest(2750, 2000);

const QString kArrivalFirst = QStringLiteral("Welcome to Hearthmoor Commons, the academy's outpost on Eris.");
const QString kBellLine = QStringLiteral("The bell tolls; the hours turn.");

// What both programs read of the world before leaving it (the first) or on arriving (the second).
struct WorldRoadSnapshot {
    std::vector<std::string> status;
    std::vector<std::string> inventory;
    // The card panel's count of copies ("21 cards").
    std::string cards;
    // The alchemy panel's material chips, as they read.
    std::vector<std::string> materials;
    std::vector<std::string> confidants;
    nlohmann::json toJson() const {
        return {{"status", status},
                {"inventory", inventory},
                {"cards", cards},
                {"materials", materials},
                {"confidants", confidants}};
    }
    static WorldRoadSnapshot fromJson(const nlohmann::json& json) {
        WorldRoadSnapshot snapshot;
        snapshot.status = json.value("status", std::vector<std::string>{});
        snapshot.inventory = json.value("inventory", std::vector<std::string>{});
        snapshot.cards = json.value("cards", "");
        snapshot.materials = json.value("materials", std::vector<std::string>{});
        snapshot.confidants = json.value("confidants", std::vector<std::string>{});
        return snapshot;
    }
};

// A rectangle through the second program's record.
nlohmann::json worldRoadRectJson(const QRect& rect) { return {rect.x(), rect.y(), rect.width(), rect.height()}; }
QRect worldRoadRectFromJson(const nlohmann::json& json) {
    if (!json.is_array() || json.size() != 4) {
        return {};
    }
    return {json[0].get<int>(), json[1].get<int>(), json[2].get<int>(), json[3].get<int>()};
}

struct WorldRoadRecord {
    std::string failure;
    double wallSeconds = 0;
    std::vector<std::string> console;
    std::vector<std::string> routesAtMenu, routesAtMap, routesAfterQuit;
    // The arrival event's first line: typing when first seen, whole and the same beat after a click.
    bool arrivalTyping = false;
    QString arrivalAfterClick;
    bool arrivalSameBeat = false;
    bool arrivalTypingAfterClick = true;
    std::vector<std::string> statusAfterArrival;
    QImage arrivalShot;
    QRect statusRect;
    bool persistOn = false;
    // The walk.
    QPointF beforeD, afterD;
    double fountainNearest = 1e9;
    int walkFrames = 0;
    QPointF afterTapWalk;
    // The purse.
    std::vector<std::string> statusAfterPurse;
    int earnedToasts = 0;
    bool purseGone = false;
    // Mirela.
    bool mirelaStopped = false;
    QString mirelaLine;
    QImage mirelaShot;
    QRect mirelaBoxRect;
    std::vector<int> mirelaBadges;
    bool mirelaTalkEnded = false;
    // The bag and the shop.
    QString examineSnack;
    bool shopWithoutDialogue = false;
    QImage shopShot;
    std::vector<std::string> statusAfterBuy;
    std::vector<std::string> gainCaptionsAtShop;
    // The deck builder.
    std::vector<std::string> deckTilesClicked;
    bool deckSaveSnack = false;
    std::vector<std::string> routesAfterDeckBack;
    // The chest and the alchemy: the closed chest as it showed when tapped, and its box.
    QImage chestClosedShot;
    QRect chestClosedBox;
    QString disenchantSnack;
    std::vector<std::string> craftRecipes;
    // Brannoc's duel.
    std::vector<std::string> statusBeforeDuel, statusAfterDuel;
    std::vector<std::string> routesAtDuel;
    // The options of Brannoc's question, as they read.
    std::vector<QString> brannocOptions;
    test::MatchPlayRecord duelMatch;
    // The most of the person's own units seen on the board at the start of its turns.
    int duelPersonUnits = 0;
    double duelSeconds = 0;
    // The result card (none after a fallen champion's game over).
    bool duelCardShown = false;
    QString duelTitle, duelExp;
    QImage duelResultShot;
    QRect duelCardRect;
    bool duelGameOverShown = false;
    std::string brannocClosingId;
    QString brannocClosingLine;
    std::vector<QString> scoutBeatenLines;
    // Vesper's soul attack.
    std::vector<std::string> statusBeforeSoul, statusAfterSoul;
    std::string soulOutcome;
    int64_t soulHp = -1, soulMaxHp = -1;
    bool soulGameOverShown = false;
    QString soulClosingLine;
    // The bell and the inn.
    std::vector<std::string> statusAfterBell;
    QPointF haleBefore, haleAfter;
    QImage bellShot;
    std::string innZone;
    std::vector<std::string> innPeople;
    std::string zoneAfterWayOut;
    QPointF afterWayOut;
    bool saveKeyAfterQuit = false;
    WorldRoadSnapshot lastRead;
    // The second program.
    bool secondRan = false;
    std::string secondFailure;
    double secondWallSeconds = 0;
    bool secondArrivalShown = true;
    std::string secondZone;
    QPointF secondPosition;
    bool secondPurseShown = true;
    WorldRoadSnapshot secondRead;
    std::vector<std::string> secondConsole;
    QImage restartShot;
    // The chest after the restart, walked up to once the panels were read.
    QImage restartChestShot;
    QRect restartChestBox;
};

class WorldRoadRun {
public:
    WorldRoadRun(bool second, WorldRoadRecord& record) : m_second(second), m_record(record), m_log(false) {}
    ~WorldRoadRun() { Ticker::instance().useRealTime(); }

    void useDataFolder(QString folder) { m_dataFolder = std::move(folder); }
    // Plays the road up to Brannoc's duel and the lines after it, and stops there.
    void playToDuel() { m_toDuel = true; }
    // Plays at this size and stops at Mirela's first line, grabbing the screen itself into the
    // file (a real display's picture of the real window).
    void grabScreenAtMirela(QSize size, QString file) {
        m_size = size;
        m_screenShot = std::move(file);
    }

    void run() {
        m_wall.start();
        setTimeScale(0);
        MyApp::applyTheme(*qApp);
        Ticker::instance().useTimeSource(m_clock, [this] { return m_clock.now(); });
        Ticker::instance().setFrameIntervalMs(kWorldRoadFrameMs);
        m_clock.setLongestStepMs(kWorldRoadFrameMs);
        StartUpOptions options;
        options.appMode = "debug";
        options.managementPort = test::freeLoopbackPort();
        test::runTask(startUp(&m_window, options), std::chrono::seconds(120));
        m_window.resize(m_size);
        m_window.show();
        m_window.activateWindow();
        if (m_second) {
            secondRoad();
        } else {
            firstRoad();
        }
        if (m_second) {
            m_record.secondConsole = m_log.lines();
            m_record.secondWallSeconds = seconds();
        } else {
            m_record.console = m_log.lines();
            m_record.wallSeconds = seconds();
        }
    }

private:
    // --- Time ---
    double seconds() const { return static_cast<double>(m_wall.elapsed()) / 1000.0; }
    bool outOfTime() const { return m_wall.elapsed() > std::chrono::milliseconds(kWorldRoadWallLimit).count(); }
    void step(int ms = 50) {
        for (int done = 0; done < ms; done += kWorldRoadFrameMs) {
            m_clock.advance(std::min(kWorldRoadFrameMs, ms - done));
            watch();
        }
    }
    bool stepUntil(const std::function<bool()>& done, int limitMs = 10000) {
        for (int waited = 0; waited <= limitMs; waited += kWorldRoadFrameMs) {
            if (done() || outOfTime()) {
                return done();
            }
            step(kWorldRoadFrameMs);
        }
        return done();
    }
    void holdKey(int key, int ms) {
        test::pressKey(&m_window, key);
        step(ms);
        test::releaseKey(&m_window, key);
        step(kWorldRoadFrameMs);
    }
    void milestone(const std::string& what) {
        std::fprintf(stderr, "[WorldMapRoad] %s at %.1f s\n", what.c_str(), seconds());
    }

    // What every frame shows that a later check needs: the gain notices and the snack bar's
    // texts, and the player's place while a walk is watched.
    void watch() {
        if (WorldMapOverlays* layer = overlays()) {
            for (const auto& [id, toast] : layer->toasts()) {
                m_toastCaptions.emplace(id, AcquisitionToast::captionFor(toast->acquisition()).toStdString());
            }
        }
        if (Navigator* nav = navigator(); nav && !nav->snackBarText().isEmpty()) {
            m_snacks.insert(nav->snackBarText());
        }
        if (m_watchWalk && map() != nullptr) {
            const QPointF at = map()->hub()._scene.position;
            m_record.fountainNearest =
                std::min(m_record.fountainNearest, std::hypot(at.x() - kFountain.x(), at.y() - kFountain.y()));
            ++m_record.walkFrames;
        }
    }

    std::string& failure() { return m_second ? m_record.secondFailure : m_record.failure; }
    bool failed() { return !failure().empty(); }
    void fail(const std::string& why) {
        if (!failure().empty()) {
            return;
        }
        failure() = why;
        // The last lines of the program's own parts (the log client's reconnects and the music's
        // tracks left out), in their order.
        const std::vector<std::string> lines = m_log.lines();
        std::vector<std::string> told;
        for (auto line = lines.rbegin(); line != lines.rend() && told.size() < 60; ++line) {
            if (line->find("[ManagementLogClient]") == std::string::npos &&
                line->find("[MusicController]") == std::string::npos) {
                told.push_back(*line);
            }
        }
        for (auto line = told.rbegin(); line != told.rend(); ++line) {
            std::fprintf(stderr, "   | %s\n", line->c_str());
        }
        test::saveShot(test::grabWindow(&m_window), m_second ? "world_road_restart_last_grab" : "world_road_last_grab");
    }

    // --- What is shown ---
    Navigator* navigator() const { return m_window.findChild<Navigator*>(); }
    std::vector<std::string> routes() const {
        Navigator* nav = navigator();
        return nav ? nav->routeNames() : std::vector<std::string>{};
    }
    WorldMapTestScreen* map() const {
        for (WorldMapTestScreen* page : m_window.findChildren<WorldMapTestScreen*>()) {
            if (page->isVisible()) {
                return page;
            }
        }
        return nullptr;
    }
    WorldMapOverlays* overlays() const { return map() ? map()->overlays() : nullptr; }
    DialogueBox* box() const {
        DialogueBox* line = overlays() ? overlays()->dialogueBox() : nullptr;
        return line != nullptr && line->isVisible() ? line : nullptr;
    }
    ChoicePanel* choices() const {
        ChoicePanel* panel = overlays() ? overlays()->choicePanel() : nullptr;
        return panel != nullptr && panel->isVisible() ? panel : nullptr;
    }
    QString boxText() const { return box() ? box()->displayedText() : QString(); }
    std::vector<std::string> status() const {
        std::vector<std::string> texts;
        if (WorldMapOverlays* layer = overlays()) {
            for (const WorldStatusBar::Segment& segment : layer->statusBar()->segments()) {
                texts.push_back(segment.text.toStdString());
            }
        }
        return texts;
    }
    // A panel of the map stands open: a panel the map's panel layer shows.
    bool anyPanel() const {
        if (map() == nullptr) {
            return false;
        }
        for (QWidget* panel : map()->modalPanels()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
            if (panel->isVisible()) {
                return true;
            }
        }
        return false;
    }
    std::string zoneId() const { return map() ? map()->hub()._currentZoneId() : std::string(); }
    QPointF position() const { return map() ? map()->hub()._scene.position : QPointF(); }
    std::optional<QPointF> personAt(const std::string& id) const {
        if (map() != nullptr) {
            for (const auto& npc : map()->hub()._npcs) {
                if (npc->id == id) {
                    return npc->pos;
                }
            }
        }
        return std::nullopt;
    }

    bool clickWhenShown(const QString& name, const std::string& what, int limitMs = 10000) {
        if (!stepUntil([&] { return clickableNamed(name) != nullptr; }, limitMs) || !clickNamed(name)) {
            fail("no \"" + name.toStdString() + "\" to click " + what);
            return false;
        }
        step(200);
        return true;
    }
    // Every open panel closed by its cross, the topmost first.
    bool closePanels(const std::string& what) {
        for (int i = 0; i < 6 && anyPanel(); ++i) {
            if (!clickWhenShown(QStringLiteral("Close"), what, 2000)) {
                return false;
            }
        }
        if (anyPanel()) {
            fail("a panel stayed open " + what);
            return false;
        }
        return true;
    }

    // --- The map's figures ---
    // The window point of the world point as the map shows it now.
    QPoint onScreen(QPointF world) const {
        WorldMapView* view = map()->worldView();
        const QPointF local = computeGroundCam(QSizeF(view->size()), position()).toScreen(world);
        return view->mapTo(&m_window, local.toPoint());
    }
    // Where a tap reaches the figure: just above the point it stands on, at the foot of its box.
    static QPoint footOf(const QRect& box) { return QPoint(box.center().x(), box.bottom() - 4); }
    bool tapInView(QPoint point) const {
        const QRect area = m_window.rect().adjusted(60, 120, -90, -70);
        return area.contains(point);
    }
    // Walks (keys held in short turns) until the figure stands where it can be tapped, then taps
    // its foot; false (and a failure) when it never comes into view.
    bool tapFigure(const std::string& id, std::optional<QPointF> near = std::nullopt) {
        for (int turn = 0; turn < 40 && !outOfTime(); ++turn) {
            const std::optional<QRect> figure = worldBox(id);
            if (figure && tapInView(footOf(*figure))) {
                m_lastTap = {footOf(*figure), *figure, position(), personAt(id).value_or(QPointF())};
                test::clickWindowAt(&m_window, footOf(*figure));
                step(kWorldRoadFrameMs);
                return true;
            }
            if (near && walkToward(*near)) {
                continue;
            }
            int key = Qt::Key_S;
            if (figure && figure->center().x() < 80) {
                key = Qt::Key_A;
            } else if (figure && figure->center().x() > m_window.width() - 110) {
                key = Qt::Key_D;
            } else if (figure && footOf(*figure).y() < 120) {
                key = Qt::Key_W;
            }
            holdKey(key, 300);
        }
        fail("\"" + id + "\" never came into view to be tapped");
        return false;
    }

    // What the last tap on a figure aimed at, told when the figure then says nothing.
    struct FigureTap {
        QPoint at;
        QRect box;
        QPointF player, figure;
    };
    void tellLastTap(const std::string& who) {
        const QPointF player = position();
        const QPointF figure = personAt(who).value_or(QPointF());
        std::fprintf(stderr,
                     "   tap| at (%d,%d) on the box (%d,%d %dx%d); the player then at (%.0f,%.0f), now at (%.0f,%.0f); "
                     "%s then at (%.0f,%.0f), now at (%.0f,%.0f); the map %s a target pending, %s\n",
                     m_lastTap.at.x(), m_lastTap.at.y(), m_lastTap.box.x(), m_lastTap.box.y(), m_lastTap.box.width(),
                     m_lastTap.box.height(), m_lastTap.player.x(), m_lastTap.player.y(), player.x(), player.y(),
                     who.c_str(), m_lastTap.figure.x(), m_lastTap.figure.y(), figure.x(), figure.y(),
                     map() && map()->hub()._pendingTarget ? "has" : "has no",
                     map() && map()->hub()._nearby ? "a thing in reach" : "nothing in reach");
    }

    // A tap on the ground shown on the way to the world point, up to 400 units off, and the walk
    // there (round what stands in the way); false when no such point can be tapped.
    bool walkToward(QPointF target) {
        const QPointF from = position();
        const QPointF apart = target - from;
        const double length = std::hypot(apart.x(), apart.y());
        if (length < 1) {
            return false;
        }
        for (double reach = std::min(length, 400.0); reach >= 50; reach /= 2) {
            const QPoint point = onScreen(from + apart / length * reach);
            if (tapInView(point)) {
                test::clickWindowAt(&m_window, point);
                step(kWorldRoadFrameMs);
                stepUntil([&] { return map()->hub()._scene.path.empty(); }, 5000);
                return true;
            }
        }
        return false;
    }

    // --- Lines ---
    bool clickBox() {
        DialogueBox* line = box();
        if (line == nullptr || !test::clickAt(line, line->boxRect().center())) {
            fail("the dialogue box cannot be clicked (it shows \"" + boxText().toStdString() + "\")");
            return false;
        }
        step(100);
        return true;
    }
    // A typing line is shown whole by the first click and left by the second.
    bool advanceLine() {
        const QPointer<DialogueBox> line(box());
        const StoryBeatPtr beat = line ? line->beat() : nullptr;
        const bool typing = line != nullptr && line->isTyping();
        if (!clickBox()) {
            return false;
        }
        if (typing && box() != nullptr && box()->beat() == beat && !clickBox()) {
            return false;
        }
        step(150);
        return true;
    }
    // Clicks through lines until done holds or the conversation is over (no box and no choice).
    bool linesUntil(const std::function<bool()>& done, const std::string& what) {
        for (int lines = 0; lines < kWorldRoadLineGuard && !outOfTime(); ++lines) {
            if (!stepUntil([&] { return done() || box() != nullptr || choices() != nullptr; }, 3000)) {
                return done();
            }
            if (done()) {
                return true;
            }
            if (box() == nullptr) {
                fail("a choice stands in the way of " + what);
                return false;
            }
            if (!advanceLine()) {
                return false;
            }
        }
        fail("no end of " + what + " after " + std::to_string(kWorldRoadLineGuard) + " lines");
        return false;
    }
    bool talkOver() const { return box() == nullptr && choices() == nullptr; }
    // The lines up to the talk's choice, then the option with that label.
    bool choose(const QString& label, const std::string& what) {
        if (!linesUntil([&] { return choices() != nullptr; }, what)) {
            return false;
        }
        step(600);
        m_lastOptions.clear();
        for (ChoiceButton* option : choices()->findChildren<ChoiceButton*>()) {
            if (option->isVisible()) {
                m_lastOptions.push_back(option->label());
            }
        }
        for (ChoiceButton* option : choices()->findChildren<ChoiceButton*>()) {
            if (option->isVisible() && option->label() == label) {
                if (!test::click(option)) {
                    break;
                }
                step(200);
                return true;
            }
        }
        fail(what + " has no option \"" + label.toStdString() + "\" to click");
        return false;
    }

    // --- The road ---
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
        step(300);
        return true;
    }
    bool openMap() {
        if (!clickWhenShown(QStringLiteral("World Map Test"), "in the main menu's DEV section")) {
            return false;
        }
        if (!stepUntil([&] { return map() != nullptr && map()->isTicking() && worldBox("player").has_value(); },
                       30000)) {
            fail("\"World Map Test\" did not open the map");
            return false;
        }
        if (map()->hub()._zone->name != "Hearthmoor Commons") {
            fail("the map opened on \"" + map()->hub()._zone->name + "\", not the Commons");
            return false;
        }
        return true;
    }

    void firstRoad() {
        if (!openOnMenu()) {
            return;
        }
        m_record.routesAtMenu = routes();
        if (!openMap()) {
            return;
        }
        m_record.routesAtMap = routes();
        // The loot seam: what a won duel hands out is the same on every run.
        map()->hub()._random = SeededRandom(kWorldRoadLootSeed);
        if (m_toDuel && !practiceDeckPair()) {
            return;
        }
        milestone("arrival");
        arrival();
        if (!failed()) {
            settings();
        }
        if (!failed()) {
            milestone("walk");
            walk();
        }
        if (!failed()) {
            milestone("purse");
            purse();
        }
        if (!failed()) {
            milestone("mirela");
            mirela();
        }
        if (!failed()) {
            milestone("bag");
            bag();
        }
        if (!failed()) {
            milestone("store");
            store();
        }
        if (!failed()) {
            milestone("deck builder");
            deckBuilder();
        }
        if (!failed()) {
            milestone("alchemy");
            alchemy();
        }
        if (m_toDuel) {
            if (!failed()) {
                milestone("duel");
                duel();
            }
            return;
        }
        if (!failed()) {
            milestone("soul attack");
            soulAttack();
        }
        if (!failed()) {
            milestone("bell");
            bell();
        }
        if (!failed()) {
            milestone("inn");
            inn();
        }
        if (!failed()) {
            milestone("read");
            m_record.lastRead = readWorld();
        }
        if (!failed()) {
            milestone("quit");
            quit();
        }
        if (!failed()) {
            milestone("restart");
            restart();
        }
    }

    void arrival() {
        if (!stepUntil(
                [&] {
                    return box() != nullptr && box()->beat() &&
                           box()->beat()->text.value_or("") == kArrivalFirst.toStdString();
                },
                5000)) {
            return fail("the arrival event's first line did not show (the box shows \"" + boxText().toStdString() +
                        "\")");
        }
        step(kWorldRoadFrameMs * 3);
        const StoryBeatPtr beat = box()->beat();
        m_record.arrivalTyping = box()->isTyping();
        if (!clickBox()) {
            return;
        }
        m_record.arrivalAfterClick = boxText();
        m_record.arrivalSameBeat = box() != nullptr && box()->beat() == beat;
        m_record.arrivalTypingAfterClick = box() != nullptr && box()->isTyping();
        if (!linesUntil([&] { return talkOver(); }, "the arrival event")) {
            return;
        }
        step(600);
        m_record.statusAfterArrival = status();
        m_record.arrivalShot = test::grabWindow(&m_window);
        test::saveShot(m_record.arrivalShot, "world_road_arrival");
        WorldStatusBar* bar = overlays()->statusBar();
        m_record.statusRect = QRect(bar->mapTo(&m_window, QPoint(0, 0)), bar->size());
    }

    void settings() {
        if (!openFromMenu(QStringLiteral("Settings"))) {
            return;
        }
        QWidget* persist = nullptr;
        if (!stepUntil([&] { return (persist = clickableNamed(QStringLiteral("Persist world"))) != nullptr; }, 3000) ||
            !test::click(persist)) {
            return fail("no \"Persist world\" switch in the map's settings");
        }
        step(300);
        if (auto* toggle = qobject_cast<QAbstractButton*>(persist)) {
            m_record.persistOn = toggle->isChecked();
        }
        closePanels("after the settings");
    }

    void walk() {
        m_record.beforeD = position();
        holdKey(Qt::Key_D, 800);
        m_record.afterD = position();
        holdKey(Qt::Key_W, 400);
        // The far side of the fountain from where the player stands, a little beyond its collider;
        // tapped when no one walks there (a tap on a person would be a talk).
        const QPointF from = position() - kFountain;
        const double length = std::hypot(from.x(), from.y());
        const QPointF far = kFountain - from / length * (kFountainCollider + 45);
        stepUntil([&] {
            const std::optional<QPointF> mirela = personAt("mirela");
            return !mirela || std::hypot(mirela->x() - far.x(), mirela->y() - far.y()) > 160;
        });
        m_watchWalk = true;
        test::clickWindowAt(&m_window, onScreen(far));
        step(kWorldRoadFrameMs);
        const bool arrived = stepUntil([&] { return map()->hub()._scene.path.empty(); }, 8000);
        m_watchWalk = false;
        m_record.afterTapWalk = position();
        if (!arrived) {
            fail("the tap walk round the fountain did not end");
        }
    }

    void purse() {
        const size_t toastsBefore = m_toastCaptions.size();
        if (!tapFigure("Lost Purse", QPointF(1050, 2050))) {
            return;
        }
        if (!stepUntil([&] { return box() != nullptr; }, 8000)) {
            return fail("the Lost Purse said nothing");
        }
        if (!linesUntil([&] { return talkOver(); }, "the purse's line")) {
            return;
        }
        step(600);
        m_record.statusAfterPurse = status();
        int earned = 0;
        int index = 0;
        for (const auto& [id, caption] : m_toastCaptions) {
            if (index++ >= static_cast<int>(toastsBefore) && caption == "EARNED") {
                ++earned;
            }
        }
        m_record.earnedToasts = earned;
        m_record.purseGone = !worldBox("Lost Purse").has_value();
    }

    void mirela() {
        if (!tapFigure("mirela", personAt("mirela"))) {
            return;
        }
        const std::optional<QPointF> stoppedAt = personAt("mirela");
        step(300);
        m_record.mirelaStopped = stoppedAt && personAt("mirela") == stoppedAt;
        if (!stepUntil([&] { return box() != nullptr; }, 10000)) {
            tellLastTap("mirela");
            return fail("Mirela said nothing when tapped");
        }
        step(400);
        m_record.mirelaLine = boxText();
        DialogueBox* line = box();
        m_record.mirelaBoxRect = QRect(line->mapTo(&m_window, line->boxRect().topLeft()), line->boxRect().size());
        if (!m_screenShot.isEmpty()) {
            QApplication::primaryScreen()->grabWindow(0).save(m_screenShot);
            return fail("stopped at Mirela's line for the screen grab");
        }
        m_record.mirelaShot = test::grabWindow(&m_window);
        test::saveShot(m_record.mirelaShot, "world_road_mirela");
        if (!linesUntil([&] { return choices() != nullptr; }, "Mirela's choice")) {
            return;
        }
        step(600);
        ChoiceButton* first = nullptr;
        for (ChoiceButton* option : choices()->findChildren<ChoiceButton*>()) {
            if (option->isVisible()) {
                m_record.mirelaBadges.push_back(option->badgeNumber());
                if (first == nullptr) {
                    first = option;
                }
            }
        }
        if (first == nullptr || !test::click(first)) {
            return fail("Mirela's choice has no option to click");
        }
        step(200);
        m_record.mirelaTalkEnded = linesUntil([&] { return talkOver(); }, "Mirela's talk");
    }

    void bag() {
        test::tapKey(&m_window, Qt::Key_I);
        if (!clickWhenShown(QStringLiteral("Map Fragment"), "in the bag")) {
            return;
        }
        m_snacks.clear();
        if (!clickWhenShown(QStringLiteral("Examine"), "beside the Map Fragment")) {
            return;
        }
        stepUntil([&] { return !m_snacks.empty(); }, 3000);
        if (!m_snacks.empty()) {
            m_record.examineSnack = *m_snacks.begin();
        }
        closePanels("after the bag");
    }

    void store() {
        if (!tapFigure("General Store", QPointF(700, 1350))) {
            return;
        }
        if (!stepUntil(
                [&] { return map()->modalPanels()->shop() != nullptr && map()->modalPanels()->shop()->isVisible(); },
                10000)) {
            return fail("the General Store did not open its shop");
        }
        m_record.shopWithoutDialogue = box() == nullptr;
        step(600);
        m_record.shopShot = test::grabWindow(&m_window);
        test::saveShot(m_record.shopShot, "world_road_shop");
        const size_t toastsBefore = m_toastCaptions.size();
        if (!clickWhenShown(QStringLiteral("Buy Lantern Oil"), "in the General Store")) {
            return;
        }
        step(600);
        int index = 0;
        for (const auto& [id, caption] : m_toastCaptions) {
            if (index++ >= static_cast<int>(toastsBefore)) {
                m_record.gainCaptionsAtShop.push_back(caption);
            }
        }
        if (!closePanels("after the shop")) {
            return;
        }
        m_record.statusAfterBuy = status();
    }

    // A pick of the combo box named label: the box clicked, then the row of the text in its list.
    bool pick(const QString& label, const QString& text) {
        auto* box = qobject_cast<QComboBox*>(clickableNamed(label));
        if (box == nullptr || !test::click(box)) {
            fail("no \"" + label.toStdString() + "\" picker to click");
            return false;
        }
        QAbstractItemView* list = nullptr;
        stepUntil([&] { return (list = test::openPopupList()) != nullptr; }, 2000);
        const int row = box->findText(text);
        if (list == nullptr || row < 0 || !test::clickPopupListRow(*list, row)) {
            fail("\"" + text.toStdString() + "\" cannot be picked as " + label.toStdString());
            return false;
        }
        step(200);
        return true;
    }

    void deckBuilder() {
        if (!clickWhenShown(QStringLiteral("Cards & Decks"), "on the map") ||
            !clickWhenShown(QStringLiteral("Deck Builder"), "in the cards panel")) {
            return;
        }
        if (!stepUntil([&] { return shownLayer<StoryDeckBuilderScreen>() != nullptr; }, 10000)) {
            return fail("\"Deck Builder\" did not open the deck builder");
        }
        step(600);
        if (!test::typeInto(QStringLiteral("Deck name"), QStringLiteral("Road Deck"))) {
            return fail("the deck builder has no \"Deck name\" field to type into");
        }
        step(100);
        if (!pick(QStringLiteral("Champion:"), QStringLiteral("Irinya, King of Hearts")) ||
            !pick(QStringLiteral("Castle:"), QStringLiteral("Sanctuary of Hearts"))) {
            return;
        }
        // Four of each of the first five units the grid shows.
        StoryDeckBuilderScreen* builder = shownLayer<StoryDeckBuilderScreen>();
        for (CardTile* tile : builder->findChildren<CardTile*>()) {
            if (m_record.deckTilesClicked.size() >= 5) {
                break;
            }
            if (!tile->isVisible() || !tile->card() || !tile->card()->isUnit() ||
                !test::reachesAt(tile, tile->mapTo(&m_window, tile->rect().center()))) {
                continue;
            }
            for (int i = 0; i < 4; ++i) {
                test::click(tile);
                step(50);
            }
            m_record.deckTilesClicked.push_back(tile->card()->name);
        }
        m_snacks.clear();
        if (!clickWhenShown(QStringLiteral("Save"), "in the deck builder")) {
            return;
        }
        stepUntil(
            [&] { return m_snacks.count(QStringLiteral("Saved \"Road Deck\" \u2014 now your active deck.")) > 0; },
            5000);
        m_record.deckSaveSnack = m_snacks.count(QStringLiteral("Saved \"Road Deck\" \u2014 now your active deck.")) > 0;
        if (!clickWhenShown(QStringLiteral("Back"), "in the deck builder")) {
            return;
        }
        stepUntil([&] { return shownLayer<StoryDeckBuilderScreen>() == nullptr && map() != nullptr; }, 5000);
        step(300);
        m_record.routesAfterDeckBack = routes();
        closePanels("after the deck builder");
    }

    void alchemy() {
        if (!tapFigure("Old Chest", kOldChest)) {
            return;
        }
        // Still closed: it opens only when its line is clicked past.
        m_record.chestClosedShot = test::grabWindow(&m_window);
        m_record.chestClosedBox = worldBox("Old Chest").value_or(QRect());
        test::saveShot(m_record.chestClosedShot, "world_road_chest_closed");
        if (!stepUntil([&] { return box() != nullptr; }, 10000) ||
            !linesUntil([&] { return talkOver(); }, "the chest's line")) {
            return fail("the Old Chest said nothing");
        }
        if (!openFromMenu(QStringLiteral("Alchemy"))) {
            return;
        }
        m_snacks.clear();
        QWidget* tile = nullptr;
        for (int turn = 0; turn < 30 && tile == nullptr; ++turn) {
            step(100);
            tile = clickableNamed(QStringLiteral("Grave Footman"));
            if (tile == nullptr) {
                // Further down the grid: the wheel turned over the first tile.
                WorldAlchemyOverlay* panel = map()->modalPanels()->alchemy();
                if (panel == nullptr || panel->tiles().empty()) {
                    continue;
                }
                test::turnWheelAt(panel->tiles().front(), panel->tiles().front()->rect().center(), -2);
            }
        }
        if (tile == nullptr || !test::click(tile)) {
            return fail("no \"Grave Footman\" tile in the alchemy panel");
        }
        step(300);
        m_snacks.clear();
        if (!clickWhenShown(QStringLiteral("Disenchant"), "in the confirmation", 3000)) {
            return;
        }
        stepUntil([&] { return !m_snacks.empty(); }, 3000);
        if (!m_snacks.empty()) {
            m_record.disenchantSnack = *m_snacks.begin();
        }
        if (!clickWhenShown(QStringLiteral("Craft (1)"), "in the alchemy panel")) {
            return;
        }
        step(300);
        if (WorldAlchemyOverlay* panel = map()->modalPanels()->alchemy()) {
            for (const WorldAlchemyOverlay::RecipeCard& card : panel->recipeCards()) {
                if (card.name != nullptr && card.card->isVisible()) {
                    m_record.craftRecipes.push_back(card.name->text().toStdString());
                }
            }
        }
        closePanels("after the alchemy");
    }

    // A point of the widget's rectangle that a click reaches: the middle when nothing lies over
    // it, else the first of a grid of points over the rectangle; none when all are covered.
    std::optional<QPoint> uncoveredPoint(QWidget* widget, QRect area) const {
        std::vector<QPoint> candidates{area.center()};
        for (int row = 1; row <= 3; ++row) {
            for (int col = 1; col <= 7; ++col) {
                candidates.emplace_back(area.left() + area.width() * col / 8, area.top() + area.height() * row / 4);
            }
        }
        for (const QPoint point : candidates) {
            if (test::reachesAt(widget, widget->mapTo(widget->window(), point))) {
                return point;
            }
        }
        return std::nullopt;
    }

    template <typename T> T* shownLayer() const {
        for (T* widget : m_window.findChildren<T*>()) {
            if (widget->isVisible()) {
                return widget;
            }
        }
        return nullptr;
    }

    // --- Brannoc's duel ---
    DebugGameplayScreen* duelPage() const { return shownLayer<DebugGameplayScreen>(); }
    // The story's line over the duel's match, while one shows.
    DialogueBox* duelLine() const {
        DebugGameplayScreen* page = duelPage();
        if (page == nullptr) {
            return nullptr;
        }
        for (DialogueOverlay* overlay : page->findChildren<DialogueOverlay*>()) {
            DialogueBox* line = overlay->dialogueBox();
            if (overlay->isVisible() && line != nullptr && line->isVisible()) {
                return line;
            }
        }
        return nullptr;
    }
    bool duelOver() const {
        DebugGameplayScreen* page = duelPage();
        return page == nullptr || page->controller() == nullptr || !page->controller()->gameManager ||
               !page->controller()->gameManager->gameState ||
               page->controller()->gameManager->gameState->phase == GamePhase::gameOver;
    }
    void coarseFrames(bool coarse) {
        const int ms = coarse ? kWorldRoadMatchStepMs : kWorldRoadFrameMs;
        Ticker::instance().setFrameIntervalMs(ms);
        m_clock.setLongestStepMs(ms);
    }

    // The duel's deck pair: the road's twenty cards against the scout's deck cut to four copies of
    // its first card, so the scout's draws run out long before the person's and his champion
    // wears down first. The person then wins at every seed, and the victory branch (the result
    // card, the loot, his "duel_win" line, the green's event) runs on every build.
    bool practiceDeckPair() {
        const AiDeck* scout = map()->hub()._aiDecks.find(kWorldRoadDuelDeck);
        if (scout == nullptr || scout->cards.entries().empty()) {
            fail("the map has no \"" + std::string(kWorldRoadDuelDeck) + "\" deck to cut");
            return false;
        }
        AiDeck cut = *scout;
        cut.cards = CountMap();
        cut.cards.set(scout->cards.entries().front().first, 4);
        map()->hub()._aiDecks.set(kWorldRoadDuelDeck, std::move(cut));
        return true;
    }

    // Brannoc's offer, the match played to its end by the shared person, the result card's
    // Continue (or, with the champion fallen, the game over), and his closing line; after a
    // victory, the scout-beaten event.
    void duel() {
        m_record.statusBeforeDuel = status();
        if (!tapFigure("brannoc", personAt("brannoc"))) {
            return;
        }
        // His talk opens on its question: whether to fight now, or not now.
        if (!stepUntil([&] { return !talkOver(); }, 10000)) {
            tellLastTap("brannoc");
            return fail("Brannoc said nothing when tapped");
        }
        if (!choose(QStringLiteral("Cards out."), "Brannoc's offer")) {
            return;
        }
        m_record.brannocOptions = m_lastOptions;
        linesUntil([&] { return duelPage() != nullptr; }, "Brannoc's offer");
        if (failed()) {
            return;
        }
        if (!stepUntil([&] { return duelPage() != nullptr; }, 30000)) {
            return fail("Brannoc's offer opened no match page");
        }
        m_record.routesAtDuel = routes();
        QElapsedTimer matchWall;
        matchWall.start();
        coarseFrames(true);
        test::ScriptedMatchPerson::Hooks hooks;
        hooks.fail = [this](const std::string& why) { fail(why); };
        hooks.outOfTime = [this] { return outOfTime(); };
        hooks.stepMs = kWorldRoadMatchStepMs;
        hooks.resultShot = "world_road_duel_banner";
        // The match's lines are clicked while it runs; the closing ones, once it is over, by the
        // road (the page goes when the last is clicked past).
        hooks.storyLine = [this]() -> QWidget* { return duelOver() ? nullptr : duelLine(); };
        // What the person put on the board: its units of the road deck standing there at the start
        // of its turns.
        hooks.onOwnMainPhase = [this](int64_t) {
            DebugGameplayScreen* page = duelPage();
            if (page == nullptr || page->controller() == nullptr || !page->controller()->gameManager) {
                return;
            }
            const std::set<std::string> deck(m_record.deckTilesClicked.begin(), m_record.deckTilesClicked.end());
            int own = 0;
            for (const auto& [cell, unit] : page->controller()->gameManager->gameState->unitsByCell) {
                if (unit && unit->owner == page->controller()->state->humanPlayer && unit->card &&
                    deck.contains(unit->card->name)) {
                    ++own;
                }
            }
            m_record.duelPersonUnits = std::max(m_record.duelPersonUnits, own);
        };
        bool played = false;
        {
            test::ScriptedMatchPerson person(m_window, m_clock, m_log, m_record.duelMatch, std::move(hooks));
            played = person.playToResult();
        }
        if (played) {
            // Each closing line is clicked once the page shows it, at a point of its box that
            // nothing lies over (the match's snack bar may cover the middle), and the next click
            // waits until the page has moved on from it: another line, or the page gone.
            for (int lines = 0; lines < kWorldRoadLineGuard && duelPage() != nullptr && !outOfTime(); ++lines) {
                if (!stepUntil([&] { return duelPage() == nullptr || duelLine() != nullptr; }, 10000) ||
                    duelPage() == nullptr) {
                    break;
                }
                DialogueBox* line = duelLine();
                const QString shown = line->displayedText();
                const std::optional<QPoint> at = uncoveredPoint(line, line->boxRect());
                if (!at) {
                    step(kWorldRoadFrameMs);
                    continue;
                }
                // The last line's click may close the page, and the box with it, before the
                // click returns: the box is watched from before the click.
                const QPointer<DialogueBox> clicked(line);
                if (test::clickAt(line, *at)) {
                    ++m_record.duelMatch.storyLinesClicked;
                }
                stepUntil(
                    [&] {
                        return duelPage() == nullptr || !clicked || duelLine() != clicked.data() ||
                               clicked->displayedText() != shown;
                    },
                    5000);
            }
        }
        coarseFrames(false);
        m_record.duelSeconds = static_cast<double>(matchWall.elapsed()) / 1000.0;
        if (!played) {
            return;
        }
        if (!stepUntil([&] { return duelPage() == nullptr && map() != nullptr; }, 10000)) {
            // What the story over the match did last: the page closes only once it has finished.
            int shown = 0;
            const std::vector<std::string> lines = m_log.lines();
            for (auto line = lines.rbegin(); line != lines.rend() && shown < 40; ++line) {
                if (line->find("[Story") != std::string::npos || line->find("[DebugGameplay") != std::string::npos) {
                    std::fprintf(stderr, "   story| %s\n", line->c_str());
                    ++shown;
                }
            }
            if (DebugGameplayScreen* page = duelPage()) {
                for (DialogueOverlay* overlay : page->findChildren<DialogueOverlay*>()) {
                    DialogueBox* line = overlay->dialogueBox();
                    std::fprintf(stderr, "   story| overlay shown %d, beat %d, box %d \"%s\"\n", overlay->isVisible(),
                                 overlay->isShowingBeat(), line != nullptr && line->isVisible(),
                                 line ? line->displayedText().toStdString().c_str() : "");
                }
            }
            std::fprintf(stderr, "   story| lines clicked in the match: %d\n", m_record.duelMatch.storyLinesClicked);
            return fail("the duel's page did not close after its closing lines");
        }
        const auto resultCard = [&]() -> WorldDuelResultOverlay* {
            WorldDuelResultOverlay* card = map() ? map()->modalPanels()->duelResult() : nullptr;
            return card != nullptr && card->isVisible() ? card : nullptr;
        };
        if (!stepUntil([&] { return resultCard() != nullptr || shownLayer<SoulGameOverOverlay>() != nullptr; },
                       10000)) {
            return fail("neither the duel's result card nor the game over showed after the match");
        }
        if (shownLayer<SoulGameOverOverlay>() != nullptr) {
            // The champion fell: the game over, as after a death in a soul attack.
            m_record.duelGameOverShown = true;
            step(1500);
            test::tapKey(&m_window, Qt::Key_Space);
            if (!stepUntil([&] { return shownLayer<SoulGameOverOverlay>() == nullptr; }, 5000)) {
                return fail("Space did not leave the duel's game over");
            }
            m_record.duelCardShown = resultCard() != nullptr;
        } else {
            step(600);
            WorldDuelResultOverlay* card = resultCard();
            m_record.duelCardShown = true;
            m_record.duelTitle = card->titleLabel()->text();
            m_record.duelExp = card->expLabel()->text();
            m_record.duelCardRect = QRect(card->mapTo(&m_window, card->cardRect().topLeft()), card->cardRect().size());
            m_record.duelResultShot = test::grabWindow(&m_window);
            test::saveShot(m_record.duelResultShot, "world_road_duel_result");
            if (!clickWhenShown(QStringLiteral("Continue"), "on the duel's result card")) {
                return;
            }
        }
        if (!stepUntil([&] { return box() != nullptr; }, 5000)) {
            return fail("Brannoc had no closing line after the duel");
        }
        step(300);
        if (const StoryBeatPtr beat = box()->beat()) {
            m_record.brannocClosingId = beat->id.value_or("");
            m_record.brannocClosingLine = QString::fromStdString(beat->text.value_or(""));
        }
        // His lines end where the talk does, or where the green's event takes over in another voice.
        const auto brannocDone = [&] {
            const StoryBeatPtr beat = box() ? box()->beat() : nullptr;
            return talkOver() || (beat && beat->speaker.value_or("") != "Brannoc");
        };
        if (!linesUntil(brannocDone, "Brannoc's closing line")) {
            return;
        }
        // After a victory the green's story event follows at once.
        if (stepUntil([&] { return box() != nullptr; }, 3000)) {
            for (int lines = 0; lines < kWorldRoadLineGuard && box() != nullptr && !outOfTime(); ++lines) {
                if (const StoryBeatPtr beat = box()->beat()) {
                    const QString text = QString::fromStdString(beat->text.value_or(""));
                    if (m_record.scoutBeatenLines.empty() || m_record.scoutBeatenLines.back() != text) {
                        m_record.scoutBeatenLines.push_back(text);
                    }
                }
                if (!advanceLine()) {
                    return;
                }
                stepUntil([&] { return box() != nullptr || talkOver(); }, 1000);
            }
        }
        step(300);
        m_record.statusAfterDuel = status();
    }

    // Vesper's vigil: Left and Right held in turns of 600 ms until the attack's layer goes.
    void soulAttack() {
        m_record.statusBeforeSoul = status();
        if (!tapFigure("vesper", personAt("vesper"))) {
            return;
        }
        if (!stepUntil([&] { return box() != nullptr; }, 10000)) {
            tellLastTap("vesper");
            return fail("Vesper said nothing when tapped");
        }
        if (!choose(QStringLiteral("I'll keep vigil."), "Vesper's offer") ||
            !linesUntil([&] { return shownLayer<SoulAttackOverlay>() != nullptr; }, "Vesper's offer")) {
            return;
        }
        SoulAttackOverlay* layer = shownLayer<SoulAttackOverlay>();
        bool left = true;
        for (int held = 0; shownLayer<SoulAttackOverlay>() != nullptr && !outOfTime(); held += 600) {
            if (held > 30000) {
                return fail("the soul attack ran past 30 s");
            }
            const int key = left ? Qt::Key_Left : Qt::Key_Right;
            left = !left;
            test::pressKey(&m_window, key);
            for (int ms = 0; ms < 600 && shownLayer<SoulAttackOverlay>() != nullptr; ms += kWorldRoadFrameMs) {
                m_clock.advance(kWorldRoadFrameMs);
                if (shownLayer<SoulAttackOverlay>() != nullptr && layer->sim() != nullptr && layer->sim()->result) {
                    m_record.soulOutcome = std::string(soulOutcomeName(layer->sim()->result->outcome));
                    m_record.soulHp = layer->sim()->result->hp;
                    m_record.soulMaxHp = layer->sim()->maxHp;
                }
            }
            test::releaseKey(&m_window, key);
        }
        step(300);
        if (m_record.soulOutcome == "died") {
            if (!stepUntil([&] { return shownLayer<SoulGameOverOverlay>() != nullptr; }, 5000)) {
                return fail("no game over after the death in the soul attack");
            }
            m_record.soulGameOverShown = true;
            step(1500);
            test::tapKey(&m_window, Qt::Key_Space);
            if (!stepUntil([&] { return shownLayer<SoulGameOverOverlay>() == nullptr; }, 5000)) {
                return fail("Space did not leave the game over");
            }
        }
        if (!stepUntil([&] { return box() != nullptr; }, 5000)) {
            return fail("Vesper had no closing line after the soul attack");
        }
        step(300);
        // The line's own text: it may still be typing.
        m_record.soulClosingLine = QString::fromStdString(box()->beat() ? box()->beat()->text.value_or("") : "");
        if (!linesUntil([&] { return talkOver(); }, "Vesper's closing line")) {
            return;
        }
        step(300);
        m_record.statusAfterSoul = status();
    }

    void bell() {
        m_record.haleBefore = personAt("hale").value_or(QPointF());
        if (!tapFigure("Bell Tower", QPointF(2000, 1120))) {
            return;
        }
        if (!linesUntil(
                [&] {
                    return box() != nullptr && box()->beat() &&
                           box()->beat()->text.value_or("") == kBellLine.toStdString();
                },
                "the bell's line") ||
            !linesUntil([&] { return talkOver(); }, "the bell")) {
            return;
        }
        // The people walk to their posts of the new time of day.
        step(4000);
        m_record.statusAfterBell = status();
        m_record.haleAfter = personAt("hale").value_or(QPointF());
        m_record.bellShot = test::grabWindow(&m_window);
        test::saveShot(m_record.bellShot, "world_road_bell");
    }

    void inn() {
        if (!tapFigure("Inn Door", QPointF(2650, 1400))) {
            return;
        }
        if (!linesUntil([&] { return zoneId() == "hearthmoor_inn" && talkOver(); }, "the inn door")) {
            return;
        }
        if (!stepUntil([&] { return zoneId() == "hearthmoor_inn" && worldBox("player").has_value(); }, 5000)) {
            return fail("the Inn Door did not lead into the inn");
        }
        step(600);
        m_record.innZone = map()->hub()._zone->name;
        for (const char* person : {"berta", "mirela", "hale", "brannoc", "vesper", "pip"}) {
            if (worldBox(person)) {
                m_record.innPeople.push_back(person);
            }
        }
        if (!tapFigure("Way Out")) {
            return;
        }
        if (!linesUntil([&] { return zoneId() == "earth" && talkOver(); }, "the way out")) {
            return;
        }
        step(300);
        m_record.zoneAfterWayOut = zoneId();
        m_record.afterWayOut = position();
    }

    // A panel opened, read once it shows and closed by its cross; false (and a failure) when it
    // does not open or stays open. The read says whether the panel it reads is shown.
    bool readPanel(const std::function<bool()>& open, const std::function<bool()>& read, const std::string& what) {
        if (!open()) {
            return false;
        }
        step(300);
        if (!read()) {
            fail(what + " did not open");
            return false;
        }
        return closePanels("after reading " + what);
    }
    bool openFromMenu(const QString& entry) {
        test::tapKey(&m_window, Qt::Key_M);
        return clickWhenShown(entry, "in the map's menu");
    }

    // The status bar, the bag's slots, the card count, the materials and the confidants' ranks,
    // each panel opened and closed.
    WorldRoadSnapshot readWorld() {
        WorldRoadSnapshot snapshot;
        snapshot.status = status();
        const auto shown = [](QWidget* panel) { return panel != nullptr && panel->isVisible(); };
        const bool bag = readPanel(
            [&] {
                test::tapKey(&m_window, Qt::Key_I);
                return true;
            },
            [&] {
                WorldInventoryOverlay* panel = map()->modalPanels()->inventory();
                if (!shown(panel)) {
                    return false;
                }
                for (const InvItem& item : panel->items()) {
                    snapshot.inventory.push_back(item.name + " ×" + std::to_string(item.count));
                }
                return true;
            },
            "the bag (I)");
        const bool cards =
            bag && readPanel([&] { return clickWhenShown(QStringLiteral("Cards & Decks"), "on the map"); },
                             [&] {
                                 WorldCardInventoryOverlay* panel = map()->modalPanels()->cards();
                                 if (shown(panel)) {
                                     snapshot.cards = panel->countLabel()->text().toStdString();
                                 }
                                 return shown(panel);
                             },
                             "the card panel (\"Cards & Decks\")");
        const bool alchemy = cards && readPanel([&] { return openFromMenu(QStringLiteral("Alchemy")); },
                                                [&] {
                                                    WorldAlchemyOverlay* panel = map()->modalPanels()->alchemy();
                                                    if (!shown(panel)) {
                                                        return false;
                                                    }
                                                    for (const WorldAlchemyChip* chip : panel->materialChips()) {
                                                        snapshot.materials.push_back(chip->fullText().toStdString());
                                                    }
                                                    return true;
                                                },
                                                "the alchemy panel");
        if (alchemy) {
            readPanel([&] { return openFromMenu(QStringLiteral("Confidants")); },
                      [&] {
                          QString name;
                          for (QLabel* label : m_window.findChildren<QLabel*>()) {
                              if (!label->isVisible()) {
                                  continue;
                              }
                              if (label->objectName() == QStringLiteral("ConfidantName")) {
                                  name = label->text();
                              } else if (label->objectName() == QStringLiteral("ConfidantRank")) {
                                  snapshot.confidants.push_back((name + ": " + label->text()).toStdString());
                              }
                          }
                          return true;
                      },
                      "the confidants");
        }
        return snapshot;
    }

    void quit() {
        if (!openFromMenu(QStringLiteral("Quit to Main Menu"))) {
            return;
        }
        if (!stepUntil([&] { return routes() == std::vector<std::string>{"/main-menu"}; }, 5000)) {
            return fail("\"Quit to Main Menu\" did not return to the main menu");
        }
        step(600);
        m_record.routesAfterQuit = routes();
        m_record.saveKeyAfterQuit = Preferences::instance().containsKey(WorldSaveService::kSaveKey);
    }

    void restart() {
        const QString recordFile = QDir(m_dataFolder).filePath(QStringLiteral("second_world_run.json"));
        QProcess second;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(kWorldSecondDataEnv), m_dataFolder);
        environment.insert(QString::fromLatin1(kWorldSecondRecordEnv), recordFile);
        second.setProcessEnvironment(environment);
        second.setProcessChannelMode(QProcess::ForwardedChannels);
        second.start(QCoreApplication::applicationFilePath(),
                     {QStringLiteral("--gtest_filter=WorldMapRoadSecondProgram.*")});
        if (!second.waitForStarted(10000)) {
            return fail("the second program did not start");
        }
        if (!second.waitForFinished(static_cast<int>(std::chrono::milliseconds(kWorldRoadWallLimit).count()))) {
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
        m_record.secondArrivalShown = json.value("arrivalShown", true);
        m_record.secondZone = json.value("zone", "");
        m_record.secondPosition = QPointF(json.value("x", 0.0), json.value("y", 0.0));
        m_record.secondPurseShown = json.value("purseShown", true);
        m_record.secondRead = WorldRoadSnapshot::fromJson(json.value("read", nlohmann::json::object()));
        m_record.secondConsole = json.value("console", std::vector<std::string>{});
        m_record.restartShot = QImage(QString::fromStdString(json.value("shot", "")));
        m_record.restartChestShot = QImage(QString::fromStdString(json.value("chestShot", "")));
        m_record.restartChestBox = worldRoadRectFromJson(json.value("chestBox", nlohmann::json()));
    }

    // --- The second program ---
    void secondRoad() {
        if (!openOnMenu() || !openMap()) {
            return;
        }
        // An arrival event would show at once.
        step(1000);
        m_record.secondArrivalShown = box() != nullptr;
        m_record.secondZone = zoneId();
        m_record.secondPosition = position();
        m_record.secondPurseShown = worldBox("Lost Purse").has_value();
        m_record.restartShot = test::grabWindow(&m_window);
        test::saveShot(m_record.restartShot, "world_road_restart");
        m_record.secondRead = readWorld();
        if (!failed()) {
            chestAfterRestart();
        }
    }

    // Walks over until the chest stands in view and grabs it there (no tap: it would only say it
    // is empty).
    void chestAfterRestart() {
        for (int turn = 0; turn < 20 && !outOfTime(); ++turn) {
            if (const std::optional<QRect> chest = worldBox("Old Chest"); chest && tapInView(footOf(*chest))) {
                step(300);
                m_record.restartChestBox = worldBox("Old Chest").value_or(QRect());
                m_record.restartChestShot = test::grabWindow(&m_window);
                test::saveShot(m_record.restartChestShot, "world_road_restart_chest");
                return;
            }
            if (!walkToward(kOldChest)) {
                break;
            }
        }
        fail("the Old Chest never came into view after the restart");
    }

    bool m_second;
    QSize m_size{1280, 800};
    QString m_screenShot;
    WorldRoadRecord& m_record;
    LogCapture m_log;
    test::ManualClock m_clock;
    QMainWindow m_window;
    QElapsedTimer m_wall;
    QString m_dataFolder;
    bool m_watchWalk = false;
    bool m_toDuel = false;
    FigureTap m_lastTap;
    // The options the last question showed, as they read.
    std::vector<QString> m_lastOptions;
    std::map<int64_t, std::string> m_toastCaptions;
    std::set<QString> m_snacks;
};

// A run's data folder, as a program of its own starts on it: the stores that read the folder
// (the preferences and the database) and the services that keep what they read from those at
// start-up open afresh on it. An earlier run of the process would otherwise hand its world to the
// next through the stores it left open on its own folder: after the day, the duel's run found the
// day's saved world (so no arrival event) and the day's database (so Brannoc's offer opened no
// match). Once the run is over the process's folder is the one it had before, never the person's
// own data folder.
class WorldRoadDataFolder {
public:
    explicit WorldRoadDataFolder(const QString& folder) : m_before(localDataFolder()) {
        setLocalDataFolderOverride(folder.toStdString());
        Preferences::resetInstance();
        DatabaseHelper::resetForTesting();
        StoryProgressService::resetInstance();
        AvatarService::resetInstance();
    }
    ~WorldRoadDataFolder() { setLocalDataFolderOverride(m_before); }
    WorldRoadDataFolder(const WorldRoadDataFolder&) = delete;
    WorldRoadDataFolder& operator=(const WorldRoadDataFolder&) = delete;

private:
    std::string m_before;
};

const WorldRoadRecord& worldRoad() {
    static WorldRoadRecord record;
    static bool ran = false;
    if (!ran) {
        ran = true;
        static QTemporaryDir folder;
        const WorldRoadDataFolder data(folder.path());
        DebugGameplayScreen::setSeedForTesting(kWorldRoadMatchSeed);
        {
            WorldRoadRun run(false, record);
            run.useDataFolder(folder.path());
            run.run();
        }
        DebugGameplayScreen::setSeedForTesting(std::nullopt);
        std::printf("[WorldMapRoad] first program %.1f s, second program %.1f s on the wall\n", record.wallSeconds,
                    record.secondWallSeconds);
    }
    return record;
}

// Brannoc's duel, in a program of its own that plays the road up to it.
const WorldRoadRecord& worldDuelRoad() {
    static WorldRoadRecord record;
    static bool ran = false;
    if (!ran) {
        ran = true;
        static QTemporaryDir folder;
        const WorldRoadDataFolder data(folder.path());
        DebugGameplayScreen::setSeedForTesting(kWorldRoadMatchSeed);
        {
            WorldRoadRun run(false, record);
            run.useDataFolder(folder.path());
            run.playToDuel();
            run.run();
        }
        DebugGameplayScreen::setSeedForTesting(std::nullopt);
        const test::MatchPlayRecord& match = record.duelMatch;
        std::printf("[WorldMapDuelRoad] %.1f s on the wall, the match %.1f s to turn %lld: %s, %d cast, %d attacks, "
                    "%d story clicks, digest=%016llx\n",
                    record.wallSeconds, record.duelSeconds, static_cast<long long>(match.finalTurn),
                    match.reason.value_or("no result").c_str(), match.cardsCast, match.attacks, match.storyLinesClicked,
                    static_cast<unsigned long long>(match.finalDigest.value_or(0)));
    }
    return record;
}

std::vector<std::string> worldRoadProblems(const std::vector<std::string>& console) {
    std::vector<std::string> problems;
    for (const std::string& line : console) {
        if ((line.find("[Async]") != std::string::npos && line.find("fail") != std::string::npos) ||
            line.find("[WorldSave] save failed") != std::string::npos ||
            line.find("[WorldConditions] unreadable clause") != std::string::npos ||
            line.find("[CardActivationManager] waitForDisplayComplete timed out after 5s") != std::string::npos ||
            line.find("[UnifiedGameController] WARNING: Animation wait timed out after 15s") != std::string::npos) {
            problems.push_back(line);
        }
    }
    return problems;
}

// A sky colour at a row of the view as the painter's shades leave it: the sky shade (black, 20 % at
// the top, none at the horizon) and the warm veil over the whole view.
QColor worldRoadUnderShades(QColor sky, double y, double horizon) {
    const double shade = 0.2 * (1 - y / horizon);
    const auto mix = [](double channel, double over, double alpha) { return channel * (1 - alpha) + over * alpha; };
    const double veil = 0x11 / 255.0;
    return QColor(static_cast<int>(std::lround(mix(mix(sky.red(), 0, shade), 0x0A, veil))),
                  static_cast<int>(std::lround(mix(mix(sky.green(), 0, shade), 0x06, veil))),
                  static_cast<int>(std::lround(mix(mix(sky.blue(), 0, shade), 0x00, veil))));
}

class WorldMapRoad : public ::testing::Test {
protected:
    const WorldRoadRecord& record() { return worldRoad(); }
    void SetUp() override { ASSERT_TRUE(record().failure.empty()) << record().failure; }
    void requireSecond() {
        ASSERT_TRUE(record().secondRan);
        ASSERT_TRUE(record().secondFailure.empty()) << record().secondFailure;
    }
};

TEST_F(WorldMapRoad, TheDevEntryOpensTheCommonsAndTheArrivalLineTypesUntilClicked) {
    EXPECT_EQ(record().routesAtMenu, std::vector<std::string>{"/main-menu"});
    EXPECT_EQ(record().routesAtMap, (std::vector<std::string>{"/main-menu", "/world-map-test"}));
    EXPECT_TRUE(record().arrivalTyping);
    EXPECT_EQ(record().arrivalAfterClick, kArrivalFirst);
    EXPECT_TRUE(record().arrivalSameBeat);
    EXPECT_FALSE(record().arrivalTypingAfterClick);
}

TEST_F(WorldMapRoad, AfterTheArrivalTheStatusBarShowsTheFirstMorning) {
    const std::vector<std::string>& shown = record().statusAfterArrival;
    for (const char* text : {"20/20", "Dawn", "Solday · 1 Firstbloom · Yr 1", "✦0", "Lv 1"}) {
        EXPECT_NE(std::find(shown.begin(), shown.end(), text), shown.end()) << text;
    }
    EXPECT_TRUE(record().persistOn);
}

TEST_F(WorldMapRoad, HeldKeysWalkAndTheTapWalkGoesRoundTheFountain) {
    EXPECT_NEAR(record().afterD.x() - record().beforeD.x(), 184, 0.5);
    EXPECT_NEAR(record().afterD.y(), record().beforeD.y(), 1e-6);
    EXPECT_GT(record().walkFrames, 30);
    EXPECT_GE(record().fountainNearest, kFountainCollider);
    // The walk ends beyond the fountain, seen from where it began.
    EXPECT_LT(record().afterTapWalk.y(), kFountain.y() - kFountainCollider / 2);
}

TEST_F(WorldMapRoad, ThePurseGivesFiftyOnceAndIsGone) {
    const std::vector<std::string>& shown = record().statusAfterPurse;
    EXPECT_NE(std::find(shown.begin(), shown.end(), "✦50"), shown.end());
    EXPECT_EQ(record().earnedToasts, 1);
    EXPECT_TRUE(record().purseGone);
}

TEST_F(WorldMapRoad, MirelaStopsTalksAndOffersTwoChoicesBeforeTheScoutIsBeaten) {
    EXPECT_TRUE(record().mirelaStopped);
    EXPECT_FALSE(record().mirelaLine.isEmpty());
    EXPECT_EQ(record().mirelaBadges, (std::vector<int>{1, 2}));
    EXPECT_TRUE(record().mirelaTalkEnded);
}

TEST_F(WorldMapRoad, ExamineToastsTheFragmentsDescription) {
    EXPECT_EQ(record().examineSnack, QStringLiteral("A torn corner of an old survey map. The ink shows a coastline "
                                                    "that no longer looks quite like this."));
}

TEST_F(WorldMapRoad, TheStoreOpensWithoutDialogueAndTheBuyCostsEight) {
    EXPECT_TRUE(record().shopWithoutDialogue);
    const std::vector<std::string>& shown = record().statusAfterBuy;
    EXPECT_NE(std::find(shown.begin(), shown.end(), "✦42"), shown.end());
    EXPECT_FALSE(record().gainCaptionsAtShop.empty());
}

TEST_F(WorldMapRoad, TheDeckBuilderSavesTheRoadDeckAsTheActiveOne) {
    EXPECT_EQ(record().deckTilesClicked.size(), 5u);
    EXPECT_TRUE(record().deckSaveSnack);
    EXPECT_EQ(record().routesAfterDeckBack, (std::vector<std::string>{"/main-menu", "/world-map-test"}));
}

TEST_F(WorldMapRoad, TheDisenchantYieldsItsMaterialsAndTheChestTaughtItsRecipe) {
    EXPECT_EQ(record().disenchantSnack,
              QStringLiteral("Disenchanted Grave Footman \u2192 +1 Arcane Dust, +1 Void Essence"));
    EXPECT_EQ(record().craftRecipes, std::vector<std::string>{"Soul Tonic"});
}

// The number of a status segment that starts with the symbol ("✦42" → 42); none without one.
std::optional<double> worldRoadAmount(const std::vector<std::string>& status, const std::string& symbol) {
    for (const std::string& text : status) {
        if (text.rfind(symbol, 0) == 0) {
            try {
                return std::stod(text.substr(symbol.size()));
            } catch (const std::exception&) {
                return std::nullopt;
            }
        }
    }
    return std::nullopt;
}

TEST_F(WorldMapRoad, TheSoulAttackEndsAndTheStatusBarShowsItsHitPoints) {
    ASSERT_TRUE(record().soulOutcome == "survived" || record().soulOutcome == "died") << record().soulOutcome;
    const std::vector<std::string>& shown = record().statusAfterSoul;
    const auto has = [&](const std::string& text) {
        return std::find(shown.begin(), shown.end(), text) != shown.end();
    };
    if (record().soulOutcome == "died") {
        // A death: the game over, full hit points, and a tenth of the credits gone.
        EXPECT_TRUE(record().soulGameOverShown);
        EXPECT_TRUE(has("20/20"));
        const std::optional<double> before = worldRoadAmount(record().statusBeforeSoul, "✦");
        const std::optional<double> after = worldRoadAmount(shown, "✦");
        ASSERT_TRUE(before && after);
        EXPECT_NEAR(*after, *before * 0.9, 0.5);
        EXPECT_EQ(record().soulClosingLine, QStringLiteral("It slipped past us. Another night."));
    } else {
        EXPECT_TRUE(has(std::to_string(std::clamp<int64_t>(record().soulHp, 0, record().soulMaxHp)) + "/20"));
        EXPECT_EQ(record().soulClosingLine, QStringLiteral("The wisp is quiet again. Thank you."));
    }
}

TEST_F(WorldMapRoad, TheBellTurnsTheHourAndHaleWalksToHisPost) {
    const std::vector<std::string>& shown = record().statusAfterBell;
    EXPECT_NE(std::find(shown.begin(), shown.end(), "Day"), shown.end());
    EXPECT_NE(record().haleBefore, record().haleAfter);
}

TEST_F(WorldMapRoad, TheInnShowsBertaAndTheWayOutLandsAtTheSpawn) {
    EXPECT_EQ(record().innZone, "The Kindled Hearth");
    EXPECT_EQ(record().innPeople, std::vector<std::string>{"berta"});
    EXPECT_EQ(record().zoneAfterWayOut, "earth");
    EXPECT_EQ(record().afterWayOut, kCommonsSpawn);
}

TEST_F(WorldMapRoad, QuitLeavesTheMenuAloneWithTheWorldSaved) {
    EXPECT_EQ(record().routesAfterQuit, std::vector<std::string>{"/main-menu"});
    EXPECT_TRUE(record().saveKeyAfterQuit);
}

TEST_F(WorldMapRoad, AfterTheRestartTheWorldIsAsItWasLeftAtTheSpawn) {
    requireSecond();
    EXPECT_FALSE(record().secondArrivalShown);
    EXPECT_EQ(record().secondZone, "earth");
    EXPECT_EQ(record().secondPosition, kCommonsSpawn);
    EXPECT_FALSE(record().secondPurseShown);
    EXPECT_EQ(record().secondRead.status, record().lastRead.status);
    EXPECT_EQ(record().secondRead.inventory, record().lastRead.inventory);
    EXPECT_FALSE(record().lastRead.cards.empty());
    EXPECT_EQ(record().secondRead.cards, record().lastRead.cards);
    // The disenchant left materials, so the bar is not empty.
    EXPECT_FALSE(record().lastRead.materials.empty());
    EXPECT_EQ(record().secondRead.materials, record().lastRead.materials);
    EXPECT_EQ(record().secondRead.confidants, record().lastRead.confidants);
    const std::vector<std::string>& shown = record().secondRead.status;
    EXPECT_NE(std::find(shown.begin(), shown.end(), "Day"), shown.end());
    const std::vector<std::string>& ranks = record().secondRead.confidants;
    EXPECT_NE(std::find_if(ranks.begin(), ranks.end(),
                           [](const std::string& rank) {
                               return rank.rfind("Mirela", 0) == 0 && rank.find("Rank 1/10") != std::string::npos;
                           }),
              ranks.end());
}

TEST_F(WorldMapRoad, NeitherProgramLogsAFailure) {
    EXPECT_EQ(worldRoadProblems(record().console), std::vector<std::string>{});
    EXPECT_EQ(worldRoadProblems(record().secondConsole), std::vector<std::string>{});
}

TEST_F(WorldMapRoad, Pictures) {
    // The Commons at Dawn: the sky's top centre is the Dawn palette's top under the sky shade,
    // and the status bar stands on its dark pill.
    const QImage& arrival = record().arrivalShot;
    ASSERT_FALSE(arrival.isNull());
    // Above the status bar, which stands at the top centre.
    const QPoint skyTop(arrival.width() / 2, 4);
    const double horizon = 0.3 * arrival.height();
    EXPECT_LT(test::colorDistance(arrival.pixelColor(skyTop), worldRoadUnderShades(QColor(QRgb(0xF4C6B0)), 4, horizon)),
              12)
        << test::describePixel(arrival, skyTop);
    const QPoint pill = record().statusRect.topLeft() + QPoint(6, record().statusRect.height() / 2);
    EXPECT_LT(arrival.pixelColor(pill).lightness(), 90) << test::describePixel(arrival, pill);
    // Mirela's line: its panel, and the ground around it as bright as without a dialogue.
    const QImage& line = record().mirelaShot;
    ASSERT_FALSE(line.isNull());
    const QPoint panel = record().mirelaBoxRect.center();
    EXPECT_LT(line.pixelColor(panel).lightness(), 110) << test::describePixel(line, panel);
    const QPoint ground(line.width() / 2, record().mirelaBoxRect.top() - 40);
    EXPECT_GT(line.pixelColor(ground).lightness(), 60) << test::describePixel(line, ground);
    // The shop darkens the ground behind it by about half (its barrier is black at 55 %).
    const QImage& shop = record().shopShot;
    ASSERT_FALSE(shop.isNull());
    const QPoint behind(shop.width() * 15 / 100, shop.height() * 80 / 100);
    EXPECT_LT(shop.pixelColor(behind).lightness(), arrival.pixelColor(behind).lightness() * 0.6)
        << test::describePixel(shop, behind) << " against " << test::describePixel(arrival, behind);
    // After the bell the sky's top is Day's blue.
    const QImage& bell = record().bellShot;
    ASSERT_FALSE(bell.isNull());
    EXPECT_LT(test::colorDistance(bell.pixelColor(skyTop), worldRoadUnderShades(QColor(QRgb(0x8EC8F0)), 4, horizon)),
              12)
        << test::describePixel(bell, skyTop);
}

TEST_F(WorldMapRoad, AfterTheRestartTheChestIsDrawnOpenWhereTheClosedOneStood) {
    requireSecond();
    const QImage& closed = record().chestClosedShot;
    const QImage& open = record().restartChestShot;
    ASSERT_FALSE(closed.isNull());
    ASSERT_FALSE(open.isNull());
    const QRect before = record().chestClosedBox;
    const QRect after = record().restartChestBox;
    ASSERT_TRUE(before.isValid() && after.isValid());
    // A point of the chest's box, as a share of its width from the left and of its height up from
    // its foot.
    const auto at = [](const QRect& box, double across, double up) {
        return QPoint(box.left() + static_cast<int>(std::lround(across * box.width())),
                      box.bottom() - static_cast<int>(std::lround(up * box.height())));
    };
    // The closed chest's golden latch; in the open one that spot is its dark inside.
    const QPoint latchBefore = at(before, 0.5, 0.42);
    const QPoint latchAfter = at(after, 0.5, 0.42);
    const QColor latch = closed.pixelColor(latchBefore);
    EXPECT_GT(latch.lightness(), 110) << test::describePixel(closed, latchBefore);
    EXPECT_GT(latch.red(), latch.blue() + 50) << test::describePixel(closed, latchBefore);
    EXPECT_LT(open.pixelColor(latchAfter).lightness(), 60) << test::describePixel(open, latchAfter);
    // Under the closed lid's edge the open chest shows the gap between its raised lid and its body.
    const QPoint lidBefore = at(before, 0.2, 0.63);
    const QPoint lidAfter = at(after, 0.2, 0.63);
    EXPECT_GT(test::colorDistance(closed.pixelColor(lidBefore), open.pixelColor(lidAfter)), 25)
        << test::describePixel(closed, lidBefore) << " against " << test::describePixel(open, lidAfter);
}

// Brannoc's duel (step 9 of the day), in a program of its own that plays the day up to it and
// through his closing lines and the green's event after them. The shared person neither moves its
// units nor chases the computer's, so a match against the scout's whole deck ended once the
// person's twenty cards had run out (turn 20 at every seed tried) and the victory branch never
// ran; the road's deck pair (practiceDeckPair) leaves the scout four cards, and his champion
// wears down by turn 6: the result card's VICTORY, his "duel_win" line and the event follow on
// every run. The row takes some 130 s on the wall under the sanitizers (the match some 20 s).
// Played inside the day it failed four runs of six: the game over puts the player at the spawn,
// and the later tap walks from there ran past a lamp whose thin collider the walk got wedged
// against. The duel still keeps a row of its own, which the test runner starts beside the day.
class WorldMapDuelRoad : public ::testing::Test {
protected:
    const WorldRoadRecord& record() { return worldDuelRoad(); }
    void SetUp() override { ASSERT_TRUE(record().failure.empty()) << record().failure; }
};

TEST_F(WorldMapDuelRoad, BrannocsDuelIsPlayedToItsEndAndHisLineFollowsItsOutcome) {
    // He asks first, and the person may decline.
    EXPECT_EQ(record().brannocOptions, (std::vector<QString>{QStringLiteral("Cards out."), QStringLiteral("Not now")}));
    EXPECT_EQ(record().routesAtDuel, (std::vector<std::string>{"/main-menu", "/world-map-test", "/debug-gameplay"}));
    const test::MatchPlayRecord& match = record().duelMatch;
    ASSERT_TRUE(match.reachedGameOver);
    ASSERT_TRUE(match.winnerText.has_value());
    EXPECT_GT(record().duelPersonUnits, 0) << "the person put none of its cards on the board";
    // The deck pair gives the person the match at every seed: the result card, not the game over.
    ASSERT_EQ(match.winner, Player::player1) << match.reason.value_or("no reason");
    EXPECT_FALSE(record().duelGameOverShown);
    ASSERT_TRUE(record().duelCardShown);
    EXPECT_EQ(record().duelTitle, QStringLiteral("VICTORY"));
    EXPECT_EQ(record().duelExp, QStringLiteral("+50 EXP"));
    EXPECT_EQ(record().brannocClosingId, "duel_win");
    EXPECT_EQ(record().brannocClosingLine,
              QStringLiteral("Well fought. I'll tell them at the academy you're worth the trouble."));
    EXPECT_EQ(record().scoutBeatenLines,
              (std::vector<QString>{QStringLiteral("I saw that! Brannoc hasn't lost at the post since spring."),
                                    QStringLiteral("Brannoc nods at you from across the green.")}));
    // A victory pays the scout's twenty credits.
    const std::optional<double> before = worldRoadAmount(record().statusBeforeDuel, "✦");
    const std::optional<double> after = worldRoadAmount(record().statusAfterDuel, "✦");
    ASSERT_TRUE(before && after);
    EXPECT_EQ(*after, *before + 20);
}

TEST_F(WorldMapDuelRoad, TheResultCardsBorderShowsTheOutcome) {
    // Its border light green after the victory.
    ASSERT_TRUE(record().duelCardShown);
    ASSERT_EQ(record().duelTitle, QStringLiteral("VICTORY"));
    const QImage& duel = record().duelResultShot;
    ASSERT_FALSE(duel.isNull());
    const QRect card = record().duelCardRect;
    for (const QPoint border : {QPoint(card.left(), card.center().y()), QPoint(card.right(), card.center().y())}) {
        const QColor pixel = duel.pixelColor(border);
        EXPECT_GT(pixel.green(), pixel.red() + 20) << test::describePixel(duel, border);
        EXPECT_GT(pixel.green(), pixel.blue() + 40) << test::describePixel(duel, border);
    }
}

TEST_F(WorldMapDuelRoad, TheDuelLogsNoFailure) {
    EXPECT_EQ(worldRoadProblems(record().console), std::vector<std::string>{});
}

// The first steps in the real window of a real display, up to Mirela's line (scripts/world-shot.sh).
TEST(WorldMapRealWindow, GrabsTheCommonsWithMirelaInView) {
    const QString file = qEnvironmentVariable("ZD_REAL_WINDOW_SHOT");
    if (file.isEmpty()) {
        GTEST_SKIP() << "set ZD_REAL_WINDOW_SHOT (scripts/world-shot.sh does)";
    }
    QTemporaryDir folder;
    WorldRoadRecord record;
    {
        const WorldRoadDataFolder data(folder.path());
        WorldRoadRun run(false, record);
        run.grabScreenAtMirela(QSize(1920, 1080), file);
        run.run();
    }
    EXPECT_EQ(record.failure.rfind("stopped at Mirela's line", 0), 0u) << record.failure;
    const QImage shot(file);
    ASSERT_FALSE(shot.isNull());
    EXPECT_EQ(shot.size(), QSize(1920, 1080));
}

// The program after the restart: it runs only when the first program starts it.
TEST(WorldMapRoadSecondProgram, ReadsTheSavedWorld) {
    const QByteArray data = qgetenv(kWorldSecondDataEnv);
    const QByteArray recordFile = qgetenv(kWorldSecondRecordEnv);
    if (data.isEmpty() || recordFile.isEmpty()) {
        GTEST_SKIP() << "started by WorldMapRoad only";
    }
    setLocalDataFolderOverride(data.toStdString());
    WorldRoadRecord record;
    {
        WorldRoadRun run(true, record);
        run.run();
    }
    const QString shot = QDir(QString::fromUtf8(data)).filePath(QStringLiteral("world_road_restart.png"));
    if (!record.restartShot.isNull()) {
        record.restartShot.save(shot);
    }
    const QString chestShot = QDir(QString::fromUtf8(data)).filePath(QStringLiteral("world_road_restart_chest.png"));
    if (!record.restartChestShot.isNull()) {
        record.restartChestShot.save(chestShot);
    }
    const nlohmann::json json = {{"failure", record.secondFailure},
                                 {"wallSeconds", record.secondWallSeconds},
                                 {"arrivalShown", record.secondArrivalShown},
                                 {"zone", record.secondZone},
                                 {"x", record.secondPosition.x()},
                                 {"y", record.secondPosition.y()},
                                 {"purseShown", record.secondPurseShown},
                                 {"read", record.secondRead.toJson()},
                                 {"console", record.secondConsole},
                                 {"shot", shot.toStdString()},
                                 {"chestShot", chestShot.toStdString()},
                                 {"chestBox", worldRoadRectJson(record.restartChestBox)}};
    QFile file(QString::fromUtf8(recordFile));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray::fromStdString(json.dump()));
}

} // namespace
} // namespace zd
