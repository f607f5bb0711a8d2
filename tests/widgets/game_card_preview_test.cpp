/*
 * Tests the card face in two ways: by asking a preview for its measures, colours, icons, rank and
 * suit, and by painting it into an image and reading the pixels back. renderFace leaves a strip of
 * kMargin pixels round the face, so a glow outside the frame can be seen; at and luminance take
 * face coordinates and add that margin themselves, while test::countPixels takes image coordinates
 * and needs a translated rectangle. The art tests run against a temporary bundle root that holds
 * one two-coloured picture. That root and the art cache are shared beyond the fixture, so it sets
 * both up before a test and resets both after it.
 */
#include "widgets/game_card_preview.h"

#include "platform/asset_bundle.h"
#include "platform/files.h"
#include "support/test_cards.h"
#include "widget_test_support.h"
#include "widgets/art_loader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

namespace zd {
namespace {

// The path is relative to the bundle root, and isTemp is what brings the ribbon over the art.
CardArt artAt(const std::string& path, bool isTemp) {
    CardArt art;
    art.imagePath = path;
    art.isTemp = isTemp;
    return art;
}

// The cost of 3 is what the rank test reads back as "3". Tests add stats, suit, art or item
// settings to the returned card before they build a preview from it.
std::shared_ptr<CardModel> faceCard(const std::string& karma, const std::string& type = "spell") {
    auto card = test::namedCard("Lantern Warden", type);
    card->karma = karma;
    card->cost = 3;
    return card;
}

TEST(GameCardPreview, MeasuresScaleWithWidthAndFontsTurnCompactBelow200) {
    // Both measures are proportional to the width: 160 gives a border of 2.5 and a radius of 10,
    // and half that width gives exactly half of each.
    const GameCardPreview wide(faceCard("white"), 160, 224);
    EXPECT_DOUBLE_EQ(wide.borderWidth(), 2.5);
    EXPECT_DOUBLE_EQ(wide.cornerRadius(), 10);
    const GameCardPreview narrow(faceCard("white"), 80, 112);
    EXPECT_DOUBLE_EQ(narrow.borderWidth(), 1.25);
    EXPECT_DOUBLE_EQ(narrow.cornerRadius(), 5);

    // The height alone picks the fonts here, since both faces are 160 wide. The limit is
    // exclusive: 199 is compact and 200 is not.
    const GameCardPreview compact(faceCard("white"), 160, 199);
    EXPECT_TRUE(compact.compact());
    EXPECT_EQ(compact.costFontSize(), 13);
    EXPECT_EQ(compact.typeFontSize(), 7);
    EXPECT_EQ(compact.nameFontSize(), 9);
    EXPECT_EQ(compact.suitFontSize(), 12);
    const GameCardPreview normal(faceCard("white"), 160, 200);
    EXPECT_FALSE(normal.compact());
    EXPECT_EQ(normal.costFontSize(), 17);
    EXPECT_EQ(normal.typeFontSize(), 10);
    EXPECT_EQ(normal.nameFontSize(), 11);
    EXPECT_EQ(normal.suitFontSize(), 14);
}

TEST(GameCardPreview, FrameSuitAndIconTables) {
    EXPECT_EQ(GameCardPreview::karmaFrameColor("white").rgba(), 0xFFFFC107u);
    EXPECT_EQ(GameCardPreview::karmaFrameColor("black").rgba(), 0xFF673AB7u);
    EXPECT_EQ(GameCardPreview::karmaFrameColor("neutral").rgba(), 0xFF9E9E9Eu);
    // A karma without a colour of its own, such as "grey", falls back to this blue.
    EXPECT_EQ(GameCardPreview::karmaFrameColor("grey").rgba(), 0xFF2196F3u);
    EXPECT_EQ(GameCardPreview::karmaFrameColor("").rgba(), 0xFF2196F3u);
    EXPECT_EQ(GameCardPreview::getSuitColor("spades").rgba(), 0xFF9575CDu);
    EXPECT_EQ(GameCardPreview::getSuitColor("diamonds").rgba(), 0xFF00BCD4u);

    auto unit = test::plainCard();
    // This card keeps the type "spell" but shows the person icon, while the bare spell in the
    // table shows auto_fix_high: being a major arcana with stats outranks the type.
    auto majorWithStats = faceCard("white", "spell");
    majorWithStats->is_major_arcana = true;
    majorWithStats->stats = CardStats{};
    auto equipment = faceCard("white", "equipment");
    equipment->item_config = ItemConfig{};
    auto possessed = faceCard("white", "item");
    // item_config must hold a value before possessed can be set through it. The equipment above
    // keeps the default config and shows the shield.
    possessed->item_config = ItemConfig{};
    possessed->item_config->possessed = true;
    auto socket = faceCard("white", "zerith_socket");
    struct Row {
        CardModelPtr card;
        const char* icon;
    };
    const Row rows[] = {
        {unit, "person"},      {majorWithStats, "person"}, {faceCard("white"), "auto_fix_high"}, {socket, "flash_on"},
        {equipment, "shield"}, {possessed, "style"},       {faceCard("x", "trap"), "style"}};
    for (const Row& row : rows) {
        // The type is printed on failure, to tell which row of the table went wrong.
        EXPECT_EQ(GameCardPreview::getCardTypeIcon(*row.card), row.icon) << row.card->type;
    }
}

TEST(GameCardPreview, HeroRankReplacesTheCostAndSuitFallsBackToTheStats) {
    struct Row {
        const char* rank;
        const char* shown;
    };
    // Three ranks have a letter. An ace has none, so the card's cost of 3 is shown instead.
    for (const Row& row : {Row{"jack", "J"}, Row{"queen", "Q"}, Row{"king", "K"}, Row{"ace", "3"}, Row{"", "3"}}) {
        auto card = faceCard("white", "unit");
        card->stats = CardStats{};
        card->stats->heroRank = row.rank;
        EXPECT_EQ(GameCardPreview(card, 160, 224).rankOrCost().toStdString(), row.shown) << row.rank;
    }
    // A card that was given no stats shows its cost as well.
    EXPECT_EQ(GameCardPreview(faceCard("white"), 160, 224).rankOrCost(), QStringLiteral("3"));

    auto statsOnly = faceCard("white", "unit");
    statsOnly->stats = CardStats{};
    statsOnly->stats->suit = "spades";
    EXPECT_EQ(GameCardPreview(statsOnly, 160, 224).suit(), "spades");
    // When the card and its stats both name a suit, the card's own one wins: hearts here, not
    // spades.
    auto both = faceCard("white", "unit");
    both->suit = "hearts";
    both->stats = CardStats{};
    both->stats->suit = "spades";
    EXPECT_EQ(GameCardPreview(both, 160, 224).suit(), "hearts");
    EXPECT_FALSE(GameCardPreview(faceCard("white"), 160, 224).suit().has_value());
}

// ---- rendered ----

constexpr int kMargin = 30;

// Paints the face at (kMargin, kMargin), so a 160 × 224 face gives an image of 220 × 284.
QImage renderFace(const GameCardPreview& face) {
    QImage image(static_cast<int>(face.width()) + 2 * kMargin, static_cast<int>(face.height()) + 2 * kMargin,
                 QImage::Format_ARGB32_Premultiplied);
    // An opaque dark grey gives the pixels outside the frame a known value, against which a glow
    // can be measured.
    image.fill(QColor(0x20, 0x20, 0x20));
    QPainter painter(&image);
    face.paint(painter, QPointF(kMargin, kMargin));
    return image;
}

// (0, 0) is the top left corner of the face, not of the image. Negative values down to -30 reach
// into the margin: x = -4 reads image column 26.
QColor at(const QImage& image, int x, int y) { return image.pixelColor(x + kMargin, y + kMargin); }

// Mean brightness of an area in face coordinates, from 0 to 255, with green weighted most and blue
// least. QRect's bottom() and right() are the last row and column inside it, hence the <= in both
// loops. The area must not be empty, since the sum is divided by the number of pixels.
double luminance(const QImage& image, const QRect& area) {
    double sum = 0;
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = at(image, x, y);
            sum += 0.299 * c.red() + 0.587 * c.green() + 0.114 * c.blue();
            ++count;
        }
    }
    return sum / count;
}

// Compares the three colour channels one by one and leaves alpha out. The checks are not fatal, so
// one call can report several channels that are off.
void expectNear(QColor actual, QColor expected, int tolerance, const char* what) {
    EXPECT_NEAR(actual.red(), expected.red(), tolerance) << what;
    EXPECT_NEAR(actual.green(), expected.green(), tolerance) << what;
    EXPECT_NEAR(actual.blue(), expected.blue(), tolerance) << what;
}

class FaceWithArt : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so no test goes on without
        // its folder or its picture.
        ASSERT_TRUE(assets.isValid());
        QDir().mkpath(assets.path() + "/assets/card_art");
        // A bright picture, half cyan half magenta, so covered art is told from the placeholder.
        QImage art(100, 200, QImage::Format_ARGB32);
        // Rows 0 to 99 are cyan and 100 to 199 magenta, so the seam lies exactly in the middle.
        // The crop checks depend on that.
        for (int y = 0; y < art.height(); ++y) {
            for (int x = 0; x < art.width(); ++x) {
                art.setPixelColor(x, y, y < 100 ? QColor(0, 220, 220) : QColor(220, 0, 220));
            }
        }
        ASSERT_TRUE(art.save(assets.path() + "/assets/card_art/warden.png"));
        AssetBundle::setInstanceRoot(assets.path().toStdString());
        // Cleared after the root has changed, so no image loaded under another root can answer for
        // the same relative path.
        clearArtCache();
    }
    void TearDown() override {
        // The root moves away while the temporary folder still exists: the folder is deleted with
        // the fixture's members, after TearDown.
        AssetBundle::setInstanceRoot(executableFolder());
        clearArtCache();
    }
    QTemporaryDir assets;
};

TEST(GameCardPreviewRendered, PlaceholderFrameBadgeNameBarAndDimming) {
    const GameCardPreview face(faceCard("white"), 160, 224);
    const QImage full = renderFace(face);
    test::saveShot(full, "card_face_placeholder");
    // A copy that differs in this one flag, so a difference between the two images comes from the
    // dimming alone.
    GameCardPreview dimmedFace = face;
    dimmedFace.dimmed = true;
    const QImage dimmed = renderFace(dimmedFace);
    test::saveShot(dimmed, "card_face_placeholder_dimmed");

    const QColor amber = QColor::fromRgba(0xFFFFC107);
    // The border, half-way down the left edge, in both.
    expectNear(at(full, 1, 112), amber, 6, "border");
    expectNear(at(dimmed, 1, 112), amber, 6, "dimmed border");
    // The placeholder clear of its centred icon: amber at 15 % over black (half that dimmed).
    expectNear(at(full, 20, 100), QColor(38, 29, 1), 4, "placeholder");
    // Amber is (255, 193, 7); 15 % of it is (38, 29, 1), and half of that rounds down to (19, 14,
    // 0).
    expectNear(at(dimmed, 20, 100), QColor(19, 14, 0), 4, "dimmed placeholder");
    // The centred icon is drawn (amber at 40 %, brighter than the fill around it).
    int iconPixels = 0;
    // The box is 48 × 44 pixels round the middle of the face, (80, 112). The fill has a red of
    // about 38 and amber at 40 % has at least 102, so a limit of 70 parts icon from fill.
    for (int y = 90; y < 134; ++y) {
        for (int x = 56; x < 104; ++x) {
            iconPixels += at(full, x, y).red() > 70 ? 1 : 0;
        }
    }
    EXPECT_GT(iconPixels, 50);
    // The cost badge at the top left is not blank: amber at 72 % with black digits.
    const QRect badge(10, 10, 18, 18);
    // Amber at 72 % keeps a red of at least 183, well above 150, whereas the dark digits fall
    // below 60 in the next check.
    EXPECT_GT(test::countPixels(full, badge.translated(kMargin, kMargin), [](QColor c) { return c.red() > 150; }), 50);
    EXPECT_GT(test::countPixels(full, badge.translated(kMargin, kMargin), [](QColor c) { return c.red() < 60; }), 5);
    // The name bar at the foot is darker than the art above it.
    const QRect above(10, 150, 140, 10);
    const QRect nameBar(8, 214, 22, 5);
    EXPECT_LT(luminance(full, nameBar), luminance(full, above));
    // Dimmed, the badge reads about half its strength; the frame stays.
    EXPECT_NEAR(luminance(dimmed, QRect(12, 12, 4, 4)), luminance(full, QRect(12, 12, 4, 4)) / 2, 12);
}

TEST(GameCardPreviewRendered, KarmaFramesAndGlowOutside) {
    struct Row {
        const char* karma;
        QRgb frame;
    };
    for (const Row& row : {Row{"black", 0xFF673AB7}, Row{"neutral", 0xFF9E9E9E}, Row{"grey", 0xFF2196F3}}) {
        // White is left out because the placeholder test already checks its amber border.
        const QImage image = renderFace(GameCardPreview(faceCard(row.karma), 160, 224));
        expectNear(at(image, 1, 112), QColor::fromRgba(row.frame), 6, row.karma);
    }
    GameCardPreview glowing(faceCard("white"), 160, 224);
    const QImage plain = renderFace(glowing);
    // The same object is painted before and after the colour is set, so paint has to read
    // glowColor anew at each call.
    glowing.glowColor = QColor(Qt::green);
    const QImage glow = renderFace(glowing);
    test::saveShot(glow, "card_face_glow");
    // Just outside the frame the glow shows green; without it the backdrop stays grey there.
    EXPECT_GT(at(glow, -4, 112).green(), at(plain, -4, 112).green() + 40);
}

TEST_F(FaceWithArt, ArtCoversTheFaceAndMissingArtLeavesTheBackground) {
    auto card = faceCard("white");
    // To cover 160 × 224 the 100 × 200 picture is scaled by 1.6 to 160 × 320, and 48 rows are cut
    // off at the top and at the bottom. The seam moves from row 160 to row 112, so a pixel at y =
    // 80 is cyan and one at y = 150 magenta.
    card->art = artAt("assets/card_art/warden.png", false);
    const QImage image = renderFace(GameCardPreview(card, 160, 224));
    test::saveShot(image, "card_face_art");
    // Covered and cropped: cyan above the middle, magenta below, edge to edge.
    const QColor upper = at(image, 80, 80);
    EXPECT_GT(upper.green(), 150);
    EXPECT_LT(upper.red(), 60);
    const QColor lower = at(image, 20, 150);
    EXPECT_GT(lower.red(), 150);
    EXPECT_LT(lower.green(), 60);

    auto missing = faceCard("white");
    // A card that names a picture which cannot be loaded shows its background colour, not the
    // amber placeholder of a card without art.
    missing->art = artAt("assets/card_art/none.png", true);
    GameCardPreview navy(missing, 160, 224);
    navy.backgroundColor = QColor(0, 0, 128);
    const QImage noArt = renderFace(navy);
    test::saveShot(noArt, "card_face_missing_art");
    expectNear(at(noArt, 40, 110), QColor(0, 0, 128), 3, "background");
    // Without a colour set by the caller the background is black.
    const QImage black = renderFace(GameCardPreview(missing, 160, 224));
    expectNear(at(black, 40, 110), QColor(0, 0, 0), 3, "black background");

    // Temporary art gets the ribbon: the middle is tinted toward red.
    auto temp = faceCard("white");
    // Same picture as in the first image; only the flag differs. The pixel compared lies above the
    // seam, where the art has no red of its own, so added red comes from the ribbon.
    temp->art = artAt("assets/card_art/warden.png", true);
    const QImage ribbon = renderFace(GameCardPreview(temp, 160, 224));
    test::saveShot(ribbon, "card_face_temp_art");
    EXPECT_GT(at(ribbon, 80, 100).red(), at(image, 80, 100).red() + 5);
}

TEST_F(FaceWithArt, LoaderModesAndFailures) {
    const std::string path = "assets/card_art/warden.png";
    // The picture is 100 × 200 and the box 50 × 50. Cover fills the box and crops, fitWidth halves
    // both sides to 50 × 100, contain scales by a quarter to 25 × 50, and natural ignores the box.
    EXPECT_EQ(scaledArt(path, QSize(50, 50), ArtFit::cover).size(), QSize(50, 50));
    EXPECT_EQ(scaledArt(path, QSize(50, 50), ArtFit::fitWidth).size(), QSize(50, 100));
    EXPECT_EQ(scaledArt(path, QSize(50, 50), ArtFit::contain).size(), QSize(25, 50));
    EXPECT_EQ(scaledArt(path, QSize(50, 50), ArtFit::natural).size(), QSize(100, 200));
    // Cover crops the middle: a wide box over the tall picture shows its two halves' seam.
    const QImage strip = scaledArt(path, QSize(100, 20), ArtFit::cover);
    // The width already fits, so the scale is 1 and source rows 90 to 109 remain. Row 2 is then
    // source row 92, still cyan, and row 17 is row 107, magenta.
    EXPECT_GT(strip.pixelColor(50, 2).green(), 150);
    EXPECT_GT(strip.pixelColor(50, 17).red(), 150);
    // The same key gives the same kept image.
    EXPECT_EQ(scaledArt(path, QSize(50, 50), ArtFit::cover).cacheKey(),
              scaledArt(path, QSize(50, 50), ArtFit::cover).cacheKey());

    QFile broken(assets.path() + "/assets/card_art/broken.png");
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("not a picture");
    // Closing writes the bytes out before the loader opens the file.
    broken.close();
    // A file that is no picture and a path with no file behind it end alike: a null image, and no
    // exception for the caller to handle.
    for (const char* bad : {"assets/card_art/broken.png", "assets/card_art/none.png", "assets/../outside.png", ""}) {
        EXPECT_TRUE(scaledArt(bad, QSize(50, 50), ArtFit::cover).isNull()) << bad;
        QImage target(10, 10, QImage::Format_ARGB32);
        target.fill(Qt::blue);
        QPainter painter(&target);
        // On failure paintArt returns false and must leave the target as it was, which the blue
        // pixel below confirms.
        EXPECT_FALSE(paintArt(painter, bad, QRectF(0, 0, 10, 10), ArtFit::cover)) << bad;
        // Painting is ended before the pixel is read, so nothing is still pending on the image.
        painter.end();
        EXPECT_EQ(target.pixelColor(5, 5), QColor(Qt::blue)) << bad;
    }
}

} // namespace
} // namespace zd
