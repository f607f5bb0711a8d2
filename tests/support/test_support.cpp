#include "support/test_support.h"

#include "platform/files.h"
#include "platform/preferences.h"

#include <QCoreApplication>
#include <QElapsedTimer>

namespace zd::test {

std::string fixturePath(const std::string& relative) { return std::string(ZD_FIXTURES_DIR) + "/" + relative; }

bool spinUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        const auto left = limit.count() - clock.elapsed();
        if (left <= 0) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents,
                                        static_cast<int>(std::min<qint64>(left, 50)));
    }
    return true;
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
