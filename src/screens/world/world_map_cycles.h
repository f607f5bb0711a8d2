#pragma once

// The colour palettes of a zone's times of day, and their blend through the day.

#include "models/json_value.h"
#include "screens/world/world_map_models.h"

#include <string>
#include <vector>

namespace zd {

struct CycleDef {
    std::string name = "Day";
    WorldColor skyTop = 0xFF9FC6E0;
    WorldColor skyBottom = 0xFFDCEAD0;
    WorldColor horizon = 0xFF7FA86A;
    WorldColor ground = 0xFF3F5D3A;

    // Every key optional; a missing or unreadable colour takes its default. Throws
    // CardJsonError on a value of the wrong JSON type.
    static CycleDef fromJson(const Json& json, const std::string& path = "cycles");
    bool operator==(const CycleDef&) const = default;
};

// The palettes blended at the fraction t of the day (held to 0 … 1), channel by channel and
// opacity included, under the given name: the first palette at 0, the last at 1. One palette is
// copied under the name; none gives the default palette under it.
CycleDef _lerpCyclePalette(const std::vector<CycleDef>& cycles, const std::string& name, double t);

} // namespace zd
