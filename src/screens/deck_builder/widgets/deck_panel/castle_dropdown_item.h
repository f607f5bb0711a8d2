#pragma once

#include "screens/deck_builder/widgets/deck_panel/hero_dropdown_item.h"

namespace zd {

// The row of one castle candidate: its suit symbol, the rank name in the suit colour, the card's
// name in grey, the View chip, then the hit points and the vision range when the card has stats.
class CastleDropdownItem : public CandidateDropdownItem {
    Q_OBJECT
public:
    CastleDropdownItem(const CardModelPtr& card, std::function<void()> onPreview, QWidget* parent = nullptr);

    QLabel* rankLabel() const { return m_rank; }
    PanelElidedLabel* nameLabel() const { return m_name; }
    QLabel* visionLabel() const { return m_figure; }

protected:
    int textWidth() const override;

private:
    QLabel* m_rank = nullptr;
    PanelElidedLabel* m_name = nullptr;
};

} // namespace zd
