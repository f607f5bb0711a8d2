#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace zd {

// The one console sink. Every component prints whole lines that already carry their
// bracketed tag ("[TurnManager] ..."); tests capture the lines instead of scraping stdout.
void logLine(std::string_view line);

// "[tag] message"
void logTagged(std::string_view tag, std::string_view message);

// Whether a line logged now goes anywhere: to standard output or into a capture. It is false
// only under a LogSilence while no capture is active; a caller whose line costs something to
// build tests it first and builds nothing when no one listens.
bool logListening();

// Printed lines normally go out one write each, as they are logged. Held, they wait in memory
// and go out together when flushLog() is called, when the memory is full, when the process exits
// and when it is ended by a signal (a crash, an abort, a request to end). The program turns this
// on at its start and flushes whenever its event loop is about to wait, so a reader of its output
// sees every line by then; the lines keep their order. Tests and tools print each line at once.
void holdPrintedLines(bool on);
// Writes out every held line; nothing when none waits.
void flushLog();

// Collects every line logged while it lives. Captures nest: the innermost one sees the
// lines first, and every capture active at the time records them.
class LogCapture {
public:
    explicit LogCapture(bool alsoPrint = false);
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    const std::vector<std::string>& lines() const { return m_lines; }
    bool contains(std::string_view fragment) const;
    void clear() { m_lines.clear(); }

private:
    friend void logLine(std::string_view line);
    std::vector<std::string> m_lines;
    bool m_alsoPrint;
};

// While it lives, nothing is printed unless a capture asks to print as well; the captures still
// record what is logged, and with none active no line goes anywhere. The headless match runner
// and the benchmarks run under one, so that the lines no one reads are not even built.
// Silences nest.
class LogSilence {
public:
    LogSilence();
    ~LogSilence();
    LogSilence(const LogSilence&) = delete;
    LogSilence& operator=(const LogSilence&) = delete;
};

} // namespace zd
