#include "platform/log.h"
#include "platform/log_tap.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <string>
#include <vector>

namespace zd {
namespace {

TEST(Log, CapturesNestAndStopWhenGone) {
    LogCapture outer;
    logTagged("TurnManager", "Turn 1");
    {
        LogCapture inner;
        logLine("[GameManager] ready");
        EXPECT_EQ(inner.lines(), std::vector<std::string>{"[GameManager] ready"});
    }
    logLine("after");
    EXPECT_EQ(outer.lines(), (std::vector<std::string>{"[TurnManager] Turn 1", "[GameManager] ready", "after"}));
    EXPECT_TRUE(outer.contains("ready"));
    EXPECT_FALSE(outer.contains("missing"));
}

TEST(Log, UnderASilenceOnlyACaptureListens) {
    testing::internal::CaptureStdout();
    EXPECT_TRUE(logListening()) << "standard output listens";
    {
        LogSilence quiet;
        EXPECT_FALSE(logListening());
        logLine("[GameState] nobody hears this");
        logTagged("SOCKET", "nor this");
        {
            LogSilence quieter;
            EXPECT_FALSE(logListening());
        }
        EXPECT_FALSE(logListening()) << "silences nest";
        {
            LogCapture capture;
            EXPECT_TRUE(logListening());
            logTagged("TurnManager", "a test still reads this");
            EXPECT_EQ(capture.lines(), std::vector<std::string>{"[TurnManager] a test still reads this"});
        }
        {
            LogCapture loud(true);
            logLine("and this is printed too");
        }
        EXPECT_FALSE(logListening());
    }
    EXPECT_TRUE(logListening());
    logLine("heard again");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "and this is printed too\nheard again\n");

    // A capture made before the silence still records what is logged under it.
    LogCapture outer;
    {
        LogSilence quiet;
        EXPECT_TRUE(logListening());
        logLine("kept");
    }
    EXPECT_EQ(outer.lines(), std::vector<std::string>{"kept"});
}

TEST(Log, TapsSeeEveryLineAfterItIsPrintedAndNest) {
    testing::internal::CaptureStdout();
    std::vector<std::string> seen;
    {
        LogTap outer([&](std::string_view line) { seen.push_back("outer: " + std::string(line)); });
        logLine("[TurnManager] Turn 1");
        {
            LogTap inner([&](std::string_view line) { seen.push_back("inner: " + std::string(line)); });
            LogCapture capture;
            logTagged("GameManager", "ready");
            // A capture still records the line; the taps take nothing from it.
            EXPECT_EQ(capture.lines(), std::vector<std::string>{"[GameManager] ready"});
        }
        {
            // Under a silence nothing is printed, yet a tap still listens.
            LogSilence quiet;
            EXPECT_TRUE(logListening());
            logLine("quiet");
        }
    }
    logLine("after");
    EXPECT_EQ(seen, (std::vector<std::string>{"outer: [TurnManager] Turn 1", "inner: [GameManager] ready",
                                              "outer: [GameManager] ready", "outer: quiet"}));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "[TurnManager] Turn 1\nafter\n")
        << "a tap prints nothing itself and keeps no line from its usual way";
}

TEST(Log, ATimeStampedLineCarriesTheLocalTimeToTheMillisecond) {
    std::tm local{};
    local.tm_year = 2026 - 1900;
    local.tm_mon = 2;
    local.tm_mday = 14;
    local.tm_hour = 14;
    local.tm_min = 3;
    local.tm_sec = 7;
    local.tm_isdst = -1;
    const auto second = std::chrono::system_clock::from_time_t(std::mktime(&local));
    struct Case {
        int millis;
        const char* expected;
    };
    for (const Case& c :
         {Case{45, "[14:03:07.045] [TurnManager] Turn 1"}, Case{0, "[14:03:07.000] [TurnManager] Turn 1"},
          Case{999, "[14:03:07.999] [TurnManager] Turn 1"}, Case{1001, "[14:03:08.001] [TurnManager] Turn 1"}}) {
        EXPECT_EQ(localTimeStampedLine("[TurnManager] Turn 1", second + std::chrono::milliseconds(c.millis)),
                  c.expected);
    }
}

} // namespace
} // namespace zd
