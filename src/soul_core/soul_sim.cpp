#include "soul_core/soul_sim.h"

#include <algorithm>
#include <cmath>

namespace zd {

namespace {

constexpr double kMaxFrameSec = 0.25;
constexpr double kMaxSubStepSec = 1.0 / 30.0;

// Clamps to lo..hi; a box narrower than the soul is inverted on that axis, and the soul is then
// held at the box's centre on it.
double clampAxis(double value, double lo, double hi) {
    if (lo > hi) {
        return (lo + hi) / 2;
    }
    return std::clamp(value, lo, hi);
}

// The box the soul's centre may take, with an inverted axis collapsed onto its centre.
SoulRect soulRoom(const SoulRect& arena, double radius) {
    SoulRect box = arena.deflate(radius);
    if (box.left > box.right) {
        box.left = box.right = (box.left + box.right) / 2;
    }
    if (box.top > box.bottom) {
        box.top = box.bottom = (box.top + box.bottom) / 2;
    }
    return box;
}

// The reader never gives an attack without phases; one built in code without any plays the
// placeholder phase.
SoulAttackDef withPhases(SoulAttackDef def) {
    if (def.phases.empty()) {
        def.phases.push_back(SoulPhaseDef::placeholder());
    }
    return def;
}

SoulSimEvent eventOf(SoulSimEventType type) {
    SoulSimEvent event;
    event.type = type;
    return event;
}

SoulSimEvent phaseStartEvent(int64_t index) {
    SoulSimEvent event = eventOf(SoulSimEventType::phaseStart);
    event.phaseIndex = index;
    return event;
}

SoulSimEvent hitEvent(int64_t damage) {
    SoulSimEvent event = eventOf(SoulSimEventType::hit);
    event.damage = damage;
    return event;
}

SoulSimEvent amountEvent(SoulSimEventType type, int64_t amount) {
    SoulSimEvent event = eventOf(type);
    event.amount = amount;
    return event;
}

SoulSimEvent dialogueEvent(const SoulDialogueLine& line) {
    SoulSimEvent event = eventOf(SoulSimEventType::dialogueLine);
    event.line = line;
    return event;
}

} // namespace

SoulSim::SoulSim(SoulAttackDef definition, int64_t maxHpArg, EventCallback callback, bool revive, int64_t seed,
                 int64_t startHp)
    : def(withPhases(std::move(definition))), onEvent(std::move(callback)), reviveOnDeath(revive),
      _rng(static_cast<uint32_t>(static_cast<uint64_t>(seed) & 0xFFFFFFFFULL)) {
    hp = startHp;
    maxHp = startHp >= maxHpArg ? startHp : maxHpArg;
    arena = _arenaFrom = def.phases[0].box;
    soulPos = arena.center();
    _enterPhase(0, true);
}

void SoulSim::_emit(const SoulSimEvent& event) {
    if (!onEvent) {
        return;
    }
    struct Dispatching {
        int& depth;
        explicit Dispatching(int& d) : depth(d) { ++depth; }
        ~Dispatching() { --depth; }
    } dispatching(_dispatching);
    onEvent(event);
}

void SoulSim::tick(const SoulInput& input, double dt) {
    if (result || !(dt > 0) || _dispatching > 0) {
        return;
    }
    double remaining = std::min(dt, kMaxFrameSec);
    bool jumpEdge = input.jumpPressed;
    while (remaining > 1e-9 && !result) {
        const double step = std::min(remaining, kMaxSubStepSec);
        _subStep(input, jumpEdge, step);
        jumpEdge = false;
        remaining -= step;
    }
}

void SoulSim::abort() {
    if (!result) {
        _finish(SoulOutcome::aborted);
    }
}

const SoulDialogueLine* SoulSim::activeDialogue() const {
    const SoulDialogueLine* shown = nullptr;
    for (const auto& line : currentPhase().dialogue) {
        if (line.atSec <= phaseTime && phaseTime < line.atSec + line.durationSec) {
            shown = &line;
        }
    }
    return shown;
}

void SoulSim::_subStep(const SoulInput& input, bool jumpEdge, double step) {
    elapsed += step;
    phaseTime += step;
    while (phaseTime >= currentPhase().durationSec) {
        if (phaseIndex + 1 >= static_cast<int64_t>(def.phases.size())) {
            _finish(SoulOutcome::survived);
            return;
        }
        phaseTime -= currentPhase().durationSec;
        ++phaseIndex;
        _enterPhase(phaseIndex, false);
    }
    _updateArena();
    _moveSoul(input, jumpEdge, step);
    const std::string& mode = soulMode();
    if (mode == "diamond") {
        _updateDiamond(input, step);
    }
    if (mode == "club") {
        _updateClub(input);
    }
    _fireEmitters();
    _fireEvents();
    _updateLasers(step);
    _updateBullets(step);
    _updateDialogue();
    if (invulnLeft > 0) {
        invulnLeft = std::max(0.0, invulnLeft - step);
    }
}

void SoulSim::_enterPhase(int64_t index, bool initial) {
    const SoulPhaseDef& phase = def.phases[static_cast<std::size_t>(index)];
    // A resize starts wherever the previous phase left the box.
    _arenaFrom = arena;
    _shotCooldown = 0;
    _clubOffset = {0, 0};
    _dialogueIndex = -1;
    if (phase.soulMode == "spade") {
        _movement = Movement::spade;
    } else if (phase.soulMode == "club") {
        _movement = Movement::club;
    } else {
        _movement = Movement::free;
    }
    if (initial) {
        arena = _arenaFrom = phase.box;
        soulPos = phase.box.center();
    }
    _emit(phaseStartEvent(index));
}

void SoulSim::_updateArena() {
    const SoulPhaseDef& phase = currentPhase();
    const double t = phase.resizeSec > 0 ? std::clamp(phaseTime / phase.resizeSec, 0.0, 1.0) : 1.0;
    arena = SoulRect::lerp(_arenaFrom, phase.box, t);
}

void SoulSim::_moveSoul(const SoulInput& input, bool jumpEdge, double step) {
    const SoulSpec& soul = def.soul;
    const SoulRect box = soulRoom(arena, soul.radius);
    switch (_movement) {
    case Movement::club: {
        // The nudge of a hit note falls to 0.25 % per second.
        _clubOffset = _clubOffset * std::pow(0.0025, step);
        soulPos = arena.center() + _clubOffset;
        _soulVy = 0;
        return;
    }
    case Movement::spade: {
        const double h = std::clamp(input.move.x, -1.0, 1.0);
        // Standing on the floor, with half a unit of tolerance.
        if (jumpEdge && soulPos.y >= box.bottom - 0.5) {
            _soulVy = soul.jumpVelocity;
        }
        _soulVy += soul.gravity * step;
        double x = soulPos.x + h * soul.speed * step;
        double y = soulPos.y + step * _soulVy;
        if (y >= box.bottom) {
            y = box.bottom;
            if (_soulVy > 0) {
                _soulVy = 0;
            }
        } else if (y <= box.top) {
            y = box.top;
            if (_soulVy < 0) {
                _soulVy = 0;
            }
        }
        soulPos = {clampAxis(x, box.left, box.right), y};
        return;
    }
    case Movement::free: {
        SoulVec v = input.move;
        const double length = v.length();
        if (length > 1) {
            v = v * (1 / length);
        }
        const SoulVec moved = soulPos + v * (soul.speed * step);
        soulPos = {clampAxis(moved.x, box.left, box.right), clampAxis(moved.y, box.top, box.bottom)};
        _soulVy = 0;
        return;
    }
    }
}

bool SoulSim::_applyHit(int64_t damage) {
    hp -= damage;
    hits += 1;
    damageTaken += damage;
    invulnLeft = def.soul.invulnSec;
    _emit(hitEvent(damage));
    if (hp >= 1) {
        return false;
    }
    if (!reviveOnDeath) {
        hp = 0;
        _finish(SoulOutcome::died);
        return true;
    }
    revives += 1;
    hp = maxHp;
    invulnLeft = std::max(2 * def.soul.invulnSec, 2.0);
    _emit(amountEvent(SoulSimEventType::revive, maxHp));
    return false;
}

void SoulSim::_applyHeal(int64_t amount) {
    const int64_t gain = std::min(amount, maxHp - hp);
    if (gain > 0) {
        hp += gain;
        healedTotal += gain;
        _emit(amountEvent(SoulSimEventType::heal, gain));
    } else {
        _emit(amountEvent(SoulSimEventType::heal, 0));
    }
}

void SoulSim::_updateDialogue() {
    const auto& lines = currentPhase().dialogue;
    // Only lines after the last reported one are considered, so a line listed before an
    // earlier-timed line that was already reported is never reported.
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (_dialogueIndex >= static_cast<int64_t>(i)) {
            continue;
        }
        if (phaseTime >= lines[i].atSec) {
            _dialogueIndex = static_cast<int64_t>(i);
            _emit(dialogueEvent(lines[i]));
        }
    }
}

void SoulSim::_finish(SoulOutcome outcome) {
    // Built again on every call: a later hit of the same substep updates the counters of a death.
    result = SoulAttackResult{outcome, hits, damageTaken, grazeCount, healedTotal, revives, hp, elapsed};
}

void SoulSim::_updateDiamond(const SoulInput&, double) {}

void SoulSim::_updateClub(const SoulInput&) {}

void SoulSim::_fireEmitters() {}

void SoulSim::_fireEvents() {}

void SoulSim::_updateLasers(double) {}

void SoulSim::_updateBullets(double) {}

} // namespace zd
