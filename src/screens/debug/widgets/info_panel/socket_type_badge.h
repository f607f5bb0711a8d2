#pragma once

#include "models/card_model.h"
#include "screens/debug/widgets/info_panel/card_kind_badge.h"

namespace zd {

// How a socket card works once socketed: "TRIGGER" and "One-shot activation" in amber with a
// bolt, or, for a socket config that is not one-shot, "CONTINUOUS" and "Passive effect while
// socketed" in cyan with an infinity loop. Any other card shows nothing.
class SocketTypeBadge final : public CardKindBadge {
    Q_OBJECT
public:
    SocketTypeBadge(const CardModel& card, QWidget* parent);

    static std::optional<CardKindBadgeContent> contentFor(const CardModel& card);
};

} // namespace zd
