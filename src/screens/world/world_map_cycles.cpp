/*
 * Reads colour palettes from JSON and blends neighbouring ones into the palette for a given
 * moment. The list's order is the order of the day, with palettes spaced evenly over it; one
 * fraction drives all four colours of a blend.
 */
#include "screens/world/world_map_cycles.h"

#include "models/card_json.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>

namespace zd {

namespace {

// The blend of two colours at f, each channel on its own and rounded to the nearest step.
WorldColor blendColor(WorldColor a, WorldColor b, double f) {
    WorldColor out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const double from = (a >> shift) & 0xFF;
        const double to = (b >> shift) & 0xFF;
        // Halfway from 100 to 201 is 150.5, which rounds to 151. The clamp keeps the value within
        // eight bits, so the shift cannot spill into the next channel.
        const auto channel = static_cast<WorldColor>(std::clamp(std::lround(from + (to - from) * f), 0L, 255L));
        out |= channel << shift;
    }
    return out;
}

} // namespace

CycleDef CycleDef::fromJson(const Json& json, const std::string& path) {
    const cardjson::JsonFields fields(json, path);
    CycleDef def;
    def.name = fields.optionalString("name").value_or(def.name);
    def.skyTop = _hex(fields.optionalString("skyTop"), def.skyTop);
    def.skyBottom = _hex(fields.optionalString("skyBottom"), def.skyBottom);
    def.horizon = _hex(fields.optionalString("horizon"), def.horizon);
    def.ground = _hex(fields.optionalString("ground"), def.ground);
    return def;
}

CycleDef _lerpCyclePalette(const std::vector<CycleDef>& cycles, const std::string& name, double t) {
    // This also keeps the unsigned size() - 2 below from wrapping.
    if (cycles.size() < 2) {
        CycleDef only = cycles.empty() ? CycleDef{} : cycles.front();
        only.name = name;
        return only;
    }
    const double held = std::clamp(t, 0.0, 1.0);
    const double p = held * static_cast<double>(cycles.size() - 1);
    // Three palettes at t = 0.75 give p = 1.5, so i = 1 and f = 0.5. At t = 1, p is 2 but i is
    // held to 1, which makes f 1 and keeps i + 1 inside the list.
    const auto i = static_cast<size_t>(std::clamp(std::floor(p), 0.0, static_cast<double>(cycles.size() - 2)));
    const double f = p - static_cast<double>(i);
    const CycleDef& a = cycles[i];
    const CycleDef& b = cycles[i + 1];
    CycleDef out;
    out.name = name;
    out.skyTop = blendColor(a.skyTop, b.skyTop, f);
    out.skyBottom = blendColor(a.skyBottom, b.skyBottom, f);
    out.horizon = blendColor(a.horizon, b.horizon, f);
    out.ground = blendColor(a.ground, b.ground, f);
    return out;
}

} // namespace zd
