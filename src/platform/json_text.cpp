#include "platform/json_text.h"

#include <nlohmann/json.hpp>

#include <QString>

#include <limits>

namespace zd {

namespace {

struct DepthScan {
    std::size_t deepest = 0;
    // Offset of the first bracket that goes past the limit, when one does.
    std::optional<std::size_t> firstTooDeep;
};

// Follows strings (with their escapes) so that brackets inside them do not count. For valid
// JSON this is the nesting of the text (the parsed value can be shallower only where a key
// given twice loses its first value); for anything else the parser stops at its first error,
// and up to there it reads strings the same way, so the count is never below its own.
DepthScan scanDepth(std::string_view text, std::size_t limit) {
    DepthScan scan;
    std::size_t depth = 0;
    bool inString = false;
    bool escaped = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                inString = false;
            }
            continue;
        }
        switch (c) {
        case '"':
            inString = true;
            break;
        case '[':
        case '{':
            ++depth;
            if (depth > scan.deepest) {
                scan.deepest = depth;
            }
            if (depth > limit && !scan.firstTooDeep) {
                scan.firstTooDeep = i;
            }
            break;
        case ']':
        case '}':
            if (depth > 0) {
                --depth;
            }
            break;
        default:
            break;
        }
    }
    return scan;
}

// The parser's message without its "[json.exception...] " prefix, and as valid UTF-8 (it
// quotes the bytes it last read, which may be the broken ones).
std::string parseProblem(const nlohmann::ordered_json::exception& error) {
    std::string text = error.what();
    if (!text.empty() && text.front() == '[') {
        const auto close = text.find("] ");
        if (close != std::string::npos) {
            text.erase(0, close + 2);
        }
    }
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).toStdString();
}

} // namespace

JsonTextError::JsonTextError(std::string source, std::string problem)
    : std::runtime_error(source + ": " + problem), m_source(std::move(source)), m_problem(std::move(problem)) {}

std::size_t jsonNestingDepth(std::string_view text) {
    return scanDepth(text, std::numeric_limits<std::size_t>::max()).deepest;
}

void checkJsonDepth(std::string_view text, const std::string& source) {
    const DepthScan scan = scanDepth(text, static_cast<std::size_t>(kMaxJsonDepth));
    if (scan.firstTooDeep) {
        throw JsonTextError(source, "JSON nests deeper than " + std::to_string(kMaxJsonDepth) + " levels (at byte " +
                                        std::to_string(*scan.firstTooDeep) + ")");
    }
}

nlohmann::ordered_json parseJsonText(std::string_view text, const std::string& source) {
    checkJsonDepth(text, source);
    // The parser takes a NUL byte for the end of the input, so "{...}\0anything" would read
    // as the part before it. JSON never holds a raw NUL (not even inside a string).
    if (const auto nul = text.find('\0'); nul != std::string_view::npos) {
        throw JsonTextError(source, "not valid JSON: NUL byte at byte " + std::to_string(nul));
    }
    try {
        return nlohmann::ordered_json::parse(text.begin(), text.end());
    } catch (const nlohmann::ordered_json::exception& error) {
        // A syntax error, or a number too large for a double ("1e400").
        throw JsonTextError(source, "not valid JSON: " + parseProblem(error));
    }
}

std::optional<nlohmann::ordered_json> tryParseJsonText(std::string_view text, const std::string& source,
                                                       std::string* error) {
    try {
        return parseJsonText(text, source);
    } catch (const JsonTextError& failure) {
        if (error != nullptr) {
            *error = failure.what();
        }
    }
    return std::nullopt;
}

} // namespace zd
