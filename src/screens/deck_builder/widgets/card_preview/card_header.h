#pragma once

#include "models/card_model.h"

#include <QWidget>

#include <functional>

namespace zd::card_preview {

// The card preview's top row: the cost in a disc, the name over the type, subtype, karma and
// suit badges, and the close button.
class CardHeader : public QWidget {
    Q_OBJECT
public:
    CardHeader(const CardModel& card, std::function<void()> onClose, QWidget* parent = nullptr);

    // An item's slot type, else the card's subtype; none when neither is given or it is empty.
    static std::optional<std::string> subtypeText(const CardModel& card);
};

} // namespace zd::card_preview
