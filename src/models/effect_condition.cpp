/*
 * Converts an effect's condition to and from JSON through one shared field list.
 */
#include "models/effect_condition.h"

#include "models/card_json_io.h"

namespace zd {

namespace {
// Only type is listed as required. In a new record params is already an empty object, not null, so
// code reading it can look up keys without a null case.
template <typename V, typename S> void visitEffectConditionFields(V& v, S& s) {
    v.required("type", s.type);
    v("params", s.params);
    v("description", s.description);
}
} // namespace

EffectCondition EffectCondition::fromJson(const Json& json, const std::string& path) {
    return cardjson::readRecord<EffectCondition>(json, path,
                                                 [](auto& v, auto& s) { visitEffectConditionFields(v, s); });
}

Json EffectCondition::toJson() const {
    return cardjson::writeRecord(*this, [](auto& v, auto& s) { visitEffectConditionFields(v, s); });
}

} // namespace zd
