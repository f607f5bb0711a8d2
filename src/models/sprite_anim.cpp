/*
 * Reads a frame animation from JSON, writes it back and works out which frame to show. A list of
 * frame images wins over the sheet's frame number: count() decides this, and rows() and frameAt()
 * build on it.
 */
#include "models/sprite_anim.h"

#include "models/card_json_io.h"

#include <algorithm>
#include <cmath>

namespace zd {

std::optional<SpriteAnim> SpriteAnim::fromJson(const Json& json, const std::string& path) {
    if (json.is_null()) {
        return std::nullopt;
    }
    cardjson::JsonFields fields(json, path);
    SpriteAnim anim;
    anim.framePaths = fields.optionalStringList("framePaths");
    anim.sheet = fields.optionalString("sheet");
    const bool hasFrames = anim.framePaths && !anim.framePaths->empty();
    const bool hasSheet = anim.sheet && !anim.sheet->empty();
    if (!hasFrames && !hasSheet) {
        return std::nullopt;
    }
    // Written only once there is something to draw, so these defaults never make an animation by
    // themselves.
    anim.frames = fields.optionalInt("frames").value_or(1);
    anim.cols = fields.optionalInt("cols").value_or(1);
    anim.frameMs = fields.optionalInt("frameMs").value_or(120);
    anim.loop = fields.optionalBool("loop").value_or(true);
    return anim;
}

Json SpriteAnim::toJson() const {
    Json out = Json::object();
    if (sheet) {
        out["sheet"] = *sheet;
    }
    if (framePaths) {
        out["framePaths"] = *framePaths;
    }
    out["frames"] = frames;
    out["cols"] = cols;
    out["frameMs"] = frameMs;
    out["loop"] = loop;
    return out;
}

int64_t SpriteAnim::count() const {
    if (isFrameList()) {
        return static_cast<int64_t>(framePaths->size());
    }
    return frames > 0 ? frames : 1;
}

// Rounds up so that a partly filled last row counts: 10 frames in 4 columns give 2 + 1 = 3 rows.
int64_t SpriteAnim::rows() const {
    if (cols < 1) {
        return 1;
    }
    const int64_t n = count();
    return n / cols + (n % cols != 0 ? 1 : 0);
}

// At 0.5 s with 120 ms a frame, 500 / 120 gives step 4. With 4 frames that is frame 0 when looping
// and frame 3 when not.
int64_t SpriteAnim::frameAt(double seconds) const {
    const int64_t n = count();
    if (n <= 1 || frameMs <= 0) {
        return 0;
    }
    const double steps = std::floor(seconds * 1000.0 / static_cast<double>(frameMs));
    // Far beyond any real time a double no longer fits an integer; such a time is the end
    // (or, looping, simply some frame).
    if (!(steps < 9.0e18)) {
        return loop ? 0 : n - 1;
    }
    const int64_t i = std::max<int64_t>(0, static_cast<int64_t>(steps));
    if (loop) {
        return i % n;
    }
    return std::min(i, n - 1);
}

} // namespace zd
