/*
 * Converts the unit filter of a cast cost to and from JSON, with one field list serving both
 * directions.
 */
#include "models/cast_cost_filter.h"

#include "models/card_json_io.h"

namespace zd {

namespace {
// No key is listed as required, so an empty object leaves the defaults: owner "self", both
// exclusions off, no subtype lists and no hp bounds. Nothing here compares min_hp with max_hp.
template <typename V, typename S> void visitCastCostFilterFields(V& v, S& s) {
    v("exclude_champion", s.exclude_champion);
    v("exclude_structure", s.exclude_structure);
    v("owner", s.owner);
    v("required_subtypes", s.required_subtypes);
    v("excluded_subtypes", s.excluded_subtypes);
    v("min_hp", s.min_hp);
    v("max_hp", s.max_hp);
}
} // namespace

CastCostFilter CastCostFilter::fromJson(const Json& json, const std::string& path) {
    return cardjson::readRecord<CastCostFilter>(json, path, [](auto& v, auto& s) { visitCastCostFilterFields(v, s); });
}

Json CastCostFilter::toJson() const {
    return cardjson::writeRecord(*this, [](auto& v, auto& s) { visitCastCostFilterFields(v, s); });
}

} // namespace zd
