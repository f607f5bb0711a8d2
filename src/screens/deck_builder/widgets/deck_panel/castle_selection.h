#pragma once

#include "screens/deck_builder/widgets/deck_panel/card_choice_section.h"

namespace zd {

// The castle section: "Castle:" with the brown castle icon over the draft's castles.
class CastleSelection : public CardChoiceSection {
    Q_OBJECT
public:
    explicit CastleSelection(DeckBuilderController* controller, QWidget* parent = nullptr);
};

} // namespace zd
