#pragma once

// One sound effect, named by its id wherever the game makes a sound (sound spots, card
// effects, effect layers). Read from the sound files with the same strictness as the effect
// records: absent and null give the default, a value of another JSON type throws, unknown
// keys are ignored; the category is read by exact member name.

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

namespace zd {

enum class SfxCategory { cast, projectile, impact, ambient, voice, ui };

std::string_view sfxName(SfxCategory value);

struct SfxDefinition {
    std::string id = "unknown";
    std::string name = "Unknown Sound";
    // Carried; playback does not depend on it.
    SfxCategory category = SfxCategory::impact;
    // The audio asset, used as written; an empty path cannot be played.
    std::string asset_path;
    double volume = 1.0;
    double pitch = 1.0;
    // Each play varies the pitch by up to this much either way.
    double pitch_variance = 0.0;
    bool loop = false;
    // Carried unchanged; playback does not use them.
    double fade_in = 0.0;
    double fade_out = 0.0;
    bool positional = false;
    double max_distance = 500.0;
    double rolloff = 1.0;

    static SfxDefinition fromJson(const nlohmann::ordered_json& json, const std::string& path = "");
    nlohmann::ordered_json toJson() const;

    bool operator==(const SfxDefinition&) const = default;
};

} // namespace zd
