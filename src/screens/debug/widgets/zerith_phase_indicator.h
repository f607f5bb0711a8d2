#pragma once

#include "widgets/animation_clock.h"
#include "widgets/kept_frame.h"

#include <QColor>
#include <QString>
#include <QWidget>

#include <optional>

namespace zd {

// The full-width Sun or Moon strip of the status panel: a sun and "SUN" on amber, or a crescent
// and "MOON" on deep indigo. It is long lived: the status panel hands it the half of the cycle
// on every rebuild, and when the half changes the strip lights up and fades back over 600 ms.
// The first inputs only record the half; the same half again changes nothing.
class ZerithPhaseIndicator : public QWidget {
    Q_OBJECT
public:
    static constexpr int kFlashMs = 600;

    struct Look {
        QColor accent;
        QColor base;
        QString symbol;
        QString label;
    };
    static Look lookFor(bool isSunPhase);

    // Sizes at a scale: each its base × scale within its bounds.
    struct Metrics {
        double paddingX, paddingY, symbolSize, gap, labelSize, letterSpacing, symbolBlur, labelBlur;
    };
    static Metrics metricsFor(double scale);

    explicit ZerithPhaseIndicator(QWidget* parent = nullptr);

    void setInputs(bool isSunPhase, double scale);

    bool isSunPhase() const { return m_isSunPhase; }
    double scale() const { return m_scale; }
    const AnimationClock& flashController() const { return m_flashController; }
    // The eased flash value, 0 to 1.
    double flashValue() const;
    // How strongly the accent colour lies over the strip now: 0.7 as the flash starts, fading to
    // nothing at its end; 0 without a flash.
    double flashOpacity() const;

    // The strip's height at a scale.
    static int heightFor(double scale);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void paintStrip(QPainter& painter) const;

    std::optional<bool> m_lastSeen;
    bool m_isSunPhase = true;
    double m_scale = 1.0;
    AnimationClock m_flashController;
    KeptFrame m_kept;
};

} // namespace zd
