/*
 * Checks how a fractional board position is printed and when two of them count as equal.
 */
#include "screens/debug/widgets/visual_position.h"

#include <gtest/gtest.h>

#include <limits>

namespace zd {
namespace {

TEST(VisualPosition, PrintsEachNumberInItsDecimalForm) {
    EXPECT_EQ((VisualPosition{3.0, 4.5}).toString(), "VisualPosition(3.0, 4.5)");
    EXPECT_EQ((VisualPosition{-1.25, 0.0}).toString(), "VisualPosition(-1.25, 0.0)");
    EXPECT_EQ(VisualPosition::fromPosition(Position(2, 7)).toString(), "VisualPosition(2.0, 7.0)");
}

TEST(VisualPosition, EqualOnlyWhenBothCoordinatesAreNumericallyEqual) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        VisualPosition a;
        VisualPosition b;
        bool equal;
    };
    // The order of the coordinates matters, and 0.0 equals -0.0 although their signs differ. A NaN
    // in either place makes the pair unequal, and != must give the opposite answer in every row.
    for (const Case& c :
         {Case{{3.0, 4.5}, {3.0, 4.5}, true}, Case{{3.0, 4.5}, {4.5, 3.0}, false}, Case{{0.0, 1.0}, {-0.0, 1.0}, true},
          Case{{nan, 1.0}, {nan, 1.0}, false}, Case{{1.0, nan}, {1.0, nan}, false}}) {
        EXPECT_EQ(c.a == c.b, c.equal) << c.a.toString() << " vs " << c.b.toString();
        EXPECT_EQ(c.a != c.b, !c.equal) << c.a.toString() << " vs " << c.b.toString();
    }
    // Compared with itself, so a shortcut that treats the same object as equal would fail here.
    const VisualPosition unknown{nan, nan};
    EXPECT_FALSE(unknown == unknown);
}

} // namespace
} // namespace zd
