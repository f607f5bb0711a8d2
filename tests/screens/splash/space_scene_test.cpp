/*
 * Checks the generated splash scene field by field against the random draws that feed it, then
 * checks the constellation tables and star colours on their own. One fake source gives answers
 * that can be recomputed from their position, so a value can be tied to its draw; another repeats
 * one number to push the formulas to their ends. A seeded source covers what must hold however the
 * shuffle falls. The scripted checks depend on draw order: one double added, dropped or moved in
 * the generator shifts the expectations after it.
 */
#include "screens/splash/constellation_catalogue.h"
#include "screens/splash/space_scene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>
#include <set>

namespace zd {
namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;

// Hands out a known sequence: the k-th double is double(k), the k-th integer intAt(k, max), and
// every request is written down.
class ScriptedSource : public UniformSource {
public:
    // Keeps the fractional part, so results stay in [0, 1): k = 0 gives 0.137, k = 1 gives
    // 0.755034, and k = 2 gives 1.373068 less 1, or 0.373068. Neighbouring draws differ clearly,
    // which exposes swapped fields.
    static double doubleAt(size_t k) { return std::fmod(0.137 + 0.618034 * static_cast<double>(k), 1.0); }
    // Needs max above zero, since it is the divisor. The result lies in 0 to max - 1: intAt(0, 15)
    // is 3 and intAt(1, 10000) is 10.
    static int64_t intAt(size_t k, int64_t max) { return static_cast<int64_t>((k * 7 + 3) % static_cast<size_t>(max)); }

    double nextDouble() override { return doubleAt(doubles++); }
    int64_t nextInt(int64_t max) override {
        intMaxima.push_back(max);
        return intAt(ints++, max);
    }

    // Each counter holds the index of the next draw of its type. They advance separately, so an
    // integer drawn between two doubles leaves the positions of the doubles unchanged.
    size_t doubles = 0;
    size_t ints = 0;
    std::vector<int64_t> intMaxima;
};

// Gives the same value to every draw.
class ConstantSource : public UniformSource {
public:
    explicit ConstantSource(double value) : m_value(value) {}
    double nextDouble() override { return m_value; }
    // Scales the fraction to the range and truncates: 0.5 with max 15 gives 7. The min keeps the
    // result below max even if the value were 1.0.
    int64_t nextInt(int64_t max) override { return std::min<int64_t>(max - 1, static_cast<int64_t>(m_value * max)); }

private:
    double m_value;
};

TEST(GenerateSpaceObjects, FirstRecordOfEachKindFollowsTheFormulasInTheOrderOfDraws) {
    ScriptedSource source;
    const SpaceScene scene = generateSpaceObjects(source);
    // The size checks are ASSERTs because the code below indexes these vectors; a short one must
    // end the test before it is read out of range.
    ASSERT_EQ(scene.stars.size(), 100u);
    ASSERT_EQ(scene.shootingStars.size(), 3u);
    ASSERT_EQ(scene.nebulae.size(), 3u);
    ASSERT_EQ(scene.starClusters.size(), 5u);
    ASSERT_EQ(scene.orbitingMoons.size(), 23u);
    ASSERT_EQ(scene.constellations.size(), 12u);
    // Calls the static formula directly, so working out an expected value does not advance the
    // counters of the source.
    auto r = ScriptedSource::doubleAt;

    const StarData& star = scene.stars[0];
    EXPECT_DOUBLE_EQ(star.x, r(0));
    EXPECT_DOUBLE_EQ(star.y, r(1));
    EXPECT_DOUBLE_EQ(star.size, 0.5 + 2 * r(2));
    EXPECT_DOUBLE_EQ(star.brightness, 0.5 + 0.5 * r(3));
    EXPECT_DOUBLE_EQ(star.twinkleSpeed, 1 + 2 * r(4));
    EXPECT_DOUBLE_EQ(star.twinklePhase, kTwoPi * r(5));
    EXPECT_DOUBLE_EQ(star.colorShift, r(6));
    // The second star starts where the first stopped.
    EXPECT_DOUBLE_EQ(scene.stars[1].x, r(7));

    // From here k is the index of the first double belonging to the next kind of object. It must
    // grow by the full draw count of a kind, not just by the draws of the one record checked: 700,
    // 718, 730, 755, then 777.
    size_t k = 700; // 100 stars × 7 draws
    const ShootingStarData& shooting = scene.shootingStars[0];
    EXPECT_DOUBLE_EQ(shooting.startX, 0.2 + 0.6 * r(k));
    EXPECT_DOUBLE_EQ(shooting.startY, 0.4 * r(k + 1));
    EXPECT_DOUBLE_EQ(shooting.angle, 0.3 + 0.5 * r(k + 2));
    EXPECT_DOUBLE_EQ(shooting.length, 0.1 + 0.15 * r(k + 3));
    EXPECT_DOUBLE_EQ(shooting.duration, 0.2 + 0.3 * r(k + 4));
    EXPECT_DOUBLE_EQ(shooting.brightness, 0.7 + 0.3 * r(k + 5));

    k += 18; // 3 shooting stars × 6
    const NebulaData& nebula = scene.nebulae[0];
    EXPECT_DOUBLE_EQ(nebula.x, 0.1 + 0.8 * r(k));
    EXPECT_DOUBLE_EQ(nebula.y, 0.1 + 0.8 * r(k + 1));
    EXPECT_DOUBLE_EQ(nebula.radius, 0.15 + 0.2 * r(k + 2));
    EXPECT_DOUBLE_EQ(nebula.phase, kTwoPi * r(k + 3));
    EXPECT_EQ(nebula.color, 0xFF4A148Cu);
    EXPECT_EQ(scene.nebulae[1].color, 0xFF1A237Eu);
    EXPECT_EQ(scene.nebulae[2].color, 0xFF880E4Fu);

    k += 12; // 3 nebulae × 4
    const StarClusterData& cluster = scene.starClusters[0];
    EXPECT_DOUBLE_EQ(cluster.x, r(k));
    EXPECT_DOUBLE_EQ(cluster.y, r(k + 1));
    // The first integer of the whole run, as the kinds before draw only doubles: 10 + 3 = 13
    // stars. The seed below is the second integer, 10.
    EXPECT_EQ(cluster.starCount, 10 + ScriptedSource::intAt(0, 15));
    EXPECT_DOUBLE_EQ(cluster.radius, 0.02 + 0.03 * r(k + 2));
    EXPECT_DOUBLE_EQ(cluster.brightness, 0.3 + 0.4 * r(k + 3));
    EXPECT_DOUBLE_EQ(cluster.rotationSpeed, (r(k + 4) - 0.5) * 0.1);
    EXPECT_EQ(cluster.seed, ScriptedSource::intAt(1, 10000));

    k += 25; // 5 clusters × 5 doubles; the shuffle draws only integers
    const OrbitingMoonData& moon = scene.orbitingMoons[0];
    EXPECT_EQ(moon.index, 0);
    EXPECT_EQ(moon.numeral, "0");
    EXPECT_EQ(moon.color, 0xFF9B59B6u);
    EXPECT_DOUBLE_EQ(moon.orbitRadius, 0.5);
    EXPECT_DOUBLE_EQ(moon.startAngle, 0.0);
    EXPECT_DOUBLE_EQ(moon.tilt, -0.21);
    EXPECT_DOUBLE_EQ(moon.size, 0.018 + 0.012 * r(k));
    // Moon 21 reads the double 21 places after moon 0, which shows that each moon takes exactly
    // one.
    EXPECT_DOUBLE_EQ(scene.orbitingMoons[21].size, 0.018 + 0.012 * r(k + 21));
    EXPECT_DOUBLE_EQ(scene.orbitingMoons[5].orbitRadius, 0.5 + 0.5 * 5 / 22.0);
    EXPECT_DOUBLE_EQ(scene.orbitingMoons[5].startAngle, std::fmod(5 * kGoldenAngle, kTwoPi));

    k += 22; // Dysnomia draws nothing
    const ConstellationData& aries = scene.constellations[0];
    EXPECT_EQ(aries.id, "aries");
    EXPECT_DOUBLE_EQ(aries.x, 0.92);
    EXPECT_DOUBLE_EQ(aries.y, 0.38);
    // The fixed part is 0.09 + 0.03 * 0.58 = 0.1074; the draw adds less than 0.02.
    EXPECT_DOUBLE_EQ(aries.size, 0.09 + 0.03 * (1 - 0.42) + 0.02 * r(k));
    EXPECT_DOUBLE_EQ(aries.rotation, (r(k + 1) - 0.5) * 0.12);
    EXPECT_DOUBLE_EQ(aries.twinklePhase, kTwoPi * r(k + 2));

    // Nothing else was drawn: 36 doubles for the constellations; 10 integers for the clusters
    // and 21 for the shuffle of 22, asked in that order.
    EXPECT_EQ(source.doubles, k + 36);
    std::vector<int64_t> expectedMaxima;
    for (int i = 0; i < 5; ++i) {
        expectedMaxima.insert(expectedMaxima.end(), {15, 10000});
    }
    // The shuffle asks with a bound that shrinks from 22 to 2. Comparing the recorded bounds
    // catches a changed shuffle order that the number of draws alone would miss.
    for (int64_t length = 22; length > 1; --length) {
        expectedMaxima.push_back(length);
    }
    EXPECT_EQ(source.intMaxima, expectedMaxima);
}

TEST(GenerateSpaceObjects, FixedValuesHoldWhateverTheSourceGives) {
    // The values are the lower end, the middle and a point just under 1, which stands for the open
    // upper end of the range.
    for (double value : {0.0, 0.5, 0.9999999}) {
        ConstantSource source(value);
        const SpaceScene scene = generateSpaceObjects(source);
        for (size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(scene.shootingStars[i].delay, static_cast<double>(i) / 3.0) << value;
        }
        EXPECT_EQ(scene.shootingStars[1].delay, 1.0 / 3.0);
        EXPECT_EQ(scene.shootingStars[2].delay, 2.0 / 3.0);
        // Index 22 comes right after the 22 moons that take part in the shuffle, so its speed is
        // fixed and not dealt from the pool.
        const OrbitingMoonData& dysnomia = scene.orbitingMoons[22];
        EXPECT_EQ(dysnomia.index, kDysnomiaIndex);
        EXPECT_EQ(dysnomia.orbitRadius, 0.35);
        EXPECT_EQ(dysnomia.startAngle, 0.0);
        EXPECT_EQ(dysnomia.speed, -3.0);
        EXPECT_EQ(dysnomia.tilt, 0.0);
        EXPECT_EQ(dysnomia.size, 0.027);
        EXPECT_EQ(dysnomia.numeral, "");
        EXPECT_EQ(dysnomia.color, 0xFF8B0000u);
        // Aries gets its base size 0.1074 plus up to 0.02.
        EXPECT_NEAR(scene.constellations[0].size, 0.1074 + 0.02 * value, 1e-12);
        // The ranges hold at the ends of the source.
        for (const auto& cluster : scene.starClusters) {
            // At value 0 the integer draw adds 0, giving 10; at 0.9999999 it truncates 14.9999985
            // to 14, giving 24. Likewise the speed starts at (0 - 0.5) * 0.1 = -0.05, hence the
            // absolute value below.
            EXPECT_GE(cluster.starCount, 10);
            EXPECT_LE(cluster.starCount, 24);
            EXPECT_GE(cluster.seed, 0);
            EXPECT_LE(cluster.seed, 9999);
            EXPECT_LE(std::fabs(cluster.rotationSpeed), 0.05);
        }
    }
}

TEST(GenerateSpaceObjects, MoonsShareOutTheSpeedPoolAndNeverAStartAngle) {
    for (uint32_t seed : {1u, 2u, 77u, 4096u}) {
        SeededUniformSource source{SeededRandom(seed)};
        const SpaceScene scene = generateSpaceObjects(source);
        std::map<double, int> speeds;
        std::set<double> angles;
        for (size_t i = 0; i < 22; ++i) {
            const auto& moon = scene.orbitingMoons[i];
            ++speeds[moon.speed];
            // The set drops duplicates, so its final size of 22 proves that no two moons share a
            // start angle.
            angles.insert(moon.startAngle);
            EXPECT_GE(moon.startAngle, 0.0);
            EXPECT_LT(moon.startAngle, kTwoPi);
            EXPECT_EQ(moon.numeral, moonTable()[i].numeral);
            // The tilt repeats every seven moons, from -0.21 at i = 0 to 0.21 at i = 6. The 3.0
            // must stay a double: i is unsigned, and subtracting an integer 3 would wrap for small
            // remainders.
            EXPECT_NEAR(moon.tilt, ((i % 7) - 3.0) * 0.07, 1e-12);
        }
        // Comparing the whole map also rules out any other speed, and 7 + 8 + 7 accounts for all
        // 22 moons. The extra parentheses stop the macro from splitting its arguments at the
        // commas.
        EXPECT_EQ(speeds, (std::map<double, int>{{1.0, 7}, {2.0, 8}, {3.0, 7}})) << seed;
        EXPECT_EQ(angles.size(), 22u);
    }
}

TEST(ConstellationCatalogue, HoldsTwelvePatternsWithEveryLineInsideItsStars) {
    const auto& catalogue = constellationCatalogue();
    EXPECT_EQ(catalogue.size(), 12u);
    size_t stars = 0;
    size_t lines = 0;
    for (const auto& [id, pattern] : catalogue) {
        // Cluster stars count towards the total but are held apart from the pattern's own stars.
        // Lines index only the latter, so the bounds below leave cluster stars out.
        stars += pattern.stars.size() + (pattern.clusterStars ? pattern.clusterStars->size() : 0);
        lines += pattern.connections.size();
        for (const auto& line : pattern.connections) {
            EXPECT_GE(line.from, 0) << id;
            EXPECT_GE(line.to, 0) << id;
            EXPECT_LT(line.from, static_cast<int64_t>(pattern.stars.size())) << id;
            EXPECT_LT(line.to, static_cast<int64_t>(pattern.stars.size())) << id;
        }
        for (const auto& star : pattern.stars) {
            EXPECT_FALSE(star.spectralType.empty()) << star.name;
            EXPECT_GE(star.x, 0.0);
            EXPECT_LE(star.x, 1.0);
        }
    }
    // Totals over the whole catalogue, so a star or line lost while editing the data fails here
    // even if the remaining indices are still valid.
    EXPECT_EQ(stars, 107u);
    EXPECT_EQ(lines, 93u);
    // Every anchor id must resolve to a pattern; an unknown id yields null, as the next check
    // shows.
    for (const auto& anchor : constellationAnchors()) {
        EXPECT_NE(findConstellation(anchor.id), nullptr) << anchor.id;
    }
    EXPECT_EQ(findConstellation("ophiuchus"), nullptr);
    EXPECT_EQ(findConstellation("taurus")->clusterStars->size(), 7u);
    // The lookup key and the displayed name may differ, so searches must go by id.
    EXPECT_EQ(findConstellation("scorpio")->name, "Scorpius");
}

TEST(StarColor, ByTheFirstLetterOfTheSpectralType) {
    // The digit plays no part, and a bare letter such as "A" works too. "W" gets the same colour
    // as "F0", 0xFFF8F7FF.
    const std::vector<std::pair<std::string, QRgb>> table{
        {"O5", 0xFF9BB0FF}, {"B1", 0xFFAABFFF}, {"A", 0xFFCAD7FF}, {"F0", 0xFFF8F7FF}, {"G8", 0xFFFFF4EA},
        {"K5", 0xFFFFD2A1}, {"M3", 0xFFFFCC6F}, {"W", 0xFFF8F7FF}, {"", 0xFFF8F7FF},
    };
    for (const auto& [type, color] : table) {
        EXPECT_EQ(starColorFor(type), color) << type;
    }
}

} // namespace
} // namespace zd
