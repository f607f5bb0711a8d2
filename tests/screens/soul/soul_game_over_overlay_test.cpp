/*
 * Drives SoulGameOverOverlay by hand on a 1280 by 720 host widget and checks when it draws,
 * listens and answers. A test builds the overlay with only the continue callback, through
 * notice(), or only the choice callback, through menu(). It then steps a manual clock with at(),
 * sends keys and clicks, and reads what the callbacks recorded or the pixels that grab() returns.
 * The elapsed count belongs to the overlay on show, so a test that replaces the overlay must set
 * it back to 0.
 */
#include "screens/soul/soul_game_over_overlay.h"

#include "widgets/widget_test_support.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QKeyEvent>
#include <QTest>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace zd::soul_game_over_test {
namespace {

// The veil check relies on this page's green of 0x6A, or 106: the denser the black veil over it,
// the less green is left.
constexpr QRgb kPage = 0xFF3A6A4A;

class SoulGameOverTest : public test::ManualFrames {
protected:
    SoulGameOverTest() {
        host.resize(1280, 720);
        host.setAutoFillBackground(true);
        QPalette palette = host.palette();
        palette.setColor(QPalette::Window, QColor::fromRgba(kPage));
        host.setPalette(palette);
        host.show();
    }
    SoulGameOverOverlay& notice() {
        overlay =
            std::make_unique<SoulGameOverOverlay>(SoulGameOverOverlay::Config{[this] { ++continues; }, {}}, &host);
        overlay->show();
        return *overlay;
    }
    SoulGameOverOverlay& menu() {
        overlay = std::make_unique<SoulGameOverOverlay>(
            SoulGameOverOverlay::Config{{}, [this](SoulGameOverChoice choice) { choices.push_back(choice); }}, &host);
        overlay->show();
        return *overlay;
    }
    // Moves the clock to the given time since the overlay was shown.
    void at(int64_t ms) {
        // The clock takes a step, not a time, so only the difference is passed on: at(1440) after
        // at(1400) advances 40 ms. An elapsed value left over from an earlier overlay would make
        // the step too short or negative.
        clock.advance(ms - elapsed);
        elapsed = ms;
    }
    // Keys go to the host and not to the overlay, which has to react without being the event's
    // target.
    void key(int key) { QTest::keyClick(&host, static_cast<Qt::Key>(key)); }
    QImage grab(const std::string& name) {
        QImage image(host.size(), QImage::Format_ARGB32_Premultiplied);
        // Only the overlay's own drawing is rendered, without a widget background, so the page is
        // filled in here to show through a translucent veil.
        image.fill(kPage);
        {
            // The inner scope ends the painter before the image is saved and returned.
            QPainter painter(&image);
            overlay->render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
        }
        const QString folder = QCoreApplication::applicationDirPath() + "/test_output/soul_game_over";
        QDir().mkpath(folder);
        image.save(QDir(folder).filePath(QString::fromStdString(name) + ".png"));
        return image;
    }

    QWidget host;
    // Declared after host so that it is destroyed first; in the other order host would delete its
    // child and this pointer would delete it again.
    std::unique_ptr<SoulGameOverOverlay> overlay;
    int continues = 0;
    std::vector<SoulGameOverChoice> choices;
    int64_t elapsed = 0;
};

bool gold(QRgb p) { return qRed(p) > 200 && qGreen(p) > 170 && qBlue(p) < 140; }
// A fragment's gold at half strength over the black veil.
bool dimGold(QRgb p) { return qRed(p) > 80 && qRed(p) > qBlue(p) + 40 && qGreen(p) > qBlue(p) + 20; }
bool white(QRgb p) { return qRed(p) > 230 && qGreen(p) > 230 && qBlue(p) > 230; }

// The loops include bottom() and right(), which for a QRect are the last pixels inside it. The
// area has to lie within the image.
int count(const QImage& image, const QRect& area, bool (*test)(QRgb)) {
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            n += test(image.pixel(x, y)) ? 1 : 0;
        }
    }
    return n;
}

TEST_F(SoulGameOverTest, TheTimelineVeilsBurstsAndWritesGameOver) {
    struct Row {
        int64_t ms;
        int veilAlphaAtLeast;
        bool shardAtCentre;
        bool fragments;
        bool gameOver;
        bool prompt;
    };
    // The times must rise from row to row, because one overlay plays through them all.
    const Row rows[] = {
        {0, 0, true, false, false, false},     {300, 110, true, false, false, false},
        {1300, 255, false, true, false, false}, {1950, 255, false, false, true, false},
        {2600, 255, false, false, true, true},
    };
    notice();
    const QPoint c(640, 320);
    for (const Row& row : rows) {
        at(row.ms);
        const QImage image = grab("notice_" + std::to_string(row.ms));
        const QRgb corner = image.pixel(5, 5);
        // Black at alpha a over a green of 106 leaves 106 - a * 106 / 255. For 110 that is 106 -
        // 45 = 61, and 2 levels of slack make the limit 63; for 255 the limit is 2. It is an upper
        // bound, so a darker veil passes too.
        EXPECT_LE(qGreen(corner), 0x6A - row.veilAlphaAtLeast * 0x6A / 255 + 2) << row.ms << " veil";
        EXPECT_EQ(gold(image.pixel(c)), row.shardAtCentre) << row.ms;
        const int shards = count(image, QRect(440, 180, 400, 320), dimGold);
        // The whole shard is gold as well, so the count only matters in rows that expect no shard
        // at the centre.
        EXPECT_EQ(!row.shardAtCentre && shards > 30, row.fragments) << row.ms << " fragments " << shards;
        EXPECT_EQ(count(image, QRect(300, 390, 680, 60), white) > 100, row.gameOver) << row.ms;
        EXPECT_EQ(count(image, QRect(300, 470, 680, 20), white) > 20, row.prompt) << row.ms;
    }
}

TEST_F(SoulGameOverTest, TheNoticeTakesAnyKeyOrClickFrom1430Ms) {
    notice();
    at(1400);
    key(Qt::Key_X);
    QTest::mouseClick(overlay.get(), Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(continues, 0);
    at(1440);
    key(Qt::Key_Shift);
    EXPECT_EQ(continues, 1) << "a modifier alone dismisses it, before the prompt shows";
    key(Qt::Key_Return);
    QTest::mouseClick(overlay.get(), Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(continues, 1) << "once";
    EXPECT_FALSE(overlay->buttonRects().has_value()) << "no buttons";

    overlay.reset();
    notice();
    // Without this, at(1500) would advance the new overlay by only 60 ms, as the count still
    // stands at 1440.
    elapsed = 0;
    at(1500);
    QTest::mouseClick(overlay.get(), Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(continues, 2) << "a click anywhere";
}

TEST_F(SoulGameOverTest, TheMenuMovesAndAnswersFrom1872Ms) {
    struct Row {
        std::vector<int> keys;
        std::optional<SoulGameOverChoice> choice;
        int selected;
    };
    // With two buttons, a move in any direction flips the selection: S, D, D goes from 0 to 1, 0
    // and 1 again. Keys that neither move nor confirm leave it at 0.
    const Row rows[] = {
        {{Qt::Key_Return}, SoulGameOverChoice::retry, 0},
        {{Qt::Key_Enter}, SoulGameOverChoice::retry, 0},
        {{Qt::Key_Left, Qt::Key_Space}, SoulGameOverChoice::withdraw, 1},
        {{Qt::Key_Up}, std::nullopt, 1},
        {{Qt::Key_W, Qt::Key_A}, std::nullopt, 0},
        {{Qt::Key_Left, Qt::Key_Right}, std::nullopt, 0},
        {{Qt::Key_Down}, std::nullopt, 1},
        {{Qt::Key_S, Qt::Key_D, Qt::Key_D}, std::nullopt, 1},
        {{Qt::Key_X, Qt::Key_Escape}, std::nullopt, 0},
    };
    for (const Row& row : rows) {
        choices.clear();
        // Frees the old overlay first; menu() alone would build the new one before its assignment
        // destroys the old, and both would exist for a moment.
        overlay.reset();
        elapsed = 0;
        menu();
        at(1860);
        key(Qt::Key_Left);
        key(Qt::Key_Return);
        EXPECT_TRUE(choices.empty()) << "too early";
        EXPECT_EQ(overlay->selected(), 0);
        at(1880);
        for (int k : row.keys) {
            key(k);
        }
        EXPECT_EQ(overlay->selected(), row.selected);
        EXPECT_EQ(choices.empty() ? std::nullopt : std::optional(choices.front()), row.choice);
        // Rows that have already answered must ignore this key, and the others give their first
        // answer now, so each ends with one choice.
        key(Qt::Key_Return);
        EXPECT_EQ(choices.size(), 1u) << "answered exactly once";
    }
}

TEST_F(SoulGameOverTest, AHeldKeyMovesOnceAndEveryKeyIsClaimed) {
    menu();
    at(2000);
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier);
    // The last argument marks an auto-repeat, which key() cannot send because it makes a full
    // press and release.
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier, QString(), true);
    QKeyEvent up(QEvent::KeyRelease, Qt::Key_Left, Qt::NoModifier);
    QApplication::sendEvent(&host, &down);
    QApplication::sendEvent(&host, &repeat);
    QApplication::sendEvent(&host, &repeat);
    QApplication::sendEvent(&host, &up);
    EXPECT_EQ(overlay->selected(), 1);
    // Q does nothing in the menu and was never pressed, yet its release is reported as handled.
    EXPECT_TRUE(HardwareKeyboard::instance().dispatch({HardwareKeyEvent::Kind::up, Qt::Key_Q, {}, {}}));
    overlay.reset();
    EXPECT_FALSE(HardwareKeyboard::instance().dispatch({HardwareKeyEvent::Kind::down, Qt::Key_Q, {}, {}}))
        << "unregistered when removed";
}

TEST_F(SoulGameOverTest, TheMenuTakesClicksOnItsButtonsOnly) {
    menu();
    at(1800);
    EXPECT_FALSE(overlay->buttonRects().has_value()) << "not shown yet";
    at(2600);
    const auto rects = overlay->buttonRects();
    ASSERT_TRUE(rects.has_value());
    // Equal margins on both sides make the sum the window's width: (640 - a) + (640 + a) = 1280.
    EXPECT_NEAR((*rects)[0].left() + (*rects)[1].right(), 1280, 1e-6) << "the row is centred";
    EXPECT_NEAR((*rects)[1].left() - (*rects)[0].right(), 28, 1e-6);
    // The row sits below the middle: a height of 40 would give 340 * 1.55 = 527.
    EXPECT_NEAR((*rects)[0].top(), (720 - (*rects)[0].height()) / 2 * 1.55, 1e-6);
    QTest::mouseClick(overlay.get(), Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_TRUE(choices.empty());
    QTest::mouseMove(overlay.get(), (*rects)[1].center().toPoint());
    EXPECT_EQ(overlay->selected(), 1) << "the pointer selects";
    EXPECT_EQ(overlay->cursor().shape(), Qt::PointingHandCursor);
    QTest::mouseClick(overlay.get(), Qt::LeftButton, {}, (*rects)[1].center().toPoint());
    EXPECT_EQ(choices, std::vector<SoulGameOverChoice>{SoulGameOverChoice::withdraw});
}

TEST_F(SoulGameOverTest, TheFinishedMenuShowsTheSelectedButtonInVioletAndGold) {
    menu();
    at(2600);
    const QImage image = grab("menu_2600");
    const auto rects = overlay->buttonRects();
    ASSERT_TRUE(rects.has_value());
    const QRectF selected = (*rects)[0];
    // Six pixels in from the edge lies on the plate, past the gold border that is sampled one
    // pixel in.
    const QRgb plate = image.pixel(selected.left() + 6, selected.center().y());
    EXPECT_GT(qBlue(plate), qRed(plate));
    EXPECT_GT(qRed(plate), qGreen(plate));
    EXPECT_TRUE(gold(image.pixel(selected.left() + 1, selected.center().y()))) << "the gold border";
    const QRgb other = image.pixel((*rects)[1].left() + 6, (*rects)[1].center().y());
    EXPECT_LT(qBlue(other), 20) << "the other button's black plate";
    EXPECT_GT(count(image, QRect(300, 390, 680, 60), white), 100) << "GAME OVER";
    EXPECT_EQ(count(image, QRect(300, 470, 680, 20), white), 0) << "no prompt in the menu";
}

} // namespace
} // namespace zd::soul_game_over_test
