#pragma once

#include <cstdint>
#include <string>

namespace zd {

class GameState;

// Everything the rules read of a match, as readable text and its 64-bit FNV-1a hash: two
// programs of one networked match, or a replay of the same actions from the same seed, have
// equal digests exactly when they hold the same match. Display names, art and what is only
// presentation are left out, so two programs that show a match differently still agree.
struct MatchStateDigest {
    std::string text;
    uint64_t hash = 0;

    bool operator==(const MatchStateDigest& other) const { return hash == other.hash && text == other.text; }
};

MatchStateDigest matchStateDigest(const GameState& state);

} // namespace zd
