// A soul attack file's text through the attack reader, then written and read again: what was
// written must read back as the same attack, and be written the same way again. Each attack
// read is then played for ten seconds of simulated time with input taken from the same bytes;
// its pools never hold more than their caps.

#include "fuzz_support.h"
#include "platform/json_text.h"
#include "platform/log.h"
#include "soul_core/soul_attack_def.h"
#include "soul_core/soul_sim.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

using Json = nlohmann::ordered_json;

// Two writes agree when their keys and values agree, numbers up to the rounding that turning a
// box's centre and size into its edges and back may leave.
bool sameWrite(const Json& a, const Json& b) {
    if (a.is_number() && b.is_number()) {
        if (a.is_number_float() != b.is_number_float()) {
            return false;
        }
        const double x = a.get<double>();
        const double y = b.get<double>();
        if (std::isnan(x) || std::isnan(y)) {
            return std::isnan(x) && std::isnan(y);
        }
        return x == y || std::fabs(x - y) <= 1e-9 * std::max({1.0, std::fabs(x), std::fabs(y)});
    }
    if (a.type() != b.type() || a.size() != b.size()) {
        return false;
    }
    if (a.is_object()) {
        auto left = a.begin();
        auto right = b.begin();
        for (; left != a.end(); ++left, ++right) {
            if (left.key() != right.key() || !sameWrite(*left, *right)) {
                return false;
            }
        }
        return true;
    }
    if (a.is_array()) {
        for (std::size_t i = 0; i < a.size(); ++i) {
            if (!sameWrite(a[i], b[i])) {
                return false;
            }
        }
        return true;
    }
    return a == b;
}

template <typename View> std::ptrdiff_t countOf(const View& view) {
    std::ptrdiff_t n = 0;
    for (auto it = view.begin(); it != view.end(); ++it) {
        ++n;
    }
    return n;
}

// Ten seconds of frames of 1/60 s, each frame's keys and direction from one byte of the input.
void play(const zd::SoulAttackDef& def, const uint8_t* data, size_t size) {
    zd::SoulSim sim(
        def, 20, [](const zd::SoulSimEvent&) {}, size % 2 == 0, static_cast<int64_t>(size), 20);
    for (int frame = 0; frame < 600 && !sim.result; ++frame) {
        const uint8_t bits = size == 0 ? 0 : data[static_cast<size_t>(frame) % size];
        zd::SoulInput input;
        input.move = {static_cast<double>(bits % 3) - 1, (bits & 4) ? 1.0 : 0.0};
        input.jumpPressed = (bits & 8) != 0;
        input.actionPressed = (bits & 16) != 0;
        input.actionHeld = (bits & 32) != 0;
        input.leftPressed = (bits & 64) != 0;
        input.rightPressed = (bits & 128) != 0;
        input.downPressed = (bits & 3) == 3;
        sim.tick(input, 1.0 / 60);
        if (countOf(sim.activeBullets()) > static_cast<std::ptrdiff_t>(zd::SoulSim::kMaxBullets) ||
            countOf(sim.activeShots()) > static_cast<std::ptrdiff_t>(zd::SoulSim::kMaxShots) ||
            countOf(sim.activeTargets()) > static_cast<std::ptrdiff_t>(zd::SoulSim::kMaxTargets)) {
            std::abort();
        }
        for (const auto& note : sim.pendingNotes()) {
            (void)note;
        }
        (void)countOf(sim.activeLasers());
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Unknown kinds and modes log on every read; no one reads those lines here.
    const zd::LogSilence quiet;
    zd::fuzz::readCatchingRefusals([&] {
        const zd::SoulAttackDef def =
            zd::SoulAttackDef::fromJson(zd::parseJsonText(zd::fuzz::textOf(data, size), "fuzz.json"));
        Json written = def.toJson();
        try {
            const zd::SoulAttackDef again = zd::SoulAttackDef::fromJson(written);
            // The one value the writer keeps that its reader turns: the placeholder phase's "free".
            for (auto& phase : written["phases"]) {
                if (phase["soulMode"] == "free") {
                    phase["soulMode"] = "heart";
                }
            }
            if (!sameWrite(again.toJson(), written)) {
                std::abort();
            }
            play(again, data, size);
        } catch (...) {
            // A written attack that its own reader refuses is a finding too.
            std::abort();
        }
    });
    return 0;
}
