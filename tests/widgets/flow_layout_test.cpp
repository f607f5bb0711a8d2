/*
 * Checks where FlowLayout puts boxes of fixed size and how tall it says it becomes for a given
 * width. Flowed bundles a host widget, the layout and its boxes, and applies a geometry directly,
 * so these tests need neither a visible window nor an event loop. The last test puts the layout
 * inside a column to see that the wrapped height is passed upwards.
 */
#include "widgets/flow_layout.h"

#include <QApplication>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include <vector>

namespace zd {
namespace {

// A box that asks for exactly its size.
QWidget* box(QWidget* parent, int width, int height) {
    auto* widget = new QWidget(parent);
    // Equal minimum and maximum, so a layout can neither stretch nor shrink the box.
    widget->setFixedSize(width, height);
    return widget;
}

// The host is declared first because the layout is built on its address; it also owns the layout
// and the boxes.
struct Flowed {
    QWidget host;
    FlowLayout* flow;
    std::vector<QWidget*> items;

    Flowed(const std::vector<QSize>& sizes, int spacing, int lineSpacing)
        : flow(new FlowLayout(&host, spacing, lineSpacing)) {
        for (const QSize& size : sizes) {
            items.push_back(box(&host, size.width(), size.height()));
            flow->addWidget(items.back());
        }
    }
    void layOut(int width) { flow->setGeometry(QRect(0, 0, width, flow->heightForWidth(width))); }
};

TEST(FlowLayout, ItemsRunLeftToRightAndWrapOntoNewRowsByTheSpacings) {
    struct Row {
        const char* name;
        int width;
        std::vector<QSize> sizes;
        std::vector<QPoint> places;
        int height;
    };
    // With a spacing of 6, three boxes of 32 need 3 * 32 + 2 * 6 = 108 pixels, so 107 wraps the
    // third. Its row starts at 32 + 4 = 36 and ends at 68.
    const std::vector<Row> rows{
        {"all on one row", 200, {{32, 32}, {32, 32}, {32, 32}}, {{0, 0}, {38, 0}, {76, 0}}, 32},
        {"exactly filling the row", 108, {{32, 32}, {32, 32}, {32, 32}}, {{0, 0}, {38, 0}, {76, 0}}, 32},
        {"one pixel short wraps the last", 107, {{32, 32}, {32, 32}, {32, 32}}, {{0, 0}, {38, 0}, {0, 36}}, 68},
        {"a row is as tall as its tallest", 80, {{32, 20}, {32, 40}, {32, 10}}, {{0, 0}, {38, 0}, {0, 44}}, 54},
        {"an item wider than the row stands alone", 50, {{20, 10}, {90, 10}, {20, 10}}, {{0, 0}, {0, 14}, {0, 28}}, 38},
        {"nothing", 100, {}, {}, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Flowed flowed(row.sizes, 6, 4);
        // Asked before the geometry is set, so the height cannot rest on an earlier layout.
        EXPECT_EQ(flowed.flow->heightForWidth(row.width), row.height);
        flowed.layOut(row.width);
        for (std::size_t i = 0; i < row.places.size(); ++i) {
            EXPECT_EQ(flowed.items[i]->pos(), row.places[i]) << "item " << i;
            EXPECT_EQ(flowed.items[i]->size(), row.sizes[i]);
        }
    }
}

TEST(FlowLayout, HiddenItemsTakeNoPlaceAndMarginsAndNewSpacingsCount) {
    Flowed flowed({{30, 30}, {30, 30}, {30, 30}}, 5, 5);
    // The host is never shown, so no box is visible here; the layout has to go by the explicit
    // hide.
    flowed.items[1]->hide();
    flowed.flow->setContentsMargins(3, 4, 3, 4);
    flowed.layOut(100);
    EXPECT_EQ(flowed.items[0]->pos(), QPoint(3, 4));
    EXPECT_EQ(flowed.items[2]->pos(), QPoint(38, 4));
    EXPECT_EQ(flowed.flow->heightForWidth(100), 38);
    EXPECT_EQ(flowed.flow->sizeHint(), QSize(3 + 30 + 5 + 30 + 3, 38)) << "one row of the shown items";
    EXPECT_EQ(flowed.flow->minimumSize(), QSize(36, 38)) << "the widest item alone";

    // The second box now starts at 3 + 30 + 20 = 53. The third would start at 103, beyond the
    // width of 100, and moves to 4 + 30 + 10 = 44.
    flowed.flow->setSpacings(20, 10);
    flowed.items[1]->show();
    flowed.layOut(100);
    EXPECT_EQ(flowed.items[1]->pos(), QPoint(53, 4));
    EXPECT_EQ(flowed.items[2]->pos(), QPoint(3, 44)) << "the third no longer fits the row";
    EXPECT_EQ(flowed.flow->heightForWidth(100), 4 + 30 + 10 + 30 + 4);
}

TEST(FlowLayout, AColumnAboveGrowsToTheWrappedHeight) {
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    // Without margins the column's height is exactly that of the flow.
    column->setContentsMargins(0, 0, 0, 0);
    auto* run = new QWidget(&window);
    auto* flow = new FlowLayout(run, 6, 6);
    for (int i = 0; i < 5; ++i) {
        flow->addWidget(box(run, 32, 32));
    }
    column->addWidget(run);
    EXPECT_TRUE(column->hasHeightForWidth());
    EXPECT_EQ(column->heightForWidth(200), 32) << "five fit in 200";
    EXPECT_EQ(column->heightForWidth(108), 32 * 2 + 6) << "rows of three and two";
    EXPECT_EQ(column->heightForWidth(107), 32 * 3 + 2 * 6) << "rows of two, two and one";
    EXPECT_EQ(column->heightForWidth(40), 5 * 32 + 4 * 6) << "one a row";
}

} // namespace
} // namespace zd
