/*
 * Supplies the shared choice section with what is particular to champions: an icon, a colour, two
 * texts and callbacks that read the draft or write through the controller. The class adds no
 * behaviour of its own beyond handing this bundle to its base.
 */
#include "screens/deck_builder/widgets/deck_panel/hero_selection.h"

#include "screens/deck_builder/deck_builder_controller.h"
#include "screens/deck_builder/models/deck_draft.h"
#include "screens/deck_builder/widgets/deck_panel/hero_dropdown_item.h"
#include "widgets/material_icons.h"

namespace zd {

namespace {

CardChoiceSection::Kind heroSelectionKind() {
    // The values are matched by position, so their order must follow that of Kind.
    return {MaterialIcons::person,
            0xFFFFCA28,
            QStringLiteral("Champion:"),
            QStringLiteral("Select champion..."),
            [](const DeckDraft& deck) { return deck.availableHeroes(); },
            [](const DeckDraft& deck) { return deck.selectedChampion(); },
            [](DeckBuilderController& controller, std::optional<std::string> id) {
                controller.selectChampion(std::move(id));
            },
            [](const CardModelPtr& card, std::function<void()> onPreview) -> QWidget* {
                // No parent is passed here, so the caller must take charge of the item.
                return new HeroDropdownItem(card, std::move(onPreview));
            }};
}

} // namespace

HeroSelection::HeroSelection(DeckBuilderController* controller, QWidget* parent)
    : CardChoiceSection(heroSelectionKind(), controller, parent) {
    setObjectName(QStringLiteral("HeroSelection"));
}

} // namespace zd
