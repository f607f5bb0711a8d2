#include "utils/gaussian_blur.h"

#include <QImage>
#include <QPaintDevice>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QRadialGradient>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <list>
#include <map>
#include <mutex>
#include <numbers>
#include <span>
#include <unordered_map>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__SSE2__) && defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#endif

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
    int x = 0;
#if defined(__SSE2__)
    // The four channels of a pixel side by side, with the same arithmetic as one at a time below:
    // the channels are never below -0.5 with their carry, so truncating after adding a half floors.
    __m128 carry = _mm_setzero_ps();
    const __m128 half = _mm_set1_ps(0.5f);
    const __m128 lowest = _mm_set1_ps(-0.5f);
    const __m128 top = _mm_set1_ps(255.0f);
    for (; x < width; ++x) {
        const __m128 wanted = _mm_add_ps(_mm_loadu_ps(channels + x * 4), carry);
        const __m128 rounded =
            _mm_min_ps(_mm_max_ps(_mm_cvtepi32_ps(_mm_cvttps_epi32(_mm_add_ps(wanted, half))), _mm_setzero_ps()), top);
        carry = _mm_min_ps(_mm_max_ps(_mm_sub_ps(wanted, rounded), lowest), half);
        // Alpha, red, green, blue to the pixel's byte order (blue first), each colour no more than alpha.
        const __m128i argb = _mm_cvttps_epi32(rounded);
        const __m128i bgra = _mm_shuffle_epi32(argb, _MM_SHUFFLE(0, 1, 2, 3));
        const __m128i alpha = _mm_shuffle_epi32(argb, _MM_SHUFFLE(0, 0, 0, 0));
        // Premultiplied colour never exceeds its alpha, whatever the rounding did.
        const __m128i capped = _mm_packs_epi32(bgra, bgra);
        const __m128i limit = _mm_packs_epi32(alpha, alpha);
        const __m128i pixel = _mm_min_epi16(capped, limit);
        pixels[x] = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(pixel, pixel)));
    }
#else
    float carry[4] = {0, 0, 0, 0};
    for (; x < width; ++x) {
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
#endif
}

// The image at half its size into `result` (which has that size), each pixel the mean of a 2 × 2
// block.
void halve(const QImage& image, QImage& result) {
    const int width = image.width() / 2;
    const int height = image.height() / 2;
    thread_local std::vector<float> row;
    row.resize(static_cast<size_t>(width) * 4);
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
}

// Images over buffers kept from call to call, for the layers of paintBlurred: a scene blurs
// several drawings a frame, and fresh images cost a fault on every page. A call takes the
// buffers of its own depth, so a drawing that blurs something of its own gets others.
class LayerBuffers {
public:
    class Lease {
    public:
        explicit Lease(LayerBuffers& owner) : m_owner(owner), m_depth(owner.m_depth++) {
            if (owner.m_levels.size() <= m_depth) {
                owner.m_levels.emplace_back();
            }
        }
        ~Lease() { --m_owner.m_depth; }
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;

        // A transparent image of this size over the `which`-th buffer of this depth.
        QImage image(int which, int width, int height) {
            auto& buffer = m_owner.m_levels[m_depth][static_cast<size_t>(which)];
            const size_t size = static_cast<size_t>(width) * static_cast<size_t>(height);
            if (buffer.size() < size) {
                buffer.resize(size);
            }
            std::fill_n(buffer.begin(), size, 0u);
            return QImage(reinterpret_cast<uchar*>(buffer.data()), width, height, width * 4,
                          QImage::Format_ARGB32_Premultiplied);
        }

    private:
        LayerBuffers& m_owner;
        size_t m_depth;
    };

private:
    std::vector<std::array<std::vector<uint32_t>, 2>> m_levels;
    size_t m_depth = 0;
};

LayerBuffers& layerBuffers() {
    thread_local LayerBuffers buffers;
    return buffers;
}

// The normalised weights of a Gaussian of sigma pixels, from -radius to radius, radius being
// 3 sigma rounded up (at least 1).
std::vector<float> gaussianWeights(double sigma) {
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
    return weights;
}

// The first and last pixel of a row that are not fully transparent (first > last: none).
std::pair<int, int> paintedSpan(const uint32_t* pixels, int width) {
    int first = 0;
    while (first < width && pixels[first] == 0) {
        ++first;
    }
    if (first == width) {
        return {0, -1};
    }
    int last = width - 1;
    while (pixels[last] == 0) {
        --last;
    }
    return {first, last};
}

// The separable Gaussian at the image's own resolution, on premultiplied ARGB32, with the
// image taken as transparent beyond its edges.
void blurInPlace(QImage& image, double sigma) {
    if (sigma <= 0.0 || image.isNull()) {
        return;
    }
    const int width = image.width();
    const int height = image.height();
    const std::vector<float> weights = gaussianWeights(sigma);
    const int radius = static_cast<int>(weights.size() / 2);

    const size_t rowFloats = static_cast<size_t>(width) * 4;
    // Scratch kept between calls: a scene blurs several layers every frame.
    thread_local std::vector<float> across;
    thread_local std::vector<float> line;
    // The pixels of each row that the pass across reached (first > last: none). A layer to blur
    // is mostly the transparent margin about a drawing, which both passes leave out; what they
    // leave out would only add zeros.
    thread_local std::vector<std::pair<int, int>> reached;
    across.assign(rowFloats * static_cast<size_t>(height), 0.0f);
    line.assign(rowFloats + static_cast<size_t>(2 * radius) * 4, 0.0f);
    reached.assign(static_cast<size_t>(height), {0, -1});
    for (int y = 0; y < height; ++y) {
        const auto* pixels = reinterpret_cast<const uint32_t*>(image.constScanLine(y));
        const auto [first, last] = paintedSpan(pixels, width);
        if (first > last) {
            continue;
        }
        float* padded = line.data() + static_cast<size_t>(radius) * 4;
        for (int x = first; x <= last; ++x) {
            const uint32_t p = pixels[x];
            padded[x * 4 + 0] = static_cast<float>(p >> 24);
            padded[x * 4 + 1] = static_cast<float>((p >> 16) & 0xFF);
            padded[x * 4 + 2] = static_cast<float>((p >> 8) & 0xFF);
            padded[x * 4 + 3] = static_cast<float>(p & 0xFF);
        }
        const int from = std::max(0, first - radius);
        const int to = std::min(width - 1, last + radius);
        reached[static_cast<size_t>(y)] = {from, to};
        float* out = across.data() + rowFloats * static_cast<size_t>(y);
        const auto begin = static_cast<size_t>(from) * 4;
        const auto end = static_cast<size_t>(to + 1) * 4;
        for (int j = 0; j <= 2 * radius; ++j) {
            const float w = weights[static_cast<size_t>(j)];
            const float* src = line.data() + static_cast<size_t>(j) * 4;
            for (size_t i = begin; i < end; ++i) {
                out[i] += w * src[i];
            }
        }
        // The padded row back to zeros for the next.
        std::fill(padded + static_cast<size_t>(first) * 4, padded + static_cast<size_t>(last + 1) * 4, 0.0f);
    }

    thread_local std::vector<float> sum;
    sum.resize(rowFloats);
    for (int y = 0; y < height; ++y) {
        std::fill(sum.begin(), sum.end(), 0.0f);
        const int first = std::max(0, y - radius);
        const int last = std::min(height - 1, y + radius);
        for (int row = first; row <= last; ++row) {
            const auto [from, to] = reached[static_cast<size_t>(row)];
            if (from > to) {
                continue;
            }
            const float w = weights[static_cast<size_t>(row - y + radius)];
            const float* src = across.data() + rowFloats * static_cast<size_t>(row);
            for (size_t i = static_cast<size_t>(from) * 4; i < static_cast<size_t>(to + 1) * 4; ++i) {
                sum[i] += w * src[i];
            }
        }
        writeRow(reinterpret_cast<uint32_t*>(image.scanLine(y)), sum.data(), width);
    }
}

// blurInPlace of an image painted in one colour, `colour` (opaque) at varying alpha: the alpha
// alone is blurred, as blurInPlace blurs it, and the colour's channels follow it (the share of
// alpha each has in the colour), rounded as blurInPlace rounds its own. The alpha comes out as
// blurInPlace's; a colour channel within a step of it.
void blurAlphaInPlace(QImage& image, double sigma, QRgb colour) {
    if (sigma <= 0.0 || image.isNull()) {
        return;
    }
    const int width = image.width();
    const int height = image.height();
    const std::vector<float> weights = gaussianWeights(sigma);
    const int radius = static_cast<int>(weights.size() / 2);

    const auto rowSize = static_cast<size_t>(width);
    thread_local std::vector<float> across;
    thread_local std::vector<float> line;
    thread_local std::vector<std::pair<int, int>> reached;
    across.assign(rowSize * static_cast<size_t>(height), 0.0f);
    line.assign(rowSize + static_cast<size_t>(2 * radius), 0.0f);
    reached.assign(static_cast<size_t>(height), {0, -1});
    for (int y = 0; y < height; ++y) {
        const auto* pixels = reinterpret_cast<const uint32_t*>(image.constScanLine(y));
        const auto [first, last] = paintedSpan(pixels, width);
        if (first > last) {
            continue;
        }
        float* padded = line.data() + static_cast<size_t>(radius);
        for (int x = first; x <= last; ++x) {
            padded[x] = static_cast<float>(pixels[x] >> 24);
        }
        const int from = std::max(0, first - radius);
        const int to = std::min(width - 1, last + radius);
        reached[static_cast<size_t>(y)] = {from, to};
        float* out = across.data() + rowSize * static_cast<size_t>(y);
        for (int j = 0; j <= 2 * radius; ++j) {
            const float w = weights[static_cast<size_t>(j)];
            const float* src = line.data() + static_cast<size_t>(j);
            for (auto i = static_cast<size_t>(from); i <= static_cast<size_t>(to); ++i) {
                out[i] += w * src[i];
            }
        }
        std::fill(padded + first, padded + last + 1, 0.0f);
    }

    // Each colour channel's share of alpha, as the painter's premultiplied paint holds it.
    const std::array<float, 3> share{static_cast<float>(qRed(colour)) / 255.0f,
                                     static_cast<float>(qGreen(colour)) / 255.0f,
                                     static_cast<float>(qBlue(colour)) / 255.0f};
    thread_local std::vector<float> sum;
    thread_local std::vector<float> channels;
    sum.resize(rowSize);
    channels.resize(rowSize * 4);
    for (int y = 0; y < height; ++y) {
        std::fill(sum.begin(), sum.end(), 0.0f);
        const int first = std::max(0, y - radius);
        const int last = std::min(height - 1, y + radius);
        int reachFrom = width;
        int reachTo = -1;
        for (int row = first; row <= last; ++row) {
            const auto [from, to] = reached[static_cast<size_t>(row)];
            if (from > to) {
                continue;
            }
            reachFrom = std::min(reachFrom, from);
            reachTo = std::max(reachTo, to);
            const float w = weights[static_cast<size_t>(row - y + radius)];
            const float* src = across.data() + rowSize * static_cast<size_t>(row);
            for (auto i = static_cast<size_t>(from); i <= static_cast<size_t>(to); ++i) {
                sum[i] += w * src[i];
            }
        }
        auto* pixels = reinterpret_cast<uint32_t*>(image.scanLine(y));
        if (reachFrom > reachTo) {
            std::fill(pixels, pixels + width, 0u);
            continue;
        }
        // Beyond what the blur reached the row is transparent; writeRow carries no error into it
        // from the left, and none is carried out of it on the right that a pixel there would show.
        std::fill(pixels, pixels + reachFrom, 0u);
        for (int x = reachFrom; x <= reachTo; ++x) {
            const float a = sum[static_cast<size_t>(x)];
            float* c = channels.data() + static_cast<size_t>(x) * 4;
            c[0] = a;
            c[1] = a * share[0];
            c[2] = a * share[1];
            c[3] = a * share[2];
        }
        writeRow(pixels + reachFrom, channels.data() + static_cast<size_t>(reachFrom) * 4, reachTo - reachFrom + 1);
        std::fill(pixels + reachTo + 1, pixels + width, 0u);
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

// A crisp disc painted through the table covers each pixel by a ramp one pixel wide across its
// rim; its table steps by this much.
constexpr double kCrispStep = 1.0 / 8.0;
// The radial table steps by at most an eighth of the narrowest blur (the linear read between
// entries then strays from the profile by under 0.5/255), and needs no more than this many
// entries across its reach.
constexpr double kStepsPerSigma = 8.0;
constexpr double kEntriesAcrossReach = 1024.0;

// The profiles a blurred disc of an animated size is read from lie on a grid of ratios R / s, so
// that they are computed once and then found in the cache: the disc's own coverage is the linear
// mix of its two neighbours on the grid. The coverage bends in R / s by at most 0.25 per unit
// squared, so the mix strays from it by less than 0.25 / 16² / 8, about 0.03/255.
constexpr double kRatioGrid = 16.0;

// What one disc of a stack covers at each distance from its centre, in device pixels: a blurred
// disc reads the profiles of the grid ratios below and above its own (none for a crisp disc),
// mixed by the weight of the one above; a crisp disc is a ramp one pixel wide across its rim.
struct DiscShape {
    std::shared_ptr<const BlurredDiscProfile> lower;
    std::shared_ptr<const BlurredDiscProfile> upper;
    double upperWeight = 0;
    double sigma = 0;       // device pixels, 0 for a crisp disc
    double crispRadius = 0; // device pixels, for a crisp disc
    double crispPeak = 1;   // its coverage inside the rim
};

// How far, as a fraction of the extent, the disc still paints half a step of alpha or more: past
// the last stop that does, up to the next stop. The search runs in from the rim, across the few
// stops of the faint tail.
double visibleReach(const BlurredDiscProfile& profile, double alpha) {
    const auto& stops = profile.stops;
    for (size_t i = stops.size(); i-- > 0;) {
        if (alpha * stops[i].second >= kInvisibleAlpha) {
            return i + 1 < stops.size() ? stops[i + 1].first : 1.0;
        }
    }
    return 0.0;
}

// The profile's coverage at distanceOverSigma, read straight across its stops from the cursor
// `at` on (distances asked in increasing order).
double profileCoverage(const BlurredDiscProfile& profile, size_t& at, double distanceOverSigma) {
    const double t = distanceOverSigma / (profile.radiusOverSigma + 3.0);
    if (t >= 1.0) {
        return 0.0;
    }
    const auto& stops = profile.stops;
    while (at + 2 < stops.size() && stops[at + 1].first < t) {
        ++at;
    }
    const auto [t0, c0] = stops[at];
    const auto [t1, c1] = stops[std::min(at + 1, stops.size() - 1)];
    const double f = t1 > t0 ? std::clamp((t - t0) / (t1 - t0), 0.0, 1.0) : 1.0;
    return c0 + (c1 - c0) * f;
}

// The disc's coverage at distance d, with the profiles' cursors (distances asked in increasing order).
double coverageAt(const DiscShape& disc, size_t& lowerAt, size_t& upperAt, double d) {
    if (!disc.lower) {
        return disc.crispPeak * std::clamp(disc.crispRadius + 0.5 - d, 0.0, 1.0);
    }
    const double u = d / disc.sigma;
    const double below = profileCoverage(*disc.lower, lowerAt, u);
    if (!disc.upper) {
        return below;
    }
    return below + (profileCoverage(*disc.upper, upperAt, u) - below) * disc.upperWeight;
}

// The shape of a disc of radius `radius` and standard deviation sigma (device pixels; <= 0: crisp).
DiscShape shapeOfDisc(double radius, double sigma) {
    DiscShape disc;
    if (sigma > 0.0) {
        const double scaled = radius / sigma * kRatioGrid;
        const double below = std::floor(scaled);
        disc.sigma = sigma;
        disc.lower = blurredDiscProfile(below / kRatioGrid);
        disc.upperWeight = scaled - below;
        disc.upper = disc.upperWeight > 0.0 ? blurredDiscProfile((below + 1.0) / kRatioGrid) : nullptr;
    } else {
        // A disc smaller than a pixel spreads over the ramp with no more light than its area.
        const double ramp = std::max(radius, 0.5);
        disc.crispRadius = ramp;
        disc.crispPeak = radius < 1.0 ? std::min(1.0, radius * radius / (ramp * ramp + 1.0 / 12.0)) : 1.0;
    }
    return disc;
}

// How far the disc reaches at this alpha (device pixels): a blurred disc as far as it paints a
// step of alpha or more (past that the rounded table would only add light), a crisp one to the
// outer end of its ramp.
double reachOfDisc(const DiscShape& disc, double alpha) {
    if (!disc.lower) {
        return disc.crispRadius + 0.5;
    }
    double reach = visibleReach(*disc.lower, alpha * 0.5) * (disc.lower->radiusOverSigma + 3.0) * disc.sigma;
    if (disc.upper) {
        reach =
            std::max(reach, visibleReach(*disc.upper, alpha * 0.5) * (disc.upper->radiusOverSigma + 3.0) * disc.sigma);
    }
    return reach;
}

// One shown disc of a stack as its table is built: its coverages at each step, and its colour.
struct TableDisc {
    const double* coverages = nullptr;
    double alpha = 0;
    double red = 0;
    double green = 0;
    double blue = 0;
};

// Each channel of a and b added, saturating at 255 (the painter's Plus mode on premultiplied pixels).
inline uint32_t addSaturated(uint32_t a, uint32_t b) {
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        out |= std::min<uint32_t>(((a >> shift) & 0xFF) + ((b >> shift) & 0xFF), 255) << shift;
    }
    return out;
}

// Whether the painter draws straight into a plain premultiplied image: source-over (or Plus, for
// the routines that can add), no clip, a transform of moves and even scales only. The painter's
// own gradients cost a fresh set-up for every circle, which a scene of a thousand glows cannot
// pay; such an image is filled directly.
QImage* plainImageOf(QPainter& painter, bool additiveToo = false) {
    QPaintDevice* device = painter.device();
    const QPainter::CompositionMode mode = painter.compositionMode();
    if (device == nullptr || device->devType() != QInternal::Image || painter.hasClipping() ||
        (mode != QPainter::CompositionMode_SourceOver && !(additiveToo && mode == QPainter::CompositionMode_Plus))) {
        return nullptr;
    }
    auto* image = static_cast<QImage*>(device);
    if (image->format() != QImage::Format_ARGB32_Premultiplied || image->devicePixelRatio() != 1.0) {
        return nullptr;
    }
    const QTransform transform = painter.combinedTransform();
    if (transform.type() > QTransform::TxScale ||
        std::fabs(std::fabs(transform.m11()) - std::fabs(transform.m22())) > 1e-9) {
        return nullptr;
    }
    return image;
}

#if defined(__SSE2__) && defined(__GNUC__) && defined(__x86_64__)
#define ZD_TABLE_AVX2 1
// Four values of 0 .. 1 as 0 .. 255, clamped and cut as buildRingTable's channels are.
__attribute__((target("avx2"))) inline __m128i tableChannels(__m256d v) {
    const __m256d full = _mm256_set1_pd(255.0);
    const __m256d rounded = _mm256_add_pd(_mm256_mul_pd(v, full), _mm256_set1_pd(0.5));
    return _mm256_cvttpd_epi32(_mm256_min_pd(_mm256_max_pd(rounded, _mm256_setzero_pd()), full));
}

// buildRingTable's entries four at a time, lane by lane the same arithmetic as one by one (so the
// same entries), up to the last whole group of four; returns the first entry it left.
__attribute__((target("avx2"))) size_t buildRingEntriesAvx2(std::span<const TableDisc> discs, size_t entries,
                                                            uint32_t* table) {
    const __m256d zero = _mm256_setzero_pd();
    const __m256d one = _mm256_set1_pd(1.0);
    size_t i = 0;
    for (; i + 4 <= entries; i += 4) {
        __m256d a = zero;
        __m256d r = zero;
        __m256d g = zero;
        __m256d b = zero;
        for (const auto& disc : discs) {
            const __m256d lit = _mm256_mul_pd(_mm256_set1_pd(disc.alpha), _mm256_loadu_pd(disc.coverages + i));
            const __m256d over = _mm256_min_pd(_mm256_max_pd(lit, zero), one);
            const __m256d keep = _mm256_sub_pd(one, over);
            a = _mm256_add_pd(over, _mm256_mul_pd(a, keep));
            r = _mm256_add_pd(_mm256_mul_pd(_mm256_set1_pd(disc.red), over), _mm256_mul_pd(r, keep));
            g = _mm256_add_pd(_mm256_mul_pd(_mm256_set1_pd(disc.green), over), _mm256_mul_pd(g, keep));
            b = _mm256_add_pd(_mm256_mul_pd(_mm256_set1_pd(disc.blue), over), _mm256_mul_pd(b, keep));
        }
        const __m128i pa = tableChannels(a);
        const __m128i high =
            _mm_or_si128(_mm_slli_epi32(pa, 24), _mm_slli_epi32(_mm_min_epi32(tableChannels(r), pa), 16));
        const __m128i low =
            _mm_or_si128(_mm_slli_epi32(_mm_min_epi32(tableChannels(g), pa), 8), _mm_min_epi32(tableChannels(b), pa));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(table + i), _mm_or_si128(high, low));
    }
    return i;
}
#endif

// The stack's colour at each step of the distance from the centre, premultiplied and rounded once:
// each disc laid over those before it.
void buildRingTable(std::span<const TableDisc> discs, size_t entries, std::vector<uint32_t>& table) {
    table.resize(entries);
    size_t first = 0;
#if defined(ZD_TABLE_AVX2)
    static const bool wide = __builtin_cpu_supports("avx2");
    if (wide) {
        first = buildRingEntriesAvx2(discs, entries, table.data());
    }
#endif
    for (size_t i = first; i < entries; ++i) {
        double a = 0, r = 0, g = 0, b = 0;
        for (const auto& disc : discs) {
            const double over = std::clamp(disc.alpha * disc.coverages[i], 0.0, 1.0);
            const double keep = 1.0 - over;
            a = over + a * keep;
            r = disc.red * over + r * keep;
            g = disc.green * over + g * keep;
            b = disc.blue * over + b * keep;
        }
        auto channel = [](double v) { return static_cast<uint32_t>(std::clamp(v * 255.0 + 0.5, 0.0, 255.0)); };
        const uint32_t pa = channel(a);
        table[i] =
            (pa << 24) | (std::min(channel(r), pa) << 16) | (std::min(channel(g), pa) << 8) | std::min(channel(b), pa);
    }
}

// table[i] and table[i + 1] mixed by w / 256 per channel, two channels at a time, rounded rather
// than cut (a wide faint tail would otherwise lose half a step on every pixel).
inline uint32_t mixPair(const uint32_t* table, size_t i, uint32_t w) {
    const uint32_t p0 = table[i];
    const uint32_t p1 = table[i + 1];
    const uint32_t srcRb = (((p0 & 0x00FF00FF) * (256 - w) + (p1 & 0x00FF00FF) * w + 0x00800080) >> 8) & 0x00FF00FF;
    const uint32_t srcAg =
        (((p0 >> 8) & 0x00FF00FF) * (256 - w) + ((p1 >> 8) & 0x00FF00FF) * w + 0x00800080) & 0xFF00FF00;
    return srcRb | srcAg;
}

// mixPair laid over dst.
inline uint32_t mixPairOver(const uint32_t* table, size_t i, uint32_t w, uint32_t dst) {
    const uint32_t src = mixPair(table, i, w);
    const uint32_t srcAlpha = src >> 24;
    if (srcAlpha == 0) {
        return dst;
    }
    const uint32_t keep = 255 - srcAlpha;
    // dst × (255 - alpha) / 255 per channel, rounded, two channels at a time.
    uint32_t rb = (dst & 0x00FF00FF) * keep + 0x00800080;
    rb = ((rb + ((rb >> 8) & 0x00FF00FF)) >> 8) & 0x00FF00FF;
    uint32_t ag = ((dst >> 8) & 0x00FF00FF) * keep + 0x00800080;
    ag = (ag + ((ag >> 8) & 0x00FF00FF)) & 0xFF00FF00;
    return src + (rb | ag);
}

#if defined(__SSE2__)
// Premultiplied source-over of four pixels, given with their channels widened to 16 bits (pixels
// 0 and 1 in low, 2 and 3 in high), onto target[0 .. 3]. A pixel whose alpha is 0 is all zero
// (premultiplied) and keeps its target exactly.
inline void blendFourOver(__m128i low, __m128i high, __m128i dst, uint32_t* target) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i half = _mm_set1_epi16(128);
    const __m128i full = _mm_set1_epi16(255);
    auto keep = [&](__m128i dst, __m128i s) {
        // dst × (255 - alpha of s) / 255, rounded.
        __m128i alpha = _mm_shufflelo_epi16(s, _MM_SHUFFLE(3, 3, 3, 3));
        alpha = _mm_shufflehi_epi16(alpha, _MM_SHUFFLE(3, 3, 3, 3));
        const __m128i v = _mm_add_epi16(_mm_mullo_epi16(dst, _mm_sub_epi16(full, alpha)), half);
        return _mm_srli_epi16(_mm_add_epi16(v, _mm_srli_epi16(v, 8)), 8);
    };
    const __m128i kept =
        _mm_packus_epi16(keep(_mm_unpacklo_epi8(dst, zero), low), keep(_mm_unpackhi_epi8(dst, zero), high));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(target), _mm_add_epi8(kept, _mm_packus_epi16(low, high)));
}

// The same, over what target[0 .. 3] holds.
inline void blendFour(__m128i low, __m128i high, uint32_t* target) {
    blendFourOver(low, high, _mm_loadu_si128(reinterpret_cast<const __m128i*>(target)), target);
}

// Adds four premultiplied pixels (widened to 16 bits a channel) to the target's, each channel
// saturating at 255, as the painter's Plus mode does.
inline void addFour(__m128i low, __m128i high, uint32_t* target) {
    auto* out = reinterpret_cast<__m128i*>(target);
    _mm_storeu_si128(out, _mm_adds_epu8(_mm_loadu_si128(out), _mm_packus_epi16(low, high)));
}

// a × (256 - w) + b × w over 256 per 16-bit channel, rounded (or cut, with a rounding of 0).
inline __m128i mixWidened(__m128i a, __m128i b, __m128i w, short rounding = 128) {
    const __m128i all = _mm_set1_epi16(256);
    return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(a, _mm_sub_epi16(all, w)), _mm_mullo_epi16(b, w)),
                                        _mm_set1_epi16(rounding)),
                          8);
}

// mixPairOver's mix for four pixels at once, lane by lane the same arithmetic: pixel k mixes
// table[index[k]] and table[index[k] + 1] by the k-th weight (0 .. 256) of w. Gives the pixels
// widened to 16 bits per channel (pixels 0 and 1 in low, 2 and 3 in high).
inline void mixPairs(const uint32_t* table, const int32_t* index, __m128i w, __m128i& low, __m128i& high,
                     short rounding = 128) {
    const __m128i zero = _mm_setzero_si128();
    // Each pixel's pair of neighbouring entries, two pixels to a register.
    auto pair = [table](int32_t k) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(table + k)); };
    const __m128i pairs01 = _mm_unpacklo_epi64(pair(index[0]), pair(index[1]));
    const __m128i pairs23 = _mm_unpacklo_epi64(pair(index[2]), pair(index[3]));
    // [first of each pair] and [second of each pair].
    const __m128i near =
        _mm_castps_si128(_mm_shuffle_ps(_mm_castsi128_ps(pairs01), _mm_castsi128_ps(pairs23), _MM_SHUFFLE(2, 0, 2, 0)));
    const __m128i far =
        _mm_castps_si128(_mm_shuffle_ps(_mm_castsi128_ps(pairs01), _mm_castsi128_ps(pairs23), _MM_SHUFFLE(3, 1, 3, 1)));
    // The weights, each pixel's repeated over its four channels.
    const __m128i w16 = _mm_packs_epi32(w, w);
    const __m128i wPairs = _mm_unpacklo_epi16(w16, w16);
    low = mixWidened(_mm_unpacklo_epi8(near, zero), _mm_unpacklo_epi8(far, zero), _mm_unpacklo_epi32(wPairs, wPairs),
                     rounding);
    high = mixWidened(_mm_unpackhi_epi8(near, zero), _mm_unpackhi_epi8(far, zero), _mm_unpackhi_epi32(wPairs, wPairs),
                      rounding);
}

// mixPairOver for four pixels at once, laid over target[0 .. 3].
inline void mixPairsOver(const uint32_t* table, const int32_t* index, __m128i w, uint32_t* target) {
    __m128i low;
    __m128i high;
    mixPairs(table, index, w, low, high);
    // Pixels whose alpha rounds to nothing leave the target as it is.
    const __m128i packed = _mm_packus_epi16(low, high);
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_srli_epi32(packed, 24), _mm_setzero_si128())) == 0xFFFF) {
        return;
    }
    blendFour(low, high, target);
}
#endif

// Lays the radial table over the pixels from .. to of a row whose squared distance from the
// centre across is rowSquared; dx is the distance along the row of pixel `origin`'s centre (the
// first of the span, which sets the groups of four), and toIndex turns a distance into table steps.
void blendRingSpan(const uint32_t* entry, uint32_t* line, int origin, int from, int to, float dx, float rowSquared,
                   float toIndex, float lastIndex) {
    int x = from;
#if defined(__SSE2__)
    // Four pixels at a time, with the same arithmetic as one by one.
    const __m128 steps = _mm_set_ps(3.0f, 2.0f, 1.0f, 0.0f);
    const __m128 across = _mm_set1_ps(rowSquared);
    const __m128 scale = _mm_set1_ps(toIndex);
    const __m128 last = _mm_set1_ps(lastIndex);
    const __m128 fraction = _mm_set1_ps(256.0f);
    alignas(16) int32_t index[4];
    for (; x + 4 <= to + 1; x += 4) {
        const __m128 d = _mm_add_ps(_mm_set1_ps(dx + static_cast<float>(x - origin)), steps);
        const __m128 at = _mm_min_ps(_mm_mul_ps(_mm_sqrt_ps(_mm_add_ps(_mm_mul_ps(d, d), across)), scale), last);
        const __m128i i = _mm_cvttps_epi32(at);
        _mm_store_si128(reinterpret_cast<__m128i*>(index), i);
        mixPairsOver(entry, index, _mm_cvttps_epi32(_mm_mul_ps(_mm_sub_ps(at, _mm_cvtepi32_ps(i)), fraction)),
                     line + x);
    }
#endif
    for (; x <= to; ++x) {
        const float d = dx + static_cast<float>(x - origin);
        const float index = std::min(std::sqrt(d * d + rowSquared) * toIndex, lastIndex);
        const auto i = static_cast<size_t>(index);
        line[x] = mixPairOver(entry, i, static_cast<uint32_t>((index - static_cast<float>(i)) * 256.0f), line[x]);
    }
}

#if defined(__SSE2__) && defined(__GNUC__) && defined(__x86_64__)
#define ZD_ROWS_AVX2 1
// a × wa + b × wb over 256 per 16-bit channel, rounded.
__attribute__((target("avx2"))) inline __m256i mixAvx2(__m256i a, __m256i b, __m256i wa, __m256i wb) {
    return _mm256_srli_epi16(_mm256_add_epi16(_mm256_add_epi16(_mm256_mullo_epi16(a, wa), _mm256_mullo_epi16(b, wb)),
                                              _mm256_set1_epi16(128)),
                             8);
}

// dst × (255 - alpha of s) / 255 per 16-bit channel, rounded.
__attribute__((target("avx2"))) inline __m256i keepAvx2(__m256i dst, __m256i s) {
    __m256i alpha = _mm256_shufflelo_epi16(s, _MM_SHUFFLE(3, 3, 3, 3));
    alpha = _mm256_shufflehi_epi16(alpha, _MM_SHUFFLE(3, 3, 3, 3));
    const __m256i v = _mm256_add_epi16(_mm256_mullo_epi16(dst, _mm256_sub_epi16(_mm256_set1_epi16(255), alpha)),
                                       _mm256_set1_epi16(128));
    return _mm256_srli_epi16(_mm256_add_epi16(v, _mm256_srli_epi16(v, 8)), 8);
}

// a × (256 - w) + b × w over 256 per 16-bit channel, rounded.
__attribute__((target("avx2"))) inline __m256i mixAvx2Weighted(__m256i a, __m256i b, __m256i w) {
    return _mm256_srli_epi16(
        _mm256_add_epi16(_mm256_add_epi16(_mm256_mullo_epi16(a, _mm256_sub_epi16(_mm256_set1_epi16(256), w)),
                                          _mm256_mullo_epi16(b, w)),
                         _mm256_set1_epi16(128)),
        8);
}

// a × (256 - w) + b × w over 256 per 16-bit channel, cut.
__attribute__((target("avx2"))) inline __m256i mixAvx2Cut(__m256i a, __m256i b, __m256i w) {
    return _mm256_srli_epi16(
        _mm256_add_epi16(_mm256_mullo_epi16(a, _mm256_sub_epi16(_mm256_set1_epi16(256), w)), _mm256_mullo_epi16(b, w)),
        8);
}

// mixAvx2 of eight pixels, unpacked (the low and the high four channels of each lane), for weights
// wa + wb = 256 that are both even and above 0: halves holds wa / 2 and wb / 2 in the bytes of each
// 16-bit lane. a × wa / 2 + b × wb / 2 comes from one multiply-add of each channel's byte pair and
// stays within 15 bits; (2 m + 128) >> 8 is (m + 64) >> 7, so the mix rounds as mixAvx2's.
__attribute__((target("avx2"))) inline void mixHalvedAvx2(__m256i a, __m256i b, __m256i halves, __m256i& low,
                                                          __m256i& high) {
    const __m256i rounding = _mm256_set1_epi16(64);
    low = _mm256_srli_epi16(_mm256_add_epi16(_mm256_maddubs_epi16(_mm256_unpacklo_epi8(a, b), halves), rounding), 7);
    high = _mm256_srli_epi16(_mm256_add_epi16(_mm256_maddubs_epi16(_mm256_unpackhi_epi8(a, b), halves), rounding), 7);
}

// Whether mixHalvedAvx2 takes the weights.
inline bool halvedWeights(uint32_t wa, uint32_t wb) {
    return wa + wb == 256 && wa % 2 == 0 && wb % 2 == 0 && wa >= 2 && wb >= 2;
}

__attribute__((target("avx2"))) inline __m256i halvesOf(uint32_t wa, uint32_t wb) {
    return _mm256_set1_epi16(static_cast<short>((wb / 2) << 8 | (wa / 2)));
}

// The pixels x .. x + 7 of blendRingSpanAvx2, or those of them that the lanes of mask hold (all
// when it is null): only those are read and written.
__attribute__((target("avx2"))) inline void blendRingEightAvx2(const int* table, uint32_t* line, int x, int origin,
                                                               float dx, __m256 across, __m256 scale, __m256 last,
                                                               const __m256i* mask) {
    const __m128 steps = _mm_set_ps(3.0f, 2.0f, 1.0f, 0.0f);
    const __m256 fraction = _mm256_set1_ps(256.0f);
    const __m256i zero = _mm256_setzero_si256();
    const __m128 low = _mm_add_ps(_mm_set1_ps(dx + static_cast<float>(x - origin)), steps);
    const __m128 high = _mm_add_ps(_mm_set1_ps(dx + static_cast<float>(x + 4 - origin)), steps);
    const __m256 d = _mm256_insertf128_ps(_mm256_castps128_ps256(low), high, 1);
    const __m256 at =
        _mm256_min_ps(_mm256_mul_ps(_mm256_sqrt_ps(_mm256_add_ps(_mm256_mul_ps(d, d), across)), scale), last);
    const __m256i i = _mm256_cvttps_epi32(at);
    const __m256i w = _mm256_cvttps_epi32(_mm256_mul_ps(_mm256_sub_ps(at, _mm256_cvtepi32_ps(i)), fraction));
    // Each pixel's two neighbouring entries in one read of eight bytes: pixels 0 .. 3 from the low
    // half of i and 4 .. 7 from the high, entries side by side, then parted into the nearer and
    // the farther of each pair and put back in the pixels' order.
    const auto* pairs = reinterpret_cast<const long long*>(table);
    const __m256 low4 = _mm256_castsi256_ps(_mm256_i32gather_epi64(pairs, _mm256_castsi256_si128(i), 4));
    const __m256 high4 = _mm256_castsi256_ps(_mm256_i32gather_epi64(pairs, _mm256_extracti128_si256(i, 1), 4));
    const __m256i near = _mm256_permute4x64_epi64(
        _mm256_castps_si256(_mm256_shuffle_ps(low4, high4, _MM_SHUFFLE(2, 0, 2, 0))), _MM_SHUFFLE(3, 1, 2, 0));
    const __m256i far = _mm256_permute4x64_epi64(
        _mm256_castps_si256(_mm256_shuffle_ps(low4, high4, _MM_SHUFFLE(3, 1, 3, 1))), _MM_SHUFFLE(3, 1, 2, 0));
    // Each pixel's weight over its four channels.
    const __m256i w16 = _mm256_or_si256(w, _mm256_slli_epi32(w, 16));
    const __m256i wLow = _mm256_unpacklo_epi32(w16, w16);
    const __m256i wHigh = _mm256_unpackhi_epi32(w16, w16);
    const __m256i srcLow = mixAvx2Weighted(_mm256_unpacklo_epi8(near, zero), _mm256_unpacklo_epi8(far, zero), wLow);
    const __m256i srcHigh = mixAvx2Weighted(_mm256_unpackhi_epi8(near, zero), _mm256_unpackhi_epi8(far, zero), wHigh);
    const __m256i packed = _mm256_packus_epi16(srcLow, srcHigh);
    // Pixels whose alpha rounds to nothing leave the target as it is.
    const __m256i alphas = _mm256_srli_epi32(packed, 24);
    if (_mm256_testz_si256(alphas, alphas) != 0) {
        return;
    }
    auto* out = reinterpret_cast<int*>(line + x);
    const __m256i dst =
        mask != nullptr ? _mm256_maskload_epi32(out, *mask) : _mm256_loadu_si256(reinterpret_cast<const __m256i*>(out));
    const __m256i kept = _mm256_packus_epi16(keepAvx2(_mm256_unpacklo_epi8(dst, zero), srcLow),
                                             keepAvx2(_mm256_unpackhi_epi8(dst, zero), srcHigh));
    const __m256i blended = _mm256_add_epi8(kept, packed);
    if (mask != nullptr) {
        _mm256_maskstore_epi32(out, *mask, blended);
    } else {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), blended);
    }
}

// blendRingSpan eight pixels at a time: each half of the eight the same arithmetic as the four at
// a time there, so the same pixels. The last group of fewer than eight reads and writes only its
// own pixels; each of them is placed from the group's first pixel, as the four at a time are,
// where the one by one places it on its own (its distance may come out a rounding apart).
__attribute__((target("avx2"))) void blendRingSpanAvx2(const uint32_t* entry, uint32_t* line, int origin, int from,
                                                       int to, float dx, float rowSquared, float toIndex,
                                                       float lastIndex) {
    const __m256 across = _mm256_set1_ps(rowSquared);
    const __m256 scale = _mm256_set1_ps(toIndex);
    const __m256 last = _mm256_set1_ps(lastIndex);
    const auto* table = reinterpret_cast<const int*>(entry);
    int x = from;
    for (; x + 8 <= to + 1; x += 8) {
        blendRingEightAvx2(table, line, x, origin, dx, across, scale, last, nullptr);
    }
    if (x <= to) {
        const __m256i mask =
            _mm256_cmpgt_epi32(_mm256_set1_epi32(to + 1 - x), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
        blendRingEightAvx2(table, line, x, origin, dx, across, scale, last, &mask);
    }
}

#define ZD_ROWS_AVX512 1
// The compiler's 512-bit operations leave the lanes they do not write undefined, and GCC 12 takes
// that for a read of an uninitialised value.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
// a × (256 - w) + b × w over 256 per 16-bit channel, rounded.
__attribute__((target("avx512f,avx512bw"))) inline __m512i mixAvx512Weighted(__m512i a, __m512i b, __m512i w) {
    return _mm512_srli_epi16(
        _mm512_add_epi16(_mm512_add_epi16(_mm512_mullo_epi16(a, _mm512_sub_epi16(_mm512_set1_epi16(256), w)),
                                          _mm512_mullo_epi16(b, w)),
                         _mm512_set1_epi16(128)),
        8);
}

// dst × (255 - alpha of s) / 255 per 16-bit channel, rounded.
__attribute__((target("avx512f,avx512bw"))) inline __m512i keepAvx512(__m512i dst, __m512i s) {
    __m512i alpha = _mm512_shufflelo_epi16(s, _MM_SHUFFLE(3, 3, 3, 3));
    alpha = _mm512_shufflehi_epi16(alpha, _MM_SHUFFLE(3, 3, 3, 3));
    const __m512i v = _mm512_add_epi16(_mm512_mullo_epi16(dst, _mm512_sub_epi16(_mm512_set1_epi16(255), alpha)),
                                       _mm512_set1_epi16(128));
    return _mm512_srli_epi16(_mm512_add_epi16(v, _mm512_srli_epi16(v, 8)), 8);
}

// blendRingSpan sixteen pixels at a time: each quarter of the sixteen the same arithmetic as the
// four at a time there (the sum of squares rounded after the product, as there, not fused), so the
// same pixels as blendRingSpanAvx2; the last group of fewer than sixteen reads and writes only its
// own pixels.
__attribute__((target("avx512f,avx512bw"))) void blendRingSpanAvx512(const uint32_t* entry, uint32_t* line, int origin,
                                                                     int from, int to, float dx, float rowSquared,
                                                                     float toIndex, float lastIndex) {
    constexpr int kRound = _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC;
    const __m512 across = _mm512_set1_ps(rowSquared);
    const __m512 scale = _mm512_set1_ps(toIndex);
    const __m512 last = _mm512_set1_ps(lastIndex);
    const __m512 fraction = _mm512_set1_ps(256.0f);
    const __m512 steps = _mm512_setr_ps(0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3);
    // Each group of four lanes takes its group's first distance.
    const __m512i groups = _mm512_setr_epi32(0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3);
    // The nearer and the farther entry of each pixel's pair, in the pixels' order.
    const __m512i nearer = _mm512_setr_epi32(0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30);
    const __m512i farther = _mm512_setr_epi32(1, 3, 5, 7, 9, 11, 13, 15, 17, 19, 21, 23, 25, 27, 29, 31);
    const __m512i alphaBits = _mm512_set1_epi32(static_cast<int>(0xFF000000u));
    const __m512i zero = _mm512_setzero_si512();
    const auto* pairs = reinterpret_cast<const long long*>(entry);
    for (int x = from; x <= to; x += 16) {
        const int count = std::min(16, to + 1 - x);
        const auto mask = static_cast<__mmask16>(count == 16 ? 0xFFFF : (1u << count) - 1);
        const float first = dx + static_cast<float>(x - origin);
        const __m128 starts =
            _mm_setr_ps(first, dx + static_cast<float>(x + 4 - origin), dx + static_cast<float>(x + 8 - origin),
                        dx + static_cast<float>(x + 12 - origin));
        const __m512 d = _mm512_add_ps(_mm512_permutexvar_ps(groups, _mm512_castps128_ps512(starts)), steps);
        const __m512 squared = _mm512_add_round_ps(_mm512_mul_round_ps(d, d, kRound), across, kRound);
        const __m512 at = _mm512_min_ps(_mm512_mul_round_ps(_mm512_sqrt_ps(squared), scale, kRound), last);
        const __m512i i = _mm512_cvttps_epi32(at);
        const __m512i w = _mm512_cvttps_epi32(_mm512_mul_ps(_mm512_sub_ps(at, _mm512_cvtepi32_ps(i)), fraction));
        const __m512i low8 = _mm512_i32gather_epi64(_mm512_castsi512_si256(i), pairs, 4);
        const __m512i high8 = _mm512_i32gather_epi64(_mm512_extracti64x4_epi64(i, 1), pairs, 4);
        const __m512i near = _mm512_permutex2var_epi32(low8, nearer, high8);
        const __m512i far = _mm512_permutex2var_epi32(low8, farther, high8);
        const __m512i w16 = _mm512_or_si512(w, _mm512_slli_epi32(w, 16));
        const __m512i srcLow = mixAvx512Weighted(_mm512_unpacklo_epi8(near, zero), _mm512_unpacklo_epi8(far, zero),
                                                 _mm512_unpacklo_epi32(w16, w16));
        const __m512i srcHigh = mixAvx512Weighted(_mm512_unpackhi_epi8(near, zero), _mm512_unpackhi_epi8(far, zero),
                                                  _mm512_unpackhi_epi32(w16, w16));
        const __m512i packed = _mm512_packus_epi16(srcLow, srcHigh);
        // Pixels whose alpha rounds to nothing leave the target as it is.
        if (_mm512_mask_test_epi32_mask(mask, packed, alphaBits) == 0) {
            continue;
        }
        const __m512i dst = _mm512_maskz_loadu_epi32(mask, line + x);
        const __m512i kept = _mm512_packus_epi16(keepAvx512(_mm512_unpacklo_epi8(dst, zero), srcLow),
                                                 keepAvx512(_mm512_unpackhi_epi8(dst, zero), srcHigh));
        _mm512_mask_storeu_epi32(line + x, mask, _mm512_add_epi8(kept, packed));
    }
}
#pragma GCC diagnostic pop
#endif

// One disc of a kept stack: its shape, and its coverages at each step of the table it was last
// read at (grown as the disc reaches further).
struct KeptDisc {
    DiscShape shape;
    double step = 0.0;
    std::vector<double> coverages;
    size_t lowerAt = 0; // the profiles' cursors after the last coverage
    size_t upperAt = 0;

    // The coverages at the first `entries` multiples of step.
    const double* coveragesAt(double tableStep, size_t entries) {
        if (step != tableStep) {
            step = tableStep;
            coverages.clear();
            lowerAt = 0;
            upperAt = 0;
        }
        while (coverages.size() < entries) {
            coverages.push_back(coverageAt(shape, lowerAt, upperAt, static_cast<double>(coverages.size()) * step));
        }
        return coverages.data();
    }
};

// A stack of discs of one shape (their sizes and blurs in device pixels), kept from one painting
// to the next: a scene paints the same glows frame after frame, and a glow whose colour or
// strength changes, as a twinkling star's does, keeps its discs' coverages, which cost most of
// its table. The table itself is kept for the colours it was last built for.
struct KeptStack {
    std::vector<double> shape;   // what it is kept under: each disc's radius and blur
    std::vector<KeptDisc> discs; // one per disc of the shape
    std::vector<double> colours; // each disc's alpha, red, green and blue that the table shows
    bool built = false;
    double reach = 0.0; // device pixels; 0 when nothing shows
    double step = 0.0;
    size_t entries = 0;
    std::vector<uint32_t> table;

    // How many values it keeps, coverages and table entries.
    size_t values() const {
        size_t count = table.size();
        for (const KeptDisc& disc : discs) {
            count += disc.coverages.size();
        }
        return count;
    }
};

// The hash the kept stacks are looked up by: of the values the stack follows from, bit for bit.
size_t valuesHash(const std::vector<double>& key) {
    uint64_t h = 1469598103934665603ull;
    for (const double v : key) {
        h ^= std::bit_cast<uint64_t>(v);
        h *= 1099511628211ull;
        h ^= h >> 29;
    }
    return static_cast<size_t>(h);
}

// The stacks painted lately, by shape, in two generations: the stacks found in the older one move
// to the newer, and when the newer fills up the older is dropped. A stack painted on every frame
// stays; the stacks of one frame only (a moon's glow, whose size changes as it orbits) go with
// their generation.
class KeptStacks {
public:
    // The stack kept under this shape, or a fresh one (its discs not yet set).
    KeptStack& find(const std::vector<double>& shape) {
        const size_t hash = valuesHash(shape);
        if (auto found = m_newer.find(hash); found != m_newer.end()) {
            if (found->second.shape != shape) {
                found->second = KeptStack{};
                found->second.shape = shape;
            }
            return found->second;
        }
        if (auto found = m_older.find(hash); found != m_older.end() && found->second.shape == shape) {
            auto node = m_older.extract(found);
            makeRoom();
            m_newerValues += node.mapped().values();
            return m_newer.insert(std::move(node)).position->second;
        }
        makeRoom();
        KeptStack& fresh = m_newer[hash];
        fresh.shape = shape;
        return fresh;
    }

    // A stack of the newer generation now keeps `change` more values (or fewer).
    void grew(ptrdiff_t change) { m_newerValues += static_cast<size_t>(change); }

private:
    // A scene's glows are a few hundred; a generation holds several frames of them, within its
    // share of memory (a few megabytes).
    static constexpr size_t kGeneration = 1024;
    static constexpr size_t kGenerationValues = size_t{1} << 19;
    void makeRoom() {
        if (m_newer.size() >= kGeneration || m_newerValues >= kGenerationValues) {
            m_older = std::move(m_newer);
            m_newer.clear();
            m_newerValues = 0;
        }
    }
    std::unordered_map<size_t, KeptStack> m_newer;
    std::unordered_map<size_t, KeptStack> m_older;
    size_t m_newerValues = 0;
};

// Brings the stack's table up to its colours (each disc's alpha, red, green and blue, in order):
// how far the shown discs reach, the table's step, and each step's colour.
void planRingTable(KeptStack& stack, const std::vector<double>& colours) {
    stack.built = true;
    stack.colours = colours;
    stack.reach = 0.0;
    thread_local std::vector<std::pair<KeptDisc*, size_t>> shown; // with the disc's place in colours
    shown.clear();
    double reach = 0.0;
    double narrowest = std::numeric_limits<double>::infinity();
    for (size_t k = 0; k < stack.discs.size(); ++k) {
        KeptDisc& disc = stack.discs[k];
        const double alpha = colours[4 * k];
        if (!(alpha > 0.0)) {
            continue;
        }
        const double discReach = reachOfDisc(disc.shape, alpha);
        if (!(discReach > 0.0)) {
            continue;
        }
        reach = std::max(reach, discReach);
        narrowest = std::min(narrowest, disc.shape.lower ? disc.shape.sigma / kStepsPerSigma : kCrispStep);
        shown.emplace_back(&disc, 4 * k);
    }
    if (shown.empty()) {
        return;
    }
    const double step = std::max(narrowest, reach / kEntriesAcrossReach);
    const auto entries = static_cast<size_t>(std::ceil(reach / step)) + 2;
    thread_local std::vector<TableDisc> discs;
    discs.clear();
    for (const auto& [disc, at] : shown) {
        discs.push_back(
            {disc->coveragesAt(step, entries), colours[at], colours[at + 1], colours[at + 2], colours[at + 3]});
    }
    buildRingTable(discs, entries, stack.table);
    stack.reach = reach;
    stack.step = step;
    stack.entries = entries;
}

// Fills the stack straight into the painter's image; returns false when the painter is not
// drawing into a plain image, and the caller then paints each disc on its own.
bool fillRingsOnImage(QPainter& painter, QPointF centre, std::span<const BlurredRing> rings, QRect& touched) {
    QImage* image = plainImageOf(painter);
    if (image == nullptr) {
        return false;
    }
    const QTransform transform = painter.combinedTransform();
    const double scale = std::fabs(transform.m11());
    const QPointF c = transform.map(centre);
    const double opacity = painter.opacity();

    // The stack's shape: each disc's size and blur in device units; and its colours: each disc's
    // alpha with the painter's opacity, and its colour.
    thread_local std::vector<double> shape;
    thread_local std::vector<double> colours;
    shape.clear();
    colours.clear();
    bool shows = false;
    for (const auto& ring : rings) {
        if (!(ring.radius > 0.0)) {
            continue;
        }
        const double alpha = ring.color.alphaF() * opacity;
        shows = shows || alpha > 0.0;
        shape.insert(shape.end(), {ring.radius * scale, ring.sigma > 0.0 ? ring.sigma * scale : -1.0});
        colours.insert(colours.end(), {alpha, ring.color.redF(), ring.color.greenF(), ring.color.blueF()});
    }
    touched = QRect();
    if (!shows) {
        return true;
    }
    thread_local KeptStacks stacks;
    KeptStack& kept = stacks.find(shape);
    if (kept.discs.empty()) {
        kept.discs.resize(shape.size() / 2);
        for (size_t k = 0; k < kept.discs.size(); ++k) {
            kept.discs[k].shape = shapeOfDisc(shape[2 * k], shape[2 * k + 1]);
        }
    }
    if (!kept.built || kept.colours != colours) {
        const size_t before = kept.values();
        planRingTable(kept, colours);
        stacks.grew(static_cast<ptrdiff_t>(kept.values()) - static_cast<ptrdiff_t>(before));
    }
    const double reach = kept.reach;
    if (!(reach > 0.0)) {
        return true;
    }
    const int x0 = std::max(0, static_cast<int>(std::floor(c.x() - reach)));
    const int x1 = std::min(image->width() - 1, static_cast<int>(std::ceil(c.x() + reach)));
    const int y0 = std::max(0, static_cast<int>(std::floor(c.y() - reach)));
    const int y1 = std::min(image->height() - 1, static_cast<int>(std::ceil(c.y() + reach)));
    if (x0 > x1 || y0 > y1) {
        return true;
    }
    touched = QRect(QPoint(x0, y0), QPoint(x1, y1));
    const double step = kept.step;
    const size_t entries = kept.entries;
    const std::vector<uint32_t>& table = kept.table;

    const auto toIndex = static_cast<float>(1.0 / step);
    const double reachSquared = reach * reach;
    const auto lastIndex = static_cast<float>(entries - 2);
    const uint32_t* entry = table.data();
#if defined(ZD_ROWS_AVX512)
    static const auto blendSpan = __builtin_cpu_supports("avx512bw") ? blendRingSpanAvx512
                                  : __builtin_cpu_supports("avx2")   ? blendRingSpanAvx2
                                                                     : blendRingSpan;
#elif defined(ZD_ROWS_AVX2)
    static const auto blendSpan = __builtin_cpu_supports("avx2") ? blendRingSpanAvx2 : blendRingSpan;
#else
    const auto blendSpan = blendRingSpan;
#endif
    // The rows' addresses from the image's first: a scan line asked for by row checks every time
    // whether the image is shared.
    uchar* const bits = image->bits();
    const qsizetype stride = image->bytesPerLine();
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
        auto* line = reinterpret_cast<uint32_t*>(bits + stride * y);
        blendSpan(entry, line, from, from, to, static_cast<float>(from + 0.5 - c.x()), static_cast<float>(dySquared),
                  toIndex, lastIndex);
    }
    return true;
}

// One disc through the painter's own radial gradient, for painters that do not draw into a
// plain image. Returns the device rectangle it covers.
QRect fillBlurredCircleWithGradient(QPainter& painter, QPointF centre, double radius, double sigma,
                                    const QColor& color) {
    painter.save();
    painter.setPen(Qt::NoPen);
    double reach = radius;
    if (!(sigma > 0.0)) {
        painter.setBrush(color);
        painter.drawEllipse(centre, radius, radius);
    } else {
        const auto profile = blurredDiscProfile(radius / sigma);
        const double extent = radius + 3.0 * sigma;
        const double alpha = color.alphaF();
        QGradientStops stops;
        stops.reserve(static_cast<qsizetype>(profile->stops.size()));
        for (const auto& [at, coverage] : profile->stops) {
            QColor stopColor = color;
            stopColor.setAlphaF(static_cast<float>(alpha * coverage));
            stops.append({at, stopColor});
        }
        // Past the last stop that still paints half a step of alpha, nothing shows: stop drawing there.
        reach = visibleReach(*profile, alpha * painter.opacity()) * extent;
        if (reach > 0.0) {
            QRadialGradient gradient(centre, extent);
            gradient.setStops(stops);
            painter.setBrush(gradient);
            painter.drawEllipse(centre, reach, reach);
        }
    }
    const QRect touched = reach > 0.0
                              ? painter.combinedTransform()
                                    .mapRect(QRectF(centre.x() - reach, centre.y() - reach, 2 * reach, 2 * reach))
                                    .toAlignedRect()
                                    .adjusted(-1, -1, 1, 1)
                              : QRect();
    painter.restore();
    return touched;
}

} // namespace

QRect fillBlurredRings(QPainter& painter, QPointF centre, std::span<const BlurredRing> rings) {
    QRect touched;
    if (fillRingsOnImage(painter, centre, rings, touched)) {
        return touched;
    }
    for (const auto& ring : rings) {
        if (ring.color.alpha() != 0 && ring.radius > 0.0) {
            touched |= fillBlurredCircleWithGradient(painter, centre, ring.radius, ring.sigma, ring.color);
        }
    }
    return touched;
}

void fillBlurredCircle(QPainter& painter, QPointF centre, double radius, double sigma, const QColor& color) {
    if (color.alpha() == 0 || !(radius > 0.0)) {
        return;
    }
    if (!(sigma > 0.0)) {
        // Crisp: the painter's own antialiased disc.
        fillBlurredCircleWithGradient(painter, centre, radius, 0.0, color);
        return;
    }
    const BlurredRing ring{radius, sigma, color};
    fillBlurredRings(painter, centre, std::span(&ring, 1));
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

namespace {

// wa × a + wb × b per channel, over 256, for weights that add up to 256 at most.
void mixRows(const uint32_t* a, const uint32_t* b, uint32_t wa, uint32_t wb, uint32_t* out, size_t count) {
    size_t x = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i weightA = _mm_set1_epi16(static_cast<short>(wa));
    const __m128i weightB = _mm_set1_epi16(static_cast<short>(wb));
    const __m128i rounding = _mm_set1_epi16(128);
    for (; x + 4 <= count; x += 4) {
        const __m128i pa = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + x));
        const __m128i pb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + x));
        const __m128i low =
            _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(pa, zero), weightA),
                                                       _mm_mullo_epi16(_mm_unpacklo_epi8(pb, zero), weightB)),
                                         rounding),
                           8);
        const __m128i high =
            _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(pa, zero), weightA),
                                                       _mm_mullo_epi16(_mm_unpackhi_epi8(pb, zero), weightB)),
                                         rounding),
                           8);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_packus_epi16(low, high));
    }
#endif
    for (; x < count; ++x) {
        const uint32_t rb = (((a[x] & 0x00FF00FF) * wa + (b[x] & 0x00FF00FF) * wb + 0x00800080) >> 8) & 0x00FF00FF;
        const uint32_t ag =
            (((a[x] >> 8) & 0x00FF00FF) * wa + ((b[x] >> 8) & 0x00FF00FF) * wb + 0x00800080) & 0xFF00FF00;
        out[x] = rb | ag;
    }
}

// Premultiplied source-over of a row of pixels onto another.
void blendRow(const uint32_t* source, uint32_t* target, size_t count) {
    size_t x = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i full = _mm_set1_epi16(255);
    const __m128i half = _mm_set1_epi16(128);
    auto scale = [&](__m128i d, __m128i s) {
        // d × (255 - alpha of s) / 255, rounded.
        __m128i alpha = _mm_shufflelo_epi16(s, _MM_SHUFFLE(3, 3, 3, 3));
        alpha = _mm_shufflehi_epi16(alpha, _MM_SHUFFLE(3, 3, 3, 3));
        __m128i v = _mm_add_epi16(_mm_mullo_epi16(d, _mm_sub_epi16(full, alpha)), half);
        return _mm_srli_epi16(_mm_add_epi16(v, _mm_srli_epi16(v, 8)), 8);
    };
    for (; x + 4 <= count; x += 4) {
        const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + x));
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(s, zero)) == 0xFFFF) {
            continue;
        }
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(target + x));
        const __m128i low = scale(_mm_unpacklo_epi8(d, zero), _mm_unpacklo_epi8(s, zero));
        const __m128i high = scale(_mm_unpackhi_epi8(d, zero), _mm_unpackhi_epi8(s, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(target + x), _mm_add_epi8(_mm_packus_epi16(low, high), s));
    }
#endif
    for (; x < count; ++x) {
        const uint32_t src = source[x];
        const uint32_t keep = 255 - (src >> 24);
        const uint32_t dst = target[x];
        uint32_t rb = (dst & 0x00FF00FF) * keep + 0x00800080;
        rb = ((rb + ((rb >> 8) & 0x00FF00FF)) >> 8) & 0x00FF00FF;
        uint32_t ag = ((dst >> 8) & 0x00FF00FF) * keep + 0x00800080;
        ag = (ag + ((ag >> 8) & 0x00FF00FF)) & 0xFF00FF00;
        target[x] = src + (rb | ag);
    }
}

} // namespace

#if defined(ZD_ROWS_AVX2)
namespace {
// The four-at-a-time loop of fillGradientDisc over a row, eight pixels at a time: each half the
// same arithmetic as four there. Returns the first pixel it left.
__attribute__((target("avx2"))) int gradientSpanAvx2(const uint32_t* table, uint32_t* line, int from, int to, float dx0,
                                                     float gx0, float rim, float discSquared, float gradientSquared,
                                                     float toStep, float lastStep) {
    int x = from;
    const __m128 steps = _mm_set_ps(3.0f, 2.0f, 1.0f, 0.0f);
    const __m256 scale256 = _mm256_set1_ps(256.0f);
    const __m256i zero = _mm256_setzero_si256();
    const auto* entries = reinterpret_cast<const int*>(table);
    for (; x + 8 <= to + 1; x += 8) {
        const __m128 offsetLow = _mm_add_ps(_mm_set1_ps(static_cast<float>(x - from)), steps);
        const __m128 offsetHigh = _mm_add_ps(_mm_set1_ps(static_cast<float>(x + 4 - from)), steps);
        const __m256 offset = _mm256_insertf128_ps(_mm256_castps128_ps256(offsetLow), offsetHigh, 1);
        const __m256 dx = _mm256_add_ps(_mm256_set1_ps(dx0), offset);
        const __m256 gx = _mm256_add_ps(_mm256_set1_ps(gx0), offset);
        const __m256 coverage = _mm256_min_ps(
            _mm256_max_ps(_mm256_sub_ps(_mm256_set1_ps(rim), _mm256_sqrt_ps(_mm256_add_ps(
                                                                 _mm256_mul_ps(dx, dx), _mm256_set1_ps(discSquared)))),
                          _mm256_setzero_ps()),
            _mm256_set1_ps(1.0f));
        const __m256i k = _mm256_cvttps_epi32(_mm256_mul_ps(coverage, scale256));
        if (_mm256_testz_si256(k, k) != 0) {
            continue;
        }
        const __m256 t = _mm256_min_ps(
            _mm256_mul_ps(_mm256_sqrt_ps(_mm256_add_ps(_mm256_mul_ps(gx, gx), _mm256_set1_ps(gradientSquared))),
                          _mm256_set1_ps(toStep)),
            _mm256_set1_ps(lastStep));
        const __m256i i = _mm256_cvttps_epi32(t);
        const __m256i w = _mm256_cvttps_epi32(_mm256_mul_ps(_mm256_sub_ps(t, _mm256_cvtepi32_ps(i)), scale256));
        const __m256i near = _mm256_i32gather_epi32(entries, i, 4);
        const __m256i far = _mm256_i32gather_epi32(entries + 1, i, 4);
        const __m256i w16 = _mm256_or_si256(w, _mm256_slli_epi32(w, 16));
        const __m256i k16 = _mm256_or_si256(k, _mm256_slli_epi32(k, 16));
        // Mixed and cut, then scaled by the coverage and cut.
        const __m256i low = _mm256_srli_epi16(
            _mm256_mullo_epi16(mixAvx2Cut(_mm256_unpacklo_epi8(near, zero), _mm256_unpacklo_epi8(far, zero),
                                          _mm256_unpacklo_epi32(w16, w16)),
                               _mm256_unpacklo_epi32(k16, k16)),
            8);
        const __m256i high = _mm256_srli_epi16(
            _mm256_mullo_epi16(mixAvx2Cut(_mm256_unpackhi_epi8(near, zero), _mm256_unpackhi_epi8(far, zero),
                                          _mm256_unpackhi_epi32(w16, w16)),
                               _mm256_unpackhi_epi32(k16, k16)),
            8);
        auto* out = reinterpret_cast<__m256i*>(line + x);
        const __m256i dst = _mm256_loadu_si256(out);
        const __m256i kept = _mm256_packus_epi16(keepAvx2(_mm256_unpacklo_epi8(dst, zero), low),
                                                 keepAvx2(_mm256_unpackhi_epi8(dst, zero), high));
        _mm256_storeu_si256(out, _mm256_add_epi8(kept, _mm256_packus_epi16(low, high)));
    }
    return x;
}
} // namespace
#endif

namespace {

// The gradient's colours at 256 steps from its centre out, premultiplied, with the painter's
// opacity; one entry more, the last again, so that every entry has a next one to mix with.
constexpr int kGradientSteps = 256;
using GradientTable = std::array<uint32_t, kGradientSteps + 2>;

// Each stop's colour premultiplied, read out of QColor once rather than at every step.
struct PremultipliedStop {
    double at, a, r, g, b;
    bool operator==(const PremultipliedStop&) const = default;
};

void buildGradientTable(std::span<const PremultipliedStop> premultiplied, double opacity, GradientTable& table) {
    const size_t last = premultiplied.size() - 1;
    size_t at = 0;
    for (int i = 0; i <= kGradientSteps; ++i) {
        const double t = static_cast<double>(i) / kGradientSteps;
        while (at + 1 < premultiplied.size() && premultiplied[at + 1].at < t) {
            ++at;
        }
        PremultipliedStop s0 = premultiplied[at];
        PremultipliedStop s1 = premultiplied[std::min(at + 1, last)];
        double f = s1.at > s0.at ? std::clamp((t - s0.at) / (s1.at - s0.at), 0.0, 1.0) : (t >= s0.at ? 1.0 : 0.0);
        if (t < premultiplied.front().at) {
            s1 = s0 = premultiplied.front();
            f = 0.0;
        }
        // The painter mixes the colours premultiplied.
        auto mixed = [&](double v0, double v1) { return (v0 + (v1 - v0) * f) * opacity; };
        auto byte = [](double v) { return static_cast<uint32_t>(std::clamp(v * 255.0 + 0.5, 0.0, 255.0)); };
        const uint32_t pa = byte(mixed(s0.a, s1.a));
        table[static_cast<size_t>(i)] = (pa << 24) | (std::min(byte(mixed(s0.r, s1.r)), pa) << 16) |
                                        (std::min(byte(mixed(s0.g, s1.g)), pa) << 8) |
                                        std::min(byte(mixed(s0.b, s1.b)), pa);
    }
    table[kGradientSteps + 1] = table[kGradientSteps];
}

// The tables of the gradients painted lately, by their premultiplied stops and opacity: a scene
// paints the same few gradients frame after frame, and a table costs more than a small disc.
class GradientTableCache {
public:
    const GradientTable& tableFor(std::span<const PremultipliedStop> stops, double opacity) {
        const size_t key = hashOf(stops, opacity);
        auto found = m_entries.find(key);
        if (found != m_entries.end() && found->second.opacity == opacity &&
            std::equal(stops.begin(), stops.end(), found->second.stops.begin(), found->second.stops.end())) {
            return found->second.table;
        }
        if (found == m_entries.end()) {
            // The gradients of a scene are few; a cache that grows past them starts over.
            if (m_entries.size() >= kCapacity) {
                m_entries.clear();
            }
            found = m_entries.try_emplace(key).first;
        }
        Entry& entry = found->second;
        entry.stops.assign(stops.begin(), stops.end());
        entry.opacity = opacity;
        buildGradientTable(stops, opacity, entry.table);
        return entry.table;
    }

private:
    static constexpr size_t kCapacity = 4096;
    struct Entry {
        std::vector<PremultipliedStop> stops;
        double opacity = 0;
        GradientTable table{};
    };

    static size_t hashOf(std::span<const PremultipliedStop> stops, double opacity) {
        uint64_t h = 1469598103934665603ull;
        auto mix = [&h](double v) {
            h ^= std::bit_cast<uint64_t>(v);
            h *= 1099511628211ull;
            h ^= h >> 29;
        };
        mix(opacity);
        for (const auto& stop : stops) {
            mix(stop.at);
            mix(stop.a);
            mix(stop.r);
            mix(stop.g);
            mix(stop.b);
        }
        return static_cast<size_t>(h);
    }

    std::unordered_map<size_t, Entry> m_entries;
};

} // namespace

void fillGradientDisc(QPainter& painter, QPointF centre, double radius, QPointF gradientCentre, double gradientRadius,
                      const QGradientStops& stops) {
    fillGradientDisc(painter, centre, radius, gradientCentre, gradientRadius,
                     std::span<const QGradientStop>(stops.constData(), static_cast<size_t>(stops.size())));
}

void fillGradientDisc(QPainter& painter, QPointF centre, double radius, QPointF gradientCentre, double gradientRadius,
                      std::span<const QGradientStop> stops) {
    QImage* image = plainImageOf(painter, true);
    if (image == nullptr || stops.empty() || !(gradientRadius > 0.0)) {
        QRadialGradient gradient(gradientCentre, gradientRadius);
        gradient.setStops(QGradientStops(stops.begin(), stops.end()));
        painter.save();
        painter.setPen(Qt::NoPen);
        painter.setBrush(gradient);
        painter.drawEllipse(centre, radius, radius);
        painter.restore();
        return;
    }
    const bool additive = painter.compositionMode() == QPainter::CompositionMode_Plus;
    const QTransform transform = painter.combinedTransform();
    const double scale = std::fabs(transform.m11());
    const QPointF c = transform.map(centre);
    const QPointF g = transform.map(gradientCentre);
    const double r = radius * scale;
    const double toStop = 1.0 / (gradientRadius * scale);
    constexpr int kSteps = kGradientSteps;
    thread_local std::vector<PremultipliedStop> premultiplied;
    premultiplied.clear();
    for (const auto& [at, colour] : stops) {
        const double a = colour.alphaF();
        premultiplied.push_back({at, a, colour.redF() * a, colour.greenF() * a, colour.blueF() * a});
    }
    thread_local GradientTableCache tables;
    const GradientTable& table = tables.tableFor(premultiplied, painter.opacity());
    const int y0 = std::max(0, static_cast<int>(std::floor(c.y() - r - 1)));
    const int y1 = std::min(image->height() - 1, static_cast<int>(std::ceil(c.y() + r + 1)));
    const double outer = (r + 0.5) * (r + 0.5);
    const auto rim = static_cast<float>(r + 0.5);
    const auto toStep = static_cast<float>(toStop * kSteps);
#if defined(ZD_ROWS_AVX2)
    static const bool hasAvx2 = __builtin_cpu_supports("avx2");
#endif
    uchar* const bits = image->bits();
    const qsizetype stride = image->bytesPerLine();
    for (int y = y0; y <= y1; ++y) {
        const double dy = y + 0.5 - c.y();
        if (dy * dy > outer) {
            continue;
        }
        const double half = std::sqrt(outer - dy * dy);
        const int from = std::max(0, static_cast<int>(std::floor(c.x() - half)));
        const int to = std::min(image->width() - 1, static_cast<int>(std::ceil(c.x() + half)));
        auto* line = reinterpret_cast<uint32_t*>(bits + stride * y);
        // What stays the same along the row: its squared distances across from both centres.
        const auto discSquared = static_cast<float>(dy * dy);
        const auto gy = static_cast<float>(y + 0.5 - g.y());
        const float gradientSquared = gy * gy;
        const auto dx0 = static_cast<float>(from + 0.5 - c.x());
        const auto gx0 = static_cast<float>(from + 0.5 - g.x());
        // The rim is a ramp one pixel wide across the circle; the gradient's colour is mixed from
        // the two entries about the distance, cut rather than rounded as the painter does, and
        // then scaled by the rim's coverage.
        int x = from;
#if defined(ZD_ROWS_AVX2)
        // The eight-wide loop lays colours over the row; an additive fill takes the four-wide one.
        if (hasAvx2 && !additive) {
            x = gradientSpanAvx2(table.data(), line, from, to, dx0, gx0, rim, discSquared, gradientSquared, toStep,
                                 static_cast<float>(kSteps));
        }
#endif
#if defined(__SSE2__)
        const __m128 steps = _mm_set_ps(3.0f, 2.0f, 1.0f, 0.0f);
        const __m128 scale256 = _mm_set1_ps(256.0f);
        alignas(16) int32_t index[4];
        for (; x + 4 <= to + 1; x += 4) {
            const __m128 offset = _mm_add_ps(_mm_set1_ps(static_cast<float>(x - from)), steps);
            const __m128 dx = _mm_add_ps(_mm_set1_ps(dx0), offset);
            const __m128 gx = _mm_add_ps(_mm_set1_ps(gx0), offset);
            const __m128 coverage =
                _mm_min_ps(_mm_max_ps(_mm_sub_ps(_mm_set1_ps(rim),
                                                 _mm_sqrt_ps(_mm_add_ps(_mm_mul_ps(dx, dx), _mm_set1_ps(discSquared)))),
                                      _mm_setzero_ps()),
                           _mm_set1_ps(1.0f));
            const __m128i k = _mm_cvttps_epi32(_mm_mul_ps(coverage, scale256));
            if (_mm_movemask_epi8(_mm_cmpeq_epi32(k, _mm_setzero_si128())) == 0xFFFF) {
                continue;
            }
            const __m128 t =
                _mm_min_ps(_mm_mul_ps(_mm_sqrt_ps(_mm_add_ps(_mm_mul_ps(gx, gx), _mm_set1_ps(gradientSquared))),
                                      _mm_set1_ps(toStep)),
                           _mm_set1_ps(static_cast<float>(kSteps)));
            const __m128i i = _mm_cvttps_epi32(t);
            _mm_store_si128(reinterpret_cast<__m128i*>(index), i);
            __m128i low;
            __m128i high;
            mixPairs(table.data(), index, _mm_cvttps_epi32(_mm_mul_ps(_mm_sub_ps(t, _mm_cvtepi32_ps(i)), scale256)),
                     low, high, 0);
            // Scaled by the coverage and cut; a channel times k (up to 256) fits in 16 bits.
            const __m128i k16 = _mm_packs_epi32(k, k);
            const __m128i kPairs = _mm_unpacklo_epi16(k16, k16);
            auto cover = [](__m128i v, __m128i weight) { return _mm_srli_epi16(_mm_mullo_epi16(v, weight), 8); };
            const __m128i coveredLow = cover(low, _mm_unpacklo_epi32(kPairs, kPairs));
            const __m128i coveredHigh = cover(high, _mm_unpackhi_epi32(kPairs, kPairs));
            if (additive) {
                addFour(coveredLow, coveredHigh, line + x);
            } else {
                blendFour(coveredLow, coveredHigh, line + x);
            }
        }
#endif
        for (; x <= to; ++x) {
            const auto offset = static_cast<float>(x - from);
            const float dx = dx0 + offset;
            const float gx = gx0 + offset;
            const float coverage = std::clamp(rim - std::sqrt(dx * dx + discSquared), 0.0f, 1.0f);
            const auto k = static_cast<uint32_t>(coverage * 256.0f);
            if (k == 0) {
                continue;
            }
            const float t = std::min(std::sqrt(gx * gx + gradientSquared) * toStep, static_cast<float>(kSteps));
            const auto i = static_cast<size_t>(t);
            const auto w = static_cast<uint32_t>((t - static_cast<float>(i)) * 256.0f);
            const uint32_t p0 = table[i];
            const uint32_t p1 = table[i + 1];
            uint32_t src = ((((p0 & 0x00FF00FF) * (256 - w) + (p1 & 0x00FF00FF) * w) >> 8) & 0x00FF00FF) |
                           ((((p0 >> 8) & 0x00FF00FF) * (256 - w) + ((p1 >> 8) & 0x00FF00FF) * w) & 0xFF00FF00);
            src = ((((src & 0x00FF00FF) * k) >> 8) & 0x00FF00FF) | ((((src >> 8) & 0x00FF00FF) * k) & 0xFF00FF00);
            if (additive) {
                line[x] = addSaturated(line[x], src);
            } else {
                blendRow(&src, line + x, 1);
            }
        }
    }
}

namespace {
// The fast path of drawUpscaled into a plain image, the plane's origin at target pixel (ox, oy);
// with a colour, every pixel of fillArea is written, the colour beneath the plane. With a region
// (target pixels, within fillArea when there is a colour) only the pixels of the region are drawn.
// An opaque image (every alpha 255) is written over the target without a blend.
void upscaleOnto(QImage& targetImage, int ox, int oy, const QImage& image, const QRect& part, int factor,
                 const QRgb* colour, const QRect& fillArea, const QRegion* within = nullptr, bool opaque = false);
} // namespace

void drawUpscaled(QPainter& painter, QPointF topLeft, const QImage& image, const QRect& source, int factor) {
    const QRect part = source & image.rect();
    if (part.isEmpty()) {
        return;
    }
    QImage* target = plainImageOf(painter);
    const QTransform transform = painter.combinedTransform();
    const QPointF origin = transform.map(topLeft);
    const bool wholePixels = transform.type() <= QTransform::TxTranslate && origin.x() == std::floor(origin.x()) &&
                             origin.y() == std::floor(origin.y());
    if (factor < 1 || target == nullptr || !wholePixels || painter.opacity() < 1.0 ||
        image.format() != QImage::Format_ARGB32_Premultiplied) {
        painter.save();
        painter.setRenderHint(QPainter::SmoothPixmapTransform, factor > 1);
        painter.drawImage(QRectF(topLeft.x(), topLeft.y(), part.width() * static_cast<double>(factor),
                                 part.height() * static_cast<double>(factor)),
                          image, QRectF(part));
        painter.restore();
        return;
    }
    upscaleOnto(*target, static_cast<int>(origin.x()), static_cast<int>(origin.y()), image, part, factor, nullptr,
                QRect());
}

void drawUpscaledWithin(QPainter& painter, QPointF topLeft, const QImage& image, const QRect& source, int factor,
                        const QRegion& region) {
    const QRect part = source & image.rect();
    if (part.isEmpty() || region.isEmpty()) {
        return;
    }
    QImage* target = plainImageOf(painter);
    const QTransform transform = painter.combinedTransform();
    const QPointF origin = transform.map(topLeft);
    const bool wholePixels = transform.type() <= QTransform::TxTranslate && origin.x() == std::floor(origin.x()) &&
                             origin.y() == std::floor(origin.y()) && transform.dx() == std::floor(transform.dx()) &&
                             transform.dy() == std::floor(transform.dy());
    if (factor < 1 || target == nullptr || !wholePixels || painter.opacity() < 1.0 ||
        image.format() != QImage::Format_ARGB32_Premultiplied) {
        painter.save();
        painter.setClipRegion(region, Qt::IntersectClip);
        drawUpscaled(painter, topLeft, image, part, factor);
        painter.restore();
        return;
    }
    const QRegion onTarget = region.translated(static_cast<int>(transform.dx()), static_cast<int>(transform.dy()));
    upscaleOnto(*target, static_cast<int>(origin.x()), static_cast<int>(origin.y()), image, part, factor, nullptr,
                QRect(), &onTarget);
}

namespace {
// fillUpscaledOver, within region (painter units) and area when there is a region.
void fillUpscaledOverIn(QPainter& painter, const QRect& area, QRgb colour, QPointF topLeft, const QImage& image,
                        const QRect& source, int factor, const QRegion* region) {
    const QRect part = source & image.rect();
    QImage* target = plainImageOf(painter);
    const QTransform transform = painter.combinedTransform();
    const QPointF origin = transform.map(topLeft);
    const QPointF corner = transform.map(QPointF(area.topLeft()));
    auto whole = [](QPointF p) { return p.x() == std::floor(p.x()) && p.y() == std::floor(p.y()); };
    if (qAlpha(colour) != 255 || factor < 1 || target == nullptr || transform.type() > QTransform::TxTranslate ||
        !whole(origin) || !whole(corner) || !whole(QPointF(transform.dx(), transform.dy())) ||
        painter.opacity() < 1.0 || image.format() != QImage::Format_ARGB32_Premultiplied) {
        painter.save();
        if (region != nullptr) {
            painter.setClipRegion(*region & area, Qt::IntersectClip);
        }
        painter.fillRect(area, QColor::fromRgba(colour));
        if (!part.isEmpty()) {
            drawUpscaled(painter, topLeft, image, part, factor);
        }
        painter.restore();
        return;
    }
    const QRect fill =
        area.translated(static_cast<int>(corner.x()) - area.x(), static_cast<int>(corner.y()) - area.y());
    if (region == nullptr) {
        upscaleOnto(*target, static_cast<int>(origin.x()), static_cast<int>(origin.y()), image, part, factor, &colour,
                    fill & target->rect());
        return;
    }
    const QRegion onTarget = region->translated(static_cast<int>(transform.dx()), static_cast<int>(transform.dy())) &
                             (fill & target->rect());
    if (onTarget.isEmpty()) {
        return;
    }
    upscaleOnto(*target, static_cast<int>(origin.x()), static_cast<int>(origin.y()), image, part, factor, &colour,
                fill & target->rect(), &onTarget);
}
} // namespace

void fillUpscaledOver(QPainter& painter, const QRect& area, QRgb colour, QPointF topLeft, const QImage& image,
                      const QRect& source, int factor) {
    fillUpscaledOverIn(painter, area, colour, topLeft, image, source, factor, nullptr);
}

void fillLaidUpscaledWithin(QPainter& painter, const QRect& area, QRgb colour, QPointF topLeft, const QImage& image,
                            const QRect& source, int factor, const QRegion& region) {
    const QRect part = source & image.rect();
    QImage* target = plainImageOf(painter);
    const QTransform transform = painter.combinedTransform();
    const QPointF origin = transform.map(topLeft);
    const QPointF corner = transform.map(QPointF(area.topLeft()));
    auto whole = [](QPointF p) { return p.x() == std::floor(p.x()) && p.y() == std::floor(p.y()); };
    if (part.isEmpty() || qAlpha(colour) != 255 || factor < 1 || target == nullptr ||
        transform.type() > QTransform::TxTranslate || !whole(origin) || !whole(corner) ||
        !whole(QPointF(transform.dx(), transform.dy())) || painter.opacity() < 1.0 ||
        image.format() != QImage::Format_ARGB32_Premultiplied) {
        fillUpscaledOverWithin(painter, area, colour, topLeft, image, source, factor, region);
        return;
    }
    // The part laid over the colour, opaque. The scaled read of a row reads one pixel past the
    // last it weighs (with a weight of 0): a column more of the colour keeps that read in the row.
    thread_local QImage laid;
    if (laid.width() < part.width() + 1 || laid.height() < part.height()) {
        laid = QImage(std::max(laid.width(), part.width() + 1), std::max(laid.height(), part.height()),
                      QImage::Format_ARGB32_Premultiplied);
    }
    for (int y = 0; y < part.height(); ++y) {
        auto* row = reinterpret_cast<uint32_t*>(laid.scanLine(y));
        std::fill(row, row + part.width() + 1, static_cast<uint32_t>(colour));
        blendRow(reinterpret_cast<const uint32_t*>(image.constScanLine(part.top() + y)) + part.left(), row,
                 static_cast<size_t>(part.width()));
    }
    const QRect fill =
        area.translated(static_cast<int>(corner.x()) - area.x(), static_cast<int>(corner.y()) - area.y());
    const QRegion onTarget =
        region.translated(static_cast<int>(transform.dx()), static_cast<int>(transform.dy())) & (fill & target->rect());
    if (onTarget.isEmpty()) {
        return;
    }
    upscaleOnto(*target, static_cast<int>(origin.x()), static_cast<int>(origin.y()), laid,
                QRect(0, 0, part.width(), part.height()), factor, &colour, fill & target->rect(), &onTarget, true);
}

void fillUpscaledOverWithin(QPainter& painter, const QRect& area, QRgb colour, QPointF topLeft, const QImage& image,
                            const QRect& source, int factor, const QRegion& region) {
    fillUpscaledOverIn(painter, area, colour, topLeft, image, source, factor, &region);
}

namespace {

// Lays the mix wa × upper + wb × lower (over 256, rounded) of two rows over line[from .. to); with
// a colour beneath, writes the mix over that colour there instead, without reading line.
void layMixedRow(const uint32_t* upper, const uint32_t* lower, uint32_t wa, uint32_t wb, uint32_t* line, size_t from,
                 size_t to, const uint32_t* under) {
    size_t x = from;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i weightA = _mm_set1_epi16(static_cast<short>(wa));
    const __m128i weightB = _mm_set1_epi16(static_cast<short>(wb));
    const __m128i rounding = _mm_set1_epi16(128);
    const __m128i colour = _mm_set1_epi32(static_cast<int>(under != nullptr ? *under : 0u));
    for (; x + 4 <= to; x += 4) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(upper + x));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lower + x));
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_or_si128(a, b), zero)) == 0xFFFF) {
            if (under != nullptr) {
                _mm_storeu_si128(reinterpret_cast<__m128i*>(line + x), colour);
            }
            continue;
        }
        auto mix = [&](__m128i pa, __m128i pb) {
            return _mm_srli_epi16(
                _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(pa, weightA), _mm_mullo_epi16(pb, weightB)), rounding), 8);
        };
        const __m128i low = mix(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero));
        const __m128i high = mix(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero));
        if (under != nullptr) {
            blendFourOver(low, high, colour, line + x);
        } else {
            blendFour(low, high, line + x);
        }
    }
#endif
    for (; x < to; ++x) {
        uint32_t src = 0;
        mixRows(upper + x, lower + x, wa, wb, &src, 1);
        if (under != nullptr) {
            line[x] = *under;
        }
        blendRow(&src, line + x, 1);
    }
}

#if defined(ZD_ROWS_AVX2)
// layMixedRow eight pixels at a time, lane by lane the same arithmetic.
__attribute__((target("avx2"))) void layMixedRowAvx2(const uint32_t* upper, const uint32_t* lower, uint32_t wa,
                                                     uint32_t wb, uint32_t* line, size_t from, size_t to,
                                                     const uint32_t* under) {
    size_t x = from;
    const __m256i zero = _mm256_setzero_si256();
    const __m256i weightA = _mm256_set1_epi16(static_cast<short>(wa));
    const __m256i weightB = _mm256_set1_epi16(static_cast<short>(wb));
    const __m256i colour = _mm256_set1_epi32(static_cast<int>(under != nullptr ? *under : 0u));
    const bool halved = halvedWeights(wa, wb);
    const __m256i halves = halvesOf(wa, wb);
    for (; x + 8 <= to; x += 8) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(upper + x));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(lower + x));
        const __m256i any = _mm256_or_si256(a, b);
        auto* out = reinterpret_cast<__m256i*>(line + x);
        if (_mm256_testz_si256(any, any) != 0) {
            if (under != nullptr) {
                _mm256_storeu_si256(out, colour);
            }
            continue;
        }
        __m256i low;
        __m256i high;
        if (halved) {
            mixHalvedAvx2(a, b, halves, low, high);
        } else {
            low = mixAvx2(_mm256_unpacklo_epi8(a, zero), _mm256_unpacklo_epi8(b, zero), weightA, weightB);
            high = mixAvx2(_mm256_unpackhi_epi8(a, zero), _mm256_unpackhi_epi8(b, zero), weightA, weightB);
        }
        const __m256i dst = under != nullptr ? colour : _mm256_loadu_si256(out);
        const __m256i kept = _mm256_packus_epi16(keepAvx2(_mm256_unpacklo_epi8(dst, zero), low),
                                                 keepAvx2(_mm256_unpackhi_epi8(dst, zero), high));
        _mm256_storeu_si256(out, _mm256_add_epi8(kept, _mm256_packus_epi16(low, high)));
    }
    layMixedRow(upper, lower, wa, wb, line, x, to, under);
}
#endif

// The two rows mixed as layMixedRow mixes them, written over the line without reading it: the
// mix of two opaque rows is opaque and would cover the line whole.
void copyMixedRow(const uint32_t* upper, const uint32_t* lower, uint32_t wa, uint32_t wb, uint32_t* line, size_t from,
                  size_t to, const uint32_t*) {
    if (from < to) {
        mixRows(upper + from, lower + from, wa, wb, line + from, to - from);
    }
}

#if defined(ZD_ROWS_AVX2)
// copyMixedRow eight pixels at a time, with the mix of layMixedRowAvx2.
__attribute__((target("avx2"))) void copyMixedRowAvx2(const uint32_t* upper, const uint32_t* lower, uint32_t wa,
                                                      uint32_t wb, uint32_t* line, size_t from, size_t to,
                                                      const uint32_t*) {
    size_t x = from;
    const __m256i zero = _mm256_setzero_si256();
    const __m256i weightA = _mm256_set1_epi16(static_cast<short>(wa));
    const __m256i weightB = _mm256_set1_epi16(static_cast<short>(wb));
    if (halvedWeights(wa, wb)) {
        // The weights of a whole factor of 2, 4, 8 or 16 always are.
        const __m256i halves = halvesOf(wa, wb);
        for (; x + 8 <= to; x += 8) {
            const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(upper + x));
            const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(lower + x));
            __m256i low;
            __m256i high;
            mixHalvedAvx2(a, b, halves, low, high);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(line + x), _mm256_packus_epi16(low, high));
        }
    }
    for (; x + 8 <= to; x += 8) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(upper + x));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(lower + x));
        const __m256i low = mixAvx2(_mm256_unpacklo_epi8(a, zero), _mm256_unpacklo_epi8(b, zero), weightA, weightB);
        const __m256i high = mixAvx2(_mm256_unpackhi_epi8(a, zero), _mm256_unpackhi_epi8(b, zero), weightA, weightB);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(line + x), _mm256_packus_epi16(low, high));
    }
    copyMixedRow(upper, lower, wa, wb, line, x, to, nullptr);
}
#endif

using MixedRowLayer = void (*)(const uint32_t*, const uint32_t*, uint32_t, uint32_t, uint32_t*, size_t, size_t,
                               const uint32_t*);

// The widest form of copyMixedRow that this processor runs.
MixedRowLayer mixedRowCopier() {
#if defined(ZD_ROWS_AVX2)
    static const MixedRowLayer chosen = __builtin_cpu_supports("avx2") ? copyMixedRowAvx2 : copyMixedRow;
    return chosen;
#else
    return copyMixedRow;
#endif
}

// The widest form of layMixedRow that this processor runs.
MixedRowLayer mixedRowLayer() {
#if defined(ZD_ROWS_AVX2)
    static const MixedRowLayer chosen = __builtin_cpu_supports("avx2") ? layMixedRowAvx2 : layMixedRow;
    return chosen;
#else
    return layMixedRow;
#endif
}

#if defined(ZD_ROWS_AVX2)
// A source row read across into out[from .. to), as mixPair reads each column: the columns come in
// runs that read the same two pixels (runEnd[x]: one past the run of x). Per channel a run's mix by
// w is (256 × first + 128 + w × (second - first)) >> 8, first × (256 - w) + second × w + 128 over
// 256 exactly (the sum lies within 16 bits, so lanes that wrap leave it whole): one multiply a
// channel, four columns at a time from their weights (weights: four lanes a column).
__attribute__((target("avx2"))) void readAcrossAvx2(const uint32_t* source, const int32_t* column,
                                                    const uint32_t* runEnd, const uint16_t* weights, uint32_t* out,
                                                    size_t from, size_t to) {
    const __m256i rounding = _mm256_set1_epi16(128);
    size_t x = from;
    while (x < to) {
        const auto i = static_cast<size_t>(column[x]);
        const size_t end = std::min<size_t>(runEnd[x], to);
        const __m256i a = _mm256_cvtepu8_epi16(_mm_set1_epi32(static_cast<int>(source[i])));
        const __m256i b = _mm256_cvtepu8_epi16(_mm_set1_epi32(static_cast<int>(source[i + 1])));
        const __m256i base = _mm256_add_epi16(_mm256_slli_epi16(a, 8), rounding);
        const __m256i delta = _mm256_sub_epi16(b, a);
        for (; x + 4 <= end; x += 4) {
            const __m256i w = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(weights + x * 4));
            const __m256i mixed = _mm256_srli_epi16(_mm256_add_epi16(base, _mm256_mullo_epi16(delta, w)), 8);
            // Columns x, x + 1 in the low lane and x + 2, x + 3 in the high one, packed side by side.
            const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi16(mixed, mixed), _MM_SHUFFLE(3, 1, 2, 0));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm256_castsi256_si128(packed));
        }
        for (; x < end; ++x) {
            out[x] = mixPair(source, i, weights[x * 4]);
        }
    }
}
#endif

void upscaleOnto(QImage& targetImage, int ox, int oy, const QImage& image, const QRect& part, int factor,
                 const QRgb* colour, const QRect& fillArea, const QRegion* within, bool opaque) {
    QImage* target = &targetImage;
    // The region's rectangles on row y: they come in bands of rows, top to bottom, each band left
    // to right.
    auto regionRow = [within](int y) {
        const QRect* first =
            std::partition_point(within->begin(), within->end(), [y](const QRect& r) { return r.bottom() < y; });
        const QRect* last = first;
        while (last != within->end() && last->top() <= y) {
            ++last;
        }
        return std::span<const QRect>(first, last);
    };
    // With a colour beneath, each row of fillArea (of the region, when there is one) is filled
    // just before the plane is laid over it: the same pixels as a fill of the whole area and a
    // blend after it, written in one pass.
    auto fillRow = [&](int y) {
        if (colour == nullptr || y < fillArea.top() || y > fillArea.bottom()) {
            return;
        }
        auto* line = reinterpret_cast<uint32_t*>(target->scanLine(y));
        if (within == nullptr) {
            std::fill(line + fillArea.left(), line + fillArea.right() + 1, static_cast<uint32_t>(*colour));
            return;
        }
        for (const QRect& r : regionRow(y)) {
            std::fill(line + r.left(), line + r.right() + 1, static_cast<uint32_t>(*colour));
        }
    };
    QRect drawn =
        part.isEmpty() ? QRect() : QRect(ox, oy, part.width() * factor, part.height() * factor) & target->rect();
    if (within != nullptr) {
        drawn &= within->boundingRect();
    }
    if (within != nullptr && colour != nullptr) {
        // Only the region's rows are filled, above and below the plane as over it.
        const QRect bounds = within->boundingRect();
        for (int y = bounds.top(); y <= bounds.bottom(); ++y) {
            if (drawn.isEmpty() || y < drawn.top() || y > drawn.bottom()) {
                fillRow(y);
            }
        }
        if (drawn.isEmpty()) {
            return;
        }
    }
    if (colour != nullptr && within == nullptr) {
        const int stop = drawn.isEmpty() ? fillArea.bottom() : std::min(drawn.top() - 1, fillArea.bottom());
        for (int y = fillArea.top(); y <= stop; ++y) {
            fillRow(y);
        }
        for (int y = std::max(fillArea.top(), drawn.isEmpty() ? fillArea.bottom() + 1 : drawn.bottom() + 1);
             y <= fillArea.bottom(); ++y) {
            fillRow(y);
        }
    }
    if (drawn.isEmpty()) {
        return;
    }
    const int width = part.width();
    const int height = part.height();
    // Where a target row or column reads: the first source pixel and the weight of the next.
    auto place = [factor](int offset, int size, int& index, uint32_t& weight) {
        const double at = (offset + 0.5) / factor - 0.5;
        const int left = static_cast<int>(std::floor(at));
        weight = static_cast<uint32_t>(std::lround((at - left) * 256.0));
        index = left;
        if (left < 0) {
            index = 0;
            weight = 0;
        } else if (left >= size - 1) {
            index = size - 1;
            weight = 0;
        }
    };
    const auto drawnWidth = static_cast<size_t>(drawn.width());
    thread_local std::vector<int32_t> column;
    thread_local std::vector<uint32_t> columnWeight;
    column.resize(drawnWidth + 4);
    columnWeight.resize(drawnWidth + 4);
    for (size_t x = 0; x < drawnWidth; ++x) {
        int index = 0;
        place(drawn.left() + static_cast<int>(x) - ox, width, index, columnWeight[x]);
        column[x] = index;
    }

    // The span of each source row that holds paint (first > last: none). Glows leave most of a
    // plane empty, and a target row reads only the spans of the two rows about it.
    int firstRow = 0;
    int lastRow = 0;
    {
        uint32_t weight = 0;
        place(drawn.top() - oy, height, firstRow, weight);
        place(drawn.bottom() - oy, height, lastRow, weight);
        lastRow = std::min(lastRow + 1, height - 1);
    }
    thread_local std::vector<std::pair<int, int>> spans;
    spans.assign(static_cast<size_t>(height), {0, -1});
    for (int r = firstRow; r <= lastRow; ++r) {
        const auto* row = reinterpret_cast<const uint32_t*>(image.constScanLine(part.top() + r)) + part.left();
        int first = 0;
        while (first < width && row[first] == 0) {
            ++first;
        }
        if (first == width) {
            continue;
        }
        int last = width - 1;
        while (row[last] == 0) {
            --last;
        }
        spans[static_cast<size_t>(r)] = {first, last};
    }

    // Each source row is read across once, into a row as wide as the target (zero beyond the
    // columns that read its paint); a target row then mixes the two rows about it and lays the
    // mix over the target in one pass, skipping what is empty in both.
    thread_local std::vector<uint32_t> across;
    thread_local std::vector<std::pair<size_t, size_t>> acrossSpans; // target columns [first, end)
    // Every row read below is written first, so the buffer only ever grows: a call that follows a
    // smaller one would otherwise clear what it gained, a megabyte for a frame's background.
    if (const size_t needed = drawnWidth * static_cast<size_t>(height) + 4; across.size() < needed) {
        across.resize(needed);
    }
    acrossSpans.assign(static_cast<size_t>(height), {0, 0});
    // The first target column that reads the part's last pixel with a weight of 0 (every one after
    // it does too).
    const auto lastMixed = static_cast<size_t>(
        std::lower_bound(column.begin(), column.begin() + static_cast<std::ptrdiff_t>(drawnWidth), width - 1) -
        column.begin());
#if defined(ZD_ROWS_AVX2)
    // The columns' runs and weights, for every row alike.
    static const bool acrossAvx2 = __builtin_cpu_supports("avx2");
    thread_local std::vector<uint32_t> runEnd;
    thread_local std::vector<uint16_t> weights;
    if (acrossAvx2) {
        runEnd.resize(drawnWidth + 1);
        weights.resize(drawnWidth * 4 + 16);
        for (size_t x = drawnWidth; x-- > 0;) {
            runEnd[x] = x + 1 < drawnWidth && column[x + 1] == column[x] ? runEnd[x + 1] : static_cast<uint32_t>(x + 1);
            std::fill_n(weights.begin() + static_cast<std::ptrdiff_t>(x * 4), 4,
                        static_cast<uint16_t>(columnWeight[x]));
        }
    }
#endif
    for (int r = firstRow; r <= lastRow; ++r) {
        const auto [lo, hi] = spans[static_cast<size_t>(r)];
        if (lo > hi) {
            continue;
        }
        // The target columns that read a source pixel of lo .. hi.
        const auto begin = column.begin();
        const auto end = column.begin() + static_cast<std::ptrdiff_t>(drawnWidth);
        const auto first = static_cast<size_t>(std::lower_bound(begin, end, lo - 1) - begin);
        const auto stop = static_cast<size_t>(std::upper_bound(begin, end, hi) - begin);
        acrossSpans[static_cast<size_t>(r)] = {first, std::max(first, stop)};
        const auto* source = reinterpret_cast<const uint32_t*>(image.constScanLine(part.top() + r)) + part.left();
        uint32_t* out = across.data() + drawnWidth * static_cast<size_t>(r);
        std::fill(out, out + first, 0u);
        // A mix reads the pixel after the one it starts from, even at a weight of 0; the columns that
        // read the part's last pixel alone take it as it is, so no read goes past the part's row
        // (past the image itself, on its last row).
        const size_t mixStop = std::min(stop, lastMixed);
        size_t x = first;
#if defined(ZD_ROWS_AVX2)
        if (acrossAvx2 && x < mixStop) {
            readAcrossAvx2(source, column.data(), runEnd.data(), weights.data(), out, x, mixStop);
            x = mixStop;
        }
#endif
#if defined(__SSE2__)
        for (; x + 4 <= mixStop; x += 4) {
            __m128i low;
            __m128i high;
            mixPairs(source, column.data() + x,
                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(columnWeight.data() + x)), low, high);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_packus_epi16(low, high));
        }
#endif
        for (; x < mixStop; ++x) {
            out[x] = mixPair(source, static_cast<size_t>(column[x]), columnWeight[x]);
        }
        for (; x < stop; ++x) {
            out[x] = source[width - 1];
        }
        std::fill(out + std::max(first, stop), out + drawnWidth, 0u);
    }
    const MixedRowLayer layRow = opaque ? mixedRowCopier() : mixedRowLayer();
    const uint32_t under = colour != nullptr ? static_cast<uint32_t>(*colour) : 0u;
    // The region's rectangles come in bands of rows, top to bottom, each band left to right.
    const QRect* band = within != nullptr ? within->begin() : nullptr;
    const QRect* const bandsEnd = within != nullptr ? within->end() : nullptr;
    for (int y = drawn.top(); y <= drawn.bottom(); ++y) {
        int top = 0;
        uint32_t down = 0;
        place(y - oy, height, top, down);
        const int bottom = std::min(top + 1, height - 1);
        const auto topSpan = acrossSpans[static_cast<size_t>(top)];
        const auto bottomSpan = acrossSpans[static_cast<size_t>(bottom)];
        const bool useTop = topSpan.first < topSpan.second;
        const bool useBottom = down != 0 && bottomSpan.first < bottomSpan.second;
        if (!useTop && !useBottom) {
            fillRow(y);
            continue;
        }
        const size_t from = std::min(useTop ? topSpan.first : drawnWidth, useBottom ? bottomSpan.first : drawnWidth);
        const size_t to = std::max(useTop ? topSpan.second : 0, useBottom ? bottomSpan.second : 0);
        const uint32_t* upper = across.data() + drawnWidth * static_cast<size_t>(useTop ? top : bottom);
        const uint32_t* lower = across.data() + drawnWidth * static_cast<size_t>(useBottom ? bottom : top);
        const uint32_t wa = useTop ? 256 - down : 0;
        const uint32_t wb = useBottom ? down : 0;
        auto* row = reinterpret_cast<uint32_t*>(target->scanLine(y));
        if (within != nullptr) {
            while (band != bandsEnd && band->bottom() < y) {
                ++band;
            }
            for (const QRect* r = band; r != bandsEnd && r->top() <= y; ++r) {
                const auto first = static_cast<size_t>(std::max(0, r->left() - drawn.left()));
                const auto stop = static_cast<size_t>(std::max(0, r->right() + 1 - drawn.left()));
                const size_t mixFrom = std::max(from, first);
                const size_t mixTo = std::min(to, stop);
                if (colour == nullptr) {
                    if (mixFrom < mixTo) {
                        layRow(upper, lower, wa, wb, row + drawn.left(), mixFrom, mixTo, nullptr);
                    }
                    continue;
                }
                // The colour beneath the mix as it is written, and alone either side of it.
                if (mixFrom >= mixTo) {
                    std::fill(row + r->left(), row + r->right() + 1, under);
                    continue;
                }
                std::fill(row + r->left(), row + drawn.left() + static_cast<int>(mixFrom), under);
                std::fill(row + drawn.left() + static_cast<int>(mixTo), row + r->right() + 1, under);
                layRow(upper, lower, wa, wb, row + drawn.left(), mixFrom, mixTo, &under);
            }
            continue;
        }
        const int left = drawn.left() + static_cast<int>(from);
        const int right = drawn.left() + static_cast<int>(to); // one past
        if (colour != nullptr && y >= fillArea.top() && y <= fillArea.bottom() && left >= fillArea.left() &&
            right <= fillArea.right() + 1) {
            // The colour goes beneath the mix as it is written; only the rest of the row is filled.
            std::fill(row + fillArea.left(), row + left, under);
            std::fill(row + right, row + fillArea.right() + 1, under);
            layRow(upper, lower, wa, wb, row + drawn.left(), from, to, &under);
            continue;
        }
        fillRow(y);
        layRow(upper, lower, wa, wb, row + drawn.left(), from, to, nullptr);
    }
}

} // namespace

namespace {

// paintBlurred up to its blurred layer: hands use the layer (over leased buffers, valid during the
// call), its device top-left and its reduction factor; nothing when no part of it can show.
// With a colour, what draw paints is taken as that colour at varying alpha (blurAlphaInPlace).
template <typename Use>
void withBlurredLayer(QPainter& painter, double sigma, const QRectF& bounds, const std::function<void(QPainter&)>& draw,
                      const QRgb* colour, Use&& use) {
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
    LayerBuffers::Lease buffers(layerBuffers());
    QImage layer = buffers.image(0, lowWidth * fine, lowHeight * fine);
    {
        QPainter layerPainter(&layer);
        layerPainter.setRenderHint(QPainter::Antialiasing);
        layerPainter.setTransform(toDevice * QTransform::fromTranslate(-area.x(), -area.y()) *
                                  QTransform::fromScale(static_cast<double>(fine) / f, static_cast<double>(fine) / f));
        draw(layerPainter);
    }
    if (fine > 1) {
        QImage low = buffers.image(1, lowWidth, lowHeight);
        halve(layer, low);
        layer = std::move(low);
    }
    // The raster's block average and the bilinear read back each add a spread of their own.
    const double lowVariance = deviceSigma * deviceSigma / (f * f) - (f > 1 ? 0.25 : 0.0);
    if (colour != nullptr) {
        blurAlphaInPlace(layer, std::sqrt(std::max(lowVariance, 0.25)), *colour);
    } else {
        blurInPlace(layer, std::sqrt(std::max(lowVariance, 0.25)));
    }
    use(layer, area.topLeft(), f);
}

void drawLayerOnDevice(QPainter& painter, const QImage& layer, QPoint topLeft, int factor) {
    painter.save();
    painter.setViewTransformEnabled(false);
    painter.resetTransform();
    drawUpscaled(painter, QPointF(topLeft), layer, layer.rect(), factor);
    painter.restore();
}

} // namespace

void paintBlurred(QPainter& painter, double sigma, const QRectF& bounds, const std::function<void(QPainter&)>& draw) {
    if (!(sigma > 0.0)) {
        painter.save();
        draw(painter);
        painter.restore();
        return;
    }
    withBlurredLayer(painter, sigma, bounds, draw, nullptr,
                     [&painter](const QImage& layer, QPoint topLeft, int factor) {
                         drawLayerOnDevice(painter, layer, topLeft, factor);
                     });
}

void paintBlurredInColour(QPainter& painter, double sigma, const QRectF& bounds, QRgb colour,
                          const std::function<void(QPainter&)>& draw) {
    if (!(sigma > 0.0)) {
        paintBlurred(painter, sigma, bounds, draw);
        return;
    }
    const QRgb opaque = colour | 0xFF000000u;
    withBlurredLayer(painter, sigma, bounds, draw, &opaque,
                     [&painter](const QImage& layer, QPoint topLeft, int factor) {
                         drawLayerOnDevice(painter, layer, topLeft, factor);
                     });
}

BlurredPicture blurredPicture(QPainter& painter, double sigma, const QRectF& bounds,
                              const std::function<void(QPainter&)>& draw) {
    BlurredPicture picture;
    if (!(sigma > 0.0)) {
        return picture;
    }
    withBlurredLayer(painter, sigma, bounds, draw, nullptr,
                     [&picture](const QImage& layer, QPoint topLeft, int factor) {
                         picture.layer = layer.copy();
                         picture.topLeft = topLeft;
                         picture.factor = factor;
                     });
    return picture;
}

void drawBlurredPicture(QPainter& painter, const BlurredPicture& picture) {
    if (!picture.layer.isNull()) {
        drawLayerOnDevice(painter, picture.layer, picture.topLeft, picture.factor);
    }
}

namespace {

// The standard normal distribution function, read from a table between -4 and 4.
class NormalTable {
public:
    NormalTable() {
        for (size_t i = 0; i < kEntries; ++i) {
            const double u = -kReach + 2.0 * kReach * static_cast<double>(i) / (kEntries - 1);
            m_values[i] = static_cast<float>(0.5 * std::erfc(-u / std::numbers::sqrt2));
        }
        // The last again, so that a read at the last entry has a next one to mix with.
        m_values[kEntries] = m_values[kEntries - 1];
    }
    float operator()(float u) const {
        const float at = (u + static_cast<float>(kReach)) * kScale;
        if (!(at > 0.0f)) {
            return 0.0f;
        }
        if (at >= static_cast<float>(kEntries - 1)) {
            return 1.0f;
        }
        const auto i = static_cast<size_t>(at);
        const float f = at - static_cast<float>(i);
        return m_values[i] + (m_values[i + 1] - m_values[i]) * f;
    }

    static constexpr double kReach = 4.0;
    // Steps of 1/64: the straight read strays from the curve by under 1e-5.
    static constexpr size_t kEntries = 513;
    static constexpr float kScale = static_cast<float>((kEntries - 1) / (2.0 * kReach));
    const float* values() const { return m_values.data(); }

private:
    std::array<float, kEntries + 1> m_values{};
};

const NormalTable& normalTable() {
    static const NormalTable table;
    return table;
}

#if defined(__SSE2__) && defined(__GNUC__) && defined(__x86_64__)
#define ZD_ARC_AVX512 1
// What fillBlurredArc's rows read, and where a row's span stands: the distances along the row and
// along each end's tangent, advanced group of four by group of four as its four at a time do.
struct ArcSpan {
    const float* across = nullptr; // the band's coverage by the distance from the middle line
    float acrossTop = 0;           // its last entry that has a next one
    float toStep = 0;              // distance to its entries
    float rowSquared = 0;
    float radius = 0;
    float visible = 0;
    float stepA = 0;
    float stepB = 0;
    float stepA4 = 0; // four steps, worked out as the four at a time work them out
    float stepB4 = 0;
    float red = 0;
    float green = 0;
    float blue = 0;
    float opacity = 0;
    float dx = 0;
    float alongA = 0;
    float alongB = 0;
};

#pragma GCC diagnostic push
// GCC 12 takes the lanes that the 512-bit operations leave undefined for reads of uninitialised values.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
// A product and a sum each rounded on its own, never fused into one.
__attribute__((target("avx512f,avx512bw"))) inline __m512 mulArcAvx512(__m512 a, __m512 b) {
    return _mm512_mul_round_ps(a, b, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
}
__attribute__((target("avx512f,avx512bw"))) inline __m512 addArcAvx512(__m512 a, __m512 b) {
    return _mm512_add_round_ps(a, b, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
}

// A table read straight across between entries, clamped to its first and `last`, as the four at a time read.
__attribute__((target("avx512f,avx512bw"))) inline __m512 readArcAvx512(const float* table, __m512 at, __m512 last) {
    const __m512 clamped = _mm512_min_ps(_mm512_max_ps(at, _mm512_setzero_ps()), last);
    const __m512i i = _mm512_cvttps_epi32(clamped);
    const __m512 fraction = _mm512_sub_ps(clamped, _mm512_cvtepi32_ps(i));
    const __m512 first = _mm512_i32gather_ps(i, table, 4);
    const __m512 next = _mm512_i32gather_ps(i, table + 1, 4);
    return addArcAvx512(first, mulArcAvx512(_mm512_sub_ps(next, first), fraction));
}

// A channel of the colour, 0 .. 255, times the paint v, as a byte rounded as the four at a time round it.
__attribute__((target("avx512f,avx512bw"))) inline __m512i arcByteAvx512(__m512 v, float channel) {
    return _mm512_cvttps_epi32(_mm512_min_ps(
        addArcAvx512(mulArcAvx512(_mm512_set1_ps(channel), v), _mm512_set1_ps(0.5f)), _mm512_set1_ps(255.0f)));
}

// fillBlurredArc's pixels x .. x1 of a row, sixteen at a time while sixteen are left: each group of
// four the same arithmetic as its four at a time (so the same pixels), the span's distances moved
// on as they move there. Returns the first pixel it left.
__attribute__((target("avx512f,avx512bw"))) int blendArcSpanAvx512(ArcSpan& span, uint32_t* line, int x, int x1) {
    const NormalTable& normal = normalTable();
    const __m512 steps = _mm512_setr_ps(0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3);
    const __m512 rowSquared = _mm512_set1_ps(span.rowSquared);
    const __m512 radius = _mm512_set1_ps(span.radius);
    const __m512 visible = _mm512_set1_ps(span.visible);
    const __m512 lowest = _mm512_set1_ps(-4.0f);
    const __m512 acrossTop = _mm512_set1_ps(span.acrossTop);
    const __m512 toStep = _mm512_set1_ps(span.toStep);
    const __m512 normalTop = _mm512_set1_ps(static_cast<float>(NormalTable::kEntries - 1));
    const __m512 normalScale = _mm512_set1_ps(NormalTable::kScale);
    const __m512 normalShift = _mm512_set1_ps(static_cast<float>(NormalTable::kReach));
    const __m512 stepA = _mm512_set1_ps(span.stepA);
    const __m512 stepB = _mm512_set1_ps(span.stepB);
    const __m512i zero = _mm512_setzero_si512();
    for (; x + 15 <= x1; x += 16) {
        // Each group's own distances, moved on group by group.
        alignas(64) float dx[16];
        alignas(64) float alongA[16];
        alignas(64) float alongB[16];
        for (int group = 0; group < 4; ++group) {
            for (int lane = 0; lane < 4; ++lane) {
                dx[4 * group + lane] = span.dx;
                alongA[4 * group + lane] = span.alongA;
                alongB[4 * group + lane] = span.alongB;
            }
            span.dx += 4.0f;
            span.alongA += span.stepA4;
            span.alongB += span.stepB4;
        }
        const __m512 ddx = _mm512_add_ps(_mm512_load_ps(dx), steps);
        const __m512 d =
            _mm512_abs_ps(_mm512_sub_ps(_mm512_sqrt_ps(addArcAvx512(mulArcAvx512(ddx, ddx), rowSquared)), radius));
        const __m512 uA = addArcAvx512(_mm512_load_ps(alongA), mulArcAvx512(steps, stepA));
        const __m512 uB = addArcAvx512(_mm512_load_ps(alongB), mulArcAvx512(steps, stepB));
        const __mmask16 shows = _mm512_cmp_ps_mask(d, visible, _CMP_LT_OS) &
                                _mm512_cmp_ps_mask(uA, lowest, _CMP_GT_OS) & _mm512_cmp_ps_mask(uB, lowest, _CMP_GT_OS);
        if (shows == 0) {
            continue;
        }
        const __m512 band = readArcAvx512(span.across, mulArcAvx512(d, toStep), acrossTop);
        const __m512 endA =
            readArcAvx512(normal.values(), mulArcAvx512(_mm512_add_ps(uA, normalShift), normalScale), normalTop);
        const __m512 endB =
            readArcAvx512(normal.values(), mulArcAvx512(_mm512_add_ps(uB, normalShift), normalScale), normalTop);
        const __m512 v = _mm512_maskz_mov_ps(shows, mulArcAvx512(band, mulArcAvx512(endA, endB)));
        const __m512i pa = arcByteAvx512(v, span.opacity);
        const __m512i source =
            _mm512_or_si512(_mm512_or_si512(_mm512_slli_epi32(pa, 24),
                                            _mm512_slli_epi32(_mm512_min_epi32(arcByteAvx512(v, span.red), pa), 16)),
                            _mm512_or_si512(_mm512_slli_epi32(_mm512_min_epi32(arcByteAvx512(v, span.green), pa), 8),
                                            _mm512_min_epi32(arcByteAvx512(v, span.blue), pa)));
        // Laid over the row as blendRow lays them; a pixel of no paint keeps its target.
        auto* out = reinterpret_cast<__m512i*>(line + x);
        const __m512i dst = _mm512_loadu_si512(out);
        const __m512i srcLow = _mm512_unpacklo_epi8(source, zero);
        const __m512i srcHigh = _mm512_unpackhi_epi8(source, zero);
        const __m512i kept = _mm512_packus_epi16(keepAvx512(_mm512_unpacklo_epi8(dst, zero), srcLow),
                                                 keepAvx512(_mm512_unpackhi_epi8(dst, zero), srcHigh));
        _mm512_storeu_si512(out, _mm512_add_epi8(kept, source));
    }
    return x;
}
#pragma GCC diagnostic pop
#endif

} // namespace

void fillBlurredArc(QPainter& painter, QPointF centre, double radius, double from, double sweep, double width,
                    double sigma, const QColor& color) {
    if (color.alpha() == 0 || !(radius > 0.0) || !(width > 0.0) || sweep == 0.0) {
        return;
    }
    QImage* image = plainImageOf(painter);
    const QTransform transform = painter.combinedTransform();
    if (image == nullptr || !(sigma > 0.0) || transform.m11() <= 0.0 || transform.m22() <= 0.0 ||
        std::fabs(sweep) >= std::numbers::pi) {
        const double toDegrees = 180.0 / std::numbers::pi;
        const QRectF box(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
        QPainterPath arc;
        // The painter's angles grow counter-clockwise with y up, against the screen's.
        arc.arcMoveTo(box, -from * toDegrees);
        arc.arcTo(box, -from * toDegrees, -sweep * toDegrees);
        const double half = width / 2.0;
        paintBlurred(painter, sigma, arc.boundingRect().adjusted(-half, -half, half, half), [&](QPainter& layer) {
            QPen pen(color, width);
            pen.setCapStyle(Qt::RoundCap);
            layer.setPen(pen);
            layer.setBrush(Qt::NoBrush);
            layer.drawPath(arc);
        });
        return;
    }
    // In device pixels. A blurred stroke whose curve bends little over its blur is, across it, a
    // band of width w blurred (the difference of two normal distributions) and, along it, a line
    // that ends at each cap; a round cap of half width h ends it like a square one of length
    // pi h / 4, which holds as much paint.
    const double scale = transform.m11();
    const QPointF c = transform.map(centre);
    const double r = radius * scale;
    const double h = width * scale / 2.0;
    const double s = sigma * scale;
    const double reach = h + 3.0 * s;
    const double cap = std::numbers::pi * h / 4.0;
    const double to = from + sweep;
    const double turn = sweep > 0.0 ? 1.0 : -1.0;
    const QPointF a = c + QPointF(std::cos(from), std::sin(from)) * r;
    const QPointF b = c + QPointF(std::cos(to), std::sin(to)) * r;
    // Each end's tangent, pointing into the stroke.
    const QPointF inA = QPointF(-std::sin(from), std::cos(from)) * turn;
    const QPointF inB = QPointF(std::sin(to), -std::cos(to)) * turn;
    // The arc's box: its ends and the points of the circle at the quarter turns it passes.
    QRectF box = QRectF(a, b).normalized();
    const double lowest = std::min(from, to);
    const double highest = std::max(from, to);
    for (int quarter = static_cast<int>(std::ceil(lowest / (std::numbers::pi / 2)));
         quarter * (std::numbers::pi / 2) <= highest; ++quarter) {
        const double angle = quarter * (std::numbers::pi / 2);
        const QPointF p = c + QPointF(std::cos(angle), std::sin(angle)) * r;
        box.setLeft(std::min(box.left(), p.x()));
        box.setRight(std::max(box.right(), p.x()));
        box.setTop(std::min(box.top(), p.y()));
        box.setBottom(std::max(box.bottom(), p.y()));
    }
    box.adjust(-reach - 1, -reach - 1, reach + 1, reach + 1);
    const QRect pixels = box.toAlignedRect() & image->rect();
    if (pixels.isEmpty()) {
        return;
    }
    // Across: the band's coverage by the distance from the middle line, in steps of s / 32.
    const double step = s / 32.0;
    const auto entries = static_cast<size_t>(std::ceil(reach / step)) + 2;
    thread_local std::vector<float> across;
    across.resize(entries);
    for (size_t i = 0; i < entries; ++i) {
        const double d = static_cast<double>(i) * step;
        across[i] = static_cast<float>(
            0.5 * (std::erfc((d - h) / (s * std::numbers::sqrt2)) - std::erfc((d + h) / (s * std::numbers::sqrt2))));
    }
    const NormalTable& normal = normalTable();
    const double alpha = color.alphaF() * painter.opacity();
    const float red = static_cast<float>(color.redF() * alpha * 255.0);
    const float green = static_cast<float>(color.greenF() * alpha * 255.0);
    const float blue = static_cast<float>(color.blueF() * alpha * 255.0);
    const auto opacity = static_cast<float>(alpha * 255.0);
    // Beyond where the band paints less than half a step, nothing shows.
    double visible = 0.0;
    for (size_t i = 0; i + 1 < entries; ++i) {
        if (across[i] * alpha * 255.0 >= 0.5) {
            visible = static_cast<double>(i + 1) * step;
        }
    }
    if (!(visible > 0.0)) {
        return;
    }
    const double outer = (r + visible) * (r + visible);
    const double inner = r > visible ? (r - visible) * (r - visible) : -1.0;
    const auto toStep = static_cast<float>(1.0 / step);
    for (int y = pixels.top(); y <= pixels.bottom(); ++y) {
        const double dy = y + 0.5 - c.y();
        const double squared = dy * dy;
        if (squared >= outer) {
            continue;
        }
        // The row meets the ring about the circle in one or two spans.
        const double far = std::sqrt(outer - squared);
        const double near = squared < inner ? std::sqrt(inner - squared) : -1.0;
        auto* line = reinterpret_cast<uint32_t*>(image->scanLine(y));
        auto paintSpan = [&](double left, double right) {
            const int x0 = std::max(pixels.left(), static_cast<int>(std::floor(left - 0.5)));
            const int x1 = std::min(pixels.right(), static_cast<int>(std::ceil(right - 0.5)));
            if (x0 > x1) {
                return;
            }
            // Along the row the distances along each end's tangent grow by a constant step.
            const QPointF first(x0 + 0.5, y + 0.5);
            float alongA = static_cast<float>(((first - a).x() * inA.x() + (first - a).y() * inA.y() + cap) / s);
            float alongB = static_cast<float>(((first - b).x() * inB.x() + (first - b).y() * inB.y() + cap) / s);
            const auto stepA = static_cast<float>(inA.x() / s);
            const auto stepB = static_cast<float>(inB.x() / s);
            auto dx = static_cast<float>(first.x() - c.x());
            const auto across2 = static_cast<float>(squared);
            const auto radiusF = static_cast<float>(r);
            const auto visibleF = static_cast<float>(visible);
            int x = x0;
#if defined(ZD_ARC_AVX512)
            static const bool widest = __builtin_cpu_supports("avx512bw");
            if (widest) {
                ArcSpan span{across.data(), static_cast<float>(entries - 2), toStep, across2, radiusF, visibleF, stepA,
                             stepB, 4.0f * stepA, 4.0f * stepB, red, green, blue, opacity, dx, alongA, alongB};
                x = blendArcSpanAvx512(span, line, x, x1);
                dx = span.dx;
                alongA = span.alongA;
                alongB = span.alongB;
            }
#endif
#if defined(__SSE2__)
            // Four pixels at a time, read from the same tables.
            {
                const __m128 steps = _mm_set_ps(3.0f, 2.0f, 1.0f, 0.0f);
                const __m128 rowSquared = _mm_set1_ps(across2);
                const __m128 radius4 = _mm_set1_ps(radiusF);
                const __m128 visible4 = _mm_set1_ps(visibleF);
                const __m128 lowest = _mm_set1_ps(-4.0f);
                const __m128 absMask = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
                const __m128 tableTop = _mm_set1_ps(static_cast<float>(entries - 2));
                const __m128 normalTop = _mm_set1_ps(static_cast<float>(NormalTable::kEntries - 1));
                const __m128 normalScale = _mm_set1_ps(NormalTable::kScale);
                const __m128 normalShift = _mm_set1_ps(static_cast<float>(NormalTable::kReach));
                const float* normalValues = normal.values();
                const __m128 half = _mm_set1_ps(0.5f);
                const __m128 top = _mm_set1_ps(255.0f);
                alignas(16) int32_t index[4];
                alignas(16) float fraction[4];
                alignas(16) uint32_t source[4];
                // A table read straight across between entries, clamped to its first and last.
                auto read = [&](const float* table, __m128 at, __m128 last) {
                    const __m128 clamped = _mm_min_ps(_mm_max_ps(at, _mm_setzero_ps()), last);
                    const __m128i i = _mm_cvttps_epi32(clamped);
                    _mm_store_si128(reinterpret_cast<__m128i*>(index), i);
                    _mm_store_ps(fraction, _mm_sub_ps(clamped, _mm_cvtepi32_ps(i)));
                    alignas(16) float out[4];
                    for (int k = 0; k < 4; ++k) {
                        const float* entry = table + index[k];
                        out[k] = entry[0] + (entry[1] - entry[0]) * fraction[k];
                    }
                    return _mm_load_ps(out);
                };
                for (; x + 3 <= x1; x += 4, dx += 4.0f, alongA += 4.0f * stepA, alongB += 4.0f * stepB) {
                    const __m128 ddx = _mm_add_ps(_mm_set1_ps(dx), steps);
                    const __m128 d = _mm_and_ps(
                        _mm_sub_ps(_mm_sqrt_ps(_mm_add_ps(_mm_mul_ps(ddx, ddx), rowSquared)), radius4), absMask);
                    const __m128 uA = _mm_add_ps(_mm_set1_ps(alongA), _mm_mul_ps(steps, _mm_set1_ps(stepA)));
                    const __m128 uB = _mm_add_ps(_mm_set1_ps(alongB), _mm_mul_ps(steps, _mm_set1_ps(stepB)));
                    const __m128 shows = _mm_and_ps(_mm_cmplt_ps(d, visible4),
                                                    _mm_and_ps(_mm_cmpgt_ps(uA, lowest), _mm_cmpgt_ps(uB, lowest)));
                    if (_mm_movemask_ps(shows) == 0) {
                        continue;
                    }
                    // The end's table past its last entry is 1: the read clamps to Φ(4), within 4e-5 of it.
                    const __m128 band = read(across.data(), _mm_mul_ps(d, _mm_set1_ps(toStep)), tableTop);
                    const __m128 endA =
                        read(normalValues, _mm_mul_ps(_mm_add_ps(uA, normalShift), normalScale), normalTop);
                    const __m128 endB =
                        read(normalValues, _mm_mul_ps(_mm_add_ps(uB, normalShift), normalScale), normalTop);
                    const __m128 v = _mm_and_ps(_mm_mul_ps(band, _mm_mul_ps(endA, endB)), shows);
                    auto byte = [&](float channel) {
                        return _mm_cvttps_epi32(_mm_min_ps(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(channel), v), half), top));
                    };
                    const __m128i pa = byte(opacity);
                    // Premultiplied colour never exceeds its alpha (the 16-bit minimum holds: all are 0 .. 255).
                    auto capped = [&](float channel) { return _mm_min_epi16(byte(channel), pa); };
                    const __m128i pixels =
                        _mm_or_si128(_mm_or_si128(_mm_slli_epi32(pa, 24), _mm_slli_epi32(capped(red), 16)),
                                     _mm_or_si128(_mm_slli_epi32(capped(green), 8), capped(blue)));
                    _mm_store_si128(reinterpret_cast<__m128i*>(source), pixels);
                    blendRow(source, line + x, 4);
                }
            }
#endif
            for (; x <= x1; ++x, dx += 1.0f, alongA += stepA, alongB += stepB) {
                const float d = std::fabs(std::sqrt(dx * dx + across2) - radiusF);
                if (d >= visibleF || alongA <= -4.0f || alongB <= -4.0f) {
                    continue;
                }
                const float at = d * toStep;
                const auto i = static_cast<size_t>(at);
                const float band = across[i] + (across[i + 1] - across[i]) * (at - static_cast<float>(i));
                const float v = band * normal(alongA) * normal(alongB);
                auto byte = [v](float channel) { return static_cast<uint32_t>(channel * v + 0.5f); };
                const uint32_t pa = std::min(byte(opacity), 255u);
                if (pa == 0) {
                    continue;
                }
                const uint32_t src = (pa << 24) | (std::min(byte(red), pa) << 16) | (std::min(byte(green), pa) << 8) |
                                     std::min(byte(blue), pa);
                blendRow(&src, line + x, 1);
            }
        };
        if (near < 0.0) {
            paintSpan(c.x() - far, c.x() + far);
        } else {
            paintSpan(c.x() - far, c.x() - near);
            paintSpan(c.x() + near, c.x() + far);
        }
    }
}

} // namespace zd
