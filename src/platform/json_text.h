#pragma once

// The one way text from outside the program (content files, stored rows, preferences,
// messages from other programs) becomes JSON. Such text is checked for its nesting depth
// before any value is built: every reader that walks a document recursively, and every copy
// or dump of a value, is then bounded, and a hostile or broken file is refused with its
// name instead of exhausting the stack.

#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace zd {

// The deepest nesting of objects and arrays accepted in any outside JSON text. Real content
// stays below ten levels; a card's chained effects take two levels each.
inline constexpr int kMaxJsonDepth = 64;

// A JSON text that was refused: too deep, or not JSON at all. what() is "<source>: <problem>".
class JsonTextError : public std::runtime_error {
public:
    JsonTextError(std::string source, std::string problem);

    // The file or other origin the text came from, as the caller named it.
    const std::string& source() const { return m_source; }
    // What is wrong, without the source (for a log line that already names the file).
    const std::string& problem() const { return m_problem; }

private:
    std::string m_source;
    std::string m_problem;
};

// The deepest nesting of objects and arrays in the text, counted in one pass over its bytes
// without building anything. A scalar document has depth 0, "[]" and "{}" depth 1. For text
// that is not JSON the answer is still an upper bound of what a parser would build before
// it stops.
std::size_t jsonNestingDepth(std::string_view text);

// Throws JsonTextError naming source when the text nests deeper than kMaxJsonDepth.
void checkJsonDepth(std::string_view text, const std::string& source);

// The document of an outside text: the depth is checked first, then the text is parsed.
// Throws JsonTextError naming source when it is too deep or not JSON (NUL bytes and invalid
// UTF-8 included).
nlohmann::ordered_json parseJsonText(std::string_view text, const std::string& source);

// The same without throwing: nothing, and the error's whole text in error.
std::optional<nlohmann::ordered_json> tryParseJsonText(std::string_view text, const std::string& source,
                                                       std::string* error = nullptr);

} // namespace zd
