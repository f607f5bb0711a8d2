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

// What the champion and castle rows share: the suit symbol first, then the row's own texts, the
// View chip, and the hit points with a second figure when the card has stats. Where the row is
// narrower than its texts (textWidth), the figures give way first, then the chip.
class CandidateDropdownItem : public QWidget {
    Q_OBJECT
public:
    QLabel* suitLabel() const { return m_suit; }
    // The figures beside the heart and the second icon; nullptr without stats.
    QLabel* hpLabel() const { return m_hp; }

protected:
    // Names the row for the card and begins it with the suit symbol.
    CandidateDropdownItem(const CardModelPtr& card, const QString& objectName, QWidget* parent);
    // Ends the row: the chip previewing the card, then its figures when it has stats.
    void finishRow(const CardModelPtr& card, std::function<void()> onPreview, char16_t icon, QRgb iconColor,
                   int64_t figure);
    virtual int textWidth() const = 0;
    void resizeEvent(QResizeEvent* event) override;

    QHBoxLayout* m_row = nullptr;
    QRgb m_suitColour = 0;
    QLabel* m_suit = nullptr;
    QLabel* m_figure = nullptr;

private:
    QWidget* m_chip = nullptr;
    QWidget* m_stats = nullptr;
    QLabel* m_hp = nullptr;
};

// The row of one champion candidate: its suit symbol, its name (or rank and suit when it is named
// after them) in the suit colour with the grey rest, the View chip, then the hit points and speed
// when the card has stats.
class HeroDropdownItem : public CandidateDropdownItem {
    Q_OBJECT
public:
    HeroDropdownItem(const CardModelPtr& card, std::function<void()> onPreview, QWidget* parent = nullptr);

    PanelElidedLabel* primaryLabel() const { return m_primary; }
    QLabel* secondaryLabel() const { return m_secondary; }
    // The figure beside the speed icon; nullptr without stats.
    QLabel* statLabel() const { return m_figure; }

protected:
    int textWidth() const override;

private:
    PanelElidedLabel* m_primary = nullptr;
    QLabel* m_secondary = nullptr;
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
