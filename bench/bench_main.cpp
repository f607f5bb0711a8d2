// The main of the benchmark programs that need a Qt application: the painting benchmarks make a
// QGuiApplication on the offscreen platform (fonts and images need one, no screen is used), the
// widget benchmarks a QApplication on it, the engine benchmarks a QCoreApplication for the event
// loop.
#include <QCoreApplication>
#include <QGuiApplication>
#ifdef ZD_BENCH_WIDGETS
#include <QApplication>
#endif

#include <benchmark/benchmark.h>

#include <memory>

int main(int argc, char** argv) {
#if defined(ZD_BENCH_WIDGETS)
    qputenv("QT_QPA_PLATFORM", "offscreen");
    const auto app = std::make_unique<QApplication>(argc, argv);
#elif defined(ZD_BENCH_PAINTING)
    qputenv("QT_QPA_PLATFORM", "offscreen");
    const auto app = std::make_unique<QGuiApplication>(argc, argv);
#else
    const auto app = std::make_unique<QCoreApplication>(argc, argv);
#endif
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
