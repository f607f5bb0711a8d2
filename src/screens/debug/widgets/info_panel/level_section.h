#pragma once

#include "screens/debug/widgets/info_panel/info_panel_scaling.h"

#include <QColor>

#include <cstdint>

namespace zd {

class InfoPanelLabel;
class UnitOnBoard;

// The experience line of a hero that can still rise: "EXP" and "E / N", and a bar filled by the
// share of the total experience that the next level needs.
class ExpBar final : public InfoPanelSection {
    Q_OBJECT
public:
    ExpBar(const UnitOnBoard& unit, QColor color, QWidget* parent);
    ExpBar(int64_t exp, int64_t expForNextLevel, QColor color, QWidget* parent);

    // exp / next clamped to 0..1; a full bar when next is below 1.
    static double fillFraction(int64_t exp, int64_t next);

    double fraction() const { return fillFraction(m_exp, m_next); }
    InfoPanelLabel* expLabel() const { return m_expLabel; }
    InfoPanelLabel* amountLabel() const { return m_amountLabel; }
    // The bar's rectangle in the section's coordinates.
    QRect barRect() const;

protected:
    void build() override;

private:
    class Bar;

    int64_t m_exp;
    int64_t m_next;
    QColor m_color;
    InfoPanelLabel* m_expLabel = nullptr;
    InfoPanelLabel* m_amountLabel = nullptr;
    QWidget* m_bar = nullptr;
};

// A unit's level in a box of its colour (amber for a hero, teal otherwise), and for a hero
// below level 5 the experience bar towards the next level. A unit whose card has no stats
// shows nothing.
class LevelSection final : public InfoPanelSection {
    Q_OBJECT
public:
    LevelSection(const UnitOnBoard& unit, QWidget* parent);

    bool showsNothing() const { return !m_hasStats; }
    bool isHero() const { return m_isHero; }
    int64_t level() const { return m_level; }
    QColor color() const;
    InfoPanelLabel* levelLabel() const { return m_levelLabel; }
    // "Max: 5" of a hero; null otherwise.
    InfoPanelLabel* maxLabel() const { return m_maxLabel; }
    // The bar of a hero below level 5; null otherwise.
    ExpBar* expBar() const { return m_expBar; }

protected:
    void build() override;

private:
    bool m_hasStats;
    bool m_isHero;
    int64_t m_level;
    int64_t m_exp;
    int64_t m_next;
    InfoPanelLabel* m_levelLabel = nullptr;
    InfoPanelLabel* m_maxLabel = nullptr;
    ExpBar* m_expBar = nullptr;
};

} // namespace zd
