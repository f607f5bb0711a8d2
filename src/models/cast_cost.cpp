/*
 * Converts an extra play cost to and from JSON through one shared field list, and turns it into
 * text for display.
 */
#include "models/cast_cost.h"

#include "models/card_json_io.h"

namespace zd {

namespace {
template <typename V, typename S> void visitCastCostFields(V& v, S& s) {
    v.required("type", s.type);
    v("count", s.count);
    v("filter", s.filter);
    v("description", s.description);
}
} // namespace

std::string CastCost::displayString() const {
    // A description that is set wins over the generated text, even if it is empty.
    if (description) {
        return *description;
    }
    const std::string n = std::to_string(count);
    // Only counts from 2 up take the plural, so 0 reads "Discard 0 card".
    const std::string plural = count >= 2 ? "s" : "";
    if (type == "sacrifice_units") {
        return "Tribute " + n + " unit" + plural;
    }
    if (type == "discard_cards") {
        return "Discard " + n + " card" + plural;
    }
    if (type == "pay_hp") {
        return "Pay " + n + " HP";
    }
    // Must come before the fallback, which would otherwise show "none: 1" for a cost with the
    // default count.
    if (type == "none") {
        return {};
    }
    return type + ": " + n;
}

CastCost CastCost::fromJson(const Json& json, const std::string& path) {
    return cardjson::readRecord<CastCost>(json, path, [](auto& v, auto& s) { visitCastCostFields(v, s); });
}

Json CastCost::toJson() const {
    return cardjson::writeRecord(*this, [](auto& v, auto& s) { visitCastCostFields(v, s); });
}

} // namespace zd
