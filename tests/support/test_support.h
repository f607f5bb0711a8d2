#pragma once

#include "platform/async.h"
#include "platform/log.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

namespace zd::test {

// The folder of test data (tests/fixtures).
std::string fixturePath(const std::string& relative);

// Spins the event loop until done() holds or the time limit passes; true when done.
bool spinUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(10));

namespace detail {
template <typename T>
QCoro::Task<void> capture(QCoro::Task<T> task, std::optional<T>* out, std::exception_ptr* error, bool* finished) {
    try {
        out->emplace(co_await std::move(task));
    } catch (...) {
        *error = std::current_exception();
    }
    *finished = true;
}
QCoro::Task<void> captureVoid(QCoro::Task<void> task, std::exception_ptr* error, bool* finished);
} // namespace detail

// Runs a task to completion on the event loop; fails the test (and throws) when it does
// not finish within the limit; rethrows the task's own exception.
template <typename T>
T runTask(QCoro::Task<T> task, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    std::optional<T> out;
    std::exception_ptr error;
    bool finished = false;
    auto runner = detail::capture(std::move(task), &out, &error, &finished);
    if (!spinUntil([&] { return finished; }, limit)) {
        ADD_FAILURE() << "task did not finish within " << limit.count() << " ms";
        // The runner still points at our locals; it must never resume after we return.
        std::abort();
    }
    if (error) {
        std::rethrow_exception(error);
    }
    return std::move(*out);
}

void runTask(QCoro::Task<void> task, std::chrono::milliseconds limit = std::chrono::seconds(10));

// Points the local data folder (and with it preferences and databases) at a fresh
// temporary folder for the life of the object.
class TempDataFolder {
public:
    TempDataFolder();
    ~TempDataFolder();
    std::string path() const { return m_dir.path().toStdString(); }

private:
    QTemporaryDir m_dir;
};

} // namespace zd::test
