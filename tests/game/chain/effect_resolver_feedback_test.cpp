#include "game/chain/resolver_fixture.h"
#include "game/hitsplat/hitsplat_controller.h"
#include "support/hitsplat_recorder.h"
#include "support/test_support.h"
#include "vfx/unit_overlay_controller.h"
#include "vfx/vfx_controller.h"

#include <chrono>

namespace zd::test {
namespace {

using UnitPtr = UnitOnBoardPtr;

// Every effect the handlers start, with the cell and source they gave.
class RecordingVfx : public VfxController {
public:
    struct Played {
        std::string id;
        Position at;
        std::optional<Position> source;
    };
    // The request is noted and no instance is handed back, so the resolver has to cope with an
    // effect that never yields a handle.
    std::optional<VfxInstance> playEffect(const VfxPlayRequest& request) override {
        played.push_back({request.effectId, request.target, request.source});
        return std::nullopt;
    }
    std::vector<std::string> ids() const {
        std::vector<std::string> out;
        for (const Played& p : played) {
            out.push_back(p.id);
        }
        return out;
    }
    std::vector<Played> played;
};

class RecordingOverlays : public UnitOverlayController {
public:
    // Removals leave no trace in calls, so the counts in the tests cover updates alone.
    void removeOverlay(const std::string&, const std::string&, UnitOverlayType) override {}
    // The maximum is written before the stacks: one stack of at most three reads "3/1".
    void updateBuffOverlay(const BuffOverlayUpdate& update) override {
        calls.push_back("buff " + update.buffId + " " + update.category + " " + std::to_string(update.maxStacks) + "/" +
                        std::to_string(update.stacks) + " " + update.unitId);
    }
    // Same layout as a buff line, with " dot" at the end when the debuff deals damage over time.
    void updateDebuffOverlay(const DebuffOverlayUpdate& update) override {
        calls.push_back("debuff " + update.debuffId + " " + update.category + " " + std::to_string(update.maxStacks) +
                        "/" + std::to_string(update.stacks) + " " + update.unitId + (update.hasDot ? " dot" : ""));
    }
    // Here the current value comes first, the reverse of the buff and debuff lines. A fresh shield
    // of 5 reads "5/5", so the order does not show in that case.
    void updateShieldOverlay(const ShieldOverlayUpdate& update) override {
        calls.push_back("shield " + update.shieldId + " " + std::to_string(update.currentValue) + "/" +
                        std::to_string(update.maxValue) + " " + update.unitId);
    }
    std::vector<std::string> calls;
};

class ResolverFeedbackTest : public ResolverFixture {
protected:
    // The base fixture is set up first and the three controllers are attached afterwards, to the
    // resolver it leaves behind. The resolver gets plain addresses of fixture members, which live
    // as long as the test does.
    void SetUp() override {
        ResolverFixture::SetUp();
        shown.clear();
        vfx.played.clear();
        overlays.calls.clear();
        resolver.hitsplatController = &hitsplats;
        resolver.vfxController = &vfx;
        resolver.unitOverlayController = &overlays;
    }

    // Works on a copy of the card, so the one passed in keeps its own vfx_config and can be
    // shared.
    static CardModelPtr withVfx(const CardModelPtr& card, Json config) {
        auto copy = std::make_shared<CardModel>(*card);
        copy->vfx_config = std::move(config);
        return copy;
    }

    // Must stay declared before the recorder below: members are built in this order, and the
    // recorder takes a reference to this controller in its initializer.
    HitsplatController hitsplats;
    test::HitsplatRecorder shown{hitsplats};
    RecordingVfx vfx;
    RecordingOverlays overlays;
};

TEST_F(ResolverFeedbackTest, DealDamageShowsATypedOrRawNumberFromItsSource) {
    UnitPtr source = unit("mage", Position(2, 2));
    UnitPtr target = unit("imp", Position(5, 5), Player::player2);

    // The card's type decides the kind of number: "fire" gives a damage hitsplat with that
    // manifest, while the untyped bolt card below gives a raw one.
    run({.action = "deal_damage", .value = Json(3), .source = source, .target = target, .card = typedCard("fire")});
    run({.action = "deal_damage",
         .value = Json(2),
         .source = source,
         .target = target,
         .card = withVfx(namedCard("bolt"), Json{{"impact_vfx_id", "bolt_hit"}})});
    // With neither source nor card the number still appears over the target, but it has no source
    // id and no impact is played. That is why three hits lead to two effects below.
    run({.action = "deal_damage", .value = Json(1), .target = target});

    const auto& events = shown.events();
    // An assertion that stops the test, because the lines below index into the events.
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].type, HitsplatType::damage);
    EXPECT_EQ(events[0].manifest, std::optional<std::string>("fire"));
    EXPECT_EQ(events[0].value, 3);
    EXPECT_EQ(events[0].sourceInstanceId, source->instanceId);
    EXPECT_EQ(events[1].type, HitsplatType::rawDamage);
    EXPECT_EQ(events[1].value, 2);
    EXPECT_EQ(events[2].sourceInstanceId, std::nullopt);
    EXPECT_EQ(events[2].unitId, target->instanceId);

    // Only a card plays an impact; the default one when the card names none, from the source.
    ASSERT_EQ(vfx.ids(), (std::vector<std::string>{"default_damage", "bolt_hit"}));
    EXPECT_EQ(vfx.played[0].at, target->position);
    EXPECT_EQ(vfx.played[0].source, std::optional<Position>(source->position));
}

TEST_F(ResolverFeedbackTest, AreaDamageShowsTheAmountEvenOnAnImmuneUnit) {
    UnitPtr a = unit("a", Position(3, 3), Player::player2);
    // The immunity comes with the card and applyCardPassives is called by hand, before the hit, to
    // bring it onto the unit.
    UnitPtr shielded = unit("saint", Position(3, 5), Player::player2, 10, immune());
    shielded->applyCardPassives();
    unit("keep", Position(3, 7), Player::player2, 10, nullptr, building());

    // Three enemies stand on the board but two numbers are expected: the building is passed over.
    // The immune unit keeps its 10 hit points and still shows the full 4.
    run({.action = "deal_damage_all_enemies", .value = Json(4)});
    ASSERT_EQ(shown.events().size(), 2u);
    EXPECT_EQ(shielded->currentHp, 10);
    for (const HitsplatEvent& event : shown.events()) {
        EXPECT_EQ(event.type, HitsplatType::rawDamage);
        EXPECT_EQ(event.value, 4);
    }

    // A typed area hit that the defence stops fully shows nothing.
    shown.clear();
    a->currentHp = 10;
    // A fire defence of 9 against 3 fire damage leaves nothing to get through.
    a->setManifestDef("fire", 9);
    UnitPtr source = unit("pyre", Position(9, 9));
    run({.action = "deal_damage_area", .value = Json{{"damage", 3}, {"damage_type", "fire"}}, .source = source});
    // Judges unit a alone. Numbers over other units would not fail the test, and neither would an
    // empty list.
    for (const HitsplatEvent& event : shown.events()) {
        EXPECT_NE(event.unitId, a->instanceId);
    }
}

TEST_F(ResolverFeedbackTest, SacrificeHpDrawShowsThePaidHitPointsAsDamage) {
    state->player1.deck = {namedCard("D1"), namedCard("D2")};
    // Five hit points cover the first payment of 2 and leave 3, so the second payment of 4 is more
    // than the unit has and kills it.
    UnitPtr seer = unit("seer", Position(6, 4), Player::player1, 5);
    run({.action = "sacrifice_hp_draw", .value = Json(2), .source = seer});
    // Also when the payment kills the unit: the number shows where it stood.
    run({.action = "sacrifice_hp_draw", .value = Json(4), .source = seer});

    const auto& events = shown.events();
    ASSERT_EQ(events.size(), 2u);
    for (std::size_t i = 0; i < events.size(); ++i) {
        EXPECT_EQ(events[i].type, HitsplatType::damage);
        EXPECT_EQ(events[i].manifest, std::nullopt);
        EXPECT_EQ(events[i].position, Position(6, 4));
        EXPECT_EQ(events[i].unitId, seer->instanceId);
    }
    EXPECT_EQ(events[0].value, 2);
    EXPECT_EQ(events[1].value, 4);

    // A fizzled sacrifice shows nothing.
    shown.clear();
    // Without a source there is no unit to pay, so the effect fizzles.
    run({.action = "sacrifice_hp_draw", .value = Json(1)});
    EXPECT_TRUE(shown.events().empty());
}

TEST_F(ResolverFeedbackTest, PreventDamageShowsTheBlockedAmountOrBlocked) {
    UnitPtr defender = unit("guard", Position(4, 4));
    UnitPtr attacker = unit("brute", Position(4, 5), Player::player2);

    // This context names no damage, so there is no number to show and the hitsplat carries the
    // text BLOCKED instead.
    run({.action = "prevent_damage", .context = ContextMap{{"attacker", attacker}, {"defender", defender}}});
    // The protected unit is given as "champion" here rather than "defender", and the damage is
    // stored as int64_t, not as a plain int. With an amount known, 6 is shown and the custom text
    // stays empty.
    run({.action = "prevent_damage",
         .context = ContextMap{{"champion", defender}, {"damage", int64_t{6}}},
         .card = withVfx(namedCard("ward"), Json{{"trigger", {{"vfx_id", "ward_flash"}}}})});

    ASSERT_EQ(shown.events().size(), 2u);
    EXPECT_EQ(shown.events()[0].type, HitsplatType::blocked);
    EXPECT_EQ(shown.events()[0].customText, std::optional<std::string>("BLOCKED"));
    EXPECT_EQ(shown.events()[1].value, 6);
    EXPECT_EQ(shown.events()[1].customText, std::nullopt);
    // Without a card the default barrier plays; a card that names an effect under trigger.vfx_id
    // replaces it.
    EXPECT_EQ(vfx.ids(), (std::vector<std::string>{"holy_barrier", "ward_flash"}));
}

TEST_F(ResolverFeedbackTest, HealSelfAndAdjacentShowsItsNumbersLaterWhereTheUnitsStood) {
    UnitPtr source = unit("shaman", Position(5, 5));
    // Both units are wounded, 8 and 9 of 10, so that a heal of 1 has something to restore on each.
    source->currentHp = 8;
    UnitPtr ally = unit("scout", Position(5, 6));
    ally->currentHp = 9;
    // Copied before the ally is taken off the board, so the later comparison does not depend on
    // the removed unit.
    const Position allyCell = ally->position;

    run({.action = "heal_self_and_adjacent", .value = Json(1), .source = source});
    EXPECT_TRUE(shown.events().empty());
    // The ally leaves before the numbers show; its number still appears at the noted cell.
    state->removeUnit(ally);

    // Waits up to five seconds for the timer and goes on as soon as both numbers are there.
    // Stopping on failure protects the indexing below.
    ASSERT_TRUE(spinUntil([&] { return shown.events().size() == 2; }, std::chrono::seconds(5)));
    EXPECT_EQ(shown.events()[0].unitId, source->instanceId);
    EXPECT_EQ(shown.events()[1].position, allyCell);
    for (const HitsplatEvent& event : shown.events()) {
        EXPECT_EQ(event.type, HitsplatType::healing);
        EXPECT_EQ(event.sourceInstanceId, source->instanceId);
    }

    // heal_adjacent shows its numbers at once.
    shown.clear();
    UnitPtr other = unit("squire", Position(4, 5));
    other->currentHp = 5;
    // No value is given, so the default heal of 2 applies. The squire is the one neighbour left,
    // and the source, still below its maximum, gets no number of its own.
    run({.action = "heal_adjacent", .source = source});
    ASSERT_EQ(shown.events().size(), 1u);
    EXPECT_EQ(shown.events()[0].value, 2);
}

TEST_F(ResolverFeedbackTest, DelayedHealNumbersDoNotOutliveTheResolver) {
    UnitPtr source = unit("shaman", Position(5, 5));
    source->currentHp = 1;
    {
        // Lives in its own block so that it is destroyed while its delayed numbers are still
        // pending. The hitsplat controller belongs to the fixture and outlives it, so a late
        // number would be recorded.
        EffectResolver shortLived;
        shortLived.hitsplatController = &hitsplats;
        shortLived.resolve(makeLink({.action = "heal_self_and_adjacent", .source = source}), *state);
    }
    // The timer fires after the resolver is gone and shows nothing.
    spinUntil([] { return false; }, std::chrono::milliseconds(700));
    // The condition of the wait above is never true, so it lasts the full 700 milliseconds. The
    // check proves something just as long as the heal delay is shorter than that; raise the wait
    // if the delay grows.
    EXPECT_TRUE(shown.events().empty());
}

TEST_F(ResolverFeedbackTest, OverlaysHearOfEachNewRecord) {
    UnitPtr target = unit("knight", Position(6, 6));
    const Json buff{{"name", "Valor"}, {"stats", {{"atk", 1}}}, {"max_stacks", 3}, {"vfx_apply", "valor_glow"}};
    const auto first = run({.action = "apply_buff", .value = buff, .target = target});
    const auto second = run({.action = "apply_buff", .value = buff, .target = target});
    // The unit merges both applications into one record with two stacks, while the overlay was
    // called twice.
    ASSERT_EQ(target->buffs.size(), 1u);
    EXPECT_EQ(target->buffs[0].stacks, 2);
    ASSERT_EQ(overlays.calls.size(), 2u);
    // The overlay is told about the record each resolution built: one stack, a new id.
    EXPECT_NE(overlays.calls[0], overlays.calls[1]);
    // The second call still reports one stack, although the unit's record holds two by then.
    EXPECT_NE(overlays.calls[1].find("/1 " + target->instanceId), std::string::npos);
    EXPECT_EQ(vfx.ids(), (std::vector<std::string>{"valor_glow", "valor_glow"}));
    (void)first;
    (void)second;

    overlays.calls.clear();
    // With dot_damage set and max_stacks 4, the line is expected to contain " 4/1 ", the unit id
    // and " dot".
    run({.action = "apply_debuff",
         .value = Json{{"name", "Burn"}, {"dot_damage", 2}, {"max_stacks", 4}},
         .target = target});
    run({.action = "apply_shield", .value = Json{{"amount", 5}}, .target = target});
    ASSERT_EQ(overlays.calls.size(), 2u);
    // Searching backwards from position 0 can match just at the start, so a result of 0 means the
    // line begins with this word.
    EXPECT_EQ(overlays.calls[0].rfind("debuff ", 0), 0u);
    EXPECT_NE(overlays.calls[0].find(" 4/1 " + target->instanceId + " dot"), std::string::npos);
    EXPECT_EQ(overlays.calls[1].rfind("shield ", 0), 0u);
    EXPECT_NE(overlays.calls[1].find(" 5/5 "), std::string::npos);
}

TEST_F(ResolverFeedbackTest, DispelPlaysOnlyWhenSomethingWasRemoved) {
    UnitPtr target = unit("witch", Position(6, 6), Player::player2);
    // Nothing to remove yet, so no effect may play.
    run({.action = "dispel_buffs", .target = target});
    EXPECT_TRUE(vfx.played.empty());
    // This buff and the debuff below name no vfx_apply and play nothing, which keeps the final
    // list down to the three other effects.
    run({.action = "apply_buff", .value = Json{{"name", "Hex Ward"}}, .target = target});
    run({.action = "dispel_buffs", .target = target});
    run({.action = "apply_debuff", .value = Json{{"name", "Rot"}}, .target = target});
    // The effect id is nested under "impact" here, unlike the flat impact_vfx_id in the damage
    // test; both forms of the configuration are read.
    run({.action = "cleanse_debuffs",
         .target = target,
         .card = withVfx(namedCard("purify"), Json{{"impact", {{"vfx_id", "purify_light"}}}})});
    run({.action = "grant_damage_immunity", .target = target});
    EXPECT_EQ(vfx.ids(), (std::vector<std::string>{"dispel_dark", "purify_light", "divine_intervention"}));
}

} // namespace
} // namespace zd::test
