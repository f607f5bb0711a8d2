/*
 * Runs the small variable language of story scripts: it puts values and pronouns into text, works
 * out assignments and tests conditions. Three patterns define the syntax; substituteVars reads
 * values from the variables object, while the assignment and condition functions read numbers
 * through a lookup. No variable is changed here: parseSetVar answers the name and the new number
 * for its caller to keep. The catalogue at the end holds the variable definitions, loaded once
 * from an asset, and supplies default values and bounds; a failed load is logged, not thrown.
 */
#include "game/story/story_variables.h"

#include "game/story/story_json.h"
#include "platform/asset_bundle.h"
#include "platform/log.h"
#include "platform/number_format.h"

#include <nlohmann/json.hpp>

#include <QRegularExpression>
#include <QString>

#include <charconv>
#include <cstdlib>
#include <limits>
#include <map>
#include <memory>

namespace zd {

namespace {

QString toQString(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// A held value as text; none for an absent or null one.
std::optional<std::string> valueText(const Json& variables, const std::string& key) {
    const auto it = variables.find(key);
    if (it == variables.end() || it->is_null()) {
        return std::nullopt;
    }
    const Json& value = *it;
    if (value.is_string()) {
        return value.get<std::string>();
    }
    // nlohmann counts unsigned numbers as integers too. They go on to dump, which prints their
    // digits in full, where get<int64_t> would wrap the largest ones to negatives. Booleans, lists
    // and objects take the same way, so true reads "true".
    if (value.is_number_integer() && !value.is_number_unsigned()) {
        return formatNumber(value.get<int64_t>());
    }
    if (value.is_number_float()) {
        return formatNumber(value.get<double>());
    }
    return value.dump();
}

std::string capitalised(const std::string& text) {
    const QString value = toQString(text);
    // The text must not be empty, which resolveReference checks before calling. A character
    // outside the basic plane takes two UTF-16 units, and both must go to toUpper together to be
    // read as one letter.
    const qsizetype first = value.at(0).isHighSurrogate() && value.size() > 1 ? 2 : 1;
    return (value.left(first).toUpper() + value.mid(first)).toStdString();
}

// A number literal of the patterns: an integer when it has no fraction and fits 64 bits, else a
// decimal.
StoryNumber readLiteral(const QString& literal) {
    const std::string text = literal.toStdString();
    // The patterns let through digits with an optional minus and fraction, so from_chars needs no
    // sign handling here. A long integer such as 9223372036854775808 fails the range check and
    // falls through to strtod.
    if (!literal.contains(QLatin1Char('.'))) {
        int64_t integer = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), integer);
        if (error == std::errc() && end == text.data() + text.size()) {
            return integer;
        }
    }
    return std::strtod(text.c_str(), nullptr);
}

// a + b or a - b; integers stay integers unless the result leaves the 64-bit range.
StoryNumber combine(const StoryNumber& a, const StoryNumber& b, bool subtract) {
    if (std::holds_alternative<int64_t>(a) && std::holds_alternative<int64_t>(b)) {
        int64_t result = 0;
        const int64_t x = std::get<int64_t>(a);
        const int64_t y = std::get<int64_t>(b);
        // The builtins report overflow by answering true and avoid the undefined behaviour of a
        // plain signed sum. 9223372036854775807 + 1 therefore goes on to the double sum, about
        // 9.22e18; 2 + 0.5 goes there directly and gives 2.5.
        if (!(subtract ? __builtin_sub_overflow(x, y, &result) : __builtin_add_overflow(x, y, &result))) {
            return result;
        }
    }
    return subtract ? toDouble(a) - toDouble(b) : toDouble(a) + toDouble(b);
}

// -1, 0 or 1; an integer and the decimal of the same value are equal.
int compareNumbers(const StoryNumber& a, const StoryNumber& b) {
    // Two integers are compared as they are, since as doubles 9007199254740993 and
    // 9007199254740992 would come out equal.
    if (std::holds_alternative<int64_t>(a) && std::holds_alternative<int64_t>(b)) {
        const int64_t x = std::get<int64_t>(a);
        const int64_t y = std::get<int64_t>(b);
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    const double x = toDouble(a);
    const double y = toDouble(b);
    return x < y ? -1 : (x > y ? 1 : 0);
}

std::optional<StoryNumber> optionalBound(const storyjson::StoryFields& fields, std::string_view key) {
    const auto found = fields.find(key);
    if (!found) {
        return std::nullopt;
    }
    storyjson::readNumber(*found.value, found.path);
    if (found.value->is_number_float()) {
        return found.value->get<double>();
    }
    if (found.value->is_number_unsigned() &&
        found.value->get<uint64_t>() > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
        return static_cast<double>(found.value->get<uint64_t>());
    }
    return found.value->get<int64_t>();
}

// How a skipped entry is named: its "id" as it stands, else "<unknown>".
std::string entryName(const Json& entry) {
    if (!entry.is_object()) {
        return "<unknown>";
    }
    const auto it = entry.find("id");
    if (it == entry.end() || it->is_null()) {
        return "<unknown>";
    }
    return it->is_string() ? it->get<std::string>() : it->dump();
}

std::unique_ptr<StoryVariablesCatalog>& catalogSlot() {
    static std::unique_ptr<StoryVariablesCatalog> slot;
    return slot;
}

} // namespace

const QRegularExpression& refRe() {
    // One group for each form: ${name}, $name and {name}. With only the last two, "${name}" would
    // match from the brace and leave a stray "$". A name cannot begin with a digit, so "$5" stays
    // plain text.
    static const QRegularExpression pattern(
        QStringLiteral("\\$\\{([A-Za-z_]\\w*)\\}|\\$([A-Za-z_]\\w*)|\\{([A-Za-z_]\\w*)\\}"));
    return pattern;
}

const QRegularExpression& setVarRe() {
    static const QRegularExpression pattern(
        QStringLiteral("^\\s*([A-Za-z_]\\w*)\\s*(\\+=|-=|=)\\s*(-?\\d+(?:\\.\\d+)?)\\s*$"));
    return pattern;
}

const QRegularExpression& varCondRe() {
    // Operator and number are both optional, so a bare "met_guide" matches too;
    // evaluateVarExpression then tests it for nonzero.
    static const QRegularExpression pattern(
        QStringLiteral("^\\s*([A-Za-z_]\\w*)\\s*(>=|<=|==|!=|>|<)?\\s*(-?\\d+(?:\\.\\d+)?)?\\s*$"));
    return pattern;
}

std::string substituteVars(const std::string& text, const Json& variables) {
    if (text.find_first_of("${") == std::string::npos) {
        return text;
    }
    const QString source = toQString(text);
    QString out;
    out.reserve(source.size());
    // The end of the last replaced reference in source. An unresolved one leaves it alone, so its
    // text goes out with the next piece: in "Hi {name}, {x}!" with the player Ana and no x, copied
    // becomes 9 and the tail ", {x}!" follows "Hi Ana". Matches run over source, so a value that
    // itself holds a reference is not expanded.
    qsizetype copied = 0;
    QRegularExpressionMatchIterator matches = refRe().globalMatch(source);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        QString name;
        for (int group = 1; group <= 3 && name.isEmpty(); ++group) {
            name = match.captured(group);
        }
        const std::optional<std::string> value = resolveReference(name.toStdString(), variables);
        if (!value) {
            continue;
        }
        out += QStringView(source).mid(copied, match.capturedStart() - copied);
        out += toQString(*value);
        copied = match.capturedEnd();
    }
    out += QStringView(source).mid(copied);
    return out.toStdString();
}

std::optional<std::string> resolveReference(const std::string& name, const Json& variables) {
    if (name.empty()) {
        return std::nullopt;
    }
    // The fixed words are matched in any case and come before the variables, so a variable named
    // "them" cannot be reached through a reference.
    const std::string key = QString::fromStdString(name).toLower().toStdString();
    std::optional<std::string> result;
    if (key == "name" || key == "playername" || key == "player_name") {
        result = valueText(variables, "player_name");
    } else if (key == "gender" || key == "player_gender") {
        result = valueText(variables, "player_gender");
    } else if (key == "pronoun" || key == "they") {
        result = pronounsFor(variables).subject;
    } else if (key == "them") {
        result = pronounsFor(variables).object;
    } else if (key == "their") {
        result = pronounsFor(variables).possessiveDeterminer;
    } else if (key == "theirs") {
        result = pronounsFor(variables).possessivePronoun;
    } else if (key == "themself" || key == "themselves") {
        result = pronounsFor(variables).reflexive;
    } else {
        // The exact spelling wins; "Gold" falls back to "gold" only when no "Gold" is held.
        result = valueText(variables, name);
        if (!result) {
            result = valueText(variables, key);
        }
    }
    // The names are ASCII, so a capital is A to Z.
    if (result && !result->empty() && name.front() >= 'A' && name.front() <= 'Z') {
        // "Their" thus gives a capital for the start of a sentence. Only the first letter changes,
        // so "NAME" with "ana" gives "Ana".
        result = capitalised(*result);
    }
    return result;
}

PronounSet pronounsFor(const Json& variables) {
    const std::string gender =
        QString::fromStdString(valueText(variables, "player_gender").value_or("")).toLower().toStdString();
    if (gender == "male") {
        return {"he", "him", "his", "his", "himself"};
    }
    if (gender == "female") {
        return {"she", "her", "her", "hers", "herself"};
    }
    return {"they", "them", "their", "theirs", "themself"};
}

std::optional<std::pair<std::string, StoryNumber>> parseSetVar(const std::string& expression,
                                                               const StoryVarLookup& getVar) {
    const QRegularExpressionMatch match = setVarRe().match(toQString(expression));
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    const std::string name = match.captured(1).toStdString();
    const QString op = match.captured(2);
    const StoryNumber number = readLiteral(match.captured(3));
    if (op == QStringLiteral("=")) {
        return std::pair(name, number);
    }
    // An unset variable counts from 0 through the fallback. With gold at 10, "gold -= 3" answers
    // gold and 7. The bounds are not applied; that is clamp's part.
    const StoryNumber current = getVar(name, int64_t{0});
    return std::pair(name, combine(current, number, op == QStringLiteral("-=")));
}

bool evaluateVarExpression(const std::string& expression, const StoryVarLookup& getVar) {
    const QRegularExpressionMatch match = varCondRe().match(toQString(expression));
    if (!match.hasMatch()) {
        // An expression that does not parse counts as not met, with no error.
        return false;
    }
    const StoryNumber value = getVar(match.captured(1).toStdString(), int64_t{0});
    const QString op = match.captured(2);
    const QString literal = match.captured(3);
    // An operator without a number, as in "gold >", is also read as the bare test.
    if (op.isEmpty() || literal.isEmpty()) {
        return toDouble(value) != 0.0;
    }
    const int order = compareNumbers(value, readLiteral(literal));
    if (op == QStringLiteral(">=")) {
        return order >= 0;
    }
    if (op == QStringLiteral("<=")) {
        return order <= 0;
    }
    if (op == QStringLiteral(">")) {
        return order > 0;
    }
    if (op == QStringLiteral("<")) {
        return order < 0;
    }
    if (op == QStringLiteral("==")) {
        return order == 0;
    }
    return order != 0;
}

// ---- StoryVariableDef

StoryVariableDef::StoryVariableDef() : defaultValue(Json(0)) {}

StoryVariableDef StoryVariableDef::fromJson(const Json& json, const std::string& path) {
    const storyjson::StoryFields fields(json, path);
    StoryVariableDef def;
    def.id = fields.requiredText("id");
    // Display and editor keys: checked, not kept.
    for (const std::string_view key : {"name", "category", "icon", "description"}) {
        fields.text(key);
    }
    def.type = fields.text("type").value_or("integer");
    if (const auto value = fields.find("defaultValue")) {
        def.defaultValue = *value.value;
    }
    def.min = optionalBound(fields, "min");
    def.max = optionalBound(fields, "max");
    return def;
}

// ---- StoryVariablesCatalog

StoryVariablesCatalog& StoryVariablesCatalog::instance() {
    auto& slot = catalogSlot();
    if (!slot) {
        slot.reset(new StoryVariablesCatalog());
    }
    return *slot;
}

// Destroys the old catalogue, so references taken from instance() earlier must not be used
// afterwards.
void StoryVariablesCatalog::resetForTesting() { catalogSlot().reset(new StoryVariablesCatalog()); }

QCoro::Task<void> StoryVariablesCatalog::ensureLoaded() {
    if (m_loaded) {
        co_return;
    }
    try {
        std::string error;
        const std::optional<std::string> text = AssetBundle::instance().loadString(kAsset, &error);
        if (!text) {
            throw std::runtime_error(std::string(kAsset) + ": " + error);
        }
        const Json map = storyjson::parseObjectText(*text, kAsset);
        if (const std::optional<std::string> failure = loadFromMap(map)) {
            throw std::runtime_error(*failure);
        }
    } catch (const std::exception& error) {
        logLine(std::string("[StoryVariables] load failed: ") + error.what());
    }
    // Set after a failure too: the load is then not tried again, and a bad asset is logged once.
    m_loaded = true;
}

std::optional<std::string> StoryVariablesCatalog::loadFromMap(const Json& map) {
    // Cleared first, so a reload does not mix with old definitions and a failed one leaves none.
    m_definitions = {};
    const auto list = map.find("variables");
    if (list == map.end() || list->is_null()) {
        return std::nullopt;
    }
    if (!list->is_array()) {
        return "variables: expected a list, found " + storyjson::describe(*list);
    }
    std::size_t skipped = 0;
    // The entry that gave each id: a later entry with the same id is told and left out.
    std::map<std::string, std::size_t> firstEntry;
    for (std::size_t i = 0; i < list->size(); ++i) {
        const Json& entry = (*list)[i];
        try {
            StoryVariableDef def = StoryVariableDef::fromJson(entry, storyjson::elementPath("variables", i));
            const std::string id = def.id;
            if (const auto first = firstEntry.find(id); first != firstEntry.end()) {
                logLine("[StoryVariables] WARNING: skipping duplicate variable \"" + id + "\": " + kAsset + " " +
                        storyjson::elementPath("variables", i) + " has the id of " +
                        storyjson::elementPath("variables", first->second) + "; the first is kept");
                continue;
            }
            // Recorded only after a good read, so a malformed entry does not claim its id: a later
            // well-formed "gold" is still kept.
            firstEntry.emplace(id, i);
            m_definitions.set(id, std::move(def));
        } catch (const StoryScriptError& error) {
            // Only this entry is lost; the loop goes on. Duplicates are logged above but not
            // counted here.
            ++skipped;
            logLine("[StoryVariables] WARNING: skipping malformed variable \"" + entryName(entry) +
                    "\": " + error.what());
        }
    }
    if (skipped > 0) {
        logLine("[StoryVariables] loaded " + std::to_string(m_definitions.size()) + " variable(s), skipped " +
                std::to_string(skipped) + " malformed " + (skipped == 1 ? "entry" : "entries"));
    }
    m_loaded = true;
    return std::nullopt;
}

Json StoryVariablesCatalog::defaults() const {
    Json out = Json::object();
    for (const auto& [id, def] : m_definitions) {
        out[id] = def.defaultValue.get();
    }
    return out;
}

// Answers the bound itself, so the kind of number can change: 12.5 against a max of 10 gives the
// integer 10. With min 10 and max 5, a value of 7 gives 10 and 12 gives 5. An id without a
// definition passes its value unchanged.
StoryNumber StoryVariablesCatalog::clamp(const std::string& id, StoryNumber value) const {
    const StoryVariableDef* def = m_definitions.find(id);
    if (!def) {
        return value;
    }
    // In this order, so a definition whose min lies above its max still gives a bound.
    if (def->min && compareNumbers(value, *def->min) < 0) {
        return *def->min;
    }
    if (def->max && compareNumbers(value, *def->max) > 0) {
        return *def->max;
    }
    return value;
}

} // namespace zd
