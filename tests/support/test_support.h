#pragma once

#include "platform/async.h"
#include "platform/log.h"

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>

namespace zd::test {

// The folder of test data (tests/fixtures).
std::string fixturePath(const std::string& relative);

// Spins the event loop until done() holds or the time limit passes; true when done.
bool spinUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(10));

// Waits in the event loop until done() holds or the time limit passes; true when done. Where
// spinUntil looks again every millisecond, this wait sleeps in the event dispatcher until an event
// comes (a process's end, a socket's data, a timer of the loop) and asks done() after each, and at
// the latest every `lookEvery`: for a wait whose end an event brings, or that may see it up to
// `lookEvery` late. The clock on the wall only bounds it.
bool waitForEvents(const std::function<bool()>& done, std::chrono::milliseconds limit,
                   std::chrono::milliseconds lookEvery);

// A text that another process writes into a file (its console), looked for from where the last
// look stopped: a look reads only what was added since, however long the file has grown.
class GrowingFileWatch {
public:
    GrowingFileWatch(QString path, QByteArray text) : m_path(std::move(path)), m_text(std::move(text)) {}
    // Whether the file holds the text (also when it was written in two parts, a look between them).
    bool seen();

private:
    QString m_path;
    QByteArray m_text;
    qint64 m_read = 0;
    // The end of what was read, as long as the text less one byte: a text cut by a look.
    QByteArray m_tail;
    bool m_seen = false;
};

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
template <typename T> T runTask(QCoro::Task<T> task, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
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
