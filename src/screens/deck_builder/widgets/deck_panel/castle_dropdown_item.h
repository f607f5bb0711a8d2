#pragma once

#include "models/card_model.h"

#include <QWidget>

#include <functional>

class QLabel;

namespace zd {
class PanelElidedLabel;
}

namespace zd {

// The row of one castle candidate: its suit symbol, the rank name in the suit colour, the card's
// name in grey, the View chip, then the hit points and the vision range when the card has stats.
class CastleDropdownItem : public QWidget {
    Q_OBJECT
public:
    CastleDropdownItem(const CardModelPtr& card, std::function<void()> onPreview, QWidget* parent = nullptr);

    QLabel* suitLabel() const { return m_suit; }
    QLabel* rankLabel() const { return m_rank; }
    PanelElidedLabel* nameLabel() const { return m_name; }
    QLabel* hpLabel() const { return m_hp; }
    QLabel* visionLabel() const { return m_vision; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* m_chip = nullptr;
    QWidget* m_stats = nullptr;
    QLabel* m_suit = nullptr;
    QLabel* m_rank = nullptr;
    PanelElidedLabel* m_name = nullptr;
    QLabel* m_hp = nullptr;
    QLabel* m_vision = nullptr;
};

} // namespace zd
