/*
 * Reads and writes the item hints of a card as JSON, with one field visitor serving both
 * directions.
 */
#include "models/ai_item_config.h"

#include "models/card_json_io.h"

namespace zd {

namespace {
template <typename V, typename S> void visitAiItemConfigFields(V& v, S& s) {
    // use_when is held as optional JSON, not as a fixed type, so its shape is left to whoever
    // evaluates it.
    v("equip_priority_targets", s.equip_priority_targets);
    v("use_when", s.use_when);
    v("hold_for_combat", s.hold_for_combat);
    v("protect_item", s.protect_item);
    v("activate_priority", s.activate_priority);
}
} // namespace

AIItemConfig AIItemConfig::fromJson(const Json& json, const std::string& path) {
    return cardjson::readRecord<AIItemConfig>(json, path, [](auto& v, auto& s) { visitAiItemConfigFields(v, s); });
}

Json AIItemConfig::toJson() const {
    return cardjson::writeRecord(*this, [](auto& v, auto& s) { visitAiItemConfigFields(v, s); });
}

} // namespace zd
