#include "game/core/models/buff_debuff_list.h"

#include "game/core/models/unit_on_board.h"
#include "support/test_cards.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zd {
namespace {

BuffDebuffInstance stampedRecord(const std::string& id, const std::string& name, BuffDebuffType type,
                                 BuffDebuffCategory category, DurationMode mode, std::optional<int64_t> remaining,
                                 const char* stat, int64_t amount) {
    BuffDebuffInstance record(id, type, category, name, mode, 1, 1);
    record.remainingDuration = remaining;
    record.maxDuration = remaining;
    record.statModifiers.insert_or_assign(stat, amount);
    return record;
}

// A unit holding a buff and a debuff of each kind of expiry, and an aura record in each list.
UnitOnBoard stampedUnit() {
    UnitOnBoard unit(test::plainCard("stamped"), "stamped_1", Player::player1, Position(5, 5));
    using enum DurationMode;
    const auto buff = BuffDebuffType::buff;
    const auto debuff = BuffDebuffType::debuff;
    unit.addBuff(stampedRecord("rally", "Rally", buff, BuffDebuffCategory::magical, turnBased, 2, "atk", 1));
    unit.addBuff(stampedRecord("ward", "Ward", buff, BuffDebuffCategory::physical, battleBased, 2, "def", 2));
    unit.addBuff(stampedRecord("burst", "Burst", buff, BuffDebuffCategory::physical, endOfTurn, 1, "speed", 1));
    BuffDebuffInstance aura = stampedRecord("aura_def", "Defensive Aura", buff, BuffDebuffCategory::physical, permanent,
                                            std::nullopt, "def", 1);
    aura.sourceCardId = "aura:banner";
    unit.addBuff(aura);
    unit.addDebuff(stampedRecord("hex", "Hex", debuff, BuffDebuffCategory::curse, turnBased, 1, "atk", -1));
    unit.addDebuff(stampedRecord("slow", "Slow", debuff, BuffDebuffCategory::poison, battleBased, 1, "move", -1));
    BuffDebuffInstance dread =
        stampedRecord("aura_dread", "Dread", debuff, BuffDebuffCategory::curse, permanent, std::nullopt, "atk", -2);
    dread.sourceCardId = "aura:lich";
    unit.addDebuff(dread);
    return unit;
}

// The buff layer of a unit holding the same records whose lists were never seen before.
StatLayer rebuiltFromScratch(const UnitOnBoard& unit) {
    UnitOnBoard fresh(unit.card, unit.instanceId, unit.owner, unit.position);
    fresh.buffs = unit.buffs.items();
    fresh.debuffs = unit.debuffs.items();
    fresh.recalculateBuffDebuffBonuses();
    return fresh.layer(StatLayerId::buff);
}

// Every way the lists change, through the list or through the unit, gives the list changed a new
// stamp, and a rebuild of the buff layer then gives what a rebuild from scratch gives. What
// changes no record keeps both stamps (and the rebuild is then rightly left out); a tick gives a
// new stamp to a list holding a record it may count down or end, whether or not one did.
TEST(BuffDebuffListTest, EveryChangeGivesTheListANewStampAndTheBuffLayerFollows) {
    struct Case {
        const char* what;
        std::function<void(UnitOnBoard&)> change;
        bool buffsChange;
        bool debuffsChange;
    };
    const auto extra = [](const char* name) {
        return stampedRecord(std::string("extra_") + name, name, BuffDebuffType::buff, BuffDebuffCategory::spiritual,
                             DurationMode::permanent, std::nullopt, "vision", 1);
    };
    const auto isRally = [](const BuffDebuffInstance& record) { return record.name == "Rally"; };
    const auto isNothing = [](const BuffDebuffInstance& record) { return record.name == "None"; };
    const Case cases[] = {
        // The list's own changes.
        {"push_back", [&](UnitOnBoard& u) { u.buffs.push_back(extra("Pushed")); }, true, false},
        {"emplace_back",
         [](UnitOnBoard& u) {
             u.debuffs.emplace_back("made", BuffDebuffType::debuff, BuffDebuffCategory::curse, "Made",
                                    DurationMode::permanent, 1, 1);
         },
         false, true},
        {"a list assigned", [&](UnitOnBoard& u) { u.buffs = {extra("Only")}; }, true, false},
        {"clear", [](UnitOnBoard& u) { u.debuffs.clear(); }, false, true},
        {"eraseIf of a record", [&](UnitOnBoard& u) { u.buffs.eraseIf(isRally); }, true, false},
        {"a record edited in place", [](UnitOnBoard& u) { u.buffs.edit()[0].stacks = 3; }, true, false},
        {"a list moved out", [](UnitOnBoard& u) { BuffDebuffList taken = std::move(u.debuffs); }, false, true},
        // The unit's changes.
        {"addBuff of a new name", [&](UnitOnBoard& u) { u.addBuff(extra("Added")); }, true, false},
        {"addBuff stacking onto a name held",
         [](UnitOnBoard& u) {
             u.addBuff(stampedRecord("again", "Rally", BuffDebuffType::buff, BuffDebuffCategory::magical,
                                     DurationMode::turnBased, 2, "atk", 1));
         },
         true, false},
        {"addDebuff",
         [](UnitOnBoard& u) {
             u.addDebuff(stampedRecord("brand", "Brand", BuffDebuffType::debuff, BuffDebuffCategory::curse,
                                       DurationMode::permanent, std::nullopt, "def", -3));
         },
         false, true},
        {"removeBuff", [](UnitOnBoard& u) { u.removeBuff("ward"); }, true, false},
        {"removeDebuff", [](UnitOnBoard& u) { u.removeDebuff("hex"); }, false, true},
        {"removeBuffsByName", [](UnitOnBoard& u) { u.removeBuffsByName("Burst"); }, true, false},
        {"dispelBuffs", [](UnitOnBoard& u) { u.dispelBuffs(BuffDebuffCategory::magical); }, true, false},
        {"cleanseDebuffs", [](UnitOnBoard& u) { u.cleanseDebuffs(BuffDebuffCategory::poison); }, false, true},
        {"a turn's tick", [](UnitOnBoard& u) { u.tickBuffsDebuffsTurn(); }, true, true},
        {"a battle phase's tick", [](UnitOnBoard& u) { u.tickBuffsDebuffsBattlePhase(); }, true, true},
        {"the end of the turn", [](UnitOnBoard& u) { u.expireEndOfTurnBuffs(); }, true, true},
        {"clearAuraBonuses", [](UnitOnBoard& u) { u.clearAuraBonuses(); }, true, true},
        // What changes no record.
        {"reading", [](UnitOnBoard& u) { const std::vector<BuffDebuffInstance> copy = u.buffs; }, false, false},
        {"eraseIf of nothing", [&](UnitOnBoard& u) { u.buffs.eraseIf(isNothing); }, false, false},
        {"removeBuff of an id not held", [](UnitOnBoard& u) { u.removeBuff("none"); }, false, false},
        {"removeDebuff of an id not held", [](UnitOnBoard& u) { u.removeDebuff("none"); }, false, false},
        {"removeBuffsByName of a name not held", [](UnitOnBoard& u) { u.removeBuffsByName("None"); }, false, false},
        {"dispelBuffs of a category not held", [](UnitOnBoard& u) { u.dispelBuffs(BuffDebuffCategory::disease); },
         false, false},
        {"cleanseDebuffs of a category not held", [](UnitOnBoard& u) { u.cleanseDebuffs(BuffDebuffCategory::disease); },
         false, false},
        {"a rebuild", [](UnitOnBoard& u) { u.recalculateBuffDebuffBonuses(); }, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        UnitOnBoard unit = stampedUnit();
        ASSERT_TRUE(unit.buffLayerIsCurrent());
        const uint64_t buffsBefore = unit.buffs.stamp();
        const uint64_t debuffsBefore = unit.debuffs.stamp();
        c.change(unit);
        EXPECT_EQ(unit.buffs.stamp() != buffsBefore, c.buffsChange);
        EXPECT_EQ(unit.debuffs.stamp() != debuffsBefore, c.debuffsChange);
        unit.recalculateBuffDebuffBonuses();
        EXPECT_TRUE(unit.buffLayerIsCurrent());
        EXPECT_EQ(unit.layer(StatLayerId::buff), rebuiltFromScratch(unit));
    }

    // Lists of permanent records only, such as the aura records, are left as they are by every
    // tick.
    UnitOnBoard unit = stampedUnit();
    const auto timed = [](const BuffDebuffInstance& record) { return record.durationMode != DurationMode::permanent; };
    unit.buffs.eraseIf(timed);
    unit.debuffs.eraseIf(timed);
    const uint64_t buffsBefore = unit.buffs.stamp();
    const uint64_t debuffsBefore = unit.debuffs.stamp();
    unit.tickBuffsDebuffsTurn();
    unit.tickBuffsDebuffsBattlePhase();
    unit.expireEndOfTurnBuffs();
    EXPECT_EQ(unit.buffs.stamp(), buffsBefore);
    EXPECT_EQ(unit.debuffs.stamp(), debuffsBefore);
    EXPECT_EQ(unit.buffs.size(), 1u);
    EXPECT_EQ(unit.debuffs.size(), 1u);
}

// A copy holds the stamp with the records, so the stamps of two lists are equal exactly when one
// is a copy of the other that neither changed since; a stamp is never given twice, even to two
// units changed alike, and an emptied list holds the stamp of a new one.
TEST(BuffDebuffListTest, EqualStampsMeanTheSameRecords) {
    UnitOnBoard unit = stampedUnit();
    UnitOnBoard copy = unit;
    EXPECT_EQ(copy.buffs.stamp(), unit.buffs.stamp());
    EXPECT_TRUE(copy.buffLayerIsCurrent()) << "the copy's layer was built from the same records";

    const auto rally = [](const BuffDebuffInstance& record) { return record.name == "Rally"; };
    unit.buffs.eraseIf(rally);
    copy.buffs.eraseIf(rally);
    EXPECT_NE(copy.buffs.stamp(), unit.buffs.stamp()) << "changed alike, yet each change is its own";
    EXPECT_FALSE(unit.buffLayerIsCurrent());

    BuffDebuffList moved = std::move(copy.debuffs);
    EXPECT_TRUE(copy.debuffs.empty());
    EXPECT_EQ(copy.debuffs.stamp(), BuffDebuffList().stamp());
    EXPECT_EQ(moved.stamp(), unit.debuffs.stamp()) << "the records moved keep their stamp";
    copy.debuffs = std::move(moved);
    EXPECT_EQ(copy.debuffs.stamp(), unit.debuffs.stamp());
}

// The buff layer handed out for writing is rebuilt by the next rebuild whatever the stamps say,
// as it always was.
TEST(BuffDebuffListTest, ABuffLayerWrittenByHandIsRebuiltAgain) {
    UnitOnBoard unit = stampedUnit();
    const StatLayer built = unit.layer(StatLayerId::buff);
    unit.layer(StatLayerId::buff).atk += 5;
    EXPECT_FALSE(unit.buffLayerIsCurrent());
    unit.recalculateBuffDebuffBonuses();
    EXPECT_EQ(unit.layer(StatLayerId::buff), built);

    // A fog copy of a unit whose layer was written by hand rebuilds its own.
    unit.layer(StatLayerId::buff).def += 5;
    const UnitOnBoard snapshot = unit.copyForFog();
    EXPECT_EQ(snapshot.layer(StatLayerId::buff), built);
}

} // namespace
} // namespace zd
