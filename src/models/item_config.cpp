/*
 * Converts a card's item settings to and from JSON, using one field list for both directions.
 */
#include "models/item_config.h"

#include "models/card_json_io.h"

namespace zd {

namespace {
// No key is listed as required. The optional members keep absence apart from zero or false: uses 0
// is not unlimited, activate_cost 0 is still an activated ability, and sacrificeable has an unset
// state besides true and false.
template <typename V, typename S> void visitItemConfigFields(V& v, S& s) {
    v("cooldown_turns", s.cooldown_turns);
    v("consumable", s.consumable);
    v("uses", s.uses);
    v("equip_cost", s.equip_cost);
    v("activate_cost", s.activate_cost);
    v("slot_type", s.slot_type);
    v("unit_restrictions", s.unit_restrictions);
    v("possessed", s.possessed);
    v("possessed_hp", s.possessed_hp);
    v("destructible", s.destructible);
    v("sacrificeable", s.sacrificeable);
}
} // namespace

ItemConfig ItemConfig::fromJson(const Json& json, const std::string& path) {
    return cardjson::readRecord<ItemConfig>(json, path, [](auto& v, auto& s) { visitItemConfigFields(v, s); });
}

Json ItemConfig::toJson() const {
    return cardjson::writeRecord(*this, [](auto& v, auto& s) { visitItemConfigFields(v, s); });
}

} // namespace zd
