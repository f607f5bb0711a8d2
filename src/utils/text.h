#pragma once

// Small text helpers shared by the log lines and the rule readers.

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace zd {

// The parts with the separator between each two: {"a", "b"} gives "a, b"; none gives "".
std::string joinText(const std::vector<std::string>& parts, std::string_view separator = ", ");

// ASCII letters lowered; every other byte (UTF-8 included) kept as it is.
std::string lowerCase(std::string_view text);

// The first byte upper-cased when it is an ASCII letter, the rest unchanged: "holy" gives "Holy".
std::string capitalizeFirst(std::string_view text);

// Whether the text contains one of the words.
bool containsAny(std::string_view text, std::initializer_list<std::string_view> words);

// Whether the text with its ASCII letters lowered contains one of the words (written in small
// letters): containsAny(lowerCase(text), words) without making the lowered copy.
bool containsAnyLowered(std::string_view text, std::initializer_list<std::string_view> words);

// Whether the text is one of the words.
bool equalsAny(std::string_view text, std::initializer_list<std::string_view> words);

} // namespace zd
