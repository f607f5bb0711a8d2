#pragma once

#include "models/json_value.h"

#include <string>

namespace zd {

// A named moment of the game ("card_play", "phase_battle") and the sound it plays, so that the
// sounds can change without the code.
struct SoundSpot {
    // The sound definition's id; empty plays nothing.
    std::string sfxId;
    // Carried; nothing depends on it.
    std::string category = "ui";

    // Absent and null give the defaults; a value of another JSON type throws CardJsonError.
    static SoundSpot fromJson(const Json& json, const std::string& path = "");
    bool operator==(const SoundSpot&) const = default;
};

} // namespace zd
