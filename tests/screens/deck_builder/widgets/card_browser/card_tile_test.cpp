/*
 * Tests a single card tile outside the grid: which callback a gesture reaches, what hovering
 * paints, and how the cached face is drawn over a backdrop. Events go straight to the tile;
 * callbacks append a word to a list that is compared with the expected one, while the painting
 * tests render the host widget and compare pixels. Long presses depend on an application-wide
 * interval, which the fixture saves and restores, and on the ticker's time source, which one test
 * replaces with a manual clock.
 */
#include "screens/deck_builder/widgets/card_browser/card_tile.h"

#include "card_browser_test_support.h"
#include "support/manual_clock.h"
#include "widgets/ticker.h"

#include <QGuiApplication>
#include <QStyleHints>

#include <string>
#include <vector>

namespace zd {
namespace {

using MaterialColors::green;
using MaterialColors::red;

// A tile alone, as the story deck builder and the world map use it, with callbacks that write
// down what they were called for.
class CardTileGestures : public ::testing::Test {
public:
    CardTileGestures() : interval(QGuiApplication::styleHints()->mousePressAndHoldInterval()) {
        host.resize(200, 260);
        // One copy of four gives the tile a badge below its limit, the starting look for the
        // painting tests.
        tile = new CardTile({.card = test::deckFixtureCard("u_ember_titan"),
                             .copies = 1,
                             .limit = 4,
                             .onTap = [this] { calls.push_back("tap"); },
                             .onSecondaryTap = [this] { calls.push_back("secondary"); },
                             .onLongPress = [this] { calls.push_back("long"); }},
                            &host);
        tile->setGeometry(10, 10, 180, 250);
        host.show();
    }
    // Runs after each test, also a failed one, so a changed interval doesn't reach the tests that
    // follow.
    ~CardTileGestures() override { QGuiApplication::styleHints()->setMousePressAndHoldInterval(interval); }
    void holdFor(int intervalMs) { QGuiApplication::styleHints()->setMousePressAndHoldInterval(intervalMs); }

    const int interval;
    test::BrowserPage host;
    // Owned by the host as its Qt parent, so it is not deleted here.
    CardTile* tile = nullptr;
    std::vector<std::string> calls;
};

TEST_F(CardTileGestures, EachGestureCallsItsOwnCallbackOnce) {
    const struct {
        const char* gesture;
        std::function<void(CardTileGestures&)> run;
        std::vector<std::string> calls;
    } cases[] = {
        {"click", [](auto& t) { QTest::mouseClick(t.tile, Qt::LeftButton); }, {"tap"}},
        {"right click", [](auto& t) { QTest::mouseClick(t.tile, Qt::RightButton); }, {"secondary"}},
        {"a press held past the interval is no tap",
         [](auto& t) {
             // The hold is due at once and fires when settleEvents() runs; the release that
             // follows must not add a tap.
             t.holdFor(0);
             QTest::mousePress(t.tile, Qt::LeftButton);
             test::settleEvents();
             QTest::mouseRelease(t.tile, Qt::LeftButton);
         },
         {"long"}},
        {"a press released early is a tap",
         [](auto& t) {
             // A minute can't pass during the test, so the release always comes first. Settling
             // again afterwards would bring out a late second callback.
             t.holdFor(60000);
             QTest::mousePress(t.tile, Qt::LeftButton);
             test::settleEvents();
             QTest::mouseRelease(t.tile, Qt::LeftButton);
             test::settleEvents();
         },
         {"tap"}},
        {"a press that moves away is neither",
         [](auto& t) {
             // The hold is due at once here too, but the move is delivered before any events run,
             // so it must call off the pending long press as well as the tap.
             t.holdFor(0);
             QTest::mousePress(t.tile, Qt::LeftButton, {}, QPoint(20, 20));
             QMouseEvent move(QEvent::MouseMove, QPointF(80, 120), t.tile->mapToGlobal(QPointF(80, 120)), Qt::NoButton,
                              Qt::LeftButton, {});
             QCoreApplication::sendEvent(t.tile, &move);
             test::settleEvents();
             QTest::mouseRelease(t.tile, Qt::LeftButton, {}, QPoint(80, 120));
         },
         {}},
        {"Enter with the focus", [](auto& t) { QTest::keyClick(t.tile, Qt::Key_Return); }, {"tap"}},
        {"the menu key with the focus", [](auto& t) { QTest::keyClick(t.tile, Qt::Key_Menu); }, {"secondary"}},
        {"a release outside the tile is no tap",
         [](auto& t) {
             t.holdFor(60000);
             QTest::mousePress(t.tile, Qt::LeftButton, {}, QPoint(20, 20));
             // x = 400 lies beyond the tile's width of 180.
             QTest::mouseRelease(t.tile, Qt::LeftButton, {}, QPoint(400, 20));
         },
         {}},
    };
    for (const auto& c : cases) {
        // The list is emptied for each row, but the interval set by holdFor() stays. Rows that
        // depend on it therefore set their own.
        calls.clear();
        c.run(*this);
        EXPECT_EQ(calls, c.calls) << c.gesture;
    }
}

// A press is held by the time line the ticker runs on: in a scripted test, its manual clock,
// so that a slow machine between press and release never turns a click into a long press.
TEST_F(CardTileGestures, APressIsHeldOnTheTickersTimeLine) {
    test::ManualClock clock;
    Ticker::instance().useTimeSource(clock, [&clock] { return clock.now(); });
    // Puts the ticker back on real time at scope exit. It is declared after the clock and so
    // destroyed before it, which keeps the ticker from holding a clock that no longer exists.
    struct BackToRealTime {
        ~BackToRealTime() { Ticker::instance().useRealTime(); }
    } backToRealTime;
    holdFor(500);
    // A tile of its own, created once the manual clock is in place and the interval is 500. It
    // covers the fixture's tile and records into the same list.
    CardTile held({.card = test::deckFixtureCard("u_ember_titan"),
                   .onTap = [this] { calls.push_back("tap"); },
                   .onLongPress = [this] { calls.push_back("long"); }},
                  &host);
    held.setGeometry(10, 10, 180, 250);
    held.show();
    held.raise();

    QTest::mousePress(&held, Qt::LeftButton);
    // One millisecond short of the interval, so the release still counts as a tap.
    clock.advance(499);
    QTest::mouseRelease(&held, Qt::LeftButton);
    EXPECT_EQ(calls, std::vector<std::string>{"tap"});

    calls.clear();
    QTest::mousePress(&held, Qt::LeftButton);
    // Exactly the interval is already a long press. Advancing the clock is enough to fire it, with
    // no events processed in between.
    clock.advance(500);
    QTest::mouseRelease(&held, Qt::LeftButton);
    EXPECT_EQ(calls, std::vector<std::string>{"long"});
}

TEST_F(CardTileGestures, HoverShowsTheStripUntilThePointerLeaves) {
    const auto pixelAt = [this](QPoint inTile) {
        // The host is rendered and not the tile alone, so what lies under the tile is in the
        // picture; the point is shifted by the tile's position to match.
        const QImage shot = test::renderWidget(host);
        return shot.pixelColor(tile->pos() + inTile);
    };
    const QPoint strip = test::tileStripPoint(*tile);
    const QPoint name = test::tileNamePoint(*tile);
    const QColor before = pixelAt(strip);
    const QColor nameBefore = pixelAt(name);
    QEnterEvent enter(QPointF(5, 5), tile->mapToGlobal(QPointF(5, 5)), tile->mapToGlobal(QPointF(5, 5)));
    QCoreApplication::sendEvent(tile, &enter);
    EXPECT_TRUE(tile->isHovered());
    EXPECT_EQ(tile->stripText(), QStringLiteral("Click to add"));
    const QColor during = pixelAt(strip);
    // The strip must cut the lightness to about a third: a point at 120 has to fall below 44. The
    // 4 leaves room for rounding on dark art.
    EXPECT_LT(during.lightness(), before.lightness() / 3 + 4) << during.name().toStdString();
    EXPECT_EQ(pixelAt(name), nameBefore) << "the strip keeps clear of the name";
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(tile, &leave);
    EXPECT_FALSE(tile->isHovered());
    EXPECT_EQ(pixelAt(strip), before);
    // A tile handed another card starts unhovered.
    QCoreApplication::sendEvent(tile, &enter);
    // No leave event is sent before the new card arrives, so the tile has to drop the hover
    // itself.
    tile->setInputs({.card = test::deckFixtureCard("u_ash_guard")});
    EXPECT_FALSE(tile->isHovered());
}

// A tile told the colour it stands on copies its face laid on that colour: the frame is the one
// the face blended over the colour gives, byte for byte, whatever the tile shows on top.
TEST_F(CardTileGestures, ATileToldItsBackdropPaintsTheSamePixelsAsOneBlendingItsFaceOverIt) {
    // The same colour BrowserPage fills with. Copying and blending can only agree if the backdrop
    // matches what is really underneath.
    const QColor page(0xFF303030);
    // The looks are applied in turn to one tile, so each starts from the one before: "hovered"
    // still has four copies of four.
    const struct {
        const char* look;
        std::function<void(CardTile&)> set;
    } looks[] = {
        {"a badge", [](CardTile&) {}},
        {"no badge", [](CardTile& t) { t.setInputs({.card = t.card()}); }},
        {"at the limit", [](CardTile& t) { t.setInputs({.card = t.card(), .copies = 4, .limit = 4}); }},
        {"hovered",
         [](CardTile& t) {
             QEnterEvent enter(QPointF(5, 5), t.mapToGlobal(QPointF(5, 5)), t.mapToGlobal(QPointF(5, 5)));
             QCoreApplication::sendEvent(&t, &enter);
         }},
    };
    for (const auto& look : looks) {
        SCOPED_TRACE(look.look);
        look.set(*tile);
        // An invalid colour means no backdrop, so this render blends the face and serves as the
        // reference for the two that follow.
        tile->setBackdrop(QColor());
        const QImage blended = test::renderWidget(host);
        tile->setBackdrop(page);
        const QImage copied = test::renderWidget(host);
        EXPECT_EQ(blended, copied);
        // A colour the face would show through is no backdrop: the face is blended.
        tile->setBackdrop(QColor(255, 0, 0, 128));
        EXPECT_EQ(test::renderWidget(host), blended);
    }
    // A backdrop other than the one under the tile shows in the face's rounded corners.
    tile->setBackdrop(QColor(Qt::red));
    // The tile's top left pixel lies outside the face's rounded corner, so the red must show
    // there. The loose bounds allow for a little of the smoothed edge.
    const QColor corner = test::renderWidget(host).pixelColor(tile->pos());
    EXPECT_GT(corner.red(), 200) << corner.name().toStdString();
    EXPECT_LT(corner.green(), 40) << corner.name().toStdString();
}

TEST_F(CardTileGestures, FacesArePaintedOncePerCardAndSize) {
    // The cache is shared by the tiles of the whole process, so a face painted by an earlier test
    // would otherwise hide the first paint expected here.
    CardTile::clearFaceCache();
    // The counter is compared by difference, so its value at the start doesn't matter.
    const int before = CardTile::facePaintCount();
    test::renderWidget(host);
    test::renderWidget(host);
    EXPECT_EQ(CardTile::facePaintCount(), before + 1);
    // Changing the copies alters the badge, which is drawn over the face and must not cause a new
    // one to be painted.
    tile->setInputs({.card = tile->card(), .copies = 3, .limit = 4});
    test::renderWidget(host);
    EXPECT_EQ(CardTile::facePaintCount(), before + 1);
    // A new size needs a face of its own, even for the same card.
    tile->resize(120, 166);
    test::renderWidget(host);
    EXPECT_EQ(CardTile::facePaintCount(), before + 2);
}

} // namespace
} // namespace zd
