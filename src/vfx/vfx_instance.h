#pragma once

#include "audio/audio_engine.h"
#include "game/core/models/position.h"
#include "models/json_value.h"

#include <QPointF>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zd {

struct VfxDefinition;

// One effect to start.
struct VfxPlayRequest {
    std::string effectId;
    // The cell the effect comes from (projectiles, beams, layers anchored at the source).
    std::optional<Position> source;
    // The cell the effect is played at.
    Position target;
    // The unit the effect is about.
    std::optional<std::string> targetUnitId;
    // Free parameters: always empty, and not passed on.
    JsonValue params = JsonValue::object();
    // The card suit whose symbol is shown over the effect ("diamonds", "hearts", "clubs", "spades").
    std::optional<std::string> suit;
};

// One running effect. Immutable but for its list of sound handles, which every copy shares, so a
// handle that arrives after the renderer made its copy is seen by both.
struct VfxInstance {
    std::string id;
    std::shared_ptr<const VfxDefinition> definition;
    // When the effect was created, in microseconds since the epoch.
    int64_t startTimeUs = 0;
    std::optional<Position> source;
    Position target;
    // The screen points of source and target; absent until the renderer makes its copy.
    std::optional<QPointF> sourceOffset;
    std::optional<QPointF> targetOffset;
    std::optional<std::string> targetUnitId;
    JsonValue params = JsonValue::object();
    std::optional<std::string> suit;
    // The voices of the sounds this effect started.
    std::shared_ptr<std::vector<VoiceHandle>> sfxHandles = std::make_shared<std::vector<VoiceHandle>>();

    // Seconds since the start at the time nowUs: whole milliseconds, divided by 1000.
    double elapsedAt(int64_t nowUs) const {
        const int64_t wholeMs = (nowUs - startTimeUs) / 1000;
        return static_cast<double>(wholeMs) / 1000.0;
    }
    // The start in seconds since the epoch.
    double startSeconds() const { return static_cast<double>(startTimeUs) / 1e6; }

    // A copy with these screen points (an absent one keeps the instance's own), empty params and
    // the same handle list.
    VfxInstance withScreenPositions(std::optional<QPointF> newSourceOffset,
                                    std::optional<QPointF> newTargetOffset) const {
        VfxInstance copy = *this;
        copy.params = JsonValue::object();
        if (newSourceOffset) {
            copy.sourceOffset = newSourceOffset;
        }
        if (newTargetOffset) {
            copy.targetOffset = newTargetOffset;
        }
        return copy;
    }
};

} // namespace zd
