/*
 * Turns the end of a run into text: toString() opens with the word soulOutcomeName() gives for the
 * outcome, then adds the counters and the time.
 */
#include "soul_core/soul_result.h"

#include "platform/number_format.h"

namespace zd {

std::string_view soulOutcomeName(SoulOutcome outcome) {
    switch (outcome) {
    case SoulOutcome::survived:
        return "survived";
    case SoulOutcome::died:
        return "died";
    case SoulOutcome::aborted:
        return "aborted";
    }
    // Reached only by a value outside the enum, since each named outcome has returned by then.
    return "survived";
}

std::string SoulAttackResult::toString() const {
    std::string text = "SoulAttackResult(" + std::string(soulOutcomeName(outcome)) + ", hits: " + formatNumber(hits) +
                       ", dmg: " + formatNumber(dmg) + ", graze: " + formatNumber(graze) +
                       ", heal: " + formatNumber(heal) + ", hp: " + formatNumber(hp) + ", ";
    if (revives >= 1) {
        text += "revives: " + formatNumber(revives) + ", ";
    }
    text += "t: " + formatFixed(timeSec, 1) + "s)";
    return text;
}

} // namespace zd
