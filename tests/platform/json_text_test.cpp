/*
 * Checks the reading of JSON text: how deep it nests, that the depth limit applies before parsing,
 * and what the error says when a text is refused. The throwing and the optional-returning readers
 * are both given bad texts, and their messages are compared by source name, reason and byte
 * position.
 */
#include "platform/json_text.h"

#include "support/hostile_json.h"

#include <nlohmann/json.hpp>

#include <QString>

#include <gtest/gtest.h>

namespace zd {
namespace {

TEST(JsonNestingDepth, CountsObjectsAndArraysOutsideStrings) {
    // In the mixed case, the object, its array, the object inside and the empty array make 4,
    // while "c" only gets back to 2. In the case after it, an escaped quote does not close a
    // string but a quote after an escaped backslash does, so only the outer array and one object
    // count. Closing brackets with nothing open do not take the count below zero.
    const std::vector<std::pair<std::string, std::size_t>> cases = {
        {"", 0},
        {"7", 0},
        {"\"[{\"", 0},
        {"[]", 1},
        {"{}", 1},
        {R"({"a": [1, {"b": []}], "c": {}})", 4},
        {R"(["]", "[", "\"[[", {"k\\": "{"}])", 2},
        {R"([[], [[]], []])", 3},
        {test::nestedArrays(64), 64},
        // Not JSON: still never below what a parser would build before it stops.
        {"[[[", 3},
        {"]]]{", 1},
        {"[\"unterminated [[[[", 1},
    };
    for (const auto& [text, depth] : cases) {
        EXPECT_EQ(jsonNestingDepth(text), depth) << text;
    }
}

TEST(JsonText, DepthIsCheckedBeforeParsingAndNamesTheSource) {
    EXPECT_NO_THROW(checkJsonDepth(test::nestedArrays(kMaxJsonDepth), "ok.json"));
    try {
        (void)parseJsonText(R"({"a": )" + test::nestedArrays(kMaxJsonDepth) + "}", "cards/deep.json");
        ADD_FAILURE() << "parsed a text past the limit";
    } catch (const JsonTextError& error) {
        EXPECT_EQ(error.source(), "cards/deep.json");
        // The prefix is 6 bytes long and its brace is level 1. The arrays start at byte 6, so the
        // 64th of them, level 65, stands at byte 69.
        EXPECT_EQ(error.problem(), "JSON nests deeper than 64 levels (at byte 69)");
        EXPECT_STREQ(error.what(), "cards/deep.json: JSON nests deeper than 64 levels (at byte 69)");
    }
    // A million unclosed brackets are refused on the depth alone, in one pass.
    std::string error;
    EXPECT_EQ(tryParseJsonText(std::string(1000000, '['), "flood.json", &error), std::nullopt);
    EXPECT_EQ(error, "flood.json: JSON nests deeper than 64 levels (at byte 64)");
}

TEST(JsonText, BrokenTextIsRefusedWithValidUtf8Reasons) {
    // Texts holding a NUL are built with their length, since a plain literal would stop at the
    // first one. The 22-byte case is complete JSON up to byte 10 and must still be refused for
    // what follows.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"{\"a\": 1", "unexpected end of input"},
        {std::string("{\0}", 3), "NUL byte at byte 1"},
        {std::string("1\0\0\0{00", 7), "NUL byte at byte 1"},
        {std::string("{\"a\": \"b\"}\0{\"more\": 1}", 22), "NUL byte at byte 10"},
        {"{\"name\": \"\xff\"}", "ill-formed UTF-8 byte"},
        {"[1e400]", "number overflow"},
        {"{} {}", "expected end of input"},
    };
    for (const auto& [text, fragment] : cases) {
        std::string error;
        EXPECT_EQ(tryParseJsonText(text, "x.json", &error), std::nullopt) << text;
        EXPECT_EQ(error.rfind("x.json: not valid JSON: ", 0), 0u) << error;
        EXPECT_NE(error.find(fragment), std::string::npos) << error;
        EXPECT_EQ(error.find("[json.exception"), std::string::npos) << error;
        // Decoding replaces ill-formed bytes, so the text survives the round trip unchanged only
        // if it was valid UTF-8, even when the input was not.
        EXPECT_EQ(QString::fromUtf8(error.data(), static_cast<qsizetype>(error.size())).toStdString(), error)
            << "the reason is valid UTF-8";
    }
    const auto parsed = tryParseJsonText(R"({"b": 2.0, "a": 1})", "x.json");
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->dump(), R"({"b":2.0,"a":1})") << "key order and 2.0 are kept";
}

} // namespace
} // namespace zd
