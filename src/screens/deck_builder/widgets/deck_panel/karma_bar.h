#pragma once

#include "screens/deck_builder/models/deck_draft.h"

#include <QWidget>

#include <array>
#include <cstdint>

class QLabel;

namespace zd {

// One entry of the karma legend: a 10 × 10 swatch and count + " (" + percent + "%)".
class KarmaLegendItem : public QWidget {
    Q_OBJECT
public:
    KarmaLegendItem(QRgb color, QWidget* parent = nullptr);
    void setCount(int64_t count, int64_t total);
    QString text() const;

private:
    QLabel* m_text = nullptr;
};

// "Karma Balance": a 16-px bar with rounded ends split into the white (amber), black (purple) and
// neutral (grey) copies, zero segments left out, then the legend of the three. The percentages are
// of the draft's whole total, so copies of other karma words lower them.
class KarmaBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kBarHeight = 16;
    static constexpr QRgb kWhite = 0xFFFFC107;
    static constexpr QRgb kBlack = 0xFF9C27B0;
    static constexpr QRgb kNeutral = 0xFF9E9E9E;

    explicit KarmaBar(QWidget* parent = nullptr);

    void setDistribution(const DeckCountMap& karma, int64_t total);
    KarmaLegendItem* legendItem(int index) const { return m_legend[index]; }
    // The bar, in the widget's coordinates.
    QRect barRect() const;
    // The white, black and neutral counts drawn.
    const std::array<int64_t, 3>& counts() const { return m_counts; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::array<int64_t, 3> m_counts{};
    std::array<KarmaLegendItem*, 3> m_legend{};
};

} // namespace zd
