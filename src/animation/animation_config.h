#pragma once

#include <QObject>

#include <cstdint>
#include <string>

namespace zd {

// The one animation speed of the program: a multiplier on every presentation wait (0.5 plays
// twice as fast, 2.0 twice as slow). Every pause of the presentation and of the computer
// opponent is the base time multiplied by it (getScaledDuration); nothing divides by it. It is
// not saved: each run starts at 1.0.
class AnimationConfig : public QObject {
    Q_OBJECT

public:
    static constexpr double kMinMultiplier = 0.0625;
    static constexpr double kMaxMultiplier = 2.0;

    static AnimationConfig& instance();
    // Back to 1.0 without notifying (tests).
    static void resetForTests();

    double speedMultiplier() const { return m_speedMultiplier; }
    // Clamped to kMinMultiplier .. kMaxMultiplier; notifies only when the stored value changes.
    void setSpeedMultiplier(double value);

    // ms × the multiplier, to the nearest millisecond (halves away from zero).
    int64_t getScaledDuration(int64_t ms) const;
    // How long a card activation stays on screen.
    int64_t activationDisplayDuration() const { return getScaledDuration(3000); }
    // One tile step of a moving unit.
    int64_t movementStepDuration() const { return getScaledDuration(200); }
    int64_t phaseAnnouncementDuration() const { return getScaledDuration(1200); }
    // "Normal", "2x Fast", "0.67x Slow", ... for the current multiplier.
    std::string speedLabel() const;

signals:
    void changed();

private:
    AnimationConfig() = default;

    double m_speedMultiplier = 1.0;
};

} // namespace zd
