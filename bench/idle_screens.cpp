// The processor share of a still screen: the program starts as its entry starts it, in a real
// window on the display QT_QPA_PLATFORM names (bench/idle_cpu.sh runs it under Xvfb), opens one
// screen, lets it settle with nothing touched, then measures the processor time the whole
// process uses over a stretch of the clock and prints it as a share of one core.
//
//   zd_idle_screens SCREEN [SECONDS] [SETTLE_SECONDS]
//
// SCREEN: main-menu, result-banner (a match against the computer, its result shown), deck-builder,
// story-stage (the first line of an episode typed out and waiting), world-map (nobody walking).
//
//   zd_idle_screens memory [ROUNDS [SCREEN...]]
//
// The memory kept after pages and matches: from the first menu, each round opens every screen
// above but the menu (or those named) in turn, the match to its result, and goes back to the
// menu, then prints the resident memory and the heap in use on the menu.

#include "game/unified/game_mode_config.h"
#include "game/unified/unified_game_controller.h"
#include "navigation/navigator.h"
#include "platform/async.h"
#include "screens/debug/debug_gameplay_screen.h"
#include "screens/my_app.h"
#include "screens/start_up.h"
#include "screens/story/story_gameplay_screen.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMainWindow>
#include <QTimer>

#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace {

double processCpuMs() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto ms = [](const timeval& t) { return static_cast<double>(t.tv_sec) * 1e3 + t.tv_usec / 1e3; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// Runs the event loop for ms on the clock, asleep while nothing happens.
void runFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

// The resident memory and the heap in use, in MB.
std::pair<double, double> memoryMb() {
    long pages = 0;
    long resident = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) {
            resident = 0;
        }
        std::fclose(statm);
    }
    const struct mallinfo2 heap = mallinfo2();
    return {static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / 1e6,
            static_cast<double>(heap.uordblks + heap.hblkhd) / 1e6};
}

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "zd_idle_screens: %s\n", what);
    std::exit(2);
}

// Opens the screen; false for an unknown name.
bool open(zd::Navigator& navigator, const std::string& screen) {
    if (screen == "main-menu") {
        return navigator.pushReplacementNamed("/main-menu");
    }
    if (screen == "deck-builder") {
        return navigator.pushReplacementNamed("/main-menu") && navigator.pushNamed("/deck-builder");
    }
    if (screen == "world-map") {
        return navigator.pushReplacementNamed("/main-menu") && navigator.pushNamed("/world-map-test");
    }
    if (screen == "story-stage") {
        if (!navigator.pushReplacementNamed("/main-menu")) {
            return false;
        }
        navigator.push(new zd::StoryGameplayScreen("ep_01_awakening"), zd::StoryGameplayScreen::kRouteName);
        return true;
    }
    if (screen == "result-banner") {
        if (!navigator.pushReplacementNamed("/main-menu")) {
            return false;
        }
        // A person against the computer that starts at once: no intro, no placement.
        zd::GameModeConfig config = zd::GameModeConfig::debugGameplay(nullptr, {}, true, {});
        config.showPreBattleIntro = false;
        config.skipSetup = true;
        zd::DebugGameplayScreen::Options options;
        options.config = std::move(config);
        auto* page = new zd::DebugGameplayScreen(std::move(options));
        navigator.push(page, "/debug-gameplay");
        QElapsedTimer clock;
        clock.start();
        while (page->page() != zd::DebugGameplayScreen::Page::match || page->controller() == nullptr) {
            if (clock.elapsed() > 30000) {
                fail("the match did not start within 30 s");
            }
            runFor(50);
        }
        // The person keeps the hand dealt, and the match is decided a moment later.
        runFor(1000);
        page->controller()->endMulliganPhase();
        runFor(2000);
        page->controller()->presentResult("Player", zd::Player::player1, "Opponent's castle destroyed");
        return true;
    }
    return false;
}

} // namespace

int main(int argc, char* argv[]) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: zd_idle_screens SCREEN [SECONDS] [SETTLE_SECONDS]\n");
        return 2;
    }
    const std::string screen = argv[1];
    const double seconds = argc > 2 ? std::atof(argv[2]) : 10.0;
    const double settleSeconds = argc > 3 ? std::atof(argv[3]) : 5.0;

    zd::installToolkitErrorHandler();
    QApplication app(argc, argv);
    QApplication::setApplicationName("Zerith Dromen");
    zd::MyApp::applyTheme(app);
    QMainWindow window;
    window.setWindowTitle("Zerith Dromen");

    bool started = false;
    auto startup = [](QMainWindow* w, bool* done) -> QCoro::Task<void> {
        co_await zd::startUp(w);
        *done = true;
    }(&window, &started);
    QElapsedTimer clock;
    clock.start();
    while (!started) {
        if (clock.elapsed() > 30000) {
            fail("the program did not start within 30 s");
        }
        runFor(20);
    }
    auto* navigator = window.findChild<zd::Navigator*>();
    if (navigator == nullptr) {
        fail("no navigator in the window");
    }
    if (screen == "memory") {
        const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
        navigator->pushReplacementNamed("/main-menu");
        runFor(3000);
        const auto [firstResident, firstHeap] = memoryMb();
        std::printf("first menu: %.1f MB resident, %.1f MB heap, %lld widgets\n", firstResident, firstHeap,
                    static_cast<long long>(QApplication::allWidgets().size()));
        std::vector<std::string> pages;
        for (int i = 3; i < argc; ++i) {
            pages.emplace_back(argv[i]);
        }
        if (pages.empty()) {
            pages = {"result-banner", "deck-builder", "story-stage", "world-map"};
        }
        for (int round = 1; round <= rounds; ++round) {
            for (const std::string& page : pages) {
                if (!open(*navigator, page)) {
                    fail("a page did not open");
                }
                runFor(3000);
                navigator->pop();
                runFor(1500);
            }
            const auto [resident, heap] = memoryMb();
            std::printf("round %d on the menu: %.1f MB resident (%+.1f), %.1f MB heap (%+.1f), %lld widgets\n", round,
                        resident, resident - firstResident, heap, heap - firstHeap,
                        static_cast<long long>(QApplication::allWidgets().size()));
            std::fflush(stdout);
        }
        return 0;
    }
    if (!open(*navigator, screen)) {
        std::fprintf(stderr, "zd_idle_screens: unknown screen %s\n", screen.c_str());
        return 2;
    }
    runFor(static_cast<int>(settleSeconds * 1000));

    const double cpuBefore = processCpuMs();
    QElapsedTimer wall;
    wall.start();
    runFor(static_cast<int>(seconds * 1000));
    const double cpuMs = processCpuMs() - cpuBefore;
    const double wallMs = static_cast<double>(wall.nsecsElapsed()) / 1e6;
    std::printf("%s: %.1f %% of one core (%.0f ms of processor time over %.1f s)\n", screen.c_str(),
                100.0 * cpuMs / wallMs, cpuMs, wallMs / 1000.0);
    std::fflush(stdout);
    return 0;
}
