/*
 * Reads and writes the hints for the computer opponent as JSON, using one field visitor for both
 * directions.
 */
#include "models/ai_tags.h"

#include "models/card_json_io.h"

namespace zd {

namespace {
// The enumeration-like entries pass through as plain text, so no fallback is applied here.
// conditions and item_ai are records with a fromJson and toJson of their own.
template <typename V, typename S> void visitAiTagsFields(V& v, S& s) {
    v("role", s.role);
    v("priority", s.priority);
    v("target_preference", s.target_preference);
    v("movement", s.movement);
    v("threat_level", s.threat_level);
    v("must_remove", s.must_remove);
    v("synergies", s.synergies);
    v("combo_with", s.combo_with);
    v("cast_timing", s.cast_timing);
    v("conditions", s.conditions);
    v("set_priority", s.set_priority);
    v("activation_conditions", s.activation_conditions);
    v("item_ai", s.item_ai);
}
} // namespace

AITags AITags::fromJson(const Json& json, const std::string& path) {
    return cardjson::readRecord<AITags>(json, path, [](auto& v, auto& s) { visitAiTagsFields(v, s); });
}

Json AITags::toJson() const {
    return cardjson::writeRecord(*this, [](auto& v, auto& s) { visitAiTagsFields(v, s); });
}

} // namespace zd
