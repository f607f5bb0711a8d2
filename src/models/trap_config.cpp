/*
 * Converts a card's trap settings to and from JSON. Reading and writing share one field list in
 * which no key is required, so the struct's defaults describe a trap whose keys are left out.
 */
#include "models/trap_config.h"

#include "models/card_json_io.h"

namespace zd {

namespace {
template <typename V, typename S> void visitTrapConfigFields(V& v, S& s) {
    v("trap_type", s.trap_type);
    v("triggers", s.triggers);
    v("target_mode", s.target_mode);
    v("allowed_tiles", s.allowed_tiles);
    v("persists_after_trigger", s.persists_after_trigger);
}
} // namespace

TrapConfig TrapConfig::fromJson(const Json& json, const std::string& path) {
    return cardjson::readRecord<TrapConfig>(json, path, [](auto& v, auto& s) { visitTrapConfigFields(v, s); });
}

Json TrapConfig::toJson() const {
    return cardjson::writeRecord(*this, [](auto& v, auto& s) { visitTrapConfigFields(v, s); });
}

} // namespace zd
