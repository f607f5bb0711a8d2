#pragma once

#include "models/card_model.h"

#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;

namespace zd {
class DeckDraft;
}

namespace zd::card_preview {

// The card preview's foot: how many copies the draft holds against the card's limit (only with a
// draft), "Close", and "Add to Deck" when its opener can add, enabled (green) while the card is
// below its limit; without a draft it is always enabled.
class CardFooter : public QWidget {
    Q_OBJECT
public:
    CardFooter(const CardModel& card, const DeckDraft* draft, std::function<void()> onAdd,
               std::function<void()> onClose, QWidget* parent = nullptr);

    QLabel* countLabel() const { return m_count; }
    QPushButton* addButton() const { return m_add; }
    QPushButton* closeButton() const { return m_close; }

private:
    QLabel* m_count = nullptr;
    QPushButton* m_add = nullptr;
    QPushButton* m_close = nullptr;
};

} // namespace zd::card_preview
