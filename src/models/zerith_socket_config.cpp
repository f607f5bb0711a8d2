/*
 * Converts a card's socket settings to and from JSON with one field list for both directions. No
 * key is marked required; a limit or cost without a value is kept apart from one of zero.
 */
#include "models/zerith_socket_config.h"

#include "models/card_json_io.h"

namespace zd {

namespace {
template <typename V, typename S> void visitZerithSocketConfigFields(V& v, S& s) {
    v("one_shot", s.one_shot);
    v("speed", s.speed);
    v("triggers_per_turn", s.triggers_per_turn);
    v("ignition_cost", s.ignition_cost);
}
} // namespace

ZerithSocketConfig ZerithSocketConfig::fromJson(const Json& json, const std::string& path) {
    return cardjson::readRecord<ZerithSocketConfig>(json, path,
                                                    [](auto& v, auto& s) { visitZerithSocketConfigFields(v, s); });
}

Json ZerithSocketConfig::toJson() const {
    return cardjson::writeRecord(*this, [](auto& v, auto& s) { visitZerithSocketConfigFields(v, s); });
}

} // namespace zd
