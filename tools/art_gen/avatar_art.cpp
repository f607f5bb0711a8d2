// The avatar's pictures, drawn from fixed shapes: one look for all of them, clean shapes with a
// dark outline of 3 canvas pixels, a base colour with two shade tones and a highlight (light from
// the upper left), a soft contact shadow where a piece meets the body. Every item is drawn in
// canvas coordinates and cut to its slot's frame, whose top-left corner is the slot's anchor.

#include "avatar_art.h"

#include "dice.h"
#include "image_file.h"

#include <QFile>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QTransform>

#include <nlohmann/json.hpp>

#include <cmath>
#include <functional>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace zd::art {

namespace {

using PaintFn = std::function<void(QPainter&)>;

// Shared palette. piece() outlines with this ink, and the face and spectacle painters also use it
// directly, so changing it alters the outlines of the bodies and items alike.
const QColor kAvatarInk(0x1C, 0x18, 0x26);
// The bodies' hands, ears, neck and head use this tone, and coverDefaultMouth() paints the same
// one over the face. The two uses must stay equal, or the mouth items would show a visible patch.
const QColor kAvatarSkin(0xE6, 0xB8, 0x94);
// Undersuit of the male body only; paintBody() picks its own colour for the female one.
const QColor kAvatarSuit(0x2E, 0x32, 0x4A);
// From here on the tones are shared by several items, often through lighter() or darker(), so
// adjusting one recolours all the items built on it.
const QColor kSunAmber(0xF2, 0xA2, 0x2C);
const QColor kSunGold(0xF5, 0xCE, 0x4E);
const QColor kMoonBlue(0x4A, 0x6C, 0xD4);
const QColor kMoonViolet(0x7E, 0x55, 0xC8);
const QColor kFlowTeal(0x1F, 0xB5, 0xA8);
const QColor kLeather(0x8A, 0x5A, 0x36);
const QColor kCloth(0xE8, 0xDC, 0xBE);

// Size of a slot's picture, one image pixel per canvas pixel. It holds no position: that comes
// from the male body's anchors in the configuration, and writeAvatarArt() needs both for each
// item.
struct AvatarFrame {
    int w;
    int h;
};

// The frame of each slot, in canvas pixels.
const std::map<std::string, AvatarFrame> kAvatarFrames = {
    {"background", {512, 1024}}, {"tail", {240, 320}},        {"wings", {512, 520}},      {"back", {420, 520}},
    {"bottom", {300, 400}},      {"shoes", {300, 110}},       {"top", {380, 340}},        {"gloves", {420, 120}},
    {"face", {200, 220}},        {"eyes", {160, 60}},         {"mouth", {100, 50}},       {"hair", {320, 400}},
    {"hat", {320, 240}},         {"foreground", {512, 1024}}, {"accessory1", {200, 140}}, {"accessory2", {340, 160}},
    {"accessory3", {300, 560}}};

QPen avatarOutline() { return QPen(kAvatarInk, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin); }

// One piece: its contact shadow, the base colour, a shade tone along its lower right, a deeper one
// at the very edge, a highlight along its upper left, and the outline.
void piece(QPainter& p, const QPainterPath& path, QColor base, bool contactShadow = true) {
    // Drawn first and 5 pixels lower, so the base colour covers all of it but a thin rim under the
    // piece. Pass false for pieces that lie flush on another one or belong to the body itself.
    if (contactShadow) {
        p.fillPath(path.translated(0, 5), QColor(10, 8, 20, 60));
    }
    p.fillPath(path, base);
    // Subtracting a copy moved up and left leaves a band along the lower right edge. On a 100 by
    // 100 square that is the right 10 columns and the bottom 10 rows. A rectangle less than 10
    // pixels wide or high is covered entirely by this tone.
    p.fillPath(path.subtracted(path.translated(-10, -10)), base.darker(122));
    // The narrower 4 pixel band lies inside the 10 pixel one, so it has to come after it to be
    // seen.
    p.fillPath(path.subtracted(path.translated(-4, -4)), base.darker(150));
    // The opposite shift leaves a 5 pixel band at the upper left. It is painted after both shades,
    // so on thin pieces, where the bands overlap, the highlight wins.
    p.fillPath(path.subtracted(path.translated(5, 5)), base.lighter(132));
    // The outline goes last because it hides the outer edges of the shade bands.
    p.strokePath(path, avatarOutline());
}

// A line drawn as a detail on a piece (a seam, a fold): thinner, in the piece's deep shade.
void detail(QPainter& p, const QPainterPath& path, QColor base, double width = 2.5) {
    // Pass the colour of the piece underneath, not the colour wanted for the line: the darkening
    // happens here. Lines meant to be lighter than their piece, like the robe's weave, are stroked
    // directly instead.
    p.strokePath(path, QPen(base.darker(170), width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
}

// Takes the centre and the two radii, not a bounding box: ellipse(224, 970, 30, 20) spans x 194 to
// 254 and y 950 to 990.
QPainterPath ellipse(double cx, double cy, double rx, double ry) {
    QPainterPath path;
    path.addEllipse(QPointF(cx, cy), rx, ry);
    return path;
}

// Takes the upper left corner and the size. With r at 0 it is a plain rectangle, which the skirt
// band and the circlet use as a clipping area.
QPainterPath rounded(double x, double y, double w, double h, double r) {
    QPainterPath path;
    path.addRoundedRect(QRectF(x, y, w, h), r, r);
    return path;
}

// Mirrors a path across the canvas's middle column.
QPainterPath mirrored(const QPainterPath& path) { return QTransform(-1, 0, 0, 1, 512, 0).map(path); }

// Takes the left half of a symmetric shape and adds its mirror image, x becoming 512 - x, so 224
// turns into 288. Where the halves overlap, the union gives them one common outline with no line
// down the middle.
QPainterPath both(const QPainterPath& left) { return left.united(mirrored(left)); }

// Appends one star to the path, so several can be collected and painted in a single call. The
// default turn puts the first point straight up, because y grows downwards on the canvas.
void star(QPainterPath& path, QPointF c, double outer, double inner, int points = 5, double turn = -M_PI / 2) {
    QPolygonF poly;
    // Two vertices per point, alternating between the outer and inner radius. Five points give 10
    // vertices 36 degrees apart; the warpaint's 8 points give 16 vertices 22.5 degrees apart.
    for (int i = 0; i < points * 2; ++i) {
        const double r = i % 2 ? inner : outer;
        const double a = turn + i * M_PI / points;
        poly << QPointF(c.x() + r * std::cos(a), c.y() + r * std::sin(a));
    }
    path.addPolygon(poly);
    path.closeSubpath();
}

// ---- the bodies ----

struct BodyShape {
    // The three widths are measured from the middle column, x 256. A shoulder of 108 therefore
    // puts the torso's edges at x 148 and 364.
    double shoulder; // half width at the shoulders
    double waist;    // half width at the waist
    double hip;      // half width at the hips
};

// One closed outline that runs down the left side, across the hips and up the right side. Unlike
// the limbs it is not mirrored by both(), so a change to a left-hand number needs its counterpart
// on the right: 256 - b.waist - 4 pairs with 256 + b.waist + 4.
QPainterPath torsoPath(const BodyShape& b) {
    QPainterPath path;
    path.moveTo(232, 258);
    path.cubicTo(200, 262, 256 - b.shoulder + 8, 262, 256 - b.shoulder, 292);
    path.cubicTo(256 - b.shoulder + 6, 380, 256 - b.waist - 4, 460, 256 - b.waist, 520);
    path.cubicTo(256 - b.waist - 2, 550, 256 - b.hip, 570, 256 - b.hip, 604);
    path.lineTo(256 + b.hip, 604);
    path.cubicTo(256 + b.hip, 570, 256 + b.waist + 2, 550, 256 + b.waist, 520);
    path.cubicTo(256 + b.waist + 4, 460, 256 + b.shoulder - 6, 380, 256 + b.shoulder, 292);
    path.cubicTo(256 + b.shoulder - 8, 262, 312, 262, 280, 258);
    path.closeSubpath();
    return path;
}

// Builds the left arm from the shoulder edge x and returns both arms. The wrist ends between y 622
// and 624, where the hand ellipses that paintBody() centres at y 648 take over. The inner edge
// runs under the torso, which is painted later.
QPainterPath armPath(const BodyShape& b) {
    QPainterPath path;
    const double x = 256 - b.shoulder;
    path.moveTo(x + 4, 276);
    path.cubicTo(x - 22, 290, x - 24, 330, x - 22, 400);
    path.lineTo(x - 32, 622);
    path.lineTo(x + 2, 624);
    path.lineTo(x + 16, 420);
    path.cubicTo(x + 22, 350, x + 24, 300, x + 4, 276);
    path.closeSubpath();
    return both(path);
}

// The legs start at y 596, 8 pixels above the torso's lower edge, so the torso hides the joint.
// The hip value moves just the outer side: the ankles stay at x 204 to 250, which lets the same
// footwear fit either body.
QPainterPath legPath(double hip) {
    QPainterPath path;
    path.moveTo(256 - hip + 6, 596);
    path.lineTo(252, 596);
    path.lineTo(250, 948);
    path.lineTo(204, 948);
    path.cubicTo(200, 800, 256 - hip + 2, 700, 256 - hip + 6, 596);
    path.closeSubpath();
    return both(path);
}

// Eyes, brows, nose and mouth, painted on top of the finished head. The eye and mouth items rely
// on these positions: the eyes are centred at x 232 and 280, y 152, and the mouth runs from x 245
// to 267.
void paintDefaultFace(QPainter& p) {
    for (double x : {232.0, 280.0}) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xFA, 0xF6, 0xF0));
        p.drawEllipse(QPointF(x, 152), 11, 7);
        p.setBrush(QColor(0x4A, 0x34, 0x26));
        // The iris sits one pixel right of the centre in both eyes and the glint one pixel left,
        // so the two eyes look the same way instead of mirroring each other.
        p.drawEllipse(QPointF(x + 1, 152), 5, 5.5);
        p.setBrush(Qt::white);
        p.drawEllipse(QPointF(x - 1, 150), 1.8, 1.8);
        // The rim is drawn again without a fill after the iris and glint, so that neither covers
        // it.
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(kAvatarInk, 2));
        p.drawEllipse(QPointF(x, 152), 11, 7);
    }
    // These thin brows stay visible on the female body; the male body covers them with heavier
    // ones.
    QPainterPath brows;
    brows.moveTo(220, 137);
    brows.quadTo(232, 130, 244, 136);
    brows.moveTo(268, 136);
    brows.quadTo(280, 130, 292, 137);
    p.strokePath(brows, QPen(QColor(0x5A, 0x3E, 0x2E), 4, Qt::SolidLine, Qt::RoundCap));
    QPainterPath nose;
    nose.moveTo(258, 160);
    nose.quadTo(263, 176, 254, 180);
    p.strokePath(nose, QPen(kAvatarSkin.darker(140), 2.5, Qt::SolidLine, Qt::RoundCap));
    QPainterPath mouth;
    mouth.moveTo(245, 198);
    mouth.quadTo(256, 203, 267, 198);
    p.strokePath(mouth, QPen(QColor(0x9A, 0x4A, 0x44), 3, Qt::SolidLine, Qt::RoundCap));
}

// The two bodies differ where a person looks first, at the doll's size and in the portrait's
// head-and-shoulders crop: the build (broad square shoulders and a straight waist against a
// narrow waist, rounder hips and slimmer arms), the neck and jaw, the brows, lashes and lips, and
// the undersuit's cut and shade. Hands, feet and head stay where the item anchors expect them.
void paintBody(QPainter& p, bool female) {
    // Shoulder, waist and hip half widths. The male waist spans x 172 to 340 and the female one x
    // 202 to 310, while the female hips, at 96, are slightly wider than the shoulders, at 94.
    // Items are not refitted to these numbers; they use fixed coordinates.
    const BodyShape shape = female ? BodyShape{94, 54, 96} : BodyShape{108, 84, 82};
    const QColor suit = female ? QColor(0x4A, 0x2E, 0x52) : kAvatarSuit;
    // Legs, then arms, torso, neck, hands and feet, so every joint overlaps cleanly.
    piece(p, legPath(shape.hip - 2), suit, false);
    // The feet span y 950 to 990, and the footwear painters are built around that area.
    QPainterPath feet = both(ellipse(224, 970, 30, 20));
    piece(p, feet, suit.darker(115), false);
    QPainterPath arms = armPath(shape);
    if (female) {
        // Slimmer arms: the same path pulled in towards its own middle.
        QTransform slim;
        // The column the left arm shrinks towards, 154 for a shoulder of 94. QTransform applies
        // the last call first: the arm moves so that this column is at zero, is scaled, then moves
        // back. The outer wrist goes from x 130 to 134.8 and the inner one from 164 to 162.
        const double x = 256 - shape.shoulder - 8;
        slim.translate(x, 0);
        slim.scale(0.8, 1);
        slim.translate(-x, 0);
        QPainterPath leftHalf;
        leftHalf.addRect(0, 0, 256, 1024);
        // armPath() returns both arms, so the left one is cut out before scaling. Scaling the pair
        // around the left arm's column would drag the right arm inwards; both() mirrors the
        // slimmed arm instead.
        arms = both(slim.map(armPath(shape).intersected(leftHalf)));
    }
    piece(p, arms, suit, false);
    // The hand's centre follows the shoulder width: x 132 on the male body and x 146 on the female
    // one, close to the middle of the wrist in each case.
    const double handX = 256 - shape.shoulder - 16;
    piece(p, both(ellipse(handX, 648, female ? 14 : 18, female ? 25 : 28)), kAvatarSkin, false);
    // The torso follows the arms so that it covers their inner edges at the shoulder.
    piece(p, torsoPath(shape), suit, false);
    QPainterPath seams;
    if (female) {
        // A scooped neckline and a belt line at the narrow waist.
        seams.moveTo(222, 262);
        // The control points lie at y 300, but the curve itself only dips to about y 290.
        seams.cubicTo(236, 300, 276, 300, 290, 262);
        // Ends 4 pixels inside the waist on each side, x 206 to 306, so the belt line does not run
        // into the torso's outline.
        seams.moveTo(256 - shape.waist + 4, 522);
        seams.quadTo(256, 532, 256 + shape.waist - 4, 522);
    } else {
        // A high round collar, a centre seam and square shoulder seams.
        seams.moveTo(228, 262);
        seams.quadTo(256, 286, 284, 262);
        seams.moveTo(256, 300);
        seams.lineTo(256, 560);
        // Each seam runs from 10 to 40 pixels inside the shoulder edge, so on the left from x 158
        // to 188, and follows the build if the width changes.
        seams.moveTo(256 - shape.shoulder + 10, 300);
        seams.lineTo(256 - shape.shoulder + 40, 290);
        seams.moveTo(256 + shape.shoulder - 10, 300);
        seams.lineTo(256 + shape.shoulder - 40, 290);
    }
    detail(p, seams, suit, 2);
    // Neck: slender for the one, thick for the other.
    if (female) {
        // The neck covers the torso's upper edge, and the head drawn afterwards covers the top of
        // the neck. Moving this call earlier or later would expose one of the two joints.
        piece(p, rounded(238, 206, 36, 64, 14), kAvatarSkin, false);
    } else {
        piece(p, rounded(228, 206, 56, 66, 12), kAvatarSkin, false);
    }
    // The ears come before the head, which hides their inner halves. Their centres, x 192 and 320,
    // are also where the spectacles' side arms end.
    piece(p, both(ellipse(192, 160, 11, 17)), kAvatarSkin, false);
    if (female) {
        // A soft oval face with a pointed chin.
        QPainterPath face = ellipse(256, 150, 62, 80);
        QPainterPath chin;
        chin.moveTo(214, 200);
        chin.quadTo(256, 250, 298, 200);
        chin.closeSubpath();
        piece(p, face.united(chin), kAvatarSkin, false);
    } else {
        // A broad face with a square jaw.
        QPainterPath face = ellipse(256, 148, 66, 78);
        // The box reaches y 232, 6 pixels below the ellipse, and its wide lower corners make the
        // jaw square. The union gives the skull and jaw one outline.
        piece(p, face.united(rounded(196, 150, 120, 82, 28)), kAvatarSkin, false);
    }
    // The shared features have to follow the head, or its fill would cover them. What each body
    // adds is then painted on top of them.
    paintDefaultFace(p);
    if (female) {
        // Lashes, rosy cheeks and full lips over the shared eyes.
        p.setPen(Qt::NoPen);
        for (double x : {226.0, 286.0}) {
            // The colour is fully clear at the gradient's radius of 16, so the blush fades out
            // sideways without a visible edge. The centres, 226 and 286, mirror each other.
            QRadialGradient blush(QPointF(x, 180), 16);
            blush.setColorAt(0, QColor(232, 120, 130, 120));
            blush.setColorAt(1, QColor(232, 120, 130, 0));
            p.setBrush(blush);
            p.drawEllipse(QPointF(x, 180), 16, 12);
        }
        QPainterPath lashes;
        // The sign mirrors each lash. The left eye has cx 232 and outer 221, the rim of the eye
        // white, and its corner lash runs from (221, 147) to (215, 141). On the right the same
        // steps start from x 291 and go outwards the other way.
        for (double side : {-1.0, 1.0}) {
            const double cx = side < 0 ? 232 : 280;
            const double outer = cx + side * 11;
            lashes.moveTo(cx - side * 10, 146);
            lashes.quadTo(cx, 141, outer, 147);
            lashes.moveTo(outer, 147);
            lashes.lineTo(outer + side * 6, 141);
            lashes.moveTo(outer - side * 4, 145);
            lashes.lineTo(outer - side * 1, 139);
        }
        p.strokePath(lashes, QPen(kAvatarInk, 3, Qt::SolidLine, Qt::RoundCap));
        QPainterPath lips;
        // The lips run from x 243 to 269, a little wider than the calm mouth beneath, which ends
        // at 245 and 267. coverDefaultMouth() must hide this wider shape too.
        lips.moveTo(243, 198);
        lips.quadTo(250, 192, 256, 196);
        lips.quadTo(262, 192, 269, 198);
        lips.quadTo(256, 210, 243, 198);
        lips.closeSubpath();
        p.fillPath(lips, QColor(0xC8, 0x4A, 0x5E));
        p.strokePath(lips, QPen(QColor(0x8A, 0x2E, 0x3E), 1.5));
    } else {
        // Heavy straight brows and a shadow along the jaw.
        QPainterPath brows;
        brows.moveTo(216, 136);
        brows.lineTo(246, 133);
        brows.moveTo(266, 133);
        brows.lineTo(296, 136);
        // At 8 pixels wide, these strokes hide the 4 pixel shared brows underneath.
        p.strokePath(brows, QPen(QColor(0x4A, 0x30, 0x22), 8, Qt::SolidLine, Qt::RoundCap));
        QPainterPath jaw;
        jaw.moveTo(204, 196);
        jaw.quadTo(214, 230, 256, 232);
        jaw.quadTo(298, 230, 308, 196);
        // The colour is partly transparent, so the skin's own shading shows through the shadow.
        p.strokePath(jaw, QPen(QColor(0x9A, 0x7A, 0x66, 110), 5, Qt::SolidLine, Qt::RoundCap));
    }
}

// ---- the items, by slot ----

// A scene behind the figure: a sky, a glow, ground and depth.
void paintSunriseRidge(QPainter& p) {
    // The gradient ends at y 760, and below that the last colour simply continues; the ridges and
    // the ground cover most of that area.
    QLinearGradient sky(0, 0, 0, 760);
    sky.setColorAt(0, QColor(0x3A, 0x2A, 0x5E));
    sky.setColorAt(0.45, QColor(0xC8, 0x5A, 0x4A));
    sky.setColorAt(0.8, kSunAmber);
    sky.setColorAt(1, kSunGold.lighter(115));
    p.fillRect(QRectF(0, 0, 512, 1024), sky);
    QRadialGradient glow(QPointF(380, 690), 260);
    glow.setColorAt(0, QColor(255, 236, 170, 230));
    glow.setColorAt(0.25, QColor(255, 200, 90, 120));
    glow.setColorAt(1, QColor(255, 180, 80, 0));
    // The glow reaches up to y 430, 260 pixels above the sun. The rectangle starts at y 300, so
    // its upper edge lies where the glow is already clear and cannot show as a line.
    p.fillRect(QRectF(0, 300, 512, 724), glow);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 244, 200));
    p.drawEllipse(QPointF(380, 690), 46, 46);
    const QColor ridges[] = {QColor(0x8E, 0x4A, 0x5C), QColor(0x5E, 0x33, 0x4E), QColor(0x3A, 0x22, 0x3A)};
    // The generator is local and has a constant seed. The loops below take their values from it in
    // sequence, so adding or removing a draw changes the shape of the ridges that follow.
    Dice dice(0x5A11);
    // Painted from far to near, with base lines at y 700, 770 and 840, each covering the one
    // before. The main peaks flatten with the layer: 20 to 90 pixels high at the back, divided by
    // 3 at the front, so at most 30.
    for (int layer = 0; layer < 3; ++layer) {
        QPainterPath ridge;
        const double base = 700 + layer * 70;
        ridge.moveTo(0, 1024);
        ridge.lineTo(0, base);
        // The last pass, at x 512, places points beyond the right edge. That keeps the ridge
        // filled right up to the border before the outline returns to the lower corner.
        for (int x = 0; x <= 512; x += 64) {
            ridge.lineTo(x + 32, base - dice.between(20, 90) / (layer + 1));
            ridge.lineTo(x + 64, base - dice.between(0, 30));
        }
        ridge.lineTo(512, 1024);
        ridge.closeSubpath();
        p.fillPath(ridge, ridges[layer]);
        p.strokePath(ridge, QPen(ridges[layer].darker(130), 3));
    }
    QLinearGradient ground(0, 900, 0, 1024);
    ground.setColorAt(0, QColor(0x4A, 0x2E, 0x32));
    ground.setColorAt(1, QColor(0x2A, 0x1A, 0x22));
    // The gradient starts at y 900 but the fill at y 930, so the top of the ground is already
    // about a quarter of the way towards the darker colour.
    p.fillRect(QRectF(0, 930, 512, 94), ground);
}

void paintMoonlitGrove(QPainter& p) {
    QLinearGradient sky(0, 0, 0, 900);
    sky.setColorAt(0, QColor(0x0C, 0x10, 0x2A));
    sky.setColorAt(0.6, QColor(0x2A, 0x24, 0x5E));
    sky.setColorAt(1, QColor(0x4A, 0x3A, 0x7A));
    p.fillRect(QRectF(0, 0, 512, 1024), sky);
    Dice dice(0x600D);
    p.setPen(Qt::NoPen);
    // The stars are drawn before the moon, so its glow and disc cover the ones behind it. They
    // stay above y 560.
    for (int i = 0; i < 70; ++i) {
        const double r = dice.between(0.8, 2.2);
        p.setBrush(QColor(230, 236, 255, int(dice.between(120, 255))));
        p.drawEllipse(QPointF(dice.between(0, 512), dice.between(0, 560)), r, r);
    }
    QRadialGradient glow(QPointF(120, 170), 160);
    glow.setColorAt(0, QColor(200, 210, 255, 160));
    glow.setColorAt(1, QColor(160, 170, 255, 0));
    // The rectangle contains the whole glow, whose lower edge is at y 330 and right edge at x 280,
    // so the fill does not cut it off.
    p.fillRect(QRectF(0, 0, 320, 340), glow);
    p.setBrush(QColor(0xEE, 0xF0, 0xFF));
    p.drawEllipse(QPointF(120, 170), 44, 44);
    p.setBrush(QColor(0xC8, 0xCE, 0xF0));
    p.drawEllipse(QPointF(108, 160), 9, 9);
    p.drawEllipse(QPointF(136, 186), 6, 6);
    // Three rows of trees, the nearest darkest.
    const QColor rows[] = {QColor(0x3A, 0x34, 0x6E), QColor(0x26, 0x22, 0x4E), QColor(0x14, 0x14, 0x30)};
    for (int row = 0; row < 3; ++row) {
        QPainterPath trees;
        const double base = 760 + row * 80;
        // Each row starts 30 pixels further right, at -20, 10 and 40, so the trees of different
        // rows do not line up from the start. The step is drawn anew after each tree, which makes
        // the spacing irregular.
        for (double x = -20 + row * 30; x < 540; x += dice.between(60, 100)) {
            // Nearer rows are lower: 160 to 260 pixels at the back, 120 to 220 at the front, so
            // the rows behind stay visible above them.
            const double h = dice.between(160, 260) - row * 20;
            trees.addPolygon(QPolygonF({QPointF(x - 34, base), QPointF(x, base - h), QPointF(x + 34, base)}));
            trees.closeSubpath();
            trees.addRect(QRectF(x - 5, base - 4, 10, 30));
        }
        // Fills from the row's base to the bottom of the canvas, so no sky shows between or below
        // the trunks.
        trees.addRect(QRectF(0, base, 512, 1024 - base));
        p.fillPath(trees.simplified(), rows[row]);
    }
    QRadialGradient mist(QPointF(256, 930), 300);
    mist.setColorAt(0, QColor(140, 130, 220, 70));
    mist.setColorAt(1, QColor(140, 130, 220, 0));
    p.fillRect(QRectF(0, 700, 512, 324), mist);
}

void paintFlowNexus(QPainter& p) {
    QLinearGradient sky(0, 0, 0, 1024);
    sky.setColorAt(0, QColor(0x06, 0x1E, 0x26));
    sky.setColorAt(0.55, QColor(0x0B, 0x3E, 0x46));
    sky.setColorAt(1, QColor(0x07, 0x22, 0x2A));
    p.fillRect(QRectF(0, 0, 512, 1024), sky);
    QRadialGradient core(QPointF(256, 420), 300);
    core.setColorAt(0, QColor(120, 255, 230, 150));
    core.setColorAt(0.4, QColor(40, 190, 180, 80));
    core.setColorAt(1, QColor(20, 120, 120, 0));
    p.fillRect(QRectF(0, 100, 512, 660), core);
    // This also matters for the streams below: drawPath() would otherwise fill the open curves
    // with the current brush.
    p.setBrush(Qt::NoBrush);
    // The rings grow outwards while fading and thinning: from radii 120 by 60, alpha 150 and width
    // 4 to 296 by 148, alpha 54 and width 2. The fade limits their number: an eighth ring would
    // get alpha -18, which is not a valid colour.
    for (int ring = 0; ring < 5; ++ring) {
        p.setPen(QPen(QColor(150, 255, 235, 150 - ring * 24), 4 - ring * 0.5));
        p.drawEllipse(QPointF(256, 420), 120 + ring * 44, 60 + ring * 22);
    }
    Dice dice(0xF10);
    for (int i = 0; i < 9; ++i) {
        QPainterPath stream;
        const double y = dice.between(80, 980);
        // The streams start and end 10 pixels outside the canvas, at -10 and 522, so their round
        // caps, at most 3 pixels in radius, never show.
        stream.moveTo(-10, y);
        stream.cubicTo(150, y - dice.between(-160, 160), 360, y + dice.between(-160, 160), 522,
                       y + dice.between(-60, 60));
        p.setPen(
            QPen(QColor(60, 230, 210, int(dice.between(50, 120))), dice.between(2, 6), Qt::SolidLine, Qt::RoundCap));
        p.drawPath(stream);
    }
    p.setPen(Qt::NoPen);
    for (int i = 0; i < 40; ++i) {
        const double r = dice.between(1.5, 4);
        p.setBrush(QColor(180, 255, 240, int(dice.between(90, 220))));
        p.drawEllipse(QPointF(dice.between(0, 512), dice.between(0, 1024)), r, r);
    }
    // A floor of light the figure stands on.
    QRadialGradient floor(QPointF(256, 990), 220);
    floor.setColorAt(0, QColor(90, 255, 220, 140));
    floor.setColorAt(1, QColor(90, 255, 220, 0));
    p.fillRect(QRectF(0, 860, 512, 164), floor);
    p.setPen(QPen(QColor(150, 255, 235, 160), 3));
    p.setBrush(Qt::NoBrush);
    // Centred at y 990, the lower edge of the feet, so the figure appears to stand inside the
    // ring.
    p.drawEllipse(QPointF(256, 990), 170, 22);
}

// The tails leave the body behind the right thigh, below the hand.
void paintFoxTail(QPainter& p) {
    // Moves the whole tail down: the root written as (300, 600) lands at canvas y 660. The painter
    // is made fresh for each item, so the shift needs no restoring, but the coordinates below are
    // not canvas positions.
    p.translate(0, 60);
    QPainterPath tail;
    tail.moveTo(300, 600);
    tail.cubicTo(380, 620, 470, 600, 490, 520);
    tail.cubicTo(505, 560, 500, 650, 430, 700);
    tail.cubicTo(380, 735, 320, 700, 296, 640);
    tail.closeSubpath();
    piece(p, tail, QColor(0xE0, 0x78, 0x2C));
    QPainterPath tip;
    tip.moveTo(490, 520);
    tip.cubicTo(470, 560, 472, 600, 446, 624);
    tip.cubicTo(470, 620, 500, 590, 490, 520);
    // Intersecting with the tail keeps the pale fur inside its outline, however the ellipse is
    // placed.
    QPainterPath tipShape = tail.intersected(ellipse(486, 540, 44, 60));
    piece(p, tipShape, QColor(0xF6, 0xF0, 0xE6), false);
}

void paintDragonetTail(QPainter& p) {
    // The same 60 pixel shift as for the fox tail, so the numbers below are also relative to it.
    p.translate(0, 60);
    QPainterPath tail;
    tail.moveTo(300, 590);
    tail.cubicTo(400, 640, 430, 720, 470, 700);
    tail.cubicTo(500, 690, 490, 640, 470, 620);
    tail.cubicTo(480, 660, 460, 680, 440, 660);
    tail.cubicTo(410, 620, 360, 600, 300, 626);
    tail.closeSubpath();
    piece(p, tail, kFlowTeal.darker(110));
    QPainterPath spade;
    spade.moveTo(462, 612);
    spade.lineTo(500, 560);
    spade.lineTo(488, 630);
    spade.closeSubpath();
    piece(p, spade, kFlowTeal.lighter(110), false);
    QPainterPath scales;
    // Each scale lies 24 pixels further right and 8 lower than the last, from x 330 to 426,
    // following the slope of the tail.
    for (int i = 0; i < 5; ++i) {
        const double x = 330 + i * 24;
        scales.moveTo(x, 608 + i * 8);
        scales.quadTo(x + 8, 600 + i * 8, x + 16, 610 + i * 8);
    }
    detail(p, scales, kFlowTeal);
}

// Draws the left wing, then the same steps mirrored. The flag picks the inside: rows of feathers,
// or a second lower wing with an eyespot. The accent colours alternate feathers in the first case
// and the eyespot in the second.
void paintWings(QPainter& p, QColor base, QColor accent, bool feathers) {
    for (int side = 0; side < 2; ++side) {
        p.save();
        if (side) {
            // The true argument combines the mirror with the current transform. Without it the
            // shift to the slot's frame would be replaced and the right wing would miss the
            // picture. As the painter is mirrored and not the path, the shading is mirrored along
            // with the wing.
            p.setTransform(QTransform(-1, 0, 0, 1, 512, 0), true);
        }
        QPainterPath wing;
        wing.moveTo(230, 320);
        wing.cubicTo(160, 200, 60, 170, 8, 190);
        wing.cubicTo(30, 300, 20, 420, 40, 520);
        wing.cubicTo(100, 560, 170, 560, 220, 470);
        wing.closeSubpath();
        piece(p, wing, base);
        if (feathers) {
            for (int row = 0; row < 4; ++row) {
                QPainterPath feather;
                // The rows start at y 250, 320, 390 and 460. Later ones are painted over earlier
                // ones, so each feather overlaps the one above.
                const double y = 250 + row * 70;
                feather.moveTo(200, y + 40);
                feather.cubicTo(140, y, 80, y - 10, 30 + row * 4, y + 10);
                feather.cubicTo(80, y + 40, 140, y + 60, 200, y + 60);
                feather.closeSubpath();
                // Clipped to the wing, because the feather curves alone do not follow its edge.
                piece(p, feather.intersected(wing), row % 2 ? accent : base.lighter(110), false);
            }
        } else {
            QPainterPath lower;
            lower.moveTo(220, 430);
            lower.cubicTo(170, 470, 120, 560, 70, 600);
            lower.cubicTo(130, 650, 200, 600, 230, 480);
            lower.closeSubpath();
            // Painted after the upper wing, so it overlaps that wing's lower part and casts its
            // shadow on it.
            piece(p, lower, base.darker(115));
            piece(p, ellipse(100, 300, 34, 40), accent);
            piece(p, ellipse(100, 300, 14, 16), kAvatarInk.lighter(150), false);
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(255, 255, 255, 200));
            p.drawEllipse(QPointF(94, 292), 5, 5);
        }
        // Removes the mirror and returns the pen and brush to their state before the pass.
        p.restore();
    }
}

void paintExplorersPack(QPainter& p) {
    // The body of the pack comes first, because the pouches and bedroll overlap its edges. Once
    // the figure is drawn in front, mostly the parts wider or higher than the torso remain
    // visible.
    piece(p, rounded(150, 268, 212, 300, 30), kLeather);
    // Side pouches that stand out beyond the arms.
    piece(p, rounded(92, 340, 44, 110, 14), kLeather.darker(110));
    // The left pouch begins at x 92, while the male arm reaches out to about x 116. Its mirror
    // image spans x 376 to 420.
    piece(p, mirrored(rounded(92, 340, 44, 110, 14)), kLeather.darker(110));
    // The bedroll on top, wider than the shoulders.
    piece(p, rounded(120, 234, 272, 42, 20), QColor(0x6E, 0x7E, 0x4A));
    QPainterPath ties;
    ties.moveTo(176, 234);
    ties.lineTo(176, 276);
    ties.moveTo(336, 234);
    ties.lineTo(336, 276);
    detail(p, ties, kLeather, 4);
}

void paintCrimsonCape(QPainter& p) {
    QPainterPath cape;
    // Widens from 170 to 62 on the left and from 342 to 450 on the right, so the cape shows on
    // both sides of the figure when it lies behind it.
    cape.moveTo(170, 262);
    cape.cubicTo(140, 400, 90, 600, 62, 744);
    cape.cubicTo(180, 724, 330, 724, 450, 744);
    cape.cubicTo(422, 600, 372, 400, 342, 262);
    cape.closeSubpath();
    piece(p, cape, QColor(0xB8, 0x22, 0x30));
    QPainterPath folds;
    folds.moveTo(120, 560);
    folds.quadTo(110, 650, 100, 730);
    folds.moveTo(392, 560);
    folds.quadTo(402, 650, 412, 730);
    detail(p, folds, QColor(0xB8, 0x22, 0x30), 3);
    // The collar spans y 244 to 274 and covers the cape's straight upper edge at y 262.
    piece(p, rounded(176, 244, 160, 30, 14), kSunGold.darker(110));
}

// Both trouser legs, from the left one. The spread moves the outer side only; the inner side stays
// at x 254, leaving 4 pixels between the legs that their outlines nearly close. The curve's
// control points are fixed at y 700 and 800, so top should lie above that range and bottom below
// it.
QPainterPath legWear(double top, double bottom, double spread) {
    QPainterPath leg;
    leg.moveTo(170 - spread, top);
    leg.lineTo(254, top);
    leg.lineTo(254, bottom);
    leg.lineTo(198 - spread, bottom);
    leg.cubicTo(192 - spread, 800, 166 - spread, 700, 170 - spread, top);
    leg.closeSubpath();
    return both(leg);
}

void paintTrousers(QPainter& p) {
    piece(p, legWear(566, 946, 2), QColor(0x7A, 0x5C, 0x3E));
    // With a spread of 2 the legs are 168 to 344 wide at the top, exactly the width of this
    // waistband. Changing one means changing the other.
    piece(p, rounded(168, 564, 176, 30, 8), QColor(0x5A, 0x40, 0x2A));
    QPainterPath seams;
    seams.moveTo(226, 620);
    seams.lineTo(224, 930);
    seams.moveTo(286, 620);
    seams.lineTo(288, 930);
    detail(p, seams, QColor(0x7A, 0x5C, 0x3E));
    // The cuffs end at y 946, the same line as the legs, and start at x 196, their lower outer
    // corner.
    piece(p, both(rounded(196, 930, 58, 16, 4)), QColor(0x5A, 0x40, 0x2A), false);
}

void paintSunsetSkirt(QPainter& p) {
    QPainterPath skirt;
    skirt.moveTo(172, 566);
    skirt.lineTo(340, 566);
    skirt.cubicTo(360, 640, 380, 700, 392, 790);
    skirt.cubicTo(300, 810, 212, 810, 120, 790);
    skirt.cubicTo(132, 700, 152, 640, 172, 566);
    skirt.closeSubpath();
    piece(p, skirt, kSunAmber);
    // The rectangle sets the height of the band, y 720 to 760, and the skirt sets its sides, so
    // the stripe follows the flare without its own curve.
    QPainterPath band = skirt.intersected(rounded(100, 720, 312, 40, 0));
    piece(p, band, QColor(0xC8, 0x40, 0x30), false);
    piece(p, rounded(170, 562, 172, 26, 10), QColor(0xC8, 0x40, 0x30));
    QPainterPath pleats;
    for (double x : {200.0, 236.0, 276.0, 312.0}) {
        pleats.moveTo(x, 600);
        // The pleats fan out from the middle by 0.45 of their distance to it. The one at x 200
        // ends at 174.8 and the one at 312 ends at 337.2, so they spread as the skirt does.
        pleats.lineTo(x + (x - 256) * 0.45, 790);
    }
    detail(p, pleats, kSunAmber);
}

void paintPlatedGreaves(QPainter& p) {
    const QColor steel(0xB4, 0xBC, 0xC8);
    QPainterPath shin;
    shin.moveTo(196, 760);
    shin.lineTo(252, 760);
    shin.lineTo(250, 940);
    shin.lineTo(202, 940);
    shin.closeSubpath();
    piece(p, both(shin), steel);
    // The knee plates reach down to y 764 and so lap over the shin plates, which begin at y 760.
    // They must be drawn after them.
    piece(p, both(ellipse(226, 740, 30, 24)), steel.lighter(108));
    QPainterPath thigh;
    thigh.moveTo(178, 576);
    thigh.lineTo(252, 576);
    thigh.lineTo(252, 690);
    thigh.lineTo(196, 690);
    thigh.closeSubpath();
    piece(p, both(thigh), steel.darker(108));
    QPainterPath rivets;
    // The columns x 212 and 300 are mirror images. The rivets are plain dots, since an outline of
    // 3 pixels would swallow a radius of 3.
    for (double y : {790.0, 850.0, 910.0}) {
        rivets.addEllipse(QPointF(212, y), 3, 3);
        rivets.addEllipse(QPointF(300, y), 3, 3);
    }
    p.fillPath(rivets, kAvatarInk);
    piece(p, rounded(170, 566, 172, 22, 6), kLeather);
}

// The parameter sets only the height of the shaft; the foot below y 960 and the sole at y 996 are
// fixed around the body's feet. The toe bulges just past the middle column, so both() joins the
// pair there.
QPainterPath bootPath(double top) {
    QPainterPath boot;
    boot.moveTo(198, top);
    boot.lineTo(252, top);
    boot.lineTo(254, 960);
    boot.cubicTo(262, 980, 256, 996, 240, 996);
    boot.lineTo(196, 996);
    boot.cubicTo(184, 996, 182, 976, 196, 960);
    boot.closeSubpath();
    return both(boot);
}

void paintLeatherBoots(QPainter& p) {
    piece(p, bootPath(904), kLeather);
    // The cuff starts 2 pixels above the shaft, at y 902, to hide its cut edge. The sole below
    // likewise covers the bottom of the boot.
    piece(p, both(rounded(194, 902, 62, 18, 6)), kLeather.darker(120), false);
    piece(p, both(rounded(190, 988, 70, 10, 4)), QColor(0x3A, 0x28, 0x1E), false);
}

void paintDuneSandals(QPainter& p) {
    const QColor tan(0xD2, 0xA4, 0x6A);
    piece(p, both(rounded(188, 984, 72, 12, 5)), tan.darker(115));
    QPainterPath straps;
    // The straps are separate strips over the foot, leaving the body's own foot visible between
    // and around them.
    for (double y : {952.0, 968.0}) {
        straps.addRoundedRect(QRectF(196, y, 56, 8), 3, 3);
    }
    straps.addRoundedRect(QRectF(212, 920, 24, 8), 3, 3);
    piece(p, both(straps), tan, false);
}

void paintStarStepSlippers(QPainter& p) {
    QPainterPath slipper;
    slipper.moveTo(194, 952);
    slipper.cubicTo(210, 940, 240, 940, 254, 954);
    slipper.cubicTo(262, 980, 256, 996, 238, 996);
    slipper.lineTo(198, 996);
    slipper.cubicTo(184, 996, 184, 968, 194, 952);
    slipper.closeSubpath();
    piece(p, both(slipper), kMoonBlue);
    QPainterPath stars;
    // The stars are added for both feet by hand, at x 226 and 286, which mirror each other. A
    // five-pointed star is symmetric, so it needs no flipping.
    star(stars, QPointF(226, 970), 10, 4);
    star(stars, QPointF(286, 970), 10, 4);
    piece(p, stars, kSunGold, false);
}

// The shared cut of the upper garments. Both arguments are canvas rows: the hem, and the end of
// the sleeves, where 0 means no sleeves. The widths are fixed a little outside the male torso, 142
// to 370 at the shoulders against its 148 to 364.
QPainterPath topBody(double bottom, double sleeveEnd) {
    QPainterPath body;
    body.moveTo(222, 258);
    body.cubicTo(180, 262, 150, 266, 142, 298);
    body.cubicTo(150, 380, 166, 460, 168, 520);
    body.lineTo(164, bottom);
    body.lineTo(348, bottom);
    body.lineTo(344, 520);
    body.cubicTo(346, 460, 362, 380, 370, 298);
    body.cubicTo(362, 266, 332, 262, 290, 258);
    // Closes the neckline with a curve that dips to y 274, leaving the throat free.
    body.quadTo(256, 290, 222, 258);
    body.closeSubpath();
    if (sleeveEnd > 0) {
        QPainterPath sleeve;
        sleeve.moveTo(146, 280);
        sleeve.cubicTo(120, 296, 114, 340, 116, 400);
        // Long sleeves widen towards the wrist. With an end at 586 the outer edge lands at x 102.7
        // and the inner one at 146.4, about 44 pixels apart, against 40 at y 400.
        sleeve.lineTo(112 - (sleeveEnd - 400) * 0.05, sleeveEnd);
        sleeve.lineTo(152 - (sleeveEnd - 400) * 0.03, sleeveEnd);
        sleeve.lineTo(170, 330);
        sleeve.closeSubpath();
        // Joining the sleeves to the body before painting gives the garment one outline, with no
        // line across the armholes.
        body = body.united(both(sleeve));
    }
    return body;
}

void paintLinenTunic(QPainter& p) {
    piece(p, topBody(584, 420), kCloth);
    // The belt is as wide as the hem, x 164 to 348, so it reaches a little past the narrower
    // waist.
    piece(p, rounded(164, 520, 184, 22, 6), kLeather);
    QPainterPath laces;
    laces.moveTo(246, 272);
    laces.lineTo(266, 300);
    laces.moveTo(266, 272);
    laces.lineTo(246, 300);
    detail(p, laces, kLeather, 3);
}

void paintFlowWeaveRobe(QPainter& p) {
    piece(p, topBody(588, 586), kFlowTeal);
    QPainterPath weave;
    for (int i = 0; i < 4; ++i) {
        const double y = 340 + i * 60;
        weave.moveTo(176, y);
        weave.cubicTo(220, y - 20, 290, y + 20, 336, y);
    }
    // A light, partly transparent stroke; detail() would have darkened it instead.
    p.strokePath(weave, QPen(QColor(160, 255, 235, 170), 3, Qt::SolidLine, Qt::RoundCap));
    QPainterPath trim;
    trim.moveTo(222, 258);
    trim.quadTo(256, 300, 290, 258);
    p.strokePath(trim, QPen(kSunGold, 6, Qt::SolidLine, Qt::RoundCap));
    // The thin ink line runs along the middle of the gold one, so it must come second.
    p.strokePath(trim, QPen(kAvatarInk, 1.5));
}

void paintIronleafVest(QPainter& p) {
    const QColor leaf(0x4E, 0x8A, 0x4A);
    // A sleeve end of 0 leaves the vest without sleeves.
    piece(p, topBody(570, 0), leaf);
    for (int row = 0; row < 4; ++row) {
        for (int col = 0; col < 3; ++col) {
            QPainterPath plate;
            const double cx = 206 + col * 50;
            const double cy = 320 + row * 62;
            // The control points lie 22 pixels from the centre, but a quadratic curve goes only
            // half as far, so each plate is 22 wide and 48 high. Rows 62 apart leave 14 pixels of
            // cloth between them.
            plate.moveTo(cx, cy - 24);
            plate.quadTo(cx + 22, cy, cx, cy + 24);
            plate.quadTo(cx - 22, cy, cx, cy - 24);
            piece(p, plate, leaf.lighter(112), false);
        }
    }
}

void paintMoonSilkBlouse(QPainter& p) {
    piece(p, topBody(560, 380), kMoonBlue.lighter(115));
    // The puffs span y 310 to 390 and so cover the ends of the sleeves at y 380.
    piece(p, both(ellipse(132, 350, 26, 40)), kMoonViolet.lighter(120), false);
    // The smaller circle is moved right and up before it is cut away, so the crescent is thickest
    // at the lower left and open at the upper right.
    QPainterPath crescent = ellipse(256, 296, 16, 16).subtracted(ellipse(262, 292, 13, 13));
    piece(p, crescent, kSunGold, false);
}

void paintArchersBracers(QPainter& p) {
    QPainterPath bracer;
    bracer.moveTo(122, 604);
    bracer.lineTo(166, 604);
    bracer.lineTo(162, 640);
    bracer.lineTo(120, 640);
    bracer.closeSubpath();
    piece(p, both(bracer), kLeather);
    QPainterPath laces;
    laces.moveTo(130, 612);
    laces.lineTo(156, 620);
    laces.moveTo(130, 628);
    laces.lineTo(156, 620);
    detail(p, both(laces), kLeather, 2);
}

void paintZerithGauntlets(QPainter& p) {
    QPainterPath gauntlet;
    // Wide at the forearm and rounded at the end, the shape reaches y 682, just below the male
    // hand, which ends at y 676.
    gauntlet.moveTo(118, 602);
    gauntlet.lineTo(170, 602);
    gauntlet.lineTo(162, 640);
    gauntlet.cubicTo(164, 670, 156, 682, 140, 682);
    gauntlet.cubicTo(124, 682, 116, 670, 118, 640);
    gauntlet.closeSubpath();
    piece(p, both(gauntlet), kSunGold.darker(105));
    QPainterPath gems;
    gems.addEllipse(QPointF(144, 616), 6, 6);
    gems.addEllipse(QPointF(368, 616), 6, 6);
    piece(p, gems, kFlowTeal, false);
}

void paintSunWarpaint(QPainter& p) {
    QPainterPath paint;
    // Here x is the left end of the bars: 214 to 232 and 280 to 298, mirrored around the middle
    // and below the eyes.
    for (double x : {214.0, 280.0}) {
        paint.addRoundedRect(QRectF(x, 168, 18, 5), 2, 2);
        paint.addRoundedRect(QRectF(x + 2, 178, 16, 5), 2, 2);
    }
    star(paint, QPointF(256, 116), 10, 5, 8);
    p.setPen(Qt::NoPen);
    // Filled flat rather than through piece(), so the paint has no shading or thickness and looks
    // like part of the skin.
    p.fillPath(paint, kSunAmber);
    p.strokePath(paint, QPen(kSunAmber.darker(150), 1.5));
}

void paintVeilOfDusk(QPainter& p) {
    QPainterPath veil;
    veil.moveTo(194, 166);
    veil.quadTo(256, 158, 318, 166);
    veil.cubicTo(322, 220, 300, 270, 256, 280);
    veil.cubicTo(212, 270, 190, 220, 194, 166);
    veil.closeSubpath();
    // The cloth is painted fully opaque. Its fade is kept apart, in the mask from paintVeilMask(),
    // and is written as a separate picture when the manifest asks for one.
    piece(p, veil, kMoonViolet, false);
    QPainterPath coins;
    for (int i = 0; i < 7; ++i) {
        // Seven coins from x 204 to about 308. The distance from the middle one lifts the others:
        // y 170 in the centre and 165.5 at both ends, which makes the row sag.
        coins.addEllipse(QPointF(204 + i * 17.3, 170 + std::abs(3 - i) * -1.5), 4, 4);
    }
    piece(p, coins, kSunGold, false);
}

// Replaces the body's eyes by covering them: this white, 13 by 8.5, is larger than the default eye
// of 11 by 7 even with its 2 pixel rim. Shrinking it would let the old rim show around the new
// eye.
void paintEyes(QPainter& p, QColor iris) {
    for (double x : {232.0, 280.0}) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xFC, 0xFA, 0xF4));
        p.drawEllipse(QPointF(x, 152), 13, 8.5);
        QRadialGradient colour(QPointF(x, 150), 8);
        colour.setColorAt(0, iris.lighter(140));
        colour.setColorAt(1, iris.darker(120));
        p.setBrush(colour);
        p.drawEllipse(QPointF(x + 1, 152), 7, 7.5);
        p.setBrush(kAvatarInk);
        p.drawEllipse(QPointF(x + 1, 152), 3, 3.5);
        p.setBrush(Qt::white);
        p.drawEllipse(QPointF(x - 2, 149), 2.4, 2.4);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(kAvatarInk, 3, Qt::SolidLine, Qt::RoundCap));
        // Qt counts arc angles in sixteenths of a degree, hence the factor. The arc starts at 20
        // degrees and sweeps 140 counterclockwise, which is the upper lid.
        p.drawArc(QRectF(x - 14, 143, 28, 18), 20 * 16, 140 * 16);
        p.setPen(QPen(kAvatarInk, 1.5));
        p.drawEllipse(QPointF(x, 152), 13, 8.5);
    }
}

void paintCopperSpectacles(QPainter& p) {
    const QColor copper(0xC0, 0x70, 0x3A);
    p.setPen(Qt::NoPen);
    // The lenses are mostly transparent, so the body's own eyes stay visible. Unlike paintEyes(),
    // this item adds to the face and replaces nothing.
    p.setBrush(QColor(200, 230, 255, 70));
    p.drawEllipse(QPointF(232, 153), 17, 15);
    p.drawEllipse(QPointF(280, 153), 17, 15);
    QPainterPath frames;
    frames.addEllipse(QPointF(232, 153), 17, 15);
    frames.addEllipse(QPointF(280, 153), 17, 15);
    // The bridge joins the inner edges of the lenses, 232 + 17 and 280 - 17. The side arms start
    // at their outer edges and end at the ears.
    frames.moveTo(249, 150);
    frames.quadTo(256, 144, 263, 150);
    frames.moveTo(215, 150);
    frames.lineTo(192, 146);
    frames.moveTo(297, 150);
    frames.lineTo(320, 146);
    p.strokePath(frames, QPen(kAvatarInk, 6.5, Qt::SolidLine, Qt::RoundCap));
    // The same path in a thinner pen leaves 1.5 pixels of ink on each side as an outline.
    p.strokePath(frames, QPen(copper, 3.5, Qt::SolidLine, Qt::RoundCap));
    p.setPen(QPen(QColor(255, 255, 255, 180), 2));
    // A quarter arc from 90 to 180 degrees, the upper left, where the light comes from.
    p.drawArc(QRectF(220, 143, 14, 10), 90 * 16, 90 * 16);
    p.drawArc(QRectF(268, 143, 14, 10), 90 * 16, 90 * 16);
}

// Every mouth first covers the calm default mouth with a soft patch of skin.
void coverDefaultMouth(QPainter& p) {
    // Full skin colour reaches 0.7 of the radius, about 17 pixels from the centre, which also
    // hides the female lips at x 243 to 269. The patch fades only sideways; its top and bottom
    // rely on having the same colour as the face.
    QRadialGradient patch(QPointF(256, 200), 24);
    patch.setColorAt(0, kAvatarSkin);
    patch.setColorAt(0.7, kAvatarSkin);
    patch.setColorAt(1, QColor(kAvatarSkin.red(), kAvatarSkin.green(), kAvatarSkin.blue(), 0));
    p.setPen(Qt::NoPen);
    p.setBrush(patch);
    p.drawEllipse(QPointF(256, 200), 24, 14);
}

void paintGentleSmile(QPainter& p) {
    coverDefaultMouth(p);
    QPainterPath mouth;
    mouth.moveTo(240, 195);
    // The ends are at y 195, but the curve's lowest point is about y 202, halfway to the control
    // point.
    mouth.quadTo(256, 210, 272, 195);
    p.strokePath(mouth, QPen(QColor(0x9A, 0x3A, 0x3A), 3.5, Qt::SolidLine, Qt::RoundCap));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(240, 140, 130, 90));
    p.drawEllipse(QPointF(232, 192), 7, 4);
    p.drawEllipse(QPointF(280, 192), 7, 4);
}

void paintDeterminedGrin(QPainter& p) {
    coverDefaultMouth(p);
    QPainterPath mouth;
    mouth.moveTo(238, 194);
    mouth.quadTo(256, 198, 274, 192);
    mouth.quadTo(262, 212, 244, 206);
    mouth.closeSubpath();
    // The white fill comes before the outline and the line between the teeth, which would
    // otherwise be covered.
    p.fillPath(mouth, Qt::white);
    p.strokePath(mouth, QPen(kAvatarInk, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    QPainterPath teeth;
    teeth.moveTo(256, 197);
    teeth.lineTo(256, 208);
    p.strokePath(teeth, QPen(QColor(0xB0, 0xB0, 0xB8), 1.5));
}

void paintCalmLine(QPainter& p) {
    coverDefaultMouth(p);
    QPainterPath mouth;
    mouth.moveTo(244, 200);
    mouth.lineTo(268, 200);
    p.strokePath(mouth, QPen(QColor(0x8A, 0x40, 0x3C), 3.5, Qt::SolidLine, Qt::RoundCap));
}

// The hair's cap: over the crown and down the temples, leaving the brows and the face clear.
QPainterPath hairCap(double fringe, double temples) {
    // The ellipse is 8 pixels larger than the male head in each direction, so the hair stands out
    // around it. fringe is the row where the hair ends across the forehead, temples the lower row
    // where it ends at the sides. Between x 194 and 318 nothing is kept below the fringe.
    QPainterPath cap = ellipse(256, 146, 74, 86);
    QPainterPath region;
    region.addRect(QRectF(96, 30, 320, fringe - 30));
    region.addRect(QRectF(96, fringe - 1, 98, temples - fringe));
    region.addRect(QRectF(318, fringe - 1, 98, temples - fringe));
    return cap.intersected(region.simplified());
}

void paintShortCrop(QPainter& p) {
    const QColor brown(0x6A, 0x42, 0x2A);
    QPainterPath hair = hairCap(112, 170);
    QPainterPath tufts;
    for (int i = 0; i < 5; ++i) {
        const double x = 200 + i * 28;
        tufts.moveTo(x, 100);
        // The tips hang to y 124 and 118 in turn, past the fringe at y 112, which breaks up its
        // straight edge.
        tufts.lineTo(x + 18, 124 - (i % 2) * 6);
        tufts.lineTo(x + 30, 100);
        tufts.closeSubpath();
    }
    // Clipping the tufts to the cap's own ellipse keeps the outer ones from sticking out at the
    // sides.
    piece(p, hair.united(tufts.intersected(ellipse(256, 146, 74, 86))), brown, false);
}

void paintWindsweptLocks(QPainter& p) {
    const QColor gold(0xE2, 0xB8, 0x4E);
    QPainterPath locks;
    locks.moveTo(186, 120);
    locks.cubicTo(160, 220, 170, 330, 140, 420);
    locks.cubicTo(190, 380, 206, 300, 198, 200);
    locks.closeSubpath();
    locks.moveTo(326, 120);
    locks.cubicTo(360, 220, 380, 320, 410, 380);
    locks.cubicTo(350, 360, 320, 290, 314, 200);
    locks.closeSubpath();
    QPainterPath sweep;
    sweep.moveTo(190, 118);
    sweep.cubicTo(230, 80, 300, 90, 330, 130);
    sweep.cubicTo(300, 110, 250, 108, 214, 128);
    sweep.closeSubpath();
    // Cap, locks and sweep are united first, so the hair gets one outline and continuous shading.
    // The strands are added afterwards as lines inside it.
    piece(p, hairCap(108, 190).united(locks).united(sweep), gold, false);
    QPainterPath strands;
    strands.moveTo(230, 76);
    strands.quadTo(280, 82, 300, 110);
    strands.moveTo(176, 240);
    strands.quadTo(170, 320, 156, 390);
    strands.moveTo(338, 240);
    strands.quadTo(356, 310, 384, 366);
    detail(p, strands, gold);
}

void paintMoonlitBraid(QPainter& p) {
    const QColor silver(0xA8, 0xB6, 0xE0);
    QPainterPath braid;
    for (int i = 0; i < 6; ++i) {
        // Each link lies 4 pixels further right and 32 lower and is one pixel narrower on each
        // side, from 18 at y 220 to 13 at y 380. The links are 40 high, so neighbours overlap.
        braid.addEllipse(QPointF(330 + i * 4, 220 + i * 32), 18 - i, 20);
    }
    piece(p, braid, silver.darker(108), false);
    piece(p, hairCap(114, 180), silver, false);
    piece(p, ellipse(354, 418, 10, 10), kMoonBlue, false);
}

void paintEmberSpikes(QPainter& p) {
    const QColor ember(0xD8, 0x40, 0x24);
    QPainterPath spikes;
    const double xs[] = {186, 210, 236, 262, 288, 314};
    for (int i = 0; i < 6; ++i) {
        spikes.moveTo(xs[i] - 16, 110);
        // The tips lean outwards and are highest in the middle: the first is at (174, 70), the two
        // middle ones at y 46 and the last at (332, 70). The roots stay on y 110, the cap's
        // fringe.
        spikes.lineTo(xs[i] + 6 + (i - 3) * 6, 40 + std::abs(i - 2.5) * 12);
        spikes.lineTo(xs[i] + 22, 110);
        spikes.closeSubpath();
    }
    piece(p, hairCap(110, 160).united(spikes), ember, false);
    QPainterPath tips;
    for (int i = 0; i < 6; ++i) {
        // Repeats the formula for the spike tips, 10 pixels lower. The two must change together,
        // or the gold would move away from the points; the intersection below trims what lies
        // outside a spike.
        tips.addEllipse(QPointF(xs[i] + 6 + (i - 3) * 6, 50 + std::abs(i - 2.5) * 12), 5, 7);
    }
    p.fillPath(tips.intersected(spikes), kSunGold);
}

void paintSunCirclet(QPainter& p) {
    // An ellipse minus the same ellipse 6 pixels lower leaves a thin arc, 6 pixels thick at the
    // top and tapering to the sides. The next step keeps only the part between y 80 and 130.
    QPainterPath band = ellipse(256, 150, 70, 60).subtracted(ellipse(256, 156, 70, 60));
    band = band.intersected(rounded(150, 80, 212, 50, 0));
    piece(p, band, kSunGold);
    QPainterPath sun;
    star(sun, QPointF(256, 96), 20, 10, 10);
    piece(p, sun, kSunAmber, false);
    piece(p, ellipse(256, 96, 8, 8), QColor(0xFF, 0xF0, 0xB0), false);
}

void paintDuskHood(QPainter& p) {
    // Cutting out the smaller ellipse makes the opening for the face, x 198 to 314 and y 94 to
    // 242.
    QPainterPath hood = ellipse(256, 150, 94, 100).subtracted(ellipse(256, 168, 58, 74));
    QPainterPath drape;
    drape.moveTo(164, 170);
    drape.cubicTo(150, 220, 130, 236, 120, 238);
    drape.lineTo(392, 238);
    drape.cubicTo(382, 236, 362, 220, 348, 170);
    drape.closeSubpath();
    // The drape runs straight across the neck, so the same face opening is cut from it, plus a gap
    // for the throat. Moving the opening means changing both places.
    hood = hood.united(drape.subtracted(ellipse(256, 168, 58, 74)).subtracted(rounded(222, 200, 68, 40, 10)));
    piece(p, hood, QColor(0x4A, 0x36, 0x7E));
    QPainterPath seam;
    seam.moveTo(256, 52);
    seam.quadTo(258, 70, 256, 92);
    detail(p, seam, QColor(0x4A, 0x36, 0x7E));
}

void paintStarBrimHat(QPainter& p) {
    const QColor navy(0x30, 0x40, 0x8A);
    QPainterPath crown;
    crown.moveTo(206, 104);
    crown.lineTo(218, 16);
    crown.quadTo(256, 6, 294, 16);
    crown.lineTo(306, 104);
    crown.closeSubpath();
    // The brim comes first so that the crown stands on it. The hatband then covers the lower part
    // of the crown, from y 82 to 100.
    piece(p, ellipse(256, 106, 150, 26), navy.darker(110));
    piece(p, crown, navy);
    piece(p, rounded(206, 82, 100, 18, 4), kSunGold, false);
    QPainterPath stars;
    star(stars, QPointF(236, 46), 9, 4);
    star(stars, QPointF(276, 58), 7, 3);
    // The first two stars sit on the crown and these two on the brim, to the left and right of the
    // head.
    star(stars, QPointF(160, 108), 6, 3);
    star(stars, QPointF(356, 104), 6, 3);
    p.fillPath(stars, QColor(0xFF, 0xF0, 0xB0));
}

void paintFloatingEmbers(QPainter& p) {
    Dice dice(0xE3B);
    p.setPen(Qt::NoPen);
    for (int i = 0; i < 46; ++i) {
        double x = dice.between(0, 512);
        const double y = dice.between(0, 1024);
        // Embers that land between x 170 and 342 move 110 pixels outwards: 255 becomes 145 and 300
        // becomes 410. The results stay between 60 and 452, so none leaves the canvas.
        if (x > 170 && x < 342) {
            x = x < 256 ? x - 110 : x + 110; // keep the figure's middle clear
        }
        const double r = dice.between(2, 6);
        QRadialGradient glow(QPointF(x, y), r * 3);
        glow.setColorAt(0, QColor(255, 230, 140, 230));
        glow.setColorAt(0.35, QColor(255, 150, 40, 160));
        glow.setColorAt(1, QColor(255, 90, 20, 0));
        p.setBrush(glow);
        // The ellipse has the same radius as the gradient, where the colour is fully clear, so the
        // glow ends without a rim.
        p.drawEllipse(QPointF(x, y), r * 3, r * 3);
    }
}

void paintDriftingPetals(QPainter& p) {
    Dice dice(0xBE7A1);
    for (int i = 0; i < 26; ++i) {
        double x = dice.between(10, 502);
        const double y = dice.between(10, 1014);
        // Only petals above y 700 are moved aside, by 100 pixels; below that they may drift across
        // the legs.
        if (x > 180 && x < 332 && y < 700) {
            x = x < 256 ? x - 100 : x + 100;
        }
        QPainterPath petal;
        // The petal is built around the origin so that it turns about its own centre. The
        // transform applies the rotation first and then the move, although the calls are in the
        // opposite order.
        petal.moveTo(0, -12);
        petal.quadTo(10, 0, 0, 12);
        petal.quadTo(-10, 0, 0, -12);
        QTransform t;
        t.translate(x, y);
        t.rotate(dice.between(0, 360));
        const QPainterPath placed = t.map(petal);
        p.fillPath(placed, QColor(0xF4, 0x9A, 0xC0));
        // The highlight is cut after the petal has been turned, so the light falls from the upper
        // left whatever its angle.
        p.fillPath(placed.subtracted(placed.translated(3, 3)), QColor(0xFC, 0xD0, 0xE2));
        p.strokePath(placed, QPen(QColor(0x9A, 0x40, 0x6A), 2));
    }
}

void paintSunstonePendant(QPainter& p) {
    QPainterPath chain;
    chain.moveTo(226, 256);
    chain.quadTo(240, 310, 256, 318);
    chain.quadTo(272, 310, 286, 256);
    // A wide ink stroke under a narrower gold one gives the chain its outline, 1.25 pixels on each
    // side.
    p.strokePath(chain, QPen(kAvatarInk, 5, Qt::SolidLine, Qt::RoundCap));
    p.strokePath(chain, QPen(kSunGold, 2.5, Qt::SolidLine, Qt::RoundCap));
    QPainterPath gem;
    gem.moveTo(256, 312);
    gem.lineTo(272, 332);
    gem.lineTo(256, 358);
    gem.lineTo(240, 332);
    gem.closeSubpath();
    // The gem begins at y 312 and so covers the point at y 318 where the two halves of the chain
    // meet.
    piece(p, gem, kSunAmber);
}

void paintWanderersScarf(QPainter& p) {
    QPainterPath wrap = rounded(206, 246, 100, 38, 18);
    QPainterPath tail;
    tail.moveTo(270, 270);
    tail.cubicTo(290, 300, 300, 330, 296, 370);
    tail.lineTo(270, 372);
    tail.cubicTo(272, 330, 262, 300, 248, 280);
    tail.closeSubpath();
    // The hanging end goes first, so that the wrap covers its upper edge and it seems to come out
    // from under it.
    piece(p, tail, kFlowTeal.darker(115));
    piece(p, wrap, kFlowTeal);
    QPainterPath stripes;
    stripes.moveTo(272, 350);
    stripes.lineTo(296, 350);
    stripes.moveTo(224, 252);
    stripes.lineTo(224, 280);
    detail(p, stripes, kFlowTeal, 3);
}

void paintTravellersSatchel(QPainter& p) {
    piece(p, rounded(164, 520, 184, 16, 6), kLeather.darker(110));
    piece(p, rounded(98, 500, 92, 80, 14), kLeather);
    // The flap has the same corner and width as the bag but only 34 of its 80 pixels in height.
    // The buckle, y 524 to 538, then sits across its lower edge at y 534.
    piece(p, rounded(98, 500, 92, 34, 12), kLeather.lighter(110), false);
    piece(p, rounded(136, 524, 16, 14, 3), kSunGold, false);
}

void paintOathSash(QPainter& p) {
    const QColor red(0xB0, 0x2A, 0x36);
    piece(p, rounded(164, 506, 184, 32, 10), red);
    QPainterPath tails;
    tails.moveTo(300, 530);
    tails.lineTo(326, 588);
    tails.lineTo(306, 584);
    tails.lineTo(290, 536);
    tails.closeSubpath();
    tails.moveTo(312, 528);
    tails.lineTo(350, 580);
    tails.lineTo(330, 582);
    tails.lineTo(300, 536);
    tails.closeSubpath();
    piece(p, tails, red.darker(110));
    // The knot is painted last to hide the place where both tails leave the sash.
    piece(p, ellipse(304, 522, 16, 14), kSunGold, false);
}

void paintEmberEarrings(QPainter& p) {
    for (double x : {190.0, 322.0}) {
        QPainterPath hoop;
        hoop.moveTo(x, 172);
        hoop.lineTo(x, 184);
        p.strokePath(hoop, QPen(kSunGold.darker(120), 3, Qt::SolidLine, Qt::RoundCap));
        QPainterPath drop;
        drop.moveTo(x, 182);
        // The two curves mirror each other around x and meet in a point at the top, y 182, inside
        // the lower end of the hook.
        drop.cubicTo(x + 10, 194, x + 8, 206, x, 208);
        drop.cubicTo(x - 8, 206, x - 10, 194, x, 182);
        piece(p, drop, QColor(0xF0, 0x6A, 0x20), false);
    }
}

void paintWristCharms(QPainter& p) {
    QPainterPath band = both(rounded(118, 614, 46, 9, 4));
    piece(p, band, kSunGold, false);
    QPainterPath charms;
    for (double x : {128.0, 142.0, 156.0}) {
        // The charms start at y 624, one pixel below the band, so they seem to hang from it.
        charms.addEllipse(QPointF(x, 628), 4, 4);
    }
    piece(p, both(charms), kFlowTeal, false);
}

// The veil's mask: opaque at the top, fading to clear along its lower third.
QImage paintVeilMask(int w, int h) {
    // Only the alpha counts when the mask is applied, so the black has no effect on the result.
    // For a height of 220 the mask is opaque down to about row 147 and reaches zero at the bottom.
    QImage mask(w, h, QImage::Format_ARGB32_Premultiplied);
    mask.fill(Qt::transparent);
    QPainter p(&mask);
    QLinearGradient fade(0, 0, 0, h);
    fade.setColorAt(0, Qt::black);
    fade.setColorAt(2.0 / 3.0, Qt::black);
    fade.setColorAt(1, QColor(0, 0, 0, 0));
    p.fillRect(mask.rect(), fade);
    return mask;
}

// Links the item ids of the manifests to their painters. Each painter expects a QPainter already
// shifted so that canvas coordinates work. An item needs an entry here and in a manifest:
// writeAvatarArt() refuses an id that is found on one side only.
const std::map<std::string, PaintFn>& avatarPainters() {
    static const std::map<std::string, PaintFn> painters = {
        {"bg_sunrise_ridge", paintSunriseRidge},
        {"bg_moonlit_grove", paintMoonlitGrove},
        {"bg_flow_nexus", paintFlowNexus},
        {"tail_fox", paintFoxTail},
        {"tail_dragonet", paintDragonetTail},
        {"wings_dawnfeather", [](QPainter& p) { paintWings(p, kSunGold, kSunAmber, true); }},
        {"wings_nightmoth", [](QPainter& p) { paintWings(p, kMoonViolet, kMoonBlue, false); }},
        {"back_explorers_pack", paintExplorersPack},
        {"back_crimson_cape", paintCrimsonCape},
        {"bottom_travellers_trousers", paintTrousers},
        {"bottom_sunset_skirt", paintSunsetSkirt},
        {"bottom_plated_greaves", paintPlatedGreaves},
        {"shoes_leather_boots", paintLeatherBoots},
        {"shoes_dune_sandals", paintDuneSandals},
        {"shoes_star_step_slippers", paintStarStepSlippers},
        {"top_linen_tunic", paintLinenTunic},
        {"top_flow_weave_robe", paintFlowWeaveRobe},
        {"top_ironleaf_vest", paintIronleafVest},
        {"top_moon_silk_blouse", paintMoonSilkBlouse},
        {"gloves_archers_bracers", paintArchersBracers},
        {"gloves_zerith_gauntlets", paintZerithGauntlets},
        {"face_sun_warpaint", paintSunWarpaint},
        {"face_veil_of_dusk", paintVeilOfDusk},
        {"eyes_bright_gaze", [](QPainter& p) { paintEyes(p, kSunAmber); }},
        {"eyes_sea_glass", [](QPainter& p) { paintEyes(p, kFlowTeal); }},
        {"eyes_copper_spectacles", paintCopperSpectacles},
        {"mouth_gentle_smile", paintGentleSmile},
        {"mouth_determined_grin", paintDeterminedGrin},
        {"mouth_calm_line", paintCalmLine},
        {"hair_short_crop", paintShortCrop},
        {"hair_windswept_locks", paintWindsweptLocks},
        {"hair_moonlit_braid", paintMoonlitBraid},
        {"hair_ember_spikes", paintEmberSpikes},
        {"hat_sun_circlet", paintSunCirclet},
        {"hat_dusk_hood", paintDuskHood},
        {"hat_star_brim", paintStarBrimHat},
        {"fg_floating_embers", paintFloatingEmbers},
        {"fg_drifting_petals", paintDriftingPetals},
        {"acc_sunstone_pendant", paintSunstonePendant},
        {"acc_wanderers_scarf", paintWanderersScarf},
        {"acc_travellers_satchel", paintTravellersSatchel},
        {"acc_oath_sash", paintOathSash},
        {"acc_ember_earrings", paintEmberEarrings},
        {"acc_wrist_charms", paintWristCharms},
    };
    return painters;
}

// Only reports. The caller still has to return false itself to stop the run.
void avatarFail(const std::string& message) { std::cerr << "zd_art_gen: " << message << "\n"; }

// An unreadable file and invalid JSON both give an empty result, so callers can say which file
// failed but not why. The parser's exceptions, including the one for an empty file, end here.
std::optional<nlohmann::json> readAvatarJson(const QString& file) {
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    try {
        return nlohmann::json::parse(in.readAll().toStdString());
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// The path is taken relative to the assets folder. Failures are reported here, so callers only
// pass the false on and need no message of their own.
bool saveAvatarPng(const QImage& image, const QDir& assets, const std::string& path) {
    const QString file = assets.filePath(QString::fromStdString(path));
    if (!zd::art::writeImageFile(image, file)) {
        avatarFail("could not write " + file.toStdString());
        return false;
    }
    return true;
}

QImage blankAvatarImage(int w, int h) {
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels. Without this fill, the areas a painter leaves free
    // would contain random data instead of being transparent.
    image.fill(Qt::transparent);
    return image;
}

// One manifest entry, combined with the frame of its slot and its position. The optional paths
// decide which extra pictures are written: an item without them gets only its main one.
struct AvatarArtItem {
    std::string id;
    std::string slot;
    std::string assetPath;
    std::optional<std::string> maskPath;
    std::optional<std::string> thumbnailPath;
    // The canvas position of the frame's upper left corner. It is subtracted when the item is
    // painted and added again when it is worn in the thumbnail.
    QPointF anchor;
    AvatarFrame frame{};
    // Below zero the item is drawn behind the body in the thumbnail, from zero upwards in front of
    // it.
    int z = 0;
};

} // namespace

// Reads the configuration and manifests, matches items against painters in both directions, and
// only then writes bodies, items, masks and thumbnails. Mistakes in the ids or slots therefore
// stop the run before any picture is written. Later failures return false at once and leave the
// files written so far in place.
bool writeAvatarArt(const QDir& assets, const QString& avatarSource) {
    const QDir source(avatarSource);
    const auto config = readAvatarJson(source.filePath("avatar_config.json"));
    if (!config || !config->contains("body_types") || !config->contains("default_slot_z_order")) {
        avatarFail("cannot read " + source.filePath("avatar_config.json").toStdString());
        return false;
    }
    // The male body's anchors place every item and thumbnail.
    nlohmann::json maleAnchors;
    // If no entry is male, the anchors stay null, contains() is false for any slot, and the first
    // item is refused below. With several male entries the last one counts.
    for (const auto& body : (*config)["body_types"]) {
        if (body.value("body_type", "") == "male") {
            maleAnchors = body["anchors"];
        }
    }
    std::vector<AvatarArtItem> items;
    // Sorted by name, so items are handled in the same order on each run. If no manifest is found
    // the list stays empty, and the check for unused painters reports the failure.
    const QStringList manifests =
        QDir(source.filePath("items")).entryList({"*_manifest.json"}, QDir::Files, QDir::Name);
    for (const QString& name : manifests) {
        const auto list = readAvatarJson(source.filePath("items/" + name));
        if (!list || !list->is_array()) {
            avatarFail("cannot read the manifest " + name.toStdString());
            return false;
        }
        for (const auto& entry : *list) {
            AvatarArtItem item;
            // Missing text becomes an empty string instead of an error here. An empty slot has no
            // frame and an empty id no painter, so both are refused further down.
            item.id = entry.value("id", "");
            item.slot = entry.value("slot", "");
            item.assetPath = entry.value("asset_path", "");
            if (entry.contains("pixel_mask_path")) {
                item.maskPath = entry["pixel_mask_path"].get<std::string>();
            }
            if (entry.contains("thumbnail_path")) {
                item.thumbnailPath = entry["thumbnail_path"].get<std::string>();
            }
            // Both halves are required: the frame gives the size of the picture, the anchor its
            // place. A new slot has to be added to kAvatarFrames and to the male body's anchors.
            const auto frame = kAvatarFrames.find(item.slot);
            if (frame == kAvatarFrames.end() || !maleAnchors.contains(item.slot)) {
                avatarFail("the avatar item " + item.id + " is in a slot without a frame or anchor: " + item.slot);
                return false;
            }
            item.frame = frame->second;
            item.anchor = QPointF(maleAnchors[item.slot]["x"].get<double>(), maleAnchors[item.slot]["y"].get<double>());
            // The item's own value comes first, then the slot's default, then 0, which places the
            // item in front of the body.
            item.z = entry.contains("z_order_override") ? entry["z_order_override"].get<int>()
                                                        : (*config)["default_slot_z_order"].value(item.slot, 0);
            items.push_back(item);
        }
    }
    const auto& painters = avatarPainters();
    // A set, so an id that appears twice counts once here; both entries are still painted, each to
    // its own path.
    std::set<std::string> used;
    for (const auto& item : items) {
        if (!painters.contains(item.id)) {
            avatarFail("the avatar item " + item.id + " has no painter");
            return false;
        }
        used.insert(item.id);
    }
    // The opposite check finds painters left over after an item was renamed or removed.
    for (const auto& [id, paint] : painters) {
        if (!used.contains(id)) {
            avatarFail("the avatar painter " + id + " paints no item of the manifests");
            return false;
        }
    }

    // The bodies.
    QImage bodies[2];
    // Index 0 is the male body and 1 the female one. Both stay in memory because the thumbnails
    // below reuse the male picture.
    for (int female = 0; female < 2; ++female) {
        bodies[female] = blankAvatarImage(512, 1024);
        QPainter p(&bodies[female]);
        p.setRenderHint(QPainter::Antialiasing);
        paintBody(p, female == 1);
        // Painting has to be finished before the image is saved. The item pictures below get the
        // same effect from a block that destroys the painter.
        p.end();
        if (!saveAvatarPng(bodies[female], assets, female ? "avatar/bodies/female.png" : "avatar/bodies/male.png")) {
            return false;
        }
    }

    for (const auto& item : items) {
        QImage picture = blankAvatarImage(item.frame.w, item.frame.h);
        {
            QPainter p(&picture);
            p.setRenderHint(QPainter::Antialiasing);
            // Turns canvas coordinates into frame coordinates: with an anchor of (96, 60), the
            // canvas point (256, 80) would land at (160, 20). Whatever falls outside the picture
            // is cut off.
            p.translate(-item.anchor);
            painters.at(item.id)(p);
        }
        if (!saveAvatarPng(picture, assets, item.assetPath)) {
            return false;
        }
        QImage mask;
        if (item.maskPath) {
            // There is a single mask painter, so any other path is refused rather than given the
            // wrong fade. The item's own picture has already been written at this point.
            if (*item.maskPath != "avatar/masks/veil_of_dusk.png") {
                avatarFail("the avatar mask " + *item.maskPath + " has no painter");
                return false;
            }
            // The same size as the item's frame, so the mask can be laid over the picture without
            // an offset.
            mask = paintVeilMask(item.frame.w, item.frame.h);
            if (!saveAvatarPng(mask, assets, *item.maskPath)) {
                return false;
            }
        }
        if (!item.thumbnailPath) {
            continue;
        }
        // The thumbnail: the item worn on the male body, around the item (the upper scene for the
        // canvas-wide slots), on a clear ground.
        QImage worn = blankAvatarImage(512, 1024);
        {
            QPainter p(&worn);
            // The body is drawn exactly once: here, under the item, or after it for negative
            // values, so that wings or a cape can lie behind it.
            if (item.z >= 0) {
                p.drawImage(0, 0, bodies[0]);
            }
            QImage shown = picture;
            if (!mask.isNull()) {
                QPainter masker(&shown);
                // Keeps the pixels of the copy and multiplies them by the mask's alpha, so the
                // veil fades out. The saved picture stays unmasked, because QImage makes its own
                // copy as soon as this painter draws.
                masker.setCompositionMode(QPainter::CompositionMode_DestinationIn);
                masker.drawImage(0, 0, mask);
            }
            p.drawImage(item.anchor, shown);
            if (item.z < 0) {
                p.drawImage(0, 0, bodies[0]);
            }
        }
        QRectF region(item.anchor, QSizeF(item.frame.w, item.frame.h));
        // Only the background and foreground frames are this large. Their region of 512 by 640
        // already has the thumbnail's shape and skips the steps below.
        if (item.frame.w >= 512 && item.frame.h >= 1024) {
            region = QRectF(0, 0, 512, 640);
        } else {
            const bool faceClose = item.slot == "face" || item.slot == "eyes" || item.slot == "mouth";
            region.adjust(-16, -16, 16, 16);
            if (faceClose) {
                // Small face items would otherwise be enlarged too far. A mouth frame of 100 by 50
                // grows to 132 by 82 with the margin, and the union makes it 132 by 150.
                region = region.united(QRectF(region.center() - QPointF(60, 75), QSizeF(120, 150)));
            }
            // Widen or heighten to the thumbnail's 4:5.
            QSizeF size = region.size();
            // Only one side grows, so the item is never cropped. The mouth's 132 by 150 has a
            // ratio of 0.88 and becomes 132 by 165; a tail's 272 by 352 has 0.77 and becomes 281.6
            // by 352.
            if (size.width() / size.height() < 0.8) {
                size.setWidth(size.height() * 0.8);
            } else {
                size.setHeight(size.width() / 0.8);
            }
            // Grows around the same centre. The region may reach past the canvas, and that part of
            // the thumbnail stays transparent.
            region = QRectF(region.center() - QPointF(size.width() / 2, size.height() / 2), size);
        }
        QImage thumb = blankAvatarImage(160, 200);
        {
            QPainter p(&thumb);
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            // Since the region is 4:5, both factors are equal and nothing is distorted: for the
            // mouth, 160 / 132 and 200 / 165 are both about 1.21. The move is applied before the
            // scaling, so it is given in canvas pixels.
            p.scale(160 / region.width(), 200 / region.height());
            p.translate(-region.topLeft());
            p.drawImage(0, 0, worn);
        }
        if (!saveAvatarPng(thumb, assets, *item.thumbnailPath)) {
            return false;
        }
    }
    return true;
}

} // namespace zd::art
