/*
 * Paints object shapes into a transparent image and checks single pixels, so that a shape's parts
 * are told apart by place and colour. paintedObject draws one kind at a shared ground point and
 * size, and expectObjectPixel compares one pixel with a small tolerance. A table of probes drives
 * both, with the entries of one kind kept together so that one painting serves them. Separate
 * tests cover the exact match for transparent objects and a corner radius that stays fixed as a
 * door grows.
 */
#include "screens/world/world_object_render.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zd {
namespace {

// Every shape stands on (100, 180), 60 wide and 100 high, in an opaque colour of its own.
constexpr QPointF kObjectGround{100, 180};
// The ground point is the middle of the lower edge, so the box spans x 70 to 130 and y 80 to 180.
// The probe points depend on these numbers and must move with them.
constexpr double kObjectW = 60;
constexpr double kObjectH = 100;
// fromRgba takes alpha from the top byte, which building a QColor directly from the number would
// ignore.
const QColor kObjectColor = QColor::fromRgba(0xFF806040);

QImage paintedObject(const std::string& kind) {
    QImage image(200, 200, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has uninitialised pixels, and probes of empty places need them fully
    // transparent.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    paintObject(painter, kind, kObjectGround, kObjectColor, kObjectW, kObjectH);
    painter.end();
    return image;
}

// The colour a translucent fill leaves over an opaque one.
QColor over(QColor top, QColor below) {
    // For the barrel's hoops a is 85 / 255 = 1/3, so black over (128, 96, 64) leaves about (85,
    // 64, 43). The result's alpha of 1 holds only because the lower colour is opaque.
    const double a = top.alphaF();
    return QColor::fromRgbF(top.redF() * a + below.redF() * (1 - a), top.greenF() * a + below.greenF() * (1 - a),
                            top.blueF() * a + below.blueF() * (1 - a), 1.0);
}

// Blending and premultiplied storage round to 8 bits, so a channel may be off by 2. Alpha is
// compared too, so an unpainted pixel does not pass for black.
void expectObjectPixel(const QImage& image, QPoint at, QColor expected, const std::string& what) {
    const QColor got = image.pixelColor(at).toRgb();
    const auto near = [](int a, int b) { return std::abs(a - b) <= 2; };
    EXPECT_TRUE(near(got.alpha(), expected.alpha()) && near(got.red(), expected.red()) &&
                near(got.green(), expected.green()) && near(got.blue(), expected.blue()))
        << what << " at (" << at.x() << ", " << at.y() << "): got " << got.name(QColor::HexArgb).toStdString()
        << ", want " << expected.name(QColor::HexArgb).toStdString();
}

struct ObjectProbe {
    std::string kind;
    std::string part;
    QPoint at;
    QColor color;
};

// Kinds are matched by case: "Tree" is unknown and gets a plain rounded box like that of "stone".
// The point (71, 81) is one pixel in from the box's corner at (70, 80) and stays empty because
// that corner is rounded.
TEST(WorldObjectRenderTest, EveryShapeDrawsItsPartsInTheirColours) {
    const auto argb = [](unsigned int value) { return QColor::fromRgba(value); };
    const QColor none = Qt::transparent;
    const std::vector<ObjectProbe> probes = {
        {"tree", "trunk", {100, 175}, kObjectColor},
        {"tree", "crown", {100, 85}, argb(0xFF2F5A32)},
        {"tree", "left lobe", {75, 135}, argb(0xFF386B3A)},
        {"tree", "right lobe", {125, 135}, argb(0xFF356837)},
        {"bush", "middle", {100, 115}, argb(0xFF356837)},
        {"bush", "left", {75, 155}, argb(0xFF2F5A32)},
        {"bush", "right", {125, 155}, argb(0xFF3C6E3E)},
        {"house", "walls", {75, 170}, kObjectColor},
        {"house", "roof", {100, 100}, argb(0xFF7A3B2A)},
        {"house", "door", {100, 170}, argb(0xFF3A2418)},
        {"house", "beside the roof's peak", {72, 85}, none},
        {"chest", "body", {75, 170}, kObjectColor},
        {"chest", "lid", {80, 100}, argb(0xFF6A4A2A)},
        {"chest", "lock", {100, 135}, argb(0xFFE8C860)},
        {"chest", "lid down to 0.55 h", {100, 122}, argb(0xFF6A4A2A)},
        {"chest_open", "body", {100, 170}, kObjectColor},
        {"chest_open", "inside", {100, 140}, argb(0xFF2A1C10)},
        {"chest_open", "raised lid", {100, 95}, argb(0xFF5A3A1A)},
        {"chest_open", "between lid and body", {100, 118}, none},
        {"sign", "post", {100, 170}, argb(0xFF5A3A1A)},
        {"sign", "board", {80, 100}, kObjectColor},
        {"sign", "beside the post", {80, 170}, none},
        {"fountain", "basin", {72, 180}, argb(0xFF8A8A90)},
        {"fountain", "water", {80, 172}, argb(0xFF5AA0D0)},
        {"fountain", "spout", {100, 120}, argb(0xFF9A9AA0)},
        {"barrel", "body", {100, 100}, kObjectColor},
        {"barrel", "lower hoop", {100, 153}, over(argb(0x55000000), kObjectColor)},
        {"barrel", "upper hoop", {100, 123}, over(argb(0x55000000), kObjectColor)},
        {"lamp", "pole", {100, 170}, argb(0xFF3A3A3A)},
        {"lamp", "light", {100, 90}, argb(0xFFFFE7A0)},
        {"statue", "plinth", {80, 175}, argb(0xFF7A7A80)},
        {"statue", "figure", {100, 120}, kObjectColor},
        {"door", "frame", {75, 90}, kObjectColor},
        {"door", "opening", {90, 150}, argb(0xFF2A1C12)},
        {"door", "knob", {112, 135}, argb(0xFFE8C860)},
        {"stone", "box", {100, 130}, kObjectColor},
        {"stone", "rounded corner", {71, 81}, none},
        {"Tree", "box of an unknown kind", {100, 130}, kObjectColor},
        {"Tree", "rounded corner", {71, 81}, none},
    };
    std::string lastKind;
    QImage image;
    for (const ObjectProbe& probe : probes) {
        // lastKind starts empty, so the first probe paints. A kind listed again later would just
        // be painted anew.
        if (probe.kind != lastKind) {
            image = paintedObject(probe.kind);
            lastKind = probe.kind;
        }
        expectObjectPixel(image, probe.at, probe.color, probe.kind + " " + probe.part);
    }
}

TEST(WorldObjectRenderTest, OnlyTheExactTextTransparentIsTransparent) {
    EXPECT_TRUE(isTransparentObject("transparent"));
    for (const std::string kind : {"Transparent", "transparent ", "", "stone"}) {
        EXPECT_FALSE(isTransparentObject(kind)) << kind;
    }
}

TEST(WorldObjectRenderTest, FixedCornerRadiiDoNotScale) {
    // A door twice the size keeps its 6-pixel frame corner: the pixel just inside the corner's
    // arc is filled, where a scaled radius would leave it empty.
    QImage image(400, 400, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    // The box now spans x 140 to 260 and y 180 to 380.
    paintObject(painter, "door", {200, 380}, kObjectColor, 120, 200);
    painter.end();
    // With radius 6 the arc's centre is (146, 186), about 3.5 from this pixel's middle, so it is
    // filled. A radius scaled to 12 would put the centre at (152, 192), just over 12 away, outside
    // the arc.
    EXPECT_EQ(qAlpha(image.pixel(143, 183)), 255) << "a 6-pixel corner at (140, 180)";
    // The outermost pixel is more than 6 from the arc's centre even at its nearest corner, so not
    // even a smoothed edge touches it.
    EXPECT_EQ(qAlpha(image.pixel(140, 180)), 0);
}

} // namespace
} // namespace zd
