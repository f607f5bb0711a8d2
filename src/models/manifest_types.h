#pragma once

#include <array>
#include <string_view>

namespace zd {

// The nine damage types (manifests), always enumerated in this order; names are lower case
// and compared exactly.
inline constexpr std::array<std::string_view, 9> kManifests{"slash", "stab",    "crush", "fire",  "shock",
                                                            "magic", "psychic", "void",  "poison"};

} // namespace zd
