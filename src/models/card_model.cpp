/*
 * Converts card documents to CardModel and back, and answers questions about a card from its
 * fields. One field list, visitCardModelFields, serves both directions: fromJson runs it with a
 * reader and toJson with a writer. Text enters through fromJsonText, which parses it and passes
 * the object on to fromJson. The targeting predicates compare the effects' words with fixed lists,
 * and the VFX getters search the raw vfx_config; their answers are worked out at each call and not
 * stored.
 */
#include "models/card_model.h"

#include "utils/card_colors.h"

#include "models/card_json_io.h"

#include "platform/json_text.h"

#include <algorithm>
#include <initializer_list>

namespace zd {

namespace {

// S is CardModel when reading and const CardModel when writing. The order of calls sets both the
// key order of the output and which error is reported first. A member left out here would be
// neither read nor written, yet operator== would still compare it, so a written card could read
// back unequal.
template <typename V, typename S> void visitCardModelFields(V& v, S& s) {
    v.required("id", s.id);
    v.required("name", s.name);
    v.required("type", s.type);
    v("subtype", s.subtype);
    v("unit_subtypes", s.unit_subtypes);
    v.required("karma", s.karma);
    v.required("cost", s.cost);
    v.required("rarity", s.rarity);
    v("suit", s.suit);
    v("stats", s.stats);
    // Required means present, not filled: an empty list passes, so code using effects must allow
    // for none.
    v.required("effects", s.effects);
    v.required("description", s.description);
    v("flavor_text", s.flavor_text);
    v("artist", s.artist);
    v.required("card_number", s.card_number);
    v("is_major_arcana", s.is_major_arcana);
    v("special_condition", s.special_condition);
    v("lore", s.lore);
    v("strategy_notes", s.strategy_notes);
    v("deck_limit", s.deck_limit);
    v("is_starting_unit", s.is_starting_unit);
    v("ai_tags", s.ai_tags);
    // Reading through v rather than v.any accepts only a JSON object here, though its entries stay
    // unchecked until a getter looks at them.
    v("vfx_config", s.vfx_config);
    v("art", s.art);
    v("socket_config", s.socket_config);
    v("item_config", s.item_config);
    v("cast_cost", s.cast_cost);
    v("material", s.material);
    v("basicAttackManifests", s.basicAttackManifests);
    v("trap_config", s.trap_config);
}

bool isOneOf(const std::optional<std::string>& word, std::initializer_list<std::string_view> words) {
    return word && std::find(words.begin(), words.end(), *word) != words.end();
}

// Some effect played from the hand ("on_play") targets one of the words.
bool hasOnPlayTarget(const CardModel& card, std::initializer_list<std::string_view> targets) {
    // One and the same effect must match both trigger and target. An "on_play" effect without a
    // target does not combine with another effect that has the word.
    return std::any_of(card.effects.begin(), card.effects.end(),
                       [&](const CardEffect& e) { return e.trigger == "on_play" && isOneOf(e.target, targets); });
}

// Unlike the card readers this does not throw: a number or null under the key counts as no text.
std::optional<std::string> textEntry(const Json& object, std::string_view key) {
    auto it = object.find(key);
    if (it == object.end() || !it->is_string()) {
        return std::nullopt;
    }
    return it->get<std::string>();
}

std::optional<std::string> vfxEntry(const std::optional<Json>& config, std::string_view key) {
    return config ? textEntry(*config, key) : std::nullopt;
}

// Walks config, "ability", "activated", then the key, and gives no value as soon as a step is
// absent or not an object. For {"ability": {"activated": {"vfx_id": "spark"}}} the key "vfx_id"
// gives "spark".
std::optional<std::string> activatedEntry(const std::optional<Json>& config, std::string_view key) {
    if (!config) {
        return std::nullopt;
    }
    auto ability = config->find("ability");
    if (ability == config->end() || !ability->is_object()) {
        return std::nullopt;
    }
    auto activated = ability->find("activated");
    if (activated == ability->end() || !activated->is_object()) {
        return std::nullopt;
    }
    return textEntry(*activated, key);
}

} // namespace

bool CardModel::hasSuit() const { return suit || (stats && stats->suit); }

std::string CardModel::suitSymbol() const {
    // The card's own suit wins even when the stats name another. Without stats the last choice is
    // suit itself, known to be empty at that point, which leads to "?".
    const std::optional<std::string>& which = suit ? suit : (stats ? stats->suit : suit);
    // The zd:: prefix is needed: inside this member the plain name would find the member itself,
    // which takes no argument.
    return which ? zd::suitSymbol(*which) : std::string("?");
}

std::vector<std::string> CardModel::effectiveBasicAttackManifests() const {
    if (stats && !stats->basicAttackManifests.empty()) {
        return stats->basicAttackManifests;
    }
    return basicAttackManifests.value_or(std::vector<std::string>{});
}

std::optional<std::string> CardModel::targetingRequirement() const {
    if (effects.empty()) {
        return std::nullopt;
    }
    // Looks at the first effect alone, whatever its trigger, so it can disagree with the
    // predicates below. If only the second effect is "on_play" on "enemy_unit", this does not
    // report it but requiresUnitTarget is true.
    return effects.front().target;
}

bool CardModel::requiresUnitTarget() const {
    return std::any_of(effects.begin(), effects.end(), [](const CardEffect& e) {
        // "equipped_unit" counts under any trigger, while the words below count only for
        // "on_play".
        return e.target == "equipped_unit" ||
               (e.trigger == "on_play" &&
                isOneOf(e.target, {"unit", "enemy_unit", "ally_unit", "target_enemy", "target_ally",
                                   "target_enemy_unit", "target_ally_unit", "any_non_champion_unit"}));
    });
}

bool CardModel::requiresTilePlacement() const {
    return hasOnPlayTarget(*this, {"empty_tile_deploy_or_builder", "river_tile_unit_adjacent", "grass_tile_adjacent",
                                   "empty_tile_in_vision"});
}

bool CardModel::requiresVisibleTileTarget() const { return hasOnPlayTarget(*this, {"target_visible_tile"}); }

bool CardModel::requiresDualZerithSocketTarget() const { return hasOnPlayTarget(*this, {"target_two_zerith_sockets"}); }

// Whole words are compared, so "target_two_zerith_sockets" and "target_face_up_zerith_socket" do
// not count here. Several of these predicates can still hold at once when different effects match.
bool CardModel::requiresZerithSocketTarget() const { return hasOnPlayTarget(*this, {"target_zerith_socket"}); }

bool CardModel::requiresFaceUpZerithSocketTarget() const {
    return hasOnPlayTarget(*this, {"target_face_up_zerith_socket"});
}

bool CardModel::requiresSwapTarget() const { return hasOnPlayTarget(*this, {"target_two_non_champion_units"}); }

std::optional<std::string> CardModel::impactVfxId() const { return vfxEntry(vfx_config, "impact_vfx_id"); }
std::optional<std::string> CardModel::equipVfxId() const { return vfxEntry(vfx_config, "equip_vfx_id"); }
std::optional<std::string> CardModel::unequipVfxId() const { return vfxEntry(vfx_config, "unequip_vfx_id"); }
std::optional<std::string> CardModel::activatedAbilityVfxId() const { return activatedEntry(vfx_config, "vfx_id"); }
std::optional<std::string> CardModel::activatedAbilityCastVfxId() const {
    return activatedEntry(vfx_config, "cast_vfx_id");
}

CardModel CardModel::fromJson(const Json& json, const std::string& path) {
    try {
        return cardjson::readRecord<CardModel>(json, path, [](auto& v, auto& s) { visitCardModelFields(v, s); });
    } catch (const CardJsonError& error) {
        // Name the card when it can be named, so a loader's log line points at it.
        if (json.is_object()) {
            // The id is looked up by hand because the throwing readers could raise a second error
            // here and hide the first. With id "fox" and no cost, the message becomes: card "fox":
            // "cost": required key is missing.
            auto id = json.find("id");
            if (id != json.end() && id->is_string()) {
                throw CardJsonError("card \"" + id->get<std::string>() + "\": " + error.what());
            }
        }
        throw;
    }
}

CardModel CardModel::fromJsonText(std::string_view text, const std::string& source) {
    const Json json = parseJsonText(text, source);
    if (!json.is_object()) {
        throw CardJsonError("a card file must hold a JSON object, not " + cardjson::typeName(json));
    }
    // The source becomes the root of every key path, so a bad cost in fox.json is reported as
    // "fox.json.cost".
    return fromJson(json, source);
}

Json CardModel::toJson() const {
    return cardjson::writeRecord(*this, [](auto& v, auto& s) { visitCardModelFields(v, s); });
}

} // namespace zd
