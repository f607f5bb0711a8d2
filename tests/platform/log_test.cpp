#include "platform/log.h"
#include "platform/log_tap.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <functional>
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

// What a child process printed to standard output, and how it ended.
struct ChildRun {
    std::string output;
    int status = 0;
};

// Runs body in a child process whose standard output is a pipe (its error output is dropped) and
// that holds its printed lines; the child ends however body ends it, or with code 0.
ChildRun runHoldingChild(const std::function<void()>& body) {
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0) {
        ADD_FAILURE() << "no pipe";
        return {};
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(pipeEnds[1], STDOUT_FILENO);
        const int nowhere = ::open("/dev/null", O_WRONLY);
        ::dup2(nowhere, STDERR_FILENO);
        ::close(pipeEnds[0]);
        ::close(pipeEnds[1]);
        holdPrintedLines(true);
        body();
        ::_exit(0);
    }
    ::close(pipeEnds[1]);
    ChildRun run;
    char block[4096];
    ssize_t got = 0;
    while ((got = ::read(pipeEnds[0], block, sizeof block)) > 0) {
        run.output.append(block, static_cast<size_t>(got));
    }
    ::close(pipeEnds[0]);
    ::waitpid(child, &run.status, 0);
    return run;
}

TEST(Log, HeldLinesGoOutInOrderWhenFlushedOrWhenTheirRoomIsFull) {
    // A write of its own that comes after the held lines were logged shows that they waited.
    ChildRun run = runHoldingChild([] {
        logLine("[TurnManager] Turn 1");
        logTagged("GameManager", "ready");
        const char direct[] = "(direct)";
        (void)!::write(STDOUT_FILENO, direct, sizeof direct - 1);
        flushLog();
        flushLog();
    });
    EXPECT_EQ(run.output, "(direct)[TurnManager] Turn 1\n[GameManager] ready\n");

    // More lines than the room holds, and one line larger than all of it: every line, whole and
    // in order.
    std::string expected;
    run = runHoldingChild([] {
        for (int i = 0; i < 3000; ++i) {
            logLine("[Loader] line " + std::to_string(i));
        }
        logLine(std::string(100000, 'x'));
        logLine("[Loader] last");
        flushLog();
    });
    for (int i = 0; i < 3000; ++i) {
        expected += "[Loader] line " + std::to_string(i) + "\n";
    }
    expected += std::string(100000, 'x') + "\n[Loader] last\n";
    EXPECT_EQ(run.output, expected);
}

TEST(Log, HeldLinesGoOutWhenTheProcessEndsHoweverItEnds) {
    const struct {
        const char* name;
        std::function<void()> end;
        int signal; // 0: ends with code 0
    } rows[] = {
        {"exit", [] { std::exit(0); }, 0},
        {"abort", [] { std::abort(); }, SIGABRT},
        {"asked to end", [] { ::raise(SIGTERM); }, SIGTERM},
        {"interrupted", [] { ::raise(SIGINT); }, SIGINT},
        {"bad memory access",
         [] {
             // A page no access is allowed to: the processor faults on the write.
             void* page = ::mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
             *static_cast<volatile int*>(page) = 1;
         },
         SIGSEGV},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const ChildRun run = runHoldingChild([&] {
            logLine("[GameClient] before the end");
            row.end();
        });
        EXPECT_EQ(run.output, "[GameClient] before the end\n");
        if (row.signal == 0) {
            EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0);
        } else if (row.signal == SIGSEGV) {
            // A sanitizer takes the fault for its report and ends the program with a code.
            EXPECT_FALSE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0);
        } else {
            EXPECT_TRUE(WIFSIGNALED(run.status) && WTERMSIG(run.status) == row.signal) << run.status;
        }
    }
}

} // namespace
} // namespace zd
