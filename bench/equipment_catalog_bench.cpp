// The equipment catalog read afresh, as every world duel's start reads it: 300 generated
// equipment files in a temporary asset folder, listed, read and decoded.

#include "platform/asset_bundle.h"
#include "platform/files.h"
#include "screens/world/equipment.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QTemporaryDir>

#include <string>

namespace {

// Times building the catalog from small JSON files that are generated and written once, before the
// loop. Each pass makes a new catalog from the same asset bundle and frees it again, so both count
// in the timing.
constexpr int kEquipmentBenchFiles = 300;

// The remainders vary the slot and the stats: file 7 is an armor piece with magicAtk 2 and hp 0.
// The mix repeats after 105 files, the id never does.
std::string equipmentBenchFile(int n) {
    const char* kinds[] = {"weapon", "armor", "accessory"};
    return R"({"id":"eq_bench_)" + std::to_string(n) + R"(","name":"Bench Piece )" + std::to_string(n) +
           R"(","icon":"⚔️","slot":")" + kinds[n % 3] +
           R"(","description":"A generated piece.","rarity":"common",)" + R"("statMods":{"magicAtk":)" +
           std::to_string(n % 5) + R"(,"hp":)" + std::to_string(n % 7) +
           R"(,"speed":-1},"grantedAbilities":["first_strike","ward"],)" +
           R"("sprite":{"sheet":"assets/equipment/sheet.png","frames":4,"cols":4,"frameMs":120}})";
}

void BM_LoadEquipmentCatalog(benchmark::State& state) {
    // Declared before the bundle, so the folder is deleted only after the bundle that reads from
    // it is gone.
    QTemporaryDir root;
    QDir().mkpath(root.path() + "/assets/equipment");
    for (int n = 0; n < kEquipmentBenchFiles; ++n) {
        const std::string path =
            root.path().toStdString() + "/assets/equipment/eq_bench_" + std::to_string(n) + ".json";
        zd::writeFileAtomically(path, equipmentBenchFile(n));
    }
    const zd::AssetBundle assets(root.path().toStdString());
    int64_t read = 0;
    for (auto _ : state) {
        const zd::EquipmentCatalog catalog = zd::readEquipmentCatalog(assets);
        read += static_cast<int64_t>(catalog.size());
        benchmark::DoNotOptimize(catalog.size());
    }
    // The sum over all passes is divided by their number, so 300 means every file gave a
    // definition.
    state.counters["definitions"] = benchmark::Counter(static_cast<double>(read), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_LoadEquipmentCatalog)->Unit(benchmark::kMillisecond);

} // namespace
