#pragma once

#include "game/core/models/buff_debuff_instance.h"
#include "screens/debug/widgets/info_panel/info_panel_scaling.h"

#include <QString>

#include <vector>

namespace zd {

class InfoPanelLabel;
class UnitOnBoard;

// What auras do to a unit, under "AURA EFFECTS" with the count: first a plain chip for an
// aura heal or damage-reduction bonus that no aura buff of that name shows ("+2 HP/turn",
// "-1 DMG taken"), then a chip for each aura buff and each aura debuff. Nothing takes no room.
class AuraEffectsSection final : public InfoPanelSection {
    Q_OBJECT
public:
    AuraEffectsSection(const UnitOnBoard& unit, QWidget* parent);

    bool showsNothing() const { return m_chips.empty(); }
    // The chips in order.
    const std::vector<QWidget*>& chips() const { return m_chips; }
    InfoPanelLabel* titleLabel() const { return m_title; }
    InfoPanelLabel* countLabel() const { return m_count; }

protected:
    void build() override;

private:
    std::vector<BuffDebuffInstance> m_auraBuffs;
    std::vector<BuffDebuffInstance> m_auraDebuffs;
    std::vector<QString> m_plainLabels;
    std::vector<QWidget*> m_chips;
    InfoPanelLabel* m_title = nullptr;
    InfoPanelLabel* m_count = nullptr;
};

} // namespace zd
