#pragma once

#include "platform/log.h"

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

namespace zd {

// Hands every line logged while it lives to a callback, after the line has gone where it would
// go anyway (printed, captured): a tap watches and never keeps a line from being printed. Taps
// nest like captures; the innermost one is called first. It listens under a LogSilence too.
// The callback must not log.
class LogTap {
public:
    using Callback = std::function<void(std::string_view line)>;

    explicit LogTap(Callback callback);
    ~LogTap();
    LogTap(const LogTap&) = delete;
    LogTap& operator=(const LogTap&) = delete;

    void deliver(std::string_view line) const {
        if (m_callback) {
            m_callback(line);
        }
    }

private:
    Callback m_callback;
};

// "[HH:MM:SS.mmm] " and the line: the local time of now, each part zero-padded. Cheap enough for
// every line of a fast match (the local clock time is worked out once a second).
std::string localTimeStampedLine(std::string_view line,
                                 std::chrono::system_clock::time_point now = std::chrono::system_clock::now());

} // namespace zd
