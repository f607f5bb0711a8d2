// The developer tools in a person's hands: the debug build's menu opens the scenario browser, the
// person scrolls it from top to bottom with the wheel reading the cards that come into view,
// narrows it by a search and a tag, clears it again, and plays a sample scenario from
// its card and goes back to the browser.
//
// The program starts as its entry starts it, offscreen at 1280 × 800, at time scale 0 with the
// frame ticker on a manual clock. Every input is a mouse press, a wheel turn or a key stroke at
// the window; the script reads the screen (the list's rows by their accessible names, the
// counter, what is shown) but never calls an operation of a screen or a controller. The road runs
// once per test program process; the tests below read what it recorded.

#include "navigation/navigator.h"
#include "platform/async.h"
#include "platform/log.h"
#include "screens/debug/scenario_gameplay_screen.h"
#include "screens/debug/scenario_tags.h"
#include "screens/debug/scenario_test_screen.h"
#include "screens/debug/scenarios/scenario_definitions.h"
#include "screens/my_app.h"
#include "screens/start_up.h"
#include "support/loopback_port.h"
#include "support/manual_clock.h"
#include "support/test_support.h"
#include "support/ui_driver.h"
#include "widgets/material_colors.h"
#include "widgets/ticker.h"
#include "widgets/widget_test_support.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QListView>
#include <QMainWindow>
#include <QPointer>
#include <QScrollBar>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace zd {
namespace {

using test::clickableNamed;
using test::clickNamed;

// A guard against a stalled road, not a speed check.
constexpr auto kCatalogueWallLimit = std::chrono::seconds(600);
constexpr int kCatalogueStepMs = 50;
// The number of built-in scenarios the library ships.
constexpr size_t kBuiltInCount = 136;
// More notches than any list of this library needs to reach its end.
constexpr int kWheelTurnGuard = 4000;

const char* const kCatalogueTimeOutLines[] = {"waitForDisplayComplete timed out", "Animation wait timed out"};

// One row of the list as the person read it.
struct SeenRow {
    int row = 0;
    bool header = false;
    QString name;
};

// A sample scenario launched from its card.
struct LaunchRecord {
    std::string id;
    bool launched = false;
    bool reachedMatch = false;
    std::optional<std::string> error;
    bool backReturned = false;
    bool screenDestroyed = false;
    std::vector<std::string> linesAfterBack;
    int scrollBefore = -1, scrollAfter = -1;
    QString counterAfter;
};

struct CatalogueRecord {
    std::string failure;
    std::vector<std::string> routesAtBrowser;
    QString counterLoaded;
    size_t libraryCount = 0;
    std::vector<std::string> categories;
    std::vector<SeenRow> seen;
    QImage listEnd;
    QRect lastCard;
    QString counterGold, counterCleared, counterSockets, counterAll;
    size_t expectedGold = 0, expectedSockets = 0;
    LaunchRecord manaBar;
    std::vector<std::string> console;
    qint64 wallMs = 0;
};

class CatalogueRoadRun {
public:
    explicit CatalogueRoadRun(CatalogueRecord& record) : m_record(record), m_log(false) {}

    ~CatalogueRoadRun() { Ticker::instance().useRealTime(); }

    void run() {
        m_wall.start();
        setTimeScale(0);
        MyApp::applyTheme(*qApp);
        Ticker::instance().useTimeSource(m_clock, [this] { return m_clock.now(); });
        Ticker::instance().setFrameIntervalMs(100);
        m_clock.setLongestStepMs(100);
        ScenarioLibrary::resetForTesting();
        StartUpOptions options;
        options.appMode = "debug";
        options.managementPort = test::freeLoopbackPort();
        test::runTask(startUp(&m_window, options), std::chrono::seconds(120));
        m_window.resize(1280, 800);
        m_window.show();
        road();
        // Whatever the road left open goes before the clock does.
        m_window.close();
        m_record.console = m_log.lines();
        m_record.wallMs = m_wall.elapsed();
    }

private:
    void step(int ms = kCatalogueStepMs) { m_clock.advance(ms); }
    bool outOfTime() const {
        return m_wall.elapsed() > std::chrono::milliseconds(kCatalogueWallLimit).count();
    }
    bool stepUntil(const std::function<bool()>& done, int limitMs = 10000) {
        for (int waited = 0; waited <= limitMs && !outOfTime(); waited += kCatalogueStepMs) {
            if (done()) {
                return true;
            }
            step();
        }
        return done();
    }
    void fail(const std::string& why) {
        if (!m_record.failure.empty()) {
            return;
        }
        m_record.failure = why;
        const std::vector<std::string> lines = m_log.lines();
        for (size_t i = lines.size() > 40 ? lines.size() - 40 : 0; i < lines.size(); ++i) {
            std::fprintf(stderr, "   | %s\n", lines[i].c_str());
        }
        test::saveShot(test::grabWindow(&m_window), "scenario_catalogue_last_grab");
    }

    Navigator* navigator() const { return m_window.findChild<Navigator*>(); }
    std::vector<std::string> routes() const {
        Navigator* nav = navigator();
        return nav ? nav->routeNames() : std::vector<std::string>{};
    }
    ScenarioTestScreen* browser() const { return m_window.findChild<ScenarioTestScreen*>(); }
    QString counter() const {
        ScenarioTestScreen* screen = browser();
        QLabel* label = screen ? screen->findChild<QLabel*>("counter") : nullptr;
        return label ? label->text() : QString();
    }
    QString counterOf(size_t shown) const {
        return QStringLiteral("%1 of %2 scenarios").arg(shown).arg(m_record.libraryCount);
    }

    // The rows in sight now, read by their accessible names, joined to what was read before.
    void readRowsInSight(QListView& list) {
        QWidget* viewport = list.viewport();
        for (int y = 0; y < viewport->height();) {
            const QModelIndex index = list.indexAt(QPoint(viewport->width() / 2, y));
            if (!index.isValid()) {
                ++y;
                continue;
            }
            const int row = index.row();
            auto found = std::find_if(m_record.seen.begin(), m_record.seen.end(),
                                      [&](const SeenRow& seen) { return seen.row == row; });
            if (found == m_record.seen.end()) {
                m_record.seen.push_back({row, index.data(ScenarioRows::kindRole).toString() == "header",
                                         index.data(Qt::AccessibleTextRole).toString()});
            }
            y = std::max(y + 1, list.visualRect(index).bottom() + 1);
        }
    }

    // The list's row with the name in sight, turning the wheel down until it comes; -1 when the
    // list ends first.
    QModelIndex wheelToCard(QListView& list, const QString& name) {
        for (int turns = 0; turns < kWheelTurnGuard && !outOfTime(); ++turns) {
            QWidget* viewport = list.viewport();
            for (int y = 0; y < viewport->height(); y += 8) {
                const QModelIndex index = list.indexAt(QPoint(viewport->width() / 2, y));
                const QRect rect = list.visualRect(index);
                if (index.isValid() && index.data(Qt::AccessibleTextRole).toString() == name && rect.top() >= 0 &&
                    rect.bottom() < viewport->height()) {
                    return index;
                }
            }
            if (list.verticalScrollBar()->value() >= list.verticalScrollBar()->maximum()) {
                return {};
            }
            test::turnWheelAt(viewport, viewport->rect().center(), -1);
            step();
        }
        return {};
    }

    void road() {
        if (!stepUntil([&] { return routes() == std::vector<std::string>{"/splash"}; })) {
            return fail("the program did not open on the splash");
        }
        step(1600);
        test::clickWindowAt(&m_window, m_window.rect().center());
        if (!stepUntil([&] { return routes() == std::vector<std::string>{"/main-menu"}; })) {
            return fail("the splash did not give way to the main menu");
        }
        if (!stepUntil([&] { return clickableNamed("Scenarios") != nullptr; }) || !clickNamed("Scenarios")) {
            return fail("the debug menu shows no \"Scenarios\" entry to click");
        }
        if (!stepUntil([&] { return browser() != nullptr && browser()->jsonBattlesReloaded(); }, 30000)) {
            return fail("the scenario browser did not open and load its JSON battles");
        }
        step(300);
        m_record.routesAtBrowser = routes();
        m_record.libraryCount = ScenarioLibrary::scenarios()->size();
        m_record.categories = ScenarioLibrary::categories();
        m_record.counterLoaded = counter();

        scrollToEnd();
        if (!m_record.failure.empty()) {
            return;
        }
        filters();
        if (!m_record.failure.empty()) {
            return;
        }
        // The person looks at the match's first frame, then goes back.
        launch(m_record.manaBar, "mana_bar_render", [](LaunchRecord&, ScenarioGameplayScreen&) {});
    }

    void scrollToEnd() {
        QListView* list = browser()->listView();
        QScrollBar* bar = list->verticalScrollBar();
        readRowsInSight(*list);
        int turns = 0;
        while (bar->value() < bar->maximum()) {
            if (++turns > kWheelTurnGuard || outOfTime()) {
                return fail("the wheel did not bring the list to its end (at " + std::to_string(bar->value()) +
                            " of " + std::to_string(bar->maximum()) + ")");
            }
            const int before = bar->value();
            if (!test::turnWheelAt(list->viewport(), list->viewport()->rect().center(), -1)) {
                return fail("something lies over the scenario list");
            }
            step();
            if (bar->value() == before) {
                return fail("a turn of the wheel did not move the list (at " + std::to_string(before) + ")");
            }
            readRowsInSight(*list);
        }
        step(300);
        m_record.listEnd = test::grabWindow(&m_window);
        test::saveShot(m_record.listEnd, "scenario_browser_list_end");
        QWidget* viewport = list->viewport();
        for (int y = 0; y < viewport->height(); ++y) {
            const QModelIndex index = list->indexAt(QPoint(viewport->width() / 2, y));
            if (!index.isValid()) {
                continue;
            }
            const QRect rect = list->visualRect(index).intersected(viewport->rect());
            const QRect inWindow(viewport->mapTo(&m_window, rect.topLeft()), rect.size());
            if (index.data(ScenarioRows::kindRole).toString() == "card") {
                m_record.lastCard = inWindow;
            }
        }
    }

    void filters() {
        if (!test::typeInto("Search scenarios", "gold")) {
            return fail("no search field to type into");
        }
        step(200);
        m_record.counterGold = counter();
        for (const ScenarioDefinition& scenario : *ScenarioLibrary::scenarios()) {
            const auto holds = [](const std::string& text) {
                return QString::fromStdString(text).contains(QStringLiteral("gold"), Qt::CaseInsensitive);
            };
            if (holds(scenario.name) || holds(scenario.description) || holds(scenario.id)) {
                ++m_record.expectedGold;
            }
        }
        test::tapFocusedKey(Qt::Key_A, Qt::ControlModifier);
        test::tapFocusedKey(Qt::Key_Backspace);
        step(200);
        m_record.counterCleared = counter();
        if (!clickNamed("Has Sockets")) {
            return fail("no \"Has Sockets\" chip to click");
        }
        step(200);
        m_record.counterSockets = counter();
        for (const ScenarioDefinition& scenario : *ScenarioLibrary::scenarios()) {
            const std::vector<ScenarioTag> tags = getScenarioTags(scenario);
            if (std::find(tags.begin(), tags.end(), ScenarioTag::hasSockets) != tags.end()) {
                ++m_record.expectedSockets;
            }
        }
        if (!clickNamed("Clear")) {
            return fail("no \"Clear\" to click beside the counter");
        }
        step(200);
        m_record.counterAll = counter();
    }

    // Scrolls the list from its top to the scenario's card, clicks it, lets the person act in
    // the match, then goes back to the browser.
    void launch(LaunchRecord& launch, const std::string& id,
                const std::function<void(LaunchRecord&, ScenarioGameplayScreen&)>& act) {
        launch.id = id;
        const std::optional<ScenarioDefinition> scenario = ScenarioLibrary::getById(id);
        if (!scenario) {
            return fail(id + ": no such scenario in the library");
        }
        QListView* list = browser()->listView();
        for (int turns = 0; list->verticalScrollBar()->value() > 0 && turns < kWheelTurnGuard; ++turns) {
            test::turnWheelAt(list->viewport(), list->viewport()->rect().center(), 1);
            step();
        }
        const QModelIndex card = wheelToCard(*list, QString::fromStdString(scenario->name));
        if (!card.isValid()) {
            return fail(id + ": its card never came into sight");
        }
        launch.scrollBefore = list->verticalScrollBar()->value();
        if (!test::clickAt(list->viewport(), list->visualRect(card).center())) {
            return fail(id + ": its card could not be clicked");
        }
        QPointer<ScenarioGameplayScreen> screen;
        if (!stepUntil([&] {
                screen = m_window.findChild<ScenarioGameplayScreen*>();
                return screen && screen->startFinished();
            }, 30000)) {
            return fail(id + ": the scenario's match did not start");
        }
        launch.launched = true;
        launch.error = screen->errorText();
        launch.reachedMatch = screen->view() == ScenarioGameplayScreen::View::match;
        if (!launch.reachedMatch) {
            return fail(id + ": the launch did not reach the match view");
        }
        step(1000);
        act(launch, *screen);
        if (!m_record.failure.empty()) {
            return;
        }
        if (!stepUntil([&] { return clickableNamed("Back to Scenarios") != nullptr; }) ||
            !clickNamed("Back to Scenarios")) {
            return fail(id + ": no \"Back to Scenarios\" to click");
        }
        const size_t linesAtBack = m_log.lines().size();
        launch.backReturned =
            stepUntil([&] { return routes() == std::vector<std::string>{"/main-menu", "/scenario-test"}; });
        step(3000);
        launch.screenDestroyed = screen.isNull();
        const std::vector<std::string> lines = m_log.lines();
        for (size_t i = linesAtBack; i < lines.size(); ++i) {
            if (lines[i].rfind("[ManagementLogClient]", 0) != 0 && lines[i].rfind("[MusicController]", 0) != 0) {
                launch.linesAfterBack.push_back(lines[i]);
            }
        }
        launch.scrollAfter = browser() ? browser()->listView()->verticalScrollBar()->value() : -1;
        launch.counterAfter = counter();
    }

    CatalogueRecord& m_record;
    LogCapture m_log;
    test::ManualClock m_clock;
    QMainWindow m_window;
    QElapsedTimer m_wall;
};

const CatalogueRecord& catalogueRecord() {
    static CatalogueRecord record;
    static bool ran = false;
    if (!ran) {
        ran = true;
        CatalogueRoadRun run(record);
        run.run();
        std::fprintf(stderr, "[ScenarioCatalogueRoad] the road took %lld ms on the wall\n",
                     static_cast<long long>(record.wallMs));
    }
    return record;
}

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
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (test::colorDistance(image.pixelColor(x, y), color) <= within) {
                return true;
            }
        }
    }
    return false;
}

class ScenarioCatalogueRoad : public ::testing::Test {
protected:
    const CatalogueRecord& record() { return catalogueRecord(); }
    void SetUp() override { ASSERT_TRUE(record().failure.empty()) << record().failure; }
};

TEST_F(ScenarioCatalogueRoad, TheDebugMenuOpensTheBrowserCountingEveryScenario) {
    EXPECT_EQ(record().routesAtBrowser, (std::vector<std::string>{"/main-menu", "/scenario-test"}));
    ASSERT_EQ(builtInScenarioList().size(), kBuiltInCount);
    EXPECT_GE(record().libraryCount, kBuiltInCount);
    EXPECT_EQ(record().counterLoaded, QStringLiteral("%1 of %1 scenarios").arg(record().libraryCount));
}

TEST_F(ScenarioCatalogueRoad, ScrollingToTheEndShowsEveryBuiltInScenarioOnceUnderItsHeader) {
    std::map<QString, std::vector<QString>> headersOfName;
    std::vector<std::string> headers;
    QString header;
    size_t cards = 0;
    std::vector<SeenRow> seen = record().seen;
    std::sort(seen.begin(), seen.end(), [](const SeenRow& a, const SeenRow& b) { return a.row < b.row; });
    for (size_t i = 0; i < seen.size(); ++i) {
        ASSERT_EQ(seen[i].row, static_cast<int>(i)) << "a row the wheel skipped over unseen";
        if (seen[i].header) {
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
        if (builtInNames[name] == 1) {
            EXPECT_EQ(found->second, std::vector<QString>{QString::fromStdString(scenario->category)}) << scenario->id;
        }
    }
}

// The first family makes the first section, which the reversed order shows last: its cards'
// icons are amber, and every card carries the green play icon.
TEST_F(ScenarioCatalogueRoad, TheListsEndShowsTheFirstFamilysAmberCardsWithGreenPlayIcons) {
    const QImage& shot = record().listEnd;
    ASSERT_FALSE(shot.isNull());
    ASSERT_FALSE(record().lastCard.isEmpty());
    const QRect& card = record().lastCard;
    EXPECT_TRUE(anyPixelNear(shot, QRect(card.left(), card.top(), 90, card.height()),
                             QColor::fromRgba(MaterialColors::amber.primary()), 40));
    EXPECT_TRUE(anyPixelNear(shot, QRect(card.right() - 80, card.top(), 80, card.height()),
                             QColor::fromRgba(MaterialColors::green.shade(400)), 40));
    // Between them lies the card's dark ground.
    const QPoint ground(card.center().x(), card.top() + 4);
    EXPECT_LT(shot.pixelColor(ground).lightnessF(), 0.3) << test::describePixel(shot, ground);
}

TEST_F(ScenarioCatalogueRoad, SearchAndTagNarrowTheCounterAndClearRestoresAll) {
    EXPECT_GT(record().expectedGold, 0u);
    EXPECT_GT(record().expectedSockets, 0u);
    EXPECT_LT(record().expectedSockets, record().libraryCount);
    EXPECT_EQ(record().counterGold, QStringLiteral("%1 of %2 scenarios").arg(record().expectedGold).arg(record().libraryCount));
    const QString all = QStringLiteral("%1 of %1 scenarios").arg(record().libraryCount);
    EXPECT_EQ(record().counterCleared, all);
    EXPECT_EQ(record().counterSockets,
              QStringLiteral("%1 of %2 scenarios").arg(record().expectedSockets).arg(record().libraryCount));
    EXPECT_EQ(record().counterAll, all);
}

TEST_F(ScenarioCatalogueRoad, AManaScenarioPlaysFromItsCardAndBackReturnsToTheSameList) {
    const LaunchRecord& launch = record().manaBar;
    ASSERT_TRUE(launch.launched);
    EXPECT_FALSE(launch.error.has_value()) << *launch.error;
    EXPECT_TRUE(launch.reachedMatch);
    EXPECT_TRUE(launch.backReturned);
    EXPECT_TRUE(launch.screenDestroyed);
    EXPECT_TRUE(launch.linesAfterBack.empty()) << launch.linesAfterBack.front();
    EXPECT_EQ(launch.scrollAfter, launch.scrollBefore);
    EXPECT_EQ(launch.counterAfter, QStringLiteral("%1 of %1 scenarios").arg(record().libraryCount));
}

TEST_F(ScenarioCatalogueRoad, NoWaitTimedOut) {
    for (const char* line : kCatalogueTimeOutLines) {
        for (const std::string& logged : record().console) {
            EXPECT_EQ(logged.find(line), std::string::npos) << logged;
        }
    }
}

} // namespace
} // namespace zd
