/*
 * Drives the avatar renderer through its whole life: loading pictures behind a spinner, drawing
 * them in two framings, reloading, overlapping loads and destruction in mid-load. The fixture
 * loads one config and one item registry from copied assets, and inputs() wraps them with a
 * loadout, so that a test decides which input object changes. Loads finish on the event loop, so
 * the tests spin until isLoading() turns false before they read pixels or counters. The picture
 * cache is shared by the process and is reset around each test; the last test also goes through
 * the avatar service.
 */
#include "screens/avatar_builder/widgets/avatar/avatar_renderer.h"

#include "data/database_test_support.h"
#include "platform/async.h"
#include "platform/preferences.h"
#include "screens/avatar_builder/services/avatar_item_loader.h"
#include "screens/avatar_builder/services/avatar_service.h"
#include "support/test_support.h"
#include "widgets/progress_spinner.h"

#include <QCoreApplication>
#include <QDir>
#include <QPainter>

#include <gtest/gtest.h>

namespace zd {
namespace {

class AvatarRendererTest : public ::testing::Test {
protected:
    // The asset root is a member and so exists before this body. The fixture pictures are copied
    // in before anything is read, and the config comes before the registry because loadAllItems()
    // takes it.
    AvatarRendererTest() {
        AvatarImageCache::resetInstance();
        assets.copyFixture("avatar/assets");
        config = test::runTask(AvatarItemLoader::loadConfig());
        registry = test::runTask(AvatarItemLoader::loadAllItems(config));
    }
    ~AvatarRendererTest() override { AvatarImageCache::resetInstance(); }

    // Config and registry are the same shared objects on each call. Two results therefore differ
    // only in the loadout and mode passed in, which the reload test relies on.
    AvatarRenderer::Inputs inputs(AvatarLoadoutPtr loadout, AvatarDisplayMode mode) const {
        return {std::move(loadout), registry, config, mode, QColor(0x10, 0x12, 0x1C)};
    }

    // Draws the renderer into an image of its own size, starting from transparent pixels so that
    // whatever is not painted stays recognisable. The painter has its own scope because it must
    // finish before the image is saved and returned.
    static QImage grab(AvatarRenderer& renderer, const std::string& name) {
        QImage image(renderer.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            QPainter painter(&image);
            renderer.render(&painter);
        }
        const QString folder = QCoreApplication::applicationDirPath() + "/test_output/avatar";
        QDir().mkpath(folder);
        image.save(QDir(folder).filePath(QString::fromStdString(name)));
        return image;
    }

    test::TempAssetRoot assets;
    AvatarConfigPtr config;
    AvatarItemRegistryPtr registry;
};

const QColor kRendererBackdrop(0x10, 0x12, 0x1C);

// Gives the event loop one turn. Running it several times lets continuations that are still queued
// resume before a test checks that nothing more happened.
QCoro::Task<void> avatarRendererStep() { co_await yieldNow(); }

TEST_F(AvatarRendererTest, LoadsThenDrawsThePortraitAndTheFullBody) {
    auto loadout = std::make_shared<const AvatarLoadout>(
        AvatarLoadout().withEquipped(AvatarSlot::hair, "hair_red").withEquipped(AvatarSlot::top, "top_green"));
    AvatarRenderer portrait(inputs(loadout, AvatarDisplayMode::portrait));
    portrait.resize(200, 200);
    portrait.show(); // a hidden widget gets its resize only when shown
    EXPECT_TRUE(portrait.isLoading());
    const auto* spinner = portrait.findChild<ProgressSpinner*>();
    ASSERT_NE(spinner, nullptr);
    EXPECT_TRUE(spinner->isVisibleTo(&portrait)) << "a spinner stands in while loading";
    // The spinner's corner is (200 - 24) / 2 = 88 on both axes.
    EXPECT_EQ(spinner->geometry(), QRect(88, 88, 24, 24)) << "24 x 24, centred";
    EXPECT_EQ(spinner->stroke(), 2.0);
    QImage image = grab(portrait, "loading.png");
    EXPECT_EQ(image.pixelColor(100, 100), kRendererBackdrop) << "nothing but the background and the spinner";
    ASSERT_TRUE(test::spinUntil([&] { return !portrait.isLoading(); }));
    EXPECT_FALSE(spinner->isVisibleTo(&portrait)) << "the spinner goes when the load ends";
    image = grab(portrait, "portrait_200.png");
    // The frame is 200 x 160 from y 20 at s = 0.390625.
    EXPECT_EQ(image.pixelColor(100, 10), kRendererBackdrop);
    // The sample rows are canvas rows scaled by 200 / 512 = 0.390625 and moved down by the 20 px
    // band above the frame. Row 70 gives 27 + 20 = 47, row 180 gives 70 + 20 = 90 and row 400
    // gives 156 + 20 = 176, the last just inside the frame's end at 180.
    EXPECT_EQ(image.pixelColor(100, 20 + int(70 * 0.390625)), QColor(220, 30, 30)) << "the hair";
    EXPECT_EQ(image.pixelColor(100, 20 + int(180 * 0.390625)), QColor(230, 190, 160)) << "the face";
    EXPECT_EQ(image.pixelColor(100, 20 + int(400 * 0.390625)), QColor(30, 180, 60)) << "the top";
    EXPECT_EQ(image.pixelColor(100, 190), kRendererBackdrop) << "nothing below the portrait crop";

    AvatarRenderer full(inputs(loadout, AvatarDisplayMode::fullBody));
    full.resize(300, 600);
    // This renderer is never shown: the load runs to its end without a visible widget.
    ASSERT_TRUE(test::spinUntil([&] { return !full.isLoading(); }));
    image = grab(full, "full_body_300x600.png");
    const double s = 300.0 / 512;
    // With s = 0.5859375 the canvas point (256, 800) lands on pixel (150, 468), and (256, 400)
    // below on (150, 234).
    EXPECT_EQ(image.pixelColor(int(256 * s), int(800 * s)), QColor(50, 50, 70)) << "the legs";
    EXPECT_EQ(image.pixelColor(int(256 * s), int(400 * s)), QColor(30, 180, 60));
    EXPECT_EQ(image.pixelColor(5, 590), kRendererBackdrop);
}

TEST_F(AvatarRendererTest, ReloadsOnlyForAnotherLoadoutOrConfigObject) {
    auto loadout = std::make_shared<const AvatarLoadout>(AvatarLoadout().withEquipped(AvatarSlot::hair, "hair_red"));
    AvatarRenderer renderer(inputs(loadout, AvatarDisplayMode::fullBody));
    renderer.resize(100, 200);
    ASSERT_TRUE(test::spinUntil([&] { return !renderer.isLoading(); }));
    // The baseline is taken after the first load has ended, so any later rise would be a picture
    // read again.
    const int reads = AvatarImageCache::instance().readCount();
    EXPECT_EQ(renderer.loadsStarted(), 1);

    renderer.setInputs(inputs(loadout, AvatarDisplayMode::portrait));
    EXPECT_FALSE(renderer.isLoading()) << "another mode reframes without a reload";
    EXPECT_EQ(renderer.loadsStarted(), 1);
    // Only the registry is swapped here, for an empty one. The load count stays at 1, so a new
    // registry alone does not start a load.
    auto changedRegistry = inputs(loadout, AvatarDisplayMode::portrait);
    changedRegistry.registry = std::make_shared<const AvatarItemRegistry>();
    renderer.setInputs(changedRegistry);
    EXPECT_EQ(renderer.loadsStarted(), 1);

    // The copy has equal contents but another address. The count rises to 2, which shows that the
    // loadout is compared by object and not by value.
    auto same = std::make_shared<const AvatarLoadout>(*loadout);
    renderer.setInputs(inputs(same, AvatarDisplayMode::portrait));
    EXPECT_EQ(renderer.loadsStarted(), 2) << "an equal loadout in a new object reloads";
    // Every picture is in the cache already, so the reload ends at once.
    EXPECT_FALSE(renderer.isLoading());
    EXPECT_EQ(AvatarImageCache::instance().readCount(), reads) << "the pictures come from the cache";
}

TEST_F(AvatarRendererTest, OnlyTheLatestOfOverlappingLoadsApplies) {
    auto hair = std::make_shared<const AvatarLoadout>(AvatarLoadout().withEquipped(AvatarSlot::hair, "hair_red"));
    auto hat = std::make_shared<const AvatarLoadout>(AvatarLoadout().withEquipped(AvatarSlot::hat, "hat_blue"));
    AvatarRenderer renderer(inputs(hair, AvatarDisplayMode::fullBody));
    // No event loop turn lies between the construction and this call, so the hat is requested
    // while the hair is still loading.
    renderer.setInputs(inputs(hat, AvatarDisplayMode::fullBody));
    int applied = 0;
    QObject::connect(&renderer, &AvatarRenderer::loaded, [&] { ++applied; });
    ASSERT_TRUE(test::spinUntil([&] { return !renderer.isLoading(); }));
    // isLoading() may turn false before the older load has resumed. These extra turns give it the
    // chance to apply its result, which would raise the count to 2 or bring the hair layer back.
    for (int i = 0; i < 5; ++i) {
        test::runTask(avatarRendererStep());
    }
    EXPECT_EQ(applied, 1);
    ASSERT_EQ(renderer.paintInput().scene.layers->size(), 1u);
    EXPECT_EQ(renderer.paintInput().scene.layers->front().slot, AvatarSlot::hat);
}

TEST_F(AvatarRendererTest, ARendererDestroyedMidLoadDropsTheResult) {
    auto loadout = std::make_shared<const AvatarLoadout>(AvatarLoadout().withEquipped(AvatarSlot::hair, "hair_red"));
    auto* renderer = new AvatarRenderer(inputs(loadout, AvatarDisplayMode::portrait));
    delete renderer;
    // The cache goes on filling after the renderer is gone. Waiting for its pictures, then giving
    // the loop five more turns, lets the abandoned load come back to where it would have touched
    // the deleted object.
    ASSERT_TRUE(test::spinUntil([] { return AvatarImageCache::instance().loadedCount() >= 2; }));
    for (int i = 0; i < 5; ++i) {
        test::runTask(avatarRendererStep());
    }
    // There is no value to compare: the test passes by getting here without a crash.
    SUCCEED();
}

TEST_F(AvatarRendererTest, TheLocalAvatarIsTheSavedLoadoutInPortraitOrNone) {
    test::TempDataFolder data;
    AvatarService::resetInstance();
    test::runTask(AvatarService::instance().initialize());
    EXPECT_EQ(makeLocalAvatarRenderer(), nullptr) << "no saved loadout, no avatar";
    auto saved = std::make_shared<const AvatarLoadout>(AvatarLoadout().withEquipped(AvatarSlot::hair, "hair_red"));
    ASSERT_TRUE(test::runTask(AvatarService::instance().saveLoadout(saved)));
    // The renderer is made without a parent, so the unique_ptr owns it and deletes it at the end
    // of the test.
    std::unique_ptr<AvatarRenderer> avatar(makeLocalAvatarRenderer());
    ASSERT_NE(avatar, nullptr);
    // Shared pointers compare by address, so this asks for the very object that was saved, not for
    // an equal copy.
    EXPECT_EQ(avatar->inputs().loadout, saved);
    EXPECT_EQ(avatar->inputs().config, AvatarService::instance().config());
    EXPECT_EQ(avatar->inputs().displayMode, AvatarDisplayMode::portrait);
    // Alpha 0 leaves the background clear, so whatever lies behind the avatar shows through.
    EXPECT_EQ(avatar->inputs().background.alpha(), 0);
    // The fixture resets only the picture cache, so the service is reset here, while its temporary
    // data folder still exists.
    AvatarService::resetInstance();
}

} // namespace
} // namespace zd
