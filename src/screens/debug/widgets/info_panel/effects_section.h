#pragma once

#include "models/card_effect.h"
#include "screens/debug/widgets/info_panel/info_panel_scaling.h"

#include <QString>

#include <optional>
#include <vector>

namespace zd {

class InfoPanelBox;

// A card's effects under the title "Effects:", one bordered box each in the list's order, with
// a heading (the trigger capitalised, then ": " and the action key when there is one) and the
// effect's description. An effect with neither gives an empty box.
class EffectsSection final : public InfoPanelSection {
    Q_OBJECT
public:
    EffectsSection(std::vector<CardEffect> effects, QWidget* parent);

    // The heading line of an effect; none when both its trigger and its action key are empty.
    static std::optional<QString> effectHeading(const CardEffect& effect);

    const std::vector<InfoPanelBox*>& effectBoxes() const { return m_boxes; }

protected:
    void build() override;

private:
    std::vector<CardEffect> m_effects;
    std::vector<InfoPanelBox*> m_boxes;
};

} // namespace zd
