#pragma once

// The deck builder screen's words and colours that follow from numbers: the deck panel header's
// count badge and validity texts, the app bar chip's count, and the age of a saved deck as the
// load dialog shows it. No widget lives here.

#include "data/local_date_time.h"

#include <QRgb>

#include <cstdint>
#include <optional>
#include <string>

namespace zd {

// A total from 60 to 100 cards is in range.
bool deckSizeInRange(int64_t total);
// The header's badge: green 0xFF388E3C in range, red 0xFFD32F2F otherwise.
QRgb deckCountBadgeColor(int64_t total);
// total + " / 60-100".
std::string deckCountBadgeText(int64_t total);
// errors + " issue" + "s" unless 1 + " to fix".
std::string deckIssuesText(size_t errors);
// "(" + warnings + " warning" + "s" unless 1 + ")".
std::string deckWarningsText(size_t warnings);
// The app bar chip's and the load dialog's count: green 0xFF4CAF50 in range, orange 0xFFFF9800
// otherwise.
QRgb deckCardCountColor(int64_t total);

// The age of a saved deck from its stored "updated_at" text: "Unknown" without a readable time,
// "Just now" under a minute (and for a time ahead of now), then whole minutes + "m ago", hours +
// "h ago", days + "d ago", and from seven days the date as month/day/year without leading zeros.
std::string formatDeckDate(const std::optional<std::string>& updatedAt, LocalDateTime now);

} // namespace zd
