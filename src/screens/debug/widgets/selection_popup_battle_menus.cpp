/*
 * Turns the rules worked out for the acting unit into menu widgets. Rows are collected in order in
 * a vector and handed to a frame at the end. Button handlers capture copies of the callbacks, the
 * unit and plain values, because the builder and the rules are gone by the time a button is
 * pressed; the state is captured as a raw pointer and has to outlive the menu. Actions that end
 * the selection step are wrapped so that the popup is dismissed after them, while those that lead
 * to a further choice leave it open.
 */
#include "screens/debug/widgets/selection_popup_builders.h"

#include "game/core/models/player_state.h"
#include "game/engine/game_manager.h"
#include "game/game_state.h"
#include "screens/debug/debug_gameplay_state.h"
#include "screens/debug/widgets/compact_attack_type_button.h"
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

// The battle-phase choices of the acting unit: its battle menu, the ability button, the compact
// attack and item frames, the attack type and the ability cost choices.

namespace zd {

namespace {

using overlay_paint::atOpacity;

} // namespace

// Lays out MOVE and ATTACK in the first row, then the optional ability and items buttons with WAIT
// in the second, then one row for each ignition. Needs a unit with a card and a set state, as both
// are used directly.
QWidget* SelectionPopupBuilders::buildBattleMenu(const UnitPtr& unit, const BattleMenuRules& rules) const {
    using namespace MaterialColors;
    DebugGameplayState* state = m_inputs.state;
    auto onDismiss = m_inputs.onDismiss;

    // The colour tells whether the moves are showing now, while canMove decides whether the button
    // can be used; the last text explains a unit that cannot.
    auto* move = popup_parts::actionButton(
        "MoveButton", "directions_walk", QStringLiteral("MOVE"),
        popup_parts::popupRgba(rules.showMoves ? green.primary() : blueGrey.shade(600)), rules.canMove, rules.showMoves,
        popup_parts::thenDismiss([state] { state->toggleMoves(); }, onDismiss), std::string("Already moved"));
    std::function<void()> attackAction;
    if (rules.multipleAttackTypes) {
        // The popup stays and becomes the attack type choice.
        attackAction = [state] { state->showAttackTypeSelection(); };
    } else {
        // With no type to choose, the attacks are toggled directly and the popup goes away,
        // leaving the board free for picking a target.
        attackAction = popup_parts::thenDismiss([state] { state->toggleAttacks(); }, onDismiss);
    }
    auto* attack =
        popup_parts::actionButton("AttackButton", "gps_fixed", QString::fromStdString(rules.attackLabel),
                                  popup_parts::popupRgba(rules.showAttacks ? red.shade(600) : red.shade(800)),
                                  rules.canAttack, rules.showAttacks, attackAction, rules.attackReason);
    popup_parts::Row first;
    first.add(move).gap(6).add(attack);

    popup_parts::Row second;
    if (rules.hasBattleAbility) {
        // Wraps the answer already held in the rules in the form the button builder takes, so the
        // button agrees with the rest of this menu and no second check is run.
        std::optional<BattleAbilityCheckResult> check =
            BattleAbilityCheckResult{rules.abilityUsable, rules.abilityReason, {}};
        second.add(buildAbilityButton(unit, check)).gap(6);
    }
    if (rules.hasItems) {
        // Not wrapped to dismiss: like the attack type choice, the items menu follows in this same
        // popup.
        second
            .add(popup_parts::actionButton("ItemsButton", "inventory_2", QStringLiteral("ITEMS"),
                                           popup_parts::popupRgba(teal.shade(700)), true, false,
                                           [state] { state->showItemsMenu(); }))
            .gap(6);
    }
    // WAIT is added without a condition, so the second row is never empty, and it comes last, so
    // it needs no gap after it.
    second.add(popup_parts::actionButton("WaitButton", "hourglass_empty", QStringLiteral("WAIT"),
                                         popup_parts::popupRgba(orange.shade(700)), true, false,
                                         popup_parts::thenDismiss(m_inputs.onWaitBattleAction, onDismiss)));

    std::vector<QWidget*> rows{first.take(), popup_parts::spacer(6), second.take()};
    // Each socket ignition that may take this unit, its Flow cost on the button.
    auto onIgnite = m_inputs.onUseSocketIgnition;
    for (const IgnitionButtonRules& ignition : rules.ignitions) {
        // The name is put in capitals and followed by the cost: an ignition named Ember with cost
        // 2 reads "EMBER · 2 FLOW".
        const QString label = QString::fromStdString(ignition.name).toUpper() + QStringLiteral(" \u00B7 ") +
                              QString::number(ignition.cost) + QStringLiteral(" FLOW");
        // Copied out because the handler runs long after the rules this entry belongs to are gone.
        const int64_t slot = ignition.slot;
        auto* button = popup_parts::actionButton("IgnitionButton", "military_tech", label,
                                                 popup_parts::popupRgba(amber.shade(800)), ignition.usable, false,
                                                 popup_parts::thenDismiss(
                                                     [onIgnite, slot, unit] {
                                                         if (onIgnite) {
                                                             onIgnite(slot, unit);
                                                         }
                                                     },
                                                     onDismiss),
                                                 ignition.reason);
        // Names the button by its slot, for example IgnitionButton_3 for slot 3, so that several
        // ignitions in one menu can be told apart.
        button->setObjectName(QStringLiteral("IgnitionButton_%1").arg(slot));
        rows.push_back(popup_parts::spacer(6));
        rows.push_back(button);
    }
    return buildPopupCard(std::move(rows), QString::fromStdString(unit->card->name),
                          popup_parts::popupRgba(blue.primary()));
}

// Treats an absent check like a failed one: the button is unusable and shows the check's reason,
// or a fixed text when there is none. A usable ability gets no reason at all.
QWidget* SelectionPopupBuilders::buildAbilityButton(const UnitPtr& unit,
                                                    const std::optional<BattleAbilityCheckResult>& check) const {
    const bool usable = check && check->canUse;
    std::optional<CostChip> chip;
    // The cost chip comes from the unit's own ability and not from the check, so an ability that
    // cannot be used now still shows its cost. A unit without an ability gets no chip.
    if (const std::optional<BattleAbility> ability = BattleAbilitySystem::getBattleAbility(*unit)) {
        chip = abilityCostChip(ability->costType, ability->costAmount);
    }
    std::optional<QString> reason;
    if (!usable) {
        reason = QString::fromStdString(check && check->reason ? *check->reason : std::string("Cannot use ability"));
    }
    auto onUse = m_inputs.onUseBattleAbility;
    return new popup_parts::AbilityButton(
        usable, chip,
        [onUse, unit] {
            if (onUse) {
                onUse(unit);
            }
        },
        reason);
}

// Also frames the ability cost choice below, so a change of title, icon or colour here shows in
// both menus.
QWidget* SelectionPopupBuilders::buildCompactAttackPopup(std::vector<QWidget*> children) {
    return new popup_parts::CompactFrame(std::move(children), popup_parts::popupRgba(MaterialColors::red.shade(400)),
                                         "gps_fixed", QStringLiteral("Attack"), 220);
}

QWidget* SelectionPopupBuilders::buildCompactItemsPopup(std::vector<QWidget*> children) {
    return new popup_parts::CompactFrame(std::move(children), popup_parts::popupRgba(MaterialColors::teal.shade(400)),
                                         "inventory_2", QStringLiteral("Use Item"), 250);
}

// Offers one button for each usable attack type, with its forecast where there is one. Without a
// state or a unit it gives null; otherwise the menu ends with a button that cancels the choice.
QWidget* SelectionPopupBuilders::buildAttackTypeSelectionPopup(const UnitPtr& unit,
                                                               const std::vector<UnitPtr>& targets) const {
    if (!m_inputs.state || !unit) {
        return nullptr;
    }
    using namespace MaterialColors;
    DebugGameplayState* state = m_inputs.state;
    const auto cancelChoice = [state] { state->cancelAttackTypeSelection(); };
    std::vector<QWidget*> children;
    // This is a unit with no attack types at all. A unit that has some, but none usable against
    // these targets, goes on below and gets an empty stack above CANCEL.
    if (unit->basicAttackManifests.empty()) {
        children.push_back(popup_parts::textLabel(QStringLiteral("No attacks available"), 11,
                                                  popup_parts::popupRgba(red.shade(300)), true));
        children.push_back(popup_parts::spacer(6));
        auto* back = new CompactActionButton("close", QStringLiteral("BACK"), popup_parts::popupRgba(grey.shade(700)),
                                             cancelChoice);
        back->setObjectName(QStringLiteral("BackButton"));
        children.push_back(back);
        return buildCompactAttackPopup(std::move(children));
    }
    const std::vector<AttackTypeOption> usable = attackTypeChoice(*unit, targets).usable;
    auto onSelected = m_inputs.onAttackTypeSelected;
    std::vector<QWidget*> buttons;
    for (const AttackTypeOption& option : usable) {
        CompactAttackTypeButton::Fields fields;
        fields.label = QString::fromStdString(getManifestDisplayName(option.manifest));
        fields.icon = getManifestIcon(option.manifest);
        fields.color = QColor::fromRgba(getManifestColor(option.manifest));
        fields.attack = option.attack;
        fields.range = option.range;
        // The handler needs its own copy, since the list of options ends with this method.
        const std::string manifest = option.manifest;
        // Choosing a type does not dismiss the popup here; what follows is left to the callback.
        fields.onTap = [onSelected, manifest] {
            if (onSelected) {
                onSelected(manifest);
            }
        };
        auto* button = new CompactAttackTypeButton(std::move(fields));
        button->setObjectName(QStringLiteral("AttackType_") + QString::fromStdString(option.manifest));
        if (!option.forecast) {
            buttons.push_back(button);
            continue;
        }
        // The type's forecast against its defender under its button.
        popup_parts::Column choice;
        // Button and forecast become one column, so the list keeps one entry for each type and the
        // count below still means the number of types.
        choice.fill(button).gap(2);
        QLabel* forecast = popup_parts::textLabel(QString::fromStdString(forecastText(*option.forecast)), 10,
                                                  popup_parts::popupRgba(grey.shade(300)));
        forecast->setObjectName(QStringLiteral("AttackForecast_") + QString::fromStdString(option.manifest));
        forecast->setWordWrap(true);
        choice.fill(forecast);
        buttons.push_back(choice.take());
    }
    // One type stands alone, two share a row, and three or more are stacked.
    if (buttons.size() == 1) {
        children.push_back(buttons.front());
    } else if (buttons.size() == 2) {
        popup_parts::Row pair;
        pair.add(buttons[0]).gap(6).add(buttons[1]);
        children.push_back(pair.take());
    } else {
        popup_parts::Column stack;
        for (QWidget* button : buttons) {
            stack.fill(button).gap(6);
        }
        children.push_back(stack.take());
    }
    children.push_back(popup_parts::spacer(6));
    auto* cancel = new CompactActionButton("close", QStringLiteral("CANCEL"), popup_parts::popupRgba(grey.shade(700)),
                                           cancelChoice);
    cancel->setObjectName(QStringLiteral("CancelButton"));
    children.push_back(cancel);
    return buildCompactAttackPopup(std::move(children));
}

// Works the rules out again from the state instead of taking them as a parameter, and gives null
// when they hold no cost choice, so a call at the wrong moment builds nothing.
QWidget* SelectionPopupBuilders::buildAbilityCostSelectionPopup(const UnitPtr& unit) const {
    if (!m_inputs.state || !unit || !m_inputs.state->gameManager.gameState) {
        return nullptr;
    }
    const UnitMenuRules rules = unitMenuRules(*m_inputs.state, unit, queries());
    if (!rules.costChoice) {
        return nullptr;
    }
    using namespace MaterialColors;
    const CostChoiceRules& choice = *rules.costChoice;
    std::vector<QWidget*> children;
    children.push_back(
        popup_parts::textLabel(QStringLiteral("Zerith Mend"), 12, popup_parts::popupRgba(teal.shade(200)), true));
    children.push_back(popup_parts::spacer(4));
    children.push_back(popup_parts::textLabel(QStringLiteral("Flow: %1").arg(choice.flowAvailable), 11,
                                              popup_parts::popupRgba(lightBlue.shade(200))));
    children.push_back(popup_parts::spacer(6));
    popup_parts::Column amounts;
    auto onSelected = m_inputs.onAbilityCostSelected;
    for (const CostChoiceRow& row : choice.amounts) {
        // A row with flow 2 and heal 6 reads "2 Flow → Heal 6 HP". Both numbers come from the
        // rules; nothing is calculated here.
        const QString text =
            QString::fromStdString(std::to_string(row.flow) + " Flow \u2192 Heal " + std::to_string(row.heal) + " HP");
        // Stays empty for an amount the player cannot pay: the row is still listed, in grey, but
        // has no action to run.
        std::function<void()> onPressed;
        if (row.affordable) {
            const int64_t amount = row.flow;
            onPressed = [onSelected, amount] {
                if (onSelected) {
                    onSelected(amount);
                }
            };
        }
        auto* button = new popup_parts::ChoiceButton(
            text, popup_parts::popupRgba(row.affordable ? teal.shade(700) : grey.shade(800)),
            row.affordable ? QColor(Qt::white) : popup_parts::popupRgba(grey.shade(500)), onPressed);
        // The rows share one object name, so a lookup by it has to expect several buttons.
        button->setObjectName(QStringLiteral("CostChoice"));
        // A gap of 2 on either side of each row puts neighbouring rows 4 apart.
        amounts.gap(2).fill(button).gap(2);
    }
    children.push_back(amounts.take());
    children.push_back(popup_parts::spacer(4));
    auto onCancelled = m_inputs.onAbilityCostCancelled;
    // Cancelling goes through its own callback, not through the state as in the attack type
    // choice.
    auto* cancel = new CompactActionButton("close", QStringLiteral("CANCEL"), popup_parts::popupRgba(grey.shade(700)),
                                           [onCancelled] {
                                               if (onCancelled) {
                                                   onCancelled();
                                               }
                                           });
    cancel->setObjectName(QStringLiteral("CancelButton"));
    children.push_back(cancel);
    return buildCompactAttackPopup(std::move(children));
}

} // namespace zd
