#pragma once

// The people the player can form bonds with on the world map. A confidant's rank is the world
// variable "link." + its id; the files name only who they are. Names and arcana come from data
// files and are plain text.

#include "models/card_json.h"

#include <QCoroTask>

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace zd {

struct Confidant {
    // The highest rank shown; a stored value above it shows as this.
    static constexpr int64_t kMaxRank = 10;

    std::string id = "?";
    std::string name = "?";
    std::string arcana;
    // A romance rather than a friendship.
    bool romance = false;

    // A present key of the wrong kind throws CardJsonError naming it.
    static Confidant fromJson(const Json& json, const std::string& path = {});
    // The confidant file's text; throws WorldDataError naming the source.
    static Confidant fromJsonText(std::string_view text, const std::string& source);
    // The rank shown for these whole-number vars: "link." + id, none meaning 0, held in 0 … 10.
    int64_t rankIn(const std::map<std::string, int64_t>& vars) const;
    bool operator==(const Confidant&) const = default;
};

// The world vars whose values are numbers, each cut toward zero to a whole number (held in the
// 64-bit range); texts and every other kind are left out.
std::map<std::string, int64_t> wholeNumberVars(const Json& vars);

// The confidants of "assets/confidants/" in the bundle's order, sorted by name by the texts'
// character codes (capitals before small letters); a file that cannot be read is skipped, no
// listing gives none.
QCoro::Task<std::vector<Confidant>> loadConfidants();

} // namespace zd
