#pragma once

// The small floating menu beside whatever the local player has selected: a hand card, an own or
// enemy unit, or a socket slot. One widget lives for the whole match; the match screen places it
// and calls refresh after every change of the controller. Which menu shows is worked out anew
// each time from the selection state and the game state (the popup stores no menu of its own);
// the menu's widgets are rebuilt only when the menu or its values have changed.

#include "screens/debug/widgets/popup_rules.h"
#include "screens/debug/widgets/selection_popup_builders.h"

#include <QPointer>
#include <QSize>
#include <QWidget>

#include <optional>

namespace zd {

class SelectionActionPopup : public QWidget {
    Q_OBJECT
public:
    // The box the body places beside the selected element; the menu itself has no fixed size.
    static constexpr QSize kPlacementSize{320, 120};

    explicit SelectionActionPopup(QWidget* parent = nullptr);

    // New inputs always rebuild the menu.
    void setInputs(SelectionPopupInputs inputs);
    const SelectionPopupInputs& inputs() const { return m_inputs; }

    // Works out the menu again and rebuilds it when it differs from the one shown.
    void refresh();

    // The menu the selection leads to now (none: the popup is an empty box of zero size).
    PopupMenuKind menuKind() const { return m_key.kind; }
    bool hasMenu() const { return m_menu != nullptr; }
    // The menu shown, or null.
    QWidget* menu() const { return m_menu; }
    // How often the menu's widgets have been made; a refresh that changes nothing leaves it.
    int buildCount() const { return m_buildCount; }
    // How far the menu's shadows reach beyond its box (0 without a menu): the box starts there.
    int shadowMargin() const { return m_shadowMargin; }

    QSize sizeHint() const override;

signals:
    // The menu was rebuilt (its size may have changed).
    void menuChanged();

private:
    // What the shown menu was made from: rebuilt when this differs.
    struct ContentKey {
        PopupMenuKind kind = PopupMenuKind::none;
        std::optional<HandCardMenuRules> handCard;
        std::optional<UnitMenuRules> ownUnit;
        // The enemy shown and what may be known of it.
        UnitOnBoardPtr enemy;
        std::optional<EnemyMenuRules> enemyMenu;
        std::optional<SocketedCardMenuRules> socket;
        bool operator==(const ContentKey&) const = default;
    };
    ContentKey currentKey() const;
    void rebuild(ContentKey key);
    // The builders of the menus, by the menu chosen.
    QWidget* buildMenu(const ContentKey& key);
    // An attack type choice with a single usable type closes itself with that type on a later
    // event-loop step, once per opening, while the popup still shows that unit's choice.
    void armSingleAttackType();
    bool showsAttackTypeChoiceOf(const UnitOnBoardPtr& unit) const;

    SelectionPopupInputs m_inputs;
    ContentKey m_key;
    QPointer<QWidget> m_menu;
    int m_buildCount = 0;
    int m_shadowMargin = 0;
    // The unit whose attack type choice is open and has been handled (chosen or not needed).
    UnitOnBoardPtr m_attackChoiceUnit;
};

} // namespace zd
