#include "screens/debug/widgets/selection_action_popup.h"

#include "screens/debug/debug_gameplay_state.h"

#include <utility>

namespace zd {

SelectionActionPopup::SelectionActionPopup(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("SelectionActionPopup"));
    setAttribute(Qt::WA_TranslucentBackground);
    resize(0, 0);
}

void SelectionActionPopup::setInputs(SelectionPopupInputs inputs) {
    m_inputs = std::move(inputs);
    rebuild(currentKey());
}

void SelectionActionPopup::refresh() {
    ContentKey key = currentKey();
    if (key == m_key) {
        return;
    }
    rebuild(std::move(key));
}

SelectionActionPopup::ContentKey SelectionActionPopup::currentKey() const {
    ContentKey key;
    if (!m_inputs.state) {
        return key;
    }
    const DebugGameplayState& state = *m_inputs.state;
    key.kind = choosePopupMenu(state);
    switch (key.kind) {
    case PopupMenuKind::handCard:
        key.handCard = handCardMenuRules(state, state.selectedCard());
        break;
    case PopupMenuKind::none:
    case PopupMenuKind::enemyUnit:
    case PopupMenuKind::ownUnit:
    case PopupMenuKind::socketSlot:
        break;
    }
    return key;
}

QWidget* SelectionActionPopup::buildMenu(const ContentKey& key) {
    const SelectionPopupBuilders builders(m_inputs);
    switch (key.kind) {
    case PopupMenuKind::handCard:
        if (key.handCard) {
            m_shadowMargin = SelectionPopupBuilders::popupCardShadowMargin(true);
            return builders.buildCardActionPopup(this, key.handCard->card);
        }
        return nullptr;
    case PopupMenuKind::none:
    case PopupMenuKind::enemyUnit:
    case PopupMenuKind::ownUnit:
    case PopupMenuKind::socketSlot:
        break;
    }
    return nullptr;
}

void SelectionActionPopup::rebuild(ContentKey key) {
    // The old menu may be the one whose button is being pressed right now: it is hidden at once
    // and deleted once that press has returned.
    if (m_menu) {
        m_menu->hide();
        m_menu->deleteLater();
        m_menu = nullptr;
    }
    m_key = std::move(key);
    m_shadowMargin = 0;
    QWidget* menu = buildMenu(m_key);
    ++m_buildCount;
    if (menu) {
        menu->setParent(this);
        menu->move(0, 0);
        menu->show();
        m_menu = menu;
        resize(menu->size());
    } else {
        m_shadowMargin = 0;
        resize(0, 0);
    }
    updateGeometry();
    emit menuChanged();
}

QSize SelectionActionPopup::sizeHint() const { return m_menu ? m_menu->size() : QSize(0, 0); }

} // namespace zd
