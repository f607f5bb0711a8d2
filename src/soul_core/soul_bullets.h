#pragma once

// The moving things of a soul attack: pooled bullets, the player's shots and the targets, the
// lasers in progress, the rhythm lanes, and the geometry their collisions use.

#include "soul_core/soul_attack_def.h"
#include "soul_core/soul_geometry.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zd {

// Squared distance from p to the segment a..b.
double distSqToSegment(SoulVec p, SoulVec a, SoulVec b);
// The point at t of the curve through the control points: a line, a quadratic, or the cubic on
// the first four points; (0, 0) for none.
SoulVec bezierAt(const std::vector<SoulVec>& points, double t);
// Whether a circle of radius r1 at p touches the capsule of radius r2 around a..b.
bool circleTouchesCapsule(SoulVec p, SoulVec a, SoulVec b, double r1, double r2);

enum class SoulLane { left, right, jump, crouch };

std::optional<SoulLane> soulLaneFromName(std::string_view name);
// The way a hit note nudges the soul.
SoulVec soulLaneDirection(SoulLane lane);

// What a bullet, a shot and a target share: a circle moving through the arena. Each step is
// swept from prevPos to pos, and that segment is what collides.
struct SoulBody {
    bool active = false;
    SoulVec pos;
    // Where the last step began.
    SoulVec prevPos;
    SoulVec vel;
    double radius = 0;

    // Brings the body into play at start, moving at velocity.
    void launch(SoulVec start, SoulVec velocity, double bodyRadius);

    bool operator==(const SoulBody&) const = default;
};

struct SoulBullet : SoulBody {
    int64_t damage = 0;
    uint32_t color = 0;
    std::optional<std::string> sprite;
    double age = 0;
    double lifetimeSec = 0;
    bool grazed = false;
    // 1 or more makes a heal bullet.
    int64_t heal = 0;
    std::string behavior = "none";
    int64_t bouncesLeft = 0;
    // A bouncing bullet has been inside the box.
    bool entered = false;
    double turnRateRad = 0;
    double homingSec = 0;
    // Control points of a path bullet; empty for the others.
    std::vector<SoulVec> path;
    double travelSec = 0;

    bool isBezier() const { return !path.empty(); }
    void reset(SoulVec start, const ResolvedBullet& resolved, SoulVec velocity);
    // One step; false when the bullet ends.
    bool integrate(const SoulRect& arena, SoulVec soulPos, double step);

    bool operator==(const SoulBullet&) const = default;

private:
    enum class Steering { straight, homing, bounce };
    Steering m_steering = Steering::straight;
};

enum class LaserState { telegraph, active, done };

struct ActiveLaser {
    // An event of type "laser".
    SoulEventDef def;
    // Seconds since the laser started.
    double elapsed = 0;

    LaserState state() const;
    // How far into its state, 0..1, for the painter.
    double stateProgress() const;

    bool operator==(const ActiveLaser&) const = default;
};

struct SoulShot : SoulBody {
    int64_t damage = 0;
    double age = 0;

    void reset(int64_t damage, SoulVec start, SoulVec velocity, double radius);
    bool integrate(const SoulRect& arena, double step);

    bool operator==(const SoulShot&) const = default;
};

struct SoulTarget : SoulBody {
    int64_t hp = 0;
    int64_t maxHp = 0;
    int64_t contactDamage = 0;
    uint32_t color = 0;
    double age = 0;
    double bobAmp = 0;
    double bobHz = 0;
    // Vertical centre of the bobbing.
    double baseY = 0;

    void reset(uint32_t color, int64_t contactDamage, int64_t hp, SoulVec start, SoulVec velocity, double bobAmp,
               double bobHz, double radius);
    bool integrate(const SoulRect& arena, double step);

    bool operator==(const SoulTarget&) const = default;
};

// The records of a list that pass a test, in list order, found as they are walked: no copy, and
// not valid once the list changes. (A view of our own rather than std::views::filter: clang 14,
// which builds the fuzz targets, cannot compile the standard library's views.)
template <typename T, typename Pred> class SoulFilterView {
public:
    class iterator {
    public:
        using value_type = T;
        using difference_type = std::ptrdiff_t;
        using reference = const T&;
        using pointer = const T*;
        using iterator_category = std::forward_iterator_tag;

        iterator() = default;
        iterator(const T* at, const T* end, const Pred* pred) : m_at(at), m_end(end), m_pred(pred) { skip(); }
        reference operator*() const { return *m_at; }
        pointer operator->() const { return m_at; }
        iterator& operator++() {
            ++m_at;
            skip();
            return *this;
        }
        iterator operator++(int) {
            iterator before = *this;
            ++*this;
            return before;
        }
        bool operator==(const iterator& other) const { return m_at == other.m_at; }

    private:
        void skip() {
            while (m_at != m_end && !(*m_pred)(*m_at)) {
                ++m_at;
            }
        }
        const T* m_at = nullptr;
        const T* m_end = nullptr;
        const Pred* m_pred = nullptr;
    };

    SoulFilterView(const std::vector<T>& items, Pred pred)
        : m_begin(items.data()), m_end(items.data() + items.size()), m_pred(std::move(pred)) {}
    iterator begin() const { return iterator(m_begin, m_end, &m_pred); }
    iterator end() const { return iterator(m_end, m_end, &m_pred); }
    bool empty() const { return begin() == end(); }

private:
    const T* m_begin;
    const T* m_end;
    Pred m_pred;
};

// The records whose active flag is set.
struct SoulIsActive {
    template <typename T> bool operator()(const T& record) const { return record.active; }
};

// Records that grow on demand up to a cap and are never removed: a record is taken as the first
// inactive one in pool order, so which record a thing takes is part of the deterministic run.
// The storage is reserved at the cap, so no record moves while a step walks the pool.
template <typename T, std::size_t Cap> class SoulPool {
public:
    static constexpr std::size_t capacity = Cap;

    SoulPool() { m_records.reserve(Cap); }

    // A free record, counted live (the caller resets it at once); none when the pool is full.
    T* acquire() {
        if (m_live == Cap) {
            return nullptr;
        }
        for (std::size_t i = m_firstFree; i < m_records.size(); ++i) {
            if (!m_records[i].active) {
                m_firstFree = i + 1;
                ++m_live;
                return &m_records[i];
            }
        }
        m_records.emplace_back();
        m_firstFree = m_records.size();
        ++m_live;
        return &m_records.back();
    }
    void release(std::size_t index) {
        if (m_records[index].active) {
            m_records[index].active = false;
            --m_live;
            m_firstFree = std::min(m_firstFree, index);
        }
    }
    void releaseAll() {
        for (auto& record : m_records) {
            record.active = false;
        }
        m_live = 0;
        m_firstFree = 0;
    }

    std::vector<T>& records() { return m_records; }
    const std::vector<T>& records() const { return m_records; }
    std::size_t live() const { return m_live; }

private:
    std::vector<T> m_records;
    std::size_t m_live = 0;
    // No record before this index is free.
    std::size_t m_firstFree = 0;
};

} // namespace zd
