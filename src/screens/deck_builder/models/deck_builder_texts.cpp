/*
 * Turns card totals, issue counts and a deck's saved time into the words and colours shown for
 * them. The functions keep no state; both count colours rest on deckSizeInRange, and
 * formatDeckDate takes the current time from its caller.
 */
#include "screens/deck_builder/models/deck_builder_texts.h"

#include <chrono>

namespace zd {

bool deckSizeInRange(int64_t total) { return total >= 60 && total <= 100; }

QRgb deckCountBadgeColor(int64_t total) { return deckSizeInRange(total) ? 0xFF388E3C : 0xFFD32F2F; }

std::string deckCountBadgeText(int64_t total) { return std::to_string(total) + " / 60-100"; }

std::string deckIssuesText(size_t errors) {
    return std::to_string(errors) + " issue" + (errors == 1 ? "" : "s") + " to fix";
}

std::string deckWarningsText(size_t warnings) {
    return "(" + std::to_string(warnings) + " warning" + (warnings == 1 ? "" : "s") + ")";
}

QRgb deckCardCountColor(int64_t total) { return deckSizeInRange(total) ? 0xFF4CAF50 : 0xFFFF9800; }

std::string formatDeckDate(const std::optional<std::string>& updatedAt, LocalDateTime now) {
    using namespace std::chrono;
    if (!updatedAt) {
        return "Unknown";
    }
    const std::optional<LocalDateTime> then = parseIsoDateTime(*updatedAt);
    if (!then) {
        return "Unknown";
    }
    const microseconds elapsed = now - *then;
    // The limits rise from test to test, so each one relies on the earlier ones having failed. A
    // negative age also ends here.
    if (elapsed < minutes(1)) {
        return "Just now";
    }
    if (elapsed < hours(1)) {
        return std::to_string(duration_cast<minutes>(elapsed).count()) + "m ago";
    }
    if (elapsed < days(1)) {
        // duration_cast drops the remainder, so 119 minutes read "1h ago".
        return std::to_string(duration_cast<hours>(elapsed).count()) + "h ago";
    }
    if (elapsed < days(7)) {
        return std::to_string(duration_cast<days>(elapsed).count()) + "d ago";
    }
    // From exactly seven days on, floor cuts the saved time down to its calendar day.
    const year_month_day date{floor<days>(*then)};
    return std::to_string(static_cast<unsigned>(date.month())) + "/" +
           std::to_string(static_cast<unsigned>(date.day())) + "/" + std::to_string(static_cast<int>(date.year()));
}

} // namespace zd
