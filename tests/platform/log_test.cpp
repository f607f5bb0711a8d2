#include "platform/log.h"

#include <gtest/gtest.h>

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

} // namespace
} // namespace zd
