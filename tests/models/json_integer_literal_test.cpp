/*
 * Checks that cardjson::readIntegerLiteral returns a value only for JSON numbers written as plain
 * integers that fit a signed 64-bit type, and throws CardJsonError for the other inputs tried. One
 * table pairs JSON texts with the value or the refusal expected; a second fixes the whole wording
 * of two messages.
 */
#include "models/json_integer_literal.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

namespace zd {
namespace {

TEST(JsonIntegerLiteral, OnlyNumbersWrittenAsIntegersPass) {
    struct Case {
        const char* text;
        std::optional<int64_t> read; // nothing: refused
    };
    const std::vector<Case> cases = {
        {"2", 2},
        {"-3", -3},
        {"0", 0},
        {"-0", 0},
        {"9223372036854775807", INT64_MAX},
        {"2.0", std::nullopt},
        {"2.5", std::nullopt},
        {"1e2", std::nullopt},
        {"1E2", std::nullopt},
        {"-0.0", std::nullopt},
        {"18446744073709551615", std::nullopt}, // beyond signed 64 bits
        {"\"2\"", std::nullopt},
        {"true", std::nullopt},
        {"[2]", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // The text goes through the parser because its spelling decides: 2 and 2.0 are equal in
        // value, but nlohmann stores the first as an integer and the second as a float.
        const Json value = Json::parse(c.text);
        if (c.read) {
            EXPECT_EQ(cardjson::readIntegerLiteral(value, "slot"), *c.read);
            continue;
        }
        try {
            (void)cardjson::readIntegerLiteral(value, "slot");
            // Reached only when the call returned, so a value that should have been refused cannot
            // slip by.
            ADD_FAILURE() << "accepted";
        } catch (const CardJsonError& error) {
            // Searching backwards from position 0 can match only at the start, which makes this a
            // prefix test.
            EXPECT_EQ(std::string(error.what()).rfind("\"slot\": ", 0), 0u) << error.what();
        }
    }
    const std::vector<std::pair<const char*, const char*>> messages = {
        {"2.0", "\"slot\": expected an integer, found 2.0"},
        {"\"2\"", "\"slot\": expected an integer, found string"},
    };
    for (const auto& [text, message] : messages) {
        try {
            (void)cardjson::readIntegerLiteral(Json::parse(text), "slot");
            ADD_FAILURE() << text << " accepted";
        } catch (const CardJsonError& error) {
            EXPECT_STREQ(error.what(), message);
        }
    }
}

} // namespace
} // namespace zd
