#include "screens/debug/widgets/unit_movement_animator.h"

#include "animation/animation_config.h"
#include "game/core/models/unit_on_board.h"
#include "game/engine/game_manager.h"
#include "game/game_state.h"
#include "game/pathfinding/pathfinder.h"
#include "platform/async.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace zd {

UnitMovementAnimator::UnitMovementAnimator(GameManager& gameManager, int framesPerStep, PositionUpdate onPositionUpdate,
                                           Repaint onRepaint, Completion onComplete)
    : m_gameManager(gameManager), m_framesPerStep(std::max(1, framesPerStep)),
      m_onPositionUpdate(std::move(onPositionUpdate)), m_onRepaint(std::move(onRepaint)),
      m_onComplete(std::move(onComplete)) {}

UnitMovementAnimator::~UnitMovementAnimator() = default;

int64_t UnitMovementAnimator::stepDuration() const { return AnimationConfig::instance().movementStepDuration(); }

int64_t UnitMovementAnimator::frameDuration() const {
    const int64_t step = stepDuration();
    const auto frame = static_cast<int64_t>(std::llround(static_cast<double>(step) / m_framesPerStep));
    return std::clamp<int64_t>(frame, 8, std::max<int64_t>(8, step));
}

namespace {

// Whether the unit, on the board with its move still to make, has the target within its reach as
// the move itself is held to it (the plain search of every cell within the unit's effective move,
// kept by the state's cache). The route the game manager would find to such a cell, the cheapest
// one, is then no longer than the unit's move: a walk nobody sees needs no more than that.
bool reachesThisMove(const GameManager& manager, const UnitOnBoard& unit, const Position& target) {
    const GameState* state = manager.gameState.get();
    if (state == nullptr || unit.currentHp < 1 || !unit.canMove()) {
        return false;
    }
    // The registered unit itself, not a stale copy of it.
    const std::shared_ptr<UnitOnBoard>* registered = state->unitsById.get(unit.instanceId);
    if (registered == nullptr || registered->get() != &unit) {
        return false;
    }
    return Pathfinder(*state).reachable(unit)->contains(target);
}

} // namespace

void UnitMovementAnimator::startMovement(UnitPtr unit, Position target) {
    const auto refuse = [this](const char* reason) {
        if (m_onComplete) {
            m_onComplete(false, std::string(reason), nullptr, std::nullopt);
        }
    };
    if (m_busy) {
        refuse("Another movement is in progress");
        return;
    }
    if (!m_shown && unit && reachesThisMove(m_gameManager, *unit, target)) {
        // Only the walk's ends are ever used when it is not drawn: no route is spelled out. A
        // target out of reach still asks for the route below, for the refusal it gives.
        m_busy = true;
        m_path = {unit->position, target};
        m_unit = std::move(unit);
        m_stepIndex = 0;
        m_frameIndex = 0;
        m_current = VisualPosition::fromPosition(m_path.front());
        m_frameTimer.renew();
        detach(_armJumpToEnd(m_frameTimer.guard()), "movementJump");
        return;
    }
    const std::optional<PathResult> route = unit ? m_gameManager.getPathTo(unit, target) : std::nullopt;
    if (!route || !route->found || route->path.empty()) {
        refuse("No valid path to target");
        return;
    }
    if (route->cost > unit->effectiveMoveWithItems()) {
        refuse("Target is out of range");
        return;
    }
    m_busy = true;
    m_unit = std::move(unit);
    m_path = route->path;
    m_stepIndex = 0;
    m_frameIndex = 0;
    m_current = VisualPosition::fromPosition(m_path.front());
    if (!m_shown) {
        m_frameTimer.renew();
        detach(_armJumpToEnd(m_frameTimer.guard()), "movementJump");
        return;
    }
    if (m_onPositionUpdate) {
        m_onPositionUpdate(*m_current);
    }
    if (m_onRepaint) {
        m_onRepaint();
    }
    _animateNextFrame();
}

void UnitMovementAnimator::_animateNextFrame() {
    if (!m_busy || m_path.empty() || !m_unit) {
        cleanup();
        return;
    }
    ++m_frameIndex;
    if (m_frameIndex >= m_framesPerStep) {
        ++m_stepIndex;
        m_frameIndex = 0;
        if (m_stepIndex >= m_path.size()) {
            _completeMovement();
            return;
        }
    }
    const bool beforeLastCell = m_stepIndex + 1 < m_path.size();
    // On the last cell only its first frame moves the unit; the others hold it there.
    if (beforeLastCell || m_frameIndex == 0) {
        const Position& from = m_path[m_stepIndex];
        const Position& to = beforeLastCell ? m_path[m_stepIndex + 1] : from;
        m_current = VisualPosition::lerp(VisualPosition::fromPosition(from), VisualPosition::fromPosition(to),
                                         static_cast<double>(m_frameIndex) / m_framesPerStep);
        if (m_onPositionUpdate) {
            m_onPositionUpdate(*m_current);
        }
        if (m_onRepaint) {
            m_onRepaint();
        }
    }
    m_frameTimer.renew();
    detach(_armFrameTimer(m_frameTimer.guard()), "movementFrame");
}

QCoro::Task<void> UnitMovementAnimator::_armFrameTimer(LifeGuard walk) {
    co_await pause(frameDuration(), walk);
    if (!walk) {
        co_return;
    }
    _animateNextFrame();
}

QCoro::Task<void> UnitMovementAnimator::_armJumpToEnd(LifeGuard walk) {
    co_await pause(frameDuration(), walk);
    if (!walk) {
        co_return;
    }
    if (!m_busy || m_path.empty() || !m_unit) {
        cleanup();
        co_return;
    }
    _completeMovement();
}

void UnitMovementAnimator::_completeMovement() {
    if (!m_unit || m_path.empty()) {
        cleanup();
        if (m_onComplete) {
            m_onComplete(false, std::string("Invalid state"), nullptr, std::nullopt);
        }
        return;
    }
    const Position last = m_path.back();
    m_current = VisualPosition::fromPosition(last);
    if (m_onPositionUpdate) {
        m_onPositionUpdate(*m_current);
    }
    if (m_onRepaint) {
        m_onRepaint();
    }
    UnitPtr unit = m_unit;
    const std::optional<std::string> refusal = m_gameManager.moveUnit(unit, last);
    // Idle again before the outcome is reported, so the callback may start the next walk.
    cleanup();
    if (m_onComplete) {
        m_onComplete(!refusal, refusal, unit, last);
    }
}

void UnitMovementAnimator::cleanup() {
    // Ends the armed frame timer's life: its pause ends and it touches nothing more.
    m_frameTimer.renew();
    m_busy = false;
    m_unit.reset();
    m_path.clear();
    m_stepIndex = 0;
    m_frameIndex = 0;
    m_current.reset();
}

} // namespace zd
