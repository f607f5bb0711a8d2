/*
 * Pins down the colours and short texts the deck builder shows for a deck's size, its issue and
 * warning counts, and the age of a saved deck. Both tests walk a table of inputs with expected
 * results. The age test passes its own "now", so its outcome does not depend on the day it runs.
 */
#include "screens/deck_builder/models/deck_builder_texts.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace zd {
namespace {

using namespace std::chrono;

TEST(DeckBuilderTexts, BadgeAndValidityTexts) {
    struct Row {
        int64_t total;
        QRgb badge;
        QRgb chip;
    };
    // 59 and 101 share the colours of an empty deck while 60 and 100 share the other pair, so both
    // limits belong to the accepted range.
    for (const Row& row : std::vector<Row>{{0, 0xFFD32F2F, 0xFFFF9800},
                                           {59, 0xFFD32F2F, 0xFFFF9800},
                                           {60, 0xFF388E3C, 0xFF4CAF50},
                                           {100, 0xFF388E3C, 0xFF4CAF50},
                                           {101, 0xFFD32F2F, 0xFFFF9800}}) {
        SCOPED_TRACE(row.total);
        EXPECT_EQ(deckCountBadgeColor(row.total), row.badge);
        EXPECT_EQ(deckCardCountColor(row.total), row.chip);
    }
    EXPECT_EQ(deckCountBadgeText(45), "45 / 60-100");
    EXPECT_EQ(deckIssuesText(1), "1 issue to fix");
    EXPECT_EQ(deckIssuesText(3), "3 issues to fix");
    EXPECT_EQ(deckWarningsText(1), "(1 warning)");
    EXPECT_EQ(deckWarningsText(2), "(2 warnings)");
}

TEST(DeckBuilderTexts, SavedDeckAges) {
    const LocalDateTime now = local_days{year{2025} / March / 15} + hours(12);
    auto ago = [&](microseconds age) { return std::optional<std::string>(formatLocalIsoTime(now - age)); };
    struct Row {
        std::optional<std::string> text;
        std::string shown;
    };
    // Ages are cut down to whole units, not rounded: 90 minutes reads "1h ago" and 47 hours "1d
    // ago". Eight days before March 15 is already shown as a date, without leading zeros.
    const std::vector<Row> rows = {
        {std::nullopt, "Unknown"},
        {"yesterday", "Unknown"},
        {"", "Unknown"},
        {ago(seconds(30)), "Just now"},
        {ago(-hours(3)), "Just now"}, // a time ahead of now
        {ago(seconds(59)), "Just now"},
        {ago(seconds(60)), "1m ago"},
        {ago(minutes(59) + seconds(59)), "59m ago"},
        {ago(minutes(90)), "1h ago"},
        {ago(hours(47)), "1d ago"},
        {ago(days(6) + hours(23)), "6d ago"},
        {ago(days(8)), "3/7/2025"},
        {"2025-03-07T09:05:00.000", "3/7/2025"},
        {"2024-12-25", "12/25/2024"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text.value_or("<none>"));
        EXPECT_EQ(formatDeckDate(row.text, now), row.shown);
    }
}

} // namespace
} // namespace zd
