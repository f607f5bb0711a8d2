#pragma once

// The reader of keys whose format wants an integer written as such, beside the shared rules
// of card_json.h (which it follows in everything else): 2 passes, while 2.0 and 2e0 fail as
// 2.5 does, naming the key. Defined with those rules in card_json.cpp.

#include "models/card_json.h"

#include <cstdint>
#include <string>

namespace zd::cardjson {

int64_t readIntegerLiteral(const Json& value, const std::string& path);

} // namespace zd::cardjson
