/*
 * Converts one cost component of an effect to and from JSON through one shared field list.
 */
#include "models/effect_cost.h"

#include "models/card_json_io.h"

namespace zd {

namespace {
// Only type is listed as required; a new record starts with amount 1 and is_cost true. params
// starts without a value, not as an empty object.
template <typename V, typename S> void visitEffectCostFields(V& v, S& s) {
    v.required("type", s.type);
    v("amount", s.amount);
    v("is_cost", s.is_cost);
    v("params", s.params);
}
} // namespace

EffectCost EffectCost::fromJson(const Json& json, const std::string& path) {
    return cardjson::readRecord<EffectCost>(json, path, [](auto& v, auto& s) { visitEffectCostFields(v, s); });
}

Json EffectCost::toJson() const {
    return cardjson::writeRecord(*this, [](auto& v, auto& s) { visitEffectCostFields(v, s); });
}

} // namespace zd
