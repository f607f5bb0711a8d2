/*
 * Tests who gets to hear a key, by sending Qt key events to a focused button or by calling
 * dispatch directly. A handler returns true to claim a key, which ends its way there; a key that
 * no handler claims goes on to Qt's widgets and shortcuts. The keyboard is one shared instance
 * that outlives each test, while the handlers refer to a test's local variables. The fixture
 * therefore notes every handle it adds and removes them all in its destructor.
 */
#include "widgets/hardware_keyboard.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QShortcut>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zd::hardware_keyboard_test {
namespace {

using Kind = HardwareKeyEvent::Kind;

// A window with a focused button and a shortcut on S, and the handlers a test adds, removed after.
class HardwareKeyboardTest : public ::testing::Test {
protected:
    HardwareKeyboardTest() {
        // The window is the parent of the layout, the button and the shortcut and deletes them, so
        // the raw pointers own nothing.
        auto* layout = new QVBoxLayout(&window);
        button = new QPushButton("Press", &window);
        layout->addWidget(button);
        shortcut = new QShortcut(QKeySequence(Qt::Key_S), &window);
        QObject::connect(button, &QPushButton::clicked, [this] { ++clicks; });
        QObject::connect(shortcut, &QShortcut::activated, [this] { ++shortcuts; });
        window.show();
        window.activateWindow();
        QApplication::setActiveWindow(&window);
        button->setFocus();
    }
    ~HardwareKeyboardTest() override {
        // A handle that a test has already removed is passed a second time here, so removeHandler
        // has to accept one it no longer knows.
        for (HardwareKeyboard::Handle handle : handles) {
            HardwareKeyboard::instance().removeHandler(handle);
        }
    }
    // Handlers should be added through this method, because one added straight to the instance
    // would stay behind for the next test.
    HardwareKeyboard::Handle add(HardwareKeyboard::Handler handler) {
        handles.push_back(HardwareKeyboard::instance().addHandler(std::move(handler)));
        return handles.back();
    }
    // A handler that records every event and claims the given keys.
    HardwareKeyboard::Handle recorder(std::vector<HardwareKeyEvent>& seen, std::vector<int> claimed) {
        // seen is captured by reference, so the test's vector must live as long as keys are
        // dispatched; claimed is copied, because the parameter is gone once recorder returns. The
        // event is recorded before the claim is decided, so unclaimed keys are recorded too.
        return add([&seen, claimed](const HardwareKeyEvent& event) {
            seen.push_back(event);
            return std::find(claimed.begin(), claimed.end(), event.key) != claimed.end();
        });
    }

    QWidget window;
    QPushButton* button = nullptr;
    QShortcut* shortcut = nullptr;
    int clicks = 0;
    int shortcuts = 0;
    std::vector<HardwareKeyboard::Handle> handles;
};

// Reduces events to kind and key, which compare with ==, and leaves out their other fields.
std::vector<std::pair<Kind, int>> kinds(const std::vector<HardwareKeyEvent>& events) {
    std::vector<std::pair<Kind, int>> out;
    for (const HardwareKeyEvent& event : events) {
        out.emplace_back(event.kind, event.key);
    }
    return out;
}

TEST_F(HardwareKeyboardTest, AClaimedKeyReachesNeitherTheFocusedButtonNorAShortcut) {
    std::vector<HardwareKeyEvent> seen;
    recorder(seen, {Qt::Key_Space, Qt::Key_S});
    // keyClick sends a press and a release, so the two clicks make the four events expected below.
    QTest::keyClick(button, Qt::Key_Space);
    QTest::keyClick(button, Qt::Key_S);
    EXPECT_EQ(clicks, 0);
    EXPECT_EQ(shortcuts, 0);
    EXPECT_EQ(
        kinds(seen),
        (std::vector<std::pair<Kind, int>>{
            {Kind::down, Qt::Key_Space}, {Kind::up, Qt::Key_Space}, {Kind::down, Qt::Key_S}, {Kind::up, Qt::Key_S}}))
        << "each event once, however many widgets it passes";
}

TEST_F(HardwareKeyboardTest, AKeyNoHandlerClaimsPassesOn) {
    std::vector<HardwareKeyEvent> seen;
    // Escape is not pressed in this test, so the recorder only listens and claims nothing.
    recorder(seen, {Qt::Key_Escape});
    QTest::keyClick(button, Qt::Key_Space);
    QTest::keyClick(button, Qt::Key_S);
    EXPECT_EQ(clicks, 1);
    // A window shortcut acts only in the active window, which the offscreen platform may not grant.
    if (window.isActiveWindow()) {
        EXPECT_EQ(shortcuts, 1);
    }
    EXPECT_EQ(seen.size(), 4u) << "Space down and up, S down and up: only the shortcut took the press";
}

TEST_F(HardwareKeyboardTest, HandlersAreAskedNewestFirstAndARemovedOneNeverAgain) {
    std::vector<std::string> asked;
    HardwareKeyboard::Handle oldest = add([&](const HardwareKeyEvent&) {
        asked.push_back("oldest");
        return false;
    });
    HardwareKeyboard::Handle middle = 0;
    middle = add([&](const HardwareKeyEvent& event) {
        asked.push_back("middle");
        return event.key == Qt::Key_A;
    });
    // This handler's handle is not needed here; add has stored it for the clean-up.
    add([&](const HardwareKeyEvent& event) {
        asked.push_back("newest");
        if (event.key == Qt::Key_X) {
            // Removed while the dispatch is under way: not called for this event either.
            HardwareKeyboard::instance().removeHandler(oldest);
        }
        return false;
    });
    // The newest handler declines A and the middle one claims it, so dispatch returns true and the
    // oldest is not asked.
    EXPECT_TRUE(HardwareKeyboard::instance().dispatch({Kind::down, Qt::Key_A, {}, "a"}));
    EXPECT_EQ(asked, (std::vector<std::string>{"newest", "middle"}));
    asked.clear();
    // On X the newest handler removes the oldest in mid-dispatch. The middle one is still asked
    // and declines, the removed one is skipped, and with no claim the result is false.
    EXPECT_FALSE(HardwareKeyboard::instance().dispatch({Kind::down, Qt::Key_X, {}, "x"}));
    EXPECT_EQ(asked, (std::vector<std::string>{"newest", "middle"}));
    HardwareKeyboard::instance().removeHandler(middle);
    asked.clear();
    // With two handlers gone only the newest is left. It declines, so the A that was claimed
    // before now passes on.
    EXPECT_FALSE(HardwareKeyboard::instance().dispatch({Kind::down, Qt::Key_A, {}, "a"}));
    EXPECT_EQ(asked, (std::vector<std::string>{"newest"}));
}

TEST_F(HardwareKeyboardTest, RepeatsAreTheirOwnKind) {
    std::vector<HardwareKeyEvent> seen;
    recorder(seen, {Qt::Key_Left});
    // The last argument marks the press as auto-repeat, which turns the kind from down into
    // repeat. sendEvent delivers at once, so seen can be read on the next line.
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier, QString(), true);
    QApplication::sendEvent(button, &repeat);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].kind, Kind::repeat);

    // X11's auto-repeat sends a release before each repeated press: the key stays held, so the
    // handlers hear no "up" until the real release, and the claimed key reaches no widget.
    seen.clear();
    QKeyEvent repeatRelease(QEvent::KeyRelease, Qt::Key_Left, Qt::NoModifier, QString(), true);
    QApplication::sendEvent(button, &repeatRelease);
    QKeyEvent again(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier, QString(), true);
    QApplication::sendEvent(button, &again);
    // Without the auto-repeat flag this is the real release. Of the three events sent, the
    // handlers hear two: the repeat and this up.
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Left, Qt::NoModifier);
    QApplication::sendEvent(button, &release);
    EXPECT_EQ(kinds(seen), (std::vector<std::pair<Kind, int>>{{Kind::repeat, Qt::Key_Left}, {Kind::up, Qt::Key_Left}}));
}

} // namespace
} // namespace zd::hardware_keyboard_test
