/*
 * Checks that the callback from consoleRuleLog passes a text to the platform log unchanged, as
 * exactly one line with nothing added.
 */
#include "game/core/systems/rule_hooks.h"

#include "platform/log.h"

#include <gtest/gtest.h>

namespace zd {
namespace {

TEST(RuleHooksTest, ConsoleLogPrintsEachTextAsOneLine) {
    LogCapture capture;
    const auto log = consoleRuleLog();
    log("[OnKillSystem] Processing on-kill effects for A killing B");
    EXPECT_EQ(capture.lines(), (std::vector<std::string>{"[OnKillSystem] Processing on-kill effects for A killing B"}));
}

} // namespace
} // namespace zd
