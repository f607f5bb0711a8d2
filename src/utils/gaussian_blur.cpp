#include "utils/gaussian_blur.h"

#include <QImage>
#include <QPaintDevice>
#include <QPainter>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <list>
#include <map>
#include <mutex>

namespace zd {

namespace {

// Below half a step of an 8-bit channel a painted alpha rounds to nothing.
constexpr double kInvisibleAlpha = 0.5 / 255.0;
// How far the gradient stops may stray from the true profile. Chords of the profile's convex
// tail all lie above it, so the stops stay well inside half a step: else the tail, many times the
// disc's own area when the blur is wide, would add up to a visible excess of light.
constexpr double kProfileTolerance = 0.1 / 255.0;
// Samples of the profile between the centre and R + 3s from which the stops are picked.
constexpr int kProfileSamples = 384;
// Ratios R / s whose profiles are kept.
constexpr size_t kProfileCacheSize = 512;

// I0(z) * exp(-z) for z >= 0 (polynomial fits with a relative error below 2e-7).
double besselI0Scaled(double z) {
    if (z < 3.75) {
        const double t = (z / 3.75) * (z / 3.75);
        const double i0 =
            1.0 +
            t * (3.5156229 + t * (3.0899424 + t * (1.2067492 + t * (0.2659732 + t * (0.0360768 + t * 0.0045813)))));
        return i0 * std::exp(-z);
    }
    const double t = 3.75 / z;
    const double p =
        0.39894228 +
        t * (0.01328592 +
             t * (0.00225319 +
                  t * (-0.00157565 +
                       t * (0.00916281 + t * (-0.02057706 + t * (0.02635537 + t * (-0.01647633 + t * 0.00392377)))))));
    return p / std::sqrt(z);
}

std::shared_ptr<const BlurredDiscProfile> computeProfile(double b) {
    auto profile = std::make_shared<BlurredDiscProfile>();
    profile->radiusOverSigma = b;
    const double extent = b + 3.0;
    std::vector<double> coverage(kProfileSamples + 1);
    for (int i = 0; i <= kProfileSamples; ++i) {
        coverage[static_cast<size_t>(i)] = blurredDiscCoverage(extent * i / kProfileSamples, b);
    }
    // The gradient ends at R + 3s; what lies beyond (at most Q(3), about 0.35/255) is dropped.
    coverage.back() = 0.0;

    auto position = [](int i) { return static_cast<double>(i) / kProfileSamples; };
    profile->stops.emplace_back(0.0, coverage[0]);
    int from = 0;
    while (from < kProfileSamples) {
        // Reach as far as a straight line from the last stop stays close to every sample.
        int reach = from + 1;
        for (int to = from + 2; to <= kProfileSamples; ++to) {
            const double c0 = coverage[static_cast<size_t>(from)];
            const double c1 = coverage[static_cast<size_t>(to)];
            bool close = true;
            for (int k = from + 1; k < to && close; ++k) {
                const double f = static_cast<double>(k - from) / (to - from);
                close = std::fabs(c0 + (c1 - c0) * f - coverage[static_cast<size_t>(k)]) <= kProfileTolerance;
            }
            if (!close) {
                break;
            }
            reach = to;
        }
        profile->stops.emplace_back(position(reach), coverage[static_cast<size_t>(reach)]);
        from = reach;
    }
    return profile;
}

struct ProfileCache {
    std::mutex mutex;
    std::list<double> recent; // most recently used first
    std::map<double, std::pair<std::shared_ptr<const BlurredDiscProfile>, std::list<double>::iterator>> byRatio;
};

ProfileCache& profileCache() {
    static ProfileCache cache;
    return cache;
}

// Writes a row of premultiplied channels (alpha, red, green, blue per pixel, 0 .. 255) as 8-bit
// pixels. The rounding error of each pixel is carried on to the next, so the row keeps its light:
// the faint, wide tails of a blur lie mostly below half a step and would otherwise round away.
void writeRow(uint32_t* pixels, const float* channels, int width) {
    float carry[4] = {0, 0, 0, 0};
    for (int x = 0; x < width; ++x) {
        uint32_t out[4];
        for (int c = 0; c < 4; ++c) {
            const float wanted = channels[x * 4 + c] + carry[c];
            const float rounded = std::clamp(std::floor(wanted + 0.5f), 0.0f, 255.0f);
            carry[c] = std::clamp(wanted - rounded, -0.5f, 0.5f);
            out[c] = static_cast<uint32_t>(rounded);
        }
        // Premultiplied colour never exceeds its alpha, whatever the rounding did.
        pixels[x] = (out[0] << 24) | (std::min(out[1], out[0]) << 16) | (std::min(out[2], out[0]) << 8) |
                    std::min(out[3], out[0]);
    }
}

// The image at half its size, each pixel the mean of a 2 × 2 block.
QImage halved(const QImage& image) {
    const int width = image.width() / 2;
    const int height = image.height() / 2;
    QImage result(width, height, QImage::Format_ARGB32_Premultiplied);
    std::vector<float> row(static_cast<size_t>(width) * 4);
    for (int y = 0; y < height; ++y) {
        const auto* top = reinterpret_cast<const uint32_t*>(image.constScanLine(2 * y));
        const auto* bottom = reinterpret_cast<const uint32_t*>(image.constScanLine(2 * y + 1));
        for (int x = 0; x < width; ++x) {
            for (int c = 0; c < 4; ++c) {
                const int shift = 24 - 8 * c;
                auto v = [shift](uint32_t p) { return static_cast<float>((p >> shift) & 0xFF); };
                row[static_cast<size_t>(x * 4 + c)] =
                    (v(top[2 * x]) + v(top[2 * x + 1]) + v(bottom[2 * x]) + v(bottom[2 * x + 1])) / 4.0f;
            }
        }
        writeRow(reinterpret_cast<uint32_t*>(result.scanLine(y)), row.data(), width);
    }
    return result;
}

// The separable Gaussian at the image's own resolution, on premultiplied ARGB32, with the
// image taken as transparent beyond its edges.
void blurInPlace(QImage& image, double sigma) {
    if (sigma <= 0.0 || image.isNull()) {
        return;
    }
    const int width = image.width();
    const int height = image.height();
    const int radius = std::max(1, static_cast<int>(std::ceil(3.0 * sigma)));
    std::vector<float> weights(static_cast<size_t>(2 * radius + 1));
    double total = 0.0;
    for (int j = -radius; j <= radius; ++j) {
        const double w = std::exp(-(j * j) / (2.0 * sigma * sigma));
        weights[static_cast<size_t>(j + radius)] = static_cast<float>(w);
        total += w;
    }
    for (auto& w : weights) {
        w = static_cast<float>(w / total);
    }

    const size_t rowFloats = static_cast<size_t>(width) * 4;
    std::vector<float> across(rowFloats * static_cast<size_t>(height), 0.0f);
    std::vector<float> line(rowFloats + static_cast<size_t>(2 * radius) * 4, 0.0f);
    for (int y = 0; y < height; ++y) {
        const auto* pixels = reinterpret_cast<const uint32_t*>(image.constScanLine(y));
        float* padded = line.data() + static_cast<size_t>(radius) * 4;
        for (int x = 0; x < width; ++x) {
            const uint32_t p = pixels[x];
            padded[x * 4 + 0] = static_cast<float>(p >> 24);
            padded[x * 4 + 1] = static_cast<float>((p >> 16) & 0xFF);
            padded[x * 4 + 2] = static_cast<float>((p >> 8) & 0xFF);
            padded[x * 4 + 3] = static_cast<float>(p & 0xFF);
        }
        float* out = across.data() + rowFloats * static_cast<size_t>(y);
        for (int j = 0; j <= 2 * radius; ++j) {
            const float w = weights[static_cast<size_t>(j)];
            const float* src = line.data() + static_cast<size_t>(j) * 4;
            for (size_t i = 0; i < rowFloats; ++i) {
                out[i] += w * src[i];
            }
        }
    }

    std::vector<float> sum(rowFloats);
    for (int y = 0; y < height; ++y) {
        std::fill(sum.begin(), sum.end(), 0.0f);
        const int first = std::max(0, y - radius);
        const int last = std::min(height - 1, y + radius);
        for (int row = first; row <= last; ++row) {
            const float w = weights[static_cast<size_t>(row - y + radius)];
            const float* src = across.data() + rowFloats * static_cast<size_t>(row);
            for (size_t i = 0; i < rowFloats; ++i) {
                sum[i] += w * src[i];
            }
        }
        writeRow(reinterpret_cast<uint32_t*>(image.scanLine(y)), sum.data(), width);
    }
}

// The reduction of resolution for a blur of sigma pixels: 1, or a factor that leaves 2.5 to 3.5
// pixels of sigma at the lower resolution, where the block average and the bilinear read back
// still add up with the Gaussian to a Gaussian.
int reductionFor(double sigma) { return sigma >= 5.0 ? static_cast<int>(std::floor(sigma / 2.5)) : 1; }

} // namespace

double blurredDiscCoverage(double distanceOverSigma, double radiusOverSigma) {
    const double a = std::fabs(distanceOverSigma);
    const double b = radiusOverSigma;
    if (!(b > 0.0) || !std::isfinite(a) || !std::isfinite(b)) {
        return 0.0;
    }
    // 1 - Q1(a, b) = integral over 0..b of x exp(-(x² + a²)/2) I0(a x) dx; the integrand is a
    // bump of width 1 about x = a, so nine units either side hold all of it.
    const double lo = std::max(0.0, a - 9.0);
    const double hi = std::min(b, a + 9.0);
    if (lo >= hi) {
        return 0.0;
    }
    int steps = static_cast<int>(std::ceil((hi - lo) / 0.05));
    steps = std::max(8, steps + (steps % 2));
    const double h = (hi - lo) / steps;
    auto f = [a](double x) { return x * std::exp(-0.5 * (x - a) * (x - a)) * besselI0Scaled(a * x); };
    double sum = f(lo) + f(hi);
    for (int i = 1; i < steps; ++i) {
        sum += f(lo + i * h) * ((i % 2) != 0 ? 4.0 : 2.0);
    }
    return std::clamp(sum * h / 3.0, 0.0, 1.0);
}

std::shared_ptr<const BlurredDiscProfile> blurredDiscProfile(double radiusOverSigma) {
    auto& cache = profileCache();
    std::lock_guard lock(cache.mutex);
    if (auto found = cache.byRatio.find(radiusOverSigma); found != cache.byRatio.end()) {
        cache.recent.splice(cache.recent.begin(), cache.recent, found->second.second);
        return found->second.first;
    }
    auto profile = computeProfile(radiusOverSigma);
    cache.recent.push_front(radiusOverSigma);
    cache.byRatio.emplace(radiusOverSigma, std::make_pair(profile, cache.recent.begin()));
    if (cache.recent.size() > kProfileCacheSize) {
        cache.byRatio.erase(cache.recent.back());
        cache.recent.pop_back();
    }
    return profile;
}

namespace {

// Fills the blurred disc of colour `color` (coverage stops over 0 .. extent) about centre, out
// to `reach`, straight into the painter's image when that is a plain premultiplied image drawn
// over (source-over, no clip, a transform of moves and even scales only): the painter's own
// gradients cost a fresh set-up for every circle, which a scene of a thousand glows cannot pay.
// The table steps by sigma / 128, so a pixel reads its coverage within 0.4/255 of the stops.
// Returns false when the painter is not in that state; the caller then paints a gradient.
bool fillBlurredDiscOnImage(QPainter& painter, QPointF centre, double extent, double reach, double sigma,
                            const QColor& color, const std::vector<std::pair<double, double>>& stops) {
    QPaintDevice* device = painter.device();
    if (device == nullptr || device->devType() != QInternal::Image || painter.hasClipping() ||
        painter.compositionMode() != QPainter::CompositionMode_SourceOver || stops.empty()) {
        return false;
    }
    auto* image = static_cast<QImage*>(device);
    if (image->format() != QImage::Format_ARGB32_Premultiplied || image->devicePixelRatio() != 1.0) {
        return false;
    }
    const QTransform transform = painter.combinedTransform();
    if (transform.type() > QTransform::TxScale ||
        std::fabs(std::fabs(transform.m11()) - std::fabs(transform.m22())) > 1e-9) {
        return false;
    }
    const double scale = std::fabs(transform.m11());
    const QPointF c = transform.map(centre);
    const double e = extent * scale;
    const double r = reach * scale;
    const int x0 = std::max(0, static_cast<int>(std::floor(c.x() - r)));
    const int x1 = std::min(image->width() - 1, static_cast<int>(std::ceil(c.x() + r)));
    const int y0 = std::max(0, static_cast<int>(std::floor(c.y() - r)));
    const int y1 = std::min(image->height() - 1, static_cast<int>(std::ceil(c.y() + r)));
    if (!(e > 0.0) || x0 > x1 || y0 > y1) {
        return true;
    }

    // The source pixel for each step of the distance, premultiplied and rounded once.
    const double step = sigma * scale / 128.0;
    const auto entries = static_cast<size_t>(std::ceil(r / step)) + 1;
    thread_local std::vector<uint32_t> table;
    table.resize(entries);
    const double alpha = color.alphaF() * painter.opacity();
    const double red = color.redF();
    const double green = color.greenF();
    const double blue = color.blueF();
    size_t at = 0;
    for (size_t i = 0; i < entries; ++i) {
        const double t = std::min(1.0, static_cast<double>(i) * step / e);
        while (at + 2 < stops.size() && stops[at + 1].first < t) {
            ++at;
        }
        const auto [t0, c0] = stops[at];
        const auto [t1, c1] = stops[std::min(at + 1, stops.size() - 1)];
        const double f = t1 > t0 ? std::clamp((t - t0) / (t1 - t0), 0.0, 1.0) : 1.0;
        const double a = std::clamp(alpha * (c0 + (c1 - c0) * f), 0.0, 1.0) * 255.0;
        auto channel = [a](double v) { return static_cast<uint32_t>(v * a + 0.5); };
        const uint32_t pa = channel(1.0);
        table[i] = (pa << 24) | (std::min(channel(red), pa) << 16) | (std::min(channel(green), pa) << 8) |
                   std::min(channel(blue), pa);
    }

    const double toIndex = 1.0 / step;
    const double reachSquared = r * r;
    const double last = static_cast<double>(entries - 1);
    for (int y = y0; y <= y1; ++y) {
        const double dy = y + 0.5 - c.y();
        const double dySquared = dy * dy;
        if (dySquared > reachSquared) {
            continue;
        }
        // Only the span of the row that lies within reach.
        const double half = std::sqrt(reachSquared - dySquared);
        const int from = std::max(x0, static_cast<int>(std::floor(c.x() - half)));
        const int to = std::min(x1, static_cast<int>(std::ceil(c.x() + half)));
        auto* line = reinterpret_cast<uint32_t*>(image->scanLine(y));
        const auto rowSquared = static_cast<float>(dySquared);
        const auto scaleToIndex = static_cast<float>(toIndex);
        const auto lastIndex = static_cast<float>(last);
        auto dx = static_cast<float>(from + 0.5 - c.x());
        for (int x = from; x <= to; ++x, dx += 1.0f) {
            const float index = std::sqrt(dx * dx + rowSquared) * scaleToIndex + 0.5f;
            const uint32_t src = table[static_cast<size_t>(std::min(index, lastIndex))];
            const uint32_t srcAlpha = src >> 24;
            if (srcAlpha == 0) {
                continue;
            }
            const uint32_t dst = line[x];
            const uint32_t keep = 255 - srcAlpha;
            // dst × (255 - alpha) / 255 per channel, rounded, two channels at a time.
            uint32_t rb = (dst & 0x00FF00FF) * keep + 0x00800080;
            rb = ((rb + ((rb >> 8) & 0x00FF00FF)) >> 8) & 0x00FF00FF;
            uint32_t ag = ((dst >> 8) & 0x00FF00FF) * keep + 0x00800080;
            ag = (ag + ((ag >> 8) & 0x00FF00FF)) & 0xFF00FF00;
            line[x] = src + (rb | ag);
        }
    }
    return true;
}

} // namespace

void fillBlurredCircle(QPainter& painter, QPointF centre, double radius, double sigma, const QColor& color) {
    if (color.alpha() == 0 || !(radius > 0.0)) {
        return;
    }
    painter.save();
    painter.setPen(Qt::NoPen);
    if (!(sigma > 0.0)) {
        painter.setBrush(color);
        painter.drawEllipse(centre, radius, radius);
        painter.restore();
        return;
    }
    const auto profile = blurredDiscProfile(radius / sigma);
    const double extent = radius + 3.0 * sigma;
    const double alpha = color.alphaF();
    QGradientStops stops;
    stops.reserve(static_cast<qsizetype>(profile->stops.size()));
    // Past the last stop that still paints half a step of alpha, nothing shows: stop drawing there.
    double reach = 0.0;
    for (size_t i = 0; i < profile->stops.size(); ++i) {
        const auto& [at, coverage] = profile->stops[i];
        QColor stopColor = color;
        stopColor.setAlphaF(static_cast<float>(alpha * coverage));
        stops.append({at, stopColor});
        if (alpha * coverage >= kInvisibleAlpha) {
            reach = i + 1 < profile->stops.size() ? profile->stops[i + 1].first : 1.0;
        }
    }
    if (reach > 0.0 && !fillBlurredDiscOnImage(painter, centre, extent, reach * extent, sigma, color, profile->stops)) {
        QRadialGradient gradient(centre, extent);
        gradient.setStops(stops);
        painter.setBrush(gradient);
        painter.drawEllipse(centre, reach * extent, reach * extent);
    }
    painter.restore();
}

void gaussianBlur(QImage& image, double sigma) {
    if (image.isNull() || !(sigma > 0.0)) {
        return;
    }
    if (image.format() != QImage::Format_ARGB32_Premultiplied) {
        image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }
    const int f = reductionFor(sigma);
    if (f == 1) {
        blurInPlace(image, sigma);
        return;
    }
    // Average f × f blocks, blur what is left of sigma, and read the result back bilinearly. The
    // averaging and the bilinear read spread the image by (f² - 1) / 4 square pixels of their own.
    const int width = image.width();
    const int height = image.height();
    const int lowWidth = (width + f - 1) / f;
    const int lowHeight = (height + f - 1) / f;
    std::vector<float> sums(static_cast<size_t>(lowWidth) * lowHeight * 4, 0.0f);
    for (int y = 0; y < height; ++y) {
        const auto* pixels = reinterpret_cast<const uint32_t*>(image.constScanLine(y));
        float* row = sums.data() + static_cast<size_t>(y / f) * lowWidth * 4;
        for (int x = 0; x < width; ++x) {
            const uint32_t p = pixels[x];
            float* cell = row + static_cast<size_t>(x / f) * 4;
            cell[0] += static_cast<float>(p >> 24);
            cell[1] += static_cast<float>((p >> 16) & 0xFF);
            cell[2] += static_cast<float>((p >> 8) & 0xFF);
            cell[3] += static_cast<float>(p & 0xFF);
        }
    }
    QImage low(lowWidth, lowHeight, QImage::Format_ARGB32_Premultiplied);
    const float scale = 1.0f / static_cast<float>(f * f);
    for (auto& value : sums) {
        value *= scale;
    }
    for (int y = 0; y < lowHeight; ++y) {
        writeRow(reinterpret_cast<uint32_t*>(low.scanLine(y)), sums.data() + static_cast<size_t>(y) * lowWidth * 4,
                 lowWidth);
    }
    const double lowVariance = (sigma * sigma - (f * f - 1) / 4.0) / (f * f);
    blurInPlace(low, std::sqrt(std::max(lowVariance, 0.25)));

    auto lowPixel = [&](int x, int y) -> uint32_t {
        if (x < 0 || y < 0 || x >= lowWidth || y >= lowHeight) {
            return 0;
        }
        return reinterpret_cast<const uint32_t*>(low.constScanLine(y))[x];
    };
    std::vector<float> row(static_cast<size_t>(width) * 4);
    for (int y = 0; y < height; ++y) {
        const double ly = (y + 0.5) / f - 0.5;
        const int y0 = static_cast<int>(std::floor(ly));
        const double fy = ly - y0;
        for (int x = 0; x < width; ++x) {
            const double lx = (x + 0.5) / f - 0.5;
            const int x0 = static_cast<int>(std::floor(lx));
            const double fx = lx - x0;
            const uint32_t p00 = lowPixel(x0, y0), p10 = lowPixel(x0 + 1, y0);
            const uint32_t p01 = lowPixel(x0, y0 + 1), p11 = lowPixel(x0 + 1, y0 + 1);
            for (int c = 0; c < 4; ++c) {
                const int shift = 24 - 8 * c;
                auto v = [shift](uint32_t p) { return static_cast<double>((p >> shift) & 0xFF); };
                const double top = v(p00) + (v(p10) - v(p00)) * fx;
                const double bottom = v(p01) + (v(p11) - v(p01)) * fx;
                row[static_cast<size_t>(x * 4 + c)] = static_cast<float>(top + (bottom - top) * fy);
            }
        }
        writeRow(reinterpret_cast<uint32_t*>(image.scanLine(y)), row.data(), width);
    }
}

void paintBlurred(QPainter& painter, double sigma, const QRectF& bounds, const std::function<void(QPainter&)>& draw) {
    if (!(sigma > 0.0)) {
        painter.save();
        draw(painter);
        painter.restore();
        return;
    }
    const QTransform toDevice = painter.combinedTransform();
    const double scale = std::sqrt(std::fabs(toDevice.determinant()));
    QPaintDevice* device = painter.device();
    if (!(scale > 0.0) || device == nullptr) {
        return;
    }
    const double deviceSigma = sigma * scale;
    const double margin = 3.0 * deviceSigma;
    // What lies up to 3 sigma beyond the device still blurs into view.
    const QRectF reachable = QRectF(0, 0, device->width(), device->height()).adjusted(-margin, -margin, margin, margin);
    const QRect area =
        (toDevice.mapRect(bounds).adjusted(-margin, -margin, margin, margin) & reachable).toAlignedRect();
    if (area.isEmpty()) {
        return;
    }
    // Drawn at twice the reduced resolution and averaged down: the painter's antialiased rims
    // come out a little short, and the finer raster halves that.
    const int f = reductionFor(deviceSigma);
    const int fine = f > 1 ? 2 : 1;
    const int lowWidth = (area.width() + f - 1) / f + 1;
    const int lowHeight = (area.height() + f - 1) / f + 1;
    QImage layer(lowWidth * fine, lowHeight * fine, QImage::Format_ARGB32_Premultiplied);
    layer.fill(Qt::transparent);
    {
        QPainter layerPainter(&layer);
        layerPainter.setRenderHint(QPainter::Antialiasing);
        layerPainter.setTransform(toDevice * QTransform::fromTranslate(-area.x(), -area.y()) *
                                  QTransform::fromScale(static_cast<double>(fine) / f, static_cast<double>(fine) / f));
        draw(layerPainter);
    }
    if (fine > 1) {
        layer = halved(layer);
    }
    // The raster's block average and the bilinear read back each add a spread of their own.
    const double lowVariance = deviceSigma * deviceSigma / (f * f) - (f > 1 ? 0.25 : 0.0);
    blurInPlace(layer, std::sqrt(std::max(lowVariance, 0.25)));

    painter.save();
    painter.setViewTransformEnabled(false);
    painter.resetTransform();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, f > 1);
    painter.drawImage(QRectF(area.x(), area.y(), layer.width() * f, layer.height() * f), layer);
    painter.restore();
}

} // namespace zd
