// The shared reader of outside JSON: whatever it accepts nests no deeper than the limit, and
// its depth count is never below the document the parser built (it can be above: of a key
// given twice the parser keeps the last value, the count saw both).

#include "fuzz_support.h"
#include "platform/json_text.h"

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <utility>
#include <vector>

namespace {

// The nesting of a parsed value, walked without recursion.
std::size_t depthOf(const nlohmann::ordered_json& root) {
    std::size_t deepest = 0;
    std::vector<std::pair<const nlohmann::ordered_json*, std::size_t>> pending{{&root, 0}};
    while (!pending.empty()) {
        const auto [value, depth] = pending.back();
        pending.pop_back();
        if (!value->is_structured()) {
            continue;
        }
        deepest = std::max(deepest, depth + 1);
        for (const auto& child : *value) {
            pending.emplace_back(&child, depth + 1);
        }
    }
    return deepest;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text = zd::fuzz::textOf(data, size);
    const std::size_t counted = zd::jsonNestingDepth(text);
    std::string error;
    const auto parsed = zd::tryParseJsonText(text, "fuzz.json", &error);
    if (parsed && (counted > static_cast<std::size_t>(zd::kMaxJsonDepth) || depthOf(*parsed) > counted)) {
        std::abort();
    }
    if (!parsed && error.empty()) {
        std::abort();
    }
    return 0;
}
