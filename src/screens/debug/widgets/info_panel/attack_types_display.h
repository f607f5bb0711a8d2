#pragma once

#include "models/card_stats.h"
#include "screens/debug/widgets/info_panel/info_panel_scaling.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zd {

class InfoPanelIcon;
class InfoPanelLabel;
class UnitOnBoard;

// One entry of the attack list: a damage type with its attack value and range, and whether it
// is the type the unit strikes back with.
struct AttackTypeEntry {
    std::string manifest;
    int64_t attack = 0;
    int64_t range = 1;
    bool retaliates = false;
    bool operator==(const AttackTypeEntry&) const = default;
};

// The attacks a unit (or a unit card) can make, under a crosshair and "Attacks:": for each
// damage type "Fire (3⚔ Range 2)" in orange, the retaliation type carrying a cyan shield
// whose tooltip reads "Auto-retaliate". With a unit the values are the unit's current ones and
// the ranges its card's; without one, the card's values. A type with no attack settings has
// range 1.
class AttackTypesDisplay final : public InfoPanelSection {
    Q_OBJECT
public:
    AttackTypesDisplay(std::vector<std::string> manifests, const UnitOnBoard* unit, std::optional<CardStats> stats,
                       QWidget* parent);

    static constexpr const char* kRetaliateTooltip = "Auto-retaliate";

    // The entries for the inputs, in list order.
    static std::vector<AttackTypeEntry> entriesFor(const std::vector<std::string>& manifests, const UnitOnBoard* unit,
                                                   const std::optional<CardStats>& stats);
    // The texts of an entry read together ("Fire (3⚔ Range 2)"); the retaliation type's shield
    // stands between the blank after its range and the closing parenthesis.
    static QString entryText(const AttackTypeEntry& entry);

    const std::vector<AttackTypeEntry>& entries() const { return m_entries; }
    InfoPanelIcon* headingIcon() const { return m_headingIcon; }
    // The first text of each entry (up to the shield for the retaliation type).
    const std::vector<InfoPanelLabel*>& entryLabels() const { return m_labels; }
    // The shield of the retaliation type; null when no entry retaliates.
    InfoPanelIcon* retaliateMark() const { return m_shield; }

protected:
    void build() override;

private:
    std::vector<AttackTypeEntry> m_entries;
    InfoPanelIcon* m_headingIcon = nullptr;
    std::vector<InfoPanelLabel*> m_labels;
    InfoPanelIcon* m_shield = nullptr;
};

} // namespace zd
