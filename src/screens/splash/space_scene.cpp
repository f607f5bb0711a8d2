/*
 * Builds one set of splash scene records by filling fixed value ranges with draws from a single
 * random source. The moon and constellation tables supply the identities, colours and places that
 * don't vary, and the generator adds sizes, phases and speeds to them. All draws come from the one
 * source in sequence, so the order of the loops and of the assignments inside them decides which
 * record gets which number. The speed pool is shuffled before the moons are made, because each
 * ordinary moon reads its speed by row number. starColorFor is a separate lookup that the
 * generation doesn't call.
 */
#include "screens/splash/space_scene.h"

#include <cmath>
#include <numbers>

namespace zd {

namespace {

constexpr double kSceneTwoPi = 2.0 * std::numbers::pi;

constexpr int kStarCount = 100;
constexpr int kShootingStarCount = 3;
constexpr int kStarClusterCount = 5;

} // namespace

// Built on the first call and shared by reference after that. Row order matters: the row number
// becomes the moon's index, orbit and start angle, and kDysnomiaIndex must stay the number of the
// last row.
const std::array<MoonTableRow, 23>& moonTable() {
    static const std::array<MoonTableRow, 23> table{{
        {"The Fool", "0", 0xFF9B59B6},
        {"The Magician", "I", 0xFFE74C3C},
        {"The High Priestess", "II", 0xFF3498DB},
        {"The Empress", "III", 0xFF2ECC71},
        {"The Emperor", "IV", 0xFFE67E22},
        {"The Hierophant", "V", 0xFFF1C40F},
        {"The Lovers", "VI", 0xFFE91E63},
        {"The Chariot", "VII", 0xFF95A5A6},
        {"Strength", "VIII", 0xFFFF5722},
        {"The Hermit", "IX", 0xFF607D8B},
        {"Wheel of Fortune", "X", 0xFF9C27B0},
        {"Justice", "XI", 0xFF00BCD4},
        {"The Hanged Man", "XII", 0xFF8BC34A},
        {"Death", "XIII", 0xFF000000},
        {"Temperance", "XIV", 0xFF03A9F4},
        {"The Devil", "XV", 0xFF9E9E9E},
        {"The Tower", "XVI", 0xFFFF9800},
        {"The Star", "XVII", 0xFF00BCD4},
        {"The Moon", "XVIII", 0xFF9575CD},
        {"The Sun", "XIX", 0xFFFFC107},
        {"Judgement", "XX", 0xFFFF5722},
        {"The World", "XXI", 0xFF4CAF50},
        {"Dysnomia", "", 0xFF8B0000},
    }};
    return table;
}

// 7 + 8 + 7 gives 22 entries, one for each table row before Dysnomia. A new ordinary moon needs
// another entry here, as the generator indexes the pool by row.
std::vector<int64_t> moonSpeedPool() {
    std::vector<int64_t> pool;
    pool.insert(pool.end(), 7, 1);
    pool.insert(pool.end(), 8, 2);
    pool.insert(pool.end(), 7, 3);
    return pool;
}

const std::array<ConstellationAnchor, 12>& constellationAnchors() {
    static const std::array<ConstellationAnchor, 12> anchors{{
        {"aries", 0.92, 0.38},
        {"taurus", 0.82, 0.28},
        {"gemini", 0.70, 0.20},
        {"cancer", 0.58, 0.16},
        {"leo", 0.46, 0.15},
        {"virgo", 0.34, 0.18},
        {"libra", 0.24, 0.24},
        {"scorpio", 0.15, 0.32},
        {"sagittarius", 0.08, 0.42},
        {"capricorn", 0.05, 0.54},
        {"aquarius", 0.12, 0.62},
        {"pisces", 0.22, 0.68},
    }};
    return anchors;
}

QRgb starColorFor(std::string_view spectralType) {
    // front() on an empty view is undefined, so an empty type is switched on as a null character
    // and takes the default. Only the first character counts and case matters: "G2V" gives the G
    // colour, "g2v" the default, which equals the F colour.
    switch (spectralType.empty() ? '\0' : spectralType.front()) {
    case 'O':
        return 0xFF9BB0FF;
    case 'B':
        return 0xFFAABFFF;
    case 'A':
        return 0xFFCAD7FF;
    case 'F':
        return 0xFFF8F7FF;
    case 'G':
        return 0xFFFFF4EA;
    case 'K':
        return 0xFFFFD2A1;
    case 'M':
        return 0xFFFFCC6F;
    default:
        return 0xFFF8F7FF;
    }
}

SpaceScene generateSpaceObjects(UniformSource& random) {
    SpaceScene scene;

    // Seven draws a star, 700 in all, before the first shooting star is made. Adding or moving a
    // draw shifts the numbers that everything after it receives.
    for (int i = 0; i < kStarCount; ++i) {
        StarData star;
        star.x = random.nextDouble();
        star.y = random.nextDouble();
        star.size = 0.5 + 2.0 * random.nextDouble();
        star.brightness = 0.5 + 0.5 * random.nextDouble();
        star.twinkleSpeed = 1.0 + 2.0 * random.nextDouble();
        star.twinklePhase = kSceneTwoPi * random.nextDouble();
        star.colorShift = random.nextDouble();
        scene.stars.push_back(star);
    }

    for (int i = 0; i < kShootingStarCount; ++i) {
        ShootingStarData star;
        // Starts lie in the middle 60% of the width and the top 40% of the height.
        star.startX = 0.2 + 0.6 * random.nextDouble();
        star.startY = 0.4 * random.nextDouble();
        star.angle = 0.3 + 0.5 * random.nextDouble();
        star.length = 0.1 + 0.15 * random.nextDouble();
        star.duration = 0.2 + 0.3 * random.nextDouble();
        // The three stars take turns, a third of the cycle apart.
        star.delay = i / 3.0;
        star.brightness = 0.7 + 0.3 * random.nextDouble();
        scene.shootingStars.push_back(star);
    }

    for (size_t i = 0; i < kNebulaColors.size(); ++i) {
        NebulaData nebula;
        nebula.x = 0.1 + 0.8 * random.nextDouble();
        nebula.y = 0.1 + 0.8 * random.nextDouble();
        nebula.radius = 0.15 + 0.2 * random.nextDouble();
        nebula.color = kNebulaColors[i];
        nebula.phase = kSceneTwoPi * random.nextDouble();
        scene.nebulae.push_back(nebula);
    }

    for (int i = 0; i < kStarClusterCount; ++i) {
        StarClusterData cluster;
        cluster.x = random.nextDouble();
        cluster.y = random.nextDouble();
        // nextInt(15) gives 0 to 14, so a cluster has 10 to 24 stars.
        cluster.starCount = 10 + random.nextInt(15);
        cluster.radius = 0.02 + 0.03 * random.nextDouble();
        cluster.brightness = 0.3 + 0.4 * random.nextDouble();
        // Centring the draw on zero gives -0.05 to 0.05, so clusters can turn either way.
        cluster.rotationSpeed = (random.nextDouble() - 0.5) * 0.1;
        cluster.seed = random.nextInt(10000);
        scene.starClusters.push_back(cluster);
    }

    // Which moons turn once, twice or three times per orbit cycle.
    std::vector<int64_t> speeds = moonSpeedPool();
    // A Fisher-Yates shuffle from the back. The draw uses the length before it is decremented, so
    // an entry may stay in place: the first round picks 0 to 21 and swaps with slot 21. The 22
    // entries take 21 draws.
    for (auto length = static_cast<int64_t>(speeds.size()); length > 1;) {
        const int64_t pos = random.nextInt(length);
        --length;
        std::swap(speeds[static_cast<size_t>(length)], speeds[static_cast<size_t>(pos)]);
    }

    const auto& rows = moonTable();
    for (size_t i = 0; i < rows.size(); ++i) {
        OrbitingMoonData moon;
        moon.index = static_cast<int64_t>(i);
        moon.numeral = rows[i].numeral;
        moon.color = rows[i].color;
        // This branch must come before the speed lookup: the pool ends at index 21, so speeds[22]
        // would read past it. It also takes no random draw.
        if (moon.index == kDysnomiaIndex) {
            // The dark moon keeps a fixed, close orbit and turns against the others.
            moon.orbitRadius = 0.35;
            moon.startAngle = 0.0;
            moon.speed = -3.0;
            moon.tilt = 0.0;
            moon.size = 0.027;
        } else {
            const auto row = static_cast<double>(i);
            // Orbits widen evenly from 0.5 for row 0 to about 0.977 for row 21.
            moon.orbitRadius = 0.5 + 0.5 * row / 22.0;
            // Wrapped into one turn: row 3 gives 7.200 - 6.283, about 0.917.
            moon.startAngle = std::fmod(row * kGoldenAngle, kSceneTwoPi);
            moon.speed = static_cast<double>(speeds[i]);
            // Tilts repeat every seven rows, from -0.21 for row 0 through 0 for row 3 to 0.21 for
            // row 6.
            moon.tilt = (static_cast<double>(i % 7) - 3.0) * 0.07;
            moon.size = 0.018 + 0.012 * random.nextDouble();
        }
        scene.orbitingMoons.push_back(std::move(moon));
    }

    for (const auto& anchor : constellationAnchors()) {
        ConstellationData constellation;
        constellation.id = anchor.id;
        constellation.x = anchor.x;
        constellation.y = anchor.y;
        // Constellations near the horizontal middle are drawn larger.
        const double offCentre = std::fabs(anchor.x - 0.5);
        // Leo at x 0.46 gets 0.1188 before the random part, capricorn at 0.05 only 0.1065; the
        // draw then adds less than 0.02.
        constellation.size = 0.09 + 0.03 * (1.0 - offCentre) + 0.02 * random.nextDouble();
        constellation.rotation = (random.nextDouble() - 0.5) * 0.12;
        constellation.twinklePhase = kSceneTwoPi * random.nextDouble();
        scene.constellations.push_back(std::move(constellation));
    }
    return scene;
}

} // namespace zd
