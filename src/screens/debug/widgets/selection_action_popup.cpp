/*
 * Keeps one floating menu in step with the current selection. The inputs lead to a key, a value
 * that holds the menu kind and the rules behind it; a refresh compares the new key with the stored
 * one and stops when they are equal. Otherwise the old menu widget is dropped, a new one is built
 * from the key, and the popup takes its size. Each rebuild ends by checking whether an attack type
 * choice with one usable type should answer itself.
 */
#include "screens/debug/widgets/selection_action_popup.h"

#include "screens/debug/debug_gameplay_state.h"

#include <QTimer>

#include <utility>

namespace zd {

SelectionActionPopup::SelectionActionPopup(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("SelectionActionPopup"));
    setAttribute(Qt::WA_TranslucentBackground);
    resize(0, 0);
}

// No comparison here: the callbacks are not part of the key, and the old menu's buttons may still
// hold copies of the previous ones.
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

// Fills only the fields that belong to the chosen kind. Without a state the default key comes
// back, whose kind none leads to no menu.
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
    case PopupMenuKind::ownUnit: {
        UnitMenuQueries queries;
        queries.getUnitBattleAbility = m_inputs.getUnitBattleAbility;
        queries.getPlayerFlow = m_inputs.getPlayerFlow;
        queries.activatedAbilitySystem = m_inputs.activatedAbilitySystem;
        queries.offersSocketIgnitions = m_inputs.offersSocketIgnitions;
        key.ownUnit = unitMenuRules(state, state.selectedUnit(), queries);
        break;
    }
    case PopupMenuKind::enemyUnit:
        key.enemy = state.selectedUnit();
        // The enemy rules take a reference, so the unit must be there before it is dereferenced.
        if (key.enemy) {
            key.enemyMenu = enemyMenuRules(state, *key.enemy);
        }
        break;
    case PopupMenuKind::socketSlot:
        key.socket = socketedCardMenuRules(state);
        break;
    case PopupMenuKind::none:
        break;
    }
    return key;
}

// A kind alone does not promise a menu: its rules must be present too, or null comes back and the
// popup shrinks to nothing.
QWidget* SelectionActionPopup::buildMenu(const ContentKey& key) {
    const SelectionPopupBuilders builders(m_inputs);
    switch (key.kind) {
    case PopupMenuKind::handCard:
        if (key.handCard) {
            m_shadowMargin = SelectionPopupBuilders::popupCardShadowMargin(true);
            // The popup passes itself as context because it outlives the menu: the socket dialog
            // finds its navigator through it.
            return builders.buildCardActionPopup(this, key.handCard->card);
        }
        return nullptr;
    case PopupMenuKind::ownUnit:
        if (key.ownUnit && key.ownUnit->kind != UnitMenuKind::none) {
            m_shadowMargin = SelectionPopupBuilders::popupCardShadowMargin(false);
            return builders.buildUnitActionPopup(key.ownUnit->unit);
        }
        return nullptr;
    case PopupMenuKind::enemyUnit:
        if (key.enemyMenu) {
            m_shadowMargin = SelectionPopupBuilders::popupCardShadowMargin(false);
            return builders.buildEnemyUnitPopup(key.enemy);
        }
        return nullptr;
    case PopupMenuKind::socketSlot:
        if (key.socket) {
            m_shadowMargin = SelectionPopupBuilders::popupCardShadowMargin(true);
            return builders.buildSocketedCardActionPopup();
        }
        return nullptr;
    case PopupMenuKind::none:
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
    // Stored before the menu is armed, since the attack type check below reads the stored key.
    m_key = std::move(key);
    m_shadowMargin = 0;
    QWidget* menu = buildMenu(m_key);
    ++m_buildCount;
    if (menu) {
        menu->setParent(this);
        menu->move(0, 0);
        // A widget is hidden when its parent changes, so it must be shown after being adopted.
        menu->show();
        m_menu = menu;
        resize(menu->size());
    } else {
        // A builder can still return null after the margin was set, so it is cleared again.
        m_shadowMargin = 0;
        resize(0, 0);
    }
    updateGeometry();
    armSingleAttackType();
    emit menuChanged();
}

bool SelectionActionPopup::showsAttackTypeChoiceOf(const UnitOnBoardPtr& unit) const {
    return unit && m_key.kind == PopupMenuKind::ownUnit && m_key.ownUnit &&
           m_key.ownUnit->kind == UnitMenuKind::attackType && m_key.ownUnit->unit == unit;
}

void SelectionActionPopup::armSingleAttackType() {
    if (!m_key.ownUnit || !showsAttackTypeChoiceOf(m_key.ownUnit->unit)) {
        // The choice is closed: the next opening is a new one.
        m_attackChoiceUnit.reset();
        return;
    }
    const UnitOnBoardPtr unit = m_key.ownUnit->unit;
    if (m_attackChoiceUnit == unit) {
        // This opening was handled already, however often it is rebuilt.
        return;
    }
    // Marked before the count is checked: a choice that opens with two usable types and is later
    // rebuilt with one does not answer itself.
    m_attackChoiceUnit = unit;
    const std::optional<AttackTypeRules>& choice = m_key.ownUnit->attackTypes;
    if (!choice || choice->usable.size() != 1) {
        return;
    }
    const std::string manifest = choice->usable.front().manifest;
    // Rules may change before the timer fires, so everything is checked again. With the popup as
    // context, the timer is dropped if the popup is destroyed.
    QTimer::singleShot(0, this, [this, unit, manifest] {
        if (!showsAttackTypeChoiceOf(unit) || m_attackChoiceUnit != unit || !m_inputs.onAttackTypeSelected) {
            return;
        }
        // Called through a copy, because the callback may set new inputs and so replace the stored
        // function while it runs.
        auto onSelected = m_inputs.onAttackTypeSelected;
        onSelected(manifest);
    });
}

QSize SelectionActionPopup::sizeHint() const { return m_menu ? m_menu->size() : QSize(0, 0); }

} // namespace zd
