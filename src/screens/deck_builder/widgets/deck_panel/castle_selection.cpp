/*
 * Sets up the shared card choice section for castles. The icon, colour, texts and functions go to
 * the base constructor as one Kind value, and the class adds no state of its own. Candidates and
 * the current choice are read from the draft, while a new choice goes to the controller.
 */
#include "screens/deck_builder/widgets/deck_panel/castle_selection.h"

#include "screens/deck_builder/deck_builder_controller.h"
#include "screens/deck_builder/models/deck_draft.h"
#include "screens/deck_builder/widgets/deck_panel/castle_dropdown_item.h"
#include "widgets/material_icons.h"

namespace zd {

namespace {

// The values are matched to Kind by position, so their order here must follow its declaration.
CardChoiceSection::Kind castleSelectionKind() {
    return {MaterialIcons::castle,
            0xFFA1887F,
            QStringLiteral("Castle:"),
            QStringLiteral("Select castle..."),
            [](const DeckDraft& deck) { return deck.availableCastles(); },
            [](const DeckDraft& deck) { return deck.selectedCastle(); },
            [](DeckBuilderController& controller, std::optional<std::string> id) {
                controller.selectCastle(std::move(id));
            },
            [](const CardModelPtr& card, std::function<void()> onPreview) -> QWidget* {
                // The row is made without a parent; the caller has to put it into one.
                return new CastleDropdownItem(card, std::move(onPreview));
            }};
}

} // namespace

CastleSelection::CastleSelection(DeckBuilderController* controller, QWidget* parent)
    : CardChoiceSection(castleSelectionKind(), controller, parent) {
    setObjectName(QStringLiteral("CastleSelection"));
}

} // namespace zd
