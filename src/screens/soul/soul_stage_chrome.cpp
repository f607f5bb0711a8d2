/*
 * Paints a theatre stage around the arena in two independent passes: paintBehind draws sky, floor,
 * audience, curtains, beams and valance, and paintFront the gilded lip with its footlights. The
 * mode's name picks a dressing from one colour table and a suit outline for the emblem. Parts that
 * depend on neither pulse nor time are kept as images under a key of size, pixel ratio, arena,
 * mode and fade, and at rest these are composed further into two images with the stars drawn
 * between them. _ensureHouse must run before the layers are built, and the layers before the
 * resting images, since each step uses the results of the one before.
 */
#include "screens/soul/soul_stage_chrome.h"

#include "platform/random.h"

#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>

#include <algorithm>
#include <array>
#include <cmath>

namespace zd {

namespace {

// The four dressings and the colours every mode shares, in one table.
struct StageColors {
    // The dressings come first and the shared colours after them; kStageColors is filled by
    // position and depends on this order.
    SoulSuitDressing spade;
    SoulSuitDressing diamond;
    SoulSuitDressing club;
    SoulSuitDressing heart;
    uint32_t curtainRed;
    uint32_t curtainShadow;
    uint32_t goldTrim;
    uint32_t floorBack;
    uint32_t floorFront;
    uint32_t house;
    uint32_t lipShadow;
};

// Rows are matched to the fields by position: spade, diamond, club, heart, then the shared
// colours. Swapping two colours still compiles and silently changes the stage.
constexpr StageColors kStageColors{
    {0xFF7FA6D8, 0xFF05080F, 0xFF101A2B, 0xFF8FB6E8, SoulStarStyle::still},
    {0xFF9BE7FF, 0xFF04101A, 0xFF0A2436, 0xFF7FDBFF, SoulStarStyle::streak},
    {0xFFFF9CE0, 0xFF16051F, 0xFF350B3A, 0xFFC9A4FF, SoulStarStyle::pulse},
    {0xFFFFC46B, 0xFF15071B, 0xFF2A1030, 0xFFFF7591, SoulStarStyle::drift},
    0xFF7A1F3D,
    0xFF3E0B1E,
    0xFFE8C97A,
    0xFF2A1B33,
    0xFF4A3357,
    0xFF120A16,
    0xFF6B5326,
};

// The colour with its alpha replaced (never multiplied) by the opacity.
QColor chromeTint(uint32_t argb, double opacity) {
    QColor color = QColor::fromRgba(argb);
    color.setAlphaF(static_cast<float>(std::clamp(opacity, 0.0, 1.0)));
    return color;
}

// The radius is in logical pixels, row is 0 to 2 counted downward from the deck, and x is a
// fraction of the window's width, so the audience spreads with the window without being rebuilt.
struct StageAudienceHead {
    double r;
    double row;
    double x;
};

// Opacity and radius, then the position as fractions of the window's width and the sky's height.
struct SkyStar {
    double a;
    double r;
    double x;
    double y;
};

// Built once for the program's run, so no generator runs while painting.
const std::array<StageAudienceHead, 66>& audienceHeads() {
    static const std::array<StageAudienceHead, 66> heads = [] {
        std::array<StageAudienceHead, 66> out{};
        // A fixed seed seats the same audience on each run. The 3 rows of 22 heads fill the 66
        // places of the array exactly.
        SeededRandom random(773);
        std::size_t k = 0;
        for (int row = 0; row < 3; ++row) {
            for (int j = 0; j < 22; ++j) {
                // The random shift is below 0.7 of a seat, so heads in a row keep their order and
                // at least 0.3 of a seat between their centres.
                const double x = (j + 0.7 * random.nextDouble()) / 22;
                const double r = 9 + 4 * random.nextDouble();
                out[k++] = {r, static_cast<double>(row), x};
            }
        }
        return out;
    }();
    return heads;
}

const std::array<SkyStar, 60>& skyStars() {
    static const std::array<SkyStar, 60> all = [] {
        std::array<SkyStar, 60> out{};
        SeededRandom random(20260805);
        for (SkyStar& star : out) {
            // u1 sets both opacity and radius, so larger stars are also brighter: u1 = 0.5 gives
            // opacity 0.27 and radius 1.35. The draws are taken one by one because their order
            // decides the whole sky.
            const double u1 = random.nextDouble();
            const double u2 = random.nextDouble();
            const double u3 = random.nextDouble();
            star = {0.1 + 0.34 * u1, 0.6 + 1.5 * u1, u2, u3};
        }
        return out;
    }();
    return all;
}

// The layer made a transparent image of that size in device pixels of the ratio. A layer of that
// size already keeps its pixels, cleared: while the fade-in builds the layers anew every frame, a
// new window-sized image each time would cost its memory's mapping and first touch each time.
void chromeLayer(QImage& image, QSizeF logical, qreal ratio) {
    // At least one pixel each way, because a QPainter cannot paint on an empty image.
    const QSize pixels = (logical * ratio).toSize().expandedTo(QSize(1, 1));
    if (image.size() != pixels || image.format() != QImage::Format_ARGB32_Premultiplied) {
        image = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    }
    // With the ratio set, painters on the image work in logical units, the same ones the window's
    // painter uses.
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
}

// Leaves the pen off and the brush set on the painter; _paintTassel relies on this for the shape
// it draws next.
void chromeDisc(QPainter& painter, QPointF centre, double radius, const QBrush& brush) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(brush);
    painter.drawEllipse(centre, radius, radius);
}

void chromeLine(QPainter& painter, QPointF a, QPointF b, const QColor& color, double width,
                Qt::PenCapStyle cap = Qt::FlatCap) {
    painter.setPen(QPen(color, width, Qt::SolidLine, cap));
    painter.drawLine(a, b);
}

} // namespace

// An unknown mode gets the heart's dressing. The reference points into the constant table, so it
// stays valid for the whole run.
const SoulSuitDressing& SoulSuitDressing::forMode(std::string_view mode) {
    if (mode == "spade") {
        return kStageColors.spade;
    }
    if (mode == "diamond") {
        return kStageColors.diamond;
    }
    if (mode == "club") {
        return kStageColors.club;
    }
    return kStageColors.heart;
}

// The sides follow the window and the top and bottom follow the arena. In a window 1000 wide with
// an arena from y = 200 to 600, the deck spans x = 170 to 830 and y = 200 to 620. A wide arena can
// therefore reach beyond the deck's sides.
QRectF SoulStageChrome::deckRect(QSizeF size, const QRectF& arena) {
    return QRectF(QPointF(0.17 * size.width(), arena.top()),
                  QPointF(0.83 * size.width(), arena.bottom() + 0.05 * arena.height()));
}

// The point where the floor's seams meet, well above the arena: for an arena from y = 200 to 600
// it lies at y = -300.
QPointF SoulStageChrome::_vanishing(const QRectF& arena) {
    return {arena.center().x(), arena.top() - 1.25 * arena.height()};
}

// Draws from back to front, and the order carries the picture: the curtains cover the floor's
// sides, the beams fall over the curtains, and the valance hides the beams' upper ends. The direct
// path, the layered path and _ensureStill must all keep the same order, or the stage would change
// when drawing switches between them.
void SoulStageChrome::paintBehind(QPainter& painter, QSizeF size, const QRectF& arena, std::string_view mode,
                                  double fade, double pulse, double time) {
    // A stage that is nearly invisible or an arena without real extent is skipped before anything
    // is built for it.
    if (fade <= 0.01 || arena.width() <= 2 || arena.height() <= 2) {
        return;
    }
    // Comes first because the wings, the beams, the valance and the valance layer's height all
    // read the depth computed here.
    _ensureHouse(size);
    const SoulSuitDressing& dressing = SoulSuitDressing::forMode(mode);
    const QRectF deck = deckRect(size, arena);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    if (!m_useLayers) {
        _paintBackdrop(painter, size, arena, dressing, mode, pulse, time);
        _paintFloorBase(painter, deck, arena);
        _paintFloor(painter, deck, arena, dressing, pulse);
        _paintHouse(painter, size, deck, fade);
        _paintWings(painter, size, deck, arena, dressing, fade);
        _paintBeams(painter, arena, dressing, pulse);
        _paintValance(painter, size, fade);
        painter.restore();
        return;
    }
    _ensureLayers(painter, size, deck, arena, mode, dressing, fade);
    // The frame that builds the layers still draws them one by one. If the next frame has the same
    // key and no pulse, it composes the resting images, and later ones copy them.
    if (pulse == 0 && (m_stillBuilt || m_layersReused)) {
        // Outside the club's beats nothing but the stars moves: the stage is two kept images with
        // the stars between them. (While the fade-in changes the layers every frame, they are not
        // worth composing.)
        _ensureStill(size, deck, arena, dressing);
        // Without room above the arena there is no sky, and _ensureStill has not made this image
        // either.
        if (arena.top() > 0) {
            painter.drawImage(QPointF(0, 0), m_stillSky);
        }
        _paintStars(painter, size, arena, dressing, pulse, time);
        painter.drawImage(QPointF(0, 0), m_stillFront);
        painter.restore();
        return;
    }
    _paintBackdrop(painter, size, arena, dressing, mode, pulse, time);
    painter.drawImage(m_floorCorner, m_floorBase);
    _paintFloor(painter, deck, arena, dressing, pulse);
    painter.drawImage(QPointF(0, 0), m_houseAndWings);
    _paintBeams(painter, arena, dressing, pulse);
    painter.drawImage(QPointF(0, 0), m_valanceLayer);
    painter.restore();
}

// Rebuilds the kept images when the key differs from the last one. Pulse and time are left out of
// the key because nothing drawn here depends on them; whatever else gets drawn into a layer must
// have its inputs in the key, or the old picture stays on screen.
void SoulStageChrome::_ensureLayers(const QPainter& painter, QSizeF size, const QRectF& deck, const QRectF& arena,
                                    std::string_view mode, const SoulSuitDressing& dressing, double fade) {
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    LayerKey key{size, ratio, arena, std::string(mode), fade};
    m_layersReused = m_layerKey == key;
    if (m_layersReused) {
        return;
    }
    m_layerKey = std::move(key);
    ++m_layerBuilds;
    // The resting images are composed from these layers, so they go out of date with them.
    m_stillBuilt = false;
    const auto layer = [ratio](QImage& image, QSizeF logical) { chromeLayer(image, logical, ratio); };
    if (arena.top() > 0) {
        // Rounded up so that a fractional arena top still gets its last, partly covered row, and
        // never taller than the window.
        layer(m_skyLayer, QSizeF(size.width(), std::min(size.height(), std::ceil(arena.top()))));
        QPainter layerPainter(&m_skyLayer);
        _paintSky(layerPainter, size, arena, dressing);
        // The centre and scale must match the direct drawing in _paintSkyAndEmblem. With the
        // arena's top at 200 the emblem is centred at y = 104 with a scale of 60.
        const QPainterPath emblem = suitPath(mode, {arena.center().x(), 0.52 * arena.top()}, 0.3 * arena.top());
        const QRectF bounds = emblem.boundingRect();
        // Moved to a whole device pixel and one further out, to leave room for the antialiased
        // rim. At ratio 2 a left edge of 100.3 is device pixel 200.6, so the corner is 199, or
        // 99.5 in logical units. Starting on a whole pixel lets the image be copied without being
        // resampled.
        m_emblemCorner = QPointF(std::floor(bounds.left() * ratio) - 1, std::floor(bounds.top() * ratio) - 1) / ratio;
        layer(m_emblemLayer, QSizeF(bounds.right() - m_emblemCorner.x() + 2 / ratio,
                                    bounds.bottom() - m_emblemCorner.y() + 2 / ratio));
        QPainter emblemPainter(&m_emblemLayer);
        emblemPainter.setRenderHint(QPainter::Antialiasing, true);
        // Shifts the origin so the outline, given in window coordinates, lands inside the small
        // image.
        emblemPainter.translate(-m_emblemCorner);
        emblemPainter.fillPath(emblem, chromeTint(dressing.emblem, 1));
    }
    // The floor's boards, from the whole device pixel at the deck's corner.
    m_floorCorner = QPointF(std::floor(deck.left() * ratio), std::floor(deck.top() * ratio)) / ratio;
    // The extra device pixel takes in the deck's right and bottom edges when they fall within a
    // pixel.
    layer(m_floorBase,
          QSizeF(deck.right() - m_floorCorner.x(), deck.bottom() - m_floorCorner.y()) + QSizeF(1 / ratio, 1 / ratio));
    {
        QPainter layerPainter(&m_floorBase);
        layerPainter.setRenderHint(QPainter::Antialiasing, true);
        layerPainter.translate(-m_floorCorner);
        _paintFloorBase(layerPainter, deck, arena);
    }
    // House and wings share one image because nothing that moves is drawn between them.
    layer(m_houseAndWings, size);
    {
        QPainter layerPainter(&m_houseAndWings);
        layerPainter.setRenderHint(QPainter::Antialiasing, true);
        _paintHouse(layerPainter, size, deck, fade);
        _paintWings(layerPainter, size, deck, arena, dressing, fade);
    }
    // The valance with its tassels hangs no lower than 1.35 d and a tassel's length.
    layer(m_valanceLayer, QSizeF(size.width(), std::min(size.height(), 1.35 * _valanceDepth + 14)));
    {
        QPainter layerPainter(&m_valanceLayer);
        layerPainter.setRenderHint(QPainter::Antialiasing, true);
        _paintValance(layerPainter, size, fade);
    }
}

// Composes the two resting images once per set of layers; _ensureLayers must have run for the
// current key, as its images are the source.
void SoulStageChrome::_ensureStill(QSizeF size, const QRectF& deck, const QRectF& arena,
                                   const SoulSuitDressing& dressing) {
    if (m_stillBuilt) {
        return;
    }
    m_stillBuilt = true;
    const qreal ratio = m_layerKey ? m_layerKey->pixelRatio : 1.0;
    // Everything beneath the stars, at rest: the sky with the emblem at its resting opacity.
    if (arena.top() > 0) {
        // A deep copy, so the emblem is added to the resting sky alone. Pulsing frames need the
        // sky layer without it, because they copy the emblem at a changing opacity.
        m_stillSky = m_skyLayer.copy();
        QPainter sky(&m_stillSky);
        // Equal to the opacity _paintSkyAndEmblem gives at pulse 0; if the two differed, the
        // emblem would jump when a beat begins or ends.
        sky.setOpacity(0.07);
        sky.drawImage(m_emblemCorner, m_emblemLayer);
    }
    // And everything above them, in the order the moving frames draw it.
    chromeLayer(m_stillFront, size, ratio);
    QPainter front(&m_stillFront);
    front.setRenderHint(QPainter::Antialiasing, true);
    _paintGlow(front, size, arena, dressing, 0);
    front.drawImage(m_floorCorner, m_floorBase);
    _paintFloor(front, deck, arena, dressing, 0);
    front.drawImage(QPointF(0, 0), m_houseAndWings);
    _paintBeams(front, arena, dressing, 0);
    front.drawImage(QPointF(0, 0), m_valanceLayer);
}

// Depends on the window's size alone, so a moving arena or a changing fade does not rebuild the
// valance's outline. A height of 1000 gives a depth of 85.
void SoulStageChrome::_ensureHouse(QSizeF size) {
    if (_size && *_size == size) {
        return;
    }
    _size = size;
    _valanceDepth = 0.085 * size.height();
    _buildValance(size);
}

void SoulStageChrome::_buildValance(QSizeF size) {
    const double w = size.width();
    const double d = _valanceDepth;
    QPainterPath path;
    path.moveTo(0, 0);
    path.lineTo(w, 0);
    path.lineTo(w, 0.45 * d);
    // Nine swags from right to left, each a curve between points at 0.45 d. The control point at
    // 1.35 d is not reached: the curve's lowest point is halfway, at 0.9 d, which is 76.5 for d =
    // 85.
    for (int n = 8; n >= 0; --n) {
        path.quadTo(n * w / 9 + w / 18, 1.35 * d, n * w / 9, 0.45 * d);
    }
    path.closeSubpath();
    _valancePath = path;
    ++m_valanceBuilds;
}

void SoulStageChrome::_paintSky(QPainter& painter, QSizeF size, const QRectF& arena, const SoulSuitDressing& dressing) {
    const double skyHeight = arena.top();
    QLinearGradient gradient(0, 0, 0, skyHeight);
    gradient.setColorAt(0, QColor::fromRgba(dressing.skyTop));
    gradient.setColorAt(1, QColor::fromRgba(dressing.skyBottom));
    painter.fillRect(QRectF(0, 0, size.width(), skyHeight), gradient);
}

void SoulStageChrome::_paintBackdrop(QPainter& painter, QSizeF size, const QRectF& arena,
                                     const SoulSuitDressing& dressing, std::string_view mode, double pulse,
                                     double time) const {
    _paintSkyAndEmblem(painter, size, arena, dressing, mode, pulse);
    _paintStars(painter, size, arena, dressing, pulse, time);
    _paintGlow(painter, size, arena, dressing, pulse);
}

void SoulStageChrome::_paintSkyAndEmblem(QPainter& painter, QSizeF size, const QRectF& arena,
                                         const SoulSuitDressing& dressing, std::string_view mode, double pulse) const {
    if (arena.top() <= 0) {
        return;
    }
    painter.save();
    painter.setClipRect(QRectF(0, 0, size.width(), arena.top()));
    // The sky's shading and the emblem's outline are kept in images (_ensureLayers); the emblem's
    // image is in its colour at full strength and is copied at the opacity the pulse gives it.
    const double before = painter.opacity();
    // Runs from 0.07 at rest to 0.12 at a full pulse.
    const double emblemOpacity = std::clamp(0.07 + 0.05 * pulse, 0.0, 1.0);
    if (m_useLayers) {
        painter.drawImage(QPointF(0, 0), m_skyLayer);
        // setOpacity replaces the painter's value, so the caller's opacity is multiplied in by
        // hand.
        painter.setOpacity(before * emblemOpacity);
        painter.drawImage(m_emblemCorner, m_emblemLayer);
    } else {
        _paintSky(painter, size, arena, dressing);
        painter.setOpacity(before * emblemOpacity);
        painter.fillPath(suitPath(mode, {arena.center().x(), 0.52 * arena.top()}, 0.3 * arena.top()),
                         chromeTint(dressing.emblem, 1));
    }
    painter.restore();
}

void SoulStageChrome::_paintStars(QPainter& painter, QSizeF size, const QRectF& arena, const SoulSuitDressing& dressing,
                                  double pulse, double time) {
    const double skyHeight = arena.top();
    if (skyHeight <= 0) {
        return;
    }
    const double w = size.width();
    painter.save();
    painter.setClipRect(QRectF(0, 0, w, skyHeight));
    // The track is 200 wider than the window and is shifted left by 100 below. The longest streak
    // is just over 72, so a streak has wholly left the window before it wraps to the other side.
    const double span = w + 200;
    for (const SkyStar& star : skyStars()) {
        const double y = star.y * skyHeight;
        // Only this style reads the time. Larger stars travel faster: a radius of 0.6 moves 420
        // per unit of time, a radius of 1.6 moves 840.
        if (dressing.starStyle == SoulStarStyle::streak) {
            // A true modulo: the travel is negative, and the streak must wrap into [0, span).
            double x = std::fmod(star.x * span - 420 * time * (0.4 + star.r), span);
            if (x < 0) {
                x += span;
            }
            x -= 100;
            chromeLine(painter, {x, y}, {x + 26 + 22 * star.r, y}, chromeTint(0xFFFFFFFF, 0.9 * star.a), 0.9 * star.r);
            continue;
        }
        double opacity = star.a;
        if (dressing.starStyle == SoulStarStyle::pulse) {
            // From 0.65 of the star's opacity at rest to 1.55 of it at a full pulse: 0.4 becomes
            // 0.26 and then 0.62.
            opacity = std::clamp(star.a * (0.65 + 0.9 * pulse), 0.0, 1.0);
        } else if (dressing.starStyle == SoulStarStyle::still) {
            opacity = 0.65 * star.a;
        }
        chromeDisc(painter, {star.x * w, y}, star.r, chromeTint(0xFFFFFFFF, opacity));
    }
    painter.restore();
}

void SoulStageChrome::_paintGlow(QPainter& painter, QSizeF size, const QRectF& arena, const SoulSuitDressing& dressing,
                                 double pulse) {
    const double glowRadius = 0.55 * arena.width();
    // The glow lies above the arena, so it needs a sky to fall on and a radius greater than zero
    // for its gradient.
    if (arena.top() <= 0 || glowRadius <= 0) {
        return;
    }
    painter.save();
    // The disc is centred on the arena's top edge and the clip keeps its upper half, so the glow
    // seems to rise from behind the floor.
    painter.setClipRect(QRectF(0, 0, size.width(), arena.top()));
    const QPointF glowCentre(arena.center().x(), arena.top());
    QRadialGradient glow(glowCentre, glowRadius);
    glow.setColorAt(0, chromeTint(dressing.emblem, 0.3 + 0.16 * pulse));
    glow.setColorAt(1, chromeTint(dressing.emblem, 0));
    chromeDisc(painter, glowCentre, glowRadius, glow);
    painter.restore();
}

// The part of the floor that ignores pulse and dressing, kept apart from _paintFloor so that it
// can be an image.
void SoulStageChrome::_paintFloorBase(QPainter& painter, const QRectF& deck, const QRectF& arena) {
    painter.save();
    // The seams run on to the vanishing point far above the deck; the clip ends them at its top
    // edge.
    painter.setClipRect(deck);
    QLinearGradient ground(0, deck.top(), 0, deck.bottom());
    ground.setColorAt(0, QColor::fromRgba(kStageColors.floorBack));
    ground.setColorAt(1, QColor::fromRgba(kStageColors.floorFront));
    painter.fillRect(deck, ground);

    const QPointF vanishing = _vanishing(arena);
    const QColor seam = chromeTint(0xFF000000, 0.3);
    // Fourteen seams bound thirteen boards, so both end values are included.
    for (int i = 0; i <= 13; ++i) {
        chromeLine(painter, {deck.left() + i * deck.width() / 13, deck.bottom()}, vanishing, seam, 1.2);
    }
    const QColor cross = chromeTint(0xFFFFFFFF, 0.05);
    for (int i = 1; i <= 5; ++i) {
        // The square packs the cross lines closer toward the back: they lie at about 0.31, 0.56,
        // 0.75, 0.89 and 0.97 of the deck's height above its bottom. Dividing by 6.0 avoids an
        // integer division, which would give 0 for each i here.
        const double k = 1 - i / 6.0;
        const double y = deck.bottom() - (1 - k * k) * deck.height();
        chromeLine(painter, {deck.left(), y}, {deck.right(), y}, cross, 1);
    }
    painter.restore();
}

void SoulStageChrome::_paintFloor(QPainter& painter, const QRectF& deck, const QRectF& arena,
                                  const SoulSuitDressing& dressing, double pulse) {
    // The boards (_paintFloorBase) lie beneath, copied from their image.
    painter.save();
    painter.setClipRect(deck);
    // Set up from the bottom to the top, so the accent is strongest at the front edge and gone at
    // the back.
    QLinearGradient glow(0, deck.bottom(), 0, deck.top());
    glow.setColorAt(0, chromeTint(dressing.accent, 0.26 + 0.16 * pulse));
    glow.setColorAt(1, chromeTint(dressing.accent, 0));
    painter.fillRect(deck, glow);
    painter.restore();

    // Side shading between the arena and the deck's edge, each side with the arena's edge line.
    const QColor edge = chromeTint(dressing.accent, 0.3 + 0.2 * pulse);
    // strip is how far the deck reaches beyond the arena's edge on that side.
    const auto shadeSide = [&](double arenaEdge, double deckEdge, double strip) {
        // An arena about as wide as the deck, or wider, leaves no strip to shade, and then its
        // edge line is left out too.
        if (strip <= 1) {
            return;
        }
        QLinearGradient shade(arenaEdge, 0, deckEdge, 0);
        // The gradient runs outward from the arena and is already dark at 0.18 of the way. For an
        // arena edge at 300 and a deck edge at 170 that is 23.4 from the arena.
        shade.setColorAt(0, chromeTint(0xFF000000, 0));
        shade.setColorAt(0.18, chromeTint(0xFF000000, 0.62));
        shade.setColorAt(1, chromeTint(0xFF000000, 0.8));
        // On the left the deck's edge is the smaller x and on the right the larger; sorting them
        // keeps the rectangle's width positive on both sides.
        painter.fillRect(QRectF(QPointF(std::min(arenaEdge, deckEdge), deck.top()),
                                QPointF(std::max(arenaEdge, deckEdge), deck.bottom())),
                         shade);
        chromeLine(painter, {arenaEdge, arena.top()}, {arenaEdge, arena.bottom()}, edge, 1.5);
    };
    shadeSide(arena.left(), deck.left(), arena.left() - deck.left());
    shadeSide(arena.right(), deck.right(), deck.right() - arena.right());

    // The gold corner marks are a twentieth of the arena's width, up to 26: 20 for a width of 400,
    // 26 for 600.
    const double arm = std::min(0.05 * arena.width(), 26.0);
    painter.setPen(QPen(chromeTint(kStageColors.goldTrim, 0.55), 3, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(arena.bottomLeft(), arena.bottomLeft() + QPointF(arm, 0));
    painter.drawLine(arena.bottomLeft(), arena.bottomLeft() - QPointF(0, arm));
    painter.drawLine(arena.bottomRight(), arena.bottomRight() - QPointF(arm, 0));
    painter.drawLine(arena.bottomRight(), arena.bottomRight() - QPointF(0, arm));

    chromeLine(painter, deck.topLeft(), deck.topRight(), chromeTint(kStageColors.goldTrim, 0.35), 2);
}

void SoulStageChrome::_paintHouse(QPainter& painter, QSizeF size, const QRectF& deck, double fade) {
    const double h = size.height();
    // When the deck reaches the window's bottom there is no room for the audience.
    if (h - deck.bottom() <= 0) {
        return;
    }
    const QRectF band(QPointF(0, deck.bottom()), QPointF(size.width(), h));
    QLinearGradient gradient(0, band.top(), 0, band.bottom());
    gradient.setColorAt(0, chromeTint(kStageColors.house, fade));
    gradient.setColorAt(1, chromeTint(0xFF000000, fade));
    painter.fillRect(band, gradient);
    painter.save();
    painter.setClipRect(band);
    const QColor head = chromeTint(0xFF000000, 0.55 * fade);
    for (const StageAudienceHead& person : audienceHeads()) {
        // The rows sit 26, 60 and 94 below the deck. A head centred below the window is skipped,
        // so a low window shows fewer rows.
        const double y = deck.bottom() + 26 + 34 * person.row;
        if (y > h) {
            continue;
        }
        chromeDisc(painter, {person.x * size.width(), y}, person.r, head);
    }
    painter.restore();
}

void SoulStageChrome::_paintWings(QPainter& painter, QSizeF size, const QRectF& deck, const QRectF& arena,
                                  const SoulSuitDressing& dressing, double fade) const {
    const double w = size.width();
    // The gap between arena and curtain is at least 28: an arena from 300 to 700 would get 20 by
    // its width, so the curtains' inner edges are based on 272 and 728.
    const double margin = std::max(0.05 * arena.width(), 28.0);
    // The inner edges never pass the deck's edges, however wide the arena is.
    const double bL = std::max(deck.left(), arena.left() - margin);
    const double bR = std::min(deck.right(), arena.right() + margin);
    const double yT = 0.6 * _valanceDepth;
    const double yB = arena.bottom() + 0.05 * arena.height();
    // Stripes are counted over the whole window and cut by each side's clip, so both curtains
    // share one grid. A width of 1000 needs 10 stripes.
    const int stripes = static_cast<int>(std::ceil(w / 104));
    const QRectF window(0, 0, w, size.height());

    for (int side = 0; side < 2; ++side) {
        const double outer = side == 0 ? 0 : w;
        // The top edge stands 4 away from the base line and the bottom edge 10, so the curtain's
        // inner edge leans away from the arena toward the floor.
        const QPointF topInner = side == 0 ? QPointF(bL - 4, yT) : QPointF(bR + 4, yT);
        const QPointF bottomInner = side == 0 ? QPointF(bL - 10, yB) : QPointF(bR + 10, yB);
        QPainterPath outline;
        outline.moveTo(outer, yT);
        outline.lineTo(topInner);
        outline.lineTo(bottomInner);
        outline.lineTo(outer, yB);
        outline.closeSubpath();

        painter.save();
        painter.setClipPath(outline);
        for (int j = 0; j < stripes; ++j) {
            const QRectF stripe(104.0 * j, 0, 104, size.height());
            QLinearGradient fold(stripe.left(), 0, stripe.right(), 0);
            // Neighbouring stripes run in opposite directions and so meet in the same colour,
            // which reads as soft folds instead of hard bars.
            const bool even = j % 2 == 0;
            fold.setColorAt(0, chromeTint(even ? kStageColors.curtainShadow : kStageColors.curtainRed, fade));
            fold.setColorAt(1, chromeTint(even ? kStageColors.curtainRed : kStageColors.curtainShadow, fade));
            painter.fillRect(stripe, fold);
        }
        QRadialGradient light(arena.center(), std::max(1.15 * arena.width(), 1.0));
        light.setColorAt(0, chromeTint(dressing.accent, 0.15 * fade));
        light.setColorAt(1, chromeTint(0xFF000000, 0.42 * fade));
        painter.fillRect(window, light);
        painter.restore();

        chromeLine(painter, topInner, bottomInner, chromeTint(kStageColors.goldTrim, 0.7 * fade), 2.5);
    }
    // Drawn after the clip is lifted, so it darkens the full width above the curtains' tops; the
    // valance is painted over it later.
    painter.fillRect(QRectF(0, 0, w, yT), chromeTint(0xFF000000, 0.85 * fade));
}

void SoulStageChrome::_paintBeams(QPainter& painter, const QRectF& arena, const SoulSuitDressing& dressing,
                                  double pulse) const {
    const double d = _valanceDepth;
    const double w = arena.width();
    const double cx = arena.center().x();
    for (int s : {-1, 1}) {
        // For an arena from 300 to 700 the lamps are at x = 436 and 564. The left beam widens from
        // 18 at the top to the stretch from 300 to 476 on the floor, leaving a gap in the middle
        // between the two beams.
        const double g = cx + 0.16 * s * w;
        const QPointF outerBottom(s < 0 ? arena.left() : arena.right(), arena.bottom());
        QPainterPath beam;
        // Begins at the height of the swags' lowest points, so the valance, drawn later, meets the
        // beam's source.
        beam.moveTo(g - 9, 0.9 * d);
        beam.lineTo(g + 9, 0.9 * d);
        beam.lineTo(cx + 0.06 * s * w, arena.bottom());
        beam.lineTo(outerBottom);
        beam.closeSubpath();
        QLinearGradient light(QPointF(g, 0.9 * d), outerBottom);
        light.setColorAt(0, chromeTint(dressing.accent, 0.1 + 0.1 * pulse));
        light.setColorAt(1, chromeTint(dressing.accent, 0.015));
        painter.fillPath(beam, light);
    }
}

void SoulStageChrome::_paintValance(QPainter& painter, QSizeF size, double fade) const {
    const double d = _valanceDepth;
    const double w = size.width();
    // The gradient ends at 1.35 d while the cloth ends at 0.9 d, so the cloth is at most two
    // thirds of the way to the shadow colour.
    QLinearGradient drape(0, 0, 0, 1.35 * d);
    drape.setColorAt(0, chromeTint(kStageColors.curtainRed, fade));
    drape.setColorAt(1, chromeTint(kStageColors.curtainShadow, fade));
    painter.fillPath(_valancePath, drape);
    painter.strokePath(_valancePath, QPen(chromeTint(kStageColors.goldTrim, 0.75 * fade), 2));
    for (int i = 0; i < 9; ++i) {
        // The same w / 18 offset as the swags' control points puts a tassel under the middle of
        // each swag, slightly below the cloth's edge.
        _paintTassel(painter, {i * w / 9 + w / 18, 1.12 * d}, fade);
    }
}

void SoulStageChrome::_paintTassel(QPainter& painter, QPointF p, double fade) {
    const QColor gold = chromeTint(kStageColors.goldTrim, 0.85 * fade);
    chromeDisc(painter, p, 3.2, gold);
    const std::array<QPointF, 3> tail{QPointF(p.x() - 2.6, p.y() + 2), QPointF(p.x() + 2.6, p.y() + 2),
                                      QPointF(p.x(), p.y() + 11)};
    // Filled with the gold brush and without an outline, as chromeDisc has just left the painter;
    // a drawing call put in between would change the tail's look.
    painter.drawPolygon(tail.data(), static_cast<int>(tail.size()));
}

// Uses none of the images or sizes kept by paintBehind and works out the deck again with deckRect,
// so the lip meets the floor's front edge.
void SoulStageChrome::paintFront(QPainter& painter, QSizeF size, const QRectF& arena, std::string_view mode,
                                 double pulse) const {
    if (arena.width() <= 2) {
        return;
    }
    const SoulSuitDressing& dressing = SoulSuitDressing::forMode(mode);
    const QRectF deck = deckRect(size, arena);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    const QRectF lip(QPointF(deck.left(), deck.bottom()), QPointF(deck.right(), deck.bottom() + 12));
    QLinearGradient trim(0, lip.top(), 0, lip.bottom());
    trim.setColorAt(0, QColor::fromRgba(kStageColors.goldTrim));
    trim.setColorAt(1, QColor::fromRgba(kStageColors.lipShadow));
    painter.fillRect(lip, trim);

    // Fourteen lamps' worth of spacing, but at least 30 apart: a deck 400 wide would give 28.6, so
    // it uses 30 and gets 13 lamps.
    const double spacing = std::max(deck.width() / 14, 30.0);
    const int count = static_cast<int>(std::floor(deck.width() / spacing));
    const double glowRadius = 34 + 12 * pulse;
    // Centres the row by halving what is left over: 13 lamps at 30 span 360 of 400, so the first
    // stands 20 in from the deck's edge.
    const double first = deck.left() + (deck.width() - (count - 1) * spacing) / 2;
    for (int i = 0; i < count; ++i) {
        const QPointF centre(first + i * spacing, deck.bottom());
        QRadialGradient glow(centre, glowRadius);
        glow.setColorAt(0, chromeTint(dressing.accent, 0.2 + 0.22 * pulse));
        glow.setColorAt(1, chromeTint(dressing.accent, 0));
        chromeDisc(painter, centre, glowRadius, glow);
        chromeDisc(painter, centre, 2.6 + 1.4 * pulse, QColor::fromRgba(dressing.accent));
    }
    painter.restore();
}

// Falls back to the heart, as SoulSuitDressing::forMode does, so an unknown mode still gets an
// emblem that matches its colours. The scale is a measure from the centre, not the full size: the
// diamond is 2.6 times as high.
QPainterPath SoulStageChrome::suitPath(std::string_view suit, QPointF centre, double scale) {
    if (suit == "spade") {
        return _spadePath(centre, scale);
    }
    if (suit == "club") {
        return _clubPath(centre, scale);
    }
    if (suit == "diamond") {
        return _diamondPath(centre, scale);
    }
    return _heartPath(centre, scale);
}

QPainterPath SoulStageChrome::_heartPath(QPointF c, double s) {
    const double x = c.x();
    const double y = c.y();
    QPainterPath path;
    // Starts at the lower tip, climbs the left lobe to the notch at 0.4 s above the centre, and
    // returns down the right lobe with the same numbers mirrored.
    path.moveTo(x, y + s);
    path.cubicTo(x - 1.5 * s, y - 0.35 * s, x - 0.75 * s, y - 1.2 * s, x, y - 0.4 * s);
    path.cubicTo(x + 0.75 * s, y - 1.2 * s, x + 1.5 * s, y - 0.35 * s, x, y + s);
    path.closeSubpath();
    return path;
}

QPainterPath SoulStageChrome::_diamondPath(QPointF c, double s) {
    QPainterPath path;
    path.moveTo(c.x(), c.y() - 1.3 * s);
    path.lineTo(c.x() + 0.85 * s, c.y());
    path.lineTo(c.x(), c.y() + 1.3 * s);
    path.lineTo(c.x() - 0.85 * s, c.y());
    path.closeSubpath();
    return path;
}

QPainterPath SoulStageChrome::_clubPath(QPointF c, double s) {
    // One outline: the three leaves and the stem united, so a fill covers each pixel once.
    const double x = c.x();
    const double y = c.y();
    const double r = 0.52 * s;
    QPainterPath outline;
    for (const QPointF leaf :
         {QPointF(x, y - 0.6 * s), QPointF(x - 0.62 * s, y + 0.2 * s), QPointF(x + 0.62 * s, y + 0.2 * s)}) {
        QPainterPath circle;
        circle.addEllipse(leaf, r, r);
        outline = outline.united(circle);
    }
    // The three leaves overlap only at their rims, which would leave a small hole in the middle;
    // the triangle between their centres fills it.
    QPainterPath heart;
    heart.moveTo(x, y - 0.6 * s);
    heart.lineTo(x - 0.62 * s, y + 0.2 * s);
    heart.lineTo(x + 0.62 * s, y + 0.2 * s);
    heart.closeSubpath();
    outline = outline.united(heart);
    QPainterPath stem;
    stem.moveTo(x - 0.34 * s, y + 1.2 * s);
    // The stem begins at 0.18 s, just above the base of the middle triangle at 0.2 s, so the two
    // overlap and unite into one outline.
    stem.lineTo(x - 0.13 * s, y + 0.18 * s);
    stem.lineTo(x + 0.13 * s, y + 0.18 * s);
    stem.lineTo(x + 0.34 * s, y + 1.2 * s);
    stem.closeSubpath();
    return outline.united(stem);
}

QPainterPath SoulStageChrome::_spadePath(QPointF c, double s) {
    const double x = c.x();
    const double y = c.y();
    QPainterPath path;
    path.moveTo(x, y - 1.15 * s);
    // The right half goes from the tip to the stem's foot; the left half below repeats its points
    // in reverse with x mirrored. A change to one side needs the same change on the other to keep
    // the spade even.
    path.cubicTo(x + 0.72 * s, y - 0.28 * s, x + 1.35 * s, y + 0.42 * s, x + 0.42 * s, y + 0.52 * s);
    path.cubicTo(x + 0.16 * s, y + 0.54 * s, x + 0.1 * s, y + 0.4 * s, x + 0.1 * s, y + 0.34 * s);
    path.lineTo(x + 0.34 * s, y + 1.2 * s);
    path.lineTo(x - 0.34 * s, y + 1.2 * s);
    path.lineTo(x - 0.1 * s, y + 0.34 * s);
    path.cubicTo(x - 0.1 * s, y + 0.4 * s, x - 0.16 * s, y + 0.54 * s, x - 0.42 * s, y + 0.52 * s);
    path.cubicTo(x - 1.35 * s, y + 0.42 * s, x - 0.72 * s, y - 0.28 * s, x, y - 1.15 * s);
    path.closeSubpath();
    return path;
}

// The higher the soul, the smaller and fainter its shadow. At 80 above the floor v is 0.25, so a
// scale of 10 gives an ellipse 19.5 wide with opacity 0.315. From 176 upward v stays at 0.55,
// which keeps 45 percent of the size and strength, and a soul below the floor counts as touching
// it.
SoulShadowShape SoulStageChrome::soulShadowShape(QPointF soul, double floorY, double scale) {
    const double v = std::clamp(std::max(0.0, floorY - soul.y()) / 320, 0.0, 0.55);
    const double width = 2.6 * scale * (1 - v);
    const double height = 0.95 * scale * (1 - v);
    return {QRectF(soul.x() - width / 2, floorY + 2 - height / 2, width, height), 0.42 * (1 - v)};
}

void SoulStageChrome::soulShadow(QPainter& painter, QPointF soul, double floorY, double scale) {
    const SoulShadowShape shape = soulShadowShape(soul, floorY, scale);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(Qt::NoPen);
    painter.setBrush(chromeTint(0xFF000000, shape.opacity));
    painter.drawEllipse(shape.ellipse);
    painter.restore();
}

} // namespace zd
