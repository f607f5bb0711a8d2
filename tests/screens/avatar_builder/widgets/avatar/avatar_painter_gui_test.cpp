/*
 * Checks the avatar drawing from both ends: the painter's geometry, layering, masks and repaint
 * rule on small solid pictures, and the planning and loading of scenes on fixture assets. The
 * small tests build a paint input by hand, paint it onto a clear image and probe single pixels.
 * The scene tests go the full way from a loadout through planAvatarLayers to loadAvatarScene, and
 * one of them on to the painter.
 */
#include "screens/avatar_builder/widgets/avatar/avatar_painter.h"

#include "data/database_test_support.h"
#include "support/test_support.h"

#include <QPainter>

#include <gtest/gtest.h>

namespace zd {
namespace {

AvatarPicture avatarSolid(int w, int h, QColor colour) {
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(colour);
    return std::make_shared<const QImage>(std::move(image));
}

AvatarLayer avatarSolidLayer(double x, double y, int w, int h, QColor colour, int64_t z,
                             AvatarSlot slot = AvatarSlot::accessory1) {
    return AvatarLayer{avatarSolid(w, h, colour), x, y, z, nullptr, slot};
}

// Painting this onto an area of the same size as the canvas is 1:1, so solid colours come out
// exactly and probes can use canvas coordinates.
AvatarPaintInput avatarFullCanvas(int w, int h, std::vector<AvatarLayer> layers, AvatarPicture body = nullptr) {
    AvatarPaintInput input;
    input.mode = AvatarDisplayMode::fullBody;
    input.canvasWidth = w;
    input.canvasHeight = h;
    input.scene.body = std::move(body);
    input.scene.layers = std::make_shared<const std::vector<AvatarLayer>>(std::move(layers));
    return input;
}

// The image is cleared first, so alpha 0 in a result means that nothing was painted there.
QImage avatarPainted(const AvatarPaintInput& input, QSize area) {
    QImage out(area, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QPainter painter(&out);
    AvatarPainter::paint(painter, QSizeF(area), input);
    return out;
}

TEST(AvatarPainterFrame, PortraitAndCropFitCentred) {
    AvatarPaintInput input;
    input.mode = AvatarDisplayMode::portrait;
    // The default canvas is 512 x 1024, and the portrait keeps the top 0.4 of its height: 409.6.
    EXPECT_EQ(AvatarPainter::sourceRect(input), QRectF(0, 0, 512, 409.6));
    // The width limits the scale: 200 / 512 = 0.390625 is less than 200 / 409.6. The height
    // becomes 409.6 * 0.390625 = 160, and the 40 rows left over are split into 20 above and 20
    // below.
    const QRectF target = AvatarPainter::targetRect(input, QSizeF(200, 200));
    EXPECT_DOUBLE_EQ(target.width() / 512, 0.390625);
    EXPECT_DOUBLE_EQ(target.top(), 20);
    EXPECT_DOUBLE_EQ(target.height(), 160);
    EXPECT_DOUBLE_EQ(target.width(), 200);

    input.mode = AvatarDisplayMode::customCrop;
    EXPECT_EQ(AvatarPainter::sourceRect(input), QRectF(0, 0, 512, 1024)) << "no crop shows the canvas";
    input.customCrop = AvatarCropRect{0.25, 0, 0.75, 0.5};
    // The crop holds fractions of the canvas as left, top, right and bottom: 0.25 * 512 = 128, a
    // width of 0.5 * 512 = 256 and a height of 0.5 * 1024 = 512.
    EXPECT_EQ(AvatarPainter::sourceRect(input), QRectF(128, 0, 256, 512));
    // Left equals right, so the crop has no width and the target is empty. An area without width
    // gives the same below.
    input.customCrop = AvatarCropRect{0.5, 0, 0.5, 0.5};
    EXPECT_TRUE(AvatarPainter::targetRect(input, QSizeF(100, 100)).isEmpty());
    input.customCrop.reset();
    EXPECT_TRUE(AvatarPainter::targetRect(input, QSizeF(0, 100)).isEmpty());
}

TEST(AvatarPainterLayers, DrawsInZOrderWithTheNegativeOnesBehindTheBody) {
    // On a 10 x 10 canvas painted 1:1: z 1 and 3 overlap at (5, 5), 10 covers (8, 8), -10 lies
    // under the body everywhere and shows only where the body is clear.
    QImage bodyImage(10, 10, QImage::Format_ARGB32_Premultiplied);
    bodyImage.fill(Qt::transparent);
    // The painter is a temporary that ends with this statement, so the image is free again before
    // it is copied. Only the upper five rows are filled; the rest of the body stays clear.
    QPainter(&bodyImage).fillRect(0, 0, 10, 5, QColor(10, 10, 10));
    auto body = std::make_shared<const QImage>(bodyImage);
    std::vector<AvatarLayer> layers = {
        avatarSolidLayer(0, 0, 10, 10, QColor(200, 0, 200), -10), avatarSolidLayer(4, 4, 4, 4, Qt::red, 1),
        avatarSolidLayer(5, 5, 4, 4, Qt::green, 3), avatarSolidLayer(8, 8, 2, 2, Qt::blue, 10)};
    const QImage out = avatarPainted(avatarFullCanvas(10, 10, layers, body), QSize(10, 10));
    // Red covers pixels 4 to 7 both ways, green 5 to 8 and blue 8 to 9. So (4, 4) is red alone,
    // (6, 6) lies under red and green, and (8, 8) under green and blue.
    EXPECT_EQ(out.pixelColor(4, 4), QColor(Qt::red));
    EXPECT_EQ(out.pixelColor(6, 6), QColor(Qt::green)) << "z 3 over z 1";
    EXPECT_EQ(out.pixelColor(8, 8), QColor(Qt::blue)) << "the override above both";
    EXPECT_EQ(out.pixelColor(1, 1), QColor(10, 10, 10)) << "the body over z -10";
    EXPECT_EQ(out.pixelColor(1, 8), QColor(200, 0, 200)) << "z -10 where the body is clear";
}

TEST(AvatarPainterLayers, HiddenSlotsAndMasksActOnlyWhereTheySay) {
    // A 20 x 10 green item at (0, 10) and a 10 x 20 mask at the same corner, half opaque in its
    // upper 10 rows: the item's left half shows at half opacity, its right half as drawn.
    QImage mask(10, 20, QImage::Format_ARGB32_Premultiplied);
    mask.fill(Qt::transparent);
    QPainter(&mask).fillRect(0, 0, 10, 10, QColor(255, 0, 0, 128));
    AvatarLayer masked = avatarSolidLayer(0, 10, 20, 10, Qt::green, 95, AvatarSlot::face);
    masked.mask = std::make_shared<const QImage>(mask);
    QImage out = avatarPainted(avatarFullCanvas(20, 20, {masked}), QSize(20, 20));
    // The mask sits at the item's corner, so its opaque rows 0 to 9 cover canvas rows 10 to 19.
    // Its alpha of 128 / 255 is about 0.5, which becomes the item's opacity there.
    EXPECT_NEAR(out.pixelColor(3, 12).alphaF(), 0.5, 0.02);
    EXPECT_EQ(out.pixelColor(3, 12).red(), 0) << "the mask's colour plays no part";
    EXPECT_EQ(out.pixelColor(15, 12), QColor(Qt::green)) << "outside the mask the item stays";
    EXPECT_EQ(out.pixelColor(3, 5).alpha(), 0);

    std::vector<AvatarLayer> layers = {avatarSolidLayer(0, 0, 20, 20, Qt::red, 80, AvatarSlot::hair),
                                       avatarSolidLayer(0, 0, 20, 10, Qt::blue, 90, AvatarSlot::hat)};
    AvatarPaintInput input = avatarFullCanvas(20, 20, layers);
    // The hair layer stays in the list; the set of hidden slots alone keeps it from being drawn.
    // The hat covers just the upper ten rows, so row 15 is where the hair would show.
    input.scene.hidden = std::make_shared<const std::set<AvatarSlot>>(std::set<AvatarSlot>{AvatarSlot::hair});
    out = avatarPainted(input, QSize(20, 20));
    EXPECT_EQ(out.pixelColor(5, 15).alpha(), 0) << "the hidden hair is not drawn";
    EXPECT_EQ(out.pixelColor(5, 5), QColor(Qt::blue));
}

TEST(AvatarPainterLayers, TheMaskedLayerIsClippedToTheFrame) {
    // A scaled portrait: nothing of a masked item below the crop shows.
    QImage mask(40, 40, QImage::Format_ARGB32_Premultiplied);
    // A fully opaque mask changes nothing about the item's look, which leaves the clipping as the
    // only thing tested.
    mask.fill(Qt::black);
    AvatarLayer layer = avatarSolidLayer(0, 0, 40, 40, Qt::green, 5);
    layer.mask = std::make_shared<const QImage>(mask);
    AvatarPaintInput input = avatarFullCanvas(40, 40, {layer});
    input.mode = AvatarDisplayMode::portrait;
    // Half of the 40 x 40 canvas is a crop of 40 x 20. At scale 2 it fills rows 20 to 59 of the
    // 80. Unclipped, the item would reach down to row 99, so a probe at row 78 notices it.
    input.portraitCropFraction = 0.5;
    const QImage out = avatarPainted(input, QSize(80, 80));
    EXPECT_EQ(out.pixelColor(40, 39), QColor(Qt::green));
    EXPECT_EQ(out.pixelColor(40, 2).alpha(), 0) << "the frame is centred: 20 clear rows above";
    EXPECT_EQ(out.pixelColor(40, 78).alpha(), 0);
}

TEST(AvatarPainterRepaint, OnlyIdentityChangesRepaint) {
    const AvatarPaintInput a = avatarFullCanvas(10, 10, {});
    AvatarPaintInput b = a;
    // A new crop or canvas width alone does not ask for a repaint; a new mode does.
    b.customCrop = AvatarCropRect{};
    b.canvasWidth = 20;
    EXPECT_FALSE(AvatarPainter::shouldRepaint(a, b));
    b.mode = AvatarDisplayMode::portrait;
    EXPECT_TRUE(AvatarPainter::shouldRepaint(a, b));
    b = a;
    // This list is as empty as the one in a, yet it is another object, and that is enough to
    // repaint. A scene's layers are therefore changed by putting in a new list, since the content
    // is not compared.
    b.scene.layers = std::make_shared<const std::vector<AvatarLayer>>();
    EXPECT_TRUE(AvatarPainter::shouldRepaint(a, b));
}

// Builds the config and the registry directly from the fixture's JSON, without the item loader.
// The fixture has to be copied into the asset root before anything is read from it.
class AvatarSceneTest : public ::testing::Test {
protected:
    AvatarSceneTest() {
        AvatarImageCache::resetInstance();
        assets.copyFixture("avatar/assets");
        config = std::make_shared<const AvatarConfig>(AvatarConfig::fromJson(
            nlohmann::ordered_json::parse(*AssetBundle::instance().loadString("assets/avatar/avatar_config.json"))));
        auto items = std::make_shared<AvatarItemRegistry>();
        const auto manifest = nlohmann::ordered_json::parse(
            *AssetBundle::instance().loadString("assets/avatar/items/test_manifest.json"));
        for (const auto& element : manifest) {
            auto item = AvatarItem::fromJson(element);
            items->set(item.id, std::make_shared<const AvatarItem>(item));
        }
        registry = items;
    }
    ~AvatarSceneTest() override { AvatarImageCache::resetInstance(); }

    test::TempAssetRoot assets;
    AvatarConfigPtr config;
    AvatarItemRegistryPtr registry;
};

TEST_F(AvatarSceneTest, PlansAnchorsZAndHiddenSlots) {
    // Two of these items fail at different stages. The unknown id is dropped while planning, which
    // leaves three pending layers; the item with the lost picture is planned but gives no layer
    // when loaded, which leaves two.
    const AvatarLoadout loadout = AvatarLoadout()
                                      .withEquipped(AvatarSlot::hat, "hat_blue")
                                      .withEquipped(AvatarSlot::hair, "hair_red")
                                      .withEquipped(AvatarSlot::accessory2, "no_such_item")
                                      .withEquipped(AvatarSlot::face, "lost_picture")
                                      .withBodyType(AvatarBodyType::female);
    const AvatarLayerPlan plan = planAvatarLayers(loadout, *registry, *config);
    EXPECT_EQ(plan.bodyPath, "avatar/bodies/male.png") << "a missing body uses the first";
    ASSERT_EQ(plan.pending.size(), 3u);
    EXPECT_EQ(plan.pending[0].item->id, "hat_blue");
    EXPECT_EQ(plan.pending[0].x, 156);
    EXPECT_EQ(plan.pending[0].y, 40);
    EXPECT_EQ(plan.pending[0].z, 90);
    // A slot can be hidden although nothing is worn in it, as top is here.
    EXPECT_EQ(plan.hidden, (std::set<AvatarSlot>{AvatarSlot::hair, AvatarSlot::top}));

    const AvatarScene scene = test::runTask(loadAvatarScene(plan));
    ASSERT_TRUE(scene.body);
    ASSERT_EQ(scene.layers->size(), 2u) << "the missing picture gives no layer";
    // The plan lists the hat first, the scene the hair: loading puts the layers into drawing
    // order, lowest first.
    EXPECT_EQ((*scene.layers)[0].slot, AvatarSlot::hair);
    EXPECT_EQ((*scene.layers)[1].slot, AvatarSlot::hat);
}

TEST_F(AvatarSceneTest, WithoutBodiesItemsSitAtTheirOffsets) {
    const AvatarLoadout loadout = AvatarLoadout().withEquipped(AvatarSlot::hair, "hair_red");
    // A default config has no bodies, so there is no body path and no anchor to add to the item's
    // offset.
    const AvatarLayerPlan plan = planAvatarLayers(loadout, *registry, AvatarConfig());
    EXPECT_FALSE(plan.bodyPath);
    ASSERT_EQ(plan.pending.size(), 1u);
    EXPECT_EQ(plan.pending[0].x, 0);
    EXPECT_EQ(plan.pending[0].z, 0);
}

TEST_F(AvatarSceneTest, AnEmptyLoadoutDrawsTheBodyAlone) {
    AvatarPaintInput input;
    input.mode = AvatarDisplayMode::fullBody;
    input.scene = test::runTask(loadAvatarScene(planAvatarLayers(AvatarLoadout(), *registry, *config)));
    const QImage out = avatarPainted(input, QSize(512, 1024));
    EXPECT_EQ(out.pixelColor(256, 400), QColor(60, 60, 80));
    EXPECT_EQ(out.pixelColor(20, 20).alpha(), 0);
    // A second load of a dressed loadout comes wholly from the cache and keeps its body.
    const AvatarLoadout dressed = AvatarLoadout().withEquipped(AvatarSlot::hair, "hair_red");
    // In the first round the body is already cached from the load above but the hair is not; in
    // the second both are.
    for (int round = 0; round < 2; ++round) {
        const AvatarScene scene = test::runTask(loadAvatarScene(planAvatarLayers(dressed, *registry, *config)));
        EXPECT_TRUE(scene.body) << round;
        EXPECT_EQ(scene.layers->size(), 1u) << round;
    }
}

} // namespace
} // namespace zd
