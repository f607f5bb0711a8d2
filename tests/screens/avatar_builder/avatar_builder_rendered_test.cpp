// The avatar builder as the player sees it, over the shipped catalogue, grabbed at 1280 x 720
// and probed at a few points: the dressed doll with the selected slot's row, a worn card and the
// save action, then a category with nothing to list. Writes the PNGs beside the test program.

#include "screens/avatar_builder/avatar_builder_screen.h"

#include "navigation/navigator.h"
#include "platform/preferences.h"
#include "screens/avatar_builder/avatar_builder_controller.h"
#include "screens/avatar_builder/services/avatar_service.h"
#include "screens/avatar_builder/widgets/avatar/avatar_image_cache.h"
#include "screens/avatar_builder/widgets/avatar/avatar_renderer.h"
#include "screens/avatar_builder/widgets/avatar_builder_look.h"
#include "screens/avatar_builder/widgets/equipped_sidebar.h"
#include "screens/avatar_builder/widgets/inventory_grid.h"
#include "screens/avatar_builder/widgets/paper_doll_panel.h"
#include "support/manual_clock.h"
#include "support/test_support.h"
#include "support/ui_driver.h"
#include "widgets/ticker.h"

#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace zd::test {
namespace {

class AvatarBuilderRenderedTest : public ::testing::Test {
protected:
    void SetUp() override {
        Ticker::instance().useTimeSource(clock, [this] { return clock.now(); });
        AvatarService::resetInstance();
        AvatarImageCache::resetInstance();
    }
    void TearDown() override {
        navigator.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        Ticker::instance().useRealTime();
        AvatarService::resetInstance();
        AvatarImageCache::resetInstance();
    }

    void open() {
        navigator = std::make_unique<Navigator>();
        navigator->resize(1280, 720);
        navigator->push(new QLabel(QStringLiteral("menu")), "/main-menu");
        screen = new AvatarBuilderScreen();
        navigator->push(screen, "/avatar-builder");
        navigator->finishTransition();
        navigator->show();
        settleDoll();
    }
    void settleDoll() {
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::processEvents();
        }
        ASSERT_TRUE(spinUntil([this] { return !screen->paperDoll()->renderer()->isLoading(); }));
        QCoreApplication::processEvents();
    }
    QImage grab(const QString& name) const {
        const QImage image = navigator->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QString folder = QCoreApplication::applicationDirPath() + "/test_output/avatar_builder";
        QDir().mkpath(folder);
        image.save(folder + "/" + name + ".png");
        return image;
    }
    QPoint at(QWidget* widget, QPoint local) const { return widget->mapTo(navigator.get(), local); }

    ManualClock clock;
    TempDataFolder data;
    std::unique_ptr<Navigator> navigator;
    AvatarBuilderScreen* screen = nullptr;
};

TEST_F(AvatarBuilderRenderedTest, TheDressedBuilderShowsItsMeaningfulColoursAndTheDoll) {
    const AvatarLoadout outfit = AvatarLoadout()
                                     .withBodyType(AvatarBodyType::female)
                                     .withEquipped(AvatarSlot::hair, "hair_windswept_locks")
                                     .withEquipped(AvatarSlot::top, "top_linen_tunic")
                                     .withEquipped(AvatarSlot::bottom, "bottom_travellers_trousers")
                                     .withEquipped(AvatarSlot::shoes, "shoes_leather_boots")
                                     .withEquipped(AvatarSlot::eyes, "eyes_bright_gaze")
                                     .withEquipped(AvatarSlot::background, "bg_sunrise_ridge");
    ASSERT_TRUE(Preferences::instance().setString(AvatarService::kLoadoutKey, outfit.toJsonString()));
    runTask(AvatarService::instance().initialize());
    ASSERT_GE(AvatarService::instance().itemRegistry()->size(), 40u);
    open();
    // One edit, so that "Save" is on: another hair, clicked.
    ItemCard* braid = screen->inventory()->card("hair_moonlit_braid");
    ASSERT_NE(braid, nullptr);
    QTest::mouseClick(braid, Qt::LeftButton);
    settleDoll();
    ASSERT_TRUE(braid->isWorn());
    const QImage image = grab("builder_dressed");

    // The selected row: deep purple at 40 % over the dark column.
    SlotTile* hairRow = screen->sidebar()->tile(AvatarSlot::hair);
    const QColor row = image.pixelColor(at(hairRow, QPoint(hairRow->width() - 12, 6)));
    EXPECT_GT(row.blue(), row.red() + 20) << describePixel(image, at(hairRow, QPoint(hairRow->width() - 12, 6)));
    EXPECT_GT(row.red(), row.green());
    EXPECT_GT(row.blue(), 60);
    // An unselected row shows the column's own dark.
    SlotTile* topRow = screen->sidebar()->tile(AvatarSlot::top);
    EXPECT_LT(image.pixelColor(at(topRow, QPoint(topRow->width() - 12, 6))).blue(), 50);

    // The worn card's 2-px teal accent border, and its name in the accent.
    const QPoint border = at(braid, QPoint(0, braid->height() / 2));
    EXPECT_LE(colorDistance(image.pixelColor(border), AvatarBuilderLook::tealAccent()), 40)
        << describePixel(image, border);
    ItemCard* other = screen->inventory()->card("hair_short_crop");
    ASSERT_NE(other, nullptr);
    EXPECT_GT(
        colorDistance(image.pixelColor(at(other, QPoint(0, other->height() / 2))), AvatarBuilderLook::tealAccent()),
        80);

    // "Save" filled teal.
    QPushButton* save = screen->saveButton();
    ASSERT_TRUE(save->isEnabled());
    const QPoint fill = at(save, QPoint(6, save->height() / 2));
    EXPECT_LE(colorDistance(image.pixelColor(fill), AvatarBuilderLook::teal()), 24) << describePixel(image, fill);

    // The doll: the body and its clothes over the frame's dark ground, across its middle.
    AvatarRenderer* doll = screen->paperDoll()->renderer();
    const QRect dollRect(at(doll, QPoint(0, 0)), doll->size());
    int drawn = 0;
    int probed = 0;
    for (int y = dollRect.top() + dollRect.height() / 4; y < dollRect.bottom() - dollRect.height() / 4; y += 6) {
        for (int x = dollRect.left() + dollRect.width() / 3; x < dollRect.right() - dollRect.width() / 3; x += 6) {
            ++probed;
            if (colorDistance(image.pixelColor(x, y), QColor::fromRgba(AvatarBuilderLook::kBlueBlack)) > 30) {
                ++drawn;
            }
        }
    }
    EXPECT_GT(drawn, probed / 2) << drawn << " of " << probed;
    // The page around the panels is the very dark navy.
    const QColor page = image.pixelColor(at(screen->inventory(), QPoint(4, screen->inventory()->height() - 4)));
    EXPECT_LE(colorDistance(page, QColor::fromRgba(AvatarBuilderLook::kPage)), 8);
}

TEST_F(AvatarBuilderRenderedTest, AnEmptyCategoryShowsItsIconAndWhy) {
    runTask(AvatarService::instance().initialize());
    open();
    QLineEdit* search = screen->inventory()->searchField();
    QTest::mouseClick(search, Qt::LeftButton);
    QTest::keyClicks(search, "no such thing");
    settleDoll();
    ASSERT_TRUE(screen->inventory()->emptyView()->isVisible());
    const QImage image = grab("builder_empty_category");
    QLabel* text = screen->inventory()->emptyText();
    EXPECT_EQ(text->text(), "No matching items");
    // Some of the message's letters are lighter than the page.
    const QRect box(at(text, QPoint(0, 0)), text->size());
    int light = 0;
    for (int y = box.top(); y <= box.bottom(); ++y) {
        for (int x = box.left(); x <= box.right(); ++x) {
            light += image.pixelColor(x, y).lightness() > 90 ? 1 : 0;
        }
    }
    EXPECT_GT(light, 20);
    // The doll stays as it was: the default loadout's body alone.
    EXPECT_FALSE(screen->paperDoll()->renderer()->isLoading());
}

} // namespace
} // namespace zd::test
