/*
 * Checks the layer that draws unit overlays on the board: which units it shows, where it puts
 * them, when it rebuilds and animates, and what its frames look like. Tests write buffs, shields
 * and kill stacks into a UnitOverlayController; setInputs gives the renderer that controller, the
 * units and a cell-to-screen mapping, and a change in the controller makes it rebuild what
 * collected() returns. The frame tests fix the clocks of controller and renderer separately, so
 * the gap between the two sets the age of an effect. They draw into images without showing a
 * window.
 */
#include "widgets/unit_overlay_renderer.h"

#include "game/core/models/unit_on_board.h"
#include "support/manual_clock.h"
#include "support/test_cards.h"
#include "vfx/unit_overlay_controller.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <set>
#include <string>
#include <vector>

namespace zd {
namespace {

using UnitPtr = std::shared_ptr<UnitOnBoard>;

UnitPtr unitAt(const std::string& id, std::optional<Player> owner, Position cell) {
    return std::make_shared<UnitOnBoard>(test::plainCard(id), id, owner, cell);
}

// The board view's mapping for cells of tw x th with a 1-pixel gap and an 8-pixel margin.
UnitOverlayRenderer::CellToScreen boardMapping(double tw, double th) {
    // The gap is part of the step from cell to cell: with 64-pixel cells column 3 starts at 3 * 65
    // + 8 = 203.
    return [tw, th](int row, int col) { return QPointF(col * (tw + 1) + 8, row * (th + 1) + 8); };
}

void addBuff(UnitOverlayController& controller, const std::string& unitId) {
    controller.updateBuffOverlay({.unitId = unitId, .buffId = "b", .category = "physical", .stacks = 1});
}

std::set<std::string> unitsShown(const UnitOverlayRenderer& renderer) {
    std::set<std::string> ids;
    for (const auto& [id, overlay] : renderer.collected().overlays) {
        ids.insert(overlay.unitId);
    }
    return ids;
}

// Where the frames are written for a person to look at: $ZD_TEST_SHOTS_DIR, else a folder of
// the test run's own.
QString shotPath(const QString& name) {
    // Static, so the folder outlasts the single test and is removed when the process ends. A
    // variable set to nothing counts as unset.
    static QTemporaryDir fallback;
    const QByteArray wanted = qgetenv("ZD_TEST_SHOTS_DIR");
    const QString dir = wanted.isEmpty() ? fallback.path() : QString::fromUtf8(wanted);
    QDir().mkpath(dir);
    return QDir(dir).filePath(name);
}

TEST(UnitOverlayRenderer, ShowsOnlyWhatTheViewerMaySee) {
    UnitOverlayController controller;
    const std::vector<UnitPtr> units{
        unitAt("mine", Player::player1, {1, 1}),   unitAt("seen", Player::player2, {2, 2}),
        unitAt("hidden", Player::player2, {4, 4}), unitAt("concealed", Player::player2, {3, 3}),
        unitAt("wild", std::nullopt, {0, 4}),
    };
    for (const auto& unit : units) {
        addBuff(controller, unit->instanceId);
    }
    // Only the units at (2, 2) and (3, 3) stand in seen cells. Player 1 still gets "mine" at (1,
    // 1), because a viewer's own units need no seen cell, while the neutral "wild" at (0, 4) is
    // left out. Without seen cells there is no such limit, even when a viewer is named. The
    // concealed ids take a unit out although its cell is seen.
    const CellSet seen{{2, 2}, {3, 3}};
    struct Case {
        std::string name;
        std::optional<CellSet> cells;
        std::optional<Player> viewer;
        std::optional<std::set<std::string>> concealed;
        std::set<std::string> shown;
    };
    const std::vector<Case> cases{
        {"everything shown", std::nullopt, std::nullopt, std::nullopt, {"mine", "seen", "hidden", "concealed", "wild"}},
        {"viewer's own and seen units", seen, Player::player1, std::nullopt, {"mine", "seen", "concealed"}},
        {"concealed inside the seen cells",
         seen,
         Player::player1,
         std::set<std::string>{"concealed"},
         {"mine", "seen"}},
        {"a viewer without seen cells",
         std::nullopt,
         Player::player1,
         std::nullopt,
         {"mine", "seen", "hidden", "concealed", "wild"}},
        {"the other side's view", seen, Player::player2, std::nullopt, {"seen", "hidden", "concealed"}},
    };
    for (const auto& c : cases) {
        // A new renderer for each case, so nothing from the inputs before can leak in.
        UnitOverlayRenderer renderer;
        renderer.setInputs({.controller = &controller,
                            .units = units,
                            .cellToScreen = boardMapping(64, 64),
                            .visibleCells = c.cells,
                            .viewingPlayer = c.viewer,
                            .concealedUnitIds = c.concealed});
        EXPECT_EQ(unitsShown(renderer), c.shown) << c.name;
    }
}

TEST(UnitOverlayRenderer, AWalkingUnitIsPlacedBetweenCells) {
    UnitOverlayController controller;
    const UnitPtr walker = unitAt("walker", Player::player1, {2, 3});
    const UnitPtr stander = unitAt("stander", Player::player1, {4, 1});
    walker->width = 2;
    walker->height = 2;
    addBuff(controller, "walker");
    addBuff(controller, "stander");
    UnitOverlayRenderer renderer;
    // Cells need not be square: 64 across and 48 down.
    renderer.setInputs({.controller = &controller,
                        .units = {walker, stander},
                        .cellToScreen = boardMapping(64, 48),
                        .cellSize = QSizeF(64, 48),
                        .visualPositions = {{"walker", {2.5, 3.25}}}});
    // The model's cell (2, 3) starts at (203, 106). The drawn position is row 2.5 and column 3.25,
    // so it moves half of 49 down and a quarter of 65 across, to (219.25, 130.5). The steps
    // include the gap, because the point lies between two mapped cells.
    const QPointF cell(3 * 65 + 8, 2 * 49 + 8);
    EXPECT_EQ(renderer.screenPointOf(*walker), cell + QPointF(0.25 * 65, 0.5 * 49));
    EXPECT_EQ(renderer.collected().screenPositions.at("walker"), cell + QPointF(0.25 * 65, 0.5 * 49));
    EXPECT_EQ(renderer.collected().screenPositions.at("stander"), QPointF(1 * 65 + 8, 4 * 49 + 8));
    EXPECT_EQ(renderer.collected().boardPositions.at("walker"), Position(2, 3));
    EXPECT_EQ(renderer.collected().footprints.at("walker"), QSize(2, 2));
    EXPECT_EQ(renderer.collected().cellSize, QSizeF(64, 48));
}

TEST(UnitOverlayRenderer, ListensToTheControllerItIsGiven) {
    auto first = std::make_unique<UnitOverlayController>();
    auto second = std::make_unique<UnitOverlayController>();
    const std::vector<UnitPtr> units{unitAt("u1", Player::player1, {0, 0})};
    UnitOverlayRenderer renderer;
    renderer.setInputs({.controller = first.get(), .units = units, .cellToScreen = boardMapping(64, 64)});
    // Taken after setInputs, which may rebuild by itself; what counts is the one rebuild that the
    // change adds.
    int rebuilds = renderer.rebuildCount();
    addBuff(*first, "u1");
    EXPECT_EQ(renderer.rebuildCount(), rebuilds + 1);
    EXPECT_EQ(renderer.collected().overlays.size(), 1u);

    // Given another controller, the old one's changes no longer rebuild it.
    renderer.setInputs({.controller = second.get(), .units = units, .cellToScreen = boardMapping(64, 64)});
    // Switching drops the overlay collected from the first controller at once, without waiting for
    // a change in the second.
    EXPECT_TRUE(renderer.collected().overlays.empty());
    rebuilds = renderer.rebuildCount();
    first->removeAllForUnit("u1");
    EXPECT_EQ(renderer.rebuildCount(), rebuilds);
    addBuff(*second, "u1");
    EXPECT_EQ(renderer.rebuildCount(), rebuilds + 1);
    EXPECT_EQ(renderer.collected().overlays.size(), 1u);

    // The same controller again keeps one listener.
    renderer.setInputs({.controller = second.get(), .units = units, .cellToScreen = boardMapping(64, 64)});
    rebuilds = renderer.rebuildCount();
    second->removeAllForUnit("u1");
    // A second subscription would show here as two rebuilds for one change.
    EXPECT_EQ(renderer.rebuildCount(), rebuilds + 1);

    // A controller that goes away is no longer listened to; the next one is, even at its address.
    second.reset();
    // The new controller may be given the memory just freed. A renderer that compared only
    // pointers would then take it for the one it already listens to and miss the change below.
    auto third = std::make_unique<UnitOverlayController>();
    renderer.setInputs({.controller = third.get(), .units = units, .cellToScreen = boardMapping(64, 64)});
    rebuilds = renderer.rebuildCount();
    addBuff(*third, "u1");
    EXPECT_EQ(renderer.rebuildCount(), rebuilds + 1);
    // Without a controller there is nothing to collect, and the units alone leave the result
    // empty. It also lets go of third, which is declared after the renderer and so destroyed
    // before it.
    renderer.setInputs({.controller = nullptr, .units = units, .cellToScreen = boardMapping(64, 64)});
    EXPECT_TRUE(renderer.collected().overlays.empty());
}

TEST(UnitOverlayRenderer, DrawsFramesOnlyWhileSomethingShows) {
    test::ManualClock clock;
    // The Ticker is one shared instance, and this lambda refers to the local clock, so real time
    // has to be put back before the clock goes out of scope.
    Ticker::instance().useTimeSource(clock, [&clock] { return clock.now(); });
    {
        // The inner block destroys renderer and controller before the listener count is read.
        UnitOverlayController controller;
        const std::vector<UnitPtr> units{unitAt("u1", Player::player1, {0, 0})};
        UnitOverlayRenderer renderer;
        renderer.resize(200, 200);
        renderer.setInputs({.controller = &controller, .units = units, .cellToScreen = boardMapping(64, 64)});
        renderer.show();
        EXPECT_FALSE(renderer.isAnimating());
        addBuff(controller, "u1");
        EXPECT_TRUE(renderer.isAnimating());
        renderer.hide();
        EXPECT_FALSE(renderer.isAnimating());
        renderer.show();
        EXPECT_TRUE(renderer.isAnimating());
        // An overlay at value 0 does not show.
        controller.updateBuffOverlay({.unitId = "u1", .buffId = "b", .category = "physical", .stacks = 0});
        EXPECT_FALSE(renderer.isAnimating());
    }
    EXPECT_EQ(Ticker::instance().listenerCount(), 0);
    Ticker::instance().useRealTime();
}

// A plain 5 x 5 grid of 64-pixel cells under the overlay layer.
class GridBoard : public QWidget {
public:
    GridBoard() {
        resize(5 * 64, 5 * 64);
        // As a child the layer is deleted with the board and painted on top of the grid whenever
        // the board is rendered.
        layer = new UnitOverlayRenderer(this);
        layer->resize(size());
    }
    UnitOverlayRenderer* layer;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), QColor::fromRgba(0xFF1E2A30));
        p.setPen(QColor::fromRgba(0xFF37474F));
        for (int i = 0; i <= 5; ++i) {
            p.drawLine(i * 64, 0, i * 64, 5 * 64);
            p.drawLine(0, i * 64, 5 * 64, i * 64);
        }
    }
};

QImage grabBoard(GridBoard& board, int scale = 1) {
    // Image and painter grow by the same factor, so the board is painted at the larger size
    // instead of a small picture being stretched. render() runs the paint events of the board and
    // its child without the window being shown.
    QImage image(board.size() * scale, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.scale(scale, scale);
    board.render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

int countInRing(const QImage& image, QPointF centre, double inner, double outer,
                const std::function<bool(const QColor&)>& test) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // Measured from the middle of the pixel, hence the 0.5; both limits count as inside
            // the ring.
            const double d = std::hypot(x + 0.5 - centre.x(), y + 0.5 - centre.y());
            if (d >= inner && d <= outer && test(image.pixelColor(x, y))) {
                ++count;
            }
        }
    }
    return count;
}

TEST(UnitOverlayRenderer, BoardFramesASecondAfterTheLastUpdate) {
    // 8 s on the wall clock: the kill-stack ring has turned whole circles and its pulse is 0.85.
    constexpr int64_t kUpdatedMs = 7000;
    constexpr int64_t kFrameMs = 8000;
    UnitOverlayController controller;
    // The controller takes its updates at 7000 and the layer draws at 8000, so each effect is one
    // second old.
    controller.setClock([] { return kUpdatedMs; });
    const UnitPtr reaper = unitAt("reaper", Player::player1, {1, 1});
    const UnitPtr warden = unitAt("warden", Player::player1, {1, 3});
    const UnitPtr sick = unitAt("sick", Player::player2, {3, 1});
    controller.updateKillStackOverlay(*reaper, {.itemId = "item_reaper_scythe", .stacks = 5, .maxStacks = 10});
    controller.updateShieldOverlay({.unitId = "warden", .shieldId = "s", .currentValue = 6, .maxValue = 6});
    controller.updateBuffOverlay({.unitId = "sick",
                                  .buffId = "b",
                                  .category = "spiritual",
                                  .stacks = 2,
                                  .maxStacks = 3,
                                  .iconId = "buff_speed"});
    controller.updateDebuffOverlay(
        {.unitId = "sick", .debuffId = "d", .category = "poison", .stacks = 1, .maxStacks = 1, .hasDot = true});

    GridBoard board;
    board.layer->setClock([] { return kFrameMs; });
    // This mapping has no gap or margin, to match the grid: the reaper's cell (1, 1) starts at
    // (64, 64) and has its centre at (96, 96), the warden's (1, 3) centres on (224, 96), and the
    // sick unit's (3, 1) starts at (64, 192).
    board.layer->setInputs({.controller = &controller,
                            .units = {reaper, warden, sick},
                            .cellToScreen = [](int row, int col) { return QPointF(col * 64, row * 64); }});
    const QImage image = grabBoard(board);
    ASSERT_TRUE(image.save(shotPath("overlays_board.png")));
    ASSERT_TRUE(grabBoard(board, 4).save(shotPath("overlays_board_x4.png")));

    // Five orb bodies on the ring of the reaper's cell, 72 degrees apart from straight above,
    // and the "x5" badge below it.
    const QPointF reaperCentre(96, 96);
    const double orbit = 22 * 0.85;
    for (int i = 0; i < 5; ++i) {
        // Screen y grows downwards, so -90 degrees points up. The angles are -90, -18, 54, 126 and
        // 198; the radius is 18.7, which puts the first orb at about (96, 77).
        const double a = (-90 + 72 * i) * std::numbers::pi / 180.0;
        const QColor orb = image.pixelColor((reaperCentre + QPointF(std::cos(a), std::sin(a)) * orbit).toPoint());
        EXPECT_GT(orb.red() + orb.green() + orb.blue(), 450) << "orb " << i;
    }
    // Straight below is 90 degrees, midway between the orbs at 54 and 126, so the ring has to be
    // dark there.
    const QColor between = image.pixelColor((reaperCentre + QPointF(0, orbit)).toPoint());
    EXPECT_LT(between.red() + between.green() + between.blue(), 250);
    const QColor badge = image.pixelColor(QPoint(96 - 7, 96 + 22 + 12));
    EXPECT_GT(badge.red(), badge.green() + 60) << "the badge in the orb colour";

    // A cyan ring about 28 px around the warden's cell centre, and nothing far beyond it.
    auto isCyan = [](const QColor& c) { return c.blue() > c.red() + 60 && c.green() > c.red() + 40; };
    const QPointF wardenCentre(224, 96);
    // The band from 24 to 32 covers about 1400 pixels, so 150 asks for a drawn ring without fixing
    // its thickness or brightness.
    EXPECT_GT(countInRing(image, wardenCentre, 24, 32, isCyan), 150);
    EXPECT_LT(countInRing(image, wardenCentre, 44, 60, isCyan), 10);

    // The buff badge at (8, 8) from the sick unit's corner, the status badge at (19, 8) and the
    // orange drop near (13, 4).
    const QPointF corner(64, 192);
    const QColor buffBadge = image.pixelColor((corner + QPointF(8 + 3.5, 8 + 1.5)).toPoint());
    EXPECT_GT(buffBadge.blue(), buffBadge.red() + 60) << "spiritual cyan";
    const QColor statusBadge = image.pixelColor((corner + QPointF(19 + 5, 8)).toPoint());
    EXPECT_GT(statusBadge.green(), statusBadge.red() + 30) << "poison green";
    const QColor drop = image.pixelColor((corner + QPointF(13, 4)).toPoint());
    EXPECT_GT(drop.red(), 200);
    EXPECT_GT(drop.green(), 120);
    EXPECT_LT(drop.blue(), 100);

    // An empty controller leaves the layer blank.
    UnitOverlayController empty;
    // No GridBoard here, because its background would fill the image; the same units are passed,
    // so only the overlays are absent.
    UnitOverlayRenderer alone;
    alone.resize(5 * 64, 5 * 64);
    alone.setClock([] { return kFrameMs; });
    alone.setInputs({.controller = &empty, .units = {reaper, warden, sick}, .cellToScreen = [](int row, int col) {
                         return QPointF(col * 64, row * 64);
                     }});
    QImage blank(alone.size(), QImage::Format_ARGB32_Premultiplied);
    blank.fill(Qt::transparent);
    {
        QPainter painter(&blank);
        alone.render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
    }
    ASSERT_TRUE(blank.save(shotPath("overlays_empty.png")));
    int painted = 0;
    for (int y = 0; y < blank.height(); ++y) {
        for (int x = 0; x < blank.width(); ++x) {
            painted += qAlpha(blank.pixel(x, y)) > 0 ? 1 : 0;
        }
    }
    EXPECT_EQ(painted, 0);
}

TEST(UnitOverlayRenderer, AFreshKillFrame) {
    // 0.35 s after a kill from the cell to the right: the wisps close in from there, the rings
    // implode and the newest orb flies out; for a person to look at.
    UnitOverlayController controller;
    controller.setClock([] { return 7000; });
    const UnitPtr reaper = unitAt("reaper", Player::player1, {2, 2});
    // Two updates, so that the second is a rise from 3 to 4 and carries the cell it came from, (2,
    // 4), two columns to the right of the unit.
    controller.updateKillStackOverlay(*reaper, {.itemId = "unit_black_039", .stacks = 3, .maxStacks = 5});
    controller.updateKillStackOverlay(
        *reaper, {.itemId = "unit_black_039", .stacks = 4, .maxStacks = 5, .sourcePosition = Position(2, 4)});
    controller.updateBuffOverlay(
        {.unitId = "reaper", .buffId = "f", .category = "physical", .stacks = 3, .iconId = "buff_flame_aura"});
    GridBoard board;
    board.layer->setClock([] { return 7350; });
    board.layer->setInputs({.controller = &controller, .units = {reaper}, .cellToScreen = [](int row, int col) {
                                return QPointF(col * 64, row * 64);
                            }});
    ASSERT_TRUE(grabBoard(board, 2).save(shotPath("overlays_fresh_kill_x2.png")));
    // The layer alone: something of the soul is on its way in from the right, nothing comes
    // from the left.
    QImage layer(board.size(), QImage::Format_ARGB32_Premultiplied);
    layer.fill(Qt::transparent);
    {
        QPainter painter(&layer);
        board.layer->render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
    }
    int right = 0;
    int left = 0;
    // The unit's centre is (160, 160). The left window spans x 60 to 99 and the right one 212 to
    // 251, in the column between the unit and the source cell. Both keep clear of the unit's own
    // cell, and alpha of 40 or less is ignored as too faint.
    for (int y = 130; y < 190; ++y) {
        for (int x = 0; x < 40; ++x) {
            left += qAlpha(layer.pixel(60 + x, y)) > 40 ? 1 : 0;
            right += qAlpha(layer.pixel(212 + x, y)) > 40 ? 1 : 0;
        }
    }
    EXPECT_EQ(left, 0);
    EXPECT_GT(right, 50);
}

} // namespace
} // namespace zd
