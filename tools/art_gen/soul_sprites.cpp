// The bullet pictures of the soul attacks. They are drawn at 64 pixels but shown at about twelve
// on a dark stage, so each is one bold silhouette with a dark rim and a soft glow of its own
// colour, and its few details sit well inside the outline. The sparkles come from a seed per
// name, so every run paints the same pixels.

#include "soul_sprites.h"

#include "card_painter.h"
#include "dice.h"
#include "image_file.h"

#include <QColor>
#include <QFileInfo>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cmath>
#include <functional>
#include <iostream>
#include <map>

namespace zd::art {

namespace {

// The pictures are square with their centre at (32, 32). Horizontal positions are mostly offsets
// from that centre, but the apple's heights and the ribbon's gradient are plain pixel values for a
// side of 64, so changing the side alone would pull those shapes apart.
constexpr int kSpriteSide = 64;
const QPointF kSpriteCentre(kSpriteSide / 2.0, kSpriteSide / 2.0);

// Takes a plain 0xRRGGBB value. QColor::fromRgb ignores the top byte and makes the colour opaque,
// so the alpha has to be set separately afterwards.
QColor spriteTone(QRgb rgb, int alpha = 255) {
    QColor color = QColor::fromRgb(rgb);
    color.setAlpha(alpha);
    return color;
}

// A round glow of the sprite's colour behind it, fading out well before the corners.
void spriteGlow(QPainter& painter, QRgb rgb, double radius) {
    // The painters pass a radius of 31, which leaves one pixel to the edge of the image. They call
    // this before drawing their shape, since a later call would lay the haze over it.
    QRadialGradient glow(kSpriteCentre, radius);
    glow.setColorAt(0.0, spriteTone(rgb, 120));
    glow.setColorAt(0.55, spriteTone(rgb, 55));
    // The outer stop keeps the same colour at alpha 0, so the ellipse, drawn at the same radius as
    // the gradient, ends without a visible edge.
    glow.setColorAt(1.0, spriteTone(rgb, 0));
    painter.setPen(Qt::NoPen);
    painter.setBrush(glow);
    painter.drawEllipse(kSpriteCentre, radius, radius);
}

// A few four-pointed glints near the edge of the shape.
void spriteGlints(QPainter& painter, Dice& dice, int count, double inner, double outer) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 255, 255, 230));
    for (int i = 0; i < count; ++i) {
        // The dice are rolled in a fixed order for each glint: angle, distance, arm. Swapping
        // these rolls or adding one changes the later glints too, and with them the pixels of the
        // finished pictures.
        const double angle = dice.between(0, 2 * M_PI);
        const double distance = dice.between(inner, outer);
        const QPointF at = kSpriteCentre + QPointF(std::cos(angle) * distance, std::sin(angle) * distance);
        // At a distance of 28 with an arm of 3.6 a tip lies 31.6 from the centre, just inside the
        // half side of 32.
        const double arm = dice.between(2.2, 3.6);
        QPainterPath star;
        star.moveTo(at + QPointF(0, -arm));
        // With the glint's own centre as control point, the four sides curve inwards and leave
        // thin points.
        star.quadTo(at, at + QPointF(arm, 0));
        star.quadTo(at, at + QPointF(0, arm));
        star.quadTo(at, at + QPointF(-arm, 0));
        star.quadTo(at, at + QPointF(0, -arm));
        painter.drawPath(star);
    }
}

void fillWithRim(QPainter& painter, const QPainterPath& shape, const QBrush& fill, QRgb rim, double width) {
    // The pen runs along the middle of the outline, so half its width falls outside the shape: a
    // rim of 3 adds 1.5 pixels all round. Pen and brush stay set on the painter afterwards, so
    // whatever is drawn next must choose its own.
    painter.setPen(QPen(spriteTone(rim), width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(fill);
    painter.drawPath(shape);
}

// ---- the suits, each fitted to a square of side s centred on c ----

QPainterPath heartShape(QPointF c, double s) {
    QPainterPath path;
    const double h = s / 2;
    path.moveTo(c.x(), c.y() + h);
    // The control points lie outside the square, but the curve does not reach them. Halfway along,
    // the side is (3 × 1.15 + 3 × 1.05) / 8 = 0.825 of h from the middle, about 11 pixels for a
    // heart of size 27.
    path.cubicTo(c.x() - h * 1.15, c.y() + h * 0.15, c.x() - h * 1.05, c.y() - h * 0.95, c.x(), c.y() - h * 0.38);
    path.cubicTo(c.x() + h * 1.05, c.y() - h * 0.95, c.x() + h * 1.15, c.y() + h * 0.15, c.x(), c.y() + h);
    path.closeSubpath();
    return path;
}

QPainterPath spadeShape(QPointF c, double s) {
    const double h = s / 2;
    QPainterPath path;
    path.moveTo(c.x(), c.y() - h);
    // The right lobe swings out and comes back to the top of the foot at 0.12 h. The left lobe
    // mirrors these numbers in reverse order, so a change on one side needs the same change on the
    // other.
    path.cubicTo(c.x() + h * 1.2, c.y() - h * 0.1, c.x() + h * 1.0, c.y() + h * 0.75, c.x() + h * 0.12,
                 c.y() + h * 0.32);
    path.lineTo(c.x() + h * 0.38, c.y() + h);
    path.lineTo(c.x() - h * 0.38, c.y() + h);
    path.lineTo(c.x() - h * 0.12, c.y() + h * 0.32);
    path.cubicTo(c.x() - h * 1.0, c.y() + h * 0.75, c.x() - h * 1.2, c.y() - h * 0.1, c.x(), c.y() - h);
    path.closeSubpath();
    return path;
}

QPainterPath clubShape(QPointF c, double s) {
    const double h = s / 2;
    const double r = h * 0.44;
    QPainterPath path;
    // The circles and the stem overlap. Under the default odd-even rule an area covered twice
    // would become a hole; the winding rule keeps it filled.
    path.setFillRule(Qt::WindingFill);
    path.addEllipse(QPointF(c.x(), c.y() - h * 0.5), r, r);
    // The two lower circles have centres 1.0 h apart and radii of 0.44 h, so they do not touch
    // each other; the stem bridges the space between them.
    path.addEllipse(QPointF(c.x() - h * 0.5, c.y() + h * 0.08), r, r);
    path.addEllipse(QPointF(c.x() + h * 0.5, c.y() + h * 0.08), r, r);
    QPainterPath stem;
    // The stem runs clockwise on screen, as Qt's ellipses do. In the opposite direction the
    // windings would cancel where they overlap and cut holes.
    stem.moveTo(c.x() - h * 0.12, c.y());
    stem.lineTo(c.x() + h * 0.12, c.y());
    stem.lineTo(c.x() + h * 0.38, c.y() + h);
    stem.lineTo(c.x() - h * 0.38, c.y() + h);
    stem.closeSubpath();
    path.addPath(stem);
    // Merging the parts into one outline matters because paintCard strokes the large suit with a
    // pen, which would otherwise draw the hidden arcs across the club.
    return path.simplified();
}

QPainterPath diamondShape(QPointF c, double s) {
    const double h = s / 2;
    QPainterPath path;
    path.moveTo(c.x(), c.y() - h);
    // A control point at 0.22 h bends the side inwards: its middle lies at (2 × 0.22 + 0.78) / 4 =
    // 0.305 h, where a straight side would pass at 0.39 h.
    path.quadTo(c.x() + h * 0.22, c.y() - h * 0.22, c.x() + h * 0.78, c.y());
    path.quadTo(c.x() + h * 0.22, c.y() + h * 0.22, c.x(), c.y() + h);
    path.quadTo(c.x() - h * 0.22, c.y() + h * 0.22, c.x() - h * 0.78, c.y());
    path.quadTo(c.x() - h * 0.22, c.y() - h * 0.22, c.x(), c.y() - h);
    path.closeSubpath();
    return path;
}

// A small playing card standing upright, a big suit on its face and a corner pip.
void paintCard(QPainter& painter, const QString& name, const std::function<QPainterPath(QPointF, double)>& suit,
               QRgb ink, QRgb glow) {
    // The layers go from back to front: glow, card body, gold frame, large suit, pips, glints. The
    // suit is passed as a function because it is built at two sizes, 27 for the face and 7 for the
    // corners.
    spriteGlow(painter, glow, 31);
    // The card covers 13 to 51 across and 6 to 58 down, so its rim stays inside the image.
    const QRectF card(kSpriteCentre.x() - 19, kSpriteCentre.y() - 26, 38, 52);
    QPainterPath body;
    body.addRoundedRect(card, 6, 6);
    QLinearGradient face(card.topLeft(), card.bottomRight());
    face.setColorAt(0, QColor(0xFF, 0xFD, 0xF5));
    face.setColorAt(1, QColor(0xF0, 0xE2, 0xC4));
    fillWithRim(painter, body, face, 0x2B1B12, 3);
    // A gold inner frame, as on the game's own cards.
    painter.setPen(QPen(QColor(0xC9, 0x9A, 0x3B), 1.4));
    // fillWithRim left the face gradient as brush; without this the frame would be filled as well
    // as outlined.
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(card.adjusted(4, 4, -4, -4), 3, 3);
    // The gradient spans the card rather than the suit. The large suit reaches from 19.5 to 46.5
    // down, so it shows roughly the middle half of the blend, from 0.26 to 0.78.
    QLinearGradient inkFill(0, card.top(), 0, card.bottom());
    inkFill.setColorAt(0, spriteTone(ink).lighter(135));
    inkFill.setColorAt(1, spriteTone(ink));
    painter.setPen(QPen(spriteTone(ink).darker(170), 1.5));
    painter.setBrush(inkFill);
    painter.drawPath(suit(kSpriteCentre + QPointF(0, 1), 27));
    painter.setPen(Qt::NoPen);
    painter.setBrush(spriteTone(ink));
    painter.drawPath(suit(card.topLeft() + QPointF(8.5, 9), 7));
    // The second pip mirrors the first through the card's centre, (21.5, 15) against (42.5, 49),
    // but stays upright instead of being turned over.
    painter.drawPath(suit(card.bottomRight() - QPointF(8.5, 9), 7));
    // The name is part of the seed, so the suits get separate glint rolls although they share this
    // code. Renaming a card therefore also changes its picture.
    Dice dice(seedOf("soul_sprite#" + name.toStdString()));
    spriteGlints(painter, dice, 2, 24, 28);
}

void paintGoldenApple(QPainter& painter) {
    spriteGlow(painter, 0xFFC940, 31);
    QPainterPath apple;
    const double cx = kSpriteCentre.x();
    // The outline starts in the dip at the top and runs clockwise. The left half repeats the right
    // with the offsets from cx negated, and the short middle curve between cx + 5 and cx - 5 makes
    // the dent at the bottom.
    apple.moveTo(cx, 20);
    apple.cubicTo(cx + 10, 12, cx + 25, 15, cx + 24, 33);
    apple.cubicTo(cx + 23, 48, cx + 12, 56, cx + 5, 54);
    apple.cubicTo(cx + 2, 53, cx - 2, 53, cx - 5, 54);
    apple.cubicTo(cx - 12, 56, cx - 23, 48, cx - 24, 33);
    apple.cubicTo(cx - 25, 15, cx - 10, 12, cx, 20);
    apple.closeSubpath();
    // The light sits up and to the left of the middle. Points more than 30 from it, such as the
    // right flank at (56, 33), take the darkest gold, because a gradient holds its last colour
    // beyond its radius.
    QRadialGradient gold(QPointF(cx - 8, 28), 30);
    gold.setColorAt(0, QColor(0xFF, 0xF4, 0xB0));
    gold.setColorAt(0.45, QColor(0xFF, 0xC9, 0x40));
    gold.setColorAt(1, QColor(0xC2, 0x7A, 0x08));
    fillWithRim(painter, apple, gold, 0x4A2C05, 3);
    // The stem and a leaf.
    painter.setPen(QPen(QColor(0x5D, 0x37, 0x12), 3.2, Qt::SolidLine, Qt::RoundCap));
    // The stem starts at 21, a pixel below the dip, so it looks rooted in the fruit; the leaf is
    // drawn later and covers part of it.
    painter.drawLine(QPointF(cx, 21), QPointF(cx + 3, 10));
    QPainterPath leaf;
    leaf.moveTo(cx + 3, 13);
    leaf.quadTo(cx + 10, 3, cx + 19, 8);
    leaf.quadTo(cx + 12, 17, cx + 3, 13);
    fillWithRim(painter, leaf, QColor(0x7C, 0xC5, 0x4A), 0x1F4A12, 1.6);
    // A bright highlight on the upper left.
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 255, 255, 200));
    painter.drawEllipse(QPointF(cx - 11, 28), 4.2, 6.5);
    Dice dice(seedOf("soul_sprite#golden_apple"));
    spriteGlints(painter, dice, 3, 22, 28);
}

void paintRibbonKnot(QPainter& painter) {
    spriteGlow(painter, 0xF06292, 31);
    const QPointF c = kSpriteCentre;
    // The gradient is fixed to the image, from 12 down to 52, so tails and loops share one
    // continuous shading. The tail tips at 59 lie below it and take the darkest pink.
    QLinearGradient silk(0, 12, 0, 52);
    silk.setColorAt(0, QColor(0xFF, 0xA8, 0xC8));
    silk.setColorAt(1, QColor(0xD8, 0x1B, 0x60));
    // The two tails first, beneath the loops.
    for (const int side : {-1, 1}) {
        QPainterPath tail;
        // Multiplying by side mirrors the shape. The tail's upper points, 2 and 4 below the
        // centre, fall under the knot, which hides where the two tails cross.
        tail.moveTo(c + QPointF(side * 3, 2));
        tail.lineTo(c + QPointF(side * 15, 24));
        tail.lineTo(c + QPointF(side * 8, 22));
        tail.lineTo(c + QPointF(side * 6, 27));
        tail.lineTo(c + QPointF(-side * 2, 4));
        tail.closeSubpath();
        fillWithRim(painter, tail, silk, 0x4A0D26, 2.4);
    }
    for (const int side : {-1, 1}) {
        QPainterPath loop;
        loop.moveTo(c);
        // Each loop leaves the centre and returns to it, so both ends meet beneath the knot that
        // is painted last.
        loop.cubicTo(c + QPointF(side * 10, -22), c + QPointF(side * 30, -14), c + QPointF(side * 26, -1));
        loop.cubicTo(c + QPointF(side * 24, 10), c + QPointF(side * 10, 10), c);
        loop.closeSubpath();
        fillWithRim(painter, loop, silk, 0x4A0D26, 2.6);
        // The fold inside the loop.
        painter.setPen(QPen(QColor(0xA3, 0x10, 0x48), 1.6, Qt::SolidLine, Qt::RoundCap));
        // The fold is an open line, and Qt would fill it as if it were closed, using the brush
        // that fillWithRim left behind.
        painter.setBrush(Qt::NoBrush);
        QPainterPath fold;
        fold.moveTo(c + QPointF(side * 5, -2));
        fold.quadTo(c + QPointF(side * 16, -8), c + QPointF(side * 20, -2));
        painter.drawPath(fold);
    }
    QPainterPath knot;
    knot.addRoundedRect(QRectF(c.x() - 6, c.y() - 7, 12, 13), 4, 4);
    fillWithRim(painter, knot, QColor(0xFF, 0xD1, 0xE0), 0x4A0D26, 2.4);
    Dice dice(seedOf("soul_sprite#ribbon_knot"));
    spriteGlints(painter, dice, 2, 20, 27);
}

// A violet seal: a ring, a triangle and an eye-like dot, with ticks round the rim.
void paintCipherSigil(QPainter& painter) {
    spriteGlow(painter, 0x9C6BFF, 31);
    const QPointF c = kSpriteCentre;
    QRadialGradient disc(c, 24);
    disc.setColorAt(0, QColor(0x5E, 0x35, 0xB1));
    disc.setColorAt(1, QColor(0x2A, 0x12, 0x5E));
    QPainterPath seal;
    seal.addEllipse(c, 22, 22);
    // This rim is pale, unlike the dark rims of the other shapes, and it sets the dark disc off
    // from its violet glow.
    fillWithRim(painter, seal, disc, 0xE8DDFF, 3);
    painter.setPen(QPen(QColor(0xD1, 0xC4, 0xE9), 2.2, Qt::SolidLine, Qt::RoundCap));
    // Twelve ticks stand 30 degrees apart, starting at the right. Those with i = 0, 3, 6 and 9 run
    // in from 16 to 11 and the others stop at 13.5, so the quarter marks are twice as long.
    for (int i = 0; i < 12; ++i) {
        const double a = M_PI / 6 * i;
        painter.drawLine(c + QPointF(std::cos(a) * 16, std::sin(a) * 16),
                         c + QPointF(std::cos(a) * (i % 3 == 0 ? 11 : 13.5), std::sin(a) * (i % 3 == 0 ? 11 : 13.5)));
    }
    QPainterPath triangle;
    for (int i = 0; i < 3; ++i) {
        // Starting at -90 degrees puts the first corner at the top, (32, 21.5), because y grows
        // downwards. A corner radius of 10.5 keeps the triangle's path within the inner ends of
        // the ticks.
        const double a = -M_PI / 2 + 2 * M_PI / 3 * i;
        const QPointF corner = c + QPointF(std::cos(a) * 10.5, std::sin(a) * 10.5);
        i == 0 ? triangle.moveTo(corner) : triangle.lineTo(corner);
    }
    triangle.closeSubpath();
    painter.setPen(QPen(QColor(0xFF, 0xE0, 0x82), 2.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(triangle);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0xFF, 0xF3, 0xC4));
    painter.drawEllipse(c + QPointF(0, 1), 3, 3);
    Dice dice(seedOf("soul_sprite#cipher_sigil"));
    spriteGlints(painter, dice, 2, 24, 28);
}

// A cyan mote of light with a short rune stroke across its bright core.
void paintRuneMote(QPainter& painter) {
    spriteGlow(painter, 0x4FC3F7, 31);
    const QPointF c = kSpriteCentre;
    QRadialGradient core(c, 18);
    core.setColorAt(0, QColor(0xF1, 0xFD, 0xFF));
    core.setColorAt(0.5, QColor(0x81, 0xE1, 0xFF));
    core.setColorAt(1, QColor(0x02, 0x88, 0xD1));
    QPainterPath mote;
    // A rounded four-pointed star, so the mote reads as a spark rather than a dot.
    for (int i = 0; i < 8; ++i) {
        // Even points lie 21 from the centre and point up, right, down and left; odd ones lie 11
        // out on the diagonals. The gradient ends at 18, so the tips are painted in its darkest
        // blue.
        const double a = -M_PI / 2 + M_PI / 4 * i;
        const double r = i % 2 == 0 ? 21 : 11;
        const QPointF p = c + QPointF(std::cos(a) * r, std::sin(a) * r);
        i == 0 ? mote.moveTo(p) : mote.lineTo(p);
    }
    mote.closeSubpath();
    fillWithRim(painter, mote, core, 0x01334F, 2.6);
    painter.setPen(QPen(QColor(0x01, 0x3A, 0x5E), 2.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    QPainterPath rune;
    rune.moveTo(c + QPointF(-3, -8));
    rune.lineTo(c + QPointF(-3, 8));
    // Moving the pen begins a separate stroke, so the upright and its two branches are drawn by
    // one call.
    rune.moveTo(c + QPointF(-3, -2));
    rune.lineTo(c + QPointF(4, -7));
    rune.moveTo(c + QPointF(-3, 2));
    rune.lineTo(c + QPointF(4, 7));
    painter.drawPath(rune);
    Dice dice(seedOf("soul_sprite#rune_mote"));
    spriteGlints(painter, dice, 3, 20, 27);
}

} // namespace

// The list is built on the first call and lives until the program ends, so the reference stays
// valid. A new name also needs a branch in paintSoulSprite, and it becomes the file name too.
const std::vector<QString>& soulSpriteNames() {
    static const std::vector<QString> names = {"golden_apple", "ribbon_knot",  "card_heart",   "card_spade",
                                               "card_club",    "card_diamond", "cipher_sigil", "rune_mote"};
    return names;
}

QImage paintSoulSprite(const QString& name) {
    QImage image(kSpriteSide, kSpriteSide, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so it must be cleared before anything translucent is
    // blended onto it.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    if (name == "golden_apple") {
        paintGoldenApple(painter);
    } else if (name == "ribbon_knot") {
        paintRibbonKnot(painter);
    } else if (name == "card_heart") {
        paintCard(painter, name, heartShape, 0xD32F2F, 0xEF5350);
    } else if (name == "card_diamond") {
        paintCard(painter, name, diamondShape, 0xE65100, 0xFFB74D);
    } else if (name == "card_spade") {
        paintCard(painter, name, spadeShape, 0x263238, 0x90A4AE);
    } else if (name == "card_club") {
        paintCard(painter, name, clubShape, 0x1B5E20, 0x81C784);
    } else if (name == "cipher_sigil") {
        paintCipherSigil(painter);
    } else if (name == "rune_mote") {
        paintRuneMote(painter);
    } else {
        // An unknown name gives a null image instead of a blank one, so callers can test for it
        // with isNull. The painter was declared after the image and is therefore destroyed before
        // it.
        return QImage();
    }
    // The painter must let go of the image before it is returned, as it would otherwise still be
    // active on a local that is being handed over.
    painter.end();
    return image;
}

// Stops at the first file that fails; pictures written before it stay on disk.
bool writeSoulSprites(const QDir& assets) {
    for (const QString& name : soulSpriteNames()) {
        const QString file = assets.filePath("soul_attacks/sprites/" + name + ".png");
        if (!zd::art::writeImageFile(paintSoulSprite(name), file)) {
            std::cerr << "could not write " << file.toStdString() << "\n";
            return false;
        }
    }
    return true;
}

} // namespace zd::art
