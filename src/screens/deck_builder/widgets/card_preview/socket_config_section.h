#pragma once

#include "models/card_model.h"
#include "screens/deck_builder/widgets/card_preview/preview_look.h"

namespace zd::card_preview {

// A socket card's kind: a trigger socket (its socket settings say one-shot) or a continuous
// one (also a socket card that gives no settings).
class SocketConfigSection : public TintedBox {
    Q_OBJECT
public:
    explicit SocketConfigSection(const CardModel& card, QWidget* parent = nullptr);

    static bool isTrigger(const CardModel& card) { return card.socket_config && card.socket_config->one_shot; }
};

} // namespace zd::card_preview
