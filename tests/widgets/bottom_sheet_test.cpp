// The shared bottom sheet: it rises to rest on the window's bottom edge, holds at most the sheet
// width and its share of the height, answers what its content closes it with, and a click on the
// barrier or Escape dismisses it without a result.

#include "widgets/bottom_sheet.h"

#include "navigation/navigator.h"
#include "support/manual_clock.h"
#include "support/test_support.h"
#include "widgets/ticker.h"
#include "widgets/widget_test_support.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace zd {
namespace {

class BottomSheetTest : public ::testing::Test {
protected:
    BottomSheetTest() {
        Ticker::instance().useTimeSource(clock, [this] { return clock.now(); });
        Ticker::instance().setFrameIntervalMs(10);
        navigator.resize(1000, 700);
        navigator.setRoutes({{"/page", [] { return new QWidget(); }}});
        navigator.pushNamed("/page");
        navigator.show();
    }
    ~BottomSheetTest() override { Ticker::instance().useRealTime(); }

    // A content of a fixed height with one button that closes the sheet with "picked".
    static QWidget* contentOf(int height) {
        auto* content = new QWidget;
        content->setObjectName("SheetContent");
        content->setMinimumHeight(height);
        auto* layout = new QVBoxLayout(content);
        auto* button = new QPushButton("Pick", content);
        button->setObjectName("PickButton");
        QObject::connect(button, &QPushButton::clicked, button,
                         [button] { BottomSheet::close(button, std::any(std::string("picked"))); });
        layout->addWidget(button);
        layout->addStretch(1);
        return content;
    }

    void show(QWidget* content) {
        // A sheet closed before is gone first, so that sheet() finds the new one.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        result.reset();
        answered = false;
        task.emplace(
            [](Navigator& nav, QWidget* inside, std::optional<std::any>* out, bool* done) -> QCoro::Task<void> {
                *out = co_await BottomSheet::show(&nav, inside);
                *done = true;
            }(navigator, content, &result, &answered));
    }
    BottomSheet* sheet() { return navigator.findChild<BottomSheet*>(); }
    void advance(int ms) {
        for (int at = 0; at < ms; at += 10) {
            clock.advance(10);
            QCoreApplication::processEvents();
        }
    }

    test::ManualClock clock;
    Navigator navigator;
    std::optional<QCoro::Task<void>> task;
    std::optional<std::any> result;
    bool answered = false;
};

TEST_F(BottomSheetTest, ItRisesToRestOnTheBottomEdgeWithinItsWidthAndHeight) {
    QCoreApplication::processEvents();
    const QImage page = test::renderWidget(navigator);
    show(contentOf(200));
    ASSERT_NE(sheet(), nullptr);
    EXPECT_EQ(sheet()->geometry(), navigator.rect()) << "the sheet spans the dialog layer";
    const QRect resting = sheet()->restingGeometry();
    EXPECT_EQ(resting.width(), BottomSheet::kMaxWidth);
    EXPECT_EQ(resting.left(), (navigator.width() - BottomSheet::kMaxWidth) / 2);
    EXPECT_EQ(resting.height(), 200 + BottomSheet::kCornerRadius / 2);
    EXPECT_EQ(resting.bottom(), navigator.height() - 1);
    advance(BottomSheet::kRiseMs / 2);
    EXPECT_GT(sheet()->panel()->y(), resting.y()) << "still rising";
    EXPECT_LT(sheet()->panel()->y(), navigator.height());
    advance(BottomSheet::kRiseMs);
    EXPECT_EQ(sheet()->panel()->geometry(), resting);
    const QImage shot = test::renderWidget(navigator);
    test::saveShot(shot, "bottom_sheet_open");
    // The sheet's face, and the dimmed barrier above it.
    EXPECT_EQ(shot.pixelColor(resting.center().x(), resting.bottom() - 2).rgb(),
              QColor::fromRgba(BottomSheet::kDefaultBackground).rgb());
    EXPECT_LT(shot.pixelColor(10, 10).lightness(), page.pixelColor(10, 10).lightness() / 2 + 10);

    // It follows the window when the window is resized while it is open.
    navigator.resize(800, 500);
    QCoreApplication::processEvents();
    EXPECT_EQ(sheet()->geometry(), navigator.rect());
    EXPECT_EQ(sheet()->panel()->geometry(), sheet()->restingGeometry());
    EXPECT_EQ(sheet()->panel()->geometry().bottom(), 499);
    EXPECT_EQ(sheet()->panel()->geometry().left(), (800 - BottomSheet::kMaxWidth) / 2);

    // Tall content is held to its share of a narrow window's height, at the window's width.
    navigator.closeDialog();
    QCoreApplication::processEvents();
    navigator.resize(480, 600);
    QCoreApplication::processEvents();
    show(contentOf(2000));
    sheet()->finishRise();
    const QRect tall = sheet()->panel()->geometry();
    EXPECT_EQ(tall.width(), 480);
    EXPECT_EQ(tall.height(), static_cast<int>(600 * BottomSheet::kMaxHeightShare));
    EXPECT_EQ(tall.bottom(), 599);
    navigator.closeDialog();
    QCoreApplication::processEvents();
}

TEST_F(BottomSheetTest, ItAnswersWhatItsContentClosesItWithAndNothingWhenDismissed) {
    show(contentOf(160));
    sheet()->finishRise();
    QTest::mouseClick(sheet()->findChild<QPushButton*>("PickButton"), Qt::LeftButton);
    ASSERT_TRUE(test::spinUntil([this] { return answered; }));
    ASSERT_TRUE(result.has_value());
    ASSERT_NE(std::any_cast<std::string>(&*result), nullptr);
    EXPECT_EQ(std::any_cast<std::string>(*result), "picked");
    EXPECT_EQ(navigator.dialogCount(), 0);

    // A click on the panel itself keeps it; one on the barrier above dismisses it.
    show(contentOf(160));
    sheet()->finishRise();
    const QRect panel = sheet()->panel()->geometry();
    QTest::mouseClick(sheet(), Qt::LeftButton, {}, QPoint(panel.left() + 4, panel.bottom() - 4));
    QCoreApplication::processEvents();
    EXPECT_FALSE(answered);
    QTest::mouseClick(sheet(), Qt::LeftButton, {}, QPoint(panel.center().x(), panel.top() - 30));
    ASSERT_TRUE(test::spinUntil([this] { return answered; }));
    EXPECT_FALSE(result->has_value());

    // Escape dismisses it too.
    show(contentOf(160));
    QTest::keyClick(&navigator, Qt::Key_Escape);
    ASSERT_TRUE(test::spinUntil([this] { return answered; }));
    EXPECT_FALSE(result->has_value());
    EXPECT_EQ(navigator.dialogCount(), 0);
}

TEST(BottomSheetAlone, WithoutANavigatorItAnswersNothingAndDropsTheContent) {
    QWidget lonely;
    QPointer<QWidget> content = new QLabel("x");
    const std::any answer = test::runTask(BottomSheet::show(&lonely, content.data()));
    EXPECT_FALSE(answer.has_value());
    EXPECT_TRUE(content.isNull());
    EXPECT_FALSE(BottomSheet::close(&lonely, std::any(1)));
}

} // namespace
} // namespace zd
