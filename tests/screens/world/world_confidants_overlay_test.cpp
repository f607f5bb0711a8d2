// The world map's confidants panel: one row per bond with its icon, arcana and rank held in 0 to
// 10, the empty text, only the close button closing it, and the drawn pink and grey ranks with no
// row picked out.

#include "screens/world/world_confidants_overlay.h"

#include "widgets/material_icons.h"
#include "widgets/widget_test_support.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace zd {
namespace {

// The tests lay the overlay over a host painted in one opaque colour, then check it through its
// labels, through simulated input and through the pixels of a rendered image. The fixture's open()
// has to run first in each test, since the overlay pointer is null until then. The close callback
// raises a counter in the fixture, which shows whether an action asked to close the panel. The
// flat backdrop keeps the colour counts predictable.
class BondBackdrop : public QWidget {
public:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), QColor(0xFF3A4A6A)); }
};

class WorldConfidantsOverlayTest : public ::testing::Test {
protected:
    // A fixed size keeps click points and measured rectangles the same from run to run.
    WorldConfidantsOverlayTest() { host.resize(1000, 720); }

    void open(std::vector<Confidant> confidants, std::map<std::string, int64_t> vars) {
        // The host is passed as the Qt parent, so it deletes the overlay and the fixture needs no
        // delete of its own.
        overlay = new WorldConfidantsOverlay(
            std::move(confidants), std::move(vars), [this] { ++closed; }, &host);
        host.show();
        // Pending show and layout events are handled here, so the geometry is settled before a
        // test clicks or measures.
        QCoreApplication::processEvents();
    }
    QString textOf(size_t row, const char* name) const {
        auto* label = overlay->rows()[row]->findChild<QLabel*>(name);
        return label ? label->text() : QStringLiteral("<none>");
    }

    BondBackdrop host;
    WorldConfidantsOverlay* overlay = nullptr;
    int closed = 0;
};

TEST_F(WorldConfidantsOverlayTest, RowsShowTheBondTheArcanaAndTheHeldRank) {
    // The rows are expected in the order given here, not sorted by name. The id x has no var on
    // purpose and must show rank 0, like low, whose -3 is raised to 0.
    open({Confidant{"zed", "Zed", "The Tower", true}, Confidant{"x", "?", "", false},
          Confidant{"mira", "Mira", "The Star", false}, Confidant{"low", "Low", "", false}},
         {{"link.zed", 12}, {"link.mira", 3}, {"link.low", -3}});
    // This stops the test on a wrong count, because the loop below indexes four rows and ranks.
    ASSERT_EQ(overlay->rows().size(), 4U);
    const struct {
        QString name;
        QString arcana;
        QString rank;
        const char* icon;
        const char* frame;
    } expected[] = {{"Zed", "The Tower", "Rank 10/10", "ConfidantHeart", "ConfidantRomanceRow"},
                    {"?", "", "Rank 0/10", "ConfidantPerson", "ConfidantRow"},
                    {"Mira", "The Star", "Rank 3/10", "ConfidantPerson", "ConfidantRow"},
                    {"Low", "", "Rank 0/10", "ConfidantPerson", "ConfidantRow"}};
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(textOf(i, "ConfidantName"), expected[i].name);
        EXPECT_EQ(textOf(i, "ConfidantArcana"), expected[i].arcana);
        EXPECT_EQ(overlay->ranks()[i]->text(), expected[i].rank);
        EXPECT_NE(overlay->rows()[i]->findChild<QLabel*>(expected[i].icon), nullptr);
        EXPECT_EQ(overlay->rows()[i]->objectName(), QString::fromLatin1(expected[i].frame));
    }
    // Ranks of 1 and more are pink, 0 grey.
    EXPECT_EQ(overlay->ranks()[0]->styleSheet(), overlay->ranks()[2]->styleSheet());
    // The style sheets are compared with each other, not with fixed text, so the exact shades can
    // change as long as ranks 10 and 3 share one style and the two zeros share another.
    EXPECT_EQ(overlay->ranks()[1]->styleSheet(), overlay->ranks()[3]->styleSheet());
    EXPECT_NE(overlay->ranks()[0]->styleSheet(), overlay->ranks()[1]->styleSheet());

    // A rebuild follows the vars.
    overlay->setInputs({Confidant{"mira", "Mira", "The Star", false}}, {{"link.mira", 4}}, [this] { ++closed; });
    ASSERT_EQ(overlay->ranks().size(), 1U);
    EXPECT_EQ(overlay->ranks()[0]->text(), QStringLiteral("Rank 4/10"));
}

TEST_F(WorldConfidantsOverlayTest, NoBondsSaysSoAndOnlyTheCloseButtonCloses) {
    open({}, {});
    auto* empty = overlay->findChild<QLabel*>("ConfidantsEmpty");
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->text(), QStringLiteral("No bonds yet."));
    QTest::mouseClick(overlay, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::keyClick(overlay, Qt::Key_Escape);
    // Neither a click near the overlay's corner nor Escape may reach the callback.
    EXPECT_EQ(closed, 0);
    QAbstractButton* cross = nullptr;
    // The button is found by its accessible name, so the test also fails if that name is lost.
    for (QAbstractButton* button : overlay->findChildren<QAbstractButton*>()) {
        if (button->accessibleName() == QStringLiteral("Close")) {
            cross = button;
        }
    }
    ASSERT_NE(cross, nullptr);
    QTest::mouseClick(cross, Qt::LeftButton);
    EXPECT_EQ(closed, 1);
}

TEST_F(WorldConfidantsOverlayTest, TheDrawnPanelShowsAPinkRankAndAGreyOne) {
    open({Confidant{"mira", "Mira", "The Star", true}, Confidant{"bo", "Bo", "The Chariot", false}},
         {{"link.mira", 3}});
    const QImage shot = test::renderWidget(host);
    test::saveShot(shot, "world_confidants_overlay");
    // The image shows the host, so a widget's corner is mapped into host coordinates before its
    // pixels are counted.
    auto boxOf = [&](QWidget* widget) { return QRect(widget->mapTo(&host, QPoint(0, 0)), widget->size()); };
    const auto pink = [](QColor c) { return c.red() > 200 && c.green() < 140 && c.blue() > 100 && c.blue() < 190; };
    // Grey needs channels within 12 of each other and red above 100. The backdrop, with red 58,
    // green 74 and blue 106, fails this and the pink test too, so it adds to neither count.
    const auto grey = [](QColor c) {
        return c.red() > 100 && std::abs(c.red() - c.green()) < 12 && std::abs(c.red() - c.blue()) < 12;
    };
    // A threshold rather than an exact count leaves room for differences in how glyphs are drawn.
    EXPECT_GT(test::countPixels(shot, boxOf(overlay->ranks()[0]), pink), 10);
    EXPECT_EQ(test::countPixels(shot, boxOf(overlay->ranks()[1]), pink), 0);
    EXPECT_GT(test::countPixels(shot, boxOf(overlay->ranks()[1]), grey), 10);
    // The romance's heart is pink; the panel's own frame is pink along its left edge.
    auto* heart = overlay->rows()[0]->findChild<QLabel*>("ConfidantHeart");
    ASSERT_NE(heart, nullptr);
    EXPECT_GT(test::countPixels(shot, boxOf(heart), pink), 10);
    const QRect panel = overlay->panelRect();
    // The strip is three pixels wide and leaves out 20 pixels at the top and bottom, keeping the
    // corners out of the count.
    EXPECT_GT(test::countPixels(shot, QRect(panel.left(), panel.top() + 20, 3, panel.height() - 40), pink), 10);
    EXPECT_LE(panel.width(), WorldConfidantsOverlay::kWidth);
    // The romance row is tinted, not picked out: its frame is one soft pixel like the friend's,
    // with none of the panel's bright pink, and a click on a row changes nothing.
    const QRect romance = boxOf(overlay->rows()[0]);
    const QRect friendly = boxOf(overlay->rows()[1]);
    // This is looser than pink: red need only exceed green by more than 30, so a soft blended
    // frame counts here while failing the pink test.
    const auto tinted = [](QColor c) { return c.red() > c.green() + 30; };
    // Gives a column one pixel wide, the given inset from the row's left side and 14 pixels short
    // at each end. Inset 0 is the frame itself; inset 2 lies just inside it.
    const auto edge = [](const QRect& row, int inset) {
        return QRect(row.left() + inset, row.top() + 14, 1, row.height() - 28);
    };
    EXPECT_EQ(test::countPixels(shot, edge(romance, 0), pink), 0);
    EXPECT_GT(test::countPixels(shot, edge(romance, 0), tinted), 10);
    EXPECT_EQ(test::countPixels(shot, edge(romance, 2), tinted), 0) << "a frame as thin as the friend's";
    EXPECT_EQ(test::countPixels(shot, edge(friendly, 0), tinted), 0);
    QTest::mouseClick(overlay->rows()[1], Qt::LeftButton, {}, QPoint(40, 20));
    QCoreApplication::processEvents();
    // Only the area covering both rows is compared, so drawing elsewhere in the host cannot affect
    // the result. Any highlight on the clicked row would change at least one pixel.
    const QRect rows = romance.united(friendly);
    EXPECT_EQ(test::renderWidget(host).copy(rows), shot.copy(rows));
    EXPECT_EQ(closed, 0);
}

} // namespace
} // namespace zd
