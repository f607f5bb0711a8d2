// The shipped avatar: every item, picture, mask and thumbnail of the catalogue, and outfits
// composed through the painter with their pixels probed. Writes a contact sheet of outfits and
// thumbnails with the PNGs.

#include "platform/asset_bundle.h"
#include "screens/avatar_builder/services/avatar_item_loader.h"
#include "screens/avatar_builder/widgets/avatar/avatar_painter.h"
#include "support/test_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QImageReader>
#include <QPainter>

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <utility>

namespace zd {
namespace {

// The size in pixels that every picture and mask of a slot must have. The lookup uses at(), which
// throws for a slot without a row, so a new slot needs its size here. Background and foreground
// have the size of the whole canvas, 512 x 1024.
const std::map<AvatarSlot, QSize> kCatalogueFrames = {
    {AvatarSlot::background, {512, 1024}}, {AvatarSlot::tail, {240, 320}},        {AvatarSlot::wings, {512, 520}},
    {AvatarSlot::back, {420, 520}},        {AvatarSlot::bottom, {300, 400}},      {AvatarSlot::shoes, {300, 110}},
    {AvatarSlot::top, {380, 340}},         {AvatarSlot::gloves, {420, 120}},      {AvatarSlot::face, {200, 220}},
    {AvatarSlot::eyes, {160, 60}},         {AvatarSlot::mouth, {100, 50}},        {AvatarSlot::hair, {320, 400}},
    {AvatarSlot::hat, {320, 240}},         {AvatarSlot::foreground, {512, 1024}}, {AvatarSlot::accessory1, {200, 140}},
    {AvatarSlot::accessory2, {340, 160}},  {AvatarSlot::accessory3, {300, 560}}};

// Catalogue paths are relative to the assets folder, hence the prefix. A file that is not found
// and one that does not decode both give an invalid QSize, which equals no expected frame, so the
// caller's comparison fails and names the item. The whole picture is decoded, not just its header,
// so a damaged file is noticed too.
QSize catalogueImageSize(const std::string& path) {
    const auto file = AssetBundle::instance().resolve("assets/" + path);
    if (!file) {
        return {};
    }
    QImageReader reader(QString::fromStdString(*file));
    const QImage image = reader.read();
    return image.isNull() ? QSize() : image.size();
}

// Works on the shipped assets, with no temporary root in between. The config is loaded first
// because loading the items needs it. The image cache is emptied before and after each test, so no
// picture carries over from one to the next.
class AvatarCatalogueTest : public ::testing::Test {
protected:
    AvatarCatalogueTest() {
        AvatarImageCache::resetInstance();
        config = test::runTask(AvatarItemLoader::loadConfig());
        registry = test::runTask(AvatarItemLoader::loadAllItems(config));
    }
    ~AvatarCatalogueTest() override { AvatarImageCache::resetInstance(); }

    // The same two steps for every outfit: plan which layers are worn and where, then load their
    // pictures. runTask waits for the loading to finish, so the scene can be painted at once.
    AvatarScene scene(const AvatarLoadout& loadout) const {
        return test::runTask(loadAvatarScene(planAvatarLayers(loadout, *registry, *config)));
    }
    // Starts from a clear image, so alpha 0 at a probed pixel means that nothing was drawn there.
    // The canvas size stays at the input's default of 512 x 1024; composing at that size paints
    // 1:1, and probe coordinates are then canvas coordinates.
    QImage compose(const AvatarLoadout& loadout, AvatarDisplayMode mode, QSize size) const {
        AvatarPaintInput input;
        input.scene = scene(loadout);
        input.mode = mode;
        input.portraitCropFraction = config->portraitCropFraction;
        QImage out(size, QImage::Format_ARGB32_Premultiplied);
        out.fill(Qt::transparent);
        QPainter painter(&out);
        AvatarPainter::paint(painter, QSizeF(size), input);
        return out;
    }
    static AvatarLoadout outfit(AvatarBodyType body, std::initializer_list<std::pair<AvatarSlot, const char*>> items) {
        AvatarLoadout loadout = AvatarLoadout().withBodyType(body);
        for (const auto& [slot, id] : items) {
            // withEquipped gives back a new loadout and leaves the old one alone, so the result
            // has to be assigned.
            loadout = loadout.withEquipped(slot, id);
        }
        return loadout;
    }
    // Lies beside the test program. mkpath also succeeds when the folder is already there, so each
    // caller can ask again.
    static QString outputFolder() {
        const QString folder = QCoreApplication::applicationDirPath() + "/test_output/avatar_catalogue";
        QDir().mkpath(folder);
        return folder;
    }

    AvatarConfigPtr config;
    AvatarItemRegistryPtr registry;
};

TEST_F(AvatarCatalogueTest, EveryItemHasItsPicturesAtTheirSizesAndFitsBothBodies) {
    // Exact counts: adding or removing an item or a body means changing these numbers as well.
    ASSERT_EQ(registry->size(), 44u);
    ASSERT_EQ(config->bodyTypes.size(), 2u);
    std::map<AvatarSlot, int> perSlot;
    for (const auto& [id, item] : *registry) {
        ++perSlot[item->slot];
        const QSize frame = kCatalogueFrames.at(item->slot);
        EXPECT_EQ(catalogueImageSize(item->assetPath), frame) << id;
        // A mask is optional, but one that exists must share the picture's frame, because the
        // painter lays both at the same corner.
        if (item->pixelMaskPath) {
            EXPECT_EQ(catalogueImageSize(*item->pixelMaskPath), frame) << id;
        }
        // ASSERT, because the next line reads through the optional path.
        ASSERT_TRUE(item->thumbnailPath) << id;
        EXPECT_EQ(catalogueImageSize(*item->thumbnailPath), QSize(160, 200)) << id;
        EXPECT_TRUE(item->tags && !item->tags->empty()) << id;
        for (const auto& body : config->bodyTypes) {
            const AvatarAnchorPoint* anchor = body.anchorFor(item->slot);
            ASSERT_NE(anchor, nullptr) << id;
            // The item's corner is the body's anchor plus the item's own offset. A hat is 320
            // wide, so with its corner at x = 200 it would end at 520, beyond the canvas width of
            // 512, and fail. Touching the edge is allowed: a background at (0, 0) fills the canvas
            // exactly and passes.
            const QRectF placed(anchor->x + item->offsetX, anchor->y + item->offsetY, frame.width(), frame.height());
            EXPECT_TRUE(QRectF(0, 0, 512, 1024).contains(placed)) << id;
        }
    }
    for (AvatarSlot slot : kAvatarSlots) {
        // A slot that no item uses gets a count of 0 from the index operator, so it fails here
        // with its name.
        EXPECT_GE(perSlot[slot], 2) << avatarSlotName(slot);
    }
    // These seven slots must offer more choice than the rest.
    for (AvatarSlot slot : {AvatarSlot::hair, AvatarSlot::hat, AvatarSlot::top, AvatarSlot::bottom, AvatarSlot::shoes,
                            AvatarSlot::eyes, AvatarSlot::mouth}) {
        EXPECT_GE(perSlot[slot], 3) << avatarSlotName(slot);
    }
    for (const auto& body : config->bodyTypes) {
        EXPECT_EQ(catalogueImageSize(body.assetPath), QSize(512, 1024));
    }
    // The outfit test below depends on both properties: the hood has to remove the hair, and the
    // scarf has to lie above it.
    EXPECT_TRUE((*registry->find("hat_dusk_hood"))->hideSlots);
    EXPECT_EQ((*registry->find("acc_wanderers_scarf"))->zOrderOverride, 85);
}

TEST_F(AvatarCatalogueTest, OutfitsComposeAsWorn) {
    // Each body wears an undersuit of its own shade, one more way the two read apart.
    const std::pair<AvatarBodyType, QColor> suits[] = {{AvatarBodyType::male, QColor(0x2E, 0x32, 0x4A)},
                                                       {AvatarBodyType::female, QColor(0x4A, 0x2E, 0x52)}};
    for (const auto& [body, suit] : suits) {
        const QImage empty = compose(outfit(body, {}), AvatarDisplayMode::fullBody, QSize(512, 1024));
        // The red values of the two suits are 0x2E = 46 and 0x4A = 74, which lie 28 apart. The
        // tolerance stays below 24, so a body drawn with the other one's shade fails.
        EXPECT_LT(std::abs(empty.pixelColor(256, 400).red() - suit.red()), 24) << "the undersuit at the chest";
        // With no background worn, the canvas beside the body must stay clear.
        EXPECT_EQ(empty.pixelColor(20, 20).alpha(), 0);
        EXPECT_EQ(empty.pixelColor(490, 800).alpha(), 0);
    }
    // The braid is worn together with a hood that hides slots, so the hood probe below also shows
    // that the hair gave way.
    const AvatarLoadout dusk = outfit(AvatarBodyType::female, {{AvatarSlot::background, "bg_moonlit_grove"},
                                                               {AvatarSlot::wings, "wings_nightmoth"},
                                                               {AvatarSlot::top, "top_moon_silk_blouse"},
                                                               {AvatarSlot::hair, "hair_moonlit_braid"},
                                                               {AvatarSlot::hat, "hat_dusk_hood"},
                                                               {AvatarSlot::face, "face_veil_of_dusk"}});
    const QImage duskImage = compose(dusk, AvatarDisplayMode::fullBody, QSize(512, 1024));
    duskImage.save(outputFolder() + "/outfit_dusk.png");
    EXPECT_EQ(duskImage.pixelColor(4, 4).alpha(), 255) << "the scene at the corner";
    const QColor wing = duskImage.pixelColor(60, 330);
    // The probes compare channels or allow a tolerance instead of asking for exact colours, which
    // leaves room for shading in the artwork.
    EXPECT_GT(wing.blue(), wing.green()) << "a violet wing beside the shoulder";
    const QColor chest = duskImage.pixelColor(256, 420);
    EXPECT_GT(chest.blue(), 150) << "the blouse, not a wing, on the chest";
    const QColor hood = duskImage.pixelColor(230, 76);
    // 0x4A is 74, so red may lie from 44 to 104; 0x7E is 126, so blue may lie from 96 to 156.
    EXPECT_NEAR(hood.red(), 0x4A, 30) << "the hood's colour where the hair would be";
    EXPECT_NEAR(hood.blue(), 0x7E, 30);
    // The veil's lower edge lets the face show through: half veil, half skin.
    const QColor veilTop = duskImage.pixelColor(256, 200);
    const QColor veilEdge = duskImage.pixelColor(256, 250);
    EXPECT_GT(veilTop.blue(), veilTop.red()) << "the veil over the mouth";
    EXPECT_GT(veilEdge.red(), veilTop.red()) << "the skin shows through at the lower edge";

    const AvatarLoadout sun = outfit(AvatarBodyType::male, {{AvatarSlot::background, "bg_sunrise_ridge"},
                                                            {AvatarSlot::wings, "wings_dawnfeather"},
                                                            {AvatarSlot::top, "top_linen_tunic"},
                                                            {AvatarSlot::hair, "hair_ember_spikes"},
                                                            {AvatarSlot::accessory1, "acc_wanderers_scarf"}});
    const QImage sunImage = compose(sun, AvatarDisplayMode::fullBody, QSize(512, 1024));
    sunImage.save(outputFolder() + "/outfit_sun.png");
    // The corner opposite to the one probed in the dusk outfit, 4 pixels from the right edge and 6
    // from the bottom. Between them the two outfits show that a background reaches both ends of
    // the canvas.
    EXPECT_EQ(sunImage.pixelColor(508, 1018).alpha(), 255);
    const QColor tunic = sunImage.pixelColor(230, 420);
    EXPECT_GT(tunic.red(), 200) << "the cream tunic on the chest";
    const QColor scarf = sunImage.pixelColor(240, 262);
    EXPECT_GT(scarf.green(), scarf.red()) << "the scarf above the hair and neck";

    const QImage portrait = compose(sun, AvatarDisplayMode::portrait, QSize(200, 200));
    portrait.save(outputFolder() + "/portrait_sun.png");
    // Canvas row 190 in the 200 x 200 portrait. The scale is 200 / 512 = 0.390625, so the row lies
    // 74 pixels into the picture, and 20 clear rows above make it 94. Column 100 is canvas column
    // 256. The 20 holds for a crop fraction of 0.4; another fraction in the config moves it.
    const QColor face = portrait.pixelColor(100, 20 + int(190 * 0.390625));
    EXPECT_NEAR(face.red(), 0xE6, 30) << "the face on the middle column";
}

// Made for looking at: the only check is that the sheet can be saved.
TEST_F(AvatarCatalogueTest, WritesTheContactSheet) {
    // Six outfits, the first one empty to show the bare body. Each takes two columns, one per
    // body, which fills the twelve cells of the sheet's width. A seventh outfit would fall off the
    // right edge unless the sheet grows too.
    const std::vector<std::vector<std::pair<AvatarSlot, const char*>>> outfits = {
        {},
        {{AvatarSlot::background, "bg_sunrise_ridge"},
         {AvatarSlot::top, "top_linen_tunic"},
         {AvatarSlot::bottom, "bottom_travellers_trousers"},
         {AvatarSlot::shoes, "shoes_leather_boots"},
         {AvatarSlot::hair, "hair_short_crop"},
         {AvatarSlot::back, "back_explorers_pack"},
         {AvatarSlot::accessory2, "acc_travellers_satchel"},
         {AvatarSlot::gloves, "gloves_archers_bracers"}},
        {{AvatarSlot::background, "bg_moonlit_grove"},
         {AvatarSlot::wings, "wings_nightmoth"},
         {AvatarSlot::top, "top_moon_silk_blouse"},
         {AvatarSlot::bottom, "bottom_sunset_skirt"},
         {AvatarSlot::shoes, "shoes_star_step_slippers"},
         {AvatarSlot::hat, "hat_dusk_hood"},
         {AvatarSlot::face, "face_veil_of_dusk"},
         {AvatarSlot::eyes, "eyes_sea_glass"}},
        {{AvatarSlot::background, "bg_flow_nexus"},
         {AvatarSlot::top, "top_flow_weave_robe"},
         {AvatarSlot::hair, "hair_windswept_locks"},
         {AvatarSlot::hat, "hat_sun_circlet"},
         {AvatarSlot::tail, "tail_dragonet"},
         {AvatarSlot::accessory1, "acc_wanderers_scarf"},
         {AvatarSlot::foreground, "fg_drifting_petals"},
         {AvatarSlot::mouth, "mouth_gentle_smile"}},
        {{AvatarSlot::wings, "wings_dawnfeather"},
         {AvatarSlot::top, "top_ironleaf_vest"},
         {AvatarSlot::bottom, "bottom_plated_greaves"},
         {AvatarSlot::gloves, "gloves_zerith_gauntlets"},
         {AvatarSlot::hair, "hair_ember_spikes"},
         {AvatarSlot::face, "face_sun_warpaint"},
         {AvatarSlot::accessory1, "acc_sunstone_pendant"},
         {AvatarSlot::foreground, "fg_floating_embers"},
         {AvatarSlot::mouth, "mouth_determined_grin"}},
        {{AvatarSlot::back, "back_crimson_cape"},
         {AvatarSlot::tail, "tail_fox"},
         {AvatarSlot::top, "top_linen_tunic"},
         {AvatarSlot::bottom, "bottom_sunset_skirt"},
         {AvatarSlot::shoes, "shoes_dune_sandals"},
         {AvatarSlot::hair, "hair_moonlit_braid"},
         {AvatarSlot::hat, "hat_star_brim"},
         {AvatarSlot::eyes, "eyes_copper_spectacles"},
         {AvatarSlot::accessory2, "acc_oath_sash"},
         {AvatarSlot::accessory3, "acc_ember_earrings"},
         {AvatarSlot::mouth, "mouth_calm_line"}},
    };
    const int cell = 200;
    const int thumbsPerRow = 11;
    // Rounds up: 44 items give (44 + 10) / 11 = 4 full rows, and a 45th would open a fifth.
    const int thumbRows = int((registry->size() + thumbsPerRow - 1) / thumbsPerRow);
    // With four rows of thumbnails this is 2400 x 1440: 400 for the full bodies, 200 for the
    // portraits and 840 for the thumbnails.
    QImage sheet(cell * 12, cell * 2 + 200 + 210 * thumbRows, QImage::Format_ARGB32_Premultiplied);
    sheet.fill(QColor(0x14, 0x16, 0x22));
    QPainter painter(&sheet);
    for (std::size_t i = 0; i < outfits.size(); ++i) {
        for (int body = 0; body < 2; ++body) {
            AvatarLoadout loadout = AvatarLoadout().withBodyType(body ? AvatarBodyType::female : AvatarBodyType::male);
            for (const auto& [slot, id] : outfits[i]) {
                loadout = loadout.withEquipped(slot, id);
            }
            // The male and female versions stand side by side: outfit 2 on the female body goes to
            // column 5, at x = 1000.
            const int column = int(i) * 2 + body;
            // 200 x 400 has the same shape as the canvas, so the figure fills its cell without a
            // margin.
            painter.drawImage(column * cell, 0, compose(loadout, AvatarDisplayMode::fullBody, QSize(cell, 2 * cell)));
            painter.drawImage(column * cell, 2 * cell, compose(loadout, AvatarDisplayMode::portrait, QSize(cell, 160)));
        }
    }
    int index = 0;
    for (const auto& [id, item] : *registry) {
        const auto file = AssetBundle::instance().resolve("assets/" + *item->thumbnailPath);
        QImageReader reader(QString::fromStdString(*file));
        const QImage thumb = reader.read();
        // Tiles of 160 x 200 at steps of 170 and 210 leave gaps of 10. Item 12 goes to column 1 of
        // row 1, at (180, 810). The backing is painted first and shows through wherever the
        // thumbnail is clear.
        painter.fillRect(
            QRect((index % thumbsPerRow) * 170 + 10, 2 * cell + 200 + (index / thumbsPerRow) * 210, 160, 200),
            QColor(0x24, 0x28, 0x38));
        painter.drawImage((index % thumbsPerRow) * 170 + 10, 2 * cell + 200 + (index / thumbsPerRow) * 210, thumb);
        ++index;
    }
    // Ends the drawing before the sheet is read for saving.
    painter.end();
    EXPECT_TRUE(sheet.save(outputFolder() + "/contact_sheet.png"));
}

} // namespace
} // namespace zd
