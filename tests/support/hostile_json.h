#pragma once

// Hostile texts for every reader of outside JSON, built around one valid document of the
// reader's own, and a runner that feeds them to the reader and checks each answer.

#include "platform/json_text.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace zd::test {

// depth nested arrays around one number: nestedArrays(2) is "[[0]]".
inline std::string nestedArrays(std::size_t depth) { return std::string(depth, '[') + "0" + std::string(depth, ']'); }

// The valid object text with one more key at its top level, holding the given JSON text.
inline std::string withTopLevelKey(const std::string& validObject, const std::string& key, const std::string& value) {
    const auto brace = validObject.find('{');
    const bool empty = validObject.find_first_not_of(" \t\r\n", brace + 1) == validObject.find('}', brace);
    return validObject.substr(0, brace + 1) + "\"" + key + "\": " + value + (empty ? "" : ", ") +
           validObject.substr(brace + 1);
}

struct HostileCase {
    std::string name;
    std::string text;
    // What the refusal must say; nothing when the reader must accept the text.
    std::optional<std::string> refusal;
};

// The cases every reader shares. valid: a document the reader accepts, a JSON object of
// depth 1 to 63 whose readers ignore a key they do not know. notObject: what the reader says
// of a document that is not an object.
inline std::vector<HostileCase> commonHostileCases(const std::string& valid, const std::string& notObject) {
    const std::string tooDeep = "JSON nests deeper than 64 levels";
    const std::string notJson = "not valid JSON";
    const auto extra = [&](const std::string& value) { return withTopLevelKey(valid, "hostile_extra", value); };
    std::string withNul = valid;
    withNul.insert(valid.find('{') + 1, std::string(1, '\0'));
    return {
        {"nesting at the limit", extra(nestedArrays(kMaxJsonDepth - 1)), std::nullopt},
        {"nesting one past the limit", extra(nestedArrays(kMaxJsonDepth)), tooDeep},
        {"nesting of 100000 arrays", extra(nestedArrays(100000)), tooDeep},
        {"100000 unclosed objects", extra(std::string(100000, '{')), tooDeep},
        {"brackets inside a string do not nest", extra("\"" + std::string(1000, '[') + "\""), std::nullopt},
        {"NUL byte between tokens", withNul, notJson},
        {"NUL byte inside a string", extra(std::string("\"a\0b\"", 5)), notJson},
        {"NUL byte after the document", valid + std::string(1, '\0') + "[[[garbage", notJson},
        {"invalid UTF-8 inside a string", extra("\"\xff\xfe\xc3\""), notJson},
        {"overlong UTF-8 encoding", extra("\"\xc0\xaf\""), notJson},
        {"a number too large for a double", extra("1e400"), notJson},
        {"truncated document", valid.substr(0, valid.size() / 2), notJson},
        {"empty text", "", notJson},
        {"top level is an array", "[" + valid + "]", notObject},
        {"top level is a string", "\"text\"", notObject},
        {"top level is null", "null", notObject},
    };
}

// Feeds each case to read (nothing: accepted; else the error text) and checks the answer.
inline void expectHostileCases(const std::vector<HostileCase>& cases,
                               const std::function<std::optional<std::string>(const std::string&)>& read) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<std::string> error = read(c.text);
        if (!c.refusal) {
            EXPECT_EQ(error, std::nullopt);
        } else if (!error) {
            ADD_FAILURE() << "accepted";
        } else {
            EXPECT_NE(error->find(*c.refusal), std::string::npos) << *error;
        }
    }
}

} // namespace zd::test
