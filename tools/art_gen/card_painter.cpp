/*
 * Paints square pictures for cards and portraits out of gradients, random shapes and icon masks,
 * and checks the words that steer them. paintCardArt and paintPortraitArt run the same course: a
 * Scene of colours is derived, the background fills the picture, placedIcon fits the icon's mask
 * into a target box, props and shadow go down, then paintFigure shades the mask and an optional
 * emblem, grain and vignette close it. Everything is painted back to front, so the order of calls
 * is the depth order. One Dice seeded from the id is passed through by reference, so adding or
 * removing a draw changes the numbers later steps receive. The painters accept unknown words
 * silently; checkHints is what reports them.
 */
#include "card_painter.h"

#include "dice.h"
#include "icon_set.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

namespace zd::art {

namespace {

// The picture's side as a double, so that fractions such as kSize / 2 are not cut to whole
// numbers; kArtSize serves where an integer size is needed.
constexpr double kSize = kArtSize;

// The one table behind both paletteColor and checkHints, so a word added here is painted and
// accepted at once. Being a map, it lists its words in alphabetical order in the error line.
const std::map<std::string, QRgb>& palettes() {
    static const std::map<std::string, QRgb> table = {
        {"gold", 0xFFFFC857},  {"ember", 0xFFFF7043},   {"blood", 0xFFD32F2F}, {"void", 0xFF9C6ADE},
        {"frost", 0xFF81D4FA}, {"verdant", 0xFF7CC96B}, {"stone", 0xFFA1A8B0}, {"bone", 0xFFE0D2BC},
        {"tide", 0xFF26C6DA},  {"storm", 0xFF7986CB},   {"rose", 0xFFF06292},  {"dusk", 0xFFB48BD8},
        {"dawn", 0xFFFFB74D},
    };
    return table;
}

// The words checkHints accepts. paintBackground has a branch for each but "sky", which is its
// fallback, so a word added only here would pass the check and be painted as sky.
const std::vector<std::string> kBackgrounds = {"sky", "cave", "forest", "fire", "water", "ruin", "starfield"};
// The same pairing with lightVector, where "top" is the fallback.
const std::vector<std::string> kLights = {"left", "right", "top", "top-left", "top-right"};

// Blends channel by channel: t = 0 gives a, t = 1 gives b, and 0.55 leans slightly to b. The
// result is opaque whatever alpha went in, so withAlpha has to come after mix, not before. t is
// not clamped.
QColor mix(const QColor& a, const QColor& b, double t) {
    return QColor::fromRgbF(static_cast<float>(a.redF() + (b.redF() - a.redF()) * t),
                            static_cast<float>(a.greenF() + (b.greenF() - a.greenF()) * t),
                            static_cast<float>(a.blueF() + (b.blueF() - a.blueF()) * t));
}

// The colour at the given HSV value (0..1), its hue and saturation kept.
QColor atValue(const QColor& color, double value, double saturation = -1) {
    // A negative `saturation`, the default, means "keep the colour's own". Only the value is
    // clamped, so a saturation passed in must already lie in 0..1. Alpha is lost here, as in mix.
    float h = 0;
    float s = 0;
    float v = 0;
    color.getHsvF(&h, &s, &v);
    // A grey has no hue to saturate: it stays a grey.
    const float chroma = h < 0 ? 0.0f : saturation < 0 ? s : static_cast<float>(saturation);
    // getHsvF reports a grey's hue as -1, which is replaced by 0; with chroma 0 the hue has no
    // effect on the colour.
    return QColor::fromHsvF(h < 0 ? 0 : h, chroma, static_cast<float>(std::clamp(value, 0.0, 1.0)));
}

QColor withAlpha(QColor color, int alpha) {
    color.setAlpha(alpha);
    return color;
}

// Where the light comes from, as a unit vector from the picture's centre.
QPointF lightVector(const std::string& light) {
    // Picture coordinates grow downward, so a negative y points up. The vectors point toward the
    // light, and shadows are moved against them. Their lengths are only nearly one: (-0.94, -0.34)
    // measures about 0.9996 and (-0.7, -0.7) about 0.99.
    if (light == "left") {
        return {-0.94, -0.34};
    }
    if (light == "right") {
        return {0.94, -0.34};
    }
    if (light == "top-left") {
        return {-0.7, -0.7};
    }
    if (light == "top-right") {
        return {0.7, -0.7};
    }
    // "top" ends here, and so does a word that is not in kLights.
    return {0, -1};
}

// A fresh QImage holds undefined pixels, so the fill is needed before anything is blended onto it.
// Effects are built on such layers because blurring or masking the picture itself would also
// change what is already painted.
QImage blankLayer() {
    QImage image(kArtSize, kArtSize, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

// A soft blur by scaling down and back up in steps of two: cheap, and smooth enough for shadows
// and glows.
QImage blurred(const QImage& image, double radius) {
    // The radius sets how far the image shrinks: 9 gives a factor of 6, so a sixth of the width. A
    // radius under 2.25 rounds to a factor of 1, and the image comes back at its own size without
    // softening.
    const int factor = std::max(1, static_cast<int>(std::lround(radius / 1.5)));
    QImage out = image.scaled(QSize(std::max(1, image.width() / factor), std::max(1, image.height() / factor)),
                              Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // Growing by doubling smooths the result at each step, where one large stretch would show the
    // coarse pixels. With a factor of 6 the width goes from about 1/6 to 1/3 to 2/3, and the last
    // scale brings it to the exact size.
    while (out.width() * 2 < image.width()) {
        out = out.scaled(out.size() * 2, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    return out.scaled(image.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// SourceIn keeps the mask's coverage and swaps its colour, so the result's alpha is the mask's
// alpha times the colour's. Painting on the copy detaches it from the shared pixels, and the
// caller's mask stays as it was.
QImage tinted(const QImage& mask, const QColor& color) {
    QImage out = mask;
    QPainter painter(&out);
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(out.rect(), color);
    return out;
}

// What moves past an edge is cut off, and the strip uncovered on the other side stays transparent.
QImage shifted(const QImage& image, QPointF by) {
    QImage out = blankLayer();
    QPainter painter(&out);
    painter.drawImage(by, image);
    return out;
}

// The smallest box holding the mask's visible pixels.
QRect opaqueBox(const QImage& mask) {
    // The bounds start inside out, so the first visible pixel sets all four, and `right` still at
    // -1 afterwards means that none was found.
    int left = mask.width();
    int right = -1;
    int top = mask.height();
    int bottom = -1;
    for (int y = 0; y < mask.height(); ++y) {
        // Reading a row as QRgb needs a 32-bit image format; only the alpha is looked at.
        const auto* line = reinterpret_cast<const QRgb*>(mask.constScanLine(y));
        for (int x = 0; x < mask.width(); ++x) {
            // Fainter pixels, up to 24 of 255, are skipped so that a soft fringe does not widen
            // the box and make the icon come out too small.
            if (qAlpha(line[x]) > 24) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    // Both corner points belong to the rectangle: columns 10 to 19 give a width of 10.
    return right < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

// The icon drawn so that its visible part fills `target` (kept in proportion, centred across it,
// its foot on the target's lower edge when `standing`, else centred down it too).
QImage placedIcon(const IconSet& icons, const std::string& name, const QRectF& target, bool standing,
                  QRectF* placed = nullptr) {
    // The icon is first rendered at full picture size just to measure it, since the empty margin
    // around its visible part is not known beforehand.
    const QImage probe = icons.mask(name, kArtSize);
    const QRect box = opaqueBox(probe);
    // With nothing visible there is no scale to compute and the division below would be by zero.
    // The caller gets an empty layer, and `placed` keeps whatever it held.
    if (box.isEmpty()) {
        return blankLayer();
    }
    // The tighter side decides, so the icon never spills out of the target. A visible box of 200
    // by 400 in a target of 300 by 300 gives min(1.5, 0.75) = 0.75 and a size of 150 by 300.
    const double scale = std::min(target.width() / box.width(), target.height() / box.height());
    const QSizeF size(box.width() * scale, box.height() * scale);
    const double x = target.center().x() - size.width() / 2;
    const double y = standing ? target.bottom() - size.height() : target.center().y() - size.height() / 2;
    // The icon is asked for again at its final size instead of stretching the probe. `scale`
    // applies to the whole icon with its margin, hence kSize * scale.
    const QImage full = icons.mask(name, static_cast<int>(std::lround(kSize * scale)));
    QImage out = blankLayer();
    QPainter painter(&out);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The scaled margin is subtracted, so the visible part, not the icon's own corner, lands at
    // (x, y). This keeps the drawing in step with the rectangle reported through `placed`.
    painter.drawImage(QPointF(x - box.x() * scale, y - box.y() * scale), full);
    if (placed != nullptr) {
        *placed = QRectF(QPointF(x, y), size);
    }
    return out;
}

// ---- backgrounds ----

struct Scene {
    QColor top;     // the sky's or vault's top
    QColor horizon; // the glow low in the sky
    QColor ground;  // the floor
    QColor light;   // the colour of the light
    QColor accent;  // the rim light and motes
    QPointF lightAt;
};

void ridge(QPainter& painter, Dice& dice, double base, double height, double wavelength, const QColor& color) {
    QPainterPath path;
    path.moveTo(0, kSize);
    path.lineTo(0, base);
    const double phase = dice.between(0, 6.283);
    const double second = dice.between(0, 6.283);
    for (int x = 0; x <= kArtSize; x += 8) {
        path.lineTo(x, base - height * (0.6 * std::sin(phase + x / wavelength) +
                                        0.4 * std::sin(second + x / (wavelength * 0.43))));
    }
    path.lineTo(kSize, kSize);
    path.closeSubpath();
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawPath(path);
}

// `horizon` is a fraction of the height. The sky colour turns into the ground within 2 percent of
// it, which reads as an edge, and the min keeps that stop inside the 0..1 a gradient accepts.
void skyGradient(QPainter& painter, const Scene& scene, double horizon) {
    QLinearGradient sky(0, 0, 0, kSize);
    sky.setColorAt(0, scene.top);
    sky.setColorAt(horizon, scene.horizon);
    sky.setColorAt(std::min(1.0, horizon + 0.02), scene.ground);
    sky.setColorAt(1, scene.ground.darker(160));
    painter.fillRect(QRectF(0, 0, kSize, kSize), sky);
}

void paintSky(QPainter& painter, Dice& dice, const Scene& scene) {
    skyGradient(painter, scene, 0.66);
    // Soft clouds, blurred together.
    QImage clouds = blankLayer();
    {
        QPainter layer(&clouds);
        layer.setRenderHint(QPainter::Antialiasing);
        layer.setPen(Qt::NoPen);
        // Seven clouds of four flat, overlapping puffs. The second factor of `puff` spreads them
        // to the right of the cloud's start, which is why a start may lie 40 pixels outside the
        // picture.
        for (int i = 0; i < 7; ++i) {
            const QPointF at(dice.between(-40, kSize + 40), dice.between(40, kSize * 0.55));
            layer.setBrush(withAlpha(mix(scene.horizon, Qt::white, 0.5), static_cast<int>(dice.between(40, 90))));
            for (int puff = 0; puff < 4; ++puff) {
                const double r = dice.between(22, 48);
                layer.drawEllipse(at + QPointF(puff * dice.between(20, 34), dice.between(-8, 8)), r * 1.6, r * 0.7);
            }
        }
    }
    painter.drawImage(0, 0, blurred(clouds, 9));
    // The farther ridge comes first and takes 35 percent of the horizon colour, as if seen through
    // haze; the nearer one, in the plain ground colour, covers its lower part.
    ridge(painter, dice, kSize * 0.68, 26, 70, mix(scene.ground, scene.horizon, 0.35));
    ridge(painter, dice, kSize * 0.76, 18, 50, scene.ground);
}

void paintCave(QPainter& painter, Dice& dice, const Scene& scene) {
    painter.fillRect(QRectF(0, 0, kSize, kSize), scene.top.darker(220));
    // The opening far behind, where the light gets in.
    QRadialGradient mouth(QPointF(kSize / 2, kSize * 0.46), kSize * 0.5);
    // The stops run from the bright horizon colour to the wall's own colour with zero alpha, so
    // the opening melts into the dark rather than ending in a ring.
    mouth.setColorAt(0, scene.horizon);
    mouth.setColorAt(0.6, withAlpha(scene.top, 200));
    mouth.setColorAt(1, withAlpha(scene.top.darker(220), 0));
    painter.setPen(Qt::NoPen);
    painter.setBrush(mouth);
    painter.drawEllipse(QPointF(kSize / 2, kSize * 0.46), kSize * 0.42, kSize * 0.5);
    const QColor rock = scene.ground.darker(150);
    painter.setBrush(rock);
    // Rock spikes hang from the ceiling. They begin at y = -4 so that their flat bases stay out of
    // sight, and they may start beyond the sides so the row does not stop short of them.
    for (int i = 0; i < 11; ++i) {
        const double x = dice.between(-10, kSize + 10);
        const double w = dice.between(18, 44);
        const double h = dice.between(50, 150);
        QPainterPath spike;
        spike.moveTo(x - w, -4);
        spike.quadTo(x - w * 0.3, h * 0.5, x, h);
        spike.quadTo(x + w * 0.3, h * 0.5, x + w, -4);
        spike.closeSubpath();
        painter.drawPath(spike);
    }
    ridge(painter, dice, kSize * 0.8, 14, 40, rock);
    // A quadratic curve reaches only halfway to its control point, so a mound peaks at kSize * 0.9
    // - h / 2: with h = 80 that is 40 pixels above the 0.9 line. They use the rock brush that
    // ridge leaves set.
    for (int i = 0; i < 6; ++i) {
        const double x = dice.between(0, kSize);
        const double w = dice.between(14, 30);
        const double h = dice.between(30, 80);
        QPainterPath mound;
        mound.moveTo(x - w, kSize);
        mound.quadTo(x, kSize * 0.8 - h, x + w, kSize);
        painter.drawPath(mound);
    }
}

// Sets only the brush, so the caller must have switched the pen off, or the tree gets an outline.
void pine(QPainter& painter, double x, double foot, double height, const QColor& color) {
    QPainterPath tree;
    const double width = height * 0.36;
    // The three tiers overlap, and each lower one is wider. For a height of 100 the first spans
    // 100 to 25 above the foot and 21.6 to either side, the last 56 to 5 above it and 39.6 to
    // either side.
    for (int tier = 0; tier < 3; ++tier) {
        const double top = foot - height + tier * height * 0.22;
        const double bottom = foot - height * 0.25 + tier * height * 0.1;
        const double spread = width * (0.6 + 0.25 * tier);
        tree.moveTo(x, top);
        tree.lineTo(x + spread, bottom);
        tree.lineTo(x - spread, bottom);
        tree.closeSubpath();
    }
    tree.addRect(QRectF(x - width * 0.06, foot - height * 0.3, width * 0.12, height * 0.3));
    painter.setBrush(color);
    painter.drawPath(tree.simplified());
}

void paintForest(QPainter& painter, Dice& dice, const Scene& scene) {
    skyGradient(painter, scene, 0.7);
    painter.setPen(Qt::NoPen);
    // Rows go from far to near: the weight of the dark ground colour rises through 0.45, 0.72 and
    // 0.99, and the feet move down through 0.66, 0.76 and 0.86 of the height.
    for (int layer = 0; layer < 3; ++layer) {
        const QColor color = mix(scene.horizon, scene.ground.darker(140), 0.45 + 0.27 * layer);
        const double foot = kSize * (0.66 + 0.1 * layer);
        // The row starts left of the picture and runs past its right side, so no gap shows at the
        // edges. The step is drawn anew after each tree, so the number of trees, and of dice
        // draws, varies.
        for (double x = dice.between(-30, 0); x < kSize + 40; x += dice.between(34, 60) + layer * 10) {
            pine(painter, x, foot + dice.between(-6, 6), dice.between(110, 170) + layer * 40, color);
        }
        // Mist between the rows.
        QLinearGradient mist(0, foot - 60, 0, foot);
        // The mist thickens toward the row's feet. It is painted inside the loop, after its own
        // row and before the next, so far rows lie under more of it than near ones.
        mist.setColorAt(0, withAlpha(scene.horizon, 0));
        mist.setColorAt(1, withAlpha(scene.horizon, 70));
        painter.fillRect(QRectF(0, foot - 60, kSize, 60), mist);
    }
    // The floor starts at 0.86, exactly where the nearest row stands, give or take the 6 pixels of
    // jitter.
    painter.fillRect(QRectF(0, kSize * 0.86, kSize, kSize * 0.14), scene.ground.darker(170));
}

void paintFire(QPainter& painter, Dice& dice, const Scene& scene) {
    QLinearGradient heat(0, 0, 0, kSize);
    // Only the upper part follows the palette; the middle is half fixed orange and the foot wholly
    // so, which keeps the scene a fire under a cold palette too.
    heat.setColorAt(0, scene.top.darker(200));
    heat.setColorAt(0.6, mix(scene.top, QColor(0xFF, 0x57, 0x22), 0.5));
    heat.setColorAt(1, QColor(0xFF, 0xA0, 0x30));
    painter.fillRect(QRectF(0, 0, kSize, kSize), heat);
    QImage flames = blankLayer();
    {
        QPainter layer(&flames);
        layer.setRenderHint(QPainter::Antialiasing);
        layer.setPen(Qt::NoPen);
        for (int i = 0; i < 14; ++i) {
            const double x = dice.between(-20, kSize + 20);
            const double w = dice.between(24, 60);
            const double h = dice.between(90, 240);
            QPainterPath tongue;
            tongue.moveTo(x - w, kSize);
            tongue.cubicTo(x - w, kSize - h * 0.5, x + dice.between(-30, 30), kSize - h * 0.7,
                           x + dice.between(-20, 20), kSize - h);
            tongue.cubicTo(x + w * 0.4, kSize - h * 0.6, x + w, kSize - h * 0.4, x + w, kSize);
            tongue.closeSubpath();
            // The gradient spans this tongue's own height, so short and tall flames alike fade to
            // nothing at the tip and are densest at the foot.
            QLinearGradient fill(0, kSize - h, 0, kSize);
            fill.setColorAt(0, QColor(0xFF, 0xE0, 0x82, 0));
            fill.setColorAt(0.5, QColor(0xFF, 0x8F, 0x00, 150));
            fill.setColorAt(1, QColor(0xD8, 0x43, 0x15, 220));
            layer.setBrush(fill);
            layer.drawPath(tongue);
        }
    }
    painter.drawImage(0, 0, blurred(flames, 4));
    // Dark ground goes over the blurred flames and hides their straight lower ends. The sparks
    // follow it, so they can float in front.
    ridge(painter, dice, kSize * 0.84, 12, 36, scene.ground.darker(200));
    painter.setPen(Qt::NoPen);
    for (int i = 0; i < 40; ++i) {
        const double r = dice.between(1, 3);
        painter.setBrush(
            QColor(0xFF, static_cast<int>(dice.between(150, 230)), 0x60, static_cast<int>(dice.between(110, 230))));
        painter.drawEllipse(QPointF(dice.between(0, kSize), dice.between(0, kSize * 0.85)), r, r);
    }
}

void paintWater(QPainter& painter, Dice& dice, const Scene& scene) {
    const double horizon = kSize * 0.56;
    QLinearGradient sky(0, 0, 0, horizon);
    sky.setColorAt(0, scene.top);
    sky.setColorAt(1, scene.horizon);
    painter.fillRect(QRectF(0, 0, kSize, horizon), sky);
    // A fixed deep blue makes up 45 percent of the sea's colour, so it still looks like water when
    // the ground tone is red or brown.
    const QColor deep = mix(scene.ground, QColor(0x0D, 0x47, 0xA1), 0.45);
    QLinearGradient sea(0, horizon, 0, kSize);
    sea.setColorAt(0, mix(scene.horizon, deep, 0.5));
    sea.setColorAt(1, deep.darker(180));
    painter.fillRect(QRectF(0, horizon, kSize, kSize - horizon), sea);
    // A path of light on the water, then the waves.
    QRadialGradient shine(QPointF(kSize / 2, horizon + 8), kSize * 0.45);
    shine.setColorAt(0, withAlpha(scene.light, 120));
    shine.setColorAt(1, withAlpha(scene.light, 0));
    painter.fillRect(QRectF(0, horizon, kSize, kSize - horizon), shine);
    painter.setBrush(Qt::NoBrush);
    for (int i = 0; i < 36; ++i) {
        // The power above 1 crowds the waves toward the horizon: a draw of 0.5 becomes about 0.38
        // of the way down. Together with the length below, which grows from half to about one and
        // a half times its draw, this gives the surface depth.
        const double y = horizon + 6 + (kSize - horizon) * std::pow(dice.next(), 1.4);
        const double x = dice.between(-20, kSize);
        const double len = dice.between(16, 60) * (0.5 + (y - horizon) / (kSize - horizon));
        painter.setPen(QPen(withAlpha(mix(scene.light, Qt::white, 0.4), static_cast<int>(dice.between(40, 120))),
                            dice.between(1, 2.4), Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(QPointF(x, y), QPointF(x + len, y));
    }
    ridge(painter, dice, horizon, 16, 60, withAlpha(scene.ground.darker(130), 230));
}

// Expects the pen to be off on entry, switches it on for the grooves and off again at the end.
void column(QPainter& painter, Dice& dice, double x, double foot, double width, double height, const QColor& color) {
    QPainterPath shaft;
    shaft.moveTo(x - width / 2, foot);
    shaft.lineTo(x - width / 2, foot - height);
    // A broken top.
    const int teeth = 4;
    // The top is a jagged line of four steps, each corner between 14 pixels below and 10 above the
    // nominal height. The last step lands on the shaft's right side.
    for (int i = 1; i <= teeth; ++i) {
        shaft.lineTo(x - width / 2 + width * i / teeth, foot - height - dice.between(-14, 10));
    }
    shaft.lineTo(x + width / 2, foot);
    shaft.closeSubpath();
    shaft.addRect(QRectF(x - width * 0.7, foot - 12, width * 1.4, 12));
    painter.setBrush(color);
    painter.drawPath(shaft.simplified());
    painter.setPen(QPen(color.darker(140), 2));
    for (int i = 1; i < 3; ++i) {
        const double fx = x - width / 2 + width * i / 3;
        painter.drawLine(QPointF(fx, foot - 14), QPointF(fx, foot - height + 14));
    }
    // The next column and the rubble in paintRuin are drawn without setting a pen, so they would
    // be outlined if this were left out.
    painter.setPen(Qt::NoPen);
}

void paintRuin(QPainter& painter, Dice& dice, const Scene& scene) {
    skyGradient(painter, scene, 0.72);
    painter.setPen(Qt::NoPen);
    const QColor far = mix(scene.horizon, scene.ground, 0.55);
    const QColor near = scene.ground.darker(150);
    // An arch far off, columns nearer.
    QPainterPath arch;
    // The arch stays in the middle part of the picture. Its block reaches from 0.42 to 0.74 of the
    // height, just where skyGradient has turned to the ground colour, so it stands on the ground.
    const double ax = dice.between(kSize * 0.3, kSize * 0.7);
    arch.addRect(QRectF(ax - 110, kSize * 0.42, 220, kSize * 0.32));
    QPainterPath hole;
    hole.addRect(QRectF(ax - 60, kSize * 0.5, 120, kSize * 0.3));
    hole.addEllipse(QPointF(ax, kSize * 0.5), 60, 46);
    painter.setBrush(withAlpha(far, 200));
    painter.drawPath(arch.subtracted(hole));
    // The columns keep within 90 pixels of the sides, leaving the middle to the figure. Their feet
    // and the floor below share the 0.8 line.
    column(painter, dice, dice.between(30, 90), kSize * 0.8, 34, dice.between(150, 230), mix(far, near, 0.5));
    column(painter, dice, dice.between(kSize - 90, kSize - 30), kSize * 0.8, 34, dice.between(120, 210),
           mix(far, near, 0.5));
    painter.fillRect(QRectF(0, kSize * 0.8, kSize, kSize * 0.2), near);
    painter.setBrush(near.darker(130));
    // The blocks straddle the floor's edge, half above and half below it, so that they break the
    // straight line.
    for (int i = 0; i < 9; ++i) {
        const double x = dice.between(0, kSize);
        const double w = dice.between(12, 30);
        painter.drawRoundedRect(QRectF(x, kSize * 0.8 - w * 0.5, w * 1.4, w), 3, 3);
    }
}

void paintStarfield(QPainter& painter, Dice& dice, const Scene& scene) {
    QLinearGradient night(0, 0, 0, kSize);
    night.setColorAt(0, scene.top.darker(260));
    night.setColorAt(1, scene.top.darker(150));
    painter.fillRect(QRectF(0, 0, kSize, kSize), night);
    painter.setPen(Qt::NoPen);
    // Large faint clouds alternate between the light and the accent colour and fade to zero alpha
    // at their own radius, so no circle shows.
    for (int i = 0; i < 4; ++i) {
        const QPointF at(dice.between(0, kSize), dice.between(0, kSize));
        const double r = dice.between(120, 240);
        QRadialGradient cloud(at, r);
        const QColor tone = i % 2 == 0 ? scene.light : scene.accent;
        cloud.setColorAt(0, withAlpha(tone, static_cast<int>(dice.between(50, 90))));
        cloud.setColorAt(1, withAlpha(tone, 0));
        painter.setBrush(cloud);
        painter.drawEllipse(at, r, r);
    }
    for (int i = 0; i < 170; ++i) {
        const QPointF at(dice.between(0, kSize), dice.between(0, kSize));
        // Cubing the draw makes small stars common and large ones rare: the radius runs from 0.5
        // to 2.7, and it takes a draw above about 0.9 to pass 2.1 and get the cross of rays below.
        const double r = std::pow(dice.next(), 3) * 2.2 + 0.5;
        painter.setBrush(QColor(255, 255, 255, static_cast<int>(dice.between(90, 255))));
        painter.drawEllipse(at, r, r);
        if (r > 2.1) {
            painter.setPen(QPen(QColor(255, 255, 255, 120), 1));
            painter.drawLine(at - QPointF(r * 3, 0), at + QPointF(r * 3, 0));
            painter.drawLine(at - QPointF(0, r * 3), at + QPointF(0, r * 3));
            // Without this the following stars would be drawn with the ray's outline.
            painter.setPen(Qt::NoPen);
        }
    }
}

// The chosen scene must cover the whole picture with opaque colour, because the callers hand over
// an image whose pixels are not yet set.
void paintBackground(QPainter& painter, Dice& dice, const Scene& scene, const std::string& kind) {
    if (kind == "cave") {
        paintCave(painter, dice, scene);
    } else if (kind == "forest") {
        paintForest(painter, dice, scene);
    } else if (kind == "fire") {
        paintFire(painter, dice, scene);
    } else if (kind == "water") {
        paintWater(painter, dice, scene);
    } else if (kind == "ruin") {
        paintRuin(painter, dice, scene);
    } else if (kind == "starfield") {
        paintStarfield(painter, dice, scene);
    } else {
        paintSky(painter, dice, scene);
    }
    // The soft light from its side.
    QRadialGradient glow(scene.lightAt, kSize * 0.8);
    glow.setColorAt(0, withAlpha(scene.light, 95));
    glow.setColorAt(1, withAlpha(scene.light, 0));
    // Screen can only brighten, so the glow lifts dark areas without greying bright ones. The mode
    // is put back afterwards because the steps that follow rely on plain painting.
    painter.setCompositionMode(QPainter::CompositionMode_Screen);
    painter.fillRect(QRectF(0, 0, kSize, kSize), glow);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
}

// Faint seeded grain over everything, so the flat gradients read as painted.
void paintGrain(QPainter& painter, Dice& dice) {
    constexpr int kGrain = 256;
    QImage grain(kGrain, kGrain, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < kGrain; ++y) {
        auto* line = reinterpret_cast<QRgb*>(grain.scanLine(y));
        for (int x = 0; x < kGrain; ++x) {
            const int alpha = static_cast<int>(dice.between(0, 11));
            // In a premultiplied format no channel may exceed the alpha. So 0 is a black speck and
            // `alpha` itself a white one, both at most 11 of 255 strong.
            const int tone = dice.next() < 0.5 ? 0 : alpha; // premultiplied: dark or light speck
            line[x] = qRgba(tone, tone, tone, alpha);
        }
    }
    // The tile is fitted to the whole picture, so its own size need not match kArtSize.
    painter.drawImage(QRectF(0, 0, kSize, kSize), grain);
}

void paintVignette(QPainter& painter) {
    // Nothing darkens within half the radius, that is 0.375 of the side from a point slightly
    // above the middle. From there the black rises to 190 of 255 near the corners.
    QRadialGradient vignette(QPointF(kSize / 2, kSize * 0.46), kSize * 0.75);
    vignette.setColorAt(0.5, QColor(0, 0, 0, 0));
    vignette.setColorAt(1, QColor(0, 0, 0, 190));
    painter.fillRect(QRectF(0, 0, kSize, kSize), vignette);
}

// ---- the figure ----

struct FigureTones {
    QColor lit;     // the side toward the light
    QColor shade;   // the far side
    QColor outline; // the dark rim around it
    QColor rim;     // the rim light
};

// The figure lit and shaded: a dark outline, a two-tone fill from the light's side, an inner
// shadow on the far side and a rim of light on the near side.
void paintFigure(QPainter& painter, const QImage& mask, const QRectF& box, QPointF light, const FigureTones& tones,
                 double outlineWidth) {
    // The outline: the mask spread in a ring of offsets, then softened a touch.
    QImage outline = blankLayer();
    {
        const QImage dark = tinted(mask, tones.outline);
        QPainter layer(&outline);
        // Twelve copies, 30 degrees apart, each moved by `outlineWidth`, add up to a thickened
        // silhouette. Their filled inside does no harm, as the body is drawn over it.
        for (int i = 0; i < 12; ++i) {
            const double angle = i * 6.2831853 / 12;
            layer.drawImage(QPointF(std::cos(angle) * outlineWidth, std::sin(angle) * outlineWidth), dark);
        }
    }
    painter.drawImage(0, 0, blurred(outline, 1.5));

    // The body is put together on its own layer: the modes used below cut away or keep existing
    // pixels, and on the main painter they would eat into the background.
    QImage body = blankLayer();
    {
        QPainter layer(&body);
        const QPointF centre = box.center();
        // The gradient runs from the lit side to the far side. At 0.6 of the longer side it
        // reaches a little past the box, so the pure end colours are barely met inside the figure.
        const double reach = std::max(box.width(), box.height()) * 0.6;
        QLinearGradient fill(centre + light * reach, centre - light * reach);
        fill.setColorAt(0, tones.lit);
        fill.setColorAt(1, tones.shade);
        layer.fillRect(body.rect(), fill);
        // The fill covered the whole layer; DestinationIn keeps it only where the mask is.
        layer.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        layer.drawImage(0, 0, mask);
        // The inner shadow: the outside, pushed toward the light, blurred and kept inside.
        QImage outside(kArtSize, kArtSize, QImage::Format_ARGB32_Premultiplied);
        outside.fill(QColor(0, 0, 0, 255));
        {
            // Cutting the mask out of solid black leaves its inverse, everything that is not the
            // figure.
            QPainter cut(&outside);
            cut.setCompositionMode(QPainter::CompositionMode_DestinationOut);
            cut.drawImage(0, 0, mask);
        }
        // Moving that inverse toward the light pushes it over the figure's far edge, where it
        // becomes the shadow. With an outline of 5 and light from the left the move is about 10.3
        // pixels left and 3.7 up.
        QImage inner = blurred(shifted(outside, light * (outlineWidth * 2.2)), 5);
        {
            QPainter clip(&inner);
            clip.setCompositionMode(QPainter::CompositionMode_DestinationIn);
            clip.drawImage(0, 0, mask);
        }
        // SourceAtop paints only onto what the body already covers, so the shadow adds no coverage
        // outside the figure.
        layer.setCompositionMode(QPainter::CompositionMode_SourceAtop);
        layer.setOpacity(0.75);
        layer.drawImage(0, 0, inner);
        // The rim light: the edge that faces the light.
        QImage rim = mask;
        {
            // Taking away a copy moved from the light leaves a sliver on the edge that faces it,
            // about 6 pixels wide for an outline of 5.
            QPainter cut(&rim);
            cut.setCompositionMode(QPainter::CompositionMode_DestinationOut);
            cut.drawImage(-light * (outlineWidth * 1.2), mask);
        }
        layer.setOpacity(0.95);
        // Plus adds the rim's colour to what is there, so it shines even on the light fill, where
        // normal blending would merely tint.
        layer.setCompositionMode(QPainter::CompositionMode_Plus);
        layer.drawImage(0, 0, blurred(tinted(rim, tones.rim), 1.5));
    }
    painter.drawImage(0, 0, body);
}

// A small medallion with the emblem, high on the side away from the light; in from the edge, so
// a tall card face that crops the picture's sides still shows it whole.
void paintEmblem(QPainter& painter, const IconSet& icons, const std::string& emblem, QPointF light, const QColor& disc,
                 const QColor& ring, const QColor& figure, double radius) {
    // Only light from the right puts the medallion on the left. Light from straight above has x =
    // 0 and takes the right side, as light from the left does.
    const double x = light.x() > 0.1 ? kSize * 0.28 : kSize * 0.72;
    const QPointF centre(x, kSize * 0.24);
    QImage shadow = blankLayer();
    {
        QPainter layer(&shadow);
        layer.setRenderHint(QPainter::Antialiasing);
        layer.setPen(Qt::NoPen);
        layer.setBrush(QColor(0, 0, 0, 170));
        layer.drawEllipse(centre + QPointF(0, 5), radius + 4, radius + 4);
    }
    painter.drawImage(0, 0, blurred(shadow, 6));
    QRadialGradient face(centre - light * radius * 0.4, radius * 1.3);
    face.setColorAt(0, disc.lighter(150));
    face.setColorAt(1, disc.darker(150));
    // The ring grows with the medallion but is never thinner than 3 pixels: a radius of 52 gives
    // about 4.7.
    painter.setPen(QPen(ring, std::max(3.0, radius * 0.09)));
    painter.setBrush(face);
    painter.drawEllipse(centre, radius, radius);
    // The square's corners lie at 0.68 * 1.41, about 0.96 of the radius, so even an icon that
    // fills the square stays inside the disc.
    const QRectF inner(centre - QPointF(radius * 0.68, radius * 0.68), QSizeF(radius * 1.36, radius * 1.36));
    const QImage mask = placedIcon(icons, emblem, inner, false);
    QImage lit = blankLayer();
    {
        QPainter layer(&lit);
        QLinearGradient fill(inner.topLeft(), inner.bottomRight());
        fill.setColorAt(0, figure.lighter(130));
        fill.setColorAt(1, figure.darker(115));
        layer.fillRect(lit.rect(), fill);
        layer.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        layer.drawImage(0, 0, mask);
    }
    // The dark copy lies slightly down and to the right and has to come before the lit icon, which
    // covers all but its edge.
    painter.drawImage(1.5, 2.5, tinted(mask, QColor(0, 0, 0, 160)));
    painter.drawImage(0, 0, lit);
}

// `strength` from 0 to 1 scales the darkness: 0.6 gives an alpha of 126. The ellipse moves
// sideways against the light by up to about 24 pixels. It must be painted after the support the
// figure stands on and before the figure.
void paintGroundShadow(QPainter& painter, const QRectF& box, QPointF light, double strength) {
    QImage shadow = blankLayer();
    {
        QPainter layer(&shadow);
        layer.setRenderHint(QPainter::Antialiasing);
        layer.setPen(Qt::NoPen);
        layer.setBrush(QColor(0, 0, 0, static_cast<int>(210 * strength)));
        const double width = box.width() * 0.5 + 30;
        layer.drawEllipse(QPointF(box.center().x() - light.x() * 26, box.bottom() + 2), width, 20);
    }
    painter.drawImage(0, 0, blurred(shadow, 10));
}

// A squat stone plinth whose top lies at `top`.
void paintPlinth(QPainter& painter, double top, const QColor& stone, QPointF light) {
    const double cx = kSize / 2;
    const double half = 150;
    const double depth = 56;
    QImage shadow = blankLayer();
    {
        QPainter layer(&shadow);
        layer.setRenderHint(QPainter::Antialiasing);
        layer.setPen(Qt::NoPen);
        layer.setBrush(QColor(0, 0, 0, 190));
        layer.drawEllipse(QPointF(cx - light.x() * 20, top + depth + 14), half + 24, 22);
    }
    painter.drawImage(0, 0, blurred(shadow, 9));
    QPainterPath front;
    front.moveTo(cx - half, top);
    front.lineTo(cx - half, top + depth);
    // The arc starts at the left side and swings through the bottom to the right, so the block's
    // lower edge bulges 20 pixels below its depth and looks round like the cap.
    front.arcTo(QRectF(cx - half, top + depth - 20, half * 2, 40), 180, 180);
    front.lineTo(cx + half, top);
    front.closeSubpath();
    QLinearGradient side(cx - half, 0, cx + half, 0);
    // The bright stop goes to the side the light comes from; light from straight above counts as
    // right here.
    side.setColorAt(light.x() < 0 ? 0 : 1, stone.lighter(120));
    side.setColorAt(light.x() < 0 ? 1 : 0, stone.darker(210));
    painter.setPen(QPen(stone.darker(300), 2.5));
    painter.setBrush(side);
    painter.drawPath(front);
    QLinearGradient cap(0, top - 22, 0, top + 22);
    cap.setColorAt(0, stone.lighter(150));
    cap.setColorAt(1, stone);
    painter.setBrush(cap);
    // The cap is centred on `top` and comes after the front, so it hides the front's straight
    // upper edge. A figure whose foot is at `top` therefore stands in the middle of the cap, not
    // at its rim.
    painter.drawEllipse(QPointF(cx, top), half, 22);
    painter.setPen(QPen(stone.darker(170), 1.5));
    painter.drawLine(QPointF(cx - half + 6, top + depth * 0.55), QPointF(cx + half - 6, top + depth * 0.55));
}

// A cloth laid over a low table, falling in folds, with its hem at the foot.
void paintCloth(QPainter& painter, Dice& dice, double top, const QColor& cloth, const QColor& hem, QPointF light) {
    const double cx = kSize / 2;
    const double half = 170;
    QImage shadow = blankLayer();
    {
        QPainter layer(&shadow);
        layer.setRenderHint(QPainter::Antialiasing);
        layer.setPen(Qt::NoPen);
        layer.setBrush(QColor(0, 0, 0, 180));
        layer.drawEllipse(QPointF(cx - light.x() * 18, top + 92), half + 30, 20);
    }
    painter.drawImage(0, 0, blurred(shadow, 9));
    QPainterPath drape;
    // The cloth begins 18 pixels above `top`, so an object whose foot is at `top` rests on it
    // instead of hanging at its edge.
    drape.moveTo(cx - half + 20, top - 18);
    drape.lineTo(cx + half - 20, top - 18);
    drape.lineTo(cx + half, top + 70);
    const int folds = 6;
    // The path has arrived at the right corner, so the hem is walked from right to left. Folds are
    // about 57 pixels apart, and the control point lies midway between two of them and lower,
    // which makes the cloth sag. The random sag is drawn once per step.
    for (int i = folds; i >= 0; --i) {
        const double x = cx - half + 2 * half * i / folds;
        drape.quadTo(x + half / folds, top + 96 + dice.between(-4, 6), x, top + 80);
    }
    drape.closeSubpath();
    QLinearGradient fill(cx - half, 0, cx + half, 0);
    // Thirteen stops alternate light and dark to suggest the folds. On top of that comes a factor
    // from 90 percent on the far side to 120 percent on the side of the light; lighter() with less
    // than 100 darkens.
    for (int i = 0; i <= folds * 2; ++i) {
        const double t = static_cast<double>(i) / (folds * 2);
        const double sideLight = light.x() < 0 ? 1 - t : t;
        fill.setColorAt(
            t, (i % 2 == 0 ? cloth.lighter(105) : cloth.darker(135)).lighter(90 + static_cast<int>(30 * sideLight)));
    }
    painter.setPen(QPen(cloth.darker(260), 2));
    painter.setBrush(fill);
    painter.drawPath(drape);
    painter.setPen(QPen(hem, 4));
    painter.drawLine(QPointF(cx - half + 22, top - 14), QPointF(cx + half - 22, top - 14));
    painter.setPen(QPen(hem, 3));
    painter.setBrush(Qt::NoBrush);
    QPainterPath fringe;
    fringe.moveTo(cx - half, top + 76);
    for (int i = 0; i <= folds; ++i) {
        const double x = cx - half + 2 * half * i / folds;
        fringe.lineTo(x, top + 82);
    }
    painter.drawPath(fringe);
}

// The glow around a spell and the motes that drift off it.
void paintSpellGlow(QPainter& painter, Dice& dice, const QImage& mask, const QRectF& box, const QColor& glow) {
    QRadialGradient halo(box.center(), std::max(box.width(), box.height()) * 0.75);
    halo.setColorAt(0, withAlpha(glow, 190));
    halo.setColorAt(1, withAlpha(glow, 0));
    // Screen suits the broad halo, while Plus below lets the three blurred copies of the icon
    // build up: two wide ones for the spread and a tight one for the core.
    painter.setCompositionMode(QPainter::CompositionMode_Screen);
    painter.fillRect(QRectF(0, 0, kSize, kSize), halo);
    painter.setCompositionMode(QPainter::CompositionMode_Plus);
    const QImage bright = tinted(mask, glow);
    painter.drawImage(0, 0, blurred(bright, 24));
    painter.drawImage(0, 0, blurred(bright, 24));
    painter.drawImage(0, 0, blurred(bright, 8));
    // The motes, and the figure painted after this, need normal blending again.
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.setPen(Qt::NoPen);
    for (int i = 0; i < 46; ++i) {
        const double angle = dice.between(0, 6.2831853);
        // The distance follows the box's longer side, so a large spell scatters its motes wider.
        // From 0.35 outward, some begin behind the figure and the rest drift clear of it.
        const double distance = std::max(box.width(), box.height()) * dice.between(0.35, 0.8);
        const QPointF at = box.center() + QPointF(std::cos(angle) * distance, std::sin(angle) * distance * 0.9);
        const double r = dice.between(2, 7);
        QRadialGradient mote(at, r);
        mote.setColorAt(0, withAlpha(mix(glow, Qt::white, 0.6), 240));
        mote.setColorAt(1, withAlpha(glow, 0));
        painter.setBrush(mote);
        painter.drawEllipse(at, r, r);
    }
}

Scene sceneFor(const QColor& karma, const QColor& palette, const QColor& accent, const std::string& light) {
    Scene scene;
    // The colours lend the hue while the fixed values set the brightness: ground 0.17, top 0.3,
    // horizon 0.7, light 1.0. That order holds for any input, so the horizon glows against a dark
    // foreground whatever the palette.
    const QColor base = mix(karma, palette, 0.55);
    scene.top = atValue(base, 0.3, 0.8);
    scene.horizon = atValue(mix(palette, Qt::white, 0.15), 0.7, 0.55);
    scene.ground = atValue(mix(karma, palette, 0.35), 0.17, 0.65);
    scene.light = atValue(mix(palette, Qt::white, 0.45), 1.0, 0.35);
    scene.accent = accent;
    // The light may sit outside the picture. From the left it lies at about -0.08 of the width and
    // 0.29 of the height, so only part of its glow is seen.
    scene.lightAt = QPointF(kSize / 2, kSize / 2) + lightVector(light) * (kSize * 0.62);
    return scene;
}

} // namespace

// The 32-bit FNV-1a hash, which relies on unsigned arithmetic wrapping around. Reading the bytes
// as unsigned keeps non-ASCII letters the same whether or not plain char is signed. A change here
// would reseed all the pictures.
std::uint32_t seedOf(const std::string& text) {
    std::uint32_t hash = 2166136261u;
    for (const unsigned char c : text) {
        hash = (hash ^ c) * 16777619u;
    }
    return hash;
}

QColor paletteColor(const std::string& palette) {
    const auto found = palettes().find(palette);
    // An unknown word gives a neutral grey instead of an error.
    return QColor::fromRgba(found != palettes().end() ? found->second : 0xFF9E9E9E);
}

// Returns the first problem as a line of text, or nothing when the words are fine. The icon and
// emblem names are not looked at here.
std::optional<std::string> checkHints(const ArtSpec& spec, bool portrait) {
    const auto listed = [](const std::vector<std::string>& words) {
        std::string out;
        for (const auto& word : words) {
            out += (out.empty() ? "" : ", ") + word;
        }
        return out;
    };
    // Portraits skip this test because paintPortraitArt takes its colours as arguments and never
    // reads spec.palette.
    if (!portrait && !palettes().contains(spec.palette)) {
        std::vector<std::string> words;
        for (const auto& [word, colour] : palettes()) {
            words.push_back(word);
        }
        return "palette \"" + spec.palette + "\" is none of " + listed(words);
    }
    if (std::find(kBackgrounds.begin(), kBackgrounds.end(), spec.background) == kBackgrounds.end()) {
        return "background \"" + spec.background + "\" is none of " + listed(kBackgrounds);
    }
    if (std::find(kLights.begin(), kLights.end(), spec.light) == kLights.end()) {
        return "light \"" + spec.light + "\" is none of " + listed(kLights);
    }
    return std::nullopt;
}

QImage paintCardArt(const CardLook& look, const ArtSpec& spec, const IconSet& icons) {
    Dice dice(seedOf(look.id));
    const QColor palette = paletteColor(spec.palette);
    const QPointF light = lightVector(spec.light);
    const Scene scene = sceneFor(look.karma, palette, look.accent, spec.light);

    // The image starts with undefined pixels; paintBackground comes first and fills them all.
    QImage image(kArtSize, kArtSize, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    paintBackground(painter, dice, scene, spec.background);

    // Where the figure stands and how large it is, by what the card is.
    QRectF target;
    bool standing = true;
    // The lower edges leave room for what goes underneath: a creature's foot may come down to 0.89
    // of the height, while plinth and cloth objects stop at 0.73 and 0.74. A spell floats, so it
    // is centred instead of standing.
    switch (look.kind) {
    case FigureKind::creature:
        target = QRectF(kSize * 0.15, kSize * 0.17, kSize * 0.7, kSize * 0.72);
        break;
    case FigureKind::spell:
        target = QRectF(kSize * 0.19, kSize * 0.19, kSize * 0.62, kSize * 0.62);
        standing = false;
        break;
    case FigureKind::plinth:
        target = QRectF(kSize * 0.22, kSize * 0.16, kSize * 0.56, kSize * 0.57);
        break;
    case FigureKind::cloth:
        target = QRectF(kSize * 0.21, kSize * 0.18, kSize * 0.58, kSize * 0.56);
        break;
    }
    QRectF placed;
    // From here on `placed`, the box the icon really takes, guides the props, not the target,
    // which a narrow or flat icon does not fill.
    const QImage mask = placedIcon(icons, spec.icon, target, standing, &placed);

    const QColor stone = atValue(mix(look.karma, QColor(0x9E, 0x9E, 0x9E), 0.6), 0.55, 0.25);
    // The support goes down first and the shadow after it, so that the shadow falls on the plinth
    // or cloth. It is weaker there than on open ground.
    if (look.kind == FigureKind::creature) {
        paintGroundShadow(painter, placed, light, 1.0);
    } else if (look.kind == FigureKind::plinth) {
        paintPlinth(painter, placed.bottom(), stone, light);
        paintGroundShadow(painter, placed, light, 0.6);
    } else if (look.kind == FigureKind::cloth) {
        paintCloth(painter, dice, placed.bottom(), atValue(mix(look.karma, palette, 0.35), 0.5, 0.7),
                   atValue(palette, 0.95, 0.6), light);
        paintGroundShadow(painter, placed, light, 0.5);
    } else {
        paintSpellGlow(painter, dice, mask, placed, atValue(mix(palette, look.accent, 0.25), 1.0, 0.6));
    }

    FigureTones tones;
    // Fixed values keep the figure readable on any palette: the lit side at full brightness, the
    // shade at 0.55 and the outline nearly black at 0.08. Only the hues come from the card.
    tones.lit = atValue(mix(palette, Qt::white, 0.6), 1.0, 0.22);
    tones.shade = atValue(mix(palette, look.karma, 0.35), 0.55, 0.7);
    tones.outline = atValue(look.karma, 0.08, 0.8);
    tones.rim = atValue(look.accent, 1.0, 0.5);
    paintFigure(painter, mask, placed, light, tones, 5);

    if (!spec.emblem.empty()) {
        paintEmblem(painter, icons, spec.emblem, light, atValue(mix(look.karma, palette, 0.3), 0.3, 0.7),
                    atValue(look.accent, 0.95), atValue(mix(palette, Qt::white, 0.3), 1.0, 0.4), 52);
    }
    // Grain and vignette go over the finished picture, emblem included, to tie its parts together.
    paintGrain(painter, dice);
    paintVignette(painter);
    // The painter has to let go of the image before it is converted. The picture is opaque by now,
    // so dropping the alpha channel loses nothing.
    painter.end();
    return image.convertToFormat(QImage::Format_RGB32);
}

QImage paintPortraitArt(const std::string& id, const ArtSpec& spec, QColor primary, QColor secondary, QColor accent,
                        const IconSet& icons) {
    // The prefix gives a portrait a different seed from a card with the same id.
    Dice dice(seedOf("portrait:" + id));
    const QPointF light = lightVector(spec.light);
    Scene scene = sceneFor(secondary, primary, accent, spec.light);
    // Replaces the light sceneFor derived from the primary colour with one from the accent. It
    // must happen before paintBackground, which reads it.
    scene.light = atValue(mix(accent, Qt::white, 0.2), 1.0, 0.4);

    QImage image(kArtSize, kArtSize, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    paintBackground(painter, dice, scene, spec.background);

    // A halo behind the head and the shoulders of a cloak at the foot, in the character's colours.
    QRadialGradient halo(QPointF(kSize / 2, kSize * 0.4), kSize * 0.42);
    halo.setColorAt(0, withAlpha(accent, 150));
    halo.setColorAt(0.7, withAlpha(primary, 70));
    halo.setColorAt(1, withAlpha(primary, 0));
    painter.setPen(Qt::NoPen);
    painter.setBrush(halo);
    painter.drawEllipse(QPointF(kSize / 2, kSize * 0.4), kSize * 0.42, kSize * 0.42);

    // The shoulders: a cloak across the foot with a collar of the accent colour, the figure rising
    // from it.
    QPainterPath shoulders;
    // The cloak runs 4 pixels past both sides, so the vertical strokes of its 5 pixel outline fall
    // outside the picture.
    shoulders.moveTo(-4, kSize);
    shoulders.lineTo(-4, kSize * 0.9);
    shoulders.cubicTo(kSize * 0.16, kSize * 0.8, kSize * 0.34, kSize * 0.78, kSize * 0.5, kSize * 0.78);
    shoulders.cubicTo(kSize * 0.66, kSize * 0.78, kSize * 0.84, kSize * 0.8, kSize + 4, kSize * 0.9);
    shoulders.lineTo(kSize + 4, kSize);
    shoulders.closeSubpath();
    QLinearGradient cloak(kSize * 0.5 + light.x() * kSize * 0.5, 0, kSize * 0.5 - light.x() * kSize * 0.5, 0);
    cloak.setColorAt(0, atValue(primary, 0.75));
    cloak.setColorAt(1, atValue(primary, 0.28));
    painter.setPen(QPen(atValue(primary, 0.12), 5));
    painter.setBrush(cloak);
    painter.drawPath(shoulders);
    painter.setPen(QPen(atValue(accent, 0.95), 7, Qt::SolidLine, Qt::RoundCap));
    painter.setBrush(Qt::NoBrush);
    QPainterPath collar;
    collar.moveTo(kSize * 0.08, kSize * 0.9);
    collar.cubicTo(kSize * 0.24, kSize * 0.82, kSize * 0.38, kSize * 0.81, kSize * 0.5, kSize * 0.81);
    collar.cubicTo(kSize * 0.62, kSize * 0.81, kSize * 0.76, kSize * 0.82, kSize * 0.92, kSize * 0.9);
    painter.drawPath(collar);

    // The figure's foot may come down to 0.86 of the height, below the cloak's upper edge at 0.78
    // in the middle, and it is painted over the cloak.
    QRectF placed;
    const QImage mask =
        placedIcon(icons, spec.icon, QRectF(kSize * 0.17, kSize * 0.12, kSize * 0.66, kSize * 0.74), true, &placed);
    paintGroundShadow(painter, placed, light, 0.5);
    FigureTones tones;
    tones.lit = atValue(mix(accent, primary, 0.25), 1.0, 0.3);
    tones.shade = atValue(mix(primary, secondary, 0.3), 0.45, 0.75);
    tones.outline = atValue(primary, 0.08, 0.8);
    tones.rim = atValue(accent, 1.0, 0.5);
    // The thicker outline of 6 also widens the inner shadow's move to about 13 pixels and the rim
    // to about 7, since both scale with it.
    paintFigure(painter, mask, placed, light, tones, 6);
    if (!spec.emblem.empty()) {
        paintEmblem(painter, icons, spec.emblem, light, atValue(primary, 0.35, 0.7), atValue(accent, 0.95),
                    atValue(mix(secondary, Qt::white, 0.4), 1.0, 0.4), 54);
    }
    paintGrain(painter, dice);
    paintVignette(painter);
    painter.end();
    return image.convertToFormat(QImage::Format_RGB32);
}

} // namespace zd::art
