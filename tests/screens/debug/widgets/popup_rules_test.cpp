/*
 * Checks which popup menu a selection opens and what its buttons and rows say. The tests arrange
 * units, cards, phase and selection on a HandMatch, then ask a rule function such as
 * handCardMenuRules, choosePopupMenu, unitMenuRules, enemyMenuRules or socketedCardMenuRules for a
 * plain value and compare it field by field. The larger tests walk a table with a new match for
 * each row. Order matters in the arranging: a fighter's card is changed before it is placed, a
 * hand is filled before a card in it is selected, and vision is recalculated after units move.
 */
#include "screens/debug/widgets/popup_rules.h"

#include "game/core/models/player_state.h"
#include "screens/debug/debug_gameplay_state.h"
#include "screens/debug/widgets/popup_test_match.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zd {
namespace {

using test::costsGold;
using test::HandMatch;
using test::itemCard;
using test::needsTribute;
using test::spellCard;
using test::unitCard;

// The expected state of one button. A reason belongs only to a button that is shown but disabled;
// hidden and enabled buttons must carry none, and expectButton checks that as well.
struct Button {
    bool shown;
    bool enabled;
    std::optional<std::string> reason;
};
constexpr auto kNoReason = std::nullopt;
const Button kHidden{false, false, kNoReason};
const Button kEnabled{true, true, kNoReason};
Button disabled(const std::string& reason) { return {true, false, reason}; }

struct HandCase {
    const char* name;
    // A function and not a finished card, so the card is made when its row runs and can be altered
    // first without touching another row.
    std::function<CardModelPtr()> card;
    std::function<void(HandMatch&)> arrange;
    // The cost the menu shows. For an item it includes the equip cost; a reduction granted by
    // units on the board is not taken off.
    int64_t flowCost;
    HandCastKind kind;
    Button cast, activate, socket;
};

// The trace names the button, since the same comparisons run for cast, activate and socket, and a
// bare failure would not tell which of them was wrong.
void expectButton(const PopupButtonRule& actual, const Button& expected, const char* which) {
    SCOPED_TRACE(which);
    EXPECT_EQ(actual.shown, expected.shown);
    EXPECT_EQ(actual.enabled, expected.enabled);
    EXPECT_EQ(actual.reason, expected.reason);
}

// When several things block a cast, one reason is given, and the rows fix which one wins: missing
// tribute, then missing targets, then placement, then gold, and Flow last. The spell for 9 Flow
// and 50 gold that also wants an enemy and one tribute therefore reports the tribute.
TEST(HandCardMenuRules, ButtonsShownEnabledAndTheirReasons) {
    // An item of 2 with an equip cost of 1 needs 3, so 2 Flow is too little. A passive reduction
    // of 2 would bring the 3 Flow spell down to 1, yet the hand menu keeps 3 and stays disabled at
    // 2 Flow. The menu of a socketed card, tested further down, does apply such a reduction.
    const std::vector<HandCase> cases = {
        {"a unit card with enough Flow casts", [] { return unitCard(3); }, [](HandMatch& m) { m.me().currentFlow = 3; },
         3, HandCastKind::unit, kEnabled, kHidden, kEnabled},
        {"a unit card one Flow short", [] { return unitCard(3); }, [](HandMatch& m) { m.me().currentFlow = 2; }, 3,
         HandCastKind::unit, disabled("Not enough Flow"), kHidden, kEnabled},
        {"an item adds its equip cost and needs it all", [] { return itemCard(2, 1); },
         [](HandMatch& m) { m.me().currentFlow = 2; }, 3, HandCastKind::item, disabled("Not enough Flow"), kHidden,
         kEnabled},
        {"an item with its whole cost in Flow", [] { return itemCard(2, 1); },
         [](HandMatch& m) { m.me().currentFlow = 3; }, 3, HandCastKind::item, kEnabled, kHidden, kEnabled},
        {"a passive cost reduction is not applied to the hand card", [] { return spellCard(3); },
         [](HandMatch& m) {
             m.unit("sage", Player::player1, {0, 0}, [](CardModel& card) {
                 CardEffect passive;
                 passive.trigger = "passive";
                 passive.effect = "spell_cost_reduction";
                 passive.value = Json(2);
                 card.effects.push_back(passive);
             });
             m.me().currentFlow = 2;
         },
         3, HandCastKind::other, disabled("Not enough Flow"), kHidden, kEnabled},
        {"a tribute short of units names both counts",
         [] {
             auto card = unitCard(2);
             needsTribute(*card, 2);
             return card;
         },
         [](HandMatch& m) { m.ownUnit(); }, 2, HandCastKind::tribute, disabled("Need 2 units to tribute (have 1)"),
         kHidden, kEnabled},
        {"the tribute filter leaves the champion out",
         [] {
             auto card = unitCard(2);
             // The third argument turns the filter on. Two units stand on the board, but only the
             // squire counts, so the reason says 1 and not 2.
             needsTribute(*card, 2, true);
             return card;
         },
         [](HandMatch& m) {
             m.ownUnit("hero", UnitCategory::champion);
             m.unit("squire", Player::player1, {0, 2});
         },
         2, HandCastKind::tribute, disabled("Need 2 units to tribute (have 1)"), kHidden, kEnabled},
        {"a tribute that is met casts",
         [] {
             auto card = unitCard(2);
             needsTribute(*card, 1);
             return card;
         },
         [](HandMatch& m) { m.ownUnit(); }, 2, HandCastKind::tribute, kEnabled, kHidden, kEnabled},
        {"the tribute shortfall wins over every other reason",
         [] {
             auto card = spellCard(9, "enemy_unit");
             needsTribute(*card, 1);
             costsGold(*card, 50);
             return card;
         },
         [](HandMatch&) {}, 9, HandCastKind::tribute, disabled("Need 1 units to tribute (have 0)"), kHidden, kEnabled},
        {"an enemy target with no enemy on a seen cell",
         [] {
             auto card = unitCard(1);
             // The effect is copied from a spell card. That gives the unit card a need for a
             // target while its own cost of 1 and its unit kind stay as they were.
             card->effects.push_back(spellCard(0, "enemy_unit")->effects.front());
             return card;
         },
         [](HandMatch& m) {
             m.ownUnit();
             // This enemy is on the board but out of sight, so it does not count as a target.
             m.enemy(false);
         },
         1, HandCastKind::unit, disabled("No visible targets"), kHidden, kEnabled},
        {"missing targets win over placement and Flow",
         [] {
             auto card = unitCard(9);
             card->effects.push_back(spellCard(0, "target_enemy")->effects.front());
             // The card now fails in more than one way: no enemy to aim at, nowhere to be placed
             // and a cost of 9. Only the missing target may be reported.
             card->stats->placementTerrain = std::vector<std::string>{"river"};
             return card;
         },
         [](HandMatch&) {}, 9, HandCastKind::unit, disabled("No visible targets"), kHidden, kEnabled},
        {"an enemy in sight is a target", [] { return spellCard(1, "enemy_unit"); },
         [](HandMatch& m) {
             m.ownUnit();
             m.enemy(true);
         },
         1, HandCastKind::other, kEnabled, kHidden, kEnabled},
        {"a placement terrain with nowhere to go wins over Flow",
         [] {
             auto card = unitCard(9);
             // The same terrain and cost without the target effect, so the placement reason comes
             // to the front, still ahead of Flow.
             card->stats->placementTerrain = std::vector<std::string>{"river"};
             return card;
         },
         [](HandMatch&) {}, 9, HandCastKind::unit, disabled("No valid placement positions"), kHidden, kEnabled},
        {"gold short with Flow enough",
         [] {
             auto card = spellCard(1);
             // Flow covers the cost of 1 here, which leaves gold as the only obstacle. The next
             // row keeps the gold price and makes Flow short too.
             costsGold(*card, 20);
             return card;
         },
         [](HandMatch&) {}, 1, HandCastKind::other, disabled("Not enough Gold"), kHidden, kEnabled},
        {"Flow and gold both short report the gold",
         [] {
             auto card = spellCard(20);
             costsGold(*card, 20);
             return card;
         },
         [](HandMatch&) {}, 20, HandCastKind::other, disabled("Not enough Gold"), kHidden, kEnabled},
        {"a possessed item already on a unit can only be socketed", [] { return itemCard(1, 0, true); },
         [](HandMatch& m) {
             // The bearer has one item slot and holds an item made with the same arguments as the
             // hand card. The rule must see that the possessed item is already in play: casting is
             // barred, socketing stays open.
             auto bearer =
                 m.unit("bearer", Player::player1, {0, 0}, [](CardModel& card) { card.stats->item_slots = 1; });
             // A fatal assertion inside this lambda ends only the lambda, so after a failure the
             // row still goes on to its button checks.
             ASSERT_TRUE(bearer->equipItem(itemCard(1, 0, true), 0));
         },
         1, HandCastKind::item, disabled("Already equipped to a unit"), kHidden, kEnabled},
        {"a possessed item not yet on a unit casts", [] { return itemCard(1, 0, true); }, [](HandMatch&) {}, 1,
         HandCastKind::item, kEnabled, kHidden, kEnabled},
        {"five full slots grey out both socket buttons", [] { return test::socketCard("well", false); },
         [](HandMatch& m) { m.fillSockets(); }, 2, HandCastKind::other, kHidden, disabled("No empty socket slots"),
         disabled("No empty socket slots")},
        {"a continuous socket card offers ACTIVATE and SOCKET only", [] { return test::socketCard("well", false); },
         [](HandMatch&) {}, 2, HandCastKind::other, kHidden, kEnabled, kEnabled},
        {"a trigger socket card offers SOCKET only", [] { return test::socketCard("snare", true); }, [](HandMatch&) {},
         2, HandCastKind::other, kHidden, kHidden, kEnabled},
        {"a continuous socket that is also a spell offers all three",
         [] {
             auto card = spellCard(2);
             // A default config with one_shot off is enough to make the spell a continuous socket
             // card as well. It then has CAST from its spell side and ACTIVATE and SOCKET from the
             // config.
             card->socket_config = ZerithSocketConfig{};
             card->socket_config->one_shot = false;
             return card;
         },
         [](HandMatch&) {}, 2, HandCastKind::other, kEnabled, kEnabled, kEnabled},
    };
    for (const HandCase& row : cases) {
        SCOPED_TRACE(row.name);
        // A match of its own for each row keeps Flow, units and filled slots from leaking into the
        // next case.
        HandMatch match;
        const CardModelPtr card = row.card();
        row.arrange(match);
        const std::optional<HandCardMenuRules> rules = match.rulesFor(card);
        // The rules are dereferenced below, so a missing menu has to end the test here.
        ASSERT_TRUE(rules.has_value());
        EXPECT_EQ(rules->flowCost, row.flowCost);
        EXPECT_EQ(rules->castKind, row.kind);
        expectButton(rules->cast, row.cast, "cast");
        expectButton(rules->activate, row.activate, "activate");
        expectButton(rules->socket, row.socket, "socket");
    }
}

// Outside the main phase the result is no rules at all, not a menu with disabled buttons. The
// phase is printed as a number so that a failure shows which one it was.
TEST(HandCardMenuRules, NoMenuOutsideTheMainPhase) {
    for (GamePhase phase : {GamePhase::battlePhase, GamePhase::drawPhase, GamePhase::setup, GamePhase::endPhase}) {
        HandMatch match;
        match.game->phase = phase;
        EXPECT_FALSE(match.rulesFor(unitCard(1)).has_value()) << static_cast<int>(phase);
    }
}

struct TargetCase {
    std::optional<std::string> target;
    bool ownUnit;
    // The enemy stands beside the own unit's corner (seen) or far off (unseen); none: no enemy.
    std::optional<bool> enemyNear;
    // Has an effect only when enemyNear holds a value, because otherwise no enemy is placed.
    bool enemyIsStructure;
    bool expected;
};

// A spell without a target, or aimed at self, needs nobody on the board. Enemy targets need an
// enemy on a seen cell, while any_unit is met by an own unit even when the enemy is unseen. A
// structure satisfies target_enemy but not all_visible_enemies.
TEST(HandCardMenuRules, TargetsInSightByTheFirstEffectsTarget) {
    const std::vector<TargetCase> cases = {
        {std::nullopt, false, std::nullopt, false, true}, {"enemy_unit", true, false, false, false},
        {"target_enemy_unit", true, true, false, true},   {"target_enemy", true, true, true, true},
        {"ally_unit", false, true, false, false},         {"target_ally", true, std::nullopt, false, true},
        {"any_unit", false, std::nullopt, false, false},  {"target_unit", true, std::nullopt, false, true},
        {"any_unit", true, false, false, true},           {"all_visible_enemies", true, true, true, false},
        {"all_visible_enemies", true, true, false, true}, {"self", false, std::nullopt, false, true},
    };
    for (const TargetCase& row : cases) {
        SCOPED_TRACE(row.target.value_or("(none)") + (row.ownUnit ? " own" : "") +
                     (row.enemyNear ? (*row.enemyNear ? " enemy seen" : " enemy unseen") : "") +
                     (row.enemyIsStructure ? " structure" : ""));
        HandMatch match;
        if (row.ownUnit) {
            match.ownUnit();
        }
        // The optional has three states: empty places no enemy, true places one in sight, and
        // false still places one, but out of sight.
        if (row.enemyNear) {
            match.enemy(*row.enemyNear, row.enemyIsStructure);
        }
        auto card = spellCard(1, row.target);
        EXPECT_EQ(hasValidSpellTargets(*match.game, *card, Player::player1), row.expected);
    }
}

// The socket spells need socketed cards on either side, the swap two units that are neither
// champions nor structures (an enemy only when seen).
TEST(HandCardMenuRules, SocketAndSwapSpellsNeedTheirTargets) {
    struct Case {
        std::string name;
        std::string target;
        std::function<void(HandMatch&)> arrange;
        bool expected;
    };
    // Puts a trigger socket card straight into a player's slot, with slotIndex matching the array
    // index. The card id depends on the slot alone, so in the row with one card a side both cards
    // are called bead0 and must still count as two.
    const auto socketOf = [](HandMatch& m, Player side, int64_t slot, bool faceUp) {
        PlayerState& owner = side == Player::player1 ? m.game->player1 : m.game->player2;
        test::SlotEntry entry;
        entry.faceUp = faceUp;
        entry.slotIndex = slot;
        owner.socketSlots[size_t(slot)] = test::socketed(test::socketCard("bead" + std::to_string(slot), true), entry);
    };
    // Either side's sockets count, and face-down cards do too, except for
    // target_face_up_zerith_socket. The target for two sockets adds up both sides. In the swap
    // rows a champion, a structure or an unseen enemy leaves one eligible unit where two are
    // needed.
    const std::vector<Case> cases = {
        {"no socketed card", "target_zerith_socket", [](HandMatch&) {}, false},
        {"an opponent's face-down card", "target_zerith_socket",
         [&](HandMatch& m) { socketOf(m, Player::player2, 1, false); }, true},
        {"an own card", "target_zerith_socket", [&](HandMatch& m) { socketOf(m, Player::player1, 0, false); }, true},
        {"face-down only", "target_face_up_zerith_socket",
         [&](HandMatch& m) { socketOf(m, Player::player2, 0, false); }, false},
        {"a face-up card", "target_face_up_zerith_socket", [&](HandMatch& m) { socketOf(m, Player::player2, 0, true); },
         true},
        {"one card for two", "target_two_zerith_sockets", [&](HandMatch& m) { socketOf(m, Player::player2, 0, true); },
         false},
        {"one card a side", "target_two_zerith_sockets",
         [&](HandMatch& m) {
             socketOf(m, Player::player1, 0, false);
             socketOf(m, Player::player2, 0, false);
         },
         true},
        {"nothing on the board", "target_two_non_champion_units", [](HandMatch&) {}, false},
        {"one own unit", "target_two_non_champion_units", [](HandMatch& m) { m.ownUnit(); }, false},
        {"own unit and seen enemy", "target_two_non_champion_units",
         [](HandMatch& m) {
             m.ownUnit();
             m.enemy(true);
         },
         true},
        {"own unit and unseen enemy", "target_two_non_champion_units",
         [](HandMatch& m) {
             m.ownUnit();
             m.enemy(false);
         },
         false},
        {"own unit and seen structure", "target_two_non_champion_units",
         [](HandMatch& m) {
             m.ownUnit();
             m.enemy(true, true);
         },
         false},
        {"own champion and seen enemy", "target_two_non_champion_units",
         [](HandMatch& m) {
             m.ownUnit("hero", UnitCategory::champion);
             m.enemy(true);
         },
         false},
        {"two own units", "target_two_non_champion_units",
         [](HandMatch& m) {
             m.ownUnit();
             m.unit("second", Player::player1, {3, 3});
         },
         true},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.target + ": " + row.name);
        HandMatch match;
        row.arrange(match);
        auto card = spellCard(1, row.target);
        EXPECT_EQ(hasValidSpellTargets(*match.game, *card, Player::player1), row.expected);
        // The same answer must also come out of the full menu. The hand is filled first because
        // selectCard takes an index into it. The spell costs 1 Flow, which the rows that expect a
        // cast show to be affordable, so a refusal comes from the targets.
        match.me().hand = {card};
        match.ui->selectCard(0);
        const auto rules = handCardMenuRules(*match.ui, match.ui->selectedCard());
        ASSERT_TRUE(rules.has_value());
        EXPECT_EQ(rules->canCast, row.expected);
    }
}

// The second effect wants an enemy and none is on the board, so the check would fail if it looked
// beyond the self effect in front.
TEST(HandCardMenuRules, OnlyTheFirstEffectIsLookedAt) {
    HandMatch match;
    auto card = spellCard(1, "self");
    card->effects.push_back(spellCard(0, "enemy_unit")->effects.front());
    EXPECT_TRUE(hasValidSpellTargets(*match.game, *card, Player::player1));
}

// ---- the choice of menu ----

struct MenuCase {
    const char* name;
    std::function<void(HandMatch&)> arrange;
    PopupMenuKind expected;
};

// If several selections are recorded, a unit comes before a hand card and a hand card before a
// socket slot. The viewer's own menus need the local turn; an enemy unit can also be looked at in
// the opponent's turn, though not by a spectator.
TEST(PopupMenuChoice, WhichMenuTheSelectionLeadsTo) {
    // The rows call this after making the selection, so they test the choice made from an existing
    // selection and not whether selecting is possible in that turn.
    const auto opponentsTurn = [](HandMatch& m) { m.game->currentPlayer = Player::player2; };
    const auto selectCard = [](HandMatch& m) {
        m.me().hand = {unitCard(1)};
        m.ui->selectCard(0);
    };
    const auto selectOwn = [](HandMatch& m) { m.ui->selectUnit(m.ownUnit(), false); };
    // The enemy stands beside the own unit, so the player sees it.
    const auto selectEnemy = [](HandMatch& m) {
        m.ownUnit();
        m.ui->selectUnit(m.enemy(true), true);
    };
    // No card is put into slot 2 here: the choice follows the recorded slot number. Whether the
    // slot holds something that can be cast is decided by socketedCardMenuRules.
    const auto selectSocket = [](HandMatch& m) { m.ui->selectedSocketSlotForCast = 2; };
    const std::vector<MenuCase> cases = {
        {"nothing selected", [](HandMatch&) {}, PopupMenuKind::none},
        {"a hand card on the local turn", selectCard, PopupMenuKind::handCard},
        {"a hand card in the opponent's turn",
         [&](HandMatch& m) {
             selectCard(m);
             opponentsTurn(m);
         },
         PopupMenuKind::none},
        {"an own unit", selectOwn, PopupMenuKind::ownUnit},
        {"an own unit in the opponent's turn",
         [&](HandMatch& m) {
             selectOwn(m);
             opponentsTurn(m);
         },
         PopupMenuKind::none},
        {"an enemy unit", selectEnemy, PopupMenuKind::enemyUnit},
        {"an enemy unit in the opponent's turn",
         [&](HandMatch& m) {
             selectEnemy(m);
             opponentsTurn(m);
         },
         PopupMenuKind::enemyUnit},
        {"a spectator sees no enemy menu",
         [&](HandMatch& m) {
             selectEnemy(m);
             m.ui->enableSpectatorMode();
         },
         PopupMenuKind::none},
        {"a socket slot", selectSocket, PopupMenuKind::socketSlot},
        {"a socket slot in the opponent's turn",
         [&](HandMatch& m) {
             selectSocket(m);
             opponentsTurn(m);
         },
         PopupMenuKind::none},
        {"a unit wins over a hand card recorded beside it",
         [&](HandMatch& m) {
             selectCard(m);
             // The row relies on the hand card from selectCard still being recorded when the unit
             // is set, because only then do the two compete.
             m.ui->setSelectedUnit(m.ownUnit());
         },
         PopupMenuKind::ownUnit},
        {"a hand card wins over a socket slot",
         [&](HandMatch& m) {
             selectCard(m);
             m.ui->selectedSocketSlotForCast = 1;
         },
         PopupMenuKind::handCard},
        {"a battle ability picking its target on the board",
         [&](HandMatch& m) {
             auto unit = m.ownUnit();
             m.ui->selectUnit(unit, false);
             // With battleAbilityUnit set, the player is picking a target on the board, so the
             // popup gives way even though the unit is still selected.
             m.ui->battleAbilityUnit = unit;
         },
         PopupMenuKind::none},
        {"a battle ability choosing its cost",
         [&](HandMatch& m) {
             auto unit = m.ownUnit();
             m.ui->selectUnit(unit, false);
             m.ui->battleAbilityUnit = unit;
             // Choosing the cost happens in the popup itself, so this flag brings the unit menu
             // back while battleAbilityUnit stays set.
             m.ui->showingAbilityCostSelection = true;
         },
         PopupMenuKind::ownUnit},
    };
    for (const MenuCase& row : cases) {
        SCOPED_TRACE(row.name);
        HandMatch match;
        row.arrange(match);
        EXPECT_EQ(choosePopupMenu(*match.ui), row.expected);
    }
}

// ---- the menus of a selected own unit ----

struct RouteCase {
    const char* name;
    GamePhase phase;
    // Changes the fighter's card before it is placed.
    std::function<void(CardModel&)> card;
    bool acting;
    // Opens menus, equips items, ... once the fighter stands.
    std::function<void(HandMatch&, const UnitOnBoardPtr&)> arrange;
    UnitMenuKind expected;
};

// Empty slots are enough: the main phase menu opens for them without an equipped item.
void withSlots(CardModel& card) { card.stats->item_slots = 2; }
void withDiscardAbility(CardModel& card) {
    card.effects.push_back(test::activatedAbility("discard_for_flow", "discard_card", 1));
}
void berserk(HandMatch&, const UnitOnBoardPtr& unit) { unit->statusEffects.push_back("berserk"); }

// Berserk is decided first, whatever the phase and whether or not the unit is acting. After that,
// the main phase gives a wall its own menu and other units one only if they have item slots or an
// activated ability. In the battle phase only the acting unit gets a menu.
TEST(UnitMenuRouting, WhichMenuASelectedOwnUnitShows) {
    const GamePhase main = GamePhase::mainPhase;
    const GamePhase battle = GamePhase::battlePhase;
    const auto nothing = [](HandMatch&, const UnitOnBoardPtr&) {};
    // The item slot would by itself lead to the main phase menu, so this card shows that the wall
    // is recognised before the slots are looked at.
    const auto asWall = [](CardModel& card) {
        card.id = "token_wall";
        card.stats->item_slots = 1;
    };
    const auto twoTypes = [](CardModel& card) { test::twoManifests(card); };
    // Writes into the unit's item map directly and not through equipItem, so the row does not
    // depend on the checks made when equipping.
    const auto equip = [](HandMatch&, const UnitOnBoardPtr& unit) {
        unit->equippedItems.insert_or_assign(0, EquippedItem(test::activatableItem("Edge", 1)));
    };
    // The flags for the attack type choice and the items menu are not enough by themselves.
    // Without a second attack type or an activatable item, the result is the ordinary battle menu,
    // so a flag left on does not open an empty submenu.
    const std::vector<RouteCase> cases = {
        {"a berserked unit in the main phase", main, withSlots, false, berserk, UnitMenuKind::berserked},
        {"a berserked unit in the battle phase, not acting", battle, nullptr, false, berserk, UnitMenuKind::berserked},
        {"a wall in the main phase, even with item slots", main, asWall, false, nothing, UnitMenuKind::wall},
        {"a wall in the battle phase is a plain unit", battle, asWall, false, nothing, UnitMenuKind::none},
        {"item slots in the main phase", main, withSlots, false, nothing, UnitMenuKind::mainPhase},
        {"an activated ability in the main phase", main, withDiscardAbility, false, nothing, UnitMenuKind::mainPhase},
        {"the discard choice of an ability", main, withDiscardAbility, false,
         [](HandMatch& m, const UnitOnBoardPtr&) { m.ui->showUnitAbilitiesMenu(); }, UnitMenuKind::abilityDiscard},
        {"a plain unit in the main phase", main, nullptr, false, nothing, UnitMenuKind::none},
        {"item slots in the draw phase", GamePhase::drawPhase, withSlots, false, nothing, UnitMenuKind::none},
        {"another own unit in the battle phase", battle, withSlots, false, nothing, UnitMenuKind::none},
        {"the acting unit", battle, withSlots, true, nothing, UnitMenuKind::battle},
        {"the acting unit choosing a variable cost", battle,
         [](CardModel& card) { card.effects.push_back(test::variableMend(1, 3, 2)); }, true,
         [](HandMatch& m, const UnitOnBoardPtr&) { m.ui->showingAbilityCostSelection = true; },
         UnitMenuKind::abilityCost},
        {"the attack type choice with two types", battle, twoTypes, true,
         [](HandMatch& m, const UnitOnBoardPtr&) { m.ui->showingAttackTypeSelection = true; },
         UnitMenuKind::attackType},
        {"the attack type flag with a single type", battle, nullptr, true,
         [](HandMatch& m, const UnitOnBoardPtr&) { m.ui->showingAttackTypeSelection = true; }, UnitMenuKind::battle},
        {"the items menu with an activatable item", battle, withSlots, true,
         [&](HandMatch& m, const UnitOnBoardPtr& unit) {
             equip(m, unit);
             m.ui->showingItemsMenu = true;
         },
         UnitMenuKind::items},
        {"the items flag without activatable items", battle, withSlots, true,
         [](HandMatch& m, const UnitOnBoardPtr&) { m.ui->showingItemsMenu = true; }, UnitMenuKind::battle},
    };
    for (const RouteCase& row : cases) {
        SCOPED_TRACE(row.name);
        HandMatch match;
        match.game->phase = row.phase;
        // The phase is set and the card altered before the fighter stands; arrange comes last
        // because it works on the placed unit and on the menu flags. A null card function leaves
        // the fighter's card as it is.
        const UnitOnBoardPtr unit = match.fighter(row.card, row.acting);
        row.arrange(match, unit);
        EXPECT_EQ(unitMenuRules(*match.ui, unit).kind, row.expected);
    }
}

struct BattleCase {
    const char* name;
    std::function<void(CardModel&)> card;
    std::function<void(HandMatch&, const UnitOnBoardPtr&)> arrange;
    bool canMove;
    bool canAttack;
    std::string attackLabel;
    // Present exactly in the rows where canAttack is false.
    std::optional<std::string> attackReason;
    bool hasItems;
    bool hasAbility;
    bool abilityUsable;
};

// The label names the attack type only when there is a single type and the attack is possible. Two
// types read ATTACK... because a choice follows, and a blocked attack reads plain ATTACK. Having
// already attacked is reported even with an enemy in reach.
TEST(BattleMenuRules, LabelsEnabledAndReasons) {
    const auto enemyBeside = [](HandMatch& m, const UnitOnBoardPtr&) { m.unit("raider", Player::player2, {4, 8}); };
    const std::vector<BattleCase> cases = {
        {"one slash type with an enemy in reach", nullptr, enemyBeside, true, true, "ATTACK (SLASH)", std::nullopt,
         false, false, false},
        {"no enemy in reach", nullptr, [](HandMatch&, const UnitOnBoardPtr&) {}, true, false, "ATTACK",
         "No enemies in range", false, false, false},
        {"two types", test::twoManifests, enemyBeside, true, true, "ATTACK...", std::nullopt, false, false, false},
        {"a tapped unit reads already attacked", nullptr,
         [&](HandMatch& m, const UnitOnBoardPtr& unit) {
             enemyBeside(m, unit);
             // Tapping stops both moving and attacking, while hasAttacked in the next row leaves
             // moving open. An enemy stands in reach in both rows, so range cannot be the cause of
             // the refusal.
             unit->isTapped = true;
         },
         false, false, "ATTACK", "Already attacked", false, false, false},
        {"an attacked unit", nullptr,
         [&](HandMatch& m, const UnitOnBoardPtr& unit) {
             enemyBeside(m, unit);
             unit->hasAttacked = true;
         },
         true, false, "ATTACK", "Already attacked", false, false, false},
        {"a building never moves", nullptr,
         [](HandMatch&, const UnitOnBoardPtr& unit) { unit->category = UnitCategory::building; }, false, false,
         "ATTACK", "No enemies in range", false, false, false},
        {"an activatable item and a battle ability",
         [](CardModel& card) {
             card.stats->item_slots = 1;
             // The ability is usable although no enemy is in range: what blocks the attack button
             // does not block this one.
             card.effects.push_back(test::battleAbility("tap", 0));
         },
         [](HandMatch&, const UnitOnBoardPtr& unit) {
             unit->equippedItems.insert_or_assign(0, EquippedItem(test::activatableItem("Edge", 2)));
         },
         true, false, "ATTACK", "No enemies in range", true, true, true},
    };
    for (const BattleCase& row : cases) {
        SCOPED_TRACE(row.name);
        HandMatch match;
        match.battlePhase();
        const UnitOnBoardPtr unit = match.fighter(row.card);
        row.arrange(match, unit);
        const UnitMenuRules rules = unitMenuRules(*match.ui, unit);
        // The battle part is dereferenced on the next line, so any other kind of menu must stop
        // the test first.
        ASSERT_EQ(rules.kind, UnitMenuKind::battle);
        const BattleMenuRules& battle = *rules.battle;
        EXPECT_EQ(battle.canMove, row.canMove);
        EXPECT_EQ(battle.canAttack, row.canAttack);
        EXPECT_EQ(battle.attackLabel, row.attackLabel);
        EXPECT_EQ(battle.attackReason, row.attackReason);
        EXPECT_EQ(battle.hasItems, row.hasItems);
        EXPECT_EQ(battle.hasBattleAbility, row.hasAbility);
        EXPECT_EQ(battle.abilityUsable, row.abilityUsable);
    }
}

TEST(UnitMenus, TheVariableCostChoiceListsTheAmountsTheFlowAllows) {
    HandMatch match;
    match.battlePhase();
    // The ability offers amounts 1 to 3, each worth double. A row holds the amount, the doubled
    // value and whether the Flow covers the amount: with 2 Flow, amounts 1 and 2 can be paid, and
    // 3 stays in the list marked false.
    const UnitOnBoardPtr unit =
        match.fighter([](CardModel& card) { card.effects.push_back(test::variableMend(1, 3, 2)); });
    match.ui->showingAbilityCostSelection = true;
    UnitMenuQueries queries;
    // Replaces the Flow lookup, so the 2 comes from here and not from the player in the match.
    queries.getPlayerFlow = [](Player) { return int64_t{2}; };
    const UnitMenuRules rules = unitMenuRules(*match.ui, unit, queries);
    ASSERT_TRUE(rules.costChoice.has_value());
    EXPECT_EQ(rules.costChoice->flowAvailable, 2);
    EXPECT_EQ(rules.costChoice->amounts, (std::vector<CostChoiceRow>{{1, 2, true}, {2, 4, true}, {3, 6, false}}));
    // Without a variable cost there is nothing to choose.
    queries.getUnitBattleAbility = [](const UnitOnBoard&) { return std::optional<BattleAbility>{}; };
    EXPECT_EQ(unitMenuRules(*match.ui, unit, queries).kind, UnitMenuKind::none);
}

// A row holds the slot, the activation cost and whether the Flow covers it. With 2 Flow the item
// for 1 is affordable and the one for 3 is not, yet both are listed. The other three items cannot
// be used at all and get no row.
TEST(UnitMenus, TheItemsMenuListsUsableItemsAffordableOrNot) {
    HandMatch match;
    match.battlePhase();
    match.me().currentFlow = 2;
    const UnitOnBoardPtr unit = match.fighter([](CardModel& card) { card.stats->item_slots = 5; });
    unit->equippedItems.insert_or_assign(0, EquippedItem(test::activatableItem("Cheap", 1)));
    unit->equippedItems.insert_or_assign(1, EquippedItem(test::activatableItem("Dear", 3)));
    unit->equippedItems.insert_or_assign(2, EquippedItem(test::activatableItem("Passive", std::nullopt)));
    // The second constructor argument is the cooldown. At 2 the item is still resting, so it is
    // missing from the list even though its cost of 1 could be paid.
    unit->equippedItems.insert_or_assign(3, EquippedItem(test::activatableItem("Resting", 1), 2));
    unit->equippedItems.insert_or_assign(4, EquippedItem(test::activatableItem("Spent", 1), 0, 0, 0));
    match.ui->showingItemsMenu = true;
    const UnitMenuRules rules = unitMenuRules(*match.ui, unit);
    ASSERT_EQ(rules.kind, UnitMenuKind::items);
    EXPECT_EQ(rules.items, (std::vector<ItemsMenuRow>{{0, 1, true}, {1, 3, false}}));
}

// The main phase menu lists equipped items by slot and activated abilities in the order they have
// on the card. An ability with a description uses it as its name; without one, the effect id is
// made readable.
TEST(UnitMenus, TheMainPhaseMenuRowsItsItemsAndAbilities) {
    HandMatch match;
    const UnitOnBoardPtr unit = match.fighter(
        [](CardModel& card) {
            card.stats->item_slots = 3;
            card.effects.push_back(test::activatedAbility("discard_for_flow", "discard_card", 1));
            card.effects.push_back(test::activatedAbility("tap_for_buff", "tap", 1, "Brace for the charge"));
            // A price of 20 Flow is out of reach in this match. The ability must still get its
            // row, marked unusable and with a reason.
            card.effects.push_back(test::activatedAbility("summon_token", "pay_flow", 20));
        },
        false);
    auto ghost = test::activatableItem("Wisp", 1, "relic");
    // The item comes as a pointer to const, so the cast is needed to make it possessed. Everyone
    // holding this pointer shares the change, which is why it is done on an item made for this
    // test alone.
    std::const_pointer_cast<CardModel>(ghost)->item_config->possessed = true;
    unit->equippedItems.insert_or_assign(0, EquippedItem(test::battleOnlyItem("Tonic")));
    EquippedItem haunting(ghost, 2);
    // Set before the insert below, which copies the item into the unit's map; a later change to
    // haunting would not reach the unit.
    haunting.possessedHp = 4;
    unit->equippedItems.insert_or_assign(2, haunting);
    const UnitMenuRules rules = unitMenuRules(*match.ui, unit);
    ASSERT_EQ(rules.kind, UnitMenuKind::mainPhase);
    const MainPhaseMenuRules& menu = *rules.mainPhase;
    EXPECT_EQ(menu.slotCount, 3);
    // Three slots give two rows: the empty slot 1 is skipped, and the rows keep their real slot
    // numbers, 0 and 2. The size is asserted first because the lines below index into the list.
    ASSERT_EQ(menu.items.size(), 2u);
    EXPECT_EQ(menu.items[0].slot, 0);
    EXPECT_TRUE(menu.items[0].canActivate);
    // In the main phase a battle-only item still reports canActivate; the limit is carried by this
    // separate mark, so a caller has to look at both.
    EXPECT_TRUE(menu.items[0].battlePhaseOnly);
    EXPECT_EQ(menu.items[1].slot, 2);
    EXPECT_EQ(menu.items[1].cooldown, 2);
    EXPECT_EQ(menu.items[1].possessedHp, 4);
    // A cooldown of 2 prevents activation but does not remove the row, unlike the items menu of
    // the battle phase, which leaves resting items out.
    EXPECT_FALSE(menu.items[1].canActivate);
    ASSERT_EQ(menu.abilities.size(), 3u);
    EXPECT_EQ(menu.abilities[0].name, "Discard for Flow");
    EXPECT_TRUE(menu.abilities[0].needsDiscard);
    EXPECT_EQ(menu.abilities[1].name, "Brace for the charge");
    EXPECT_EQ(menu.abilities[1].costType, AbilityCostType::tap);
    EXPECT_EQ(menu.abilities[2].name, "summon token");
    EXPECT_FALSE(menu.abilities[2].usable);
    EXPECT_TRUE(menu.abilities[2].reason.has_value());
}

TEST(UnitMenus, TheDiscardChoiceServesTheFirstDiscardAbility) {
    HandMatch match;
    const UnitOnBoardPtr unit = match.fighter(
        [](CardModel& card) {
            card.effects.push_back(test::activatedAbility("tap_for_buff", "tap", 1));
            card.effects.push_back(
                test::activatedAbility("discard_for_flow", "discard_card", 1, "Trade a card for Flow"));
            card.effects.push_back(test::activatedAbility("draw", "discard_card", 2));
        },
        false);
    // The hand needs two cards before index 1 can be chosen below.
    match.me().hand = {unitCard(1), spellCard(2)};
    match.ui->showUnitAbilitiesMenu();
    match.ui->selectAbilityDiscardCard(1);
    const UnitMenuRules rules = unitMenuRules(*match.ui, unit);
    ASSERT_EQ(rules.kind, UnitMenuKind::abilityDiscard);
    // The index counts all three abilities on the card: the tap ability at 0 is passed over, the
    // first one paid with a discard is at 1, and the one at 2 is ignored.
    EXPECT_EQ(rules.discard->abilityIndex, 1);
    EXPECT_EQ(rules.discard->description, "Trade a card for Flow");
    EXPECT_EQ(rules.discard->hand.size(), 2u);
    // This is the index of the chosen hand card, set through selectAbilityDiscardCard. It is
    // unrelated to the ability index above, although both happen to be 1.
    EXPECT_EQ(rules.discard->chosen, 1);
}

// Three effects have a fixed wording. Other ids only get their underscores replaced by spaces and
// keep their lower case, so summon_token becomes summon token.
TEST(UnitMenus, AbilityNamesReadable) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"discard_for_flow", "Discard for Flow"},
        {"sacrifice_for_damage", "Sacrifice HP for Damage"},
        {"tap_for_buff", "Tap for Buff"},
        {"summon_token", "summon token"},
        {"heal", "heal"},
    };
    for (const auto& [effect, name] : cases) {
        EXPECT_EQ(abilityDisplayName(effect), name);
    }
}

// Both statuses lead to the berserked menu, whether or not the unit is acting. The rules pass on
// feral and acting separately, so all four combinations are run.
TEST(UnitMenus, TheBerserkedValues) {
    for (bool feral : {false, true}) {
        for (bool acting : {false, true}) {
            HandMatch match;
            match.battlePhase();
            const UnitOnBoardPtr unit = match.fighter(nullptr, acting);
            unit->statusEffects.push_back(feral ? "feral" : "berserk");
            // The feral unit gets a behaviour together with its status; the merely berserk one has
            // the status alone.
            if (feral) {
                unit->feralBehavior = FeralBehavior{};
            }
            const UnitMenuRules rules = unitMenuRules(*match.ui, unit);
            ASSERT_EQ(rules.kind, UnitMenuKind::berserked);
            EXPECT_EQ(rules.berserked->feral, feral);
            EXPECT_EQ(rules.berserked->acting, acting);
            EXPECT_EQ(rules.berserked->maxHp, 10);
        }
    }
}

// ---- the enemy unit menu ----

struct EnemyCase {
    const char* name;
    std::function<void(HandMatch&, const UnitOnBoardPtr& enemy)> arrange;
    // Title and line are given together or not at all. An empty title means that no menu may
    // appear.
    std::optional<std::string> title;
    std::optional<std::string> line;
};

// The menu must be built from what the viewer's side has seen and not from the live unit.
TEST(EnemyMenu, OnlyWhatTheViewerMayKnow) {
    // The own unit gives the viewer eyes, and the recalculation after it records the enemy as seen
    // with the values it has at that moment.
    const auto seen = [](HandMatch& m, const UnitOnBoardPtr&) {
        m.ownUnit();
        m.game->calculateVisionForBothSides();
    };
    const std::vector<EnemyCase> cases = {
        {"in sight", seen, "raider_card", "Bob \u2022 ATK 3 / HP 5"},
        {"seen earlier and out of sight now",
         [&](HandMatch& m, const UnitOnBoardPtr& enemy) {
             seen(m, enemy);
             // The new values come after the sighting, and the unit is moved away before vision is
             // recalculated. The menu must therefore still say ATK 3 / HP 5; a 9 or a 2 would show
             // that it reads the live unit.
             enemy->currentHp = 2;
             enemy->atk = 9;
             m.game->relocateUnit(enemy, {8, 14});
             m.game->calculateVisionForBothSides();
         },
         "raider_card", "Bob (Last Known) \u2022 ATK 3 / HP 5"},
        {"never seen", [](HandMatch&, const UnitOnBoardPtr&) {}, std::nullopt, std::nullopt},
        {"concealed on a seen cell",
         [](HandMatch& m, const UnitOnBoardPtr& enemy) {
             // The scout has the enemy's cell in view, so the status alone hides the unit. The
             // outcome is the same as for a unit that was not seen at all.
             enemy->statusEffects.push_back("Stealthed");
             m.unit("scout", Player::player1, {0, 3});
             m.game->calculateVisionForBothSides();
         },
         std::nullopt, std::nullopt},
    };
    for (const EnemyCase& row : cases) {
        SCOPED_TRACE(row.name);
        HandMatch match;
        const UnitOnBoardPtr enemy = match.enemy(true);
        // Set before arrange runs, because the vision calculated there has to record these values.
        enemy->atk = 3;
        enemy->currentHp = 5;
        row.arrange(match, enemy);
        const std::optional<EnemyMenuRules> rules = enemyMenuRules(*match.ui, *enemy);
        // Whether a menu exists is settled first; the texts are compared only when there is one.
        ASSERT_EQ(rules.has_value(), row.title.has_value());
        if (rules) {
            EXPECT_EQ(rules->title, *row.title);
            EXPECT_EQ(rules->line, *row.line);
        }
    }
}

TEST(EnemyMenu, AFoggedUnitWithoutASnapshotAndAnOwnerWithoutAState) {
    HandMatch match;
    const UnitOnBoardPtr enemy = match.enemy(true);
    // With neither a snapshot nor an owner's name, the text falls back to the word Enemy and
    // question marks. The title must also differ from the card's real name, which the live unit
    // passed in would give away.
    const std::optional<EnemyMenuRules> fogged = describeEnemy("fogged", *enemy, nullptr, std::nullopt);
    ASSERT_TRUE(fogged.has_value());
    EXPECT_EQ(fogged->line, "Enemy (Last Known) \u2022 ATK ? / HP ?");
    EXPECT_NE(fogged->title, enemy->card->name);
    EXPECT_TRUE(fogged->lastKnown);
    // An unknown unit yields nothing even though the owner's name is supplied.
    EXPECT_FALSE(describeEnemy("unknown", *enemy, nullptr, std::string("Bob")).has_value());
}

// ---- the socketed card menu ----

struct SocketCase {
    const char* name;
    std::function<CardModelPtr()> card;
    bool faceUp;
    std::function<void(HandMatch&)> arrange;
    // The fields after this one are compared only when it is true, so in the other rows their
    // values play no part.
    bool shown;
    int64_t cost;
    SocketCastKind kind;
    bool enabled;
    std::optional<std::string> reason;
};

// Costs differ from those in the hand menu. The item of 2 with an equip cost of 5 costs 2 here,
// without the equip cost, and the units' reduction counts: 4 - 2 = 2, so 2 Flow is enough. The
// reason for missing Flow also names the amount needed.
TEST(SocketedCardMenu, CastingAFaceDownCard) {
    const auto none = [](HandMatch&) {};
    const auto spell = [] { return spellCard(4); };
    // Trigger cards, face-up cards and any card in the battle phase give no menu at all. A card
    // that could be cast but cannot be paid for keeps its menu, with the button disabled and a
    // reason.
    const std::vector<SocketCase> cases = {
        {"a face-down unit", [] { return unitCard(3); }, false, none, true, 3, SocketCastKind::unit, true,
         std::nullopt},
        {"a face-down item", [] { return itemCard(2, 5); }, false, none, true, 2, SocketCastKind::item, true,
         std::nullopt},
        {"a continuous socket", [] { return test::socketCard("well", false, 2); }, false, none, true, 2,
         SocketCastKind::continuous, true, std::nullopt},
        {"a trigger waits for its event", [] { return test::socketCard("snare", true); }, false, none, false, 0,
         SocketCastKind::spell, false, std::nullopt},
        {"a face-up card", spell, true, none, false, 0, SocketCastKind::spell, false, std::nullopt},
        {"outside the main phase", spell, false, [](HandMatch& m) { m.battlePhase(); }, false, 0, SocketCastKind::spell,
         false, std::nullopt},
        {"the units' reduction lowers the cost", spell, false,
         [](HandMatch& m) {
             m.unit("sage", Player::player1, {0, 0}, [](CardModel& card) {
                 CardEffect passive;
                 passive.trigger = "passive";
                 passive.effect = "spell_cost_reduction";
                 passive.value = Json(2);
                 card.effects.push_back(passive);
             });
             m.me().currentFlow = 2;
         },
         true, 2, SocketCastKind::spell, true, std::nullopt},
        {"Flow short names the cost", spell, false, [](HandMatch& m) { m.me().currentFlow = 3; }, true, 4,
         SocketCastKind::spell, false, "Not enough Flow (need 4)"},
        {"gold short",
         [] {
             auto card = spellCard(1);
             test::costsGold(*card, 50);
             return card;
         },
         false, none, true, 1, SocketCastKind::spell, false, "Not enough Gold"},
    };
    for (const SocketCase& row : cases) {
        SCOPED_TRACE(row.name);
        HandMatch match;
        // The card sits at index 3 and its entry says slot 3 too; the selection on the next line
        // points at the same slot. arrange runs afterwards, so it can change Flow, units or phase
        // around a card already in place.
        match.me().socketSlots[3] = test::socketed(row.card(), {.faceUp = row.faceUp, .slotIndex = 3});
        match.ui->selectedSocketSlotForCast = 3;
        row.arrange(match);
        const std::optional<SocketedCardMenuRules> rules = socketedCardMenuRules(*match.ui);
        ASSERT_EQ(rules.has_value(), row.shown);
        if (!rules) {
            // Without rules there is nothing to dereference, so the row ends here.
            continue;
        }
        EXPECT_EQ(rules->slot, 3);
        EXPECT_EQ(rules->cost, row.cost);
        EXPECT_EQ(rules->kind, row.kind);
        EXPECT_EQ(rules->cast.enabled, row.enabled);
        EXPECT_EQ(rules->cast.reason, row.reason);
    }
    // A selected slot with no card in it gives no menu, even in a match that is otherwise ready
    // for casting.
    HandMatch empty;
    empty.ui->selectedSocketSlotForCast = 0;
    EXPECT_FALSE(socketedCardMenuRules(*empty.ui).has_value());
}

} // namespace
} // namespace zd
