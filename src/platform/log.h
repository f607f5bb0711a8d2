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

} // namespace zd
