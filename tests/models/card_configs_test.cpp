/*
 * Checks the small records nested in a card: socket, trap, AI tags, art and cast cost. Each test
 * parses a short JSON text through the record's own fromJson and looks at the defaults, the
 * getters that interpret the fields, or the error thrown. An absent field either takes a fixed
 * default or stays empty, and the tests keep those two outcomes apart.
 */
#include "models/ai_tags.h"
#include "models/card_art.h"
#include "models/cast_cost.h"
#include "models/item_config.h"
#include "models/trap_config.h"
#include "models/zerith_socket_config.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace zd {
namespace {

// The record type has to be named at the call, as in read<TrapConfig>(...), because it appears
// only in the return type.
template <typename R> R read(const char* json) { return R::fromJson(Json::parse(json)); }

TEST(CardConfigs, SocketAndTrapDefaults) {
    const auto socket = read<ZerithSocketConfig>("{}");
    EXPECT_TRUE(socket.one_shot);
    EXPECT_EQ(socket.speed, 2);
    EXPECT_FALSE(socket.triggers_per_turn);
    EXPECT_FALSE(socket.ignition_cost);

    const auto trap = read<TrapConfig>("{}");
    EXPECT_EQ(trap.trap_type, "mechanical");
    EXPECT_EQ(trap.triggers, std::vector<std::string>{"on_move"});
    EXPECT_EQ(trap.target_mode, "opponent");
    EXPECT_FALSE(trap.allowed_tiles);
    EXPECT_FALSE(trap.persists_after_trigger);
    // The default applies only to an absent (or null) list; an empty one is kept.
    EXPECT_TRUE(read<TrapConfig>(R"({"triggers": []})").triggers.empty());
    EXPECT_EQ(read<TrapConfig>(R"({"triggers": null})").triggers, std::vector<std::string>{"on_move"});
    // An empty list stays distinct from an absent one, which leaves the field unset as checked
    // above.
    EXPECT_EQ(read<TrapConfig>(R"({"allowed_tiles": []})").allowed_tiles, std::vector<std::string>{});
    EXPECT_EQ(read<TrapConfig>(R"({"trap_type": "arcane"})").trap_type, "arcane");
}

TEST(CardConfigs, AiTagsFallBackThroughTheirGetters) {
    const auto tags = read<AITags>("{}");
    EXPECT_EQ(tags.roleEnum(), AIRole::attacker);
    EXPECT_EQ(tags.movementEnum(), AIMovementStyle::aggressive);
    EXPECT_EQ(tags.castTimingEnum(), AICastTiming::any);
    // The fallback lives in the getter alone: the field stays empty and is written back as null,
    // so a read and write does not turn a default into card data.
    EXPECT_FALSE(tags.role);
    EXPECT_TRUE(tags.toJson()["role"].is_null());
    // Absent fields are still written, so even an empty record has all its 13 keys.
    EXPECT_EQ(tags.toJson().size(), 13u);

    const auto set = read<AITags>(R"({"role": "finisher", "movement": "flanking", "cast_timing": "late",
                                      "conditions": {"min_allies": 2.5}, "item_ai": {}})");
    EXPECT_EQ(set.roleEnum(), AIRole::finisher);
    EXPECT_EQ(set.movementEnum(), AIMovementStyle::flanking);
    EXPECT_EQ(set.castTimingEnum(), AICastTiming::late);
    // The fraction is dropped: 2.5 is read as 2.
    EXPECT_EQ(set.conditions->min_allies, 2);
    // An empty object counts as present, although it sets nothing.
    EXPECT_TRUE(set.item_ai.has_value());
    EXPECT_THROW(read<AITags>(R"({"conditions": {"has_ally_in_range": 1}})"), CardJsonError);
}

TEST(CardConfigs, ArtNeedsImagePath) {
    const auto art = read<CardArt>(R"({"imagePath": "assets/card_art/a.jpg"})");
    EXPECT_FALSE(art.isTemp);
    EXPECT_THROW(read<CardArt>(R"({"imagePath": null})"), CardJsonError);
}

TEST(CastCost, DisplayString) {
    struct Case {
        const char* json;
        const char* text;
    };
    // A missing count means 1 and gives the singular form. An unfamiliar type falls back to "type:
    // count", and a description replaces the built text, so the last case shows "Bleed" and not
    // "Pay 2 HP".
    const std::vector<Case> cases{
        {R"({"type": "sacrifice_units"})", "Tribute 1 unit"},
        {R"({"type": "sacrifice_units", "count": 2})", "Tribute 2 units"},
        {R"({"type": "discard_cards", "count": 1})", "Discard 1 card"},
        {R"({"type": "discard_cards", "count": 3})", "Discard 3 cards"},
        {R"({"type": "pay_hp", "count": 1200})", "Pay 1200 HP"},
        {R"({"type": "none"})", ""},
        {R"({"type": "gold", "count": 3})", "gold: 3"},
        {R"({"type": "pay_hp", "count": 2, "description": "Bleed"})", "Bleed"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(read<CastCost>(c.json).displayString(), c.text) << c.json;
    }
}

TEST(CastCost, Predicates) {
    const auto one = read<CastCost>(R"({"type": "sacrifice_units"})");
    EXPECT_EQ(one.count, 1);
    EXPECT_TRUE(one.requiresUnitSacrifice());
    EXPECT_FALSE(one.isFreeCost());
    // Either a count of zero or the type "none" makes a cost free, whatever the other field says;
    // the "none" case below keeps its count of 3.
    EXPECT_TRUE(read<CastCost>(R"({"type": "sacrifice_units", "count": 0})").isFreeCost());
    EXPECT_FALSE(read<CastCost>(R"({"type": "sacrifice_units", "count": 0})").requiresUnitSacrifice());
    EXPECT_TRUE(read<CastCost>(R"({"type": "none", "count": 3})").isFreeCost());
    EXPECT_TRUE(read<CastCost>(R"({"type": "pay_hp", "count": 3})").requiresHpPayment());

    const auto filtered = read<CastCost>(R"({"type": "sacrifice_units", "filter": {"min_hp": 2}})");
    // A filter that names no owner is limited to "self", while its other absent fields set no
    // restriction.
    EXPECT_EQ(filtered.filter->owner, "self");
    EXPECT_FALSE(filtered.filter->exclude_champion);
    EXPECT_EQ(filtered.filter->min_hp, 2);
    EXPECT_FALSE(filtered.filter->required_subtypes);
}

} // namespace
} // namespace zd
