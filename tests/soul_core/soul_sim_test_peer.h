/*
 * Static forwarders that let a test run single steps of a SoulSim and read its internal state
 * between them. They hold no state of their own, so everything a call changes lives in the sim
 * passed in.
 */
#pragma once

// The simulation's private steps, reached by its tests only.

#include "soul_core/soul_sim.h"

namespace zd {

struct SoulSimTestPeer {
    static bool applyHit(SoulSim& sim, int64_t damage) { return sim._applyHit(damage); }
    static void applyHeal(SoulSim& sim, int64_t amount) { sim._applyHeal(amount); }
    static void moveSoul(SoulSim& sim, const SoulInput& input, bool jumpEdge, double step) {
        sim._moveSoul(input, jumpEdge, step);
    }
    static double soulVy(const SoulSim& sim) { return sim._soulVy; }
    // Overwrites the field without running a step, so a test can choose the value before calling
    // moveSoul.
    static void setSoulVy(SoulSim& sim, double vy) { sim._soulVy = vy; }
    static SoulVec clubOffset(const SoulSim& sim) { return sim._clubOffset; }
    static const std::vector<SoulBullet>& bullets(const SoulSim& sim) { return sim._bullets.records(); }
    static const std::vector<SoulShot>& shots(const SoulSim& sim) { return sim._shots.records(); }
    static const std::vector<SoulTarget>& targets(const SoulSim& sim) { return sim._targets.records(); }
    // Refers to the sim's own member, so it must not outlive the sim.
    static const std::vector<ActiveLaser>& lasers(const SoulSim& sim) { return sim._lasers; }
    // Asks the container for its live count instead of taking the size of bullets().
    static std::size_t liveBullets(const SoulSim& sim) { return sim._bullets.live(); }
    // The index is passed on unchecked, so it must name an existing emitter state.
    static int64_t volleys(const SoulSim& sim, std::size_t emitter) { return sim._emitterStates[emitter].volleys; }
    static double nextAt(const SoulSim& sim, std::size_t emitter) { return sim._emitterStates[emitter].nextAt; }
};

} // namespace zd
