/*
 * Reads fields out of decoded JSON replies and turns a wrong shape into a std::runtime_error
 * naming the reply and the key. The readers share presentValue, so null counts as absent: the
 * optional ones then return nothing, while text and whole, built on them, throw. A present value
 * of the wrong type throws in both kinds.
 */
#include "services/online_reply.h"

#include <cmath>
#include <limits>
#include <stdexcept>

namespace zd::online_reply {

namespace {

using Json = nlohmann::ordered_json;

constexpr std::size_t kShortenedBodyCharacters = 200;

[[noreturn]] void replyFail(const std::string& message) { throw std::runtime_error(message); }

// The result points into object and is valid only while that lives unchanged.
const Json* presentValue(const Json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return nullptr;
    return &*it;
}

} // namespace

const Json& object(const Json& json, const std::string& what) {
    if (!json.is_object())
        replyFail(what + " is not a JSON object");
    return json;
}

std::optional<std::string> optionalText(const Json& object, const char* key, const std::string& what) {
    const Json* value = presentValue(object, key);
    if (!value)
        return std::nullopt;
    if (!value->is_string())
        replyFail(what + ": \"" + key + "\" is not a text");
    return value->get<std::string>();
}

std::string text(const Json& object, const char* key, const std::string& what) {
    auto found = optionalText(object, key, what);
    if (!found)
        replyFail(what + ": \"" + key + "\" is missing");
    return *found;
}

std::optional<int64_t> optionalWhole(const Json& object, const char* key, const std::string& what) {
    const Json* value = presentValue(object, key);
    if (!value)
        return std::nullopt;
    // Tested first because is_number_integer is also true for unsigned values, and one above the
    // int64_t maximum would turn negative there instead of being capped.
    if (value->is_number_unsigned()) {
        const auto number = value->get<uint64_t>();
        return number > uint64_t(std::numeric_limits<int64_t>::max()) ? std::numeric_limits<int64_t>::max()
                                                                      : int64_t(number);
    }
    if (value->is_number_integer())
        return value->get<int64_t>();
    if (value->is_number_float()) {
        // Drops the fraction toward zero: 2.9 gives 2 and -2.9 gives -2. NaN and infinity pass
        // through trunc and are refused next.
        const double number = std::trunc(value->get<double>());
        if (!std::isfinite(number))
            replyFail(what + ": \"" + key + "\" is not a finite number");
        // The limit lies a little below 2^63, about 9.223e18, because converting a double outside
        // the int64_t range is undefined.
        if (number >= 9.2e18)
            return std::numeric_limits<int64_t>::max();
        if (number <= -9.2e18)
            return std::numeric_limits<int64_t>::min();
        return int64_t(number);
    }
    replyFail(what + ": \"" + key + "\" is not a number");
}

int64_t whole(const Json& object, const char* key, const std::string& what) {
    auto found = optionalWhole(object, key, what);
    if (!found)
        replyFail(what + ": \"" + key + "\" is missing");
    return *found;
}

std::string shortenedBody(const std::string& body) {
    std::size_t characters = 0;
    for (std::size_t at = 0; at < body.size(); ++at) {
        // A character begins at every byte that does not continue a UTF-8 sequence.
        if ((static_cast<unsigned char>(body[at]) & 0xC0) == 0x80)
            continue;
        // Reached at the first byte of character 201, so no character is split and a body of
        // exactly 200 comes back whole. With two-byte letters the cut falls at byte 400.
        if (characters == kShortenedBodyCharacters)
            return body.substr(0, at) + "...";
        ++characters;
    }
    return body;
}

} // namespace zd::online_reply
