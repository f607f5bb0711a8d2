/*
 * Asks a three-button question through ConfirmDialog and checks the result string that comes back.
 * ConfirmDialog::ask gives a task, so askAndAnswer starts it, finds the shown dialog below the
 * navigator, lets the test act on it and then waits for the task to finish. An action must
 * therefore end the dialog, or the wait runs out.
 */
#include "widgets/confirm_dialog.h"

#include "navigation/navigator.h"
#include "support/test_support.h"
#include "widgets/widget_test_support.h"

#include <QCoreApplication>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace zd::test {
namespace {

// Cancel stands at place 0, and the tests expect it both to hold the focus and to be the result of
// a dismissal. The other two buttons set their own style and colour.
ConfirmDialog::Spec threeWaySpec() {
    return {QStringLiteral("Unsaved Changes"),
            QStringLiteral("Your deck \"<b>Mine</b>\" has unsaved changes."),
            {{QStringLiteral("Cancel"), "cancel"},
             {QStringLiteral("Discard"), "discard", ConfirmDialog::Button::Style::text, 0xFFE57373},
             {QStringLiteral("Save"), "save", ConfirmDialog::Button::Style::filled, 0xFF388E3C}},
            0};
}

class ConfirmDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        navigator.resize(800, 600);
        page = new QWidget;
        navigator.push(page, "/page");
        navigator.show();
    }
    // Handling one event can post another, hence several rounds. Deferred deletions are sent
    // explicitly, because processEvents alone does not deliver them.
    static void settle() {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Asks, lets the test answer on the shown dialog, and gives the answer.
    std::string askAndAnswer(const std::function<void(ConfirmDialog&)>& answer) {
        // The task's outcome is written to these three through their addresses, so they are
        // declared before the runner and outlive it.
        std::optional<std::string> out;
        std::exception_ptr error;
        bool finished = false;
        auto runner = detail::capture(ConfirmDialog::ask(page, threeWaySpec()), &out, &error, &finished);
        settle();
        auto* dialog = navigator.findChild<ConfirmDialog*>();
        EXPECT_NE(dialog, nullptr);
        if (dialog != nullptr) {
            answer(*dialog);
        }
        EXPECT_TRUE(spinUntil([&] { return finished; }));
        settle();
        EXPECT_EQ(navigator.dialogCount(), 0);
        // This fallback matches none of the expected results, so a task without an answer fails
        // the comparison.
        return out.value_or("<unfinished>");
    }

    Navigator navigator;
    QWidget* page = nullptr;
};

TEST_F(ConfirmDialogTest, EachButtonGivesItsOwnResult) {
    EXPECT_EQ(askAndAnswer([](ConfirmDialog& d) { QTest::mouseClick(d.button("Save"), Qt::LeftButton); }), "save");
    EXPECT_EQ(askAndAnswer([](ConfirmDialog& d) { QTest::mouseClick(d.button("Discard"), Qt::LeftButton); }),
              "discard");
    EXPECT_EQ(askAndAnswer([](ConfirmDialog& d) { QTest::mouseClick(d.button("Cancel"), Qt::LeftButton); }), "cancel");
}

TEST_F(ConfirmDialogTest, ADismissalGivesTheCancelResult) {
    // Escape, and a click on the barrier beside the dialog.
    EXPECT_EQ(askAndAnswer([this](ConfirmDialog&) { navigator.handleEscape(); }), "cancel");
    EXPECT_EQ(askAndAnswer([this](ConfirmDialog& d) {
                  // The dialog's parent is the barrier; the point 5, 5 lies in its corner, beside
                  // the box.
                  QWidget* layer = d.parentWidget();
                  QTest::mouseClick(layer, Qt::LeftButton, {}, QPoint(5, 5));
              }),
              "cancel");
}

TEST_F(ConfirmDialogTest, ShowsItsTextsPlainAndItsButtonsInOrder) {
    askAndAnswer([](ConfirmDialog& d) {
        ASSERT_EQ(d.buttons().size(), 3u);
        EXPECT_EQ(d.buttons()[0]->text(), "Cancel");
        EXPECT_EQ(d.buttons()[1]->text(), "Discard");
        EXPECT_EQ(d.buttons()[2]->text(), "Save");
        // Cancel holds the focus, so Enter never picks a riskier answer.
        EXPECT_TRUE(d.buttons()[0]->hasFocus() || d.focusProxy() == d.buttons()[0]);
        const QImage image = renderWidget(d);
        saveShot(image, "confirm_dialog");
        // The filled button is green somewhere in its rectangle.
        const QRect save = d.buttons()[2]->geometry();
        // The fill is 56, 142, 60 and passes, while white text fails on its red of 255.
        EXPECT_GT(countPixels(image, save, [](QColor c) { return c.green() > 120 && c.red() < 90; }), 50);
        // Ends the question, which askAndAnswer is waiting for.
        QTest::mouseClick(d.button("Cancel"), Qt::LeftButton);
    });
}

TEST_F(ConfirmDialogTest, WithoutANavigatorTheAnswerIsCancel) {
    QWidget alone;
    // The task has to finish without anyone answering.
    EXPECT_EQ(runTask(ConfirmDialog::ask(&alone, threeWaySpec())), "cancel");
}

} // namespace
} // namespace zd::test
