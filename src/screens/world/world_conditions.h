#pragma once

// The world map's condition language, which beats, people, objects, story events and the painter
// share: clauses joined by "&&", each a flag test ("flag:name", "!flag:name") or a comparison of
// a variable with a decimal integer ("gold >= 10"; "day" is the calendar day). Conditions come
// from data files, so they are read by a small hand matcher that allocates nothing and cannot
// recurse; a clause it cannot read holds, so an author's typo never hides content (it is logged
// once per distinct text instead).

#include "game/story/insertion_ordered.h"
#include "models/json_value.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zd {

// The value of a world variable as an integer: a number truncated towards zero and held within
// the 64-bit range; anything else (missing, a text, a boolean) is 0.
int64_t worldVarInteger(const Json* value);

// The variables a condition reads: an object of world variables, with up to four named integers
// laid over it (the player's vitals on the map), looked up first. Nothing is copied: the object
// must outlive the view.
class ConditionVars {
public:
    struct Named {
        std::string_view name;
        int64_t value = 0;
    };

    explicit ConditionVars(const Json& vars) : m_vars(&vars) {}
    ConditionVars(const Json& vars, std::array<Named, 4> laidOver) : m_vars(&vars), m_laidOver(laidOver), m_count(4) {}

    // The value under the name: a laid-over integer, else the world variable as worldVarInteger
    // reads it.
    int64_t valueOf(std::string_view name) const;

private:
    const Json* m_vars;
    std::array<Named, 4> m_laidOver{};
    size_t m_count = 0;
};

// Whether the condition holds. None, or only white space, holds; each clause between "&&" is
// trimmed, an empty one holds, and the first clause that fails ends the test. A comparison reads
// as the whole clause: a name of ASCII letters, digits, "_" and ".", optional blanks, one of
// ">=", "<=", "==", "!=", "=", ">", "<", optional blanks and a decimal integer within 64 bits;
// "=" means "==". The name "day" always reads the day argument.
bool evalWorldCondition(const std::optional<std::string>& condition, const InsertionOrderedSet& flags,
                        const ConditionVars& vars, int64_t day);
bool evalWorldCondition(const std::optional<std::string>& condition, const InsertionOrderedSet& flags, const Json& vars,
                        int64_t day);

// An effect text of the map's beats: a name, "=", "+=" or "-=", and a decimal integer within
// 64 bits, with optional blanks around the operator and around the whole text.
struct WorldEffect {
    enum class Op { set, add, subtract };
    std::string name;
    Op op = Op::set;
    int64_t value = 0;
};
// None when the text does not read as one effect.
std::optional<WorldEffect> parseWorldEffect(std::string_view text);

// Whether the character is white space as the condition and effect texts count it (ASCII).
constexpr bool isWorldBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}
std::string_view trimWorldText(std::string_view text);

} // namespace zd
