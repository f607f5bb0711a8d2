#include "platform/log.h"

#include <algorithm>
#include <cstdio>

namespace zd {

namespace {
std::vector<LogCapture*>& captures() {
    static std::vector<LogCapture*> active;
    return active;
}

int& silences() {
    static int active = 0;
    return active;
}
} // namespace

bool logListening() { return silences() == 0 || !captures().empty(); }

void logLine(std::string_view line) {
    if (!logListening()) {
        return;
    }
    bool print = captures().empty() && silences() == 0;
    for (LogCapture* capture : captures()) {
        capture->m_lines.emplace_back(line);
        print = print || capture->m_alsoPrint;
    }
    if (print) {
        std::fwrite(line.data(), 1, line.size(), stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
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
    active.erase(std::remove(active.begin(), active.end(), this), active.end());
}

LogSilence::LogSilence() { ++silences(); }

LogSilence::~LogSilence() { --silences(); }

bool LogCapture::contains(std::string_view fragment) const {
    return std::any_of(m_lines.begin(), m_lines.end(),
                       [&](const std::string& l) { return l.find(fragment) != std::string::npos; });
}

} // namespace zd
