#include "support/test_support.h"
#include "support/settle_loop.h"

#include "platform/files.h"
#include "platform/preferences.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

namespace zd::test {

namespace {

// The loop of spinUntil checks its limit between events; a handler that never gives the loop back
// (a call that spins for ever) would hang the test program instead. This watchdog, the one thread
// of the test support, ends the program with the waiter's limit once the clock on the wall is well
// past the innermost limit, at any time scale.
class LoopWatchdog {
public:
    using Clock = std::chrono::steady_clock;
    // Time that one event may take beyond the limit (a slow step under the sanitizers).
    static constexpr std::chrono::seconds kGrace{30};

    static LoopWatchdog& instance() {
        static auto* watchdog = new LoopWatchdog; // never destroyed: its thread outlives main
        return *watchdog;
    }

    void enter(std::chrono::milliseconds limit) {
        std::lock_guard lock(m_mutex);
        m_waits.push_back({Clock::now() + limit + kGrace, limit});
        // One thread for the process: a detached thread is no longer joinable, so a flag says it runs.
        if (!m_started) {
            m_started = true;
            std::thread([this] { watch(); }).detach();
        }
        m_wake.notify_one();
    }
    void leave() {
        std::lock_guard lock(m_mutex);
        m_waits.pop_back();
    }

private:
    struct Wait {
        Clock::time_point deadline;
        std::chrono::milliseconds limit;
    };

    void watch() {
        std::unique_lock lock(m_mutex);
        for (;;) {
            if (m_waits.empty()) {
                m_wake.wait(lock);
                continue;
            }
            const Wait wait = m_waits.back();
            if (Clock::now() >= wait.deadline) {
                std::fprintf(stderr,
                             "spinUntil: the wait of %lld ms is %lld s past its limit and the event loop has not "
                             "come back (a call that never returns); stopping the test program\n",
                             static_cast<long long>(wait.limit.count()), static_cast<long long>(kGrace.count()));
                std::fflush(stderr);
                std::abort();
            }
            m_wake.wait_until(lock, wait.deadline);
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::vector<Wait> m_waits;
    bool m_started = false;
};

} // namespace

std::string fixturePath(const std::string& relative) { return std::string(ZD_FIXTURES_DIR) + "/" + relative; }

// How long the loop of spinUntil rests when no event is pending before it looks again.
constexpr int kSpinRestMs = 1;

bool spinUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    QElapsedTimer clock;
    clock.start();
    LoopWatchdog::instance().enter(limit);
    struct Leave {
        ~Leave() { LoopWatchdog::instance().leave(); }
    } leave;
    // processEvents with a time limit never waits for an event (it drops WaitForMoreEvents): it
    // returns at once when nothing is pending, so a wait on the wall spun a core for its whole
    // length, and a road waiting on its programs took a third of the processor from them. When
    // nothing is pending the loop now sleeps a millisecond before it looks again.
    while (!done()) {
        const auto left = limit.count() - clock.elapsed();
        if (left <= 0) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents,
                                        static_cast<int>(std::min<qint64>(left, 50)));
        if (!done()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(kSpinRestMs));
        }
    }
    return true;
}

bool waitForEvents(const std::function<bool()>& done, std::chrono::milliseconds limit,
                   std::chrono::milliseconds lookEvery) {
    QElapsedTimer clock;
    clock.start();
    LoopWatchdog::instance().enter(limit);
    struct Leave {
        ~Leave() { LoopWatchdog::instance().leave(); }
    } leave;
    // Without a time limit processEvents does wait for an event; this timer's own event is the
    // latest one to come.
    QTimer look;
    look.setTimerType(Qt::PreciseTimer);
    look.start(std::max<int>(1, static_cast<int>(lookEvery.count())));
    while (!done()) {
        if (clock.elapsed() >= limit.count()) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

bool GrowingFileWatch::seen() {
    if (m_seen || m_text.isEmpty()) {
        return true;
    }
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly) || file.size() <= m_read || !file.seek(m_read)) {
        return false;
    }
    const QByteArray added = file.readAll();
    m_read += added.size();
    const QByteArray looked = m_tail + added;
    m_seen = looked.contains(m_text);
    m_tail = looked.right(m_text.size() - 1);
    return m_seen;
}

void settleLoop(int passes, std::chrono::milliseconds atLeast) {
    QElapsedTimer clock;
    clock.start();
    for (int pass = 0; pass < passes; ++pass) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    const auto left = atLeast.count() - clock.elapsed();
    if (left > 0) {
        spinUntil([] { return false; }, std::chrono::milliseconds(left));
    }
}

namespace detail {
QCoro::Task<void> captureVoid(QCoro::Task<void> task, std::exception_ptr* error, bool* finished) {
    try {
        co_await std::move(task);
    } catch (...) {
        *error = std::current_exception();
    }
    *finished = true;
}
} // namespace detail

void runTask(QCoro::Task<void> task, std::chrono::milliseconds limit) {
    std::exception_ptr error;
    bool finished = false;
    auto runner = detail::captureVoid(std::move(task), &error, &finished);
    if (!spinUntil([&] { return finished; }, limit)) {
        ADD_FAILURE() << "task did not finish within " << limit.count() << " ms";
        std::abort();
    }
    if (error) {
        std::rethrow_exception(error);
    }
}

TempDataFolder::TempDataFolder() {
    setLocalDataFolderOverride(m_dir.path().toStdString());
    Preferences::resetInstance();
}

TempDataFolder::~TempDataFolder() {
    Preferences::resetInstance();
    setLocalDataFolderOverride(std::nullopt);
}

} // namespace zd::test
