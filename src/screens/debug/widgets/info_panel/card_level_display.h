#pragma once

#include "models/card_stats.h"
#include "screens/debug/widgets/info_panel/info_panel_scaling.h"

#include <QColor>

#include <cstdint>

namespace zd {

class InfoPanelBox;
class InfoPanelIcon;
class InfoPanelLabel;

// A unit card's level before it is on the board, in a small centred box: a hero reads
// "Starting Level: " and its level in amber with a "Max: 5" chip, any other unit "Level: " and
// its level in teal. A card without a level counts as level 1.
class CardLevelDisplay final : public InfoPanelSection {
    Q_OBJECT
public:
    CardLevelDisplay(CardStats stats, QWidget* parent);

    int64_t level() const { return m_stats.level.value_or(1); }
    bool isHero() const { return m_stats.isHeroUnit; }
    QColor color() const;
    InfoPanelBox* box() const { return m_box; }
    InfoPanelIcon* icon() const { return m_icon; }
    InfoPanelLabel* levelLabel() const { return m_label; }
    // The "Max: 5" chip of a hero; null for other units.
    InfoPanelBox* maxChip() const { return m_chip; }
    InfoPanelLabel* maxLabel() const { return m_maxLabel; }

protected:
    void build() override;

private:
    CardStats m_stats;
    InfoPanelBox* m_box = nullptr;
    InfoPanelIcon* m_icon = nullptr;
    InfoPanelLabel* m_label = nullptr;
    InfoPanelBox* m_chip = nullptr;
    InfoPanelLabel* m_maxLabel = nullptr;
};

} // namespace zd
