#include "game/core/systems/aura_system.h"

#include "game/engine/game_manager.h"
#include "game/engine/turn_manager.h"
#include "game/game_state.h"
#include "game/sim/headless_match.h"
#include "models/shipped_card_set.h"
#include "platform/log.h"
#include "platform/number_format.h"
#include "support/after_aura_passes.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace zd {
namespace {

// The seeded matches each check below plays; for a longer run by hand, raise these.
constexpr uint32_t kRandomMatches = 8;
constexpr uint32_t kComputerMatches = 2;

std::string textOf(const std::optional<std::string>& text) { return text ? "\"" + *text + "\"" : "-"; }

std::string numberOf(const std::optional<int64_t>& number) { return number ? formatNumber(*number) : "-"; }

std::string entriesOf(const StatMap& map) {
    std::string text;
    for (const auto& [key, value] : map) {
        text += key + "=" + formatNumber(value) + ",";
    }
    return text;
}

std::string namesOf(const std::vector<std::string>& names) {
    std::string text;
    for (const auto& name : names) {
        text += name + ",";
    }
    return text;
}

// Every field of a record, in order.
std::string recordLine(const BuffDebuffInstance& r) {
    return r.id + " " + std::string(toString(r.type)) + " " + std::string(toString(r.category)) + " \"" + r.name +
           "\" " + textOf(r.description) + " " + textOf(r.sourceCardId) + " " + textOf(r.sourceName) + " " +
           textOf(r.iconId) + " " + std::string(toString(r.durationMode)) + " " + numberOf(r.remainingDuration) + "/" +
           numberOf(r.maxDuration) + " stacks " + formatNumber(r.stacks) + "/" + numberOf(r.maxStacks) +
           (r.canBeDispelled ? " dispellable" : " kept") + " stats " + entriesOf(r.statModifiers) + " atk " +
           entriesOf(r.manifestAtkModifiers) + " def " + entriesOf(r.manifestDefModifiers) + " grants " +
           namesOf(r.grantedAbilities) + " removes " + namesOf(r.removedAbilities) + " dot " + numberOf(r.dotDamage) +
           " " + textOf(r.dotManifest) + (r.visibleToEnemy ? " shown" : " hidden") + " condition " +
           (r.combatCondition ? r.combatCondition->toString() : "-") + " applied " + formatNumber(r.appliedTurn) + "/" +
           formatNumber(r.appliedBattlePhase) + " vfx " + textOf(r.applyVfxId) + " " + textOf(r.tickVfxId) + " " +
           textOf(r.expireVfxId) + " " + textOf(r.onExpireEffect);
}

std::string layerLine(const StatLayer& l) {
    return formatNumber(l.hp) + " " + formatNumber(l.mana) + " " + formatNumber(l.atk) + " " + formatNumber(l.def) +
           " " + formatNumber(l.speed) + " " + formatNumber(l.move) + " " + formatNumber(l.vision) + " " +
           formatNumber(l.stealthVision) + " " + formatNumber(l.invisibilityVision) + " " +
           formatNumber(l.healPerTurn) + " " + formatNumber(l.damageReduction) + " atk " + entriesOf(l.manifestAtk) +
           " def " + entriesOf(l.manifestDef) + " eff " + entriesOf(l.effectiveness) + " grants " +
           namesOf(l.abilities) + " removes " + namesOf(l.removedAbilities);
}

// What an aura pass decides on a unit: its buffs and debuffs in order, its buff layer and its
// aura layer, every field of each.
std::vector<std::string> auraState(const std::vector<const UnitOnBoard*>& units) {
    std::vector<std::string> lines;
    for (const UnitOnBoard* unit : units) {
        for (const auto& buff : unit->buffs) {
            lines.push_back(unit->instanceId + " buff " + recordLine(buff));
        }
        for (const auto& debuff : unit->debuffs) {
            lines.push_back(unit->instanceId + " debuff " + recordLine(debuff));
        }
        lines.push_back(unit->instanceId + " buff layer " + layerLine(unit->layer(StatLayerId::buff)));
        lines.push_back(unit->instanceId + " aura layer " + layerLine(unit->layer(StatLayerId::aura)));
    }
    return lines;
}

// Holds the match's aura pass to a first pass of a new aura system over copies of the same
// units with every aura record taken off: whatever the match's pass kept from the passes before
// (records written over, the auras read per pass, the units it left alone because nothing they
// hold or meet changed since it last wrote them, the buff layers it did not rebuild because their
// lists had not changed), it must leave what that one leaves. The copies' lists are given new
// stamps, so that their buff layers are rebuilt from scratch as well. The first difference found
// is kept with the place it was found at.
struct PassReference {
    std::string failure;
    int64_t checks = 0;

    void check(const GameState& state, const std::string& where) {
        if (!failure.empty()) {
            return;
        }
        ++checks;
        std::vector<const UnitOnBoard*> live;
        std::vector<UnitOnBoard> copies;
        state.forEachUnit([&](const UnitOnBoardPtr& unit) {
            live.push_back(unit.get());
            copies.push_back(*unit);
        });
        std::vector<UnitOnBoard*> fresh;
        std::vector<const UnitOnBoard*> freshView;
        for (UnitOnBoard& copy : copies) {
            copy.buffs.edit();
            copy.debuffs.edit();
            copy.clearAuraBonuses();
            fresh.push_back(&copy);
            freshView.push_back(&copy);
        }
        AuraSystem first;
        first.recalculateAuras(fresh, state.turnNumber, state.turnNumber);
        const auto expected = auraState(freshView);
        const auto actual = auraState(live);
        if (actual == expected) {
            return;
        }
        failure = where + ": ";
        for (std::size_t i = 0; i < std::max(actual.size(), expected.size()); ++i) {
            const std::string a = i < actual.size() ? actual[i] : "(none)";
            const std::string e = i < expected.size() ? expected[i] : "(none)";
            if (a != e) {
                failure += "\n  left by the match: " + a + "\n  a first pass:      " + e;
                break;
            }
        }
    }
};

// The random driver, after every action either side tries: the match's own pass runs, then is
// held to the reference.
TEST(AuraPassInSeededMatches, TheRandomDriversPassesLeaveWhatAFirstPassLeaves) {
    for (uint32_t seed = 1; seed <= kRandomMatches; ++seed) {
        LogCapture quiet;
        HeadlessMatchOptions options;
        options.seed = seed;
        PassReference reference;
        int64_t action = 0;
        options.afterEachAction = [&](GameManager& manager) {
            ++action;
            if (!manager.gameState) {
                return;
            }
            manager.recalculateAuras();
            reference.check(*manager.gameState, "seed " + std::to_string(seed) + ", action " + std::to_string(action));
        };
        const HeadlessMatchResult result = runHeadlessMatch(test::shippedHeadlessCards(), options);
        ASSERT_TRUE(reference.failure.empty()) << reference.failure;
        EXPECT_FALSE(result.error) << "seed " << seed << ": " << result.error.value_or("");
        EXPECT_GT(reference.checks, 0) << "seed " << seed;
    }
}

// The computer driver: after each pass the turn loop asks for and each one that follows a unit
// leaving the board, as the match plays them.
TEST(AuraPassInSeededMatches, TheComputerMatchesPassesLeaveWhatAFirstPassLeaves) {
    for (uint32_t seed = 1; seed <= kComputerMatches; ++seed) {
        LogCapture quiet;
        HeadlessMatchOptions options = HeadlessMatchOptions::computer(seed);
        options.keepLogs = false;
        PassReference reference;
        options.onMatchInitialized = [&](GameManager& manager) {
            ASSERT_NE(manager.gameState, nullptr);
            ASSERT_NE(manager.turnManager, nullptr);
            test::checkAfterEveryAuraPass(manager, [&reference, seed](GameState& state, int64_t pass) {
                reference.check(state, "seed " + std::to_string(seed) + ", pass " + std::to_string(pass));
            });
        };
        const HeadlessMatchResult result = runHeadlessMatch(test::shippedHeadlessCards(), options);
        ASSERT_TRUE(reference.failure.empty()) << reference.failure;
        EXPECT_TRUE(result.finished) << "seed " << seed << ": " << result.error.value_or("");
        EXPECT_GT(reference.checks, 0) << "seed " << seed;
    }
}

} // namespace
} // namespace zd
