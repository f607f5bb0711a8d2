#pragma once

// A music context: a small playlist for one situation of the game ("gameplay_battle"), with its
// volume, looping rule and fade time, read from the music configuration. Absent and null keys
// give the defaults; a value of another JSON type throws CardJsonError naming its path.

#include "models/json_value.h"
#include "models/ordered_string_map.h"

#include <cstdint>
#include <string>
#include <vector>

namespace zd {

// An extra layer of a context. Only its volume is kept; its "tracks" and fade times are checked
// and dropped, since nothing starts layers.
struct MusicLayer {
    double volume = 0.4;

    static MusicLayer fromJson(const Json& json, const std::string& path = "");
    bool operator==(const MusicLayer&) const = default;
};

struct MusicContext {
    std::string name;
    // Entries beginning "assets/" are asset paths; any other entry names a file under
    // "assets/audio/music/".
    std::vector<std::string> tracks;
    // One track loops without a break; several follow each other at random, crossfading.
    bool loop = true;
    double volume = 0.5;
    // The fade out of the music before and the fade in of this context's track on a switch.
    int64_t crossfadeMs = 2000;
    OrderedStringMap<MusicLayer> layers;

    static MusicContext fromJson(const std::string& name, const Json& json, const std::string& path = "");
    bool operator==(const MusicContext&) const = default;
};

} // namespace zd
