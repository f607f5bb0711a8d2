#pragma once

#include "platform/random.h"

#include <QRgb>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zd {

// The records of the splash screen's space scene, made once per visit. Positions are fractions
// of the screen (x of the width, y of the height); sizes "of width" are fractions of the screen
// width; angles are radians.

// One star of the star field.
struct StarData {
    double x = 0;
    double y = 0;
    double size = 0;         // core size in logical pixels, 0.5 .. 2.5
    double brightness = 0;   // peak opacity, 0.5 .. 1
    double twinkleSpeed = 0; // twinkle cycles per twinkle cycle of 3 s, 1 .. 3
    double twinklePhase = 0; // 0 .. 2π
    double colorShift = 0;   // mix from white towards violet, 0 .. 1
};

struct ShootingStarData {
    double startX = 0;
    double startY = 0;
    double angle = 0;      // fraction of a right angle below the horizontal, towards the right
    double length = 0;     // trail length, of width
    double duration = 0;   // share of the 8 s cycle during which the star shows
    double delay = 0;      // start within the cycle
    double brightness = 0; // peak opacity
};

struct NebulaData {
    double x = 0;
    double y = 0;
    double radius = 0; // of width
    double phase = 0;  // pulse phase
    QRgb color = 0;
};

struct StarClusterData {
    double x = 0;
    double y = 0;
    double radius = 0;        // of width
    double brightness = 0;    // opacity factor
    double rotationSpeed = 0; // turns per twinkle cycle
    int64_t starCount = 0;
    int64_t seed = 0; // of the cluster's own generator, so its stars stand still from frame to frame
};

// One moon of the planet.
struct OrbitingMoonData {
    int64_t index = 0;   // row of the moon table; the last row is Dysnomia
    std::string numeral; // a Roman numeral, "0" for row 0, "" for Dysnomia
    QRgb color = 0;
    double orbitRadius = 0; // the orbit radius is (1 + orbitRadius) × a quarter of the screen width
    double startAngle = 0;  // orbit angle at orbit time 0
    double speed = 0;       // revolutions per orbit cycle of 120 s; negative runs the other way
    double tilt = 0;        // the orbit's vertical offset is multiplied by 1 + tilt
    double size = 0;        // moon radius, of width, before perspective
};

// Where one constellation of the catalogue stands on the screen.
struct ConstellationData {
    std::string id;
    double x = 0;
    double y = 0;
    double size = 0;     // side of the constellation's square, of width
    double rotation = 0; // of the pattern about its centre
    double twinklePhase = 0;
};

struct SpaceScene {
    std::vector<StarData> stars;
    std::vector<ShootingStarData> shootingStars;
    std::vector<NebulaData> nebulae;
    std::vector<StarClusterData> starClusters;
    std::vector<OrbitingMoonData> orbitingMoons;
    std::vector<ConstellationData> constellations;
};

// The random numbers the scene is made from: uniform doubles in [0, 1) and uniform integers
// below n. The screen hands in an unseeded generator; tests hand in a scripted one.
class UniformSource {
public:
    virtual ~UniformSource() = default;
    virtual double nextDouble() = 0;
    // Uniform in 0 .. max - 1.
    virtual int64_t nextInt(int64_t max) = 0;
};

class SeededUniformSource : public UniformSource {
public:
    explicit SeededUniformSource(SeededRandom random) : m_random(random) {}
    double nextDouble() override { return m_random.nextDouble(); }
    int64_t nextInt(int64_t max) override { return m_random.nextInt(max); }

private:
    SeededRandom m_random;
};

// Makes the scene's six lists, in this order: 100 stars, 3 shooting stars, 3 nebulae,
// 5 star clusters, the shuffle of the moon speed pool, 23 moons and 12 constellations.
SpaceScene generateSpaceObjects(UniformSource& random);

// The fixed tables of the scene.

inline constexpr std::array<QRgb, 3> kNebulaColors{0xFF4A148C, 0xFF1A237E, 0xFF880E4F};

struct MoonTableRow {
    const char* name; // not kept in the moon records
    const char* numeral;
    QRgb color;
};
const std::array<MoonTableRow, 23>& moonTable();
inline constexpr int64_t kDysnomiaIndex = 22;

// The orbit speeds of moons 0 .. 21 before the shuffle: seven 1s, eight 2s and seven 3s.
std::vector<int64_t> moonSpeedPool();

// (3 - √5)·π, the golden angle: moon i starts i golden angles round its orbit.
inline constexpr double kGoldenAngle = 2.39996322972865332;

struct ConstellationAnchor {
    const char* id;
    double x;
    double y;
};
// In the constellation id order, an arc over the upper sky from the right edge to the lower left.
const std::array<ConstellationAnchor, 12>& constellationAnchors();

// The colour of a star by the first letter of its spectral type.
QRgb starColorFor(std::string_view spectralType);

} // namespace zd
