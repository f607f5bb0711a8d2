#pragma once

#include "widgets/ticker.h"

#include <QColor>
#include <QWidget>

namespace zd {

// The one circular progress spinner of the screens: an arc that turns and breathes around a
// faint track, driven by the frame ticker while it is shown (a hidden spinner costs nothing).
// The size is the diameter; the stroke is the arc's width.
class ProgressSpinner : public QWidget {
    Q_OBJECT
public:
    // One turn of the arc, and one grow-and-shrink of its length.
    static constexpr int kTurnMs = 1400;

    explicit ProgressSpinner(int diameter = 36, double stroke = 4.0, QColor color = QColor(0xFF7E57C2),
                             QWidget* parent = nullptr, Ticker& ticker = Ticker::instance());

    void setColor(const QColor& color);
    QColor color() const { return m_color; }
    int diameter() const { return m_diameter; }
    double stroke() const { return m_stroke; }
    bool isSpinning() const { return m_subscription.active(); }
    // The arc's start angle and its length in degrees now.
    double startAngle() const;
    double sweepAngle() const;

    QSize sizeHint() const override { return {m_diameter, m_diameter}; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void onFrame(int64_t frameTimeUs);

    int m_diameter;
    double m_stroke;
    QColor m_color;
    Ticker& m_ticker;
    Ticker::Subscription m_subscription;
    int64_t m_startUs = -1;
    int64_t m_elapsedUs = 0;
};

} // namespace zd
