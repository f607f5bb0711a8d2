#pragma once

#include "models/card_json.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zd {

// One frame animation: a sheet (one image, frames in a grid of cols columns filled row by
// row) or a list of separate frame images, with the frame to show at a given time.
struct SpriteAnim {
    std::optional<std::string> sheet;
    std::optional<std::vector<std::string>> framePaths;
    int64_t frames = 1;
    int64_t cols = 1;
    int64_t frameMs = 120;
    bool loop = true;

    // No animation (no value) for null, or when neither a frame list nor a sheet path is
    // given. Numbers may be decimals and are truncated; a wrongly typed value throws
    // CardJsonError.
    static std::optional<SpriteAnim> fromJson(const Json& json, const std::string& path = {});
    // "sheet" and "framePaths" only when present, then "frames", "cols", "frameMs", "loop".
    Json toJson() const;

    int64_t count() const;
    int64_t rows() const;
    bool isFrameList() const { return framePaths && !framePaths->empty(); }
    // Frame index at the elapsed time in seconds; a non-looping animation holds its last frame.
    int64_t frameAt(double seconds) const;

    bool operator==(const SpriteAnim&) const = default;
};

} // namespace zd
