/*
 * Runs one card choice of the deck panel, with the Kind's functions supplying what differs between
 * sections. Control goes one way: a pick or Clear calls choose on the controller and changes
 * nothing here, and the section shows a new state only when refresh is called with the draft.
 * refresh alone sets m_chosen, which the Preview button then uses.
 */
#include "screens/deck_builder/widgets/deck_panel/card_choice_section.h"

#include "screens/deck_builder/deck_builder_controller.h"
#include "screens/deck_builder/widgets/deck_panel/choice_dropdown.h"
#include "widgets/material_colors.h"
#include "widgets/material_icons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

namespace zd {

CardChoiceSection::CardChoiceSection(Kind kind, DeckBuilderController* controller, QWidget* parent)
    : ChoiceRowBox(QMargins(12, 8, 10, 8), parent), m_kind(std::move(kind)), m_controller(controller) {
    using namespace MaterialColors;
    // The parameter kind has been moved from by now, so the body reads m_kind.
    QHBoxLayout* row = this->row();
    row->addWidget(panelIconLabel(m_kind.icon, 20, m_kind.iconColor, this));
    row->addSpacing(8);
    row->addWidget(panelLabel(m_kind.label, grey.shade(200), panelFont(13, true), this));
    row->addSpacing(10);
    // The row factory captures a QPointer and a copy of the function pointer instead of this. The
    // QPointer turns null when the controller is destroyed, so a late preview click does nothing.
    QPointer<DeckBuilderController> owner = controller;
    auto makeRow = m_kind.makeRow;
    m_dropdown = new ChoiceDropdown(
        m_kind.hint,
        [owner, makeRow](const CardModelPtr& card) -> QWidget* {
            return makeRow(card, [owner, card] {
                if (owner) {
                    owner->showCardPreview(card);
                }
            });
        },
        this);
    addDropdown(m_dropdown);
    row->addSpacing(4);
    m_preview = panelIconButton(MaterialIcons::visibility, 18, grey.shade(300), QStringLiteral("Preview"), this);
    m_clear = panelIconButton(MaterialIcons::close, 18, grey.shade(300), QStringLiteral("Clear"), this);
    row->addWidget(m_preview);
    row->addWidget(m_clear);
    row->addSpacing(6);
    m_status = panelIconLabel(MaterialIcons::error, 20, kMissingMark, this);
    row->addWidget(m_status);

    connect(m_dropdown, &ChoiceDropdown::chosen, this, [this](const std::string& cardId) {
        if (m_controller) {
            m_kind.choose(*m_controller, cardId);
        }
    });
    connect(m_preview, &QToolButton::clicked, this, [this] {
        if (m_controller && m_chosen) {
            m_controller->showCardPreview(m_chosen);
        }
    });
    connect(m_clear, &QToolButton::clicked, this, [this] {
        if (m_controller) {
            // Clearing takes the same path as choosing, with no card id.
            m_kind.choose(*m_controller, std::nullopt);
        }
    });
    // This comes last because refresh touches the drop-down, both buttons and the status mark.
    refresh(nullptr);
}

void CardChoiceSection::refresh(const DeckDraft* deck) {
    m_chosen = deck ? m_kind.chosen(*deck) : nullptr;
    m_dropdown->setCandidates(deck ? m_kind.candidates(*deck) : std::vector<CardModelPtr>{});
    m_dropdown->setChosen(m_chosen);
    m_preview->setVisible(m_chosen != nullptr);
    m_clear->setVisible(m_chosen != nullptr);
    const int status = m_chosen ? 1 : 0;
    // The icon and border are redone only when the status flips. m_shownStatus starts at -1, which
    // matches neither 0 nor 1, so the first refresh always sets them.
    if (status != m_shownStatus) {
        m_shownStatus = status;
        setPanelIcon(m_status, m_chosen ? MaterialIcons::checkCircle : MaterialIcons::error, 20,
                     m_chosen ? kChosenMark : kMissingMark);
        setLook(QColor::fromRgba(MaterialColors::grey.shade(850)),
                QColor::fromRgba(m_chosen ? kChosenBorder : kMissingBorder), 1.5, 8);
    }
    // The fit follows the visibility changes, since Preview and Clear take up width in the row.
    fitDropdown();
}

} // namespace zd
