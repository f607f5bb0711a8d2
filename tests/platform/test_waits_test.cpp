// The tests' own waits on other processes: a console read on from where the last look stopped,
// and a wait that sleeps until an event comes.

#include "support/test_support.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

namespace zd {
namespace {

void appendTo(const QString& path, const QByteArray& text) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::Append));
    file.write(text);
}

TEST(GrowingFileWatch, FindsATextWrittenInPartsBetweenItsLooks) {
    QTemporaryDir folder;
    const QString path = folder.filePath("console.txt");
    test::GrowingFileWatch battle(path, "[PeerRoad] the host's battle phase");
    EXPECT_FALSE(battle.seen()) << "no file yet";
    appendTo(path, "[TurnManager] turn 3\n[PeerRoad] the host's ba");
    EXPECT_FALSE(battle.seen());
    EXPECT_FALSE(battle.seen()) << "nothing added";
    appendTo(path, "ttle phase, turn 3\n");
    EXPECT_TRUE(battle.seen()) << "the text cut by a look";
    appendTo(path, "[TurnManager] turn 4\n");
    EXPECT_TRUE(battle.seen()) << "once seen, seen";

    test::GrowingFileWatch before(path, "turn 3\n[PeerRoad]");
    EXPECT_TRUE(before.seen()) << "what was written before the watch began";
    test::GrowingFileWatch later(path, "turn 5");
    EXPECT_FALSE(later.seen());
    appendTo(path, "[TurnManager] turn 5\n");
    EXPECT_TRUE(later.seen());
}

TEST(WaitForEvents, EndsOnTheEventThatMakesItDoneAndOtherwiseAtItsLimit) {
    bool fired = false;
    QTimer::singleShot(30, [&] { fired = true; });
    QElapsedTimer wall;
    wall.start();
    // Looked at only every ten seconds: the timer's event itself ends the wait.
    EXPECT_TRUE(test::waitForEvents([&] { return fired; }, std::chrono::seconds(20), std::chrono::seconds(10)));
    EXPECT_LT(wall.elapsed(), 5000);

    wall.restart();
    EXPECT_FALSE(
        test::waitForEvents([] { return false; }, std::chrono::milliseconds(60), std::chrono::milliseconds(20)));
    EXPECT_GE(wall.elapsed(), 60);
}

} // namespace
} // namespace zd
