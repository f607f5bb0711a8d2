#pragma once

#include "models/card_model.h"
#include "screens/debug/widgets/info_panel/info_panel_scaling.h"

#include <QColor>
#include <QString>

#include <optional>
#include <string>

namespace zd {

class InfoPanelBox;
class InfoPanelIcon;
class InfoPanelLabel;

// The extra price of casting a card, in a small centred box tinted by the kind of cost: an
// icon and "CAST COST" over the cost's own wording ("Pay 3 HP"). Tributes are red, discards
// orange, hit points pink and any other kind yellow with a warning sign. A card without a cast
// cost, or with a free one, shows nothing. Its sizes are fixed.
class CastCostSection final : public InfoPanelSection {
    Q_OBJECT
public:
    CastCostSection(const CardModel& card, QWidget* parent);

    // The colour and icon of a cost type.
    static QColor colorFor(const std::string& type);
    static std::string iconFor(const std::string& type);

    bool showsNothing() const { return !m_cost; }
    InfoPanelBox* box() const { return m_box; }
    InfoPanelIcon* icon() const { return m_icon; }
    InfoPanelLabel* titleLabel() const { return m_title; }
    InfoPanelLabel* costLabel() const { return m_costLabel; }

protected:
    void build() override;

private:
    std::optional<CastCost> m_cost;
    InfoPanelBox* m_box = nullptr;
    InfoPanelIcon* m_icon = nullptr;
    InfoPanelLabel* m_title = nullptr;
    InfoPanelLabel* m_costLabel = nullptr;
};

} // namespace zd
