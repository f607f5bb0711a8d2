/*
 * Sends each logged line to standard output, to the active captures and then to the active taps.
 * Captures, taps and silences register themselves in shared lists and a counter when constructed
 * and leave them when destroyed, and logLine reads these to decide where a line goes. While
 * holding is on, printed lines collect in a fixed block that is written out when it fills, on a
 * flush, at exit or by a signal handler. A mutex guards that block during normal use; the handler
 * goes around it.
 */
#include "platform/log.h"
#include "platform/log_tap.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>
#include <mutex>
#include <utility>

namespace zd {

namespace {
// The pointers are not owned: each capture adds itself on construction and removes itself on
// destruction. Being a function's static, the list exists by the time the first capture needs it.
std::vector<LogCapture*>& captures() {
    static std::vector<LogCapture*> active;
    return active;
}

std::vector<LogTap*>& taps() {
    static std::vector<LogTap*> active;
    return active;
}

int& silences() {
    static int active = 0;
    return active;
}

// The held lines live in one fixed block, so that a signal handler can write them out without
// taking a lock or memory.
constexpr size_t kHeldCapacity = 32 * 1024;
char g_held[kHeldCapacity];
// How many bytes at the start of g_held are waiting. Atomic, because flushLog and the signal
// handler read it without the mutex.
std::atomic<size_t> g_heldSize{0};
std::atomic<bool> g_holding{false};

std::mutex& heldMutex() {
    static std::mutex mutex;
    return mutex;
}

// All of it to standard output, again after an interruption; a write error drops the rest.
// Safe in a signal handler.
void writeToStandardOutput(const char* data, size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(STDOUT_FILENO, data, size);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return;
        }
        // write may accept only part of the data, so the loop goes on from the first byte not yet
        // written.
        data += written;
        size -= static_cast<size_t>(written);
    }
}

// The exchange takes the size and zeroes it in one step, so a signal arriving during the write
// does not print the same lines again.
void writeHeldLines() { writeToStandardOutput(g_held, g_heldSize.exchange(0)); }

void holdLine(std::string_view line) {
    const std::lock_guard lock(heldMutex());
    const size_t needed = line.size() + 1;
    // With 32700 bytes held, a line of 100 needs 101 with its newline; 32801 exceeds 32768, so the
    // block is emptied first and the line starts at offset 0.
    if (g_heldSize.load() + needed > kHeldCapacity) {
        writeHeldLines();
    }
    // Too long even for an empty block, which means from 32768 characters on. The held lines went
    // out just above, so writing directly keeps the order.
    if (needed > kHeldCapacity) {
        writeToStandardOutput(line.data(), line.size());
        writeToStandardOutput("\n", 1);
        return;
    }
    const size_t used = g_heldSize.load();
    std::memcpy(g_held + used, line.data(), line.size());
    g_held[used + line.size()] = '\n';
    // Stored after the bytes are in place, so a signal during the copy writes out whole lines
    // only.
    g_heldSize.store(used + needed);
}

constexpr int kEndingSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTERM, SIGINT, SIGHUP};
struct sigaction g_previousActions[NSIG];

// Writes out the held lines, then hands the signal to whatever took it before (the default
// ending, or a sanitizer's report). A fault the processor raised comes back by itself when this
// returns, at the very instruction; any other signal is raised again.
void onEndingSignal(int signal, siginfo_t* info, void*) {
    // Written without the mutex: the interrupted thread may be holding it, and waiting here would
    // then never end.
    writeHeldLines();
    ::sigaction(signal, &g_previousActions[signal], nullptr);
    // A positive si_code marks a fault raised by the system itself. A SIGSEGV sent by another
    // process has a code of zero or less and would not recur, so it is raised again like the
    // others.
    const bool fault = signal == SIGSEGV || signal == SIGBUS || signal == SIGFPE || signal == SIGILL;
    if (!fault || info == nullptr || info->si_code <= 0) {
        ::raise(signal);
    }
}

void flushHeldAtEnd() {
    static std::once_flag installed;
    std::call_once(installed, [] {
        // Constructs the mutex before flushLog is registered; exit work runs in reverse order, so
        // the mutex outlasts that last flush.
        heldMutex();
        std::atexit(flushLog);
        for (const int signal : kEndingSignals) {
            struct sigaction previous {};
            // Passing no new action only queries the current one. A signal the process was started
            // to ignore, such as SIGHUP under nohup, stays ignored.
            if (::sigaction(signal, nullptr, &previous) != 0 || previous.sa_handler == SIG_IGN) {
                continue;
            }
            // Saved before the handler is installed, because the handler restores from this entry.
            g_previousActions[signal] = previous;
            struct sigaction action {};
            action.sa_sigaction = onEndingSignal;
            // SA_ONSTACK uses the thread's alternate signal stack if it has one, which a stack
            // overflow needs for the handler to run.
            action.sa_flags = SA_SIGINFO | SA_ONSTACK;
            sigemptyset(&action.sa_mask);
            ::sigaction(signal, &action, nullptr);
        }
    });
}
} // namespace

void holdPrintedLines(bool on) {
    if (on) {
        // Held lines bypass stdio, so whatever stdio still buffers must go out first to keep the
        // order.
        std::fflush(stdout);
        flushHeldAtEnd();
    }
    const std::lock_guard lock(heldMutex());
    g_holding.store(on);
    if (!on) {
        writeHeldLines();
    }
}

void flushLog() {
    // Checked without the lock, so frequent calls with nothing held cost little.
    if (g_heldSize.load() == 0) {
        return;
    }
    const std::lock_guard lock(heldMutex());
    writeHeldLines();
}

bool logListening() { return silences() == 0 || !captures().empty() || !taps().empty(); }

void logLine(std::string_view line) {
    if (!logListening()) {
        return;
    }
    // A single capture or silence turns printing off by default; one capture with m_alsoPrint
    // turns it back on, even under a silence.
    bool print = captures().empty() && silences() == 0;
    for (LogCapture* capture : captures()) {
        capture->m_lines.emplace_back(line);
        print = print || capture->m_alsoPrint;
    }
    if (print && g_holding.load()) {
        holdLine(line);
    } else if (print) {
        std::fwrite(line.data(), 1, line.size(), stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
    }
    // Innermost first; a copy, so a tap that goes away during the call cannot break the walk.
    if (taps().empty()) {
        return;
    }
    const std::vector<LogTap*> active = taps();
    for (auto it = active.rbegin(); it != active.rend(); ++it) {
        const auto& current = taps();
        // Looked up in the live list each time, so a tap destroyed by an earlier callback is
        // skipped.
        if (std::find(current.begin(), current.end(), *it) != current.end()) {
            (*it)->deliver(line);
        }
    }
}

void logTagged(std::string_view tag, std::string_view message) {
    if (!logListening()) {
        return;
    }
    std::string line;
    line.reserve(tag.size() + message.size() + 3);
    line += '[';
    line += tag;
    line += "] ";
    line += message;
    logLine(line);
}

LogCapture::LogCapture(bool alsoPrint) : m_alsoPrint(alsoPrint) { captures().push_back(this); }

LogCapture::~LogCapture() {
    auto& active = captures();
    // Removed by address and not from the end, so captures may end in any order.
    active.erase(std::remove(active.begin(), active.end(), this), active.end());
}

LogTap::LogTap(Callback callback) : m_callback(std::move(callback)) { taps().push_back(this); }

LogTap::~LogTap() {
    auto& active = taps();
    active.erase(std::remove(active.begin(), active.end(), this), active.end());
}

LogSilence::LogSilence() { ++silences(); }

LogSilence::~LogSilence() { --silences(); }

bool LogCapture::contains(std::string_view fragment) const {
    return std::any_of(m_lines.begin(), m_lines.end(),
                       [&](const std::string& l) { return l.find(fragment) != std::string::npos; });
}

std::string localTimeStampedLine(std::string_view line, std::chrono::system_clock::time_point now) {
    using namespace std::chrono;
    const int64_t millisSinceEpoch = duration_cast<milliseconds>(now.time_since_epoch()).count();
    int64_t seconds = millisSinceEpoch / 1000;
    int64_t millis = millisSinceEpoch % 1000;
    // Division truncates toward zero, so times before 1970 need a step back: -1 ms gives second 0
    // and -1, corrected to second -1 and 999.
    if (millis < 0) {
        millis += 1000;
        --seconds;
    }
    // A fast match prints thousands of lines a second: the local clock time is worked out once a
    // second, not for every line.
    static int64_t cachedSecond = std::numeric_limits<int64_t>::min();
    // Exactly "HH:MM:SS" with no terminating zero, hence the explicit length of 8 when it is
    // appended.
    static char clock[8];
    if (seconds != cachedSecond) {
        const std::time_t since = static_cast<std::time_t>(seconds);
        std::tm local{};
        localtime_r(&since, &local);
        const int parts[3] = {local.tm_hour, local.tm_min, local.tm_sec};
        for (int i = 0; i < 3; ++i) {
            clock[i * 3] = static_cast<char>('0' + parts[i] / 10);
            clock[i * 3 + 1] = static_cast<char>('0' + parts[i] % 10);
            if (i < 2) {
                clock[i * 3 + 2] = ':';
            }
        }
        cachedSecond = seconds;
    }
    std::string text;
    // The 15 extra characters are "[", 8 of clock, ".", 3 of milliseconds and "] ".
    text.reserve(line.size() + 15);
    text += '[';
    text.append(clock, 8);
    text += '.';
    text += static_cast<char>('0' + millis / 100);
    text += static_cast<char>('0' + millis / 10 % 10);
    text += static_cast<char>('0' + millis % 10);
    text += "] ";
    text += line;
    return text;
}

} // namespace zd
