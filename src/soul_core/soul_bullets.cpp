/*
 * Moves the bullets, shots, targets and lasers of a soul attack through time and supplies the
 * geometry for their hits and lanes. A body is set up by its reset, which goes through launch, and
 * is then advanced by integrate once per step. Each integrate first saves the old position in
 * prevPos, so prevPos and pos span the move of that step. It returns false when the body has
 * ended, but leaves the active flag set. Lasers don't move: their state is worked out from elapsed
 * time alone.
 */
#include "soul_core/soul_bullets.h"

#include <cmath>
#include <numbers>

namespace zd {

namespace {
constexpr double kDegToRad = std::numbers::pi / 180.0;
// How far outside the box things may fly before they end.
constexpr double kBulletMargin = 400;
constexpr double kShotMargin = 260;
constexpr double kTargetMargin = 320;
// Ends a shot by age even while it is still within the margin, so a slow or motionless one can't
// live on.
constexpr double kShotLifetimeSec = 3;
} // namespace

// Projects p onto the line through a and b and clamps the result to the segment. For p (13, 4), a
// (0, 0), b (10, 0), u is 1.3, clamped to 1, so the closest point is b and the result is 9 + 16 =
// 25.
double distSqToSegment(SoulVec p, SoulVec a, SoulVec b) {
    const SoulVec d = b - a;
    const double lengthSq = d.lengthSquared();
    SoulVec closest = a;
    // A segment of almost no length counts as the point a, which avoids dividing by zero.
    if (lengthSq > 1e-9) {
        const double u = std::clamp((p - a).dot(d) / lengthSq, 0.0, 1.0);
        closest = a + d * u;
    }
    return (p - closest).lengthSquared();
}

// The number of points sets the degree of the curve: two give a line, three a quadratic, four a
// cubic. Points after the fourth are ignored, and an empty list gives the origin.
SoulVec bezierAt(const std::vector<SoulVec>& points, double t) {
    const double s = 1 - t;
    switch (points.size()) {
    case 0:
        return {0, 0};
    case 1:
        return points[0];
    case 2:
        return points[0] + (points[1] - points[0]) * t;
    case 3:
        return points[0] * (s * s) + points[1] * (2 * s * t) + points[2] * (t * t);
    default:
        return points[0] * (s * s * s) + points[1] * (3 * s * s * t) + points[2] * (3 * s * t * t) +
               points[3] * (t * t * t);
    }
}

bool circleTouchesCapsule(SoulVec p, SoulVec a, SoulVec b, double r1, double r2) {
    const double reach = r1 + r2;
    // Compares squares to spare a square root; exact touching counts as a hit.
    return distSqToSegment(p, a, b) <= reach * reach;
}

std::optional<SoulLane> soulLaneFromName(std::string_view name) {
    if (name == "left") {
        return SoulLane::left;
    }
    if (name == "right") {
        return SoulLane::right;
    }
    if (name == "jump") {
        return SoulLane::jump;
    }
    if (name == "crouch") {
        return SoulLane::crouch;
    }
    return std::nullopt;
}

// Unit vectors with y growing downwards, so jump is negative y.
SoulVec soulLaneDirection(SoulLane lane) {
    switch (lane) {
    case SoulLane::left:
        return {-1, 0};
    case SoulLane::right:
        return {1, 0};
    case SoulLane::jump:
        return {0, -1};
    case SoulLane::crouch:
        return {0, 1};
    }
    return {0, 0};
}

void SoulBody::launch(SoulVec start, SoulVec velocity, double bodyRadius) {
    active = true;
    // prevPos starts equal to pos, so a reused body has no leftover move from its last position.
    pos = prevPos = start;
    vel = velocity;
    radius = bodyRadius;
}

void SoulBullet::reset(SoulVec start, const ResolvedBullet& resolved, SoulVec velocity) {
    launch(start, velocity, resolved.radius);
    damage = resolved.damage;
    color = resolved.color;
    sprite = resolved.sprite;
    lifetimeSec = resolved.lifetimeSec;
    heal = resolved.heal;
    behavior = resolved.behavior;
    age = 0;
    grazed = false;
    bouncesLeft = resolved.maxBounces;
    entered = false;
    turnRateRad = resolved.homingTurnRateDeg * kDegToRad;
    homingSec = resolved.homingDurationSec;
    // Clearing the path drops any curve from earlier use, so a curve's path and travel time must
    // be set after reset.
    path.clear();
    travelSec = 0;
    // Steering is fixed here from the text; changing behavior later has no effect until the next
    // reset.
    m_steering = behavior == "homing" ? Steering::homing : behavior == "bounce" ? Steering::bounce : Steering::straight;
}

bool SoulBullet::integrate(const SoulRect& arena, SoulVec soulPos, double step) {
    prevPos = pos;
    age += step;
    if (isBezier()) {
        // Curve bullets end by travelSec, not lifetimeSec. Ending here first also keeps the
        // division below from meeting a travelSec of zero.
        if (age >= travelSec) {
            return false;
        }
        pos = bezierAt(path, age / travelSec);
        return true;
    }
    if (age >= lifetimeSec) {
        return false;
    }
    const bool homing = m_steering == Steering::homing && age <= homingSec;
    if (homing) {
        const double speed = vel.length();
        if (speed > 1e-6) {
            const double current = std::atan2(vel.y, vel.x);
            const double wanted = std::atan2(soulPos.y - pos.y, soulPos.x - pos.x);
            // Both angles lie within -pi to pi, so one correction by a full turn is enough to get
            // the shorter way round. From 170 to -170 degrees the raw difference is -340, which
            // becomes +20.
            double turn = wanted - current;
            if (turn > std::numbers::pi) {
                turn -= 2 * std::numbers::pi;
            } else if (turn < -std::numbers::pi) {
                turn += 2 * std::numbers::pi;
            }
            // A negative rate turns as fast as its positive twin.
            const double limit = std::fabs(turnRateRad) * step;
            turn = std::clamp(turn, -limit, limit);
            vel = SoulVec{std::cos(current + turn), std::sin(current + turn)} * speed;
        }
    }
    pos += vel * step;
    if (m_steering != Steering::bounce) {
        // A bullet that is still homing survives beyond the margin, since it may turn back; once
        // homing ends, the margin applies again.
        return arena.inflate(kBulletMargin).contains(pos) || homing;
    }
    // Shrinking the box by the radius makes the bullet's edge, not its centre, bounce off the
    // wall.
    const SoulRect box = arena.deflate(radius);
    if (!entered) {
        // Flies in from outside freely; only its lifetime ends it out there.
        if (box.contains(pos)) {
            entered = true;
        }
        return true;
    }
    // Overshoot is mirrored back inside: with the right limit at 100, an x of 103 becomes 97.
    SoulVec p = pos;
    SoulVec v = vel;
    bool reflected = false;
    if (p.x < box.left) {
        p.x = 2 * box.left - p.x;
        v.x = -v.x;
        reflected = true;
    } else if (p.x > box.right) {
        p.x = 2 * box.right - p.x;
        v.x = -v.x;
        reflected = true;
    }
    if (p.y < box.top) {
        p.y = 2 * box.top - p.y;
        v.y = -v.y;
        reflected = true;
    } else if (p.y > box.bottom) {
        p.y = 2 * box.bottom - p.y;
        v.y = -v.y;
        reflected = true;
    }
    if (reflected) {
        // A corner, both axes at once, is one bounce.
        pos = p;
        vel = v;
        bouncesLeft -= 1;
        // With maxBounces 3 the first three bounces leave 2, 1 and 0, and the fourth ends the
        // bullet; with 0 the first contact does.
        if (bouncesLeft < 0) {
            return false;
        }
    }
    return true;
}

// Each stage includes its start and excludes its end. With a telegraph of 0.8 and an active time
// of 0.35, an elapsed time of 0.8 is already active.
LaserState ActiveLaser::state() const {
    if (elapsed < def.telegraphSec) {
        return LaserState::telegraph;
    }
    if (elapsed < def.telegraphSec + def.activeSec) {
        return LaserState::active;
    }
    return LaserState::done;
}

// Progress restarts from 0 in each stage: with those same times, 0.975 elapsed is halfway through
// the active one.
double ActiveLaser::stateProgress() const {
    const double t = def.telegraphSec;
    const double a = def.activeSec;
    double progress = 1;
    switch (state()) {
    case LaserState::telegraph:
        progress = t > 0 ? elapsed / t : 1;
        break;
    case LaserState::active:
        progress = a > 0 ? (elapsed - t) / a : 1;
        break;
    case LaserState::done:
        progress = 1;
        break;
    }
    return std::clamp(progress, 0.0, 1.0);
}

void SoulShot::reset(int64_t shotDamage, SoulVec start, SoulVec velocity, double shotRadius) {
    launch(start, velocity, shotRadius);
    damage = shotDamage;
    age = 0;
}

bool SoulShot::integrate(const SoulRect& arena, double step) {
    prevPos = pos;
    age += step;
    if (age >= kShotLifetimeSec) {
        return false;
    }
    pos += vel * step;
    return arena.inflate(kShotMargin).contains(pos);
}

void SoulTarget::reset(uint32_t targetColor, int64_t targetContactDamage, int64_t targetHp, SoulVec start,
                       SoulVec velocity, double targetBobAmp, double targetBobHz, double targetRadius) {
    launch(start, velocity, targetRadius);
    // The bob swings around this starting height.
    baseY = start.y;
    contactDamage = targetContactDamage;
    color = targetColor;
    bobAmp = targetBobAmp;
    bobHz = targetBobHz;
    hp = maxHp = targetHp;
    age = 0;
}

bool SoulTarget::integrate(const SoulRect& arena, double step) {
    prevPos = pos;
    age += step;
    const double x = pos.x + vel.x * step;
    double y;
    if (bobAmp > 0) {
        // Bobbing replaces the vertical velocity.
        y = baseY + std::sin(age * bobHz * 2 * std::numbers::pi) * bobAmp;
    } else {
        y = pos.y + vel.y * step;
        baseY = y;
    }
    pos = {x, y};
    return arena.inflate(kTargetMargin).contains(pos);
}

} // namespace zd
