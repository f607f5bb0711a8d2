/*
 * Exercises shields from creation to expiry. A factory function fixes the kind, the starting value
 * and the battle phase of application, and an optional ShieldOptions adds a damage-type filter, a
 * name or grants. The shield then ages through tickBattlePhase, whose return value tells the owner
 * that it has run out. The remaining tests cover the text, the fog copy and the JSON, which read
 * the same fields.
 */
#include "game/core/models/shield_instance.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <set>

namespace zd {
namespace {

ShieldOptions filterOf(std::vector<std::string> manifests) {
    ShieldOptions options;
    options.manifestFilter = std::move(manifests);
    return options;
}

TEST(ShieldInstanceTest, FactoriesFillTheKindAndValues) {
    auto permanent = createPermanentShield(5, 2);
    EXPECT_EQ(permanent.type, ShieldType::permanent);
    EXPECT_EQ(permanent.currentValue, 5);
    EXPECT_EQ(permanent.maxValue, 5);
    EXPECT_EQ(permanent.appliedBattlePhase, 2);
    EXPECT_FALSE(permanent.remainingDuration);
    EXPECT_FALSE(permanent.manifestFilter);
    EXPECT_EQ(permanent.id.rfind("shield_", 0), 0u);

    // The lambda is called on the spot, so the filter and the name are both set before the factory
    // reads the options.
    auto timed = createTimedShield(4, 1, 2, [] {
        auto options = filterOf({"fire"});
        options.displayName = "Ward";
        return options;
    }());
    EXPECT_EQ(timed.type, ShieldType::timed);
    EXPECT_EQ(timed.remainingDuration, 2);
    EXPECT_EQ(timed.displayName, "Ward");
    EXPECT_TRUE(timed.absorbs("fire"));
    EXPECT_FALSE(timed.absorbs("slash"));
    EXPECT_TRUE(permanent.absorbs("slash"));

    EXPECT_EQ(createDecayingShield(3, 1).type, ShieldType::decaying);
}

TEST(ShieldInstanceTest, IdsAreUniqueEvenWhenMadeTogether) {
    std::set<std::string> ids;
    // Ids cannot rest on a coarse clock alone: 500 shields made in one tight loop have to give 500
    // distinct set entries.
    for (int i = 0; i < 500; ++i) {
        ids.insert(createPermanentShield(1, 1).id);
    }
    EXPECT_EQ(ids.size(), 500u);
}

TEST(ShieldInstanceTest, TickBattlePhaseByKind) {
    auto decaying = createDecayingShield(3, 1);
    // The value falls 3, 2, 1, 0, and only the tick that reaches 0 reports expiry.
    EXPECT_FALSE(decaying.tickBattlePhase());
    EXPECT_EQ(decaying.currentValue, 2);
    EXPECT_FALSE(decaying.tickBattlePhase());
    EXPECT_TRUE(decaying.tickBattlePhase());
    EXPECT_EQ(decaying.currentValue, 0);

    auto timed = createTimedShield(5, 1, 2);
    EXPECT_FALSE(timed.tickBattlePhase());
    EXPECT_TRUE(timed.tickBattlePhase());
    EXPECT_EQ(timed.currentValue, 5) << "time does not wear the value";

    auto endless = createTimedShield(5, 1, 2);
    // With no duration set there is nothing to count down, so the tick does not expire the shield.
    endless.remainingDuration.reset();
    EXPECT_FALSE(endless.tickBattlePhase());

    auto permanent = createPermanentShield(5, 1);
    for (int i = 0; i < 4; ++i) {
        EXPECT_FALSE(permanent.tickBattlePhase());
    }
    EXPECT_EQ(permanent.currentValue, 5);
}

TEST(ShieldInstanceTest, BonusesDisplayAndText) {
    auto shield = createPermanentShield(5, 1);
    EXPECT_FALSE(shield.hasBonuses());
    ShieldOptions ability;
    ability.grantedAbilities = {"hover"};
    EXPECT_TRUE(createPermanentShield(5, 1, ability).hasBonuses());
    ShieldOptions stat;
    stat.grantedStats = {{"def", 1}};
    EXPECT_TRUE(createPermanentShield(5, 1, stat).hasBonuses());

    EXPECT_EQ(shield.durationDisplay(), "Permanent");
    EXPECT_EQ(createDecayingShield(3, 1).durationDisplay(), "3 (decays)");
    auto timed = createTimedShield(3, 1, 2);
    EXPECT_EQ(timed.durationDisplay(), "2 phases");
    timed.remainingDuration.reset();
    EXPECT_EQ(timed.durationDisplay(), "∞");

    EXPECT_EQ(shield.toString(), "Shield(" + shield.id + ": 5/5 permanent [universal])");
    auto filtered = createDecayingShield(4, 1, filterOf({"fire", "shock"}));
    // Lowering only the current value separates the two numbers, so the text reads 2/4. The filter
    // entries are joined with a plus sign.
    filtered.currentValue = 2;
    EXPECT_EQ(filtered.toString(), "Shield(" + filtered.id + ": 2/4 decaying [fire+shock])");
}

TEST(ShieldInstanceTest, FogCopyIsIndependent) {
    auto options = filterOf({"fire"});
    options.grantedStats = {{"atk", 1}};
    auto shield = createTimedShield(5, 1, 3, options);
    auto copy = shield.copyForFog();
    // These changes go to the original after the copy was made. The filter and the stats are
    // containers, so a copy that shared them would show 2 filter entries and an atk of 7.
    shield.currentValue = 1;
    shield.remainingDuration = 1;
    shield.manifestFilter->push_back("slash");
    shield.grantedStats["atk"] = 7;
    EXPECT_EQ(copy.currentValue, 5);
    EXPECT_EQ(copy.remainingDuration, 3);
    EXPECT_EQ(copy.manifestFilter->size(), 1u);
    EXPECT_EQ(copy.grantedStats.at("atk"), 1);
}

TEST(ShieldInstanceTest, ToJson) {
    auto shield = createPermanentShield(5, 2);
    // The id is generated, so a fixed one is set before the exact text is compared. Unset
    // optionals appear as null, while empty grants are left out altogether.
    shield.id = "shield_1";
    EXPECT_EQ(shield.toJson().dump(),
              R"({"id":"shield_1","type":"permanent","currentValue":5,"maxValue":5,"remainingDuration":null,)"
              R"("manifestFilter":null,"appliedBattlePhase":2,"sourceCardId":null,"displayName":null})");

    auto options = filterOf({"fire"});
    options.displayName = "Ward";
    options.sourceCardId = "c1";
    options.grantedManifestDef = {{"fire", 2}};
    options.grantedAbilities = {"hover"};
    auto granting = createTimedShield(3, 1, 2, options);
    granting.id = "shield_2";
    // Key order matters because the dumped strings are compared. grantedStats was left empty and
    // so has no key, unlike the two other grants.
    EXPECT_EQ(granting.toJson().dump(),
              R"({"id":"shield_2","type":"timed","currentValue":3,"maxValue":3,"remainingDuration":2,)"
              R"("manifestFilter":["fire"],"appliedBattlePhase":1,"sourceCardId":"c1","displayName":"Ward",)"
              R"("grantedManifestDef":{"fire":2},"grantedAbilities":["hover"]})");
}

} // namespace
} // namespace zd
