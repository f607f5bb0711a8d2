#pragma once

#include "models/card_model.h"
#include "screens/debug/widgets/info_panel/info_panel_scaling.h"

namespace zd {

class InfoPanelLabel;

// A card's cost in a blue disc beside its name in bold, the two centred together; a long name
// wraps within the room left beside the disc.
class CardNameWithCost final : public InfoPanelSection {
    Q_OBJECT
public:
    CardNameWithCost(const CardModel& card, QWidget* parent);

    static constexpr int kDiscRadius = 14;
    static constexpr QRgb kDiscColor = 0xFF1976D2;

    QWidget* disc() const { return m_disc; }
    InfoPanelLabel* costLabel() const { return m_cost; }
    InfoPanelLabel* nameLabel() const { return m_name; }

protected:
    void build() override;

private:
    QString m_costText;
    QString m_nameText;
    QWidget* m_disc = nullptr;
    InfoPanelLabel* m_cost = nullptr;
    InfoPanelLabel* m_name = nullptr;
};

} // namespace zd
