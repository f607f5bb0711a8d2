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
    std::function<CardModelPtr()> card;
    std::function<void(HandMatch&)> arrange;
    int64_t flowCost;
    HandCastKind kind;
    Button cast, activate, socket;
};

void expectButton(const PopupButtonRule& actual, const Button& expected, const char* which) {
    SCOPED_TRACE(which);
    EXPECT_EQ(actual.shown, expected.shown);
    EXPECT_EQ(actual.enabled, expected.enabled);
    EXPECT_EQ(actual.reason, expected.reason);
}

TEST(HandCardMenuRules, ButtonsShownEnabledAndTheirReasons) {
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
             card->effects.push_back(spellCard(0, "enemy_unit")->effects.front());
             return card;
         },
         [](HandMatch& m) {
             m.ownUnit();
             m.enemy(false);
         },
         1, HandCastKind::unit, disabled("No visible targets"), kHidden, kEnabled},
        {"missing targets win over placement and Flow",
         [] {
             auto card = unitCard(9);
             card->effects.push_back(spellCard(0, "target_enemy")->effects.front());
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
             card->stats->placementTerrain = std::vector<std::string>{"river"};
             return card;
         },
         [](HandMatch&) {}, 9, HandCastKind::unit, disabled("No valid placement positions"), kHidden, kEnabled},
        {"gold short with Flow enough",
         [] {
             auto card = spellCard(1);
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
             auto bearer =
                 m.unit("bearer", Player::player1, {0, 0}, [](CardModel& card) { card.stats->item_slots = 1; });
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
             card->socket_config = ZerithSocketConfig{};
             card->socket_config->one_shot = false;
             return card;
         },
         [](HandMatch&) {}, 2, HandCastKind::other, kEnabled, kEnabled, kEnabled},
    };
    for (const HandCase& row : cases) {
        SCOPED_TRACE(row.name);
        HandMatch match;
        const CardModelPtr card = row.card();
        row.arrange(match);
        const std::optional<HandCardMenuRules> rules = match.rulesFor(card);
        ASSERT_TRUE(rules.has_value());
        EXPECT_EQ(rules->flowCost, row.flowCost);
        EXPECT_EQ(rules->castKind, row.kind);
        expectButton(rules->cast, row.cast, "cast");
        expectButton(rules->activate, row.activate, "activate");
        expectButton(rules->socket, row.socket, "socket");
    }
}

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
    bool enemyIsStructure;
    bool expected;
};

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
        if (row.enemyNear) {
            match.enemy(*row.enemyNear, row.enemyIsStructure);
        }
        auto card = spellCard(1, row.target);
        EXPECT_EQ(hasValidSpellTargets(*match.game, *card, Player::player1), row.expected);
    }
}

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

TEST(PopupMenuChoice, WhichMenuTheSelectionLeadsTo) {
    const auto opponentsTurn = [](HandMatch& m) { m.game->currentPlayer = Player::player2; };
    const auto selectCard = [](HandMatch& m) {
        m.me().hand = {unitCard(1)};
        m.ui->selectCard(0);
    };
    const auto selectOwn = [](HandMatch& m) { m.ui->selectUnit(m.ownUnit(), false); };
    const auto selectEnemy = [](HandMatch& m) { m.ui->selectUnit(m.enemy(true), true); };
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
             m.ui->battleAbilityUnit = unit;
         },
         PopupMenuKind::none},
        {"a battle ability choosing its cost",
         [&](HandMatch& m) {
             auto unit = m.ownUnit();
             m.ui->selectUnit(unit, false);
             m.ui->battleAbilityUnit = unit;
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

} // namespace
} // namespace zd
