#pragma once

// How the story screens print values in their console lines: one form for every list and map, so
// that a line reads the same whichever screen printed it. Texts print bare, numbers in their plain
// form, lists as "[a, b]" and maps as "{name: value, other: 2}", nested values alike.

#include "models/json_value.h"

#include <string>
#include <vector>

namespace zd {

std::string storyConsoleText(const Json& value);
// Absent prints as "null".
std::string storyConsoleText(const OptionalJson& value);
std::string storyConsoleText(const std::vector<std::string>& list);

} // namespace zd
