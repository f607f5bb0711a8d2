#pragma once

#include "models/card_stats.h"
#include "screens/debug/widgets/info_panel/info_panel_scaling.h"
#include "screens/debug/widgets/info_panel/stat_modification.h"

#include <QColor>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace zd {

class InfoPanelIcon;
class InfoPanelLabel;
class UnitOnBoard;

// One statistic of the core row: the value in bold over its label, both in the badge colour,
// or, when the value stands above or below its base, in green with an up arrow or red with a
// down arrow.
class StatBadgeWithModifier final : public InfoPanelSection {
    Q_OBJECT
public:
    StatBadgeWithModifier(QString label, QString text, QColor badgeColor, std::optional<int64_t> currentValue,
                          std::optional<int64_t> baseValue, bool skipComparison, QWidget* parent);

    const QString& label() const { return m_label; }
    StatModification standing() const { return m_standing; }
    // The colour of the value, the arrow and the label.
    QColor color() const;
    // The arrow; null for an unchanged value.
    InfoPanelIcon* arrow() const { return m_arrow; }
    InfoPanelLabel* valueLabel() const { return m_value; }
    InfoPanelLabel* nameLabel() const { return m_name; }

protected:
    void build() override;

private:
    QString m_label;
    QString m_text;
    QColor m_badgeColor;
    StatModification m_standing;
    InfoPanelIcon* m_arrow = nullptr;
    InfoPanelLabel* m_value = nullptr;
    InfoPanelLabel* m_name = nullptr;
};

// The four texts of the core row, already formatted by the caller.
struct CoreStatsTexts {
    QString hp;
    QString speed;
    QString move;
    QString vision;
};

// A dark box with one row of equally wide badges: HP, SPD, MOV and VIS, and MANA for a unit
// that has mana capacity. With a unit, speed, move and vision are compared with the card's
// values (vision with 5 when the card sets none); hit points and mana never are. Without a
// unit nothing is compared and no MANA badge is shown.
class CoreStatsRow final : public InfoPanelSection {
    Q_OBJECT
public:
    CoreStatsRow(CoreStatsTexts texts, std::optional<CardStats> stats, const UnitOnBoard* unit, QWidget* parent);

    const std::vector<StatBadgeWithModifier*>& badges() const { return m_badges; }
    // The badge with that label, or null.
    StatBadgeWithModifier* badge(const QString& label) const;

protected:
    void build() override;

private:
    struct BadgeInput {
        QString label;
        QString text;
        QRgb color;
        std::optional<int64_t> current;
        std::optional<int64_t> base;
        bool skip;
    };

    std::vector<BadgeInput> m_inputs;
    std::vector<StatBadgeWithModifier*> m_badges;
};

} // namespace zd
