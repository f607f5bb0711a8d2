#include "screens/splash/orbiting_moons_painter.h"

#include "screens/splash/planet_painter.h"
#include "screens/splash/splash_canvas.h"
#include "screens/splash/splash_paint.h"
#include "utils/gaussian_blur.h"

#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <tuple>
#include <utility>
#include <vector>

namespace zd {

namespace {

// Numerals are laid out at this pixel size and scaled to their own: a font's pixel size is whole.
constexpr double kLayoutPixelSize = 200.0;

constexpr double kScreenMargin = 50.0;

// From this radius (device pixels) on, the face (0.95 of the radius) ends more than a pixel and a
// half inside the rim of the moon's disc, where the disc is opaque whatever its antialiasing.
constexpr double kOpaqueFaceRadius = 30.0;

// A numeral laid out once at the layout size: each character's outline from its own pen
// position, the characters' pen positions without spacing, and the line's height.
struct NumeralLayout {
    std::vector<std::pair<QPainterPath, double>> characters;
    double advance = 0; // of all characters, without spacing
    double ascent = 0;
    double height = 0;
};

const NumeralLayout& numeralLayout(const QString& text, QFont::Weight weight) {
    // The numerals of a scene are few: each is shaped once per weight, not on every frame.
    static std::map<std::pair<QString, int>, NumeralLayout> layouts;
    const auto key = std::make_pair(text, static_cast<int>(weight));
    if (const auto found = layouts.find(key); found != layouts.end()) {
        return found->second;
    }
    QFont font(OrbitingMoonsPainter::numeralFamily());
    font.setPixelSize(static_cast<int>(kLayoutPixelSize));
    font.setWeight(weight);
    font.setKerning(false);
    const QFontMetricsF metrics(font);
    NumeralLayout layout;
    layout.ascent = metrics.ascent();
    layout.height = metrics.ascent() + metrics.descent();
    for (const QChar character : text) {
        QPainterPath outline;
        outline.addText(QPointF(0, layout.ascent), font, QString(character));
        layout.characters.emplace_back(outline, layout.advance);
        layout.advance += metrics.horizontalAdvance(character);
    }
    return layouts.emplace(key, std::move(layout)).first->second;
}

// The numeral as a path whose text box is centred on centre, at pixel size `size`, weight and
// letter spacing (logical pixels after each character).
QPainterPath numeralPath(const QString& text, double size, QFont::Weight weight, double letterSpacing, QPointF centre) {
    const NumeralLayout& layout = numeralLayout(text, weight);
    const double scale = size / kLayoutPixelSize;
    const double spacing = letterSpacing / scale;
    const double width = layout.advance + spacing * static_cast<double>(layout.characters.size());
    QPainterPath path;
    for (size_t i = 0; i < layout.characters.size(); ++i) {
        const auto& [outline, x] = layout.characters[i];
        path.addPath(outline.translated(x + spacing * static_cast<double>(i), 0));
    }
    QTransform place;
    place.translate(centre.x() - width * scale / 2.0, centre.y() - layout.height * scale / 2.0);
    place.scale(scale, scale);
    return place.map(path);
}

} // namespace

QString OrbitingMoonsPainter::numeralFamily() {
    // A serif face with Roman capitals, from the system's packaged fonts.
    return QStringLiteral("DejaVu Serif");
}

OrbitingMoonsPainter::Placement OrbitingMoonsPainter::placementOf(const OrbitingMoonData& moon, double o, double t,
                                                                  QSizeF size) {
    Placement at;
    at.angle = kTwoPi * o * moon.speed + moon.startAngle;
    const double distance = (1.0 + moon.orbitRadius) * 0.25 * size.width();
    const QPointF planet = PlanetPainter::centre(size);
    const double sine = std::sin(at.angle);
    at.position = planet + QPointF(distance * std::cos(at.angle), distance * sine * (1.0 + moon.tilt));
    at.behindPlanet = sine > 0.3;
    at.onScreen = at.position.x() >= -kScreenMargin && at.position.x() <= size.width() + kScreenMargin &&
                  at.position.y() >= -kScreenMargin && at.position.y() <= size.height() + kScreenMargin;
    at.twinkle = 0.7 + 0.3 * std::sin(kTwoPi * t * (1.0 + 0.1 * static_cast<double>(moon.index)) + moon.startAngle);
    at.opacity = at.behindPlanet ? 0.5 : 1.0;
    // Moons high on their orbit are nearer and drawn larger.
    at.radius = moon.size * size.width() * (0.8 + 0.2 * (1.0 - sine)) * 1.5;
    return at;
}

double OrbitingMoonsPainter::numeralSizeFactor(std::string_view numeral) {
    const size_t length = QString::fromUtf8(numeral.data(), static_cast<qsizetype>(numeral.size())).size();
    switch (length) {
    case 0:
    case 1:
        return 1.0;
    case 2:
        return 0.85;
    case 3:
        return 0.7;
    case 4:
        return 0.55;
    default:
        return 0.45;
    }
}

std::optional<double> OrbitingMoonsPainter::numeralStrength(double twinkle) {
    if (twinkle > 0.75) {
        return (twinkle - 0.75) / 0.25;
    }
    return std::nullopt;
}

void OrbitingMoonsPainter::paint(QPainter& painter, QSizeF size) const { paintWithGlowPlane(*this, painter, size); }

void OrbitingMoonsPainter::paint(SplashCanvas& canvas, QSizeF size) const {
    for (const auto& moon : m_moons) {
        const Placement at = placementOf(moon, m_o, m_t, size);
        if (at.behindPlanet != m_behindPlanet || !at.onScreen) {
            continue;
        }
        if (moon.index == kDysnomiaIndex) {
            drawDysnomia(canvas, at.position, at.radius, at.twinkle, at.opacity);
            continue;
        }
        paintMoon(canvas, moon, at);
    }
}

void OrbitingMoonsPainter::paintMoon(SplashCanvas& canvas, const OrbitingMoonData& moon, const Placement& at) const {
    const QColor color = QColor::fromRgba(moon.color);
    const double r = at.radius;
    const double k = at.twinkle;
    const double f = at.opacity;
    const QPointF c = at.position;
    canvas.glowRings(c, {{3.5 * r, 3.0 * r, colorAt(color, 0.16 * k * f)},
                         {2.0 * r, 1.5 * r, colorAt(color, 0.32 * k * f)},
                         {1.3 * r, 0.5 * r, colorAt(mixColors(color, QColor::fromRgba(kWhite), 0.3), 0.448 * k * f)}});

    const QRectF box(c.x() - r, c.y() - r, 2 * r, 2 * r);
    QPainter* painter = canvas.fine(box);
    if (painter == nullptr) {
        return;
    }
    fillDisc(*painter, c, r,
             alignedRadialGradient(box, {-0.4, -0.4}, 0.5,
                                   {{0.0, mixColors(color, QColor::fromRgba(kWhite), 0.6)},
                                    {0.3, mixColors(color, QColor::fromRgba(kWhite), 0.2)},
                                    {0.7, color},
                                    {1.0, mixColors(color, QColor::fromRgba(kBlack), 0.3)}}));

    canvas.circle(c - QPointF(0.35 * r, 0.35 * r), 0.25 * r, colorAt(kWhite, 0.8 * k * f), 0.2 * r);

    if (!at.behindPlanet && !moon.numeral.empty()) {
        if (const auto strength = numeralStrength(k)) {
            paintNumeral(*painter, moon.numeral, color, c, r, *strength);
        }
    }
}

namespace {

// The numeral's face at full strength: the soft coloured numeral, the crisp white one over its
// coloured and dark shadows, cut to the face's circle, on an image as large as the face whose
// centre is the moon's. radius is in device pixels and scale is device pixels per logical pixel.
QImage renderNumeralFace(const std::string& numeral, const QColor& color, double radius, double scale) {
    const QString text = QString::fromStdString(numeral);
    const int half = static_cast<int>(std::ceil(0.95 * radius)) + 1;
    QImage face(2 * half, 2 * half, QImage::Format_ARGB32_Premultiplied);
    face.fill(Qt::transparent);
    QPainter layer(&face);
    layer.setRenderHint(QPainter::Antialiasing);
    const QPointF centre(half, half);
    const double base = 1.4 * radius * OrbitingMoonsPainter::numeralSizeFactor(numeral);
    auto fill = [](const QPainterPath& path, const QColor& c) {
        return [&path, c](QPainter& p) {
            p.setPen(Qt::NoPen);
            p.setBrush(c);
            p.drawPath(path);
        };
    };

    // A soft coloured numeral underneath ...
    const QPainterPath soft = numeralPath(text, base, QFont::Normal, 1.0 * scale, centre);
    paintBlurred(layer, 0.12 * radius, soft.boundingRect(), fill(soft, colorAt(color, 0.7)));

    // ... and the crisp white one over it, with a coloured and a dark shadow.
    const QPainterPath crisp = numeralPath(text, 0.9 * base, QFont::DemiBold, 0.5 * scale, centre);
    paintBlurred(layer, sigmaForBlurRadius(0.2 * radius), crisp.boundingRect(), fill(crisp, colorAt(color, 0.9)));
    paintBlurred(layer, sigmaForBlurRadius(1.5 * scale), crisp.boundingRect(), fill(crisp, colorAt(kBlack, 0.3)));
    fill(crisp, colorAt(kWhite, 0.95))(layer);

    // Cut to the face.
    layer.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    layer.setPen(Qt::NoPen);
    layer.setBrush(Qt::white);
    layer.drawEllipse(centre, 0.95 * radius, 0.95 * radius);
    return face;
}

// The faces drawn so far, by numeral, colour and whole device pixels of radius: the three blurs
// of a face are made once, not on every frame, while the moon's size changes only slowly.
const QImage& numeralFace(const std::string& numeral, const QColor& color, int radius, double scale) {
    struct Key {
        std::string numeral;
        QRgb color;
        int radius;
        int64_t scale; // in thousandths
        bool operator<(const Key& other) const {
            return std::tie(numeral, color, radius, scale) <
                   std::tie(other.numeral, other.color, other.radius, other.scale);
        }
    };
    static std::map<Key, QImage> faces;
    // A scene has a dozen numerals, each seen at a few sizes; a long run or many window sizes
    // start the cache afresh instead of letting it grow.
    constexpr size_t kMostFaces = 96;
    const Key key{numeral, color.rgba(), radius, std::llround(scale * 1000.0)};
    if (const auto found = faces.find(key); found != faces.end()) {
        return found->second;
    }
    if (faces.size() >= kMostFaces) {
        faces.clear();
    }
    return faces.emplace(key, renderNumeralFace(numeral, color, radius, scale)).first->second;
}

} // namespace

void OrbitingMoonsPainter::paintNumeral(QPainter& painter, const std::string& numeral, const QColor& color,
                                        QPointF centre, double radius, double strength) const {
    const double h = strength;
    const QTransform toDevice = painter.combinedTransform();
    const double scale = std::hypot(toDevice.m11(), toDevice.m12());
    const double deviceRadius = radius * scale;
    if (deviceRadius < 0.5) {
        return;
    }
    // The face kept for the nearest whole radius, drawn at the moon's own size and at the
    // numeral's strength.
    const int keptRadius = std::max(1, static_cast<int>(std::lround(deviceRadius)));
    const QImage& face = numeralFace(numeral, color, keptRadius, scale);
    const double fit = deviceRadius / keptRadius;
    const QPointF at = toDevice.map(centre);
    const QRectF target(at.x() - face.width() * fit / 2.0, at.y() - face.height() * fit / 2.0, face.width() * fit,
                        face.height() * fit);
    painter.save();
    painter.resetTransform();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setOpacity(painter.opacity() * h);
    drawInBands(painter, target.toAlignedRect(), [&] { painter.drawImage(target, face); });
    painter.restore();

    // A tint over the rim of the face, on the face alone.
    const QRectF box(centre.x() - 0.95 * radius, centre.y() - 0.95 * radius, 1.9 * radius, 1.9 * radius);
    const QRadialGradient tint = alignedRadialGradient(box, {0, 0}, 0.5,
                                                       {{0.0, QColor(Qt::transparent)},
                                                        {0.65, QColor(Qt::transparent)},
                                                        {0.88, colorAt(color, 0.07 * h)},
                                                        {1.0, colorAt(color, 0.18 * h)}});
    if (deviceRadius >= kOpaqueFaceRadius && painter.opacity() >= 1.0 &&
        painter.compositionMode() == QPainter::CompositionMode_SourceOver) {
        // The moon's disc is opaque a pixel inside its rim, and so is all the face then: laid only
        // where there is paint, the tint is laid over all of it.
        fillDisc(painter, centre, 0.95 * radius, tint);
        return;
    }
    painter.save();
    QPainterPath circle;
    circle.addEllipse(centre, 0.95 * radius, 0.95 * radius);
    painter.setClipPath(circle, Qt::IntersectClip);
    painter.setCompositionMode(QPainter::CompositionMode_SourceAtop);
    painter.setPen(Qt::NoPen);
    painter.setBrush(tint);
    painter.drawEllipse(centre, 0.95 * radius, 0.95 * radius);
    painter.restore();
}

void OrbitingMoonsPainter::drawDysnomia(SplashCanvas& canvas, QPointF centre, double radius, double twinkle,
                                        double opacity) {
    const double r = radius;
    const double kf = twinkle * opacity;
    canvas.glowRings(centre, {{4.0 * r, 3.5 * r, colorAt(0xFFFF0000, 0.15 * kf)},
                              {2.5 * r, 2.0 * r, colorAt(0xFF8B0000, 0.25 * kf)},
                              {1.5 * r, 0.8 * r, colorAt(0xFF8B0000, 0.35 * kf)},
                              {r, 0.0, QColor::fromRgba(0xFF0A0A0A)}});

    const double rim = 1.02 * r;
    const QRectF box(centre.x() - rim, centre.y() - rim, 2 * rim, 2 * rim);
    if (QPainter* painter = canvas.fine(box)) {
        fillDisc(*painter, centre, rim,
                 alignedRadialGradient(box, {0, 0}, 0.5,
                                       {{0.0, QColor(Qt::transparent)},
                                        {0.85, QColor(Qt::transparent)},
                                        {1.0, colorAt(0xFF8B0000, 0.6 * kf)}}));
    }

    canvas.circle(centre - QPointF(0.3 * r, 0.3 * r), 0.15 * r, colorAt(0xFF330000, 0.4 * kf), 0.1 * r);
}

} // namespace zd
