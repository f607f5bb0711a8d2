/*
 * Joins, re-cases and searches short strings without touching the caller's text: results are new
 * strings or a bool. Case changes work byte by byte on ASCII ranges, so the program's locale has
 * no influence on them.
 */
#include "utils/text.h"

#include <algorithm>

namespace zd {

std::string joinText(const std::vector<std::string>& parts, std::string_view separator) {
    std::string text;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        // Written before each part but the first, so nothing trails; empty parts still get their
        // separators.
        if (i > 0) {
            text += separator;
        }
        text += parts[i];
    }
    return text;
}

std::string lowerCase(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return lower;
}

std::string capitalizeFirst(std::string_view text) {
    std::string capitalized(text);
    if (!capitalized.empty() && capitalized[0] >= 'a' && capitalized[0] <= 'z') {
        capitalized[0] = static_cast<char>(capitalized[0] - 'a' + 'A');
    }
    return capitalized;
}

bool containsAny(std::string_view text, std::initializer_list<std::string_view> words) {
    for (std::string_view word : words) {
        // This finds substrings, not whole words: "fire" is found in "firefly", and an empty word
        // in any text.
        if (text.find(word) != std::string_view::npos) {
            return true;
        }
    }
    return false;
}

bool containsAnyLowered(std::string_view text, std::initializer_list<std::string_view> words) {
    // Most texts asked about (effect keys, tags) have no capitals: they are searched as they are.
    const bool hasCapital = std::any_of(text.begin(), text.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
    // The lowered temporary lives until containsAny returns, so the view into it stays valid. The
    // words are not lowered, so one with a capital never matches.
    return hasCapital ? containsAny(lowerCase(text), words) : containsAny(text, words);
}

bool equalsAny(std::string_view text, std::initializer_list<std::string_view> words) {
    for (std::string_view word : words) {
        if (text == word) {
            return true;
        }
    }
    return false;
}

} // namespace zd
