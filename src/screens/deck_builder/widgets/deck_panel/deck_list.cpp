/*
 * Keeps two faces in one column, the empty notice and the titled list, and switches between them
 * on refresh. A refresh turns the draft into type groups and hands group i to the i-th
 * CardTypeGroup, making a widget when there are more groups than widgets and hiding the surplus.
 * Clicks in the groups go to the controller and change nothing here, so a new look comes with the
 * next refresh. "Clear All" runs as a coroutine that waits for the dialog's answer before it calls
 * the controller.
 */
#include "screens/deck_builder/widgets/deck_panel/deck_list.h"

#include "platform/async.h"
#include "screens/deck_builder/deck_builder_controller.h"
#include "screens/deck_builder/models/deck_draft.h"
#include "screens/deck_builder/models/deck_panel_rules.h"
#include "screens/deck_builder/widgets/deck_panel/card_type_group.h"
#include "widgets/confirm_dialog.h"
#include "widgets/material_colors.h"
#include "widgets/material_icons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace zd {

namespace {

// Made outside the coroutine that asks it: this compiler cannot build a coroutine frame around a
// string literal's static array.
ConfirmDialog::Spec clearDeckQuestion() {
    // confirmClearDeck compares the answer with "yes", so that word must be changed in both places
    // or the deck would no longer be cleared.
    return {QStringLiteral("Clear All Cards?"),
            QStringLiteral(
                "This will remove all cards from your deck.\n\nYour Champion and Castle selections will be kept."),
            {{QStringLiteral("Cancel"), "no"},
             {QStringLiteral("Clear All"), "yes", ConfirmDialog::Button::Style::text, MaterialColors::red.primary()}},
            0};
}

} // namespace

DeckList::DeckList(DeckBuilderController* controller, QWidget* parent) : PanelBox(parent), m_controller(controller) {
    using namespace MaterialColors;
    setObjectName(QStringLiteral("DeckList"));
    setLook(QColor::fromRgba(grey.shade(850)), QColor(255, 255, 255, 20), 1, 8);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(0);

    // This box and m_list below share the column. refresh shows exactly one of them, and a hidden
    // widget takes no room in the layout.
    m_empty = new QWidget(this);
    m_empty->setObjectName(QStringLiteral("DeckListEmpty"));
    auto* emptyColumn = new QVBoxLayout(m_empty);
    emptyColumn->setContentsMargins(0, 20, 0, 20);
    emptyColumn->setSpacing(8);
    emptyColumn->addWidget(panelIconLabel(MaterialIcons::inbox, 48, grey.shade(600), m_empty), 0, Qt::AlignHCenter);
    emptyColumn->addWidget(panelLabel(QStringLiteral("No cards in deck yet"), grey.primary(), panelFont(14), m_empty),
                           0, Qt::AlignHCenter);
    emptyColumn->addWidget(
        panelLabel(QStringLiteral("Click cards in the browser to add them"), grey.shade(600), panelFont(12), m_empty),
        0, Qt::AlignHCenter);
    column->addWidget(m_empty);

    m_list = new QWidget(this);
    m_list->setObjectName(QStringLiteral("DeckListCards"));
    auto* listColumn = new QVBoxLayout(m_list);
    listColumn->setContentsMargins(0, 0, 0, 0);
    listColumn->setSpacing(10);
    auto* header = new QHBoxLayout();
    header->setSpacing(8);
    header->addWidget(panelIconLabel(MaterialIcons::listBulleted, 20, grey.shade(300), m_list));
    header->addWidget(panelLabel(QStringLiteral("Cards in Deck"), grey.shade(100), panelFont(14, true), m_list));
    header->addStretch(1);
    m_clearAll = new QPushButton(QStringLiteral("Clear All"), m_list);
    m_clearAll->setObjectName(QStringLiteral("ClearAllButton"));
    m_clearAll->setIcon(MaterialIcons::icon(MaterialIcons::clearAll, 16, QColor::fromRgba(kClearAllRed)));
    m_clearAll->setCursor(Qt::PointingHandCursor);
    m_clearAll->setFlat(true);
    m_clearAll->setStyleSheet(QStringLiteral("QPushButton { color: #E57373; border: none; padding: 2px 8px;"
                                             " font-size: 12px; border-radius: 4px; }"
                                             "QPushButton:hover { background: rgba(229, 115, 115, 30); }"));
    header->addWidget(m_clearAll);
    listColumn->addLayout(header);
    // The groups have a column of their own under the header row, so refresh can append a widget
    // at its end without minding what else m_list holds.
    m_groupColumn = new QVBoxLayout();
    m_groupColumn->setContentsMargins(0, 0, 0, 0);
    m_groupColumn->setSpacing(10);
    listColumn->addLayout(m_groupColumn);
    column->addWidget(m_list);

    // A slot cannot await, so the coroutine is detached and runs on after the click has been
    // handled.
    connect(m_clearAll, &QPushButton::clicked, this, [this] { detach(confirmClearDeck(), "DeckList"); });
    // Begins in the empty state. It must come last, as refresh uses the widgets made above.
    refresh(nullptr);
}

// Without a draft there are no groups, which gives the same empty notice as a draft whose grouping
// is empty.
void DeckList::refresh(const DeckDraft* deck) {
    const std::vector<DeckTypeGroup> groups = deck ? groupDeckCards(*deck) : std::vector<DeckTypeGroup>{};
    m_empty->setVisible(groups.empty());
    m_list->setVisible(!groups.empty());
    // The button lies inside m_list, so it is seen only when the list is shown as well, whatever
    // is set here.
    m_clearAll->setVisible(deck && deck->totalCards() > 0);
    // With two widgets kept and three groups, i = 2 equals m_groups.size() and a third widget is
    // made. If the next refresh has one group, widget 0 is refilled and widgets 1 and 2 are
    // hidden.
    for (size_t i = 0; i < groups.size(); ++i) {
        if (i == m_groups.size()) {
            // The callbacks hold a QPointer by value, which turns null when the controller is
            // destroyed, so a late click does nothing instead of reaching a dead object.
            QPointer<DeckBuilderController> owner = m_controller;
            auto* group = new CardTypeGroup({[owner](const std::string& id) {
                                                 if (owner) {
                                                     owner->removeCard(id);
                                                 }
                                             },
                                             [owner](const std::string& id) {
                                                 if (owner) {
                                                     owner->removeAllCopies(id);
                                                 }
                                             },
                                             [owner](const CardModelPtr& card) {
                                                 if (owner) {
                                                     owner->showCardPreview(card);
                                                 }
                                             }},
                                            m_list);
            // Layout and vector grow together, so a widget's index in m_groups is also its place
            // on the screen.
            m_groupColumn->addWidget(group);
            m_groups.push_back(group);
        }
        m_groups[i]->setGroup(groups[i]);
        m_groups[i]->setVisible(true);
    }
    // Surplus widgets stay in the layout and in m_groups, ready for a later refresh with more
    // groups.
    for (size_t i = groups.size(); i < m_groups.size(); ++i) {
        m_groups[i]->setVisible(false);
    }
    m_shown = groups.size();
}

// Leaves out the hidden widgets at the end of m_groups. m_shown cannot exceed the vector's size,
// because refresh grows the vector to the number of groups before setting it.
std::vector<CardTypeGroup*> DeckList::groups() const {
    return {m_groups.begin(), m_groups.begin() + static_cast<std::ptrdiff_t>(m_shown)};
}

QCoro::Task<void> DeckList::confirmClearDeck() {
    // Taken before the wait, because the list may be destroyed while the dialog is open and the
    // coroutine would then resume without its object.
    const LifeGuard alive = m_lifetime.guard();
    ConfirmDialog::Spec spec = clearDeckQuestion();
    const std::string answer = co_await ConfirmDialog::ask(this, std::move(spec));
    // The guard has to be tested first: m_controller is a member and may not be read once the list
    // is gone. An answer other than "yes" leaves the deck as it is.
    if (!alive || answer != "yes" || !m_controller) {
        co_return;
    }
    m_controller->clearDeckCards();
}

} // namespace zd
