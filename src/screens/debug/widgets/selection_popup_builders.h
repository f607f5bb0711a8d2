#pragma once

// The menus of the selection popup, laid out as widgets: the shared frame and one builder per
// menu. A builder reads its values from the popup rules, lays out the buttons and wires them to
// the popup's inputs; it keeps no state and is dropped after the build.
//
// Every action that hands work to the controller calls its input first and onDismiss after it,
// so the popup goes at once even when the selection stays; an action that only opens or closes
// a sub-menu changes the selection state, whose change notification rebuilds the popup; the
// close controls clear the selection first.

#include "game/core/models/game_enums.h"
#include "game/core/systems/activated_ability_system.h"
#include "game/core/systems/battle_ability_system.h"
#include "models/card_model.h"
#include "screens/debug/widgets/popup_rules.h"

#include <QColor>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zd {

class DebugGameplayState;
class PlayerState;
class UnitOnBoard;

// The popup's inputs, in the order the match screen body hands them in.
struct SelectionPopupInputs {
    using UnitPtr = std::shared_ptr<UnitOnBoard>;

    // The match's selection and targeting state; no menu shows without one.
    DebugGameplayState* state = nullptr;
    // Casts the selected hand card.
    std::function<void()> onCastCard;
    // Sockets the selected hand card; 100 or more asks for a face-up socket in slot index - 100.
    std::function<void(int64_t)> onSocketCard;
    std::function<void(int64_t)> onCastFromSocket;
    std::function<void(const std::string&)> onAttackTypeSelected;
    std::function<void(UnitPtr, int64_t)> onUseItem;
    // Kept for the body's wiring; no menu offers unequipping.
    std::function<void(UnitPtr, int64_t)> onUnequipItem;
    // Unit, ability index, the hand card paying a discard cost or null.
    std::function<void(UnitPtr, int64_t, CardModelPtr)> onUseUnitAbility;
    // Asynchronous on the controller's side; the popup never waits for it.
    std::function<void(UnitPtr)> onUseBattleAbility;
    std::function<void(int64_t)> onAbilityCostSelected;
    std::function<void()> onAbilityCostCancelled;
    std::function<std::optional<BattleAbility>(const UnitOnBoard&)> getUnitBattleAbility;
    std::function<int64_t(Player)> getPlayerFlow;
    std::function<void(UnitPtr)> onDemolishWall;
    // Hides the popup: the body clears the controller's popup anchor and notifies.
    std::function<void()> onDismiss;
    std::function<void()> onWaitBattleAction;
    // Socket slot, the unit it is aimed at.
    std::function<void(int64_t, UnitPtr)> onUseSocketIgnition;
    const ActivatedAbilitySystem* activatedAbilitySystem = nullptr;
    bool offersSocketIgnitions = true;
};

class SelectionPopupBuilders {
public:
    using UnitPtr = std::shared_ptr<UnitOnBoard>;

    explicit SelectionPopupBuilders(SelectionPopupInputs inputs);

    // The frame of every full-size menu: the grey box with its accent border, glow and drop
    // shadows, the header (accent bar and title) and the children in a column that takes only the
    // height it needs. At least 200 wide, at most 400 high, scrolling beyond; transparent around
    // the rounded box, where the shadows fall.
    static QWidget* buildPopupCard(std::vector<QWidget*> children, const QString& title, const QColor& accent,
                                   bool isLarge = false);
    // How far the frame's shadows reach beyond its box on every side.
    static int popupCardShadowMargin(bool isLarge);

    // The menu of the selected hand card, or null outside the main phase. context is what the
    // socket slot dialog is opened from.
    QWidget* buildCardActionPopup(QWidget* context, const CardModelPtr& card) const;

    // Opens the socket slot dialog over the match screen; a chosen slot closes the dialog first
    // and then runs onChosen with the slot index. Closing it without a choice does nothing more.
    static void showSocketSlotDialog(QWidget* context, const CardModelPtr& card, const PlayerState& player,
                                     std::function<void(int64_t)> onChosen);

    // Whether the first effect's target has a candidate in the local player's sight.
    bool hasValidSpellTargets(const CardModel& card) const;

    // The close control of the full-size menus: clears the selection, then dismisses.
    QWidget* buildCloseButton(bool large) const;

    // --- Own units ---
    // The menu of a selected own unit, by its routing (see UnitMenuKind); null for none.
    QWidget* buildUnitActionPopup(const UnitPtr& unit) const;
    // The items and activated abilities of a unit in the main phase, or its discard choice.
    QWidget* buildUnitMainPhasePopup(const UnitPtr& unit) const;
    // The choice of the hand card that pays an activated ability's discard cost.
    QWidget* buildUnitAbilitiesMenuPopup(const UnitPtr& unit) const;
    // The battle menu's ABILITY button with its cost chip; usable only when the check says so.
    QWidget* buildAbilityButton(const UnitPtr& unit, const std::optional<BattleAbilityCheckResult>& check) const;

    // --- Battle choices and units without normal actions ---
    // The small frames of the attack type and variable-cost choices and of the items menu.
    static QWidget* buildCompactAttackPopup(std::vector<QWidget*> children);
    static QWidget* buildCompactItemsPopup(std::vector<QWidget*> children);
    QWidget* buildItemsMenuPopup(const UnitPtr& unit) const;
    QWidget* buildAttackTypeSelectionPopup(const UnitPtr& unit, const std::vector<UnitPtr>& targets) const;
    QWidget* buildAbilityCostSelectionPopup(const UnitPtr& unit) const;
    QWidget* buildWallDemolishPopup(const UnitPtr& wall) const;
    QWidget* buildBerserkedUnitPopup(const UnitPtr& unit) const;
    // What the local player may know of an enemy; null for one it knows nothing of.
    QWidget* buildEnemyUnitPopup(const UnitPtr& unit) const;

    // --- Socket slots ---
    // Casting the face-down card of the selected socket slot; null when it has no menu.
    QWidget* buildSocketedCardActionPopup() const;

    // --- Pictures ---
    struct CostChip {
        std::string icon;
        // The cost amount; none for a tap or an unknown cost.
        std::optional<QString> text;
        QColor color;
        bool operator==(const CostChip&) const = default;
    };
    // The chip beside ABILITY for a cost type ("none" has no chip).
    static std::optional<CostChip> abilityCostChip(const std::string& costType, int64_t amount);
    // The picture of an item's row in the main-phase menu: its slot type or subtype (weapon,
    // armour, accessory), then consumable, then a possessed item's ghost, else a box.
    static QString getItemSlotIcon(const CardModel& card);
    // The icon of an activated ability's first cost component.
    static std::string abilityCostIcon(AbilityCostType type);

private:
    // The selection is cleared, then the popup dismissed.
    std::function<void()> closeAction() const;
    QWidget* buildBattleMenu(const UnitPtr& unit, const BattleMenuRules& rules) const;
    UnitMenuQueries queries() const;

    SelectionPopupInputs m_inputs;
};

} // namespace zd
