/*
 * Plays a soul attack from its definition in small time steps and reports what happens through a
 * callback. tick() cuts a frame into substeps; a substep ages the phase, resizes the box, moves
 * the soul, runs the diamond or club rules, fires emitters and events, then moves lasers and
 * bullets and tests them against the soul. Damage goes through _applyHit(), which starts the
 * invulnerability the later tests read and may end the run through _finish(). Once result is set,
 * tick() and abort() do nothing. Step order, pool order and the seeded draw all shape the run.
 */
#include "soul_core/soul_sim.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zd {

namespace {

// Time beyond this is dropped, not caught up: a frame of 1 s advances the run by 0.25 s, in at
// most eight substeps.
constexpr double kMaxFrameSec = 0.25;
constexpr double kMaxSubStepSec = 1.0 / 30.0;
constexpr double kDegreesToRadians = std::numbers::pi / 180.0;
// No emitter fires more volleys in one substep than the pool holds bullets; a backlog beyond
// that (a start far in the past) is skipped without bullets or draws.
constexpr int64_t kMaxVolleysPerSubStep = static_cast<int64_t>(SoulSim::kMaxBullets);
// How far a hit note nudges the soul, as a share of the arena's shortest side.
constexpr double kNoteNudge = 0.09;

// Clamps to lo..hi; a box narrower than the soul is inverted on that axis, and the soul is then
// held at the box's centre on it.
double clampAxis(double value, double lo, double hi) {
    // std::clamp is undefined when lo exceeds hi, so the inverted case is taken first: a box from
    // 10 to 20 with a soul of radius 8 gives 18 and 12, and the result is 15.
    if (lo > hi) {
        return (lo + hi) / 2;
    }
    return std::clamp(value, lo, hi);
}

// The box the soul's centre may take, with an inverted axis collapsed onto its centre.
SoulRect soulRoom(const SoulRect& arena, double radius) {
    // Falling movement compares y with top and bottom directly, so a collapsed axis must give it
    // one height that is both floor and ceiling.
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
    // Applied in the constructor's initializer list, because the constructor body already reads
    // phases[0].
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

// Matches exact, case-sensitive names; any other name fires as linear. Done once per emitter on
// phase entry, so the volleys switch on an enum instead of comparing strings.
SoulSim::Pattern SoulSim::patternOf(const std::string& name) {
    if (name == "aimed") {
        return Pattern::aimed;
    }
    if (name == "radialBurst") {
        return Pattern::radialBurst;
    }
    if (name == "spiral") {
        return Pattern::spiral;
    }
    if (name == "wall") {
        return Pattern::wall;
    }
    return Pattern::linear;
}

// Only the low 32 bits of the seed count: -1 seeds with 4294967295, and seeds 2^32 apart give the
// same draws.
SoulSim::SoulSim(SoulAttackDef definition, int64_t maxHpArg, EventCallback callback, bool revive, int64_t seed,
                 int64_t startHp)
    : def(withPhases(std::move(definition))), onEvent(std::move(callback)), reviveOnDeath(revive),
      _rng(static_cast<uint32_t>(static_cast<uint64_t>(seed) & 0xFFFFFFFFULL)) {
    hp = startHp;
    // Starting hp above the maximum raises the maximum: 30 of 20 becomes 30 of 30.
    maxHp = startHp >= maxHpArg ? startHp : maxHpArg;
    arena = _arenaFrom = def.phases[0].box;
    soulPos = arena.center();
    // Emits the first phaseStart, so the callback runs before the constructor has returned and
    // must not use a pointer its owner sets afterwards.
    _enterPhase(0, true);
}

// Calls the callback synchronously, in the middle of a substep. The guard counts nested calls and
// counts back even when the callback throws; while the count is above zero tick() returns at once,
// so a callback cannot start a substep inside another.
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
    // Written as !(dt > 0) so that a NaN frame time is refused along with zero and negative ones.
    if (result || !(dt > 0) || _dispatching > 0) {
        return;
    }
    double remaining = std::min(dt, kMaxFrameSec);
    // The soul's jump sees the press in the first substep only; otherwise a slow jump still within
    // the floor tolerance would be started again by the next one.
    bool jumpEdge = input.jumpPressed;
    // The small threshold drops rounding leftovers: 0.1 s is three substeps of 1/30 s, not a
    // fourth of almost no length.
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

// The scan does not stop at a match, so of overlapping lines the last in the list is shown. A line
// at 2 s lasting 3 s shows from 2 up to, but not including, 5. Null when no line is due.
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
    // A loop, since one substep can cross several short phases. The surplus carries over: at 5.02
    // s in a 5 s phase, the next phase starts at 0.02 s. Past the last phase the run ends before
    // anything else moves or hits.
    while (phaseTime >= currentPhase().durationSec) {
        if (phaseIndex + 1 >= static_cast<int64_t>(def.phases.size())) {
            _finish(SoulOutcome::survived);
            return;
        }
        phaseTime -= currentPhase().durationSec;
        ++phaseIndex;
        _enterPhase(phaseIndex, false);
    }
    // The order matters: the soul is clamped to the box of this moment, aimed volleys see the
    // soul's new position, and bullets fired now make their first move in this same substep. Spade
    // needs no update of its own, as its jump and gravity belong to _moveSoul().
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
    // Counted down last, so a remainder shorter than the step still protects for the whole
    // substep.
    if (invulnLeft > 0) {
        invulnLeft = std::max(0.0, invulnLeft - step);
    }
}

// Rebuilds the per-phase state before announcing the phase. Hp, counters, remaining
// invulnerability and vertical speed carry over.
void SoulSim::_enterPhase(int64_t index, bool initial) {
    const SoulPhaseDef& phase = def.phases[static_cast<std::size_t>(index)];
    // A resize starts wherever the previous phase left the box.
    _arenaFrom = arena;
    _emitterStates.clear();
    for (const SoulEmitterDef& emitter : phase.emitters) {
        EmitterState state;
        // Points into def.phases, which therefore must not be changed while the phase runs.
        state.def = &emitter;
        state.pattern = patternOf(emitter.pattern);
        state.nextAt = emitter.startSec;
        _emitterStates.push_back(state);
    }
    // These lists run parallel to the phase's events, waves and notes and are read by the same
    // index.
    _eventFired.assign(phase.events.size(), false);
    _waveDone.assign(phase.waves.size(), false);
    // Cleared first, because resize alone would keep the last phase's spawn flags for waves of the
    // same index.
    _waveSpawned.clear();
    _waveSpawned.resize(phase.waves.size());
    _noteResults.assign(phase.notes.size(), NoteResult::open);
    _shotCooldown = 0;
    _clubOffset = {0, 0};
    _dialogueIndex = -1;
    if (!initial && !phase.carryOverBullets) {
        _bullets.releaseAll();
        _lasers.clear();
    }
    // Shots and targets never outlive their phase.
    _shots.releaseAll();
    _targets.releaseAll();
    if (phase.soulMode == "spade") {
        _movement = Movement::spade;
    } else if (phase.soulMode == "club") {
        _movement = Movement::club;
    } else {
        _movement = Movement::free;
    }
    // The first phase begins at full size in its own box: both ends of the resize are equal, so
    // resizeSec has no visible effect. Later phases leave the soul where it is, and _moveSoul()
    // clamps it.
    if (initial) {
        arena = _arenaFrom = phase.box;
        soulPos = phase.box.center();
    }
    _emit(phaseStartEvent(index));
}

void SoulSim::_updateArena() {
    const SoulPhaseDef& phase = currentPhase();
    // No resize time means the final box at once, without dividing by zero. With resizeSec 2 and
    // phaseTime 0.5, t is 0.25, and a left edge going from 100 to 60 stands at 90.
    const double t = phase.resizeSec > 0 ? std::clamp(phaseTime / phase.resizeSec, 0.0, 1.0) : 1.0;
    arena = SoulRect::lerp(_arenaFrom, phase.box, t);
}

void SoulSim::_moveSoul(const SoulInput& input, bool jumpEdge, double step) {
    const SoulSpec& soul = def.soul;
    const SoulRect box = soulRoom(arena, soul.radius);
    switch (_movement) {
    // The soul is tied to the moving box's centre and ignores the direction keys. The decay is a
    // power of the step, so two steps of 1/60 s shrink the nudge exactly as one of 1/30 s does;
    // after half a second 5 % is left.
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
        // Positive speed is downward. Gravity is added before the move, so the new speed is what
        // counts: with gravity 900 and a step of 1/30 s, -300 becomes -270 and the soul rises 9
        // units.
        _soulVy += soul.gravity * step;
        double x = soulPos.x + h * soul.speed * step;
        double y = soulPos.y + step * _soulVy;
        if (y >= box.bottom) {
            y = box.bottom;
            // Only downward speed is cleared, so a jump that has just begun survives while a
            // rising floor still holds the soul. The ceiling likewise clears only upward speed.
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
        // Shorter vectors stay as they are, and no movement never reaches the division. The
        // diagonal (1, 1) becomes about (0.71, 0.71), so it is no faster than a straight move.
        if (length > 1) {
            v = v * (1 / length);
        }
        const SoulVec moved = soulPos + v * (soul.speed * step);
        soulPos = {clampAxis(moved.x, box.left, box.right), clampAxis(moved.y, box.top, box.bottom)};
        // Keeps an old fall or jump from carrying into a later spade phase.
        _soulVy = 0;
        return;
    }
    }
}

// Returns true only when the hit ends the run, and callers then stop scanning. It does not look at
// invulnLeft itself; callers must test that first. Damage is counted in full, so 5 damage at 3 hp
// adds 5 to damageTaken.
bool SoulSim::_applyHit(int64_t damage) {
    hp -= damage;
    hits += 1;
    damageTaken += damage;
    invulnLeft = def.soul.invulnSec;
    // Sent before death is decided, so the callback may see hp at or below zero here.
    _emit(hitEvent(damage));
    if (hp >= 1) {
        return false;
    }
    if (!reviveOnDeath) {
        // Set before _finish(), which copies hp into the result.
        hp = 0;
        _finish(SoulOutcome::died);
        return true;
    }
    revives += 1;
    hp = maxHp;
    // At least two seconds of protection after a revival: an invulnSec of 0.8 gives 2 s, and 1.5
    // gives 3 s.
    invulnLeft = std::max(2 * def.soul.invulnSec, 2.0);
    _emit(amountEvent(SoulSimEventType::revive, maxHp));
    return false;
}

void SoulSim::_applyHeal(int64_t amount) {
    // Healing stops at maxHp: 5 points at 18 of 20 gain 2. At full hp the event is still sent,
    // with an amount of 0.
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
        // Several lines due in one substep are each reported, in list order. With lines at 1, 4
        // and 2 s, the third is reported at 2 s, and the second is passed over from then on.
        if (phaseTime >= lines[i].atSec) {
            _dialogueIndex = static_cast<int64_t>(i);
            _emit(dialogueEvent(lines[i]));
        }
    }
}

// Stores the result without sending an event; tick() ends its loop on seeing it. The time includes
// the whole last substep, so it can lie slightly past the end of the phase.
void SoulSim::_finish(SoulOutcome outcome) {
    // Built again on every call: a later hit of the same substep updates the counters of a death.
    result = SoulAttackResult{outcome, hits, damageTaken, grazeCount, healedTotal, revives, hp, elapsed};
}

// Fires, spawns, moves shots and then moves targets. Shots are therefore tested against where
// targets stood before this substep's move.
void SoulSim::_updateDiamond(const SoulInput& input, double step) {
    const SoulPhaseDef& phase = currentPhase();
    const SoulWeaponSpec& weapon = phase.weapon;
    const double soulRadius = def.soul.radius;

    // Counted down before the test, so a held key fires once per cooldown and a first press at once.
    _shotCooldown = std::max(0.0, _shotCooldown - step);
    if ((input.actionPressed || input.actionHeld) && _shotCooldown <= 0) {
        // The cooldown restarts and playerShot is sent even when the pool has no record for the
        // shot.
        _shotCooldown = weapon.cooldownSec;
        if (SoulShot* shot = _acquireShot()) {
            shot->reset(weapon.damage, soulPos + SoulVec{2 * soulRadius, 0}, {weapon.speed, 0}, weapon.radius);
        }
        _emit(eventOf(SoulSimEventType::playerShot));
    }

    // Waves: one member per spacing; a member the full pool had no record for is lost.
    for (std::size_t i = 0; i < phase.waves.size(); ++i) {
        const SoulWaveDef& wave = phase.waves[i];
        if (_waveDone[i] || wave.atSec > phaseTime) {
            continue;
        }
        // At least one member, which also keeps the unsigned count - 1 below from wrapping around.
        const auto count = static_cast<std::size_t>(std::max<int64_t>(wave.count, 1));
        std::vector<bool>& spawned = _waveSpawned[i];
        if (spawned.size() < count) {
            spawned.resize(count, false);
        }
        for (std::size_t j = 0; j < count; ++j) {
            // With atSec 2 and spacing 0.5, members are due at 2, 2.5 and 3 s. Members that fall
            // due in the same substep appear together.
            if (spawned[j] || wave.atSec + wave.spacingSec * static_cast<double>(j) > phaseTime) {
                continue;
            }
            spawned[j] = true;
            if (SoulTarget* target = _acquireTarget()) {
                // Spreads the members evenly around from.y: three with laneSpread 100 sit at -50,
                // 0 and +50. A single member stays in the middle and avoids dividing by zero.
                const double offset =
                    count > 1 ? (static_cast<double>(j) / static_cast<double>(count - 1) - 0.5) * wave.laneSpread : 0;
                target->reset(wave.color, wave.contactDamage, wave.hp, {wave.from.x, wave.from.y + offset},
                              wave.velocity, wave.bobAmp, wave.bobHz, wave.radius);
            }
        }
        if (wave.atSec + wave.spacingSec * static_cast<double>(count - 1) <= phaseTime) {
            _waveDone[i] = true;
        }
    }

    // Shots against targets: a shot ends at the first target it touches.
    auto& shots = _shots.records();
    auto& targets = _targets.records();
    for (std::size_t s = 0; s < shots.size(); ++s) {
        SoulShot& shot = shots[s];
        if (!shot.active) {
            continue;
        }
        if (!shot.integrate(arena, step)) {
            _shots.release(s);
            continue;
        }
        for (std::size_t t = 0; t < targets.size(); ++t) {
            SoulTarget& target = targets[t];
            if (!target.active) {
                continue;
            }
            const double reach = shot.radius + target.radius;
            if (distSqToSegment(target.pos, shot.prevPos, shot.pos) <= reach * reach) {
                // Releasing only clears the active flag, so shot.damage can still be read on the
                // next line.
                _shots.release(s);
                target.hp -= shot.damage;
                if (target.hp <= 0) {
                    _targets.release(t);
                    _emit(eventOf(SoulSimEventType::targetDestroyed));
                }
                break;
            }
        }
    }

    // Targets against the soul; a target stays after touching it.
    for (std::size_t t = 0; t < targets.size(); ++t) {
        SoulTarget& target = targets[t];
        if (!target.active) {
            continue;
        }
        if (!target.integrate(arena, step)) {
            _targets.release(t);
            continue;
        }
        // Tested after the move, so targets keep moving while the soul is invulnerable. A hit sets
        // invulnLeft again, which normally spares the soul from further targets in this pass.
        if (invulnLeft > 0) {
            continue;
        }
        const double reach = target.radius + soulRadius;
        if (distSqToSegment(soulPos, target.prevPos, target.pos) <= reach * reach) {
            if (_applyHit(target.contactDamage)) {
                return;
            }
        }
    }
}

// Judges the open notes by their distance in time from now. With a note at 10 s and a window of
// 0.15 s, presses count from 9.85 to 10.15 s. The early return relies on notes being listed in
// time order.
void SoulSim::_updateClub(const SoulInput& input) {
    const SoulPhaseDef& phase = currentPhase();
    const double window = phase.rhythm.windowSec;
    for (std::size_t i = 0; i < phase.notes.size(); ++i) {
        if (_noteResults[i] != NoteResult::open) {
            continue;
        }
        const SoulNoteDef& note = phase.notes[i];
        const double delta = phaseTime - note.atSec;
        if (delta > window) {
            // Too late; a miss does not stop the scan.
            _noteResults[i] = NoteResult::missed;
            lastNoteAt = phaseTime;
            lastNoteHit = false;
            _emit(eventOf(SoulSimEventType::noteMissed));
            // A miss during invulnerability is still recorded and reported, but costs no hp.
            if (invulnLeft <= 0 && _applyHit(phase.rhythm.missDamage)) {
                return;
            }
            continue;
        }
        if (delta < -window) {
            // Every later note is later still.
            return;
        }
        const std::optional<SoulLane> lane = soulLaneFromName(note.lane);
        // A note with an unknown lane name cannot be hit; it stays open until its window has
        // passed and then counts as missed.
        if (!lane) {
            continue;
        }
        bool pressed = false;
        switch (*lane) {
        case SoulLane::left:
            pressed = input.leftPressed;
            break;
        case SoulLane::right:
            pressed = input.rightPressed;
            break;
        case SoulLane::jump:
            pressed = input.jumpPressed;
            break;
        case SoulLane::crouch:
            pressed = input.downPressed;
            break;
        }
        if (pressed) {
            // At most one note is hit per substep.
            _noteResults[i] = NoteResult::hit;
            lastNoteAt = phaseTime;
            lastNoteHit = true;
            // Replaces any nudge still fading. With a shortest side of 200 the push is 18 units;
            // the soul has already moved in this substep, so it shows in the next.
            _clubOffset = soulLaneDirection(*lane) * (arena.shortestSide() * kNoteNudge);
            _emit(eventOf(SoulSimEventType::noteHit));
            return;
        }
    }
}

// Fires every volley that has fallen due since the last substep, so an interval shorter than a
// substep yields several at once from the same spot.
void SoulSim::_fireEmitters() {
    const SoulPhaseDef& phase = currentPhase();
    for (EmitterState& state : _emitterStates) {
        if (state.finished) {
            continue;
        }
        const SoulEmitterDef& emitter = *state.def;
        // The end is inclusive; without endSec the emitter runs for the whole phase.
        const double end = emitter.endSec.value_or(phase.durationSec);
        const double limit = std::min(phaseTime, end);
        int64_t fired = 0;
        while (state.nextAt <= phaseTime && state.nextAt <= end) {
            if (fired == kMaxVolleysPerSubStep) {
                // The rest of the backlog is skipped arithmetically: no bullets, no draws.
                const double skipped = std::floor((limit - state.nextAt) / emitter.intervalSec) + 1;
                const double next = state.nextAt + skipped * emitter.intervalSec;
                const double volleys = static_cast<double>(state.volleys) + skipped;
                // Held at the maximum, since converting or adding a larger count would overflow.
                state.volleys = volleys >= 9.2e18 ? INT64_MAX : state.volleys + static_cast<int64_t>(skipped);
                if (next == state.nextAt) {
                    state.finished = true;
                }
                state.nextAt = next;
                break;
            }
            _fireVolley(state);
            state.volleys = state.volleys == INT64_MAX ? INT64_MAX : state.volleys + 1;
            ++fired;
            const double next = state.nextAt + emitter.intervalSec;
            // An interval of 0, or one too small to change nextAt, gives one volley and ends the
            // emitter; otherwise the same moment would repeat up to the cap.
            if (next == state.nextAt) {
                state.finished = true;
                break;
            }
            state.nextAt = next;
        }
    }
}

void SoulSim::_fireVolley(EmitterState& state) {
    const SoulEmitterDef& emitter = *state.def;
    const ResolvedBullet resolved = emitter.bullet.resolve(def.defaults);
    if (state.pattern == Pattern::wall) {
        _fireWall(state, resolved);
        return;
    }
    double base = emitter.angleDeg;
    switch (state.pattern) {
    case Pattern::aimed:
        // With y downward, 0 degrees points right and 90 points down. A jitter of 10 with a draw
        // of 0.25 turns the aim by -5 degrees. The draw comes before the pool is checked, so a
        // full pool does not shift the random sequence.
        base = std::atan2(soulPos.y - emitter.pos.y, soulPos.x - emitter.pos.x) * 180 / std::numbers::pi;
        if (emitter.aimJitterDeg > 0) {
            // The one random draw of the whole simulation.
            base += (_rng.nextDouble() * 2 - 1) * emitter.aimJitterDeg;
        }
        break;
    case Pattern::spiral:
        // Spiral turns per second of its schedule, radialBurst per volley: at 90 degrees and an
        // interval of 0.5, volley 3 is turned by 135 in a spiral and by 270 in a burst.
        base =
            emitter.angleDeg + emitter.angularVelocityDeg * (static_cast<double>(state.volleys) * emitter.intervalSec);
        break;
    case Pattern::radialBurst:
        base = emitter.angleDeg + emitter.angularVelocityDeg * static_cast<double>(state.volleys);
        break;
    case Pattern::linear:
    case Pattern::wall:
        break;
    }
    const int64_t count = emitter.count;
    // A ring divides the full circle, so four bullets stand 90 degrees apart. A fan reaches both
    // ends of its spread: three bullets over 30 degrees go at -15, 0 and +15. Anything else sends
    // the whole count along one angle.
    const bool ring = state.pattern == Pattern::radialBurst || (state.pattern == Pattern::spiral && count > 1);
    const bool fan = !ring && count >= 2 && emitter.spreadDeg != 0;
    for (int64_t i = 0; i < count; ++i) {
        if (_bullets.live() == kMaxBullets) {
            // A full pool takes nothing more of this volley.
            return;
        }
        double angle = base;
        if (ring) {
            angle = static_cast<double>(i) * 360 / static_cast<double>(count) + base;
        } else if (fan) {
            angle = base - emitter.spreadDeg / 2 +
                    static_cast<double>(i) * emitter.spreadDeg / static_cast<double>(count - 1);
        }
        const double a = angle * kDegreesToRadians;
        if (SoulBullet* bullet = _acquireBullet()) {
            bullet->reset(emitter.pos, resolved, SoulVec{std::cos(a), std::sin(a)} * resolved.speed);
        }
    }
}

void SoulSim::_fireWall(EmitterState& state, const ResolvedBullet& resolved) {
    const SoulEmitterDef& emitter = *state.def;
    const double a = emitter.angleDeg * kDegreesToRadians;
    const SoulVec velocity = SoulVec{std::cos(a), std::sin(a)} * resolved.speed;
    // The wall runs across its direction of travel.
    const SoulVec across{std::sin(a), -std::cos(a)};
    // The gap drifts from volley to volley and wraps into 0..1: 0.8 plus two drifts of 0.15 is 1.1
    // and becomes 0.1, while -0.3 becomes 0.7. Exactly 1 stays at the far end.
    double g = emitter.gapAt + emitter.gapDriftPerVolley * static_cast<double>(state.volleys);
    if (g < 0 || g > 1) {
        g = std::fmod(g, 1.0);
        if (g < 0) {
            g += 1;
        }
    }
    const int64_t n = emitter.count;
    // Size of the gap in bullets, centred on g. With 9 bullets, a gap of 3 and g 0.5, the first
    // left out is 3 and the last 5. At g 0 the range is -1 to 1, so the wall's edge cuts the gap
    // to two.
    const int64_t k = emitter.gapCount;
    // Kept as a double: a gap position that is not finite leaves nothing out instead of
    // converting it to an index.
    const double firstSkipped = k > 0 ? std::round(g * static_cast<double>(n - 1) - static_cast<double>(k - 1) / 2) : 0;
    for (int64_t i = 0; i < n; ++i) {
        const double index = static_cast<double>(i);
        if (k > 0 && index >= firstSkipped && index <= firstSkipped + static_cast<double>(k - 1)) {
            continue;
        }
        if (_bullets.live() == kMaxBullets) {
            return;
        }
        // Offset from the emitter along the wall: five bullets over a span of 200 sit at -100,
        // -50, 0, 50 and 100, and a lone one at the centre.
        const double f = n == 1 ? 0 : (index / static_cast<double>(n - 1) - 0.5) * emitter.spanPx;
        if (SoulBullet* bullet = _acquireBullet()) {
            bullet->reset(emitter.pos + across * f, resolved, velocity);
        }
    }
}

void SoulSim::_fireEvents() {
    const SoulPhaseDef& phase = currentPhase();
    for (std::size_t i = 0; i < phase.events.size(); ++i) {
        const SoulEventDef& event = phase.events[i];
        if (_eventFired[i] || event.atSec > phaseTime) {
            continue;
        }
        // Marked before the type is looked at, so an event that gives no bullet, for want of
        // points or a free record, is not tried again.
        _eventFired[i] = true;
        if (event.type == "laser") {
            // The laser holds its own copy of the event, so it can outlast the phase when bullets
            // are carried over.
            _lasers.push_back(ActiveLaser{event, 0});
        } else if (event.type == "bezierBullet") {
            if (event.points.size() < 2) {
                continue;
            }
            SoulBullet* bullet = _acquireBullet();
            if (bullet == nullptr) {
                continue;
            }
            // Starts with no velocity; the path filled in afterwards is what marks it as a path
            // bullet.
            bullet->reset(event.points[0], event.bullet.resolve(def.defaults), {0, 0});
            bullet->path = event.points;
            bullet->travelSec = event.travelSec;
            bullet->behavior = "none";
        }
    }
}

void SoulSim::_updateLasers(double step) {
    const double soulRadius = def.soul.radius;
    for (std::size_t i = 0; i < _lasers.size(); ++i) {
        ActiveLaser& laser = _lasers[i];
        // Comparing the state before and after ageing sends laserFire once, on the change to
        // active, even while the soul is invulnerable.
        const LaserState before = laser.state();
        laser.elapsed += step;
        const bool hurting = laser.state() == LaserState::active;
        if (before == LaserState::telegraph && hurting) {
            _emit(eventOf(SoulSimEventType::laserFire));
        }
        if (invulnLeft > 0) {
            continue;
        }
        if (hurting && circleTouchesCapsule(soulPos, laser.def.from, laser.def.to, soulRadius, laser.def.width / 2)) {
            if (_applyHit(laser.def.damage)) {
                return;
            }
        }
    }
    // Removed after the loop, so the indices above stay valid during the walk.
    std::erase_if(_lasers, [](const ActiveLaser& laser) { return laser.state() == LaserState::done; });
}

// Moves the bullets in pool order and settles each as a heal, a hit or a graze. A bullet that
// hurts stays in play, and the invulnerability it causes is what keeps it from hitting again at
// once; a heal bullet is used up.
void SoulSim::_updateBullets(double step) {
    const double soulRadius = def.soul.radius;
    const double grazeRadius = def.graze.radius;
    auto& bullets = _bullets.records();
    for (std::size_t i = 0; i < bullets.size(); ++i) {
        SoulBullet& bullet = bullets[i];
        if (!bullet.active) {
            continue;
        }
        if (!bullet.integrate(arena, soulPos, step)) {
            _bullets.release(i);
            continue;
        }
        // Against the path swept in this step, so a fast bullet cannot jump over the soul.
        const double d2 = distSqToSegment(soulPos, bullet.prevPos, bullet.pos);
        const double contact = (soulRadius + bullet.radius) * (soulRadius + bullet.radius);
        if (bullet.heal >= 1) {
            // Heals whatever the invulnerability; never hurts or grazes.
            if (d2 <= contact) {
                _applyHeal(bullet.heal);
                _bullets.release(i);
            }
            continue;
        }
        if (invulnLeft > 0) {
            continue;
        }
        if (d2 <= contact) {
            if (_applyHit(bullet.damage)) {
                return;
            }
        } else if (!bullet.grazed) {
            // Grazing reaches beyond contact and counts once per bullet. With soul radius 4,
            // bullet radius 3 and graze radius 10, a distance up to 7 is a hit and up to 17 a
            // graze.
            const double grazeReach = grazeRadius + soulRadius + bullet.radius;
            if (d2 <= grazeReach * grazeReach) {
                bullet.grazed = true;
                grazeCount += 1;
                _emit(eventOf(SoulSimEventType::graze));
            }
        }
    }
}

} // namespace zd
