#pragma once

#include "screens/deck_builder/widgets/deck_panel/card_choice_section.h"

namespace zd {

// The champion section: "Champion:" with the amber person icon over the draft's heroes.
class HeroSelection : public CardChoiceSection {
    Q_OBJECT
public:
    explicit HeroSelection(DeckBuilderController* controller, QWidget* parent = nullptr);
};

} // namespace zd
