/*
 * Converts a stat modification to and from JSON through one field list that both directions share.
 * Renaming a key there changes what is read and what is written together.
 */
#include "models/stat_mod_template.h"

#include "models/card_json_io.h"

namespace zd {

namespace {
template <typename V, typename S> void visitStatModTemplateFields(V& v, S& s) {
    // The stat changes are the only required key; the other members have a default or may have no
    // value.
    v.required("stat_changes", s.stat_changes);
    v("duration_type", s.duration_type);
    v("duration_value", s.duration_value);
    v("stackable", s.stackable);
    v("stack_type", s.stack_type);
    v("max_stacks", s.max_stacks);
    v("category", s.category);
    v("display_name", s.display_name);
    v("icon_id", s.icon_id);
}
} // namespace

StatModTemplate StatModTemplate::fromJson(const Json& json, const std::string& path) {
    return cardjson::readRecord<StatModTemplate>(json, path,
                                                 [](auto& v, auto& s) { visitStatModTemplateFields(v, s); });
}

Json StatModTemplate::toJson() const {
    return cardjson::writeRecord(*this, [](auto& v, auto& s) { visitStatModTemplateFields(v, s); });
}

} // namespace zd
