#pragma once

#include "game/core/models/position.h"
#include "platform/lifetime.h"
#include "screens/debug/widgets/visual_position.h"

#include <QCoroTask>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zd {

class GameManager;
class UnitOnBoard;

// Walks one unit along its path, cell by cell, before the move is committed to the game. Every
// frame it reports the unit's fractional board position; at the end of the walk it asks the
// game manager to move the unit and reports the outcome through the completion callback, never
// as an error. One walk at a time. Frames wait through pause(), so the walk follows the time
// scale: at scale 0 it still reports every frame, each on a later event-loop step.
//
// Holds no widget: the match controller owns it and the board draws the positions it reports.
class UnitMovementAnimator {
public:
    using UnitPtr = std::shared_ptr<UnitOnBoard>;
    using PositionUpdate = std::function<void(const VisualPosition&)>;
    using Repaint = std::function<void()>;
    // Success, the refusal text, the unit and the target; refusals before a walk carry neither.
    using Completion =
        std::function<void(bool, const std::optional<std::string>&, const UnitPtr&, const std::optional<Position>&)>;

    static constexpr int kDefaultFramesPerStep = 8;

    UnitMovementAnimator(GameManager& gameManager, int framesPerStep, PositionUpdate onPositionUpdate,
                         Repaint onRepaint, Completion onComplete);
    ~UnitMovementAnimator();
    UnitMovementAnimator(const UnitMovementAnimator&) = delete;
    UnitMovementAnimator& operator=(const UnitMovementAnimator&) = delete;

    // A walk nobody sees (a headless match) jumps to its last cell in one step: one pause, then
    // the same final position, move and outcome as the last frame of a shown walk.
    void setShown(bool shown) { m_shown = shown; }
    bool isShown() const { return m_shown; }

    bool isAnimating() const { return m_busy; }
    // The unit walking now, or null.
    const UnitPtr& animatingUnit() const { return m_unit; }
    const std::optional<VisualPosition>& currentPosition() const { return m_current; }

    // Starts a walk, or refuses it through the completion callback at once ("Another movement is
    // in progress", "No valid path to target", "Target is out of range"), leaving a walk in
    // progress untouched.
    void startMovement(UnitPtr unit, Position target);
    // Stops the frames and forgets the walk; the controller calls it when it is disposed.
    void cleanup();

    // One tile step: the movement step duration of the animation settings.
    int64_t stepDuration() const;
    // The step divided into the frames of a step, within 8 ms and the step.
    int64_t frameDuration() const;

private:
    void _animateNextFrame();
    void _completeMovement();
    // The one step of a walk nobody sees: completes it after one pause, unless it has ended.
    QCoro::Task<void> _armJumpToEnd(LifeGuard walk);
    // The frame timer: runs the next frame after one frame duration, unless the walk has ended.
    QCoro::Task<void> _armFrameTimer(LifeGuard walk);

    GameManager& m_gameManager;
    const int m_framesPerStep;
    PositionUpdate m_onPositionUpdate;
    Repaint m_onRepaint;
    Completion m_onComplete;

    bool m_shown = true;
    bool m_busy = false;
    UnitPtr m_unit;
    std::vector<Position> m_path;
    std::size_t m_stepIndex = 0;
    int m_frameIndex = 0;
    std::optional<VisualPosition> m_current;
    // The life of the armed frame timer; renewing it cancels the timer.
    Lifetime m_frameTimer;
};

} // namespace zd
