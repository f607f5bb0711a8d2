#pragma once

#include "models/card_model.h"

#include <QRgb>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <utility>

class QHBoxLayout;
class QLabel;

namespace zd {
class PanelElidedLabel;
}

namespace zd {

// The row of one champion candidate: its suit symbol, its name (or rank and suit when it is named
// after them) in the suit colour with the grey rest, the View chip, then the hit points and speed
// when the card has stats.
class HeroDropdownItem : public QWidget {
    Q_OBJECT
public:
    HeroDropdownItem(const CardModelPtr& card, std::function<void()> onPreview, QWidget* parent = nullptr);

    PanelElidedLabel* primaryLabel() const { return m_primary; }
    QLabel* secondaryLabel() const { return m_secondary; }
    QLabel* suitLabel() const { return m_suit; }
    // The figures beside the heart and the speed icon; nullptr without stats.
    QLabel* hpLabel() const { return m_hp; }
    QLabel* statLabel() const { return m_stat; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* m_chip = nullptr;
    QWidget* m_stats = nullptr;
    QLabel* m_suit = nullptr;
    PanelElidedLabel* m_primary = nullptr;
    QLabel* m_secondary = nullptr;
    QLabel* m_hp = nullptr;
    QLabel* m_stat = nullptr;
};

// Shared by the champion and castle rows: the heart with the hit points and a second icon with
// its figure, in a box appended to row; answers the box and the two figure labels.
struct CandidateStats {
    QWidget* box = nullptr;
    QLabel* hp = nullptr;
    QLabel* figure = nullptr;
};
CandidateStats addCandidateStats(QHBoxLayout* row, QWidget* parent, int64_t hp, char16_t icon, QRgb iconColor,
                                 int64_t figure);

// Where a candidate row is narrower than its contents (the closed field of a narrow panel), the
// figures give way first, then the View chip, so the name stays readable.
void fitCandidateRow(int width, int textWidth, QWidget* chip, QWidget* stats);

} // namespace zd
