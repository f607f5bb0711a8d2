#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zd {

// One star of a constellation pattern, placed inside the pattern's unit square (y downwards).
struct ConstellationStarData {
    std::string name; // not drawn
    double x = 0;
    double y = 0;
    // Apparent magnitude: brighter stars have smaller values.
    double magnitude = 0;
    // Its first letter chooses the star colour.
    std::string spectralType;
};

// A line of a pattern between two of its stars, by index.
struct StarConnection {
    int64_t from = 0;
    int64_t to = 0;
};

struct ConstellationPattern {
    std::string name; // the shown name, not drawn
    std::vector<ConstellationStarData> stars;
    std::vector<StarConnection> connections;
    // An open cluster drawn as small dots without lines.
    std::optional<std::vector<ConstellationStarData>> clusterStars;
};

// The twelve zodiac patterns by id, "aries" .. "pisces".
const std::map<std::string, ConstellationPattern, std::less<>>& constellationCatalogue();

// The pattern of an id, or null when the catalogue has none.
const ConstellationPattern* findConstellation(std::string_view id);

} // namespace zd
