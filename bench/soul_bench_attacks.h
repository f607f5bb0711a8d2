#pragma once

// The soul attack at its worst case, shared by the simulation's and the painters' benchmarks: a
// shooter phase whose pools fill up (512 bullets, homing and bouncing ones among them, up to 96
// shots, 64 targets and 16 lasers) once it has been ticked for a few seconds with the action held.

#include "soul_core/soul_attack_def.h"

#include <string>

namespace zd::bench {

inline SoulAttackDef fullPools() {
    SoulAttackDef def;
    def.id = "bench_full";
    SoulPhaseDef phase;
    phase.id = "swarm";
    phase.soulMode = "diamond";
    phase.durationSec = 1e9;
    // A weapon that keeps its 96 shots in the air: slow shots, fired as fast as the clamp allows.
    phase.weapon.cooldownSec = 0.03;
    phase.weapon.speed = 50;
    phase.weapon.damage = 0;
    for (int i = 0; i < 40; ++i) {
        SoulEmitterDef e;
        e.id = "e" + std::to_string(i);
        const char* patterns[] = {"radialBurst", "spiral", "linear", "aimed"};
        e.pattern = patterns[i % 4];
        e.pos = {-140.0 + 7 * i, -90.0 + 4 * (i % 10)};
        e.intervalSec = 1.0 / 60;
        e.count = 64;
        e.spreadDeg = 120;
        e.angularVelocityDeg = 37;
        e.aimJitterDeg = i % 4 == 3 ? 15 : 0;
        e.bullet.speed = 90;
        e.bullet.radius = 4;
        e.bullet.lifetimeSec = 1e9;
        if (i % 2 == 0) {
            e.bullet.behavior = "homing";
            e.bullet.homingTurnRateDeg = 120;
            e.bullet.homingDurationSec = 1e9;
        } else {
            e.bullet.behavior = "bounce";
            e.bullet.maxBounces = 2147483647;
        }
        phase.emitters.push_back(e);
    }
    for (int i = 0; i < 2; ++i) {
        SoulWaveDef wave;
        wave.count = 32;
        wave.spacingSec = 0;
        wave.from = {100, i == 0 ? -75.0 : 75.0};
        wave.laneSpread = 40;
        wave.velocity = {0, 0};
        wave.hp = 99;
        wave.bobAmp = 8;
        phase.waves.push_back(wave);
    }
    for (int i = 0; i < 16; ++i) {
        SoulEventDef laser;
        laser.type = "laser";
        laser.from = {-150, 60.0 + i};
        laser.to = {150, 40.0 + i};
        // Half of them warn for ever, half hurt for ever, beside the soul's path.
        laser.telegraphSec = i % 2 == 0 ? 1e9 : 0;
        laser.activeSec = 1e9;
        phase.events.push_back(laser);
    }
    def.phases = {phase};
    return def;
}

} // namespace zd::bench
