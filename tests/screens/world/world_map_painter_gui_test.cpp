/*
 * Draws figures, emote bubbles and test pictures into offscreen images and checks them by pixel,
 * so no window is needed. Most tests go through drawnFigure, which puts an Entity on a fixed
 * screen point and leaves the player's distance and the clock to the test. The sprite tests write
 * their own images under a temporary asset root and have to drain the posted steps between the
 * draw that asks for an image and the draw that shows it. The last tests draw the same thing in
 * two ways, in bands or in one call, with caching or without, and compare the results.
 */
#include "screens/world/world_map_painter.h"

#include "platform/asset_bundle.h"
#include "platform/files.h"
#include "platform/log.h"
#include "screens/world/world_map_models.h"
#include "screens/world/world_map_painter_parts.h"
#include "screens/world/world_sprite_cache.h"
#include "support/posted_steps.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QRegion>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace zd {
namespace {

// Every figure stands at the world point (500, 500), drawn on the screen point (100, 150): 40
// wide and 80 high at scale 1, so its body box is (80, 70) to (120, 150).
constexpr QPointF kFigureWorld{500, 500};
constexpr QPointF kFigureScreen{100, 150};
const QColor kFigureColor = QColor::fromRgba(0xFF4060A0);
// The player 100 units away is near; 110 units away is not.
constexpr QPointF kPlayerNear{600, 500};
// Both players stand at the figure's height, so the distance is the difference in x alone; the two
// values enclose the limit of reach from both sides.
constexpr QPointF kPlayerFar{610, 500};

// The entity keeps the bare pointer to the person, so the Npc must live until the drawing is done.
Entity figure(const std::string& kind, const Npc* npc = nullptr) {
    Entity e;
    e.pos = kFigureWorld;
    e.w = 40;
    e.h = 80;
    e.color = kFigureColor;
    e.kind = kind;
    e.npc = npc;
    return e;
}

QImage blankFigureImage() {
    QImage image(200, 200, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined memory. Cleared like this, a pixel that nothing was painted on
    // has alpha 0.
    image.fill(Qt::transparent);
    return image;
}

// The clock is in seconds while a sprite's frame time is in milliseconds: 0.35 with 100 ms frames
// is frame 3.
QImage drawnFigure(WorldMapPainter& mapPainter, const Entity& e, QPointF player, double clock = 0) {
    QImage image = blankFigureImage();
    QPainter painter(&image);
    mapPainter._drawEntity(painter, kFigureScreen, e, 1.0, player, clock);
    // The painter is ended before the image is handed out, so that no painter is still active on
    // it.
    painter.end();
    return image;
}

QImage drawnEmote(WorldMapPainter& mapPainter, const std::string& text, double scale) {
    QImage image = blankFigureImage();
    QPainter painter(&image);
    mapPainter._drawEmote(painter, {100, 100}, text, scale);
    painter.end();
    return image;
}

// Lays a translucent colour over an opaque one: top * a + below * (1 - a), with full alpha as the
// result, which holds only when the lower colour is opaque. For the dot on the head a is 204 / 255
// = 0.8, so red becomes 34 * 0.8 + 242 * 0.2, about 76.
QColor figureOver(QColor top, QColor below) {
    const double a = top.alphaF();
    return QColor::fromRgbF(top.redF() * a + below.redF() * (1 - a), top.greenF() * a + below.greenF() * (1 - a),
                            top.blueF() * a + below.blueF() * (1 - a), 1.0);
}

// Opaque colours are compared whole; a translucent one only by its alpha, as its colour loses
// precision in a premultiplied image.
void expectFigurePixel(const QImage& image, QPoint at, QColor expected, const std::string& what) {
    const QColor got = image.pixelColor(at).toRgb();
    // Two levels of room per channel take up the rounding of blending and of undoing the
    // premultiplied alpha.
    const auto near = [](int a, int b) { return std::abs(a - b) <= 2; };
    bool same = near(got.alpha(), expected.alpha());
    if (expected.alpha() == 255) {
        same = same && near(got.red(), expected.red()) && near(got.green(), expected.green()) &&
               near(got.blue(), expected.blue());
    }
    EXPECT_TRUE(same) << what << " at (" << at.x() << ", " << at.y() << "): got "
                      << got.name(QColor::HexArgb).toStdString() << ", want "
                      << expected.name(QColor::HexArgb).toStdString();
}

// fromRgba keeps the alpha in the top byte, whereas the QColor constructor that takes one number
// ignores it. 0x44000000 is therefore black with an alpha of 68, not opaque black.
QColor figureArgb(unsigned int value) { return QColor::fromRgba(value); }

// Has to stay above kDotOnHead, which is computed from it: the constants of one file are
// initialised from top to bottom.
const QColor kHead = figureArgb(0xFFF2D2A8);
const QColor kDotOnHead = figureOver(figureArgb(0xCC222222), kHead);
// Has alpha 0, so a comparison with it checks only that nothing was painted there.
const QColor kNothing = Qt::transparent;

struct FigureCase {
    std::string what;
    std::string kind;
    bool near = false;
    std::optional<QPointF> facing; // a person of the map when set
    // Has an effect only together with facing, because the test gives the figure a person only
    // when facing is set.
    std::optional<std::string> emote;
    // Points of the 200 by 200 image with the colour expected there.
    std::vector<std::pair<QPoint, QColor>> probes;
};

TEST(WorldMapPainterTest, FiguresDrawTheirShapeByKind) {
    // The head dot is looked for at (100, 90) without a direction, at (100, 99) facing down and at
    // (111, 90) facing right. The point (70, 150) lies 10 px left of the body box at the height of
    // the feet, so it sees only the glow on the ground. The point (90, 45) lies above the box,
    // where the emote bubble stands.
    const std::vector<FigureCase> cases = {
        {"the player: a person without dot",
         "player",
         true,
         std::nullopt,
         std::nullopt,
         {{{100, 130}, kFigureColor}, {{100, 88}, kHead}, {{100, 99}, kHead}, {{100, 155}, figureArgb(0x44000000)}}},
        {"a person facing down, near",
         "npc",
         true,
         QPointF(0, 1),
         std::nullopt,
         {{{100, 99}, kDotOnHead}, {{70, 150}, figureArgb(0x2EFFE08A)}, {{90, 45}, kNothing}}},
        {"a person facing right, far",
         "npc",
         false,
         QPointF(1, 0),
         std::nullopt,
         {{{111, 90}, kDotOnHead}, {{100, 99}, kHead}, {{70, 150}, kNothing}}},
        {"a person with an emote",
         "npc",
         false,
         QPointF(0, 0),
         std::string("!"),
         {{{100, 90}, kDotOnHead}, {{90, 45}, figureArgb(0xF0FFFFFF)}}},
        {"an npc kind without a person: no dot", "npc", false, std::nullopt, std::nullopt, {{{100, 99}, kHead}}},
        {"a ghost has no head",
         "ghost",
         true,
         QPointF(0, 1),
         std::nullopt,
         {{{100, 99}, figureOver(figureArgb(0xCC222222), figureArgb(0xFF000000))},
          {{70, 150}, figureArgb(0x2EFFE08A)}}},
        {"a marker near",
         "signpost",
         true,
         std::nullopt,
         std::nullopt,
         {{{100, 106}, figureArgb(0xFFFFD76A)}, {{100, 145}, figureArgb(0xFF6B5A3A)}}},
        {"a marker far has no glow 30 px out",
         "signpost",
         false,
         std::nullopt,
         std::nullopt,
         {{{100, 106}, figureArgb(0xFFFFD76A)}, {{130, 106}, kNothing}}},
        {"a crystal is a marker", "crystal", false, std::nullopt, std::nullopt, {{{100, 106}, figureArgb(0xFFFFD76A)}}},
        {"an interactable is a marker",
         "interactable",
         false,
         std::nullopt,
         std::nullopt,
         {{{100, 106}, figureArgb(0xFFFFD76A)}}},
        {"any other kind is an object shape",
         "lamp",
         false,
         std::nullopt,
         std::nullopt,
         {{{100, 90}, figureArgb(0xFFFFE7A0)}, {{100, 155}, figureArgb(0x44000000)}}},
        {"transparent casts no shadow",
         "transparent",
         true,
         std::nullopt,
         std::nullopt,
         {{{100, 155}, kNothing}, {{100, 110}, kNothing}}},
    };
    WorldMapPainter mapPainter;
    for (const FigureCase& c : cases) {
        // Made anew for each case, so no direction or emote carries over, and it outlives the
        // drawing that points to it.
        Npc npc;
        if (c.facing) {
            npc.facing = *c.facing;
            npc.emote = c.emote;
        }
        // Without a facing the pointer is null even for the kind "npc", which is the case that
        // must draw no dot.
        const QImage image =
            drawnFigure(mapPainter, figure(c.kind, c.facing ? &npc : nullptr), c.near ? kPlayerNear : kPlayerFar);
        for (const auto& [at, color] : c.probes) {
            if (c.kind == "ghost" && at == QPoint(100, 99)) {
                // The dot lies over the translucent ghost body, so only its darkness is checked.
                const QColor got = image.pixelColor(at).toRgb();
                // The sum tells dot from body: the dot's colour adds up to 3 * 34 = 102, the
                // figure's own to 64 + 96 + 160 = 320.
                EXPECT_LT(got.red() + got.green() + got.blue(), 200) << c.what;
                continue;
            }
            expectFigurePixel(image, at, color, c.what);
        }
    }
}

TEST(WorldMapPainterTest, AGhostIsTranslucentInItsOwnColour) {
    WorldMapPainter mapPainter;
    // The point (100, 88) is where a person shows the opaque head.
    const QColor body = drawnFigure(mapPainter, figure("ghost"), kPlayerFar).pixelColor(100, 88).toRgb();
    EXPECT_GT(body.alpha(), 170);
    EXPECT_LT(body.alpha(), 230);
    // The figure's colour has blue 160 over red 64, while the head's has red 242 over blue 168, so
    // this order tells the two apart.
    EXPECT_GT(body.blue(), body.red()) << "the figure's blue, not the head's skin";
}

TEST(WorldMapPainterTest, AMarkerGlowsWideOnlyWithinReach) {
    WorldMapPainter mapPainter;
    const QImage near = drawnFigure(mapPainter, figure("signpost"), kPlayerNear);
    const QImage far = drawnFigure(mapPainter, figure("signpost"), kPlayerFar);
    // The point is 30 px from the glow's centre at (100, 106), inside a radius of 36 and outside
    // one of 24. The point at x 120 is 20 px away and inside both, so there the two strengths can
    // be compared.
    EXPECT_GT(qAlpha(near.pixel(130, 106)), 10) << "radius 36 at 100 units";
    EXPECT_EQ(qAlpha(far.pixel(130, 106)), 0) << "radius 24 at 110 units";
    EXPECT_GT(qAlpha(far.pixel(120, 106)), 0);
    EXPECT_GT(qAlpha(near.pixel(120, 106)), qAlpha(far.pixel(120, 106))) << "brighter when near";
}

TEST(WorldMapPainterTest, EmoteBubblesShowANoteForMusicAndKeepTheirSizeInBounds) {
    WorldMapPainter mapPainter;
    // Whole pictures are compared, so two are equal only when the text, the size and the place all
    // agree.
    const QImage music = drawnEmote(mapPainter, "music", 1.0);
    EXPECT_EQ(music, drawnEmote(mapPainter, "\u266A", 1.0));
    // "happy" is a smile, not the word.
    EXPECT_EQ(drawnEmote(mapPainter, "happy", 1.0), drawnEmote(mapPainter, "\u263A", 1.0));
    // Pictures that must differ keep the equalities around them from holding merely because no
    // text was drawn.
    EXPECT_NE(music, drawnEmote(mapPainter, "!", 1.0));
    EXPECT_NE(drawnEmote(mapPainter, "!", 1.0), drawnEmote(mapPainter, "?", 1.0)) << "the emote's own text";
    // The scale is held between 0.6 and 1.4: 0.2 draws as 0.6, and 3.0 as 1.4.
    EXPECT_EQ(drawnEmote(mapPainter, "!", 0.2), drawnEmote(mapPainter, "!", 0.6));
    EXPECT_EQ(drawnEmote(mapPainter, "!", 3.0), drawnEmote(mapPainter, "!", 1.4));
    EXPECT_NE(drawnEmote(mapPainter, "!", 1.0), drawnEmote(mapPainter, "!", 0.6));
    // The square is 24 s wide: at s = 1.4 it reaches 16.8 px either side of the centre.
    const QImage big = drawnEmote(mapPainter, "!", 3.0);
    EXPECT_GT(qAlpha(big.pixel(100 - 16, 100)), 200);
    EXPECT_EQ(qAlpha(big.pixel(100 - 19, 100)), 0);
    const QImage small = drawnEmote(mapPainter, "!", 0.2);
    // At the lower bound the square is 24 * 0.6 = 14.4 px wide, 7.2 to each side: 6 px from the
    // centre is inside it and 9 px is outside.
    EXPECT_GT(qAlpha(small.pixel(100 - 6, 100)), 200);
    EXPECT_EQ(qAlpha(small.pixel(100 - 9, 100)), 0);
    // The text is dark and centred on the bubble.
    bool darkNearCentre = false;
    // One dark pixel in the middle column is enough, as a glyph need not have ink in each row.
    for (int y = 94; y <= 106; ++y) {
        const QColor pixel = music.pixelColor(100, y).toRgb();
        darkNearCentre = darkNearCentre || (pixel.alpha() > 200 && pixel.red() < 100);
    }
    EXPECT_TRUE(darkNearCentre);
}

// A sheet of four 10 × 10 cells in two columns, a one-colour frame image and a broken file.
class WorldMapPainterSpriteTest : public ::testing::Test {
protected:
    void SetUp() override {
        // QImage::save does not create folders, so the path must exist first.
        QDir().mkpath(root.path() + "/assets/sprites");
        // The image starts undefined, but the four cells cover all 20 by 20 pixels. Frames count
        // along the rows: 0 red, 1 green, 2 blue, 3 yellow.
        QImage sheet(20, 20, QImage::Format_ARGB32);
        QPainter painter(&sheet);
        painter.fillRect(0, 0, 10, 10, Qt::red);
        painter.fillRect(10, 0, 10, 10, Qt::green);
        painter.fillRect(0, 10, 10, 10, Qt::blue);
        painter.fillRect(10, 10, 10, 10, Qt::yellow);
        painter.end();
        // A failed ASSERT in SetUp keeps the test's body from running, so no test goes on without
        // its images.
        ASSERT_TRUE(sheet.save(root.path() + "/assets/sprites/sheet.png"));
        QImage frame(4, 4, QImage::Format_ARGB32);
        // Cyan is neither on the sheet nor the figure's colour, so a pixel shows which source it
        // was drawn from.
        frame.fill(Qt::cyan);
        ASSERT_TRUE(frame.save(root.path() + "/assets/sprites/cyan.png"));
        AssetBundle::setInstanceRoot(root.path().toStdString());
        // The cache is shared by the process. It starts empty here, so nothing loaded under an
        // earlier root can answer for these paths.
        WorldSpriteCache::resetInstance();
    }
    void TearDown() override {
        // Emptied again so that images of the temporary folder, which goes away with root, do not
        // reach later tests.
        WorldSpriteCache::resetInstance();
        AssetBundle::setInstanceRoot(executableFolder());
    }

    static Entity barrelWith(SpriteAnim sprite) {
        // The figure's own colour is kept, so the barrel drawn as a shape can be told from each of
        // the sprite colours.
        Entity e = figure("barrel");
        e.sprite = std::move(sprite);
        return e;
    }

    QTemporaryDir root;
    LogCapture log;
};

TEST_F(WorldMapPainterSpriteTest, ASheetIsDrawnOnceDecodedAndTheShapeUntilThen) {
    SpriteAnim sprite;
    sprite.sheet = "assets/sprites/sheet.png";
    sprite.frames = 4;
    sprite.cols = 2;
    sprite.frameMs = 100;
    const Entity e = barrelWith(sprite);
    WorldMapPainter mapPainter;

    // This draw asks for the sheet and cannot have it yet, as decoding finishes in the posted
    // steps drained below. A draw that waited for the image would fail here.
    const QImage pending = drawnFigure(mapPainter, e, kPlayerFar, 0.35);
    expectFigurePixel(pending, {100, 100}, kFigureColor, "the barrel while the sheet decodes");
    test::drainPostedSteps();
    const QImage decoded = drawnFigure(mapPainter, e, kPlayerFar, 0.35);
    // 0.35 s is 350 ms, and 350 / 100 gives frame 3. With two columns that is row 3 / 2 = 1 and
    // column 3 % 2 = 1, the yellow cell.
    expectFigurePixel(decoded, {100, 100}, QColor(Qt::yellow), "frame 3: right cell, second row");
    // Two pixels in from the box's corner at (80, 70): the 10 by 10 cell is stretched to the full
    // 40 by 80.
    expectFigurePixel(decoded, {82, 72}, QColor(Qt::yellow), "the cell fills the body box");
    for (const QImage& image : {pending, decoded}) {
        expectFigurePixel(image, {100, 155}, figureArgb(0x44000000), "the shadow stays");
        expectFigurePixel(image, {60, 100}, kNothing, "nothing beside the box");
    }
    // The times lie in the middle of a frame, so rounding cannot tip them into the next one.
    expectFigurePixel(drawnFigure(mapPainter, e, kPlayerFar, 0.15), {100, 100}, QColor(Qt::green), "frame 1");
    expectFigurePixel(drawnFigure(mapPainter, e, kPlayerFar, 0.25), {100, 100}, QColor(Qt::blue), "frame 2");
    expectFigurePixel(drawnFigure(mapPainter, e, kPlayerFar, 0.05), {100, 100}, QColor(Qt::red), "frame 0");
}

TEST_F(WorldMapPainterSpriteTest, AFrameListNeverFallsBackToItsSheet) {
    SpriteAnim sprite;
    sprite.sheet = "assets/sprites/sheet.png";
    // Set beside a sheet that could be loaded, so the test can tell whether the list alone
    // decides. The second path has no file.
    sprite.framePaths = std::vector<std::string>{"assets/sprites/cyan.png", "assets/sprites/missing.png"};
    sprite.frames = 2;
    sprite.frameMs = 100;
    const Entity e = barrelWith(sprite);
    WorldMapPainter mapPainter;

    expectFigurePixel(drawnFigure(mapPainter, e, kPlayerFar, 0.05), {100, 100}, kFigureColor, "pending");
    // Each of the two frames is drawn once before the drain, so the pictures after it show a file
    // that was loaded and one that could not be.
    expectFigurePixel(drawnFigure(mapPainter, e, kPlayerFar, 0.15), {100, 100}, kFigureColor, "pending");
    test::drainPostedSteps();
    expectFigurePixel(drawnFigure(mapPainter, e, kPlayerFar, 0.05), {100, 100}, QColor(Qt::cyan),
                      "the whole frame image in the box");
    expectFigurePixel(drawnFigure(mapPainter, e, kPlayerFar, 0.15), {100, 100}, kFigureColor,
                      "a missing frame is drawn as the shape, not from the sheet");
    // Two checks are needed, because a sheet that had already finished loading would no longer be
    // pending.
    EXPECT_FALSE(worldSpriteCache().isPending("assets/sprites/sheet.png")) << "the sheet was never asked for";
    EXPECT_FALSE(worldSpriteCache().imageFor("assets/sprites/sheet.png").has_value());
}

// Every kind and figure side by side at scale 1 and 2, kept in the build tree for a person to
// look at.
TEST(WorldMapPainterTest, ContactSheetOfEveryKind) {
    const std::vector<std::string> kinds = {"tree",     "bush",   "house", "chest",    "chest_open", "sign",
                                            "fountain", "barrel", "lamp",  "statue",   "door",       "stone",
                                            "player",   "npc",    "ghost", "signpost", "crystal",    "transparent"};
    const double cell = 120;
    // Rows: the first nine kinds at scale 1, then at scale 2, then the other nine likewise.
    const double rowTops[] = {0, 120, 320, 440};
    // Each row's top is the sum of the heights above it: 0, 120, 320, 440, and the last row ends
    // at 640, the height of the sheet. The two arrays have to change together. The rows at scale 2
    // are higher because a house of 56 is 112 px there.
    const double rowHeights[] = {120, 200, 120, 200};
    QImage sheet(static_cast<int>(cell * 9), 640, QImage::Format_ARGB32_Premultiplied);
    sheet.fill(QColor(0x5C, 0x7A, 0x48));
    QPainter painter(&sheet);
    WorldMapPainter mapPainter;
    Npc npc;
    // A direction of length 1, as 0.36 + 0.64 = 1, pointing down and to the right.
    npc.facing = QPointF(0.6, 0.8);
    npc.emote = "music";
    for (size_t i = 0; i < kinds.size(); ++i) {
        for (int scaleRow = 0; scaleRow < 2; ++scaleRow) {
            const double scale = 1.0 + scaleRow;
            // For example "npc" has index 13: 13 / 9 = 1 gives row 2 at scale 1 and row 3 at scale
            // 2, and 13 % 9 = 4 puts it in the fifth column, centred on x 540.
            const size_t row = (i / 9) * 2 + static_cast<size_t>(scaleRow);
            Entity e = figure(kinds[i], kinds[i] == "npc" || kinds[i] == "ghost" ? &npc : nullptr);
            e.w = 28;
            e.h = kinds[i] == "house" || kinds[i] == "tree" ? 56 : 40;
            e.color = kinds[i] == "ghost" ? QColor(0x9E, 0xC8, 0xFF) : QColor(0x8A, 0x6D, 0xB0);
            if (kinds[i] == "tree") {
                e.color = QColor(0x6B, 0x4A, 0x2A);
            }
            // The feet stand 14 px above the row's lower edge, which leaves room for the shadow
            // below them.
            const QPointF ground(static_cast<double>(i % 9) * cell + cell / 2, rowTops[row] + rowHeights[row] - 14);
            // Every other figure has the player within reach.
            mapPainter._drawEntity(painter, ground, e, scale, i % 2 == 0 ? kFigureWorld : kPlayerFar, 0);
        }
    }
    painter.end();
    const QString folder = QCoreApplication::applicationDirPath() + "/test_output/world_map_painter";
    QDir().mkpath(folder);
    EXPECT_TRUE(sheet.save(folder + "/figures.png"));
}

// The largest difference of any channel between two pictures of one size.
int largestChannelDifference(const QImage& a, const QImage& b) {
    int largest = 0;
    // Runs over the first picture's size and reads the second at the same points, so the second
    // must not be smaller.
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            largest = std::max({largest, std::abs(qAlpha(p) - qAlpha(q)), std::abs(qRed(p) - qRed(q)),
                                std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q))});
        }
    }
    return largest;
}

// Each call has its own image and painter, so a pen or a clip set by one drawing does not reach
// the next. The opaque ground turns differences in blending into differences of colour.
QImage paintedOnGrey(const std::function<void(QPainter&)>& draw) {
    QImage image(400, 400, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(0x80, 0x90, 0x70));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    draw(painter);
    painter.end();
    return image;
}

// Drawing in bands keeps each of Qt's blends small; the picture must be the one a single call
// draws: a stroke within a level of smoothing (the bands' pieces end on other points of the same
// lines), a copy and a stretched sheet exactly, under no clip and under a clip of many parts.
TEST(WorldMapPainterTest, BandedDrawingDrawsWhatOneCallDraws) {
    using namespace world_map_paint;
    // The pen is translucent so that a place painted twice shows. Its alpha is 102 / 255 = 0.4:
    // the ground's green of 144 becomes 86 after one pass and 52 after two, far beyond the two
    // levels allowed below.
    const QPen pen(QColor::fromRgba(0x66000000), 4);
    struct StrokeCase {
        std::string what;
        QPolygonF line;
        // Chooses between an outline that returns to its first point and an open run of edges.
        bool closed = false;
    };
    const std::vector<StrokeCase> strokes = {
        {"a steep edge", QPolygonF({QPointF(20.3, 5.7), QPointF(380.2, 390.1)})},
        {"a run with corners in and between bands",
         QPolygonF({QPointF(10.5, 390.4), QPointF(60.2, 30.9), QPointF(350.7, 41.3), QPointF(390.1, 395.6)})},
        {"a tall closed outline",
         QPolygonF({QPointF(50.5, 20.5), QPointF(330.2, 60.1), QPointF(370.9, 380.4), QPointF(30.3, 350.8)}), true},
        {"a low closed outline within one band's reach",
         QPolygonF({QPointF(40.5, 200.5), QPointF(300.2, 204.1), QPointF(310.9, 219.4), QPointF(30.3, 215.8)}), true},
        {"an edge that leaves the picture", QPolygonF({QPointF(-80.3, -40.2), QPointF(200.7, 460.9)})},
    };
    for (const StrokeCase& stroke : strokes) {
        const auto direct = paintedOnGrey([&](QPainter& painter) {
            painter.setPen(pen);
            // drawPolygon would also fill the shape, but a new painter has no brush, so only the
            // outline is drawn.
            stroke.closed ? painter.drawPolygon(stroke.line) : painter.drawPolyline(stroke.line);
        });
        const auto banded = paintedOnGrey([&](QPainter& painter) {
            painter.setPen(pen);
            frameStrokeInBands(painter, stroke.line, stroke.closed);
        });
        EXPECT_LE(largestChannelDifference(direct, banded), 2) << stroke.what;
    }

    // A sheet with its alpha not premultiplied, as the sprite cache decodes one, stretched from one
    // frame onto a box whose edges fall within pixels.
    QImage sheet(64, 48, QImage::Format_ARGB32);
    for (int y = 0; y < sheet.height(); ++y) {
        for (int x = 0; x < sheet.width(); ++x) {
            // Neighbouring pixels differ in colour and in alpha, so a copy taken one pixel off
            // would show. At the last pixel, x 63 and y 47, the values are 252, 235, 66 and 231,
            // all within a byte.
            sheet.setPixel(x, y, qRgba(4 * x, 5 * y, 255 - 3 * x, 90 + 3 * y));
        }
    }
    const QRectF box(37.4, 21.7, 150.3, 301.6);
    // The right half of the sheet. A drawing that reads past the frame's left edge would blend in
    // pixels of the other half.
    const QRectF frame(32, 0, 32, 48);
    // The three rectangles do not touch. The gaps between them, such as x 130 to 139, lie within
    // the box, so a drawing that loses the clip would paint there.
    QRegion parts = QRegion(30, 10, 100, 90) + QRegion(140, 40, 60, 200) + QRegion(20, 250, 300, 30);
    for (const bool clipped : {false, true}) {
        const auto clip = [&](QPainter& painter) {
            if (clipped) {
                painter.setClipRegion(parts);
            }
        };
        const auto direct = paintedOnGrey([&](QPainter& painter) {
            clip(painter);
            painter.drawImage(box, sheet, frame);
        });
        const auto banded = paintedOnGrey([&](QPainter& painter) {
            clip(painter);
            // The callback draws the whole box whenever it runs, so dividing the work is left to
            // frameDrawInBands, which has to respect the clip already set.
            frameDrawInBands(painter, box, [&] { painter.drawImage(box, sheet, frame); });
        });
        EXPECT_EQ(direct, banded) << (clipped ? "under a clip of three parts" : "under no clip");
    }

    const QImage source = paintedOnGrey([&](QPainter& painter) { painter.drawImage(box, sheet, frame); });
    // Both this part and its place in the target are in whole pixels. It ends at (330, 350) there,
    // inside the 400 by 400 picture, so no edge is cut off.
    const QRect part(35, 17, 130, 290);
    const auto direct = paintedOnGrey([&](QPainter& painter) { painter.drawImage(QPoint(200, 60), source, part); });
    const auto banded =
        paintedOnGrey([&](QPainter& painter) { frameCopyInBands(painter, QPoint(200, 60), source, part); });
    EXPECT_EQ(direct, banded) << "a copy in bands";
}

// A shadow is copied from a picture kept per quarter pixel; it lands where the smoothed ellipse
// does, also at points left of and above the picture's origin, where its pixel is found by
// rounding down.
TEST(WorldMapPainterTest, AKeptShadowLandsWhereTheDrawnOneDoes) {
    const Entity person = figure("player");
    // The x of 100.37 is nearly the worst case, 0.12 from the quarter at 100.25. The x of -3.3
    // rounds down to pixel -4 with 0.7 left over, close to the quarter 0.75; rounding toward zero
    // would give -3 and put the shadow a pixel off.
    for (const QPointF at : {QPointF(100.37, 150.81), QPointF(-3.3, 60.6), QPointF(30.9, -0.2), QPointF(-0.6, -0.9)}) {
        const auto drawn = [&](bool caching) {
            // A new painter for each picture, so no shadow kept from another point or another mode
            // is used.
            WorldMapPainter mapPainter;
            mapPainter.setCaching(caching);
            QImage image = blankFigureImage();
            QPainter painter(&image);
            // Brings the negative points into the picture while the painter is still given
            // negative coordinates: (-3.3, 60.6) lands at (46.7, 110.6).
            painter.translate(50, 50);
            mapPainter._drawEntity(painter, at, person, 1.7, kPlayerFar, 0);
            painter.end();
            return image;
        };
        // The kept ellipse stands up to an eighth of a pixel off the drawn one.
        EXPECT_LE(largestChannelDifference(drawn(true), drawn(false)), 24) << at.x() << ", " << at.y();
    }
}

} // namespace
} // namespace zd
