#pragma once

#include "screens/deck_builder/models/deck_draft.h"
#include "widgets/animation_clock.h"

#include <QWidget>

#include <array>

namespace zd {

// "Cost Curve": six columns for the costs 0 to 5+, each a bar of count / max × 55 px in the
// bucket's colour with its count above (when above 0) and its label below. A change of a bar's
// height runs over 300 ms on the frame ticker.
class CostCurve : public QWidget {
    Q_OBJECT
public:
    static constexpr int kChartHeight = 90;
    static constexpr int kTitleHeight = 20;

    explicit CostCurve(QWidget* parent = nullptr, Ticker& ticker = Ticker::instance());

    void setCurve(const DeckCostCurve& curve);
    const DeckCostCurve& curve() const { return m_curve; }
    // The height a bucket's bar aims for, and the height it shows now.
    double targetHeight(int bucket) const { return m_to[static_cast<size_t>(bucket)]; }
    double shownHeight(int bucket) const;
    bool isAnimating() const { return m_clock.isAnimating(); }

    static QRgb getCostColor(int bucket);

    QSize sizeHint() const override { return {300, kTitleHeight + kChartHeight}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    DeckCostCurve m_curve{};
    std::array<double, 6> m_from{};
    std::array<double, 6> m_to{};
    AnimationClock m_clock;
    bool m_hasCurve = false;
};

} // namespace zd
