// A person's road through the soul attack test screen with the keyboard and the mouse: from the
// main menu's developer section to a won rhythm drill, a death, an abort, a run kept alive by
// revives, the guards on launching while a run is up, a replay, and back to the menu.
//
// The program starts as its entry starts it, offscreen at 1280 × 800 in a debug build mode and at
// time scale 0, with the frame ticker on a manual clock: frames of 16 ms while an attack runs,
// coarser ones elsewhere. Every input is a mouse press and release at a window point or a key
// press and release delivered to the window. The person reads only what is shown (and knows the
// drill's notes from its file, as a player who has learnt it would); no operation of the
// simulation, the launcher or a widget is called. The whole road runs once per process; the tests
// below read what it recorded.

#include "navigation/navigator.h"
#include "platform/asset_bundle.h"
#include "platform/async.h"
#include "platform/json_text.h"
#include "platform/log.h"
#include "screens/debug/soul_attack_test_screen.h"
#include "screens/my_app.h"
#include "screens/soul/soul_attack_overlay.h"
#include "screens/start_up.h"
#include "services/soul_attack_library.h"
#include "support/coarse_frames.h"
#include "support/loopback_port.h"
#include "support/manual_clock.h"
#include "support/test_support.h"
#include "support/ui_driver.h"
#include "widgets/ticker.h"
#include "widgets/widget_test_support.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QScreen>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace zd {
namespace {

using test::clickableNamed;
using test::clickNamed;

// The longest the road may take on the wall clock: a guard against a stall, not a speed check.
constexpr auto kSoulRoadWallLimit = std::chrono::seconds(240);
constexpr int kSoulRoadFrameMs = 16;
// While an attack plays and no key is due, the window is painted on every sixth frame only, as on
// a display that drops frames: the simulation still steps every 16 ms, and a key still lands on
// the frame it is due on (the event loop turns there), but a painted frame costs far more than a
// simulated one in an instrumented build.
constexpr int kSoulRoadPaintEvery = 6;
constexpr int kSoulRoadCoarseMs = 100;
// The layer's fade-in before the simulation starts, as a player sees it.
constexpr int kSoulRoadFadeMs = 600;

// One result card as the screen showed it.
struct SoulRoadCard {
    QString text;
    QColor border;
};

struct SoulRoadRecord {
    bool ran = false;
    std::string failure;
    double wallSeconds = 0;
    std::vector<QString> tiles;
    std::vector<QString> subtitles;
    std::vector<QString> expectedTiles;
    std::vector<QString> expectedSubtitles;
    int sparkleTiles = 0;
    int tilesInSight = 0;
    int notesTapped = 0;
    std::optional<SoulRoadCard> win, death, abort, revive, replay;
    bool escapeLeftScreen = false;
    bool keysAfterRunLeftCard = false;
    bool focusOnBackAfterRun = false;
    bool launchDuringRunChanged = false;
    bool replayDuringRunChanged = false;
    QString fieldsBefore, fieldsAfter;
    QString focusBefore, focusAfter;
    bool badgeSeen = false;
    std::vector<std::string> routesAfterBack;
    bool layerLeftOver = true;
    bool menuTakesClicks = false;
    std::vector<std::string> console;
    QImage listShot, fadeShot, fullShot, notesShot, hitShot, galleryShot, lastFrames;
};

QColor soulRoadBorder(const QImage& shot, const QRect& card) {
    // The most saturated pixel of the card's left border column, half way down and near it.
    QColor best;
    for (int x = card.left(); x < card.left() + 4; ++x) {
        for (int y = card.center().y() - 6; y <= card.center().y() + 6; ++y) {
            const QColor c = shot.pixelColor(x, y);
            if (!best.isValid() || c.hsvSaturation() * c.value() > best.hsvSaturation() * best.value()) {
                best = c;
            }
        }
    }
    return best;
}

class SoulRoadRun {
public:
    explicit SoulRoadRun(SoulRoadRecord& record) : m_record(record), m_log(false) {}

    // Plays at this size and stops in the middle of the drill, grabbing the screen itself into the
    // file (a real display's picture of the real window).
    void grabScreenMidDrill(QSize size, QString file) {
        m_size = size;
        m_screenShot = std::move(file);
    }
    ~SoulRoadRun() { Ticker::instance().useRealTime(); }

    void run() {
        QElapsedTimer wall;
        wall.start();
        m_wall.start();
        m_record.ran = true;
        setTimeScale(0);
        MyApp::applyTheme(*qApp);
        Ticker::instance().useTimeSource(m_clock, [this] { return m_clock.now(); });
        coarse();
        StartUpOptions options;
        options.appMode = "debug";
        options.managementPort = test::freeLoopbackPort();
        test::runTask(startUp(&m_window, options), std::chrono::seconds(120));
        m_window.resize(m_size);
        m_window.show();
        m_window.activateWindow();
        road();
        m_record.console = m_log.lines();
        m_record.wallSeconds = static_cast<double>(wall.elapsed()) / 1000.0;
    }

private:
    // --- Time ---
    void coarse() {
        Ticker::instance().setFrameIntervalMs(kSoulRoadCoarseMs);
        m_clock.setLongestStepMs(kSoulRoadCoarseMs);
    }
    void fine() {
        Ticker::instance().setFrameIntervalMs(kSoulRoadFrameMs);
        m_clock.setLongestStepMs(kSoulRoadFrameMs);
    }
    void step(int ms = 50) { m_clock.advance(ms); }
    // Plays ms of an attack in 16-ms frames, the event loop turned (and the window painted) at the
    // last frame of every kSoulRoadPaintEvery, and always at the last one.
    void play(int64_t ms) {
        while (ms > 0) {
            const int64_t chunk = std::min<int64_t>(ms, int64_t{kSoulRoadFrameMs} * kSoulRoadPaintEvery);
            if (chunk > kSoulRoadFrameMs) {
                m_clock.advanceWithoutEvents(chunk - kSoulRoadFrameMs);
            }
            m_clock.advance(std::min<int64_t>(chunk, kSoulRoadFrameMs));
            ms -= chunk;
        }
    }
    // Plays on to the frame nearest the time at, on the clock.
    void playUntil(int64_t at) {
        const int64_t ahead = at - kSoulRoadFrameMs / 2 - m_clock.now();
        if (ahead > 0) {
            play((ahead + kSoulRoadFrameMs - 1) / kSoulRoadFrameMs * kSoulRoadFrameMs);
        }
    }
    bool stepUntil(const std::function<bool()>& done, int limitMs = 10000, int stepMs = 50) {
        for (int waited = 0; waited <= limitMs; waited += stepMs) {
            if (done() || outOfTime()) {
                return done();
            }
            step(stepMs);
        }
        return done();
    }
    bool outOfTime() const { return m_wall.elapsed() > std::chrono::milliseconds(kSoulRoadWallLimit).count(); }
    void fail(const std::string& why) {
        if (m_record.failure.empty()) {
            m_record.failure = why;
            test::saveShot(test::grabWindow(&m_window), "soul_road_last_grab");
        }
    }

    std::vector<std::string> routes() const {
        Navigator* nav = m_window.findChild<Navigator*>();
        return nav ? nav->routeNames() : std::vector<std::string>{};
    }
    SoulAttackOverlay* layer() const {
        for (SoulAttackOverlay* overlay : m_window.findChildren<SoulAttackOverlay*>()) {
            if (overlay->isVisible()) {
                return overlay;
            }
        }
        return nullptr;
    }
    QWidget* shownNamed(const char* objectName) const {
        for (QWidget* widget : m_window.findChildren<QWidget*>(objectName)) {
            if (widget->isVisible()) {
                return widget;
            }
        }
        return nullptr;
    }
    QString cardText() const {
        QWidget* card = shownNamed("resultCard");
        QLabel* text = card ? card->findChild<QLabel*>("resultText") : nullptr;
        return text ? text->text() : QString();
    }
    SoulRoadCard readCard() {
        SoulRoadCard card;
        card.text = cardText();
        if (QWidget* shown = shownNamed("resultCard")) {
            const QRect frame(shown->mapTo(&m_window, QPoint(0, 0)), shown->size());
            card.border = soulRoadBorder(test::grabWindow(&m_window), frame);
        }
        return card;
    }
    QString fieldsText() const {
        QString out;
        for (const char* name : {"Start HP", "Seed"}) {
            for (QWidget* widget : test::shownWidgetsNamed(name)) {
                if (auto* field = qobject_cast<QLineEdit*>(widget)) {
                    out += field->text() + "|";
                }
            }
        }
        return out;
    }

    // What holds the keyboard focus, as its accessible name (a focused field or button shows it).
    static QString focusName() {
        QWidget* focused = QApplication::focusWidget();
        return focused ? QStringLiteral("focus on ") + focused->accessibleName() : QStringLiteral("no focus");
    }

    // Launches the named attack and waits for its layer to be up; false (with a failure) if not.
    bool launch(const QString& name) {
        const QString button = QStringLiteral("Launch ") + name;
        if (!stepUntil([&] { return clickableNamed(button) != nullptr; }) || !clickNamed(button)) {
            fail("no \"" + button.toStdString() + "\" to click");
            return false;
        }
        fine();
        if (!stepUntil([&] { return layer() != nullptr; }, 3000, kSoulRoadFrameMs)) {
            fail(name.toStdString() + " did not come up");
            return false;
        }
        m_launchedAt = m_clock.now();
        return true;
    }
    // Frames go on until the layer has gone and the card has changed; the last frames are kept.
    bool awaitCard(const QString& before, int limitMs, bool keepLastFrames = false) {
        int turn = 0;
        const auto ended = [&] {
            if (layer() != nullptr) {
                // A grab repaints the whole window: every other turn of the loop is enough.
                if (keepLastFrames && ++turn % 2 == 0) {
                    m_record.lastFrames = test::grabWindow(&m_window);
                }
                return false;
            }
            return cardText() != before && !cardText().isEmpty();
        };
        bool done = ended();
        for (int waited = 0; !done && waited <= limitMs && !outOfTime();
             waited += kSoulRoadFrameMs * kSoulRoadPaintEvery) {
            play(kSoulRoadFrameMs * kSoulRoadPaintEvery);
            done = ended();
        }
        coarse();
        step(200);
        if (!done) {
            fail("the run did not end with a card (it showed \"" + cardText().toStdString() + "\", fields " +
                 fieldsText().toStdString() + ")");
        }
        return done;
    }

    // --- The road ---
    void road() {
        if (!stepUntil([&] { return routes() == std::vector<std::string>{"/splash"}; })) {
            return fail("the program did not open on the splash");
        }
        // The splash takes a click once it is ready.
        if (!test::passSplash(
                m_clock, m_window, [&](int ms) { step(ms); },
                [&](const std::function<bool()>& done) { return stepUntil(done); },
                [&] { return routes() == std::vector<std::string>{"/main-menu"}; })) {
            return fail("the splash did not give way to the main menu");
        }
        if (!stepUntil([] { return clickableNamed("Soul Attack Test") != nullptr; }) ||
            !clickNamed("Soul Attack Test")) {
            return fail("no \"Soul Attack Test\" entry in the menu");
        }
        if (!stepUntil([&] { return routes().size() == 2 && routes().back() == "/soul-attack-test"; })) {
            return fail("the entry did not open the soul attack test screen");
        }
        readList();
        if (!m_record.failure.empty()) {
            return;
        }
        playDrill();
        if (!m_screenShot.isEmpty()) {
            return;
        }
        if (m_record.failure.empty()) {
            dieInTheGallery();
        }
        if (m_record.failure.empty()) {
            abortTheApple();
        }
        if (m_record.failure.empty()) {
            reviveInTheGallery();
        }
        if (m_record.failure.empty()) {
            guardAndReplay();
        }
        if (m_record.failure.empty()) {
            goBack();
        }
    }

    void readList() {
        const std::vector<std::string> ids = test::runTask(SoulAttackLibrary::ids());
        for (const std::string& id : ids) {
            if (const auto def = test::runTask(SoulAttackLibrary::load(id))) {
                m_record.expectedTiles.push_back(QStringLiteral("tile:") + QString::fromStdString(def->id));
                m_record.expectedSubtitles.push_back(SoulAttackTestScreen::tileSubtitle(*def));
            }
        }
        if (!stepUntil([&] {
                return static_cast<std::size_t>(test::shownWidgetsWhere([](const QString& n) {
                                                    return n.startsWith("tile:");
                                                }).size()) == m_record.expectedTiles.size();
            })) {
            return fail("the list did not show every attack");
        }
        step(300);
        m_record.listShot = test::grabWindow(&m_window);
        test::saveShot(m_record.listShot, "soul_road_list");
        std::vector<QWidget*> tiles = test::shownWidgetsWhere([](const QString& n) { return n.startsWith("tile:"); });
        std::sort(tiles.begin(), tiles.end(), [&](QWidget* a, QWidget* b) {
            return a->mapTo(&m_window, QPoint()).y() < b->mapTo(&m_window, QPoint()).y();
        });
        for (QWidget* tile : tiles) {
            m_record.tiles.push_back(tile->accessibleName());
            const QLabel* subtitle = tile->findChild<QLabel*>("subtitle");
            m_record.subtitles.push_back(subtitle ? subtitle->text() : QString());
            const QRect frame(tile->mapTo(&m_window, QPoint()), tile->size());
            if (!m_window.rect().contains(frame)) {
                continue;
            }
            const int gold = test::countPixels(m_record.listShot, frame, [](QColor c) {
                return c.red() > 200 && c.green() > 170 && c.blue() < 150 && c.red() > c.blue() + 70;
            });
            ++m_record.tilesInSight;
            m_record.sparkleTiles += gold >= 12 ? 1 : 0;
        }
    }

    // The drill as a player who has learnt it: its notes, read from its file.
    std::vector<std::pair<int, int>> drillTaps() const {
        std::vector<std::pair<int, int>> taps;
        const auto text = AssetBundle::instance().loadString("assets/soul_attacks/sandbox/rhythm_drill.json");
        if (!text) {
            return taps;
        }
        const nlohmann::ordered_json drill = parseJsonText(*text, "rhythm_drill.json");
        double phaseStart = 0;
        for (const auto& phase : drill["phases"]) {
            for (const auto& note : phase["notes"]) {
                const std::string lane = note["lane"].get<std::string>();
                const int key = lane == "left"    ? Qt::Key_Left
                                : lane == "right" ? Qt::Key_Right
                                : lane == "jump"  ? Qt::Key_Space
                                                  : Qt::Key_Down;
                taps.emplace_back(static_cast<int>(std::lround((phaseStart + note["atSec"].get<double>()) * 1000)),
                                  key);
            }
            phaseStart += phase["durationSec"].get<double>();
        }
        std::sort(taps.begin(), taps.end());
        return taps;
    }

    void playDrill() {
        m_record.fieldsBefore = fieldsText();
        const std::vector<std::pair<int, int>> taps = drillTaps();
        if (taps.size() != 40) {
            return fail("the drill's file does not hold its 40 notes");
        }
        const QString before = cardText();
        if (!launch("Rhythm Drill")) {
            return;
        }
        m_record.focusBefore = focusName();
        // Half way through the fade-in.
        m_clock.advance(kSoulRoadFadeMs / 2);
        m_record.fadeShot = test::grabWindow(&m_window);
        test::saveShot(m_record.fadeShot, "soul_road_fade_in");
        m_clock.advance(kSoulRoadFadeMs / 2 + 400);
        m_record.fullShot = test::grabWindow(&m_window);
        // The simulation starts on the frame after the fade: one frame past the fade's end.
        const int64_t simStart = m_launchedAt + kSoulRoadFadeMs + kSoulRoadFrameMs;
        for (const auto& [atMs, key] : taps) {
            if (outOfTime()) {
                return fail("the drill ran past the time limit");
            }
            playUntil(simStart + atMs);
            if (!m_screenShot.isEmpty() && atMs > 20000) {
                QApplication::primaryScreen()->grabWindow(0).save(m_screenShot);
                return fail("stopped mid-drill for the screen grab");
            }
            if (m_record.notesShot.isNull() && atMs > 17000) {
                m_record.notesShot = test::grabWindow(&m_window);
                test::saveShot(m_record.notesShot, "soul_road_drill_notes");
            }
            test::tapKey(&m_window, key);
            ++m_record.notesTapped;
            if (m_record.hitShot.isNull() && atMs > 17000) {
                m_clock.advance(2 * kSoulRoadFrameMs);
                m_record.hitShot = test::grabWindow(&m_window);
                test::saveShot(m_record.hitShot, "soul_road_drill_hit");
            }
        }
        if (awaitCard(before, 20000)) {
            m_record.win = readCard();
            m_record.fieldsAfter = fieldsText();
            m_record.focusAfter = focusName();
            mark("drill won");
            test::saveShot(test::grabWindow(&m_window), "soul_road_card_won");
        }
    }

    void mark(const char* step) {
        std::printf("[soul road] %s at %.1f s wall, fields %s, %s\n", step, m_wall.elapsed() / 1000.0,
                    fieldsText().toStdString().c_str(), focusName().toStdString().c_str());
    }

    void dieInTheGallery() {
        mark("death");
        if (!test::typeInto("Start HP", "1")) {
            return fail("the Start HP field cannot be typed into");
        }
        const QString before = cardText();
        if (!launch("Pattern Gallery")) {
            return;
        }
        if (awaitCard(before, 30000)) {
            m_record.death = readCard();
            test::saveShot(test::grabWindow(&m_window), "soul_road_card_died");
        }
    }

    void abortTheApple() {
        mark("abort");
        if (!test::typeInto("Start HP", "20")) {
            return fail("the Start HP field cannot be typed into");
        }
        const QString before = cardText();
        if (!launch("Apple of Discord")) {
            return;
        }
        m_clock.advance(kSoulRoadFadeMs + 100);
        for (const int key : {Qt::Key_Left, Qt::Key_Up, Qt::Key_Right, Qt::Key_Down}) {
            test::holdKeyFor(&m_window, key, 500, m_clock);
        }
        test::tapKey(&m_window, Qt::Key_Escape);
        if (awaitCard(before, 5000)) {
            m_record.abort = readCard();
            m_record.escapeLeftScreen = routes().back() != "/soul-attack-test";
            // The fire and jump keys once the run is over press nothing of the page: neither at
            // once nor a little later.
            const QString card = cardText();
            for (const int key : {Qt::Key_Space, Qt::Key_Return, Qt::Key_Space}) {
                test::tapKey(&m_window, key);
                step(300);
            }
            m_record.keysAfterRunLeftCard = routes().back() != "/soul-attack-test" || cardText() != card;
            const QWidget* focused = QApplication::focusWidget();
            m_record.focusOnBackAfterRun = focused != nullptr && focused->accessibleName() == "Back to main menu";
            test::saveShot(test::grabWindow(&m_window), "soul_road_card_aborted");
        }
    }

    void reviveInTheGallery() {
        mark("revive");
        if (!clickNamed("Revive on death")) {
            return fail("the revive switch cannot be clicked");
        }
        step(200);
        if (!test::typeInto("Start HP", "1")) {
            return fail("the Start HP field cannot be typed into");
        }
        const QString before = cardText();
        if (!launch("Pattern Gallery")) {
            return;
        }
        // The heart arena with bullets, mid-way through the radial bursts.
        play(kSoulRoadFadeMs + 14000);
        m_record.galleryShot = test::grabWindow(&m_window);
        test::saveShot(m_record.galleryShot, "soul_road_gallery");
        // The badge stands at the top left while the run goes on.
        m_record.badgeSeen = test::countPixels(m_record.galleryShot, QRect(18, 18, 200, 24), [](QColor c) {
                                 return c.red() > 150 && c.green() > 120 && c.blue() < c.green() - 30;
                             }) > 3000;
        if (awaitCard(before, 30000, true)) {
            m_record.revive = readCard();
            test::saveShot(m_record.lastFrames, "soul_road_revive_last_frames");
            test::saveShot(test::grabWindow(&m_window), "soul_road_card_revived");
        }
    }

    void guardAndReplay() {
        mark("guards");
        // Back to a plain run, so Pattern Gallery ends as the death it was.
        if (!clickNamed("Revive on death")) {
            return fail("the revive switch cannot be clicked again");
        }
        step(200);
        const QString before = cardText();
        if (!launch("Shooter Drill")) {
            return;
        }
        m_clock.advance(kSoulRoadFadeMs + 200);
        const auto tilesNow = [&] {
            return test::shownWidgetsWhere([](const QString& n) { return n.startsWith("tile:"); }).size();
        };
        const std::size_t tiles = tilesNow();
        SoulAttackOverlay* running = layer();
        // Clicks where the other tile's Launch and the Replay button are, under the layer.
        for (const char* name : {"Launch Rhythm Drill", "Replay"}) {
            const std::vector<QWidget*> found = test::shownWidgetsNamed(name);
            if (!found.empty()) {
                QWidget* target = found.front();
                test::clickWindowAt(&m_window, target->mapTo(&m_window, target->rect().center()));
            }
            step(kSoulRoadFrameMs * 4);
            const bool changed = layer() != running || tilesNow() != tiles;
            (std::string(name) == "Replay" ? m_record.replayDuringRunChanged : m_record.launchDuringRunChanged) =
                changed;
        }
        test::tapKey(&m_window, Qt::Key_Escape);
        if (!awaitCard(before, 5000)) {
            return;
        }
        // Replay runs the last launched attack again: here the Shooter Drill, so launch the
        // gallery to die once more and replay that.
        const QString afterShooter = cardText();
        if (!launch("Pattern Gallery")) {
            return;
        }
        if (!awaitCard(afterShooter, 30000)) {
            return;
        }
        const QString died = cardText();
        if (!clickNamed("Replay")) {
            return fail("Replay cannot be clicked after the death");
        }
        fine();
        if (!stepUntil([&] { return layer() != nullptr; }, 3000, kSoulRoadFrameMs)) {
            return fail("Replay did not bring the gallery up again");
        }
        m_clock.advance(kSoulRoadFadeMs + 500);
        test::tapKey(&m_window, Qt::Key_Escape);
        (void)died;
        if (awaitCard(died, 5000)) {
            m_record.replay = readCard();
        }
    }

    void goBack() {
        if (!clickNamed("Back to main menu")) {
            return fail("the back button cannot be clicked");
        }
        stepUntil([&] { return routes() == std::vector<std::string>{"/main-menu"}; });
        step(500);
        m_record.routesAfterBack = routes();
        m_record.layerLeftOver = layer() != nullptr;
        m_record.menuTakesClicks = clickableNamed("Soul Attack Test") != nullptr;
    }

    QSize m_size{1280, 800};
    QString m_screenShot;
    SoulRoadRecord& m_record;
    test::ManualClock m_clock;
    QMainWindow m_window;
    LogCapture m_log;
    QElapsedTimer m_wall;
    int64_t m_launchedAt = 0;
};

const SoulRoadRecord& soulRoad() {
    static SoulRoadRecord record;
    if (!record.ran) {
        SoulRoadRun run(record);
        run.run();
        std::printf("[soul road] wall time %.1f s\n", record.wallSeconds);
    }
    return record;
}

bool soulRoadGreen(QColor c) { return c.green() > c.red() + 30 && c.green() > c.blue() + 20; }
bool soulRoadRed(QColor c) { return c.red() > c.green() + 50 && c.red() > c.blue() + 30; }
bool soulRoadOrange(QColor c) {
    return c.hsvHue() >= 15 && c.hsvHue() <= 36 && c.hsvSaturation() > 120 && c.value() > 140;
}
bool soulRoadGold(QColor c) {
    return c.red() > 150 && c.green() > 120 && c.green() > c.red() - 40 && c.blue() < c.green() - 30;
}
// The club lanes' left and right notes (a pale blue).
bool soulRoadNoteBlue(QColor c) { return c.blue() > 230 && c.green() > 190 && c.red() < 170; }
// The hit-zone ring's thin gold, dimmer than the suit at its centre.
bool soulRoadRingGold(QColor c) {
    return c.red() > c.blue() + 30 && c.green() > c.blue() + 10 && c.red() > 110 && c.red() < 215 &&
           c.red() - c.green() < 45;
}
// The gallery's bullets: white cores with a pink cast.
bool soulRoadBullet(QColor c) { return c.red() > 240 && c.blue() > 240 && c.green() < c.red() - 4; }
bool soulRoadWhite(QColor c) {
    return std::min({c.red(), c.green(), c.blue()}) > 225 &&
           std::max({c.red(), c.green(), c.blue()}) - std::min({c.red(), c.green(), c.blue()}) < 25;
}
bool soulRoadDark(QColor c) { return c.red() + c.green() + c.blue() < 150; }

class SoulAttackRoad : public ::testing::Test {
protected:
    const SoulRoadRecord& record() { return soulRoad(); }
    void SetUp() override { ASSERT_TRUE(record().failure.empty()) << record().failure; }
};

TEST_F(SoulAttackRoad, TheMenuOpensTheListOfEveryShippedAttackInIdOrder) {
    EXPECT_EQ(record().tiles, record().expectedTiles);
    EXPECT_EQ(record().subtitles, record().expectedSubtitles);
    EXPECT_GE(record().expectedTiles.size(), 7u);
    ASSERT_FALSE(record().listShot.isNull());
    EXPECT_GE(record().tilesInSight, 5);
    EXPECT_EQ(record().sparkleTiles, record().tilesInSight) << "gold sparkles on every tile in sight";
}

TEST_F(SoulAttackRoad, TheRhythmDrillIsWonByAnsweringEveryNoteOnTheKeys) {
    EXPECT_EQ(record().notesTapped, 40);
    ASSERT_TRUE(record().win.has_value());
    EXPECT_TRUE(record().win->text.startsWith("SURVIVED — sandbox/rhythm_drill")) << record().win->text.toStdString();
    EXPECT_TRUE(record().win->text.contains("hits: 0 · damage: 0")) << record().win->text.toStdString();
    EXPECT_TRUE(record().win->text.contains("hp left: 20")) << record().win->text.toStdString();
    EXPECT_TRUE(soulRoadGreen(record().win->border)) << record().win->border.name().toStdString();
    EXPECT_EQ(record().fieldsAfter, record().fieldsBefore) << "no steering key reached the fields";
    EXPECT_EQ(record().focusAfter, record().focusBefore) << "nor moved the focus";
}

TEST_F(SoulAttackRoad, TheFadeInShowsTheVeilAndTheDrillItsNotes) {
    ASSERT_FALSE(record().fadeShot.isNull());
    ASSERT_FALSE(record().fullShot.isNull());
    const QPoint corner(20, 780);
    EXPECT_LT(record().fadeShot.pixelColor(corner).lightness(), record().listShot.pixelColor(corner).lightness() + 1)
        << test::describePixel(record().fadeShot, corner);
    // The page beneath is the page as it showed: along its right and bottom edges, where it has no
    // scroll bars, the veiled picture is nowhere lighter than the page was.
    std::vector<QPoint> edges;
    for (int y = 300; y < 800; y += 20) {
        edges.emplace_back(record().listShot.width() - 23, y);
    }
    for (int x = 40; x < 1280; x += 40) {
        edges.emplace_back(x, record().listShot.height() - 7);
    }
    edges.emplace_back(record().listShot.width() - 23, record().listShot.height() - 7);
    for (const QPoint& at : edges) {
        EXPECT_LE(record().fadeShot.pixelColor(at).lightness(), record().listShot.pixelColor(at).lightness() + 2)
            << test::describePixel(record().fadeShot, at);
    }
    // Half way in, the arena is still opening: the shots differ where its full box stands.
    const QRect middle(440, 200, 400, 300);
    int differ = 0;
    for (int y = middle.top(); y < middle.bottom(); y += 5) {
        for (int x = middle.left(); x < middle.right(); x += 5) {
            differ += test::colorDistance(record().fadeShot.pixelColor(x, y), record().fullShot.pixelColor(x, y)) > 24;
        }
    }
    EXPECT_GT(differ, 200);
    ASSERT_FALSE(record().notesShot.isNull());
    ASSERT_FALSE(record().hitShot.isNull());
    // The notes on their way along the lanes, and the gold ring where they are to be answered,
    // which turns green just after a hit.
    const QRect arena(440, 290, 400, 230);
    const QRect ring(570, 330, 140, 140);
    EXPECT_GT(test::countPixels(record().notesShot, arena, soulRoadNoteBlue), 100) << "notes on the lanes";
    EXPECT_GT(test::countPixels(record().notesShot, ring, soulRoadRingGold), 60) << "the gold ring";
    EXPECT_GT(test::countPixels(record().hitShot, ring, soulRoadGreen), 100) << "the green ring";
    EXPECT_LT(test::countPixels(record().hitShot, ring, soulRoadRingGold), 20) << "the ring is green, not gold";
}

TEST_F(SoulAttackRoad, AStillSoulDiesInTheGalleryAtOneHitPoint) {
    ASSERT_TRUE(record().death.has_value());
    EXPECT_TRUE(record().death->text.startsWith("DIED — sandbox/pattern_gallery"))
        << record().death->text.toStdString();
    EXPECT_TRUE(record().death->text.contains("hp left: 0")) << record().death->text.toStdString();
    EXPECT_TRUE(soulRoadRed(record().death->border)) << record().death->border.name().toStdString();
}

TEST_F(SoulAttackRoad, EscapeAbortsTheAppleAndStaysOnTheScreen) {
    ASSERT_TRUE(record().abort.has_value());
    EXPECT_TRUE(record().abort->text.startsWith("ABORTED — eris/apple_of_discord"))
        << record().abort->text.toStdString();
    EXPECT_TRUE(soulRoadOrange(record().abort->border)) << record().abort->border.name().toStdString();
    EXPECT_FALSE(record().escapeLeftScreen);
    EXPECT_FALSE(record().keysAfterRunLeftCard) << "Space or Enter after the run left the page or its card";
    EXPECT_FALSE(record().focusOnBackAfterRun);
}

TEST_F(SoulAttackRoad, RevivesCarryAStillSoulThroughTheGallery) {
    ASSERT_TRUE(record().revive.has_value());
    EXPECT_TRUE(record().revive->text.startsWith("SURVIVED — sandbox/pattern_gallery"))
        << record().revive->text.toStdString();
    EXPECT_TRUE(soulRoadGold(record().revive->border)) << record().revive->border.name().toStdString();
    ASSERT_FALSE(record().galleryShot.isNull());
    ASSERT_FALSE(record().lastFrames.isNull());
    const QImage& gallery = record().galleryShot;
    // The heart arena with the radial bursts' bullets, and under it the hit-point bar: "SOUL" in
    // gold beside a gold fill (one hit point of one, refilled at each revive).
    EXPECT_GT(test::countPixels(gallery, QRect(445, 40, 390, 480), soulRoadBullet), 100) << "bullets";
    EXPECT_GT(test::countPixels(gallery, QRect(530, 549, 220, 16), soulRoadGold), 2500) << "the bar's gold fill";
    EXPECT_GT(test::countPixels(gallery, QRect(470, 545, 50, 22), soulRoadGold), 80) << "the \"SOUL\" label";
    // The test badge at the top left: dark letters on a gold plate, during the run and in its
    // last frames, where its count has moved on ("TEST MODE · REVIVES " + n: the words stay,
    // the number changes).
    EXPECT_TRUE(record().badgeSeen) << "the test badge during the run";
    const QRect badge(18, 18, 200, 24);
    for (const QImage* shot : {&gallery, &record().lastFrames}) {
        EXPECT_GT(test::countPixels(*shot, badge, soulRoadGold), 3000) << "the badge's plate";
        EXPECT_GT(test::countPixels(*shot, badge, soulRoadDark), 200) << "the badge's letters";
    }
    int wordsDiffer = 0;
    int countDiffers = 0;
    for (int y = badge.top(); y <= badge.bottom(); ++y) {
        for (int x = badge.left(); x <= badge.right(); ++x) {
            const bool differs =
                test::colorDistance(gallery.pixelColor(x, y), record().lastFrames.pixelColor(x, y)) > 60;
            (x < 190 ? wordsDiffer : countDiffers) += differs ? 1 : 0;
        }
    }
    EXPECT_LT(wordsDiffer, 10);
    EXPECT_GT(countDiffers, 10) << "the revive count changed";
    // "CLEAR (TEST)" across the arena in white in the last frames: wider than a plain "CLEAR".
    int left = 1280;
    int right = -1;
    for (int y = 380; y <= 420; ++y) {
        for (int x = 300; x < 980; ++x) {
            if (soulRoadWhite(record().lastFrames.pixelColor(x, y))) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
        }
    }
    EXPECT_GT(right - left, 300) << "white text from " << left << " to " << right;
    EXPECT_LT(right - left, 460) << "white text from " << left << " to " << right;
}

TEST_F(SoulAttackRoad, LaunchAndReplayWaitForTheRunningAttackAndReplayRunsTheLastOneAgain) {
    EXPECT_FALSE(record().launchDuringRunChanged);
    EXPECT_FALSE(record().replayDuringRunChanged);
    ASSERT_TRUE(record().replay.has_value());
    EXPECT_TRUE(record().replay->text.startsWith("ABORTED — sandbox/pattern_gallery"))
        << record().replay->text.toStdString();
}

TEST_F(SoulAttackRoad, BackReturnsToTheMenuWithNoLayerLeftOver) {
    EXPECT_EQ(record().routesAfterBack, std::vector<std::string>{"/main-menu"});
    EXPECT_FALSE(record().layerLeftOver);
    EXPECT_TRUE(record().menuTakesClicks);
}

TEST_F(SoulAttackRoad, TheConsoleShowsNoFailure) {
    for (const std::string& line : record().console) {
        EXPECT_EQ(line.find("[Async]"), std::string::npos) << line;
        EXPECT_EQ(line.find("[SoulAttackDef] Unknown"), std::string::npos) << line;
        EXPECT_EQ(line.find("[SoulAttackLibrary] failed to load"), std::string::npos) << line;
    }
    EXPECT_LT(record().wallSeconds, 240.0);
}

// --- The real window under a virtual display (scripts/soul-shot.sh) ---

// Runs only when a file is named for the picture: the script starts this test on Xvfb at
// 1920 × 1080 with the real display platform, for a person to look at the drill.
TEST(SoulAttackRealWindow, GrabsTheScreenMidDrill) {
    const QString file = qEnvironmentVariable("ZD_REAL_WINDOW_SHOT");
    if (file.isEmpty()) {
        GTEST_SKIP() << "set ZD_REAL_WINDOW_SHOT (scripts/soul-shot.sh does)";
    }
    SoulRoadRecord record;
    {
        SoulRoadRun run(record);
        run.grabScreenMidDrill(QSize(1920, 1080), file);
        run.run();
    }
    EXPECT_EQ(record.failure, "stopped mid-drill for the screen grab");
    const QImage shot(file);
    ASSERT_FALSE(shot.isNull());
    EXPECT_EQ(shot.size(), QSize(1920, 1080));
}

} // namespace
} // namespace zd
