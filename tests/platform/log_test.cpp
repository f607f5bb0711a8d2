#include "platform/log.h"

#include <gtest/gtest.h>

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

} // namespace
} // namespace zd
