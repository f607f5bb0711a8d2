/*
 * Reads and writes the play conditions of a card as JSON through one shared field visitor, so the
 * two directions cannot drift apart in their keys.
 */
#include "models/ai_conditions.h"

#include "models/card_json_io.h"

namespace zd {

namespace {
// S is a template parameter because the record is filled when reading, while toJson starts from a
// const one. A field missing from this list is neither read nor written.
template <typename V, typename S> void visitAiConditionsFields(V& v, S& s) {
    v("min_enemies_nearby", s.min_enemies_nearby);
    v("max_friendly_hp_percent", s.max_friendly_hp_percent);
    v("enemy_king_hp_percent_below", s.enemy_king_hp_percent_below);
    v("has_ally_in_range", s.has_ally_in_range);
    v("own_hp_percent_below", s.own_hp_percent_below);
    v("min_flow", s.min_flow);
    v("min_allies", s.min_allies);
    v("max_allies", s.max_allies);
    v("opponent_has_sockets", s.opponent_has_sockets);
}
} // namespace

AIConditions AIConditions::fromJson(const Json& json, const std::string& path) {
    return cardjson::readRecord<AIConditions>(json, path, [](auto& v, auto& s) { visitAiConditionsFields(v, s); });
}

Json AIConditions::toJson() const {
    return cardjson::writeRecord(*this, [](auto& v, auto& s) { visitAiConditionsFields(v, s); });
}

} // namespace zd
