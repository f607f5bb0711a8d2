#pragma once

#include "screens/deck_builder/widgets/deck_panel/panel_look.h"
#include "widgets/ticker.h"

namespace zd {

class CostCurve;
class DeckDraft;
class KarmaBar;
class SuitDistribution;

// "Deck Statistics": the cost curve, the karma balance and the suit row of the draft, absent
// while the draft holds no copy. Refreshed in place, so a bar's change animates.
class DeckStats : public PanelBox {
    Q_OBJECT
public:
    explicit DeckStats(QWidget* parent = nullptr, Ticker& ticker = Ticker::instance());

    void refresh(const DeckDraft* deck);

    CostCurve* costCurve() const { return m_costCurve; }
    KarmaBar* karmaBar() const { return m_karmaBar; }
    SuitDistribution* suitDistribution() const { return m_suits; }

private:
    CostCurve* m_costCurve = nullptr;
    KarmaBar* m_karmaBar = nullptr;
    SuitDistribution* m_suits = nullptr;
};

} // namespace zd
