/*
 * Turns the rules computed for one unit into popup widgets, one builder for each kind of menu.
 * buildUnitActionPopup asks unitMenuRules which kind applies and hands the unit to the matching
 * builder. Most builders then compute the rules again from the same state and return null when the
 * part they draw is absent. Buttons carry copies of the callbacks in m_inputs, so a press reaches
 * the game through those callbacks or through the raw DebugGameplayState pointer, which must still
 * be valid when the button is pressed.
 */
#include "screens/debug/widgets/selection_popup_builders.h"

#include "game/core/models/player_state.h"
#include "game/core/team_colors.h"
#include "game/engine/game_manager.h"
#include "game/game_state.h"
#include "platform/log.h"
#include "screens/debug/debug_gameplay_state.h"
#include "screens/debug/widgets/popup_buttons.h"
#include "screens/debug/widgets/popup_rules.h"
#include "screens/debug/widgets/selection_popup_parts.h"
#include "utils/manifest_display.h"
#include "vfx/overlay_paint.h"
#include "widgets/material_colors.h"

#include <QFontMetrics>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <utility>

// The menus of a unit on the board: the acting unit's main-phase menu, its abilities and items, a
// wall's demolition, a berserked unit and an enemy unit.

namespace zd {

namespace {

using overlay_paint::atOpacity;

// The console line of the acting unit's menu, printed only when it changes.
void reportActingUnit(const UnitOnBoard& unit, bool canMove, bool canAttack) {
    // One memory serves all units, not one per unit: the same unit and flags repeated print once,
    // while a switch from one unit to another and back prints three lines.
    static std::string last;
    const std::string line = "[PopupBuilder] buildUnitActionPopup: " + unit.card->name +
                             ", canMove: " + (canMove ? "true" : "false") +
                             ", canAttack: " + (canAttack ? "true" : "false");
    if (line != last) {
        last = line;
        logLine(line);
    }
}

} // namespace

// Entry point for the unit whose menu is open. It draws nothing itself: the kind in the rules
// selects a builder, and null means there is no menu to show, either for lack of state or unit or
// because the kind is none.
QWidget* SelectionPopupBuilders::buildUnitActionPopup(const UnitPtr& unit) const {
    if (!m_inputs.state || !unit) {
        return nullptr;
    }
    DebugGameplayState& state = *m_inputs.state;
    const UnitMenuRules rules = unitMenuRules(state, unit, queries());
    const GameState* gameState = state.gameManager.gameState.get();
    // The phase is read through gameState, so that pointer is tested first. The line is printed
    // only for the active unit of the battle phase, and a berserked unit is left out because its
    // popup has no move or attack buttons.
    if (gameState && gameState->phase == GamePhase::battlePhase && state.activeBattleUnit == unit &&
        rules.kind != UnitMenuKind::berserked) {
        reportActingUnit(*unit, rules.canMove, rules.canAttack);
    }
    // The switch has no default, so a compiler that warns about unhandled enum values can point
    // here when a new kind is added. Until a case exists, such a kind falls through to the null
    // return.
    switch (rules.kind) {
    case UnitMenuKind::berserked:
        return buildBerserkedUnitPopup(unit);
    case UnitMenuKind::wall:
        return buildWallDemolishPopup(unit);
    // Both kinds share one builder because buildUnitMainPhasePopup checks the kind again and
    // passes abilityDiscard on to buildUnitAbilitiesMenuPopup.
    case UnitMenuKind::mainPhase:
    case UnitMenuKind::abilityDiscard:
        return buildUnitMainPhasePopup(unit);
    case UnitMenuKind::abilityCost:
        return buildAbilityCostSelectionPopup(unit);
    case UnitMenuKind::attackType:
        // The targets are computed here, at the moment the popup is built, because the attack type
        // builder takes them as an argument.
        return buildAttackTypeSelectionPopup(unit, state.gameManager.getValidAttackTargets(unit));
    case UnitMenuKind::items:
        return buildItemsMenuPopup(unit);
    case UnitMenuKind::battle:
        // The dereference relies on unitMenuRules filling battle whenever it reports the battle
        // kind. Keep the two together when changing the rules.
        return buildBattleMenu(unit, *rules.battle);
    case UnitMenuKind::none:
        break;
    }
    return nullptr;
}

// Stacks an item section, an ability section and a close button into one card. Either section can
// be missing: items are left out when the unit has no slots, abilities when the list is empty, so
// the smallest card holds only the close button.
QWidget* SelectionPopupBuilders::buildUnitMainPhasePopup(const UnitPtr& unit) const {
    if (!m_inputs.state || !unit) {
        return nullptr;
    }
    const UnitMenuRules rules = unitMenuRules(*m_inputs.state, unit, queries());
    // While a discard is being chosen, the card picker takes the place of the whole main-phase
    // menu.
    if (rules.kind == UnitMenuKind::abilityDiscard) {
        return buildUnitAbilitiesMenuPopup(unit);
    }
    if (rules.kind != UnitMenuKind::mainPhase || !rules.mainPhase) {
        return nullptr;
    }
    using namespace MaterialColors;
    // This reference points into the local rules object, which ends with this call. Anything a
    // button needs later must therefore be copied into its lambda.
    const MainPhaseMenuRules& menu = *rules.mainPhase;
    DebugGameplayState* state = m_inputs.state;
    auto onDismiss = m_inputs.onDismiss;
    std::vector<QWidget*> children;

    // The section depends on the slots, not on the items. With 2 slots and nothing equipped the
    // header reads "Items: 0/2" above the "No items equipped" note; with 0 slots neither appears.
    if (menu.slotCount > 0) {
        popup_parts::Row header;
        header.add(new MaterialIconWidget("inventory_2", 14, popup_parts::popupRgba(teal.shade(300))))
            .gap(4)
            .add(popup_parts::textLabel(QStringLiteral("Items: %1/%2").arg(menu.items.size()).arg(menu.slotCount), 12,
                                        popup_parts::popupRgba(teal.shade(300)), true));
        children.push_back(header.take());
        if (menu.items.empty()) {
            children.push_back(popup_parts::spacer(4));
            children.push_back(popup_parts::textLabel(QStringLiteral("No items equipped"), 10,
                                                      popup_parts::popupRgba(grey.primary()), false, true));
        } else {
            children.push_back(popup_parts::spacer(8));
            for (const MainPhaseItemRow& item : menu.items) {
                popup_parts::Column text;
                auto* name = popup_parts::textLabel(QString::fromStdString(item.card->name), 11, Qt::white, true);
                name->setMaximumWidth(150);
                text.add(name);
                popup_parts::Row detail;
                // Records whether the detail line has content yet, which decides both the gap
                // between entries and whether the line is added. Cooldown 2 with possessed HP 5
                // gives "CD: 2", a gap, then "HP: 5"; cooldown 0 gives the HP alone with no
                // leading gap.
                bool any = false;
                if (item.cooldown > 0) {
                    detail.add(popup_parts::textLabel(QStringLiteral("CD: %1").arg(item.cooldown), 9,
                                                      popup_parts::popupRgba(orange.shade(300))));
                    any = true;
                }
                // Possessed HP is optional, so a value of 0 is still shown, whereas a cooldown of
                // 0 is hidden.
                if (item.possessedHp) {
                    if (any) {
                        detail.gap(4);
                    }
                    detail.add(popup_parts::textLabel(QStringLiteral("HP: %1").arg(*item.possessedHp), 9,
                                                      popup_parts::popupRgba(purple.shade(300))));
                    any = true;
                }
                if (any) {
                    text.add(detail.take());
                }
                // Stays null for an item that cannot be activated, and the row is then built with
                // that null as its last entry.
                QWidget* action = nullptr;
                // The battle-only test must come before the plain one, since both need
                // canActivate. Such an item gets a chip with a tooltip and no callback, so it
                // cannot be used from this menu.
                if (item.canActivate && item.battlePhaseOnly) {
                    auto* chip = popup_parts::boxedRow(
                        atOpacity(popup_parts::popupRgba(orange.primary()), 0.2),
                        atOpacity(popup_parts::popupRgba(orange.primary()), 0.6), 1, 4, QMargins(5, 2, 6, 2), 3,
                        {new MaterialIconWidget("flash_on", 10, popup_parts::popupRgba(orange.shade(300))),
                         popup_parts::textLabel(QStringLiteral("Battle"), 9, popup_parts::popupRgba(orange.shade(300)),
                                                true)});
                    chip->setObjectName(QStringLiteral("BattleOnlyChip"));
                    chip->setToolTip(QStringLiteral("Use during Battle Phase"));
                    action = chip;
                } else if (item.canActivate) {
                    auto onUseItem = m_inputs.onUseItem;
                    // The slot is copied because item refers into the rules, which are gone by the
                    // time the button is pressed.
                    const int64_t slot = item.slot;
                    auto* use = new CompactActionButton("flash_on", QStringLiteral("USE"),
                                                        popup_parts::popupRgba(green.shade(700)),
                                                        popup_parts::thenDismiss(
                                                            [onUseItem, unit, slot] {
                                                                // An unset callback makes the press do nothing to
                                                                // the item; dismissal is left to thenDismiss, which
                                                                // wraps this lambda.
                                                                if (onUseItem) {
                                                                    onUseItem(unit, slot);
                                                                }
                                                            },
                                                            onDismiss));
                    use->setObjectName(QStringLiteral("UseItemButton"));
                    action = use;
                }
                // The expanding policy makes this empty widget take the spare width, which pushes
                // the chip or button to the right edge of the row.
                auto* spacerWidget = new QWidget;
                spacerWidget->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
                auto* row =
                    popup_parts::boxedRow(atOpacity(popup_parts::popupRgba(grey.shade(800)), 0.7),
                                          popup_parts::popupRgba(item.possessed ? purple.shade(400) : teal.shade(700)),
                                          1, 6, QMargins(8, 6, 8, 6), 0,
                                          {popup_parts::emojiLabel(getItemSlotIcon(*item.card), 14),
                                           popup_parts::spacer(0), text.take(), spacerWidget, action});
                row->layout()->setSpacing(6);
                row->setObjectName(QStringLiteral("ItemRow"));
                row->setMinimumWidth(230);
                children.push_back(row);
                children.push_back(popup_parts::spacer(4));
            }
        }
    }
    if (!menu.abilities.empty()) {
        // The extra gap separates the two sections, so it is needed only when the item section was
        // drawn above.
        if (menu.slotCount > 0) {
            children.push_back(popup_parts::spacer(10));
        }
        popup_parts::Row header;
        header.add(new MaterialIconWidget("auto_awesome", 14, popup_parts::popupRgba(amber.shade(300))))
            .gap(4)
            .add(popup_parts::textLabel(QStringLiteral("Abilities"), 12, popup_parts::popupRgba(amber.shade(300)),
                                        true));
        children.push_back(header.take());
        children.push_back(popup_parts::spacer(6));
        for (const MainPhaseAbilityRow& ability : menu.abilities) {
            // One tone colours both the icon and the cost label, so the two dim together when the
            // ability is not usable.
            const QColor tone = popup_parts::popupRgba(ability.usable ? amber.primary() : grey.primary());
            popup_parts::Column text;
            auto* name = popup_parts::textLabel(
                QString::fromStdString(ability.name), 11,
                ability.usable ? QColor(Qt::white) : popup_parts::popupRgba(grey.primary()), true);
            popup_parts::fitWrappedPopupLabel(name, 170);
            text.add(name);
            if (ability.costLabel) {
                text.add(popup_parts::textLabel(QString::fromStdString(*ability.costLabel), 9, tone));
            }
            // The reason appears only beside an ability that cannot be used, and only if the rules
            // supply one.
            if (!ability.usable && ability.reason) {
                auto* reason = popup_parts::textLabel(QString::fromStdString(*ability.reason), 9,
                                                      popup_parts::popupRgba(red.shade(300)));
                reason->setObjectName(QStringLiteral("AbilityReason"));
                text.add(reason);
            }
            // Left empty for an unusable ability. The button is still created, in grey and with no
            // action, so every ability row keeps the same shape.
            std::function<void()> onUse;
            if (ability.usable) {
                // An ability that costs a card cannot run from this button. The press only opens
                // the picker and does not call onDismiss; the ability is used later, when the
                // confirm button of buildUnitAbilitiesMenuPopup passes on the chosen card.
                if (ability.needsDiscard) {
                    onUse = [state] { state->showUnitAbilitiesMenu(); };
                } else {
                    auto onUseUnitAbility = m_inputs.onUseUnitAbility;
                    const int64_t index = ability.index;
                    onUse = popup_parts::thenDismiss(
                        [onUseUnitAbility, unit, index] {
                            if (onUseUnitAbility) {
                                // The last argument is the card to discard, null here because this
                                // branch handles abilities that need none.
                                onUseUnitAbility(unit, index, nullptr);
                            }
                        },
                        onDismiss);
                }
            }
            auto* use = new CompactActionButton(
                "flash_on", QStringLiteral("USE"),
                popup_parts::popupRgba(ability.usable ? amber.shade(700) : grey.shade(700)), onUse);
            use->setObjectName(QStringLiteral("UseAbilityButton"));
            auto* spacerWidget = new QWidget;
            spacerWidget->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
            auto* row = popup_parts::boxedRow(
                atOpacity(popup_parts::popupRgba(grey.shade(800)), 0.7),
                popup_parts::popupRgba(ability.usable ? amber.shade(700) : grey.shade(600)), 1, 6, QMargins(8, 6, 8, 6),
                6,
                {new MaterialIconWidget(abilityCostIcon(ability.costType), 16, tone), text.take(), spacerWidget, use});
            row->setObjectName(QStringLiteral("AbilityRow"));
            row->setMinimumWidth(230);
            children.push_back(row);
            children.push_back(popup_parts::spacer(4));
        }
    }
    children.push_back(popup_parts::spacer(8));
    auto* close = new CompactActionButton("close", QStringLiteral("CLOSE"), popup_parts::popupRgba(grey.shade(700)),
                                          closeAction());
    close->setObjectName(QStringLiteral("CloseButton"));
    children.push_back(close);
    return buildPopupCard(std::move(children), QString::fromStdString(unit->card->name),
                          popup_parts::popupRgba(teal.primary()));
}

// The card picker for an ability paid by a discard. Choosing and confirming are separate steps: a
// tap on a row stores the choice in the state, and the confirm button, built from that stored
// choice, uses the ability.
QWidget* SelectionPopupBuilders::buildUnitAbilitiesMenuPopup(const UnitPtr& unit) const {
    if (!m_inputs.state || !unit || !m_inputs.state->gameManager.gameState) {
        return nullptr;
    }
    const UnitMenuRules rules = unitMenuRules(*m_inputs.state, unit, queries());
    if (!rules.discard) {
        return nullptr;
    }
    using namespace MaterialColors;
    const AbilityDiscardRules& discard = *rules.discard;
    DebugGameplayState* state = m_inputs.state;
    auto onDismiss = m_inputs.onDismiss;
    std::vector<QWidget*> children;
    auto* description = popup_parts::textLabel(QString::fromStdString(discard.description), 10,
                                               popup_parts::popupRgba(amber.shade(300)));
    popup_parts::fitWrappedPopupLabel(description, 240);
    children.push_back(description);
    children.push_back(popup_parts::spacer(8));

    // An empty hand gets a red notice instead of a list. The confirm button below then has no
    // action, since no index can fall inside an empty hand, and cancel remains the way out.
    if (discard.hand.empty()) {
        auto* none = popup_parts::textLabel(QStringLiteral("No cards in hand!"), 11,
                                            popup_parts::popupRgba(red.shade(300)), true);
        none->setObjectName(QStringLiteral("EmptyHand"));
        children.push_back(none);
    } else {
        popup_parts::Column list;
        for (size_t i = 0; i < discard.hand.size(); ++i) {
            const CardModelPtr& card = discard.hand[i];
            // The stored choice is optional, and an empty optional never equals a number, so no
            // row is marked before the first tap.
            const bool chosen = discard.chosen == static_cast<int64_t>(i);
            auto* mark =
                new popup_parts::RoundedBox(chosen ? popup_parts::popupRgba(amber.primary()) : QColor(Qt::transparent),
                                            popup_parts::popupRgba(chosen ? amber.primary() : grey.primary()), 1.5, 8);
            // A 16 pixel square with corner radius 8 comes out as a circle. The 1 pixel margins of
            // the inner layout leave 14 pixels, exactly the size of the check icon.
            mark->setFixedSize(16, 16);
            if (chosen) {
                auto* markRow = new QHBoxLayout(mark);
                markRow->setContentsMargins(1, 1, 1, 1);
                markRow->addWidget(new MaterialIconWidget("check", 14, popup_parts::popupRgba(grey.shade(900))));
            }
            auto* name = popup_parts::textLabel(
                QString::fromStdString(card->name + " (" + std::to_string(card->cost) + "\u26A1)"), 11,
                chosen ? QColor(Qt::white) : popup_parts::popupRgba(grey.shade(300)));
            name->setMaximumWidth(200);
            auto* row = popup_parts::boxedRow(chosen ? atOpacity(popup_parts::popupRgba(amber.primary()), 0.2)
                                                     : atOpacity(popup_parts::popupRgba(grey.shade(800)), 0.6),
                                              popup_parts::popupRgba(chosen ? amber.primary() : grey.shade(600)),
                                              chosen ? 2 : 1, 6, QMargins(8, 6, 8, 6), 8, {mark, name});
            row->setObjectName(QStringLiteral("DiscardRow"));
            row->setMinimumWidth(230);
            // A copy of the loop position for the tap handler, which runs long after the loop has
            // ended.
            const int64_t index = static_cast<int64_t>(i);
            // The tap changes only the state. Marks, row colours and the confirm action are fixed
            // while the popup is built, so a new choice becomes visible when the popup is built
            // again.
            row->setOnTap([state, index] { state->selectAbilityDiscardCard(index); });
            list.fill(row).gap(4);
        }
        auto* listWidget = list.take();
        auto* scroll = new QScrollArea;
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setWidgetResizable(true);
        scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; border: none; }"));
        // The scroll area takes ownership of the list here. Qt also switches on the list's
        // automatic background fill in this call, so the lines that turn the fill off have to come
        // after it.
        scroll->setWidget(listWidget);
        listWidget->setAutoFillBackground(false);
        scroll->viewport()->setAutoFillBackground(false);
        listWidget->adjustSize();
        // The list keeps its natural height up to 200 pixels and scrolls beyond that: a hint of
        // 120 gives 120, a hint of 320 gives 200. The width is fixed at 8 pixels more than the
        // list asks for.
        scroll->setFixedSize(listWidget->sizeHint().width() + 8, std::min(200, listWidget->sizeHint().height()));
        children.push_back(scroll);
    }
    children.push_back(popup_parts::spacer(8));
    std::function<void()> confirm;
    // The stored index is checked against the hand as it is now, which may differ from the hand it
    // was chosen from. With 3 cards, 0 to 2 are accepted, while -1, 3 or no choice leave confirm
    // empty and its button grey.
    if (discard.chosen && *discard.chosen >= 0 && *discard.chosen < static_cast<int64_t>(discard.hand.size())) {
        auto onUseUnitAbility = m_inputs.onUseUnitAbility;
        const int64_t abilityIndex = discard.abilityIndex;
        // The card itself is captured rather than its index, so a later change in the order of the
        // hand cannot make confirm discard a different one.
        const CardModelPtr card = discard.hand[size_t(*discard.chosen)];
        // The ability is used first, then the picker is closed in the state, then the popup is
        // dismissed. The last two steps do not depend on whether onUseUnitAbility is set.
        confirm = [onUseUnitAbility, unit, abilityIndex, card, state, onDismiss] {
            if (onUseUnitAbility) {
                onUseUnitAbility(unit, abilityIndex, card);
            }
            state->hideUnitAbilitiesMenu();
            if (onDismiss) {
                onDismiss();
            }
        };
    }
    auto* confirmButton =
        new CompactActionButton("check", QStringLiteral("CONFIRM"),
                                popup_parts::popupRgba(confirm ? green.shade(700) : grey.shade(700)), confirm);
    confirmButton->setObjectName(QStringLiteral("ConfirmButton"));
    // Cancel also clears the selection, which confirm does not do, and it never touches the
    // ability or the hand.
    auto* cancel = new CompactActionButton("close", QStringLiteral("CANCEL"), popup_parts::popupRgba(grey.shade(700)),
                                           [state, onDismiss] {
                                               state->hideUnitAbilitiesMenu();
                                               state->clearSelection();
                                               if (onDismiss) {
                                                   onDismiss();
                                               }
                                           });
    cancel->setObjectName(QStringLiteral("CancelButton"));
    popup_parts::Row actions;
    actions.add(confirmButton).gap(6).add(cancel);
    children.push_back(actions.take());
    return buildPopupCard(std::move(children), QStringLiteral("Select Card to Discard"),
                          popup_parts::popupRgba(amber.primary()));
}

// Lists the item rows from the rules as activation buttons above a cancel button. The kind of the
// rules is not checked here, so a unit without item rows gets a card with cancel alone.
QWidget* SelectionPopupBuilders::buildItemsMenuPopup(const UnitPtr& unit) const {
    if (!m_inputs.state || !unit || !m_inputs.state->gameManager.gameState) {
        return nullptr;
    }
    using namespace MaterialColors;
    DebugGameplayState* state = m_inputs.state;
    auto onDismiss = m_inputs.onDismiss;
    auto onUseItem = m_inputs.onUseItem;
    const UnitMenuRules rules = unitMenuRules(*state, unit, queries());
    std::vector<QWidget*> children;
    for (const ItemsMenuRow& row : rules.items) {
        // The row carries only slot, cost and affordability, while the button needs the equipped
        // item, so it is looked up on the unit. A slot that yields no item is skipped together
        // with its spacer.
        const EquippedItem* item = unit->getEquippedItem(row.slot);
        if (!item) {
            continue;
        }
        std::function<void()> onTap;
        // An item the player cannot pay for stays in the list with its cost, but its button
        // receives an empty action.
        if (row.affordable) {
            const int64_t slot = row.slot;
            onTap = [onUseItem, unit, slot, state, onDismiss] {
                if (onUseItem) {
                    onUseItem(unit, slot);
                }
                // Closing the items menu is part of using an item. Without it the state would
                // still have the menu open after the popup is dismissed.
                state->hideItemsMenu();
                if (onDismiss) {
                    onDismiss();
                }
            };
        }
        auto* button = new ItemActivationButton(*item, row.cost, row.affordable, onTap);
        button->setObjectName(QStringLiteral("ItemActivationButton"));
        children.push_back(button);
        children.push_back(popup_parts::spacer(6));
    }
    children.push_back(popup_parts::spacer(6));
    // Backs out fully: the items menu is closed and the selection cleared before the popup goes,
    // and no item is used.
    auto* cancel = new CompactActionButton("close", QStringLiteral("CANCEL"), popup_parts::popupRgba(grey.shade(700)),
                                           [state, onDismiss] {
                                               state->hideItemsMenu();
                                               state->clearSelection();
                                               if (onDismiss) {
                                                   onDismiss();
                                               }
                                           });
    cancel->setObjectName(QStringLiteral("CancelButton"));
    children.push_back(cancel);
    return buildCompactItemsPopup(std::move(children));
}

// Offers a single action and reads no game state, so it has no null return of its own. The wall is
// handed unchanged to the demolish callback, and buildUnitActionPopup has already checked it on
// the way here.
QWidget* SelectionPopupBuilders::buildWallDemolishPopup(const UnitPtr& wall) const {
    auto onDemolish = m_inputs.onDemolishWall;
    auto* demolish = popup_parts::actionButton(
        "DemolishButton", "broken_image", QStringLiteral("DEMOLISH"),
        popup_parts::popupRgba(MaterialColors::red.shade(800)), true, false,
        popup_parts::thenDismiss(
            [onDemolish, wall] {
                // Logged before the callback is tried, so a press that has no effect because the
                // callback is unset still leaves a trace.
                logLine(std::string("[WallPopup] DEMOLISH pressed, onDemolishWall=") + (onDemolish ? "SET" : "NULL"));
                if (onDemolish) {
                    onDemolish(wall);
                }
            },
            m_inputs.onDismiss));
    return buildPopupCard({demolish}, QStringLiteral("Wall"), popup_parts::popupRgba(MaterialColors::grey.primary()));
}

// A read-only card for a unit that takes no orders: badge, note, hit points and speed, with
// closing as the only action. Returns null when the rules carry no berserked part.
QWidget* SelectionPopupBuilders::buildBerserkedUnitPopup(const UnitPtr& unit) const {
    if (!m_inputs.state || !unit) {
        return nullptr;
    }
    const UnitMenuRules rules = unitMenuRules(*m_inputs.state, unit, queries());
    if (!rules.berserked) {
        return nullptr;
    }
    using namespace MaterialColors;
    const BerserkedRules& berserked = *rules.berserked;
    // Feral only changes the wording of the badge; colours, note and stats are the same for both.
    auto* badgeText = popup_parts::textLabel(berserked.feral ? QStringLiteral("FERAL") : QStringLiteral("BERSERKED"),
                                             12, popup_parts::popupRgba(deepOrange.shade(200)), true);
    badgeText->setObjectName(QStringLiteral("BerserkBadge"));
    auto* badge = popup_parts::boxedRow(
        atOpacity(popup_parts::popupRgba(deepOrange.shade(900)), 0.5), popup_parts::popupRgba(deepOrange.primary()), 1,
        6, QMargins(8, 4, 10, 4), 6,
        {new MaterialIconWidget("psychology_alt", 16, popup_parts::popupRgba(deepOrange.shade(200))), badgeText});
    // The note tells a unit that is acting at this moment from one that is merely out of the
    // player's control.
    auto* note = popup_parts::textLabel(berserked.acting ? QStringLiteral("Acting autonomously...")
                                                         : QStringLiteral("This unit acts on its own"),
                                        10, popup_parts::popupRgba(grey.primary()), false, true);
    note->setObjectName(QStringLiteral("BerserkNote"));
    popup_parts::Row stats;
    const QColor statInk = popup_parts::popupRgba(grey.shade(300));
    stats
        .add(popup_parts::textLabel(QStringLiteral("HP %1/%2").arg(berserked.hp).arg(berserked.maxHp), 11, statInk,
                                    true))
        .gap(8)
        .add(popup_parts::textLabel(QStringLiteral("\u2022"), 11, popup_parts::popupRgba(grey.shade(600))))
        .gap(8)
        .add(popup_parts::textLabel(QStringLiteral("SPD %1").arg(berserked.speed), 11, statInk, true));
    auto* close = new CompactActionButton("close", QStringLiteral("CLOSE"), popup_parts::popupRgba(grey.shade(700)),
                                          closeAction());
    close->setObjectName(QStringLiteral("CloseButton"));
    return buildPopupCard(
        {badge, popup_parts::spacer(8), note, popup_parts::spacer(8), stats.take(), popup_parts::spacer(8), close},
        QString::fromStdString(unit->card->name), popup_parts::popupRgba(deepOrange.primary()));
}

// Shows what the rules allow to be known about an enemy. Title, line and forecast arrive as
// finished text from enemyMenuRules, so what is revealed or withheld is decided there and not in
// this builder.
QWidget* SelectionPopupBuilders::buildEnemyUnitPopup(const UnitPtr& unit) const {
    if (!m_inputs.state || !unit) {
        return nullptr;
    }
    // The rules take the unit by reference, which is why the null check has to come first. An
    // empty result means there is no popup for this unit.
    const std::optional<EnemyMenuRules> rules = enemyMenuRules(*m_inputs.state, *unit);
    if (!rules) {
        return nullptr;
    }
    // Last known information is set apart in orange; otherwise the line is white at alpha 153 of
    // 255, which is 60 percent.
    const QColor ink =
        rules->lastKnown ? popup_parts::popupRgba(MaterialColors::orange.shade(200)) : QColor(255, 255, 255, 153);
    auto* line = popup_parts::textLabel(QString::fromStdString(rules->line), 12, ink, false, rules->lastKnown);
    line->setObjectName(QStringLiteral("EnemyLine"));
    popup_parts::Row row;
    row.add(line).gap(12).add(buildCloseButton(false));
    std::vector<QWidget*> children{row.take()};
    // The forecast is optional, and its spacer is added with it, so a card without one has no
    // blank strip at the bottom.
    if (rules->forecast) {
        auto* forecast = popup_parts::textLabel(QString::fromStdString(*rules->forecast), 11,
                                                popup_parts::popupRgba(MaterialColors::amber.shade(200)));
        forecast->setObjectName(QStringLiteral("EnemyForecast"));
        forecast->setWordWrap(true);
        children.push_back(popup_parts::spacer(4));
        children.push_back(forecast);
    }
    return buildPopupCard(std::move(children), QString::fromStdString(rules->title), TeamColors::ofUnit(*unit));
}

} // namespace zd
