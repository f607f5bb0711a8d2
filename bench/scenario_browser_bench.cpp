// The scenario browser on one keystroke: the filter, the tags and the grouping over the built-in
// library with 64 extra JSON battles, and then the rebuild of the rows in sight (the list's model
// reset and one paint of its rows in sight at 1280 x 800), and the same keystroke up to the whole
// painted screen.

#include "screens/debug/scenario_tags.h"
#include "screens/debug/scenario_test_screen.h"
#include "screens/debug/scenarios/scenario_definitions.h"

#include <QCoreApplication>
#include <QImage>
#include <QListView>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

using namespace zd;

// The built-in scenarios and 64 battles of the kind a battle file gives.
std::vector<ScenarioDefinition> browserBenchLibrary() {
    ScenarioLibrary::resetForTesting();
    std::vector<ScenarioDefinition> all = *ScenarioLibrary::scenarios();
    for (int i = 0; i < 64; ++i) {
        ScenarioDefinition battle;
        battle.id = "json_battle_" + std::to_string(i);
        battle.name = "Json Battle " + std::to_string(i);
        battle.description = "A battle file written for the bench, with a description long enough to wrap.";
        battle.category = i % 2 ? "Custom" : "General";
        battle.startPhase = i % 3 ? GamePhase::mainPhase : GamePhase::battlePhase;
        battle.boardUnits.resize(static_cast<size_t>(i % 4));
        all.push_back(std::move(battle));
    }
    return all;
}

void BM_ScenarioBrowserKeystrokeFilter(benchmark::State& state) {
    const std::vector<ScenarioDefinition> library = browserBenchLibrary();
    ScenarioFilter filter;
    filter.searchText = "go";
    filter.tags = {ScenarioTag::hasUnits};
    for (auto _ : state) {
        const auto shown = filterScenarios(library, filter);
        const auto sections = groupScenarioSections(shown);
        size_t tags = 0;
        for (const ScenarioDefinition* scenario : shown) {
            tags += getScenarioTags(*scenario).size();
        }
        benchmark::DoNotOptimize(sections.data());
        benchmark::DoNotOptimize(tags);
    }
}
BENCHMARK(BM_ScenarioBrowserKeystrokeFilter)->Unit(benchmark::kMicrosecond);

// One keystroke on the shown browser, then one paint: of the list's rows in sight (wholeScreen
// false) or of the whole screen with its chips and search field (true).
void scenarioBrowserKeystroke(benchmark::State& state, bool wholeScreen) {
    std::vector<ScenarioDefinition> library = browserBenchLibrary();
    ScenarioLibrary::setBuiltInScenariosForTesting(std::move(library));
    ScenarioTestScreen screen;
    screen.resize(1280, 800);
    screen.show();
    QCoreApplication::processEvents();
    QListView* list = screen.listView();
    if (screen.rowsModel()->rowCount() == 0 || list->viewport()->height() < 400) {
        state.SkipWithError("the browser shows no rows");
        return;
    }
    QWidget* painted = wholeScreen ? static_cast<QWidget*>(&screen) : list->viewport();
    QImage frame(painted->size(), QImage::Format_ARGB32_Premultiplied);
    const QString texts[] = {QStringLiteral("g"), QStringLiteral("")};
    int step = 0;
    for (auto _ : state) {
        screen.setSearchText(texts[step++ % 2]);
        frame.fill(Qt::black);
        QPainter painter(&frame);
        painted->render(&painter);
        painter.end();
        benchmark::DoNotOptimize(frame.bits());
    }
    ScenarioLibrary::resetForTesting();
}

void BM_ScenarioBrowserKeystrokeToPaintedRows(benchmark::State& state) { scenarioBrowserKeystroke(state, false); }
BENCHMARK(BM_ScenarioBrowserKeystrokeToPaintedRows)->Unit(benchmark::kMicrosecond);

void BM_ScenarioBrowserKeystrokeToPaintedScreen(benchmark::State& state) { scenarioBrowserKeystroke(state, true); }
BENCHMARK(BM_ScenarioBrowserKeystrokeToPaintedScreen)->Unit(benchmark::kMicrosecond);

} // namespace
