#pragma once

#include "models/card_model.h"
#include "screens/debug/widgets/info_panel/info_panel_scaling.h"

#include <QString>

namespace zd {

class InfoPanelLabel;

// A card's type upper-cased, centred and dim; an item with a slot type leads with it
// ("WEAPON ITEM").
class CardTypeLabel final : public InfoPanelSection {
    Q_OBJECT
public:
    CardTypeLabel(const CardModel& card, QWidget* parent);

    static QString typeText(const CardModel& card);
    InfoPanelLabel* label() const { return m_label; }

protected:
    void build() override;

private:
    QString m_text;
    InfoPanelLabel* m_label = nullptr;
};

} // namespace zd
