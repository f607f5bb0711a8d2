#pragma once

#include "models/card_model.h"
#include "widgets/animation_clock.h"
#include "widgets/shadow_paint.h"

#include <QColor>
#include <QString>
#include <QWidget>

#include <optional>

namespace zd {

// A side's relic as a one-line amber badge under its portrait: a sparkle and the relic's name,
// with its description in the tooltip. While the match shows the relic activation the badge
// flashes once (400 ms) and breathes (800 ms each way) until the activation ends. It is long
// lived: the player card hands it new inputs on every rebuild, and only a change of the
// activation flag starts or stops its clocks.
class AnimatedRelicIndicator : public QWidget {
    Q_OBJECT
public:
    enum class LookKind { flashing, pulsing, idle };

    // How the badge is drawn at one moment.
    struct Look {
        LookKind kind = LookKind::idle;
        QColor fill;
        QColor border;
        double borderWidth = 0.5;
        QColor text;
        QColor icon;
        std::optional<BoxShadow> glow;
        double scale = 1.0;
    };

    static constexpr int kPulseMs = 800;
    static constexpr int kFlashMs = 400;

    AnimatedRelicIndicator(CardModelPtr relicCard, bool isActivating, QWidget* parent = nullptr);

    // The inputs of a rebuild. Turning the flag on starts the activation, turning it off stops
    // it; the same flag again changes nothing.
    void setInputs(CardModelPtr relicCard, bool isActivating);

    const CardModelPtr& relicCard() const { return m_relicCard; }
    bool isActivating() const { return m_isActivating; }
    const AnimationClock& pulseController() const { return m_pulseController; }
    const AnimationClock& flashController() const { return m_flashController; }

    // The look for the clocks' values now.
    Look look() const;
    // The relic's name, then ": " and its description when it has one.
    static QString tooltipFor(const CardModel& relic);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void startActivation();
    void stopActivation();
    QFont nameFont() const;

    // The values the two clocks drive.
    double glowValue() const;
    double scaleValue() const;
    double flashBorderWidth() const;
    QColor flashFill() const;
    QColor flashBorder() const;
    QColor flashText() const;

    CardModelPtr m_relicCard;
    bool m_isActivating = false;
    AnimationClock m_pulseController;
    AnimationClock m_flashController;
};

} // namespace zd
