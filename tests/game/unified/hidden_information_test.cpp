// The one rule of hidden information (GameState::isUnitSeenBy) across everything the person is
// shown or offered: attack and spell targets, the popup's buttons, the board cell, the log, the
// effect layers' anchor test, the popup placement, a kept selection and the move highlights.

#include "game/core/models/player_state.h"
#include "game/core/models/tile.h"
#include "game/engine/turn_manager.h"
#include "game/log/game_action_log.h"
#include "game/network/game_message.h"
#include "game/test_board.h"
#include "game/unified/controller_test_support.h"
#include "screens/debug/debug_gameplay_state.h"
#include "screens/debug/widgets/board_cell_model.h"
#include "screens/debug/widgets/board_test_match.h"
#include "screens/debug/widgets/hand_card_flags.h"
#include "screens/debug/widgets/popup_placement.h"
#include "screens/debug/widgets/popup_rules.h"
#include "screens/debug/widgets/popup_test_match.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace zd {
namespace {

enum class Hiding { none, stealth, invisibility, bush, fog };
enum class Side { own, ally, enemy };
enum class View { person, all };

const char* hidingName(Hiding hiding) {
    switch (hiding) {
    case Hiding::none:
        return "in plain sight";
    case Hiding::stealth:
        return "stealthed";
    case Hiding::invisibility:
        return "invisible";
    case Hiding::bush:
        return "in a bush";
    case Hiding::fog:
        return "in the fog";
    }
    return "";
}

const char* sideName(Side side) {
    switch (side) {
    case Side::own:
        return "own";
    case Side::ally:
        return "ally";
    case Side::enemy:
        return "enemy";
    }
    return "";
}

Player ownerOf(Side side) {
    switch (side) {
    case Side::own:
        return Player::player1;
    case Side::ally:
        return Player::player3;
    case Side::enemy:
        return Player::player2;
    }
    return Player::player2;
}

template <typename T> bool holds(const std::vector<T>& list, const T& value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

// Player 1's battle turn: its archer (fire reaching 2) at (10, 7), the subject two cells ahead
// at (8, 7), hidden as the case says; an ally side (player 3) shares player 1's team.
struct HiddenSubject {
    std::unique_ptr<test::HeldTimeController> c;
    GameState* game = nullptr;
    UnitOnBoardPtr archer;
    UnitOnBoardPtr subject;
    const Position subjectCell{8, 7};
    // An empty cell as far from the archer, for comparing looks.
    const Position emptyCell{8, 9};

    HiddenSubject(Hiding hiding, Side side) {
        c = test::builtMatch(test::personAgainstComputer());
        game = c->gameManager->gameState.get();
        game->addPlayer(Player::player3, PlayerState(test::plainCard("champion_three"), {}, Player::player3, "Teal",
                                                     PlayerStateOptions().withTeamId(game->player1.teamId)));
        game->phase = GamePhase::battlePhase;
        const int64_t sight = hiding == Hiding::fog ? 1 : 3;
        archer = test::place(*game, {"archer", Player::player1, {10, 7}, [sight](CardModel& card) {
                                         test::twoManifests(card);
                                         card.stats->visionRange = sight;
                                     }});
        if (hiding == Hiding::bush) {
            game->getTile(subjectCell)->upgrade = TileUpgrade::bush();
            game->noteTerrainChange();
        }
        subject = test::place(*game, {"subject", ownerOf(side), subjectCell, [hiding](CardModel& card) {
                                          card.stats->stealth = hiding == Hiding::stealth;
                                          card.stats->hp = 10;
                                          card.stats->visionRange = 1;
                                      }});
        subject->currentHp = 5; // hurt, so heals count it
        if (hiding == Hiding::invisibility) {
            subject->addStatusEffect("Invisible");
        }
        game->calculateVisionForBothSides();
        c->gameManager->turnManager->currentBattleUnit = archer;
        c->state->activeBattleUnit = archer;
    }

    void view(View view) {
        if (view == View::all) {
            c->state->enableSpectatorMode();
            c->state->setVisionMode(SpectatorVisionMode::showAll);
        }
    }
    BoardCellLook look(const Position& cell) const {
        BoardLookInputs inputs;
        inputs.gameplayState = c->state.get();
        const auto looks = BoardCellModel::build(inputs);
        return looks[static_cast<std::size_t>(cell.row * game->boardWidth + cell.col)];
    }
};

TEST(HiddenInformation, OneRuleDecidesEveryListButtonCellLogLineAndLayer) {
    const auto enemySpell = test::spellCard(1, "enemy_unit");
    const auto anySpell = test::spellCard(1, "any_unit");
    for (const Hiding hiding : {Hiding::none, Hiding::stealth, Hiding::invisibility, Hiding::bush, Hiding::fog}) {
        for (const Side side : {Side::own, Side::ally, Side::enemy}) {
            for (const View view : {View::person, View::all}) {
                SCOPED_TRACE(std::string(sideName(side)) + " unit " + hidingName(hiding) +
                             (view == View::all ? ", spectator's All view" : ", the person's view"));
                HiddenSubject m(hiding, side);
                const GameState& game = *m.game;
                // The hiding is real: the engine's rule says so before anything is asked.
                const bool hiddenFromPlayer1 = side != Side::own && hiding != Hiding::none;
                ASSERT_EQ(!game.isUnitSeenBy(*m.subject, Player::player1), hiddenFromPlayer1);
                m.view(view);
                const std::optional<Player> viewer = m.c->state->visionPlayer();
                const bool seenInView = view == View::all || !hiddenFromPlayer1;
                // Player 1's own choices never depend on how the screen is watched.
                const bool enemyTarget = side == Side::enemy && !hiddenFromPlayer1;

                // Target lists.
                EXPECT_EQ(holds(m.c->gameManager->getValidAttackTargets(m.archer), m.subject), enemyTarget);
                EXPECT_EQ(holds(m.c->getValidSpellTargets(*anySpell), m.subject), side == Side::own || enemyTarget);
                EXPECT_EQ(holds(m.c->getValidSpellTargets(*enemySpell), m.subject), enemyTarget);

                // The popup and the hand strip: ATTACK and CAST ask the same lists and the rule.
                EXPECT_EQ(hasValidSpellTargets(game, *enemySpell, Player::player1), enemyTarget);
                EXPECT_EQ(hasValidSpellTargets(*enemySpell, *m.c->state), enemyTarget);
                if (view == View::person) {
                    EXPECT_EQ(unitMenuRules(*m.c->state, m.archer).canAttack, enemyTarget);
                }

                // The board cell with the archer's attacks shown: a hidden unit's cell looks like
                // an empty cell at the same distance.
                m.c->state->setSelectedUnit(m.archer);
                m.c->state->showAttacks = true;
                const BoardCellLook cell = m.look(m.subjectCell);
                const BoardCellLook empty = m.look(m.emptyCell);
                EXPECT_EQ(cell.shownUnit, seenInView ? m.subject : nullptr);
                EXPECT_EQ(cell.tests.attackTarget, enemyTarget);
                if (!seenInView) {
                    EXPECT_EQ(cell.highlight, empty.highlight);
                    EXPECT_EQ(cell.visible, empty.visible);
                    EXPECT_DOUBLE_EQ(cell.fogTarget, empty.fogTarget);
                }

                // The move highlights of the viewer's own unit treat a unit it cannot make out as
                // absent; a watcher of all sees the engine's true reach.
                m.c->state->showAttacks = false;
                m.c->state->showMoves = true;
                EXPECT_EQ(m.look(m.subjectCell).tests.move, view == View::person && hiddenFromPlayer1);
                m.c->state->showMoves = false;

                // The log's entry names the cell only where the viewer makes the unit out.
                const std::optional<std::string> logged = cellTextForLog(game, *m.subject);
                EXPECT_EQ(logged.has_value(), seenInView);
                // The effect, number and notice layers' anchor test.
                EXPECT_EQ(game.isCellEventSeenBy(m.subjectCell, &m.subject->instanceId, viewer), seenInView);
                // The popup keeps clear only of units the viewer sees.
                EXPECT_EQ(holds(popupAvoidedCells(game, viewer), m.subjectCell), seenInView);
                // A kept selection never names a unit the viewer cannot see.
                m.c->state->setSelectedUnit(m.subject);
                EXPECT_EQ(m.c->state->selectedUnit(), seenInView ? m.subject : nullptr);
            }
        }
    }
}

TEST(HiddenInformation, TheBattleAbilityListsLeaveOutUnitsConcealedFromTheUsersSide) {
    for (const Hiding hiding : {Hiding::none, Hiding::stealth, Hiding::invisibility, Hiding::bush}) {
        SCOPED_TRACE(hidingName(hiding));
        HiddenSubject m(hiding, Side::enemy);
        CardEffect debuff;
        debuff.trigger = "battle_ability";
        debuff.effect = "apply_debuff";
        debuff.target = "target_enemy";
        debuff.value = Json{{"range", 3}};
        auto card = std::make_shared<CardModel>(*m.archer->card);
        card->effects = {debuff};
        m.archer->card = card;
        ASSERT_TRUE(m.c->gameManager->getUnitBattleAbility(*m.archer));
        EXPECT_EQ(holds(m.c->gameManager->getBattleAbilityTargets(*m.archer), m.subject), hiding == Hiding::none);
    }
}

TEST(HiddenInformation, ASummonIntoTheFogIsLoggedWithoutItsCell) {
    HiddenSubject m(Hiding::fog, Side::enemy);
    GameActionLog& log = m.c->state->actionLog();
    ASSERT_EQ(log.viewingPlayer(), Player::player1);
    const auto count = log.actionCount();
    log.logSummon("Gloom Bat", cellTextForLog(*m.game, *m.subject), false, nullptr);
    log.logSummon("Ember Wolf", cellTextForLog(*m.game, *m.archer), true, nullptr);
    ASSERT_EQ(log.actionCount(), count + 2);
    EXPECT_EQ(log.actionAt(count).message, "Enemy summoned Gloom Bat");
    EXPECT_EQ(log.actionAt(count).details, std::nullopt);
    EXPECT_EQ(log.actionAt(count + 1).details, "at (10, 7)");

    // Watched with every unit shown, the same entry names the cell.
    m.view(View::all);
    EXPECT_EQ(cellTextForLog(*m.game, *m.subject), "(8, 7)");
}

TEST(HiddenInformation, ALineAboutTheOtherSidesActionNamesOnlyCardsTheViewerMayKnow) {
    // Player 1 watches player 2: the subject is player 2's, at (8, 7), in player 1's fog or in
    // plain sight.
    struct Case {
        const char* name;
        std::string action;
        bool fogged;
        std::optional<bool> faceUp;
        bool named;
    };
    const std::vector<Case> cases = {
        {"a summon in sight", "summon", false, std::nullopt, true},
        {"a summon into the fog", "summon", true, std::nullopt, false},
        {"a card socketed face down", "socket", false, std::nullopt, false},
        {"a card socketed face down, said so", "socket", false, false, false},
        {"a card socketed face up", "socket", false, true, true},
        {"a trap, even on a seen cell", "place_trap", false, std::nullopt, false},
        {"an item for a unit in sight", "equip_item", false, std::nullopt, true},
        {"an item for a unit in the fog", "equip_item", true, std::nullopt, false},
        {"a spell", "cast_spell", true, std::nullopt, true},
        {"a card cast from a socket", "cast_from_socket", true, std::nullopt, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HiddenSubject m(c.fogged ? Hiding::fog : Hiding::none, Side::enemy);
        ActionResultFields fields;
        fields.player = 2;
        fields.action = c.action;
        fields.result = "success";
        fields.cardId = "card_x";
        fields.position = messagePosition(m.subjectCell.row, m.subjectCell.col);
        fields.unitId = m.subject->instanceId;
        fields.faceUp = c.faceUp;
        const ActionResultMessage result(fields);
        EXPECT_EQ(actionCardSeenBy(m.game, result, Player::player1), c.named);
        // Its own side knows its cards; without a match only what needs none is named.
        EXPECT_TRUE(actionCardSeenBy(m.game, result, Player::player2));
        if (c.action == "summon" || c.action == "equip_item")
            EXPECT_FALSE(actionCardSeenBy(nullptr, result, Player::player1));
    }
}

} // namespace
} // namespace zd
