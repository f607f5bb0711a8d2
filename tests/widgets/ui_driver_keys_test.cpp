// The keyboard side of the scripted person: what a tap, a held key and typing deliver to the
// window, as a widget that records its key events sees them.

#include "support/manual_clock.h"
#include "support/ui_driver.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zd {
namespace {

// A focused pad that writes down every key event it gets.
class KeyRecordingPad : public QWidget {
public:
    KeyRecordingPad() { setFocusPolicy(Qt::StrongFocus); }
    std::vector<std::string> events;

protected:
    void keyPressEvent(QKeyEvent* event) override { note("down", event); }
    void keyReleaseEvent(QKeyEvent* event) override { note("up", event); }

private:
    void note(const char* kind, QKeyEvent* event) {
        // The key goes in as its decimal number, and an auto-repeated event gets a suffix, so a
        // repeat can't pass for a plain press when a test compares the whole list.
        events.push_back(std::string(kind) + " " + std::to_string(event->key()) + (event->isAutoRepeat() ? " repeat" : ""));
    }
};

class UiDriverKeysTest : public ::testing::Test {
protected:
    UiDriverKeysTest() {
        // The layout takes both children into the window, which deletes them; the two pointers
        // here only borrow them.
        auto* layout = new QVBoxLayout(&window);
        field = new QLineEdit(QStringLiteral("20"));
        field->setAccessibleName(QStringLiteral("Start HP"));
        pad = new KeyRecordingPad;
        pad->setMinimumSize(200, 100);
        layout->addWidget(field);
        layout->addWidget(pad);
        window.resize(320, 200);
        window.show();
        window.activateWindow();
        // The pad gets focus last, after the window is shown and active, because key events go to
        // the focused widget and the first two tests assert that it is the pad.
        pad->setFocus();
        clock.advance(50);
    }

    test::ManualClock clock;
    QWidget window;
    QLineEdit* field = nullptr;
    KeyRecordingPad* pad = nullptr;
};

TEST_F(UiDriverKeysTest, ATapIsOnePressAndOneRelease) {
    ASSERT_TRUE(pad->hasFocus());
    test::tapKey(&window, Qt::Key_Left);
    const std::string left = std::to_string(Qt::Key_Left);
    EXPECT_EQ(pad->events, (std::vector<std::string>{"down " + left, "up " + left}));
}

TEST_F(UiDriverKeysTest, AHeldKeyRepeatsNothingWhileTheClockMoves) {
    ASSERT_TRUE(pad->hasFocus());
    // Time here is the manual clock's: holdKeyFor has to move it by exactly the 2000 asked for,
    // and the real time spent plays no part.
    const int64_t before = clock.now();
    test::holdKeyFor(&window, Qt::Key_Space, 2000, clock);
    EXPECT_EQ(clock.now() - before, 2000);
    const std::string space = std::to_string(Qt::Key_Space);
    EXPECT_EQ(pad->events, (std::vector<std::string>{"down " + space, "up " + space}));
    test::pressKey(&window, Qt::Key_Up);
    clock.advance(300);
    // Down and up of the space bar plus the down of the up key make three; a repeat during the 300
    // would add a fourth.
    EXPECT_EQ(pad->events.size(), 3u) << "held, and not let go yet";
    test::releaseKey(&window, Qt::Key_Up);
    EXPECT_EQ(pad->events.back(), "up " + std::to_string(Qt::Key_Up));
}

TEST_F(UiDriverKeysTest, TypingIntoAFieldReplacesItsText) {
    ASSERT_TRUE(test::typeInto(QStringLiteral("Start HP"), QStringLiteral("1")));
    EXPECT_EQ(field->text(), "1");
    EXPECT_TRUE(field->hasFocus());
    // A second entry proves replacement: text added at the end would read 1250.
    ASSERT_TRUE(test::typeInto(QStringLiteral("Start HP"), QStringLiteral("250")));
    EXPECT_EQ(field->text(), "250");
    EXPECT_FALSE(test::typeInto(QStringLiteral("Seed"), QStringLiteral("3"))) << "no such field";
    EXPECT_TRUE(pad->events.empty()) << "the keys went to the field";
}

} // namespace
} // namespace zd
