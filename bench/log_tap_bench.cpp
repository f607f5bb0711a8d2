// One console line through the computer-against-computer screen's log tap into a battle log:
// the tap's call, the line's local time stamp and its copy into the log. A fast match prints
// thousands of lines, each of which takes this way while the screen holds a match.
#include "platform/log.h"
#include "platform/log_tap.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

void BM_LineThroughTheTapIntoTheBattleLog(benchmark::State& state) {
    std::vector<std::string> battleLog;
    battleLog.reserve(4096);
    // Nothing is printed, so only the tap's own work is measured.
    zd::LogSilence quiet;
    zd::LogTap tap([&](std::string_view line) { battleLog.push_back(zd::localTimeStampedLine(line)); });
    const std::string line = "[TurnManager] Player 2 ends the main phase; battle phase begins with 4 units";
    for (auto _ : state) {
        zd::logLine(line);
        if (battleLog.size() == 4096) {
            battleLog.clear();
        }
    }
    benchmark::DoNotOptimize(battleLog.data());
}
BENCHMARK(BM_LineThroughTheTapIntoTheBattleLog);

} // namespace

BENCHMARK_MAIN();
