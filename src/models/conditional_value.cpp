/*
 * Converts a conditional value to and from JSON through one shared field list.
 */
#include "models/conditional_value.h"

#include "models/card_json_io.h"

namespace zd {

namespace {
// The three members of open JSON type go through v.any, while description takes the ordinary typed
// call. They are OptionalJson, which can hold a JSON null as a value distinct from having none.
template <typename V, typename S> void visitConditionalValueFields(V& v, S& s) {
    v.any("condition", s.condition);
    v.any("value", s.value);
    v.any("else_value", s.else_value);
    v("description", s.description);
}
} // namespace

ConditionalValue ConditionalValue::fromJson(const Json& json, const std::string& path) {
    return cardjson::readRecord<ConditionalValue>(json, path,
                                                  [](auto& v, auto& s) { visitConditionalValueFields(v, s); });
}

Json ConditionalValue::toJson() const {
    return cardjson::writeRecord(*this, [](auto& v, auto& s) { visitConditionalValueFields(v, s); });
}

} // namespace zd
