/*
 * Checks how the info panel's scale is derived from the available room, how widgets find it, and
 * how a change reaches the sections. The first tests work on plain numbers and a small widget
 * tree: a scale turns into font, padding, icon and general sizes, and a widget takes it from the
 * nearest holder above. The last test builds a real panel and changes the holder's scale,
 * following it into margins, fonts and rebuilt child widgets.
 */
#include "screens/debug/widgets/info_panel/info_panel_scaling.h"

#include "info_panel_test_support.h"
#include "screens/debug/widgets/info_panel/description_section.h"
#include "screens/debug/widgets/info_panel/info_panel_parts.h"
#include "screens/debug/widgets/info_panel/info_panel_scrollable.h"
#include "screens/debug/widgets/info_panel/level_section.h"

#include <QCoreApplication>
#include <QPointer>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace zd {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The scale is the smaller of width / 250 and height / 900, held between 0.85 and 1. For 225 by
// 855 the shares are 0.9 and 0.95, so 0.9 wins.
TEST(InfoPanelScaling, RoomGivesTheScaleAndTheScaleGivesTheFourSizes) {
    struct Row {
        const char* room;
        double width, height;
        double scale;
        double font16, padding8, icon64, size8;
    };
    // The four sizes follow the scale to different degrees. At 0.9 a general size loses the full
    // 10 %, padding 7 %, icons 3 % and fonts 1.5 %, so text stays readable while the spacing gives
    // way first.
    const Row rows[] = {
        {"exactly the base room", 250, 900, 1.0, 16, 8, 64, 8},
        {"larger than the base", 400, 1200, 1.0, 16, 8, 64, 8},
        {"unbounded", kInf, kInf, 1.0, 16, 8, 64, 8},
        {"200 wide: the floor", 200, 900, 0.85, 15.64, 7.16, 61.12, 6.8},
        {"far too small stays at the floor", 50, 100, 0.85, 15.64, 7.16, 61.12, 6.8},
        {"the height limits it", 250, 810, 0.9, 16 * 0.985, 8 * 0.93, 64 * 0.97, 7.2},
        {"the narrower share wins", 225, 855, 0.9, 16 * 0.985, 8 * 0.93, 64 * 0.97, 7.2},
        {"unbounded across, the height limits", kInf, 855, 0.95, 16 * 0.9925, 8 * 0.965, 64 * 0.985, 7.6},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.room);
        const double scale = InfoPanelScaling::scaleForSize(row.width, row.height);
        EXPECT_NEAR(scale, row.scale, 1e-12);
        const InfoPanelSizes sizes(scale);
        EXPECT_NEAR(sizes.font(16), row.font16, 1e-9);
        EXPECT_NEAR(sizes.padding(8), row.padding8, 1e-9);
        EXPECT_NEAR(sizes.icon(64), row.icon64, 1e-9);
        EXPECT_NEAR(sizes.size(8), row.size8, 1e-9);
    }
    EXPECT_DOUBLE_EQ(InfoPanelScaling::scaleForSize(kNaN, 900), 1.0) << "a room that is no number";
}

TEST(InfoPanelScaling, TheNearestHolderAboveGivesTheScaleAndNoneGivesOne) {
    // The outer holder lives on the stack and, as the Qt parent, deletes everything created below
    // it. The loose widget has no parent and stands for a widget outside every holder.
    InfoPanelScaling outer(0.9);
    auto* middle = new QWidget(&outer);
    auto* inner = new InfoPanelScaling(0.85, middle);
    auto* deep = new QWidget(new QWidget(inner));
    auto* besideInner = new QWidget(middle);
    QWidget loose;

    EXPECT_EQ(InfoPanelScaling::maybeOf(deep), inner);
    EXPECT_EQ(InfoPanelScaling::maybeOf(inner), inner) << "a holder is its own nearest";
    EXPECT_EQ(InfoPanelScaling::maybeOf(besideInner), &outer);
    EXPECT_EQ(InfoPanelScaling::maybeOf(&loose), nullptr);
    EXPECT_EQ(InfoPanelScaling::maybeOf(nullptr), nullptr);
    EXPECT_DOUBLE_EQ(InfoPanelScaling::scaleOf(deep), 0.85);
    EXPECT_DOUBLE_EQ(InfoPanelScaling::scaleOf(besideInner), 0.9);
    EXPECT_DOUBLE_EQ(InfoPanelScaling::scaleOf(&loose), 1.0);

    // Without a holder every size is its base value.
    EXPECT_DOUBLE_EQ(scaledFont(&loose, 16), 16);
    EXPECT_DOUBLE_EQ(scaledIcon(&loose, 64), 64);
    EXPECT_DOUBLE_EQ(scaledPadding(&loose, 8), 8);
    EXPECT_DOUBLE_EQ(scaledSize(&loose, 8), 8);
    EXPECT_NEAR(scaledFont(deep, 16), 15.64, 1e-9);
    EXPECT_NEAR(scaledPadding(deep, 8), 7.16, 1e-9);
    EXPECT_NEAR(scaledIcon(deep, 64), 61.12, 1e-9);
    EXPECT_NEAR(scaledSize(deep, 8), 6.8, 1e-9);
}

// NaN compares unequal even to itself, so a change from NaN to NaN still counts as one. Each row
// tries both overloads, the one taking a number and the one taking the old holder.
TEST(InfoPanelScaling, ANewScaleNotifiesOnlyWhenItDiffersAndNaNAlwaysDiffers) {
    struct Row {
        double oldScale, newScale;
        bool notifies;
    };
    const Row rows[] = {{1.0, 1.0, false}, {1.0, 0.85, true}, {0.85, 0.9, true}, {0.9, 0.9, false},
                        {1.0, kNaN, true}, {kNaN, 1.0, true}, {kNaN, kNaN, true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.oldScale) + " -> " + std::to_string(row.newScale));
        InfoPanelScaling holder(row.newScale);
        EXPECT_EQ(holder.updateShouldNotify(row.oldScale), row.notifies);
        const InfoPanelScaling old(row.oldScale);
        EXPECT_EQ(holder.updateShouldNotify(old), row.notifies);
    }
    // A scale that is no number lays out at the base sizes.
    EXPECT_DOUBLE_EQ(InfoPanelSizes(kNaN).font(16), 16);
    EXPECT_DOUBLE_EQ(InfoPanelSizes(kInf).size(8), 8);
}

// The inset of a description box, read off its content's margins.
int descriptionInset(const DescriptionSection& section) {
    return section.label()->parentWidget()->layout()->contentsMargins().left();
}

TEST(InfoPanelScaling, AChangedScaleLaysOutEverySectionBelowTheHolderAgain) {
    InfoPanelScaling holder(1.0);
    holder.resize(250, 600);
    auto* scrollable = new InfoPanelScrollable(&holder);
    holder.setPanel(scrollable);
    auto* description = new DescriptionSection("A lantern that never goes out.", scrollable->column());
    scrollable->addSection(description);
    const UnitOnBoard hero = test::panelUnit(test::heroCardAtLevel(1), 1, 10);
    auto* level = new LevelSection(hero, scrollable->column());
    scrollable->addSection(level);
    // A QPointer turns null when its widget is deleted, so the test can ask about the old bar
    // after the rebuild without touching freed memory.
    QPointer<ExpBar> oldBar = level->expBar();
    ASSERT_TRUE(oldBar);

    EXPECT_EQ(scrollable->layout()->contentsMargins().left(), 8);
    EXPECT_EQ(descriptionInset(*description), 8);
    EXPECT_EQ(description->label()->font().pixelSize(), 10);

    holder.setScale(0.85);
    // The sections given to the frame stay, in their order, and lay out at the new scale.
    ASSERT_EQ(scrollable->sections().size(), 2u);
    EXPECT_EQ(scrollable->sections()[0], description);
    EXPECT_EQ(scrollable->layout()->contentsMargins().left(), 7) << "7.16 rounded";
    EXPECT_EQ(descriptionInset(*description), 7);
    EXPECT_EQ(description->builtScale(), 0.85);
    // A section built by another is built anew by it, with the new scale.
    // The old bar leaves the section at once and is deleted once the event loop runs again.
    EXPECT_TRUE(!oldBar || (!level->isAncestorOf(oldBar) && !oldBar->isVisible())) << "the old bar left the section";
    // Deletion put off with deleteLater waits for an event loop, and none runs in this test.
    // Sending the deferred deletions by hand makes the next check meaningful.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(oldBar) << "the old experience bar is gone";
    ASSERT_NE(level->expBar(), nullptr);
    EXPECT_EQ(level->expBar()->builtScale(), 0.85);
    EXPECT_EQ(level->expBar()->barRect().height(), 5) << "size 6 at 0.85 is 5.1";

    // The same scale again changes nothing: the bar is not rebuilt.
    QPointer<ExpBar> keptBar = level->expBar();
    holder.setScale(0.85);
    // Setting an equal scale must neither delete nor replace the bar; a needless rebuild would
    // show up as a null or different pointer.
    EXPECT_TRUE(keptBar);
    EXPECT_EQ(level->expBar(), keptBar.data());

    // A section under a nearer holder follows that one only.
    auto* nested = new InfoPanelScaling(1.0, scrollable->column());
    auto* inner = new DescriptionSection("inner", nested);
    nested->setPanel(inner);
    scrollable->addSection(nested);
    holder.setScale(0.9);
    EXPECT_EQ(inner->builtScale(), 1.0);
    EXPECT_EQ(description->builtScale(), 0.9);
}

} // namespace
} // namespace zd
