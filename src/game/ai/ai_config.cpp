/*
 * Gives each computer player mode its lower-case name; a value outside the enum falls through to
 * "basic".
 */
#include "game/ai/ai_config.h"

namespace zd {

std::string_view toString(AIMode mode) {
    switch (mode) {
    case AIMode::skip:
        return "skip";
    case AIMode::passive:
        return "passive";
    case AIMode::random:
        return "random";
    case AIMode::basic:
        return "basic";
    }
    return "basic";
}

} // namespace zd
