#pragma once

// One soul attack run, played deterministically from its definition, its seed and the sequence of
// ticks it is given. The host feeds it one input per displayed frame and hears what happens
// through onEvent; the painters read its public state.

#include "platform/random.h"
#include "soul_core/soul_attack_def.h"
#include "soul_core/soul_bullets.h"
#include "soul_core/soul_geometry.h"
#include "soul_core/soul_input.h"
#include "soul_core/soul_result.h"

#include <cstdint>
#include <functional>
#include <iterator>
#include <optional>
#include <vector>

namespace zd {

// In this order: the host maps the first nine to sound keys by position.
enum class SoulSimEventType {
    hit,
    graze,
    heal,
    revive,
    playerShot,
    targetDestroyed,
    noteHit,
    noteMissed,
    laserFire,
    phaseStart,
    dialogueLine,
};

struct SoulSimEvent {
    SoulSimEventType type = SoulSimEventType::hit;
    std::optional<int64_t> damage;
    std::optional<int64_t> amount;
    std::optional<int64_t> phaseIndex;
    std::optional<SoulDialogueLine> line;

    bool operator==(const SoulSimEvent&) const = default;
};

// A rhythm note still to be judged, with the seconds until it is due (negative once it is late).
struct SoulPendingNote {
    const SoulNoteDef& note;
    double untilSec;
};

class SoulSim {
public:
    using EventCallback = std::function<void(const SoulSimEvent&)>;

    static constexpr std::size_t kMaxBullets = 512;
    static constexpr std::size_t kMaxShots = 96;
    static constexpr std::size_t kMaxTargets = 64;

    // Enters the first phase, so onEvent hears phaseStart 0 before the constructor returns.
    // maxHp becomes the larger of maxHp and startHp; neither is clamped otherwise.
    SoulSim(SoulAttackDef def, int64_t maxHp, EventCallback onEvent, bool reviveOnDeath, int64_t seed, int64_t startHp);
    SoulSim(const SoulSim&) = delete;
    SoulSim& operator=(const SoulSim&) = delete;

    // Advances by dt seconds of frame time (at most 0.25) in substeps of at most 1/30 s. Does
    // nothing after the end, for a dt that is not above 0, or when called from inside onEvent.
    void tick(const SoulInput& input, double dt);
    // Ends the run as aborted unless it has ended already.
    void abort();

    // The current phase's soulMode text.
    const std::string& soulMode() const { return currentPhase().soulMode; }
    // The last line of the phase, in list order, whose time window holds now; none when none does.
    const SoulDialogueLine* activeDialogue() const;
    const SoulPhaseDef& currentPhase() const { return def.phases[static_cast<std::size_t>(phaseIndex)]; }

    // Views over the pools, in pool order (lasers in start order), computed on each use without
    // a copy; they are not valid after the next tick.
    auto activeBullets() const { return SoulFilterView<SoulBullet, SoulIsActive>(_bullets.records(), {}); }
    auto activeShots() const { return SoulFilterView<SoulShot, SoulIsActive>(_shots.records(), {}); }
    auto activeTargets() const { return SoulFilterView<SoulTarget, SoulIsActive>(_targets.records(), {}); }
    auto activeLasers() const { return SoulFilterView<ActiveLaser, LaserNotDone>(_lasers, {}); }

    // The open notes of the phase from leadSec before their time until they are judged.
    class PendingNotes {
    public:
        class iterator {
        public:
            using value_type = SoulPendingNote;
            using difference_type = std::ptrdiff_t;
            using reference = SoulPendingNote;
            using iterator_concept = std::forward_iterator_tag;
            using iterator_category = std::input_iterator_tag;

            iterator() = default;
            iterator(const SoulSim* sim, std::size_t index) : m_sim(sim), m_index(index) { skip(); }
            SoulPendingNote operator*() const {
                const SoulNoteDef& note = m_sim->currentPhase().notes[m_index];
                return {note, note.atSec - m_sim->phaseTime};
            }
            iterator& operator++() {
                ++m_index;
                skip();
                return *this;
            }
            iterator operator++(int) {
                iterator before = *this;
                ++*this;
                return before;
            }
            bool operator==(const iterator& other) const { return m_index == other.m_index; }

        private:
            void skip() {
                const SoulPhaseDef& phase = m_sim->currentPhase();
                while (m_index < phase.notes.size() && !m_sim->_isPending(m_index)) {
                    ++m_index;
                }
            }
            const SoulSim* m_sim = nullptr;
            std::size_t m_index = 0;
        };

        explicit PendingNotes(const SoulSim& sim) : m_sim(&sim) {}
        iterator begin() const { return iterator(m_sim, 0); }
        iterator end() const { return iterator(m_sim, m_sim->currentPhase().notes.size()); }

    private:
        const SoulSim* m_sim;
    };
    PendingNotes pendingNotes() const { return PendingNotes(*this); }

    const SoulAttackDef def;
    int64_t phaseIndex = 0;
    // Seconds since the current phase began.
    double phaseTime = 0;
    // Seconds since the run began.
    double elapsed = 0;
    // The box the soul is held in now.
    SoulRect arena;
    // Centre of the soul.
    SoulVec soulPos;
    double invulnLeft = 0;
    int64_t hp = 0;
    int64_t maxHp = 0;
    int64_t hits = 0;
    int64_t damageTaken = 0;
    int64_t grazeCount = 0;
    int64_t healedTotal = 0;
    int64_t revives = 0;
    // Phase time of the last rhythm note judgement, and whether it was a hit.
    double lastNoteAt = -99;
    bool lastNoteHit = false;
    std::optional<SoulAttackResult> result;

private:
    friend struct SoulSimTestPeer;

    enum class Movement { free, spade, club };
    enum class Pattern { linear, aimed, radialBurst, spiral, wall };
    enum class NoteResult { open, hit, missed };

    struct EmitterState {
        const SoulEmitterDef* def = nullptr;
        Pattern pattern = Pattern::linear;
        // Phase time of the next volley.
        double nextAt = 0;
        int64_t volleys = 0;
        // A schedule so far back that adding the interval no longer moves it fires no more.
        bool finished = false;

        bool operator==(const EmitterState&) const = default;
    };

    struct LaserNotDone {
        bool operator()(const ActiveLaser& laser) const { return laser.state() != LaserState::done; }
    };

    static Pattern patternOf(const std::string& name);
    // An open note from leadSec before its time until a window's width after it.
    bool _isPending(std::size_t index) const {
        const SoulPhaseDef& phase = currentPhase();
        if (_noteResults[index] != NoteResult::open) {
            return false;
        }
        const double untilSec = phase.notes[index].atSec - phaseTime;
        return !(untilSec > phase.rhythm.leadSec) && untilSec >= -phase.rhythm.windowSec;
    }
    void _emit(const SoulSimEvent& event);
    void _subStep(const SoulInput& input, bool jumpEdge, double step);
    void _enterPhase(int64_t index, bool initial);
    void _updateArena();
    void _moveSoul(const SoulInput& input, bool jumpEdge, double step);
    // True when this hit ended the run.
    bool _applyHit(int64_t damage);
    void _applyHeal(int64_t amount);
    void _updateDialogue();
    void _finish(SoulOutcome outcome);

    // The mode games and the bullets, run in this order after the soul has moved.
    void _updateDiamond(const SoulInput& input, double step);
    void _updateClub(const SoulInput& input);
    void _fireEmitters();
    void _fireEvents();
    void _updateLasers(double step);
    void _updateBullets(double step);
    void _fireVolley(EmitterState& state);
    void _fireWall(EmitterState& state, const ResolvedBullet& resolved);
    SoulBullet* _acquireBullet() { return _bullets.acquire(); }
    SoulShot* _acquireShot() { return _shots.acquire(); }
    SoulTarget* _acquireTarget() { return _targets.acquire(); }

    EventCallback onEvent;
    bool reviveOnDeath;
    SeededRandom _rng;
    SoulRect _arenaFrom;
    double _soulVy = 0;
    int64_t _dialogueIndex = -1;
    double _shotCooldown = 0;
    SoulVec _clubOffset;
    Movement _movement = Movement::free;
    SoulPool<SoulBullet, kMaxBullets> _bullets;
    std::vector<ActiveLaser> _lasers;
    std::vector<EmitterState> _emitterStates;
    std::vector<bool> _eventFired;
    SoulPool<SoulShot, kMaxShots> _shots;
    SoulPool<SoulTarget, kMaxTargets> _targets;
    std::vector<bool> _waveDone;
    // Per wave, which members have been spawned (or lost to a full pool).
    std::vector<std::vector<bool>> _waveSpawned;
    std::vector<NoteResult> _noteResults;
    // Inside onEvent: a tick then returns at once, since it would change pools being walked.
    int _dispatching = 0;
};

} // namespace zd
