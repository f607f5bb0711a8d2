/*
 * Judges condition texts and reads effect texts, working on views into the caller's string.
 * evalWorldCondition cuts the text at each "&&", trims the piece and hands it to
 * conditionClauseHolds, which chooses between a flag test and a comparison. A comparison takes its
 * left side from the day argument or from ConditionVars::valueOf. parseWorldEffect uses the same
 * name, blank and integer readers, so conditions and effects agree on what a name or a number is.
 * The one thing kept between calls is the mutex-guarded set of clauses already reported.
 */
#include "screens/world/world_conditions.h"

#include "platform/log.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <mutex>
#include <set>

namespace zd {

namespace {

bool conditionIsWordChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

bool conditionIsNameChar(char c) { return conditionIsWordChar(c) || c == '.'; }

size_t conditionSkipBlanks(std::string_view text, size_t at) {
    while (at < text.size() && isWorldBlank(text[at])) {
        ++at;
    }
    return at;
}

// The rest of the text as "-?\d+" and nothing else, within 64 bits.
std::optional<int64_t> conditionReadInteger(std::string_view rest) {
    size_t digitsAt = 0;
    if (!rest.empty() && rest.front() == '-') {
        digitsAt = 1;
    }
    // Turns away both the empty text (0 >= 0) and a lone "-" (1 >= 1).
    if (digitsAt >= rest.size()) {
        return std::nullopt;
    }
    for (size_t i = digitsAt; i < rest.size(); ++i) {
        if (rest[i] < '0' || rest[i] > '9') {
            return std::nullopt;
        }
    }
    // Only digits after an optional minus get this far, so what can still fail is the range:
    // 9223372036854775808 gives none, while -9223372036854775808 still fits.
    int64_t value = 0;
    const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), value);
    if (error != std::errc() || end != rest.data() + rest.size()) {
        return std::nullopt;
    }
    return value;
}

// The name at the start of the text: [\w.]+ (the end of it), or 0 when there is none.
size_t conditionNameEnd(std::string_view text) {
    size_t at = 0;
    while (at < text.size() && conditionIsNameChar(text[at])) {
        ++at;
    }
    return at;
}

enum class ConditionOp { ge, le, eq, ne, gt, lt };

struct ConditionComparison {
    std::string_view name;
    ConditionOp op = ConditionOp::eq;
    int64_t value = 0;
};

// The name in the result is a view into the clause, so it must not outlive the clause's text.
std::optional<ConditionComparison> conditionReadComparison(std::string_view clause) {
    const size_t nameEnd = conditionNameEnd(clause);
    if (nameEnd == 0) {
        return std::nullopt;
    }
    const size_t opAt = conditionSkipBlanks(clause, nameEnd);
    struct Spelling {
        std::string_view text;
        ConditionOp op;
    };
    // Two-character operators first, as the pattern's alternatives are ordered.
    static constexpr std::array<Spelling, 7> kSpellings{{{">=", ConditionOp::ge},
                                                         {"<=", ConditionOp::le},
                                                         {"==", ConditionOp::eq},
                                                         {"!=", ConditionOp::ne},
                                                         {"=", ConditionOp::eq},
                                                         {">", ConditionOp::gt},
                                                         {"<", ConditionOp::lt}}};
    // opAt is at most the clause's size, so substr cannot throw; a bare name leaves an empty view
    // here, which matches no spelling.
    const std::string_view fromOp = clause.substr(opAt);
    for (const Spelling& spelling : kSpellings) {
        if (!fromOp.starts_with(spelling.text)) {
            continue;
        }
        const size_t numberAt = conditionSkipBlanks(clause, opAt + spelling.text.size());
        // A failed number moves on to the next spelling instead of returning: "gold >= x" is tried
        // as ">=" and then as ">", whose rest "= x" is no integer either, so the result is none.
        if (const std::optional<int64_t> value = conditionReadInteger(clause.substr(numberAt))) {
            return ConditionComparison{clause.substr(0, nameEnd), spelling.op, *value};
        }
    }
    return std::nullopt;
}

bool conditionHasFlag(const InsertionOrderedSet& flags, std::string_view name) {
    return std::any_of(flags.begin(), flags.end(), [name](const std::string& flag) { return flag == name; });
}

// Each unreadable clause is told once per process, not once per frame.
void conditionReportUnreadable(std::string_view clause) {
    static std::mutex guard;
    // The transparent std::less<> lets contains() look up a string_view without building a
    // std::string for it.
    static std::set<std::string, std::less<>> told;
    {
        // The lock covers the lookup and the insert together, so two threads cannot both report
        // one clause; it is released before the line is logged.
        const std::lock_guard<std::mutex> lock(guard);
        if (told.contains(clause)) {
            return;
        }
        told.emplace(clause);
    }
    logLine("[WorldConditions] unreadable clause treated as true: " + std::string(clause));
}

bool conditionClauseHolds(std::string_view clause, const InsertionOrderedSet& flags, const ConditionVars& vars,
                          int64_t day) {
    if (clause.empty()) {
        return true;
    }
    // The prefixes must match to the letter: "! flag:met" falls through to the comparison reader,
    // which finds no name at "!", so the clause is logged and holds.
    if (clause.starts_with("flag:")) {
        // Trimming again after the prefix makes "flag: met" and "flag:met" test the same flag.
        return conditionHasFlag(flags, trimWorldText(clause.substr(5)));
    }
    if (clause.starts_with("!flag:")) {
        return !conditionHasFlag(flags, trimWorldText(clause.substr(6)));
    }
    const std::optional<ConditionComparison> comparison = conditionReadComparison(clause);
    if (!comparison) {
        conditionReportUnreadable(clause);
        return true;
    }
    // "day" is settled before the lookup, so neither a world variable nor a laid-over integer of
    // that name can replace the argument.
    const int64_t left = comparison->name == "day" ? day : vars.valueOf(comparison->name);
    const int64_t right = comparison->value;
    switch (comparison->op) {
    case ConditionOp::ge:
        return left >= right;
    case ConditionOp::le:
        return left <= right;
    case ConditionOp::eq:
        return left == right;
    case ConditionOp::ne:
        return left != right;
    case ConditionOp::gt:
        return left > right;
    case ConditionOp::lt:
        return left < right;
    }
    return true;
}

} // namespace

// The result is a view into the same text. Keeping begin <= end in both loops makes an all-blank
// text come out empty instead of running past its start.
std::string_view trimWorldText(std::string_view text) {
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && isWorldBlank(text[begin])) {
        ++begin;
    }
    while (end > begin && isWorldBlank(text[end - 1])) {
        --end;
    }
    return text.substr(begin, end - begin);
}

int64_t worldVarInteger(const Json* value) {
    if (value == nullptr || !value->is_number()) {
        return 0;
    }
    // Must come before the is_number_integer test, which is true for unsigned numbers as well; a
    // value above the signed range is held at its top instead of wrapping to a negative.
    if (value->is_number_unsigned()) {
        return static_cast<int64_t>(std::min<uint64_t>(value->get<uint64_t>(), std::numeric_limits<int64_t>::max()));
    }
    if (value->is_number_integer()) {
        return value->get<int64_t>();
    }
    const double number = std::trunc(value->get<double>());
    // NaN compares false with both limits below, so without this test it would reach the cast,
    // which is undefined for it.
    if (std::isnan(number)) {
        return 0;
    }
    // 2^63 is the first double beyond the range; the nearest limit stands in.
    if (number >= 9223372036854775808.0) {
        return std::numeric_limits<int64_t>::max();
    }
    // -2^63 is exactly a double and fits in int64_t, hence "<" here where the upper limit needs
    // ">=".
    if (number < -9223372036854775808.0) {
        return std::numeric_limits<int64_t>::min();
    }
    return static_cast<int64_t>(number);
}

// Laid-over entries are searched in order, so the first of two equal names wins, and a match hides
// a world variable of that name. With m_count 0 the loop is skipped and only the object is read.
int64_t ConditionVars::valueOf(std::string_view name) const {
    for (size_t i = 0; i < m_count; ++i) {
        if (m_laidOver[i].name == name) {
            return m_laidOver[i].value;
        }
    }
    if (!m_vars->is_object()) {
        return 0;
    }
    const auto found = m_vars->find(name);
    return found == m_vars->end() ? 0 : worldVarInteger(&*found);
}

bool evalWorldCondition(const std::optional<std::string>& condition, const InsertionOrderedSet& flags,
                        const ConditionVars& vars, int64_t day) {
    if (!condition) {
        return true;
    }
    std::string_view rest = *condition;
    while (true) {
        // For "flag:met && gold >= 10" split is 9: the first clause trims to "flag:met" and the
        // rest becomes " gold >= 10". On the last clause split is npos, and substr takes all that
        // is left.
        const size_t split = rest.find("&&");
        const std::string_view clause = trimWorldText(rest.substr(0, split));
        if (!conditionClauseHolds(clause, flags, vars, day)) {
            return false;
        }
        // Must be tested before the prefix is removed, as npos + 2 would wrap round to 1.
        if (split == std::string_view::npos) {
            return true;
        }
        rest.remove_prefix(split + 2);
    }
}

bool evalWorldCondition(const std::optional<std::string>& condition, const InsertionOrderedSet& flags, const Json& vars,
                        int64_t day) {
    return evalWorldCondition(condition, flags, ConditionVars(vars), day);
}

std::optional<WorldEffect> parseWorldEffect(std::string_view text) {
    const std::string_view effect = trimWorldText(text);
    const size_t nameEnd = conditionNameEnd(effect);
    if (nameEnd == 0) {
        return std::nullopt;
    }
    size_t at = conditionSkipBlanks(effect, nameEnd);
    WorldEffect parsed;
    // Without a sign the op stays at its default, set. The sign must touch the "=", so "gold + =
    // 5" gives none. A minus after the "=" belongs to the number: "gold -= -5" is subtract with
    // the value -5.
    if (at < effect.size() && (effect[at] == '+' || effect[at] == '-')) {
        parsed.op = effect[at] == '+' ? WorldEffect::Op::add : WorldEffect::Op::subtract;
        ++at;
    }
    if (at >= effect.size() || effect[at] != '=') {
        return std::nullopt;
    }
    at = conditionSkipBlanks(effect, at + 1);
    const std::optional<int64_t> value = conditionReadInteger(effect.substr(at));
    if (!value) {
        return std::nullopt;
    }
    // The name is copied, so the effect can outlive the text it was read from.
    parsed.name = std::string(effect.substr(0, nameEnd));
    parsed.value = *value;
    return parsed;
}

} // namespace zd
