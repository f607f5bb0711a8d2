#pragma once

// The card the world map shows after a duel that did not end in the champion's death: over black
// at 70 %, a centred card with a trophy or a sad face, "VICTORY" or "DEFEAT", the experience
// gained, a level-up badge when the duel raised the level, the spoils, the duel level with its
// progress bar and a Continue button, the only way out (presses beside the card and keys do
// nothing). Loot labels come from data files and are shown as plain text.

#include "screens/world/world_duel.h"

#include <QColor>
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <vector>

class QLabel;
class QPushButton;

namespace zd {

// The duel level's bar: a rounded track with the filled share from the left.
class WorldDuelProgressBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 8;
    static constexpr double kRadius = 6;

    explicit WorldDuelProgressBar(double progress, QWidget* parent = nullptr);
    // 0 to 1.
    double progress() const { return m_progress; }
    QSize sizeHint() const override { return {120, kHeight}; }
    QSize minimumSizeHint() const override { return {24, kHeight}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double m_progress;
};

class WorldDuelResultOverlay : public QWidget {
    Q_OBJECT
public:
    static constexpr int kCardWidth = 360;
    static constexpr int kMargin = 24;
    static constexpr int kPadX = 24;
    static constexpr int kPadTop = 22;
    static constexpr int kPadBottom = 18;
    static constexpr double kRadius = 18;
    static constexpr double kBorderWidth = 1.6;
    static constexpr QRgb kCardFill = 0xFF161320;
    static constexpr double kDimOpacity = 0.7;
    // The card-back symbol shown for a loot line without a picture (cards).
    static constexpr const char* kCardBackSymbol = "🂠";

    struct Inputs {
        DuelResult result;
        int64_t level = 1;
        int64_t exp = 0;
        int64_t expToNext = 0;
        std::function<void()> onContinue;
    };

    WorldDuelResultOverlay(DuelResult result, int64_t level, int64_t exp, int64_t expToNext,
                           std::function<void()> onContinue, QWidget* parent = nullptr);
    // A rebuild's inputs: the card is made again only when what it shows changed.
    void setInputs(DuelResult result, int64_t level, int64_t exp, int64_t expToNext, std::function<void()> onContinue);

    // exp / expToNext within 0 to 1; 0 when expToNext is not above 0.
    static double barProgress(int64_t exp, int64_t expToNext);
    // Light green accent on a victory, red accent on a defeat.
    static QColor accentFor(bool victory);

    const Inputs& inputs() const { return m_inputs; }
    QColor accent() const { return accentFor(m_inputs.result.victory); }
    // The card in the overlay's coordinates.
    QRect cardRect() const;
    QWidget* card() const { return m_card; }
    QLabel* iconLabel() const { return m_icon; }
    QLabel* titleLabel() const { return m_title; }
    QLabel* expLabel() const { return m_expLine; }
    // None without a level-up.
    QLabel* badgeLabel() const { return m_badge; }
    // None without spoils.
    QLabel* spoilsHeading() const { return m_spoils; }
    // Each loot line's picture, label and multiplier (none for a count of 1).
    struct LootLine {
        QLabel* icon = nullptr;
        QLabel* label = nullptr;
        QLabel* count = nullptr;
    };
    const std::vector<LootLine>& lootLines() const { return m_lootLines; }
    QLabel* levelLabel() const { return m_levelLabel; }
    QLabel* progressLabel() const { return m_progressLabel; }
    WorldDuelProgressBar* progressBar() const { return m_bar; }
    QPushButton* continueButton() const { return m_continue; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void buildCard();
    void placeCard();

    Inputs m_inputs;
    QPointer<QWidget> m_card;
    QLabel* m_icon = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_expLine = nullptr;
    QLabel* m_badge = nullptr;
    QLabel* m_spoils = nullptr;
    std::vector<LootLine> m_lootLines;
    QLabel* m_levelLabel = nullptr;
    QLabel* m_progressLabel = nullptr;
    WorldDuelProgressBar* m_bar = nullptr;
    QPushButton* m_continue = nullptr;
};

} // namespace zd
