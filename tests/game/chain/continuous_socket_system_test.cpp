/*
 * Checks how ContinuousSocketSystem turns the effects of socketed cards into bonuses, auras and
 * ability grants on units, and what it does at the start of a turn. The fixture builds a board,
 * fills socket slots and places units; a test then runs applyPassiveModifiers and reads the result
 * from the units. Each pass works from the sockets present at that moment, so tests change a slot
 * and run another pass to see bonuses go. Log lines are gathered in the fixture and compared as
 * text.
 */
#include "game/chain/continuous_socket_system.h"

#include "game/core/models/buff_debuff_instance.h"
#include "game/core/models/unit_on_board.h"
#include "game/game_state.h"
#include "game/test_board.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace zd {
namespace {

CardEffect passive(const std::string& action, std::optional<std::string> target, Json value,
                   std::optional<std::string> stat = std::nullopt) {
    // The value is Json because its shape depends on the action: a number for modify_stat, an
    // object for manifest stats and ability grants. Target and stat may be left out, which some
    // tests use as input in its own right.
    CardEffect effect;
    effect.trigger = "passive";
    effect.effect = action;
    effect.target = std::move(target);
    effect.value = std::move(value);
    effect.stat = std::move(stat);
    return effect;
}

class ContinuousSocketSystemTest : public ::testing::Test {
protected:
    void SetUp() override {
        state = test::openBoard(15);
        system.setGameState(state.get());
        system.onLog = [this](const std::string& line) { lines.push_back(line); };
    }

    // A face-up continuous socket in the side's slot.
    SocketedCard& socket(Player side, int slot, const std::string& name, std::vector<CardEffect> effects) {
        auto card = std::make_shared<CardModel>();
        card->id = name + "_id";
        card->name = name;
        card->type = "zerith_socket";
        ZerithSocketConfig config;
        config.one_shot = false;
        card->socket_config = config;
        card->effects = std::move(effects);
        // Any side other than player1 lands in player2's slots.
        PlayerState& owner = side == Player::player1 ? state->player1 : state->player2;
        // The second argument is the instance id, such as "Banner_socket_0_1" for Banner in slot
        // 0. Aura ids and log lines contain it, so a change to this pattern breaks the expected
        // texts below. Emplacing also replaces whatever the slot held, which ends any reference
        // returned for it earlier.
        owner.socketSlots[slot].emplace(card, name + "_socket_" + std::to_string(slot) + "_1", true, true, side, slot,
                                        1);
        return *owner.socketSlots[slot];
    }

    UnitOnBoardPtr unit(const std::string& id, Player owner, Position cell, bool structure = false) {
        return test::place(*state, {.id = id, .owner = owner, .position = cell, .card = [&](CardModel& card) {
                                        card.stats->is_structure = structure;
                                    }});
    }

    static int auraCount(const UnitOnBoard& unit) {
        // Calling rfind with position 0 tests only for a prefix. It counts every buff whose id
        // starts with "aura_", including one that did not come from a socket.
        return static_cast<int>(std::count_if(unit.buffs.begin(), unit.buffs.end(),
                                              [](const BuffDebuffInstance& b) { return b.id.rfind("aura_", 0) == 0; }));
    }

    // The system is given a bare pointer to this state. Members are destroyed in reverse order, so
    // declaring the state first keeps it alive until the system is gone.
    std::unique_ptr<GameState> state;
    ContinuousSocketSystem system;
    std::vector<std::string> lines;
};

TEST_F(ContinuousSocketSystemTest, TwoSocketsStackOnOwnUnitsOnlyWithOneAuraEach) {
    socket(Player::player1, 0, "Banner", {passive("modify_stat", "all_friendly_units", 1, "atk")});
    // Despite its target "all_units", this socket reaches only its owner's side: foe ends with no
    // bonus and no aura.
    socket(Player::player1, 1, "Horn", {passive("modify_stat", "all_units", 1, "atk")});
    auto own = unit("own", Player::player1, Position(3, 3));
    auto foe = unit("foe", Player::player2, Position(9, 9));

    system.applyPassiveModifiers();
    system.applyPassiveModifiers(); // a second pass changes nothing

    // Banner and Horn give 1 each. Without clearing the old bonuses first, the second pass would
    // bring this to 4.
    EXPECT_EQ(own->socketAtkBonus(), 2);
    EXPECT_EQ(auraCount(*own), 2);
    EXPECT_EQ(foe->socketAtkBonus(), 0);
    EXPECT_EQ(auraCount(*foe), 0);
    const BuffDebuffInstance& aura = own->buffs.front();
    // The id joins "aura_", the socket's instance id and the unit's id, so it differs for each
    // pairing of socket and unit.
    EXPECT_EQ(aura.id, "aura_Banner_socket_0_1_own");
    EXPECT_EQ(aura.name, "Banner");
    EXPECT_EQ(aura.description, "+1 atk");
    EXPECT_EQ(aura.sourceCardId, "Banner_id");
    EXPECT_EQ(aura.iconId, "buff_aura");
    EXPECT_FALSE(aura.canBeDispelled);
}

TEST_F(ContinuousSocketSystemTest, ABannersFlatAtkShowsOnAManifestFighterButMakesNoWallAFighter) {
    socket(Player::player1, 0, "Battle Banner", {passive("modify_stat", "all_friendly_units", 1, "atk")});
    auto slasher = test::place(*state, {.id = "slasher", .position = {5, 5}, .card = [](CardModel& card) {
                                            card.stats->slashAtk = 4;
                                            card.stats->stabAtk = 2;
                                            // Only slash is listed as a basic attack, so only
                                            // slash takes the flat bonus: 4 + 1 = 5, while stab
                                            // stays at 2.
                                            card.stats->basicAttackManifests = {"slash"};
                                        }});
    auto wall = test::place(*state, {.id = "wall",
                                     .position = {7, 7},
                                     .card = [](CardModel& card) { card.stats->is_structure = true; },
                                     .options = UnitOptions{}.withCategory(UnitCategory::building)});
    auto tower = test::place(*state, {.id = "tower",
                                      .position = {9, 9},
                                      .card =
                                          [](CardModel& card) {
                                              card.stats->is_structure = true;
                                              card.stats->atk = 2;
                                              card.stats->attackRange = 3;
                                          },
                                      .options = UnitOptions{}.withCategory(UnitCategory::building)});
    // Checked before the pass as well, so that the same answer afterwards shows the bonus made no
    // difference.
    ASSERT_FALSE(wall->canDeclareAttacks());

    system.applyPassiveModifiers();

    // "Slash 4" becomes 5; a manifest that is no basic attack keeps its value.
    EXPECT_EQ(slasher->getEffectiveManifestAtk("slash"), 5);
    EXPECT_EQ(slasher->effectiveManifestAtk().at("slash"), 5);
    EXPECT_EQ(slasher->getEffectiveManifestAtk("stab"), 2);
    EXPECT_EQ(slasher->effectiveManifestAtk().at("stab"), 2);
    // The wall holds the +1 but still has no attack of its own; the tower keeps its own.
    EXPECT_EQ(wall->effectiveAtkWithItems(), 1);
    EXPECT_FALSE(wall->canDeclareAttacks());
    EXPECT_TRUE(tower->canDeclareAttacks());
    // The tower's own attack of 2 plus the banner's 1.
    EXPECT_EQ(tower->effectiveAtkWithItems(), 3);
}

TEST_F(ContinuousSocketSystemTest, ManifestMapsStructuresAndUnusableValues) {
    // Only the first effect is usable. The other three have a value of 0, a fraction, and no stat
    // name; each must be passed over without hiding the good one or adding an aura.
    socket(Player::player1, 0, "Forge",
           {passive("modify_manifest_stats", "all_friendly_non_structures", Json{{"fireAtk", 2}, {"slashDef", 1}}),
            passive("modify_stat", std::nullopt, 0, "def"), passive("modify_stat", std::nullopt, 1.5, "def"),
            passive("modify_stat", std::nullopt, 2)});
    auto fighter = unit("fighter", Player::player1, Position(3, 3));
    auto wall = unit("wall", Player::player1, Position(4, 4), true);

    system.applyPassiveModifiers();

    // The key "fireAtk" is split into the manifest "fire" and the attack side, and "slashDef" into
    // "slash" and defence.
    EXPECT_EQ(fighter->socketManifestAtkBonus().at("fire"), 2);
    EXPECT_EQ(fighter->socketManifestDefBonus().at("slash"), 1);
    // A fraction is not rounded or cut to fit: 1.5 taken as 1 would show up here.
    EXPECT_EQ(fighter->socketDefBonus(), 0);
    EXPECT_EQ(auraCount(*fighter), 1);
    EXPECT_TRUE(wall->socketManifestAtkBonus().empty());
    // The last three effects name no target, so the wall is not shut out by the structure rule
    // there; it has no aura because they yield nothing.
    EXPECT_EQ(auraCount(*wall), 0);
}

TEST_F(ContinuousSocketSystemTest, EachBonusIsToldOnceAndOnlyBuiltWhileSomeoneListens) {
    socket(Player::player1, 0, "Forge",
           {passive("modify_manifest_stats", "all_friendly_units", Json{{"fireAtk", 2}, {"slashDef", 1}}),
            passive("modify_stat", "all_friendly_units", 3, "atk")});
    auto fighter = unit("fighter", Player::player1, Position(3, 3));
    const std::vector<std::string> told = {
        "[ContinuousSocketSystem] Applied fire ATK +2 to fighter_card from socket Forge_socket_0_1",
        "[ContinuousSocketSystem] Applied slash DEF +1 to fighter_card from socket Forge_socket_0_1",
        "[ContinuousSocketSystem] Applied atk +3 to fighter_card from socket Forge_socket_0_1"};

    bool hearing = true;
    // The lambda holds a reference, so changing hearing later takes effect without setting the
    // hook again.
    system.listening = [&hearing] { return hearing; };
    system.applyPassiveModifiers();
    EXPECT_EQ(lines, told);

    // Unheard, the same pass lays the same bonuses and tells nothing.
    lines.clear();
    hearing = false;
    system.applyPassiveModifiers();
    EXPECT_TRUE(lines.empty());
    EXPECT_EQ(fighter->socketManifestAtkBonus().at("fire"), 2);
    EXPECT_EQ(fighter->socketManifestDefBonus().at("slash"), 1);
    // Still 3 after a second pass, not 6: silence must skip only the text, not the clearing and
    // reapplying.
    EXPECT_EQ(fighter->socketAtkBonus(), 3);
    EXPECT_EQ(auraCount(*fighter), 1);

    // Without a listening hook every line is told.
    system.listening = nullptr;
    system.applyPassiveModifiers();
    EXPECT_EQ(lines, told);
}

TEST_F(ContinuousSocketSystemTest, AnEmptiedSocketLosesItsBonusAndAuraButUnitAurasStay) {
    socket(Player::player1, 0, "Banner", {passive("modify_stat", std::nullopt, 2, "move")});
    auto own = unit("own", Player::player1, Position(3, 3));
    // This id starts with "aura_" just like a socket's, so the clean-up cannot go by that prefix
    // alone or it would strip this one too.
    BuffDebuffInstance unitAura("aura_other_own", BuffDebuffType::buff, BuffDebuffCategory::magical, "Other",
                                DurationMode::permanent, 1, 0);
    unitAura.sourceCardId = "aura:leader";
    own->buffs.push_back(unitAura);
    system.applyPassiveModifiers();
    ASSERT_EQ(own->socketMoveBonus(), 2);

    // Emptying the slot does not touch the units; the bonus and aura go only when the next pass
    // runs.
    state->player1.socketSlots[0].reset();
    system.applyPassiveModifiers();

    EXPECT_EQ(own->socketMoveBonus(), 0);
    ASSERT_EQ(own->buffs.size(), 1u);
    EXPECT_EQ(own->buffs[0].id, "aura_other_own");
}

// Of several sockets' auras on several units of both sides, only those of the socket that went
// leave, wherever they are; the others stay once each, however many passes run.
TEST_F(ContinuousSocketSystemTest, OnlyTheAurasOfTheSocketThatWentLeaveEveryUnit) {
    socket(Player::player1, 0, "Banner", {passive("modify_stat", "all_friendly_units", 1, "atk")});
    socket(Player::player1, 1, "Horn",
           {passive("modify_stat", "all_units", 1, "def"), passive("modify_stat", "all_units", 1, "move")});
    socket(Player::player2, 0, "Drum", {passive("modify_stat", "all_units", 2, "atk")});
    auto first = unit("first", Player::player1, Position(3, 3));
    auto second = unit("second", Player::player1, Position(3, 5));
    auto foe = unit("foe", Player::player2, Position(9, 9));
    system.applyPassiveModifiers();
    ASSERT_EQ(auraCount(*first), 2);
    ASSERT_EQ(auraCount(*second), 2);
    ASSERT_EQ(auraCount(*foe), 1);
    // Index 1 is Horn's aura, as the one from slot 0 was added first.
    EXPECT_EQ(first->buffs[1].description, "+1 def, +1 move") << "one aura per socket, its bonuses in order";

    state->player1.socketSlots[0].reset();
    system.applyPassiveModifiers();
    system.applyPassiveModifiers();

    // Comparing whole id lists catches a wrong aura and a duplicate left by the repeated pass
    // alike.
    const auto ids = [](const UnitOnBoard& unit) {
        std::vector<std::string> found;
        for (const BuffDebuffInstance& buff : unit.buffs) {
            found.push_back(buff.id);
        }
        return found;
    };
    EXPECT_EQ(ids(*first), std::vector<std::string>{"aura_Horn_socket_1_1_first"});
    EXPECT_EQ(ids(*second), std::vector<std::string>{"aura_Horn_socket_1_1_second"});
    // Drum sits in slot 0 as well, but on the other side. Its aura must stay, so the slot number
    // alone does not tell which socket went.
    EXPECT_EQ(ids(*foe), std::vector<std::string>{"aura_Drum_socket_0_1_foe"});
    EXPECT_EQ(first->socketAtkBonus(), 0);
    EXPECT_EQ(first->socketMoveBonus(), 1);
    EXPECT_EQ(foe->socketAtkBonus(), 2);
}

TEST_F(ContinuousSocketSystemTest, AbilityGrantsReachTheUnitsOfTheirScope) {
    socket(Player::player1, 0, "Sigil",
           {passive("grant_ability", "all_friendly_non_structures", Json{{"ability", "hover"}})});
    auto own = unit("own", Player::player1, Position(3, 3));
    auto wall = unit("wall", Player::player1, Position(4, 4), true);

    system.applyPassiveModifiers();

    EXPECT_EQ(system.getActiveAbilityGrants(Player::player1).size(), 1u);
    EXPECT_TRUE(own->hasAnyAbility("hover"));
    EXPECT_FALSE(wall->hasAnyAbility("hover"));
}

TEST_F(ContinuousSocketSystemTest, StartOfTurnEffectsResetCountersAndCapFlowAndHealing) {
    CardEffect flow;
    flow.trigger = "start_of_turn";
    flow.effect = "gain_flow";
    // Copying flow carries the "start_of_turn" trigger over; only the action and, for healing, the
    // value are then changed.
    CardEffect heal = flow;
    heal.effect = "heal_all";
    heal.value = Json(1);
    CardEffect draw = flow;
    draw.effect = "draw_card";
    socket(Player::player1, 0, "Font", {flow, heal, draw});
    // Flow is already at its maximum, so the gain of 1 must leave it at 10. The gain is still
    // logged, with the capped total.
    state->player1.currentFlow = 10;
    state->player1.maxFlow = 10;
    auto own = unit("own", Player::player1, Position(3, 3));
    // One point is missing and the heal is 1, so the unit ends exactly at its maximum.
    own->currentHp = own->maxHp() - 1;
    // Copies the card from slot 0, so that slot must be filled first. The second socket exists to
    // carry a used counter of 3, which the start of the turn sets back to 0.
    auto trigger = std::make_shared<CardModel>(*state->player1.socketSlots[0]->card);
    state->player1.socketSlots[1].emplace(trigger, "t", true, false, Player::player1, 1, 1);
    state->player1.socketSlots[1]->triggersThisTurn = 3;

    system.processStartOfTurnEffects(Player::player1);

    EXPECT_EQ(state->player1.currentFlow, 10);
    EXPECT_EQ(own->currentHp, own->maxHp());
    EXPECT_EQ(state->player1.socketSlots[1]->triggersThisTurn, 0);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "[ContinuousSocketSystem] Font: Gained 1 Flow (now 10)"),
              lines.end());
    // The deck is empty: the draw does nothing and says nothing.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "[ContinuousSocketSystem] Font: Drew a card"), 0);
}

} // namespace
} // namespace zd
