// Whole frames of the world painter over small fixture zones, probed at the points the frame's
// steps put things: sky and ground, sun or moon, bands, holes, the collision overlay and the path.

#include "screens/world/world_map_painter.h"

#include "screens/world/world_map_test_screen_state.h"
#include "screens/world/world_map_zones.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace zd {
namespace {

class WorldFrameTest : public ::testing::Test {
protected:
    void useZone(const Json& json) {
        zone = std::make_shared<const Zone>(Zone::fromJson(json, {}));
        scene.position = QPointF(1000, 900);
    }
    WorldMapPainter::Inputs inputs(QColor skyTop = QColor::fromRgba(0xFF9FC6E0)) const {
        WorldMapPainter::Inputs in;
        in.zone = zone;
        in.scene = &scene;
        in.dust = &dust;
        in.npcs = &npcs;
        in.showCollision = showCollision;
        in.skyTop = skyTop;
        in.skyBottom = QColor::fromRgba(0xFFDCEAD0);
        in.horizonColor = QColor::fromRgba(0xFF7FA86A);
        in.groundColor = QColor::fromRgba(0xFF3F5D3A);
        in.dayFraction = dayFraction;
        in.flags = &flags;
        return in;
    }
    QImage frame(const WorldMapPainter::Inputs& in, QSize size = QSize(1000, 800), bool caching = true) const {
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::black);
        QPainter painter(&image);
        WorldMapPainter painterOfFrame;
        painterOfFrame.setCaching(caching);
        painterOfFrame.setInputs(in);
        painterOfFrame.paint(painter, QSizeF(size));
        return image;
    }
    static void save(const QImage& image, const std::string& name) {
        static QTemporaryDir folder;
        image.save(QDir(folder.path()).filePath(QString::fromStdString(name + ".png")));
        const QByteArray shots = qgetenv("ZD_SHOT_DIR");
        if (!shots.isEmpty()) {
            QDir().mkpath(QString::fromUtf8(shots));
            image.save(QDir(QString::fromUtf8(shots)).filePath(QString::fromStdString(name + ".png")));
        }
    }

    std::shared_ptr<const Zone> zone;
    Scene scene;
    std::vector<Dust> dust;
    std::vector<std::shared_ptr<Npc>> npcs;
    InsertionOrderedSet flags;
    bool showCollision = false;
    double dayFraction = 0.5;
};

TEST_F(WorldFrameTest, TheLuminanceOfTheSkyChoosesSunOrMoon) {
    // A linear 0.28 is sRGB 0.566: the threshold lies between greys 144 and 145.
    EXPECT_LT(WorldMapPainter::relativeLuminance(QColor(144, 144, 144)), 0.28);
    EXPECT_GE(WorldMapPainter::relativeLuminance(QColor(145, 145, 145)), 0.28);
    EXPECT_NEAR(WorldMapPainter::relativeLuminance(Qt::white), 1.0, 1e-9);

    useZone(Json::object());
    // dayFraction 0.5 over an 800-px view: the body stands at (500, 57.6).
    const QImage day = frame(inputs(QColor(145, 145, 145)));
    const QImage night = frame(inputs(QColor(144, 144, 144)));
    const QColor sun = day.pixelColor(500, 58);
    const QColor moon = night.pixelColor(500, 58);
    EXPECT_GT(sun.red(), 200);
    EXPECT_LT(sun.blue(), sun.red() - 40) << "the sun is warm";
    EXPECT_GT(moon.blue(), 200);
    EXPECT_GE(moon.blue(), moon.red()) << "the moon is cold";
    // 31 px from the centre lies outside the sun and the moon alike, inside the sun's glow.
    EXPECT_NE(day.pixelColor(500 + 40, 58), sun);
}

TEST_F(WorldFrameTest, BandsRiseAboveTheHorizonAndRepeatWithTheirPhase) {
    useZone(Json::object());
    const QImage bare = frame(inputs());
    // No bands: just above the horizon (row 240) the sky's lower colour shows.
    const QColor above = bare.pixelColor(300, 236);
    EXPECT_GT(above.green(), 150);

    useZone(Json{{"backgroundLayers", Json::array({{{"color", "#FF203040"}, {"parallax", 0.5}}})}});
    const QImage banded = frame(inputs());
    const QColor band = banded.pixelColor(300, 236);
    EXPECT_LT(band.green(), 90) << "the band covers the sky above the horizon";

    // 220 ÷ 0.5 units to the right later the band's strip is the same picture.
    scene.position += QPointF(440, 0);
    const QImage moved = frame(inputs());
    EXPECT_EQ(moved.copy(0, 0, 1000, 240), banded.copy(0, 0, 1000, 240));
}

TEST_F(WorldFrameTest, HolesTheOverlayAndThePath) {
    useZone(Json{{"holes", Json::array({{{"x", 800}, {"y", 700}, {"r", 80}}})},
                 {"colliders", Json::array({Json::array({{1100, 850}, {1250, 850}, {1250, 950}, {1100, 950}})})}});
    const GroundCam cam = computeGroundCam(QSizeF(1000, 800), scene.position);
    // Beside the player, who stands in the middle.
    const QPointF hole = cam.toScreen({800, 700});
    const QImage off = frame(inputs());
    const QColor centre = off.pixelColor(hole.toPoint());
    EXPECT_LT(centre.lightness(), 30) << "the hole's centre is dark";

    const QPointF block = cam.toScreen({1175, 900});
    auto reddish = [](QColor c) { return c.red() > 150 && c.green() < 110 && c.blue() < 110; };
    EXPECT_FALSE(reddish(off.pixelColor(block.toPoint())));
    showCollision = true;
    const QImage on = frame(inputs());
    int red = 0;
    for (int dy = -12; dy <= 12; ++dy) {
        for (int dx = -30; dx <= 30; ++dx) {
            red += reddish(on.pixelColor(block.toPoint() + QPoint(dx, dy))) ? 1 : 0;
        }
    }
    EXPECT_GT(red, 40) << "the overlay's red points";

    // With the overlay off, the path and its ring show only while a target is set.
    showCollision = false;
    const QPointF targetWorld(900, 1000);
    scene.path = {targetWorld};
    const QImage noTarget = frame(inputs());
    scene.pathTarget = targetWorld;
    const QImage withTarget = frame(inputs());
    const QPoint ring = cam.toScreen(targetWorld).toPoint() + QPoint(10, 0);
    EXPECT_EQ(noTarget, off.copy()) << "nothing of the path without a target";
    const QColor ringColor = withTarget.pixelColor(ring);
    EXPECT_GT(ringColor.blue(), ringColor.red() + 60) << "the blue ring at the target";
}

// The world's edge is stroked dark along each of its edges in view, also where the view cuts
// the outline (its near corners lie far outside the view).
TEST_F(WorldFrameTest, TheWorldsEdgeIsStrokedAlongEachEdgeInView) {
    useZone(Json{{"worldSize", {{"w", 1600}, {"h", 1300}}}});
    scene.position = QPointF(260, 420);
    const QSize size(1000, 800);
    const QImage image = frame(inputs(), size);
    save(image, "world_frame_edges");
    const GroundCam cam = computeGroundCam(QSizeF(size), scene.position);
    struct Edge {
        const char* name;
        QPointF from;
        QPointF to;
        // A step on the screen from the edge into the world.
        QPoint inward;
    };
    const Edge edges[] = {{"the left edge", {0, 60}, {0, 900}, {8, 0}}, {"the far edge", {40, 0}, {1500, 0}, {0, 8}}};
    for (const Edge& edge : edges) {
        SCOPED_TRACE(edge.name);
        int inView = 0;
        int darker = 0;
        for (int i = 0; i <= 20; ++i) {
            const QPoint on = cam.toScreen(edge.from + (edge.to - edge.from) * (i / 20.0)).toPoint();
            const QPoint inside = on + edge.inward;
            if (!image.rect().adjusted(12, 12, -12, -12).contains(on) || !image.rect().contains(inside)) {
                continue;
            }
            ++inView;
            darker += image.pixelColor(on).lightness() + 15 < image.pixelColor(inside).lightness() ? 1 : 0;
        }
        EXPECT_GE(inView, 5);
        EXPECT_GE(darker, inView - 1);
    }
}

// A harbour under the player's feet: 100-unit cells over the 2000 × 1400 world, the last three
// rows marked by `sea` except a pier of two columns in the middle.
Json harbourZone(char sea) {
    Json grid = Json::array();
    for (int row = 0; row < 14; ++row) {
        std::string line(20, '0');
        if (row >= 11) {
            line = std::string(9, sea) + "00" + std::string(9, sea);
        }
        grid.push_back(line);
    }
    return Json{{"collision", {{"cellSize", 100}, {"grid", grid}}}};
}

TEST_F(WorldFrameTest, WaterMarkedInTheGridIsDrawnInThePalettesColours) {
    useZone(harbourZone('0'));
    const GroundCam cam = computeGroundCam(QSizeF(1000, 800), scene.position);
    const QImage dry = frame(inputs());
    useZone(harbourZone('1'));
    EXPECT_EQ(frame(inputs()), dry) << "a blocked cell that is not water is not drawn";

    useZone(harbourZone('~'));
    const QImage wet = frame(inputs());
    save(wet, "world_frame_harbour");
    // Water from the world row 1100 on, beside the pier (900 … 1100), up to the world's near edge
    // on the screen row 738.
    const int shoreRow = static_cast<int>(cam.toScreen({0, 1100}).y());
    ASSERT_GT(shoreRow, 540);
    ASSERT_LT(shoreRow, 620);
    EXPECT_EQ(wet.copy(0, 0, 1000, shoreRow - 12), dry.copy(0, 0, 1000, shoreRow - 12)) << "the land is untouched";
    const auto bluish = [](QColor c) { return c.blue() > c.green() && c.blue() > c.red() + 30; };
    for (const QPoint probe : {QPoint(150, 700), QPoint(850, 700), QPoint(60, 720), QPoint(250, 640)}) {
        EXPECT_TRUE(bluish(wet.pixelColor(probe))) << probe.x() << ", " << probe.y() << " is water";
        EXPECT_FALSE(bluish(dry.pixelColor(probe))) << probe.x() << ", " << probe.y() << " is ground when dry";
    }
    EXPECT_EQ(wet.pixelColor(500, 700), dry.pixelColor(500, 700)) << "the pier is ground";
    // The shore is a light edge where the water meets the land.
    int shoreLight = 0;
    for (int y = shoreRow - 4; y <= shoreRow + 4; ++y) {
        shoreLight = std::max(shoreLight, wet.pixelColor(150, y).lightness());
    }
    EXPECT_GT(shoreLight, wet.pixelColor(150, shoreRow + 30).lightness() + 15);

    // The ripples move with the clock; nothing else does.
    scene.clock = 1.3;
    const QImage later = frame(inputs());
    EXPECT_NE(later.copy(0, shoreRow, 1000, 800 - shoreRow), wet.copy(0, shoreRow, 1000, 800 - shoreRow));
    EXPECT_EQ(later.copy(0, 0, 1000, shoreRow - 12), wet.copy(0, 0, 1000, shoreRow - 12));
    scene.clock = 0;

    // By night the water darkens with the sky and stays blue; kept pictures and direct drawing
    // agree.
    WorldMapPainter::Inputs night = inputs(QColor::fromRgba(0xFF101634));
    night.skyBottom = QColor::fromRgba(0xFF2A2E58);
    night.horizonColor = QColor::fromRgba(0xFF1E2238);
    night.groundColor = QColor::fromRgba(0xFF1A1E26);
    const QImage dark = frame(night);
    save(dark, "world_frame_harbour_night");
    EXPECT_LT(dark.pixelColor(150, 700).lightness(), wet.pixelColor(150, 700).lightness() - 20);
    EXPECT_GT(dark.pixelColor(150, 700).blue(), dark.pixelColor(150, 700).red());
    const QColor direct = frame(inputs(), QSize(1000, 800), false).pixelColor(150, 700);
    const QColor kept = wet.pixelColor(150, 700);
    EXPECT_LE(std::abs(direct.red() - kept.red()) + std::abs(direct.green() - kept.green()) +
                  std::abs(direct.blue() - kept.blue()),
              3);
}

TEST_F(WorldFrameTest, TheSameInputsPaintTheSamePicture) {
    useZone(Json{{"backgroundLayers", Json::array({{{"color", "#FF506070"}}})},
                 {"props", Json::array({{{"x", 980}, {"y", 820}, {"kind", "tree"}}})},
                 {"holes", Json::array({{{"x", 900}, {"y", 600}}})}});
    auto npc = std::make_shared<Npc>();
    npc->pos = QPointF(1040, 860);
    npcs = {npc};
    for (int i = 0; i < 5; ++i) {
        dust.push_back({QPointF(100 + 150 * i, 300), {}, 2});
    }
    const QImage first = frame(inputs());
    const QImage second = frame(inputs());
    EXPECT_EQ(first, second);
    // One painter twice, its kept pictures in use the second time.
    WorldMapPainter one;
    one.setInputs(inputs());
    QImage again(first.size(), QImage::Format_ARGB32_Premultiplied);
    for (int i = 0; i < 2; ++i) {
        again.fill(Qt::black);
        QPainter canvas(&again);
        one.paint(canvas, QSizeF(again.size()));
    }
    EXPECT_EQ(again, first);
    save(first, "world_frame_day");
    dayFraction = 0.2;
    save(frame(inputs(QColor::fromRgba(0xFF101830))), "world_frame_night");
}

TEST_F(WorldFrameTest, AFrameOfKeptPicturesMatchesTheDirectDrawing) {
    // Bands, props and objects (one a marker near the player, which glows), holes near and far,
    // colliders for the overlay and a world edge in view, at a position between whole pixels.
    useZone(Json{{"worldSize", {{"w", 1600}, {"h", 1300}}},
                 {"backgroundLayers", Json::array({{{"color", "#FF506070"}, {"parallax", 0.3}},
                                                   {{"color", "#FF405848"}, {"parallax", 0.55}}})},
                 {"props", Json::array({{{"x", 980}, {"y", 820}, {"kind", "tree"}},
                                        {{"x", 700}, {"y", 500}},
                                        {{"x", 1250}, {"y", 700}, {"kind", "bush"}},
                                        {{"x", 600}, {"y", 950}, {"kind", "house"}, {"w", 160}}})},
                 {"interactables", Json::array({{{"x", 1060}, {"y", 930}, {"kind", "crystal"}},
                                                {{"x", 820}, {"y", 760}, {"kind", "chest"}}})},
                 {"holes", Json::array({{{"x", 900}, {"y", 600}}, {{"x", 1300}, {"y", 1050}, {"r", 60}}})},
                 {"colliders", Json::array({Json::array({{1100, 850}, {1250, 850}, {1250, 950}, {1100, 950}})})}});
    scene.position = QPointF(1033.7, 912.4);
    scene.pathTarget = QPointF(900, 1000);
    scene.path = {*scene.pathTarget};
    auto person = std::make_shared<Npc>();
    person->pos = QPointF(1120, 880);
    npcs = {person};
    const auto closeShare = [](const QImage& kept, const QImage& direct) {
        int close = 0;
        for (int y = 0; y < kept.height(); ++y) {
            for (int x = 0; x < kept.width(); ++x) {
                const QColor a = kept.pixelColor(x, y);
                const QColor b = direct.pixelColor(x, y);
                close += std::abs(a.red() - b.red()) <= 3 && std::abs(a.green() - b.green()) <= 3 &&
                                 std::abs(a.blue() - b.blue()) <= 3
                             ? 1
                             : 0;
            }
        }
        return static_cast<double>(close) / (kept.width() * kept.height());
    };
    for (const bool overlay : {false, true}) {
        showCollision = overlay;
        for (const QColor& sky : {QColor::fromRgba(0xFF9FC6E0), QColor::fromRgba(0xFF101830)}) {
            for (const QSize size : {QSize(1000, 800), QSize(1001, 717)}) {
                const QImage kept = frame(inputs(sky), size, true);
                const QImage direct = frame(inputs(sky), size, false);
                EXPECT_GE(closeShare(kept, direct), 0.99)
                    << sky.name().toStdString() << " overlay " << overlay << " " << size.width();
                if (overlay && size.width() == 1000 && sky.lightness() > 128) {
                    save(kept, "world_frame_kept");
                    save(direct, "world_frame_direct");
                }
            }
        }
    }
}

// A mote is copied from a picture kept per quarter pixel of its place: it lands where the smoothed
// disc drawn anew does, also left of and above the view's origin, and stays inside the box a still
// view repaints for it (its radius and a pixel on each side).
TEST_F(WorldFrameTest, AKeptMoteLandsWhereTheDrawnOneDoesInsideItsBox) {
    useZone(Json::object());
    const struct {
        QPointF at;
        double radius;
    } motes[] = {{{100.37, 150.81}, 0.8}, {{-0.6, 40.9}, 1.4}, {{63.5, -1.2}, 2.0}, {{12.12, 12.88}, 2.0}};
    for (const auto& mote : motes) {
        const auto ambient = [&](bool caching, bool withMote) {
            dust.clear();
            if (withMote) {
                dust.push_back({mote.at, {}, mote.radius});
            }
            QImage image(200, 200, QImage::Format_ARGB32_Premultiplied);
            image.fill(QColor(0x5C, 0x7A, 0x48));
            QPainter painter(&image);
            WorldMapPainter painterOfFrame;
            painterOfFrame.setCaching(caching);
            painterOfFrame.setInputs(inputs());
            painterOfFrame.paintAmbient(painter, QSizeF(image.size()));
            return image;
        };
        const QImage kept = ambient(true, true);
        const QImage drawn = ambient(false, true);
        const QImage bare = ambient(true, false);
        const double reach = mote.radius + 1;
        const QRect box = QRectF(mote.at.x() - reach, mote.at.y() - reach, 2 * reach, 2 * reach).toAlignedRect();
        int largest = 0;
        int shown = 0;
        for (int y = 0; y < kept.height(); ++y) {
            for (int x = 0; x < kept.width(); ++x) {
                const QColor a = kept.pixelColor(x, y);
                const QColor b = drawn.pixelColor(x, y);
                largest = std::max({largest, std::abs(a.red() - b.red()), std::abs(a.green() - b.green()),
                                    std::abs(a.blue() - b.blue())});
                if (kept.pixel(x, y) != bare.pixel(x, y)) {
                    ++shown;
                    EXPECT_TRUE(box.contains(x, y)) << mote.at.x() << ", " << mote.at.y() << " at " << x << ", " << y;
                }
            }
        }
        // The kept disc stands up to an eighth of a pixel off the drawn one.
        EXPECT_LE(largest, 24) << mote.at.x() << ", " << mote.at.y();
        EXPECT_GT(shown, 0) << mote.at.x() << ", " << mote.at.y();
    }
}

TEST_F(WorldFrameTest, AFrameDependsOnlyOnItsInputsNotOnEarlierFrames) {
    useZone(Json{{"backgroundLayers", Json::array({{{"color", "#FF506070"}, {"parallax", 0.4}}})},
                 {"props", Json::array({{{"x", 980}, {"y", 820}, {"kind", "tree"}}, {{"x", 1150}, {"y", 700}}})},
                 {"interactables", Json::array({{{"x", 1040}, {"y", 880}, {"kind", "crystal"}}})},
                 {"holes", Json::array({{{"x", 900}, {"y", 600}}})},
                 {"colliders", Json::array({Json::array({{1100, 850}, {1250, 850}, {1250, 950}, {1100, 950}})})}});
    showCollision = true;
    // One painter through a walk, a resize, a change of sky and back; each frame equals the one a
    // fresh painter draws from the same inputs.
    struct Step {
        QPointF position;
        QSize size;
        QColor sky;
    };
    const std::vector<Step> steps = {{{1000, 900}, {1000, 800}, QColor::fromRgba(0xFF9FC6E0)},
                                     {{1000, 860}, {1000, 800}, QColor::fromRgba(0xFF9FC6E0)},
                                     {{1013.3, 815.7}, {1000, 800}, QColor::fromRgba(0xFF9FC6E0)},
                                     {{1013.3, 815.7}, {777, 555}, QColor::fromRgba(0xFF9FC6E0)},
                                     {{1013.3, 815.7}, {777, 555}, QColor::fromRgba(0xFF101830)},
                                     {{1000, 900}, {1000, 800}, QColor::fromRgba(0xFF9FC6E0)}};
    WorldMapPainter walking;
    for (size_t i = 0; i < steps.size(); ++i) {
        scene.position = steps[i].position;
        walking.setInputs(inputs(steps[i].sky));
        QImage kept(steps[i].size, QImage::Format_ARGB32_Premultiplied);
        kept.fill(Qt::black);
        {
            QPainter canvas(&kept);
            walking.paint(canvas, QSizeF(kept.size()));
        }
        EXPECT_EQ(kept, frame(inputs(steps[i].sky), steps[i].size)) << "step " << i;
    }
}

// A frame takes quicker ways where nothing clips it (the bands' plain rows filled, the shades'
// clear middle filled, kept stretched drawings copied, the ground's details copied with the clip
// off); the frame drawn under a clip of the whole view, as a kept scene's stale part is drawn, is
// the same picture to the last bit. Painted twice, so the second frame copies what the first kept.
TEST_F(WorldFrameTest, AFrameUnderAClipOfTheWholeViewIsTheFrameDrawnWithoutOne) {
    useZone(Json{{"worldSize", {{"w", 1600}, {"h", 1300}}},
                 {"backgroundLayers", Json::array({{{"color", "#FF506070"}, {"parallax", 0.3}},
                                                   {{"color", "#C0405848"}, {"parallax", 0.55}},
                                                   {{"color", "#FF2E4A3A"}, {"parallax", 0.7}}})},
                 {"props", Json::array({{{"x", 980}, {"y", 820}, {"kind", "tree"}},
                                        {{"x", 1250}, {"y", 700}, {"kind", "bush"}},
                                        {{"x", 600}, {"y", 950}, {"kind", "house"}, {"w", 160}}})},
                 {"interactables", Json::array({{{"x", 1060}, {"y", 930}, {"kind", "crystal"}}})},
                 {"holes", Json::array({{{"x", 900}, {"y", 600}}})},
                 {"colliders", Json::array({Json::array({{1100, 850}, {1250, 850}, {1250, 950}, {1100, 950}})})}});
    showCollision = true;
    scene.position = QPointF(1033.7, 912.4);
    for (int i = 0; i < 5; ++i) {
        dust.push_back({QPointF(90.5 + 190 * i, 130.25 + 120 * i), {}, 1.5 + i});
    }
    for (const QSize size : {QSize(1000, 800), QSize(1001, 717)}) {
        WorldMapPainter whole;
        WorldMapPainter clipped;
        whole.setInputs(inputs());
        clipped.setInputs(inputs());
        for (int pass = 0; pass < 2; ++pass) {
            QImage plain(size, QImage::Format_ARGB32_Premultiplied);
            plain.fill(Qt::black);
            {
                QPainter canvas(&plain);
                whole.paint(canvas, QSizeF(size));
            }
            QImage underClip(size, QImage::Format_ARGB32_Premultiplied);
            underClip.fill(Qt::black);
            {
                QPainter canvas(&underClip);
                const QRegion all(underClip.rect());
                canvas.setClipRegion(all);
                clipped.paintScene(canvas, QSizeF(size));
                clipped.paintAmbient(canvas, QSizeF(size), &all);
            }
            int differing = 0;
            QPoint first;
            for (int y = 0; y < plain.height(); ++y) {
                for (int x = 0; x < plain.width(); ++x) {
                    if (plain.pixel(x, y) != underClip.pixel(x, y) && differing++ == 0) {
                        first = QPoint(x, y);
                    }
                }
            }
            EXPECT_EQ(differing, 0) << size.width() << " pass " << pass << ": first at " << first.x() << ", "
                                    << first.y() << std::hex << " " << plain.pixel(first) << " against "
                                    << underClip.pixel(first);
        }
    }
}

TEST_F(WorldFrameTest, FiguresAndHolesTooNearTheEyeAreLeftOut) {
    useZone(Json{{"props", Json::array({{{"x", 1000}, {"y", 900 + 1055}},
                                        {{"x", 1000}, {"y", 900 + 1020}},
                                        {{"x", 1900}, {"y", 900}},
                                        {{"x", 1100}, {"y", 500}}})}});
    auto late = std::make_shared<Npc>();
    late->pos = QPointF(1000, 500);
    late->showIf = "day >= 3";
    auto shown = std::make_shared<Npc>();
    shown->pos = QPointF(1000, 500);
    npcs = {late, shown};
    WorldMapPainter painter;
    painter.setInputs(inputs());
    const GroundCam cam = computeGroundCam(QSizeF(1000, 800), scene.position);
    std::vector<std::pair<double, double>> placed;
    std::vector<const Npc*> people;
    for (const WorldMapPainter::PlacedFigure& figure : painter.frameFigures(cam, 1000)) {
        placed.emplace_back(figure.figure.pos.y(), figure.scale);
        if (figure.figure.npc != nullptr) {
            people.push_back(figure.figure.npc);
        }
    }
    // Far to near; the prop 900 units to the side lands beyond 300 px off the view; one 1055 in
    // front is too near; one 1020 in front is drawn at the largest scale.
    const std::vector<std::pair<double, double>> expected = {
        {500, 1100.0 / 1500}, {500, 1100.0 / 1500}, {900, 1}, {1920, 3}};
    ASSERT_EQ(placed.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_DOUBLE_EQ(placed[i].first, expected[i].first) << i;
        EXPECT_NEAR(placed[i].second, expected[i].second, 1e-9) << i;
    }
    EXPECT_EQ(people, std::vector<const Npc*>{shown.get()}) << "the person whose condition fails is not drawn";

    EXPECT_FALSE(WorldMapPainter::holeBox(cam, Hole{QPointF(1000, 900 + 1011), 50}).has_value());
    const std::optional<QRectF> near = WorldMapPainter::holeBox(cam, Hole{QPointF(1000, 900 + 1010), 50});
    ASSERT_TRUE(near.has_value());
    EXPECT_NEAR(near->width(), 2 * 50 * 1100.0 / 90, 1e-9);
}

TEST_F(WorldFrameTest, TheCellHashWrapsWithoutOverflowAndStaysInRange) {
    constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
    constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
    for (const auto& [a, b] :
         std::vector<std::pair<int64_t, int64_t>>{{0, 0}, {1, 2}, {-7, 13}, {kMax, kMin}, {kMin, -1}}) {
        const double h = WorldMapPainter::cellHash(a, b);
        EXPECT_GE(h, 0.0);
        EXPECT_LE(h, 1.0);
        EXPECT_EQ(h, WorldMapPainter::cellHash(a, b));
    }
    EXPECT_EQ(WorldMapPainter::cellHash(0, 0), 0.0);
    EXPECT_NE(WorldMapPainter::cellHash(1, 2), WorldMapPainter::cellHash(2, 1));
}

} // namespace
} // namespace zd
