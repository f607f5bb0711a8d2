/*
 * Reads confidants from JSON, reduces world variables to whole numbers and looks up ranks among
 * them. loadConfidants passes each file's text to Confidant::fromJsonText, which runs the parsing
 * and fromJson inside readWorldFile, then keeps one record per id and sorts the list. rankIn works
 * on a map such as wholeNumberVars builds, where a variable that was no number is simply absent
 * and so counts as rank 0.
 */
#include "screens/world/world_confidant_records.h"

#include "screens/world/world_map_models.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <limits>

namespace zd {

Confidant Confidant::fromJson(const Json& json, const std::string& path) {
    const cardjson::JsonFields fields(json, path);
    Confidant confidant;
    // value_or falls back on the member's own default, so an absent "id" or "name" stays "?".
    confidant.id = fields.optionalString("id").value_or(confidant.id);
    confidant.name = fields.optionalString("name").value_or(confidant.name);
    confidant.arcana = fields.optionalString("arcana").value_or(confidant.arcana);
    confidant.romance = fields.optionalBool("romance").value_or(confidant.romance);
    return confidant;
}

Confidant Confidant::fromJsonText(std::string_view text, const std::string& source) {
    return readWorldFile(source, [&] { return fromJson(parseWorldFileText(text, source), source); });
}

int64_t Confidant::rankIn(const std::map<std::string, int64_t>& vars) const {
    const auto found = vars.find("link." + id);
    // A stored 12 gives 10 and a stored -3 gives 0.
    return found == vars.end() ? 0 : std::clamp<int64_t>(found->second, 0, kMaxRank);
}

std::map<std::string, int64_t> wholeNumberVars(const Json& vars) {
    std::map<std::string, int64_t> whole;
    if (!vars.is_object()) {
        return whole;
    }
    for (const auto& [name, value] : vars.items()) {
        // True for signed and unsigned numbers alike, so the unsigned ones are told apart inside
        // and held at the top of the signed range.
        if (value.is_number_integer()) {
            whole[name] = value.is_number_unsigned() ? static_cast<int64_t>(std::min<uint64_t>(
                                                           value.get<uint64_t>(), std::numeric_limits<int64_t>::max()))
                                                     : value.get<int64_t>();
        } else if (value.is_number_float()) {
            // Cut toward zero, held where a whole number can stand (2^63 is the first double beyond).
            const double cut = std::trunc(value.get<double>());
            constexpr double kTop = 9223372036854775808.0;
            whole[name] = cut >= kTop   ? std::numeric_limits<int64_t>::max()
                          : cut < -kTop ? std::numeric_limits<int64_t>::min()
                                        : static_cast<int64_t>(cut);
        }
    }
    return whole;
}

QCoro::Task<std::vector<Confidant>> loadConfidants() {
    std::vector<Confidant> confidants;
    readWorldFolder("assets/confidants/", "confidant", [&](std::string_view text, const std::string& path) {
        Confidant confidant = Confidant::fromJsonText(text, path);
        // Copied before the record is moved into the list, because the id is still returned
        // afterwards, for a duplicate too.
        std::string id = confidant.id;
        // The first file with an id wins. Files without an "id" all carry "?", so only the first
        // of those is kept.
        if (std::none_of(confidants.begin(), confidants.end(), [&](const Confidant& c) { return c.id == id; })) {
            confidants.push_back(std::move(confidant));
        }
        return id;
    });
    // Byte order of UTF-8 texts is the order of their character codes.
    std::stable_sort(confidants.begin(), confidants.end(),
                     [](const Confidant& a, const Confidant& b) { return a.name < b.name; });
    co_return confidants;
}

} // namespace zd
