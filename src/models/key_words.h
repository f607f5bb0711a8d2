#pragma once

// The words a person reads for a key of the card data ("on_turn_start", "flow_gain",
// "zerith_socket"): the parts of the key as words, the first one capitalised, and the stat
// abbreviations as the rest of the game writes them ("aura_def_boost" is "Aura DEF boost").

#include <cctype>
#include <cstdint>
#include <string>
#include <string_view>

namespace zd {

inline std::string keyWords(std::string_view key) {
    std::string words;
    words.reserve(key.size());
    std::size_t start = 0;
    while (start <= key.size()) {
        std::size_t end = key.find('_', start);
        if (end == std::string_view::npos) {
            end = key.size();
        }
        std::string word(key.substr(start, end - start));
        if (!word.empty()) {
            if (word == "atk" || word == "def" || word == "hp" || word == "spd") {
                for (char& letter : word) {
                    letter = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
                }
            }
            if (!words.empty()) {
                words += ' ';
            }
            words += word;
        }
        start = end + 1;
    }
    if (!words.empty()) {
        words[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(words[0])));
    }
    return words;
}

// A count with its noun, singular for one: "1 turn", "3 turns".
inline std::string countOf(int64_t count, std::string_view one, std::string_view many) {
    return std::to_string(count) + " " + std::string(count == 1 ? one : many);
}

} // namespace zd
