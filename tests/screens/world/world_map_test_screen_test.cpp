// The world map page in a navigator window: its start, the frame step on the test's clock, keys
// and clicks through the window, zone cycling, the page's controls, and pictures of the page.

#include "screens/world/world_map_test_screen.h"

#include "data/database_test_support.h"
#include "navigation/navigator.h"
#include "platform/preferences.h"
#include "screens/deck_builder/widgets/card_browser/card_tile.h"
#include "screens/my_app.h"
#include "screens/story/story_deck_builder_screen.h"
#include "screens/world/world_alchemy_overlay.h"
#include "screens/world/world_collision.h"
#include "screens/world/world_map_overlays.h"
#include "screens/world/world_map_test_screen_state.h"
#include "screens/world/world_modal_panels.h"
#include "screens/world/world_save_service.h"
#include "support/paint_regions.h"
#include "support/test_cards.h"
#include "support/test_support.h"
#include "widgets/confirm_dialog.h"
#include "widgets/toggle_switch.h"
#include "widgets/widget_test_support.h"

#include <QAbstractButton>
#include <QApplication>
#include <QBuffer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QTest>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace zd {
namespace {

// A page that takes the focus and writes down the keys that reach it.
class ScreenTestKeyPanel : public QWidget {
public:
    std::vector<int> keys;
    ScreenTestKeyPanel(QWidget* parent) : QWidget(parent) { setFocusPolicy(Qt::StrongFocus); }

protected:
    void keyPressEvent(QKeyEvent* event) override {
        keys.push_back(event->key());
        event->accept();
    }
};

class WorldMapScreenTest : public test::ManualFrames {
protected:
    WorldMapScreenTest() { Preferences::resetInstance(); }
    ~WorldMapScreenTest() override {
        navigator.reset();
        QCoreApplication::processEvents();
        Preferences::resetInstance();
    }

    // A plain meadow without props: the player at (1000, 900) facing the viewer.
    static Json meadow(const std::string& name = "Meadow") {
        return Json{{"name", name}, {"worldSize", {{"w", 2000}, {"h", 1400}}}, {"spawn", {{"x", 1000}, {"y", 900}}}};
    }
    void writeZone(const std::string& id, const Json& zone) {
        assets.write(std::string("assets/world_maps/") + id + ".json", zone.dump());
    }
    void writePerson(const std::string& id, const Json& person) {
        assets.write(std::string("assets/npcs/") + id + ".json", person.dump());
    }
    // A meadow with a prop of w × h that turns through the four frames of a 64 × 32 sheet, frameMs
    // each, the sheet written to the assets as name.png; with a tree beside it where asked.
    Json spriteMeadow(const QImage& sheet, const std::string& name, int w, int h, int frameMs, bool tree) {
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        EXPECT_TRUE(sheet.save(&buffer, "PNG"));
        const std::string path = "assets/world/sprites/" + name + ".png";
        assets.write(path, png.toStdString());
        Json zone = meadow();
        zone["props"] = Json::array();
        if (tree) {
            zone["props"].push_back({{"x", 900}, {"y", 700}, {"kind", "tree"}, {"w", 80}});
        }
        zone["props"].push_back(
            {{"x", 1080},
             {"y", 800},
             {"kind", "banner"},
             {"w", w},
             {"h", h},
             {"sprite", {{"sheet", path}, {"frames", 4}, {"cols", 4}, {"frameMs", frameMs}, {"loop", true}}}});
        return zone;
    }
    // A meadow with a tree and a banner of four frames of frameMs each in its own colour.
    Json bannerMeadow(int frameMs) {
        QImage sheet(64, 32, QImage::Format_ARGB32);
        const QRgb colours[] = {0xFFD03030, 0xFF30D030, 0xFF3030D0, 0xFFD0D030};
        for (int frame = 0; frame < 4; ++frame) {
            for (int y = 0; y < 32; ++y) {
                for (int x = 0; x < 16; ++x) {
                    sheet.setPixel(frame * 16 + x, y, colours[frame]);
                }
            }
        }
        return spriteMeadow(sheet, "still_banner", 32, 64, frameMs, true);
    }
    // A meadow with a lamp of four frames of frameMs each, alike but for a 4 × 4 flame in the top
    // left corner of each 16 × 32 frame.
    Json lampMeadow(int frameMs) {
        QImage sheet(64, 32, QImage::Format_ARGB32);
        sheet.fill(QColor(0xFF404048));
        const QRgb flames[] = {0xFFFFB040, 0xFFFFD060, 0xFFFF9020, 0xFFFFF0A0};
        for (int frame = 0; frame < 4; ++frame) {
            for (int y = 0; y < 4; ++y) {
                for (int x = 0; x < 4; ++x) {
                    sheet.setPixel(frame * 16 + x, y, flames[frame]);
                }
            }
        }
        return spriteMeadow(sheet, "still_lamp", 48, 96, frameMs, false);
    }

    // The map pushed over a first page in a shown, active window, up to its first frame.
    void open(QSize size = {1280, 720}) {
        navigator = std::make_unique<Navigator>();
        navigator->resize(size);
        navigator->push(new QWidget, "/main-menu");
        WorldMapTestScreen::Options options;
        options.timers = &clock;
        options.beforeStart = [this](WorldMapTestScreenState& hub) {
            hub.playSpot = [this](const std::string& spot) { spots.push_back(spot); };
            if (soulUp) {
                hub.soulOverlayActive = [this] { return *soulUp; };
            }
        };
        screen = new WorldMapTestScreen(options);
        navigator->push(screen, WorldMapTestScreen::kRouteName);
        navigator->show();
        navigator->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(navigator.get()));
        for (int i = 0; i < 400 && !screen->isTicking(); ++i) {
            QCoreApplication::processEvents();
            clock.advance(1);
        }
        ASSERT_TRUE(screen->isTicking());
        // The people load after the zone shows.
        for (int i = 0; i < 20; ++i) {
            QCoreApplication::processEvents();
        }
    }
    WorldMapTestScreenState& hub() { return screen->hub(); }
    // One frame of the ticker (every 10 ms on the test's clock).
    void frames(int count) {
        for (int i = 0; i < count; ++i) {
            clock.advance(10);
        }
    }
    void press(int key) { QTest::keyPress(navigator.get(), static_cast<Qt::Key>(key)); }
    // A press and its release.
    void click(int key) { QTest::keyClick(navigator.get(), static_cast<Qt::Key>(key)); }
    void release(int key) { QTest::keyRelease(navigator.get(), static_cast<Qt::Key>(key)); }
    // A click at a point of the map view, through the window as a pointer's would be.
    void clickView(QPointF at) {
        const QPoint inWindow = screen->worldView()->mapTo(navigator.get(), at.toPoint());
        QTest::mouseClick(navigator->windowHandle(), Qt::LeftButton, {}, inWindow);
    }
    // Where a world point is drawn now.
    QPointF onScreen(QPointF world) { return computeGroundCam(hub()._viewSize, hub()._scene.position).toScreen(world); }
    std::shared_ptr<Npc> person(const std::string& name) {
        for (const auto& npc : hub()._npcs) {
            if (npc->name == name) {
                return npc;
            }
        }
        return nullptr;
    }

    test::TempDatabase database;
    test::TempAssetRoot assets;
    std::unique_ptr<Navigator> navigator;
    WorldMapTestScreen* screen = nullptr;
    std::vector<std::string> spots;
    std::shared_ptr<bool> soulUp;
};

TEST_F(WorldMapScreenTest, TheRouteOpensTheMapWhichLoadsTheBuiltInZoneBehindASpinner) {
    navigator = std::make_unique<Navigator>();
    navigator->setRoutes(MyApp::routeTable());
    navigator->resize(1280, 720);
    navigator->show();
    ASSERT_TRUE(navigator->pushNamed("/world-map-test"));
    auto* page = qobject_cast<WorldMapTestScreen*>(navigator->currentPage());
    ASSERT_NE(page, nullptr);
    // Nothing is loaded yet: the black page with its spinner.
    EXPECT_TRUE(page->loadingPage()->isVisible());
    EXPECT_FALSE(page->worldView()->isVisible());
    for (int i = 0; i < 400 && !page->isTicking(); ++i) {
        QCoreApplication::processEvents();
        clock.advance(1);
    }
    ASSERT_TRUE(page->isTicking());
    ASSERT_TRUE(page->hub()._zone);
    EXPECT_EQ(page->hub()._zone->name, "Test Grove");
    EXPECT_FALSE(page->loadingPage()->isVisible());
    EXPECT_TRUE(page->worldView()->isVisible());
    EXPECT_EQ(page->hub()._scene.position, QPointF(1000, 900));
    EXPECT_EQ(page->hub()._dust.size(), 60u);
    // The layer lies on the world view, above the page's own controls, the modal panels above it.
    EXPECT_EQ(page->overlays()->parentWidget(), page->worldView());
    const QObjectList& onView = page->worldView()->children();
    EXPECT_GT(onView.indexOf(page->overlays()), onView.indexOf(page->hint()));
    EXPECT_GT(onView.indexOf(page->overlays()), onView.indexOf(page->collisionButton()));
    EXPECT_EQ(onView.last(), page->modalPanels());
}

TEST_F(WorldMapScreenTest, TheFirstTwoFramesMoveNothingThenAHeldKeyWalks) {
    writeZone("meadow", meadow());
    open();
    const QPointF start = hub()._scene.position;
    // Held before the first frame: that frame sees zero, the next one a previous time of zero.
    press(Qt::Key_Right);
    frames(1);
    EXPECT_EQ(hub()._scene.position, start);
    frames(1);
    EXPECT_EQ(hub()._scene.position, start);
    frames(1);
    EXPECT_NEAR(hub()._scene.position.x() - start.x(), 230 * 0.010, 1e-6);
    EXPECT_EQ(hub()._scene.facing, QPointF(1, 0));
    // A repeat is taken and changes nothing; the release stops the walk.
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier, QString(), true);
    EXPECT_TRUE(QApplication::sendEvent(navigator.get(), &repeat));
    EXPECT_TRUE(hub()._held(Qt::Key_Right));
    release(Qt::Key_Right);
    EXPECT_FALSE(hub()._held(Qt::Key_Right));
    const QPointF stopped = hub()._scene.position;
    frames(3);
    EXPECT_EQ(hub()._scene.position, stopped);
}

TEST_F(WorldMapScreenTest, KeysSteerByDirectionAndOppositeKeysCancelWithoutStoppingATapPath) {
    writeZone("meadow", meadow());
    open();
    frames(2);
    struct Case {
        const char* name;
        std::vector<int> keys;
        QPointF direction;
    };
    const double diagonal = 1 / std::sqrt(2.0);
    const std::vector<Case> cases = {
        {"up by arrow", {Qt::Key_Up}, {0, -1}},
        {"up by W", {Qt::Key_W}, {0, -1}},
        {"W and Up count once", {Qt::Key_W, Qt::Key_Up}, {0, -1}},
        {"down by S", {Qt::Key_S}, {0, 1}},
        {"left by A", {Qt::Key_A}, {-1, 0}},
        {"right and down", {Qt::Key_D, Qt::Key_Down}, {diagonal, diagonal}},
    };
    for (const Case& c : cases) {
        for (int key : c.keys) {
            press(key);
        }
        const QPointF before = hub()._scene.position;
        frames(1);
        const QPointF moved = hub()._scene.position - before;
        EXPECT_NEAR(moved.x(), c.direction.x() * 2.3, 1e-6) << c.name;
        EXPECT_NEAR(moved.y(), c.direction.y() * 2.3, 1e-6) << c.name;
        for (int key : c.keys) {
            release(key);
        }
    }
    // A tap path, then Left and Right together: they cancel, and the path is walked on.
    clickView(onScreen(hub()._scene.position + QPointF(0, -200)));
    ASSERT_FALSE(hub()._scene.path.empty());
    press(Qt::Key_Left);
    press(Qt::Key_Right);
    const QPointF before = hub()._scene.position;
    frames(1);
    EXPECT_NEAR(hub()._scene.position.x(), before.x(), 1e-6);
    EXPECT_LT(hub()._scene.position.y(), before.y());
    EXPECT_FALSE(hub()._scene.path.empty());
}

TEST_F(WorldMapScreenTest, AClickNearAThingWalksToItsSideAndUsesItOnArrival) {
    Json zone = meadow();
    zone["interactables"] = Json::array({{{"x", 1000},
                                          {"y", 600},
                                          {"r", 40},
                                          {"label", "Read"},
                                          {"dialogue", Json::array({{{"text", "North road."}}})}}});
    writeZone("meadow", zone);
    open();
    frames(2);
    // 30 units beside the sign lies within its reach + 36.
    clickView(onScreen(QPointF(1030, 600)));
    ASSERT_TRUE(hub()._pendingTarget);
    ASSERT_TRUE(hub()._scene.pathTarget);
    // The approach point: reach + 24 from the sign, on the side the player stands (below it).
    EXPECT_NEAR(hub()._scene.pathTarget->x(), 1000, 1e-6);
    EXPECT_NEAR(hub()._scene.pathTarget->y(), 600 + 64, 1e-6);
    // 236 units at 2.3 a frame.
    for (int i = 0; i < 150 && hub()._beats.empty(); ++i) {
        frames(1);
    }
    EXPECT_FALSE(hub()._pendingTarget);
    ASSERT_EQ(hub()._beats.size(), 1u);
    EXPECT_EQ(hub()._currentBeat()->text, "North road.");
    EXPECT_EQ(spots, std::vector<std::string>{"selection_confirm"});
    EXPECT_EQ(hub()._scene.facing, QPointF(0, -1));
    // The dialogue holds the player: keys are the dialogue box's.
    press(Qt::Key_Up);
    EXPECT_FALSE(hub()._held(Qt::Key_Up));
}

TEST_F(WorldMapScreenTest, AMovementKeyDropsThePathAndThePersonWaitingWalksOn) {
    writeZone("meadow", meadow());
    writePerson("walker", {{"name", "Walker"},
                           {"zone", "meadow"},
                           {"x", 1000},
                           {"y", 400},
                           {"dialogue", Json::array({{{"text", "Hello."}}})},
                           {"path", Json::array({{{"x", 1000}, {"y", 400}}, {{"x", 1400}, {"y", 400}}})}});
    open();
    frames(2);
    std::shared_ptr<Npc> walker = person("Walker");
    ASSERT_TRUE(walker);
    clickView(onScreen(walker->pos));
    EXPECT_EQ(hub()._pendingTarget, walker);
    EXPECT_TRUE(walker->talking);
    const QPointF waiting = walker->pos;
    frames(5);
    EXPECT_EQ(walker->pos, waiting);
    press(Qt::Key_Down);
    frames(1);
    EXPECT_TRUE(hub()._scene.path.empty());
    EXPECT_FALSE(hub()._scene.pathTarget);
    EXPECT_FALSE(hub()._pendingTarget);
    EXPECT_FALSE(walker->talking);
    release(Qt::Key_Down);
    frames(5);
    EXPECT_NE(walker->pos, waiting);
}

TEST_F(WorldMapScreenTest, ASecondTappedThingReplacesThePendingOneAndReleasesTheFirstPerson) {
    writeZone("meadow", meadow());
    for (const auto& [id, x] : std::vector<std::pair<std::string, int>>{{"ana", 700}, {"bo", 1300}}) {
        writePerson(id, {{"name", id},
                         {"zone", "meadow"},
                         {"x", x},
                         {"y", 300},
                         {"dialogue", Json::array({{{"text", "Hi."}}})},
                         {"path", Json::array({{{"x", x}, {"y", 300}}, {{"x", x}, {"y", 200}}})}});
    }
    open();
    frames(2);
    std::shared_ptr<Npc> ana = person("ana");
    std::shared_ptr<Npc> bo = person("bo");
    ASSERT_TRUE(ana && bo);
    clickView(onScreen(ana->pos));
    EXPECT_EQ(hub()._pendingTarget, ana);
    clickView(onScreen(bo->pos));
    EXPECT_EQ(hub()._pendingTarget, bo);
    EXPECT_FALSE(ana->talking);
    EXPECT_TRUE(bo->talking);
    // A tap on open ground forgets the pending one as well.
    clickView(onScreen(hub()._scene.position + QPointF(100, 0)));
    EXPECT_FALSE(hub()._pendingTarget);
    EXPECT_FALSE(bo->talking);
}

TEST_F(WorldMapScreenTest, WhatThePlayerFacesDependsOnDirectionReachAndOrder) {
    struct Case {
        const char* name;
        QPointF facing;
        std::vector<QPointF> objects;
        bool withPerson;
        // Index of the faced object, -2 the person, -1 none.
        int faced;
    };
    const std::vector<Case> cases = {
        {"ahead within reach", {0, 1}, {{1000, 930}}, false, 0},
        {"straight behind", {0, 1}, {{1000, 870}}, false, -1},
        {"behind but within a unit", {0, 1}, {{1000, 899.5}}, false, 0},
        {"beyond reach + 64", {0, 1}, {{1000, 900 + 44 + 65}}, false, -1},
        {"the nearer of two", {0, 1}, {{1000, 990}, {1000, 950}}, false, 1},
        {"an object before a person at the same distance", {0, 1}, {{1000, 930}}, true, 0},
        {"the person alone", {0, 1}, {}, true, -2},
    };
    writeZone("meadow", meadow());
    open();
    for (const Case& c : cases) {
        Json zone = meadow();
        zone["interactables"] = Json::array();
        for (const QPointF& at : c.objects) {
            zone["interactables"].push_back({{"x", at.x()}, {"y", at.y()}});
        }
        hub()._zone = std::make_shared<const Zone>(Zone::fromJson(zone, {}));
        hub()._npcs.clear();
        if (c.withPerson) {
            auto npc = std::make_shared<Npc>();
            npc->pos = QPointF(1000, 930);
            hub()._npcs.push_back(npc);
        }
        hub()._scene.position = QPointF(1000, 900);
        hub()._scene.facing = c.facing;
        const auto faced = hub()._facingInteractable(*hub()._zone);
        if (c.faced == -1) {
            EXPECT_FALSE(faced) << c.name;
        } else if (c.faced == -2) {
            EXPECT_EQ(faced, hub()._npcs.front()) << c.name;
        } else {
            EXPECT_EQ(faced, hub()._zone->interactables[static_cast<size_t>(c.faced)]) << c.name;
        }
    }
}

TEST_F(WorldMapScreenTest, UsingAThingWithNothingToSayDoesNothingAndSpaceUsesTheFacedThing) {
    Json zone = meadow();
    zone["interactables"] = Json::array({{{"x", 1000}, {"y", 930}, {"label", "Look"}},
                                         {{"x", 1300}, {"y", 930}, {"dialogue", Json::array({{{"text", "Moss."}}})}}});
    writeZone("meadow", zone);
    open();
    frames(3);
    // Facing the viewer, the first thing lies ahead: the prompt names it.
    ASSERT_EQ(hub()._nearby, hub()._zone->interactables[0]);
    EXPECT_TRUE(screen->overlays()->prompt()->isVisible());
    EXPECT_EQ(screen->overlays()->prompt()->text(), QStringLiteral("Space / tap — Look"));
    click(Qt::Key_Space);
    EXPECT_TRUE(hub()._beats.empty());
    EXPECT_TRUE(spots.empty());
    // Its neighbour speaks.
    hub()._scene.position = QPointF(1300, 900);
    frames(1);
    click(Qt::Key_Space);
    ASSERT_EQ(hub()._beats.size(), 1u);
    EXPECT_EQ(spots, std::vector<std::string>{"selection_confirm"});
}

TEST_F(WorldMapScreenTest, EscapeAndTheOverlayKeys) {
    writeZone("meadow", meadow());
    open();
    frames(2);
    // Nothing open: Escape opens the menu, and the map stays.
    click(Qt::Key_Escape);
    EXPECT_TRUE(hub()._showMenu);
    EXPECT_EQ(navigator->currentPage(), screen);
    click(Qt::Key_Escape);
    EXPECT_FALSE(hub()._showMenu);
    click(Qt::Key_I);
    EXPECT_TRUE(hub()._showInventory);
    // While an overlay is open, movement keys are not held.
    press(Qt::Key_W);
    EXPECT_FALSE(hub()._held(Qt::Key_W));
    click(Qt::Key_Escape);
    EXPECT_FALSE(hub()._showInventory);
    click(Qt::Key_M);
    EXPECT_TRUE(hub()._showMenu);
    click(Qt::Key_Escape);
    // The shop keeps open on Escape; the map is not left either.
    hub()._shop = std::vector<ShopEntry>{ShopEntry{"item", "herb", 3}};
    click(Qt::Key_Escape);
    EXPECT_TRUE(hub()._shop);
    EXPECT_FALSE(hub()._showMenu);
    EXPECT_EQ(navigator->currentPage(), screen);
    EXPECT_EQ(navigator->routeNames().size(), 2u);
}

TEST_F(WorldMapScreenTest, EscapeGoesOnToTheOpenPanelAndNoWindowShortcutSeesIt) {
    writeZone("meadow", meadow());
    open();
    frames(2);
    int shortcutFired = 0;
    auto* shortcut = new QShortcut(QKeySequence(Qt::Key_Escape), navigator.get());
    QObject::connect(shortcut, &QShortcut::activated, [&] { ++shortcutFired; });
    // A panel over the map that closes itself on Escape (as the card preview does) gets the key.
    hub()._previewCard = std::make_shared<const CardModel>();
    auto* panel = new ScreenTestKeyPanel(screen->worldView());
    panel->setGeometry(100, 100, 200, 200);
    panel->show();
    panel->setFocus();
    QTest::keyClick(panel, Qt::Key_Escape);
    EXPECT_EQ(panel->keys, std::vector<int>{Qt::Key_Escape});
    EXPECT_EQ(shortcutFired, 0);
    EXPECT_EQ(navigator->currentPage(), screen);
    // With nothing open the map's own menu takes it; the shortcut still sees nothing.
    hub()._previewCard = nullptr;
    QTest::keyClick(panel, Qt::Key_Escape);
    EXPECT_TRUE(hub()._showMenu);
    EXPECT_EQ(panel->keys.size(), 1u);
    EXPECT_EQ(shortcutFired, 0);
    delete panel;
}

TEST_F(WorldMapScreenTest, WithOneZoneTheBracketsDoNothingAndWithTwoTheyCycle) {
    writeZone("meadow", meadow("Meadow"));
    open();
    frames(2);
    EXPECT_FALSE(screen->zoneButton()->isVisible());
    EXPECT_EQ(screen->hint()->text(), QStringLiteral("Tap to move · WASD/Arrows · Meadow"));
    click(Qt::Key_BracketRight);
    click(Qt::Key_BracketLeft);
    frames(2);
    EXPECT_EQ(hub()._zoneIndex, 0);
    EXPECT_EQ(hub()._zone->name, "Meadow");

    navigator.reset();
    Json second = meadow("Dunes");
    second["spawn"] = {{"x", 400}, {"y", 500}};
    second["order"] = 2;
    Json first = meadow("Meadow");
    first["order"] = 1;
    writeZone("meadow", first);
    writeZone("dunes", second);
    open();
    frames(2);
    ASSERT_EQ(hub()._zoneIds.size(), 2u);
    EXPECT_TRUE(screen->zoneButton()->isVisible());
    EXPECT_EQ(screen->zoneButton()->text(), QStringLiteral("Zone 1/2"));
    EXPECT_EQ(screen->zoneButton()->accessibleName(), QStringLiteral("Zone 1/2"));
    EXPECT_EQ(screen->hint()->text(), QStringLiteral("Tap to move · WASD/Arrows · [ ] swap zone · Meadow"));
    click(Qt::Key_BracketRight);
    frames(2);
    EXPECT_EQ(hub()._zone->name, "Dunes");
    EXPECT_EQ(hub()._scene.position, QPointF(400, 500));
    EXPECT_EQ(screen->zoneButton()->text(), QStringLiteral("Zone 2/2"));
    click(Qt::Key_BracketLeft);
    frames(2);
    EXPECT_EQ(hub()._zone->name, "Meadow");
    QTest::mouseClick(screen->zoneButton(), Qt::LeftButton);
    frames(2);
    EXPECT_EQ(hub()._zone->name, "Dunes");
    EXPECT_EQ(hub()._zoneIndex, 1);
}

TEST_F(WorldMapScreenTest, TheCornerControls) {
    writeZone("meadow", meadow());
    open();
    frames(2);
    EXPECT_EQ(screen->backButton()->accessibleName(), QStringLiteral("Back"));
    EXPECT_EQ(screen->collisionButton()->accessibleName(), QStringLiteral("Collision"));
    EXPECT_EQ(screen->backButton()->geometry().topLeft(), QPoint(8, 8));
    EXPECT_EQ(screen->collisionButton()->geometry().right(), screen->worldView()->width() - 8 - 1);
    EXPECT_EQ(screen->hint()->geometry().bottom(), screen->worldView()->height() - 10 - 1);
    EXPECT_EQ(hub()._viewSize, QSizeF(1280, 720));
    QTest::mouseClick(screen->collisionButton(), Qt::LeftButton);
    EXPECT_TRUE(hub()._showCollision);
    EXPECT_EQ(screen->collisionButton()->fill(), QColor::fromRgba(WorldMapTestScreen::kCollisionOnFill));
    QTest::mouseClick(screen->collisionButton(), Qt::LeftButton);
    EXPECT_FALSE(hub()._showCollision);
    // The back arrow leaves the map.
    QTest::mouseClick(screen->backButton(), Qt::LeftButton);
    EXPECT_EQ(navigator->currentRouteName(), "/main-menu");
}

// A stalled frame of half a second is 115 units of walk: made in one step it would land beyond a
// wall 12 units thick.
TEST_F(WorldMapScreenTest, AStalledFrameDoesNotCarryThePlayerThroughAThinWall) {
    Json zone = meadow();
    zone["colliders"] = Json::array({Json::array({{1040, 700}, {1052, 700}, {1052, 1100}, {1040, 1100}})});
    writeZone("meadow", zone);
    open();
    ASSERT_TRUE(hub()._zone->collision->isBlocked(QPointF(1043, 900)));
    ASSERT_FALSE(hub()._zone->collision->isBlocked(QPointF(1038, 900)));
    ASSERT_FALSE(hub()._zone->collision->isBlocked(QPointF(1115, 900)));
    press(Qt::Key_Right);
    hub()._lastTick = std::chrono::microseconds(1'000'000);
    hub()._onTick(std::chrono::microseconds(1'500'000));
    EXPECT_GT(hub()._scene.position.x(), 1020);
    EXPECT_LT(hub()._scene.position.x(), 1040);
}

// A tap path's leg is tested at samples, and the slides of the walk move the player off it: a
// post as thin as a lamp can then stand right ahead, with both axis slides blocked as well. The
// walk goes round it to the path's end instead of standing on its path for ever.
TEST_F(WorldMapScreenTest, ATapWalkWedgedAgainstAThinPostGoesRoundItToThePathsEnd) {
    assets.write("assets/objects/post.json", Json{{"id", "post"}, {"w", 32}, {"h", 130}, {"blocks", true}}.dump());
    Json zone = meadow();
    zone["objects"] = Json::array({Json{{"type", "post"}, {"x", 1060}, {"y", 900}}});
    writeZone("meadow", zone);
    open();
    const CollisionModel& model = *hub()._zone->collision;
    const QPointF start(1051.6, 912.2);
    const QPointF end(1424.5, 765.6);
    ASSERT_FALSE(model.isBlocked(start));
    ASSERT_TRUE(model.isBlocked(QPointF(1060, 900)));
    // Ahead and along either axis the next step of the walk lands inside the post.
    const QPointF step = (end - start) / std::hypot(end.x() - start.x(), end.y() - start.y()) * 230.0 / 60.0;
    ASSERT_TRUE(model.isBlocked(start + step));
    ASSERT_TRUE(model.isBlocked(start + QPointF(step.x(), 0)));
    ASSERT_TRUE(model.isBlocked(start + QPointF(0, step.y())));

    hub()._scene.position = start;
    hub()._scene.path = {end};
    hub()._scene.pathTarget = end;
    for (int i = 0; i < 300 && !hub()._scene.path.empty(); ++i) {
        frames(1);
        ASSERT_FALSE(model.isBlocked(hub()._scene.position)) << "frame " << i;
    }
    EXPECT_TRUE(hub()._scene.path.empty());
    EXPECT_EQ(hub()._scene.position, end);
}

TEST_F(WorldMapScreenTest, ASlideOfLessThanATenthOfTheStepTurnsAsideInsteadOfFreezing) {
    // A round post the walk meets on its rim, the leg running west almost straight: the step and
    // its x part land inside the post, and its y part alone moves next to nothing.
    const CollisionModel model(WorldGrid::empty(QSizeF(2000, 1400)), {}, {CollisionCircle{QPointF(1300, 920), 18}});
    const QPointF at(1317.4, 925);
    const QPointF step(-230.0 / 60.0, 1e-7);
    ASSERT_FALSE(model.isBlocked(at));
    ASSERT_TRUE(model.isBlocked(at + step));
    ASSERT_TRUE(model.isBlocked(at + QPointF(step.x(), 0)));
    ASSERT_NE(slideMove(model, QSizeF(2000, 1400), at, step), at);

    const QPointF moved = WorldMapTestScreenState::_stepAround(model, QSizeF(2000, 1400), at, step);
    const double length = std::hypot(moved.x() - at.x(), moved.y() - at.y());
    EXPECT_GE(length, 0.1 * std::hypot(step.x(), step.y())) << "the step turned aside";
    EXPECT_FALSE(model.isBlocked(moved));

    // Heading straight into a wide post, neither axis slide moves: the walk turns aside and goes on.
    const CollisionModel boxed(WorldGrid::empty(QSizeF(2000, 1400)), {}, {CollisionCircle{QPointF(1000, 900), 40}});
    QPointF position(1000, 941);
    QPointF facing(0, 1);
    WorldMapTestScreenState::TapWalkProgress progress;
    std::vector<QPointF> path{QPointF(1000, 700)};
    Zone zone;
    zone.worldSize = QSizeF(2000, 1400);
    zone.collision = std::make_shared<const CollisionModel>(boxed);
    ASSERT_FALSE(boxed.isBlocked(position));
    EXPECT_TRUE(WorldMapTestScreenState::_walkAlong(zone, position, facing, path, 230.0 / 60.0, progress));
    EXPECT_NE(position, QPointF(1000, 941));
    EXPECT_FALSE(boxed.isBlocked(position));
    EXPECT_EQ(path.size(), 1u);
}

TEST_F(WorldMapScreenTest, ATapOnAPersonsBodyWalksToThemAndTheyWaitToTalk) {
    writeZone("meadow", meadow());
    writePerson("walker", {{"name", "Walker"},
                           {"zone", "meadow"},
                           {"x", 1000},
                           {"y", 500},
                           {"dialogue", Json::array({{{"text", "Hello."}}})},
                           {"path", Json::array({{{"x", 1000}, {"y", 500}}, {{"x", 1400}, {"y", 500}}})}});
    open();
    frames(2);
    std::shared_ptr<Npc> walker = person("Walker");
    ASSERT_TRUE(walker);
    // The middle of the figure, well above its feet: the ground under it lies far behind.
    const GroundCam cam = computeGroundCam(hub()._viewSize, hub()._scene.position);
    const double scale = GroundCam::kFocal / cam.depthAt(walker->pos.y());
    const QPointF body = onScreen(walker->pos) - QPointF(0, 0.6 * WorldMapTestScreenState::kPersonFigureHeight * scale);
    const QPointF ground = cam.toWorld(body, hub()._zone->worldSize);
    ASSERT_GT(std::hypot(ground.x() - walker->pos.x(), ground.y() - walker->pos.y()),
              Npc::kInteractR + WorldMapTestScreenState::kTapSlack);
    clickView(body);
    EXPECT_EQ(hub()._pendingTarget, walker);
    EXPECT_TRUE(walker->talking);
    const QPointF waiting = walker->pos;
    for (int i = 0; i < 400 && hub()._beats.empty(); ++i) {
        frames(1);
        ASSERT_EQ(walker->pos, waiting) << "the person waits for the player";
    }
    ASSERT_EQ(hub()._beats.size(), 1u);
    EXPECT_EQ(hub()._currentBeat()->text, "Hello.");
}

TEST_F(WorldMapScreenTest, TheQuickClickAfterTheClickThatClosedADialogueIsNoWalk) {
    writeZone("meadow", meadow());
    open();
    frames(2);
    QWidget* view = screen->worldView();
    const QPointF ground = onScreen(QPointF(1000, 700));
    auto send = [&](QEvent::Type type, quint64 timestamp) {
        QMouseEvent event(type, ground, view->mapToGlobal(ground), Qt::LeftButton,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        event.setTimestamp(timestamp);
        QApplication::sendEvent(view, &event);
    };
    // The first click of the pair closed a dialogue over the map: the view saw neither its press
    // nor its release, so the second press, which Qt makes a double click, is no tap.
    send(QEvent::MouseButtonDblClick, 1000);
    send(QEvent::MouseButtonRelease, 1010);
    EXPECT_FALSE(hub()._scene.pathTarget);
    EXPECT_TRUE(hub()._scene.path.empty());

    // Two quick clicks both on the map are two taps.
    send(QEvent::MouseButtonPress, 5000);
    send(QEvent::MouseButtonRelease, 5050);
    ASSERT_TRUE(hub()._scene.pathTarget);
    hub()._scene.path.clear();
    hub()._scene.pathTarget.reset();
    send(QEvent::MouseButtonDblClick, 5100);
    send(QEvent::MouseButtonRelease, 5150);
    EXPECT_TRUE(hub()._scene.pathTarget);
}

TEST_F(WorldMapScreenTest, KeysOfAPagePushedOverTheMapStayWithThatPage) {
    writeZone("meadow", meadow());
    open();
    frames(2);
    press(Qt::Key_D);
    EXPECT_TRUE(hub()._held(Qt::Key_D));
    // The story deck builder over the map: its name field takes the letters.
    detach(hub()._openDeckBuilder(), "test");
    for (int i = 0; i < 50 && navigator->currentPage() == screen; ++i) {
        QCoreApplication::processEvents();
        clock.advance(1);
    }
    ASSERT_EQ(navigator->currentRouteName(), StoryDeckBuilderScreen::kRouteName);
    EXPECT_FALSE(hub()._held(Qt::Key_D));
    auto* name = navigator->currentPage()->findChild<QLineEdit*>();
    ASSERT_NE(name, nullptr);
    name->setFocus();
    const QPointF hidden = hub()._scene.position;
    QTest::keyClicks(name, "wasd");
    QTest::keyClick(name, Qt::Key_I);
    QTest::keyClick(name, Qt::Key_BracketRight);
    EXPECT_TRUE(name->text().startsWith("wasd")) << name->text().toStdString();
    EXPECT_FALSE(hub()._showInventory);
    frames(3);
    EXPECT_EQ(hub()._scene.position, hidden);
}

TEST_F(WorldMapScreenTest, AKeyHeldWhenTheWindowLosesFocusIsLetGo) {
    writeZone("meadow", meadow());
    open();
    frames(2);
    press(Qt::Key_Left);
    frames(1);
    QWidget other;
    other.resize(200, 200);
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    EXPECT_FALSE(hub()._held(Qt::Key_Left));
    const QPointF at = hub()._scene.position;
    frames(3);
    EXPECT_EQ(hub()._scene.position, at);
    // Keys sent to the inactive window are not the map's.
    press(Qt::Key_Left);
    EXPECT_FALSE(hub()._held(Qt::Key_Left));
}

TEST_F(WorldMapScreenTest, TheSoulOverlayKeepsTheKeys) {
    soulUp = std::make_shared<bool>(false);
    writeZone("meadow", meadow());
    open();
    frames(2);
    press(Qt::Key_Right);
    *soulUp = true;
    const QPointF at = hub()._scene.position;
    frames(3);
    EXPECT_EQ(hub()._scene.position, at);
    click(Qt::Key_I);
    EXPECT_FALSE(hub()._showInventory);
    EXPECT_TRUE(hub()._heldKeys.empty());
}

TEST_F(WorldMapScreenTest, LeavingTheMapSavesAtOnce) {
    Preferences::instance().setBool(WorldSaveService::kPersistKey, true);
    writeZone("meadow", meadow());
    open();
    for (int i = 0; i < 100 && hub()._cardPool.empty(); ++i) {
        QCoreApplication::processEvents();
        clock.advance(1);
    }
    ASSERT_TRUE(hub()._persist());
    hub()._world.flags.insert("met_the_elder");
    navigator->pop();
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (int i = 0; i < 20; ++i) {
        QCoreApplication::processEvents();
    }
    const std::optional<std::string> saved = Preferences::instance().getString(WorldSaveService::kSaveKey);
    ASSERT_TRUE(saved);
    EXPECT_NE(saved->find("met_the_elder"), std::string::npos);
}

// ---- Pictures

QColor screenTestPixel(const QImage& image, int x, int y) { return image.pixelColor(x, y); }

TEST_F(WorldMapScreenTest, PictureOfTheBuiltInZone) {
    open();
    frames(3);
    const QImage shot = test::renderWidget(*screen);
    test::saveShot(shot, "world_map_screen_test_grove");
    ASSERT_EQ(shot.size(), QSize(1280, 720));
    // Sky above the horizon (at 30 % of the height): blue over red.
    const QColor sky = screenTestPixel(shot, 640, 40);
    EXPECT_GT(sky.blue(), sky.red()) << sky.name().toStdString();
    // A band of the built-in zone just above the horizon: its own colours, not the sky's.
    const int bandPixels = test::countPixels(shot, QRect(0, 150, 1280, 66), [](QColor c) {
        return std::abs(c.red() - 0x7A) < 40 && std::abs(c.green() - 0xA8) < 40 && std::abs(c.blue() - 0x6A) < 40;
    });
    EXPECT_GT(bandPixels, 200);
    // A tree's crown on the left: green above its trunk.
    const int crown = test::countPixels(shot, QRect(300, 250, 130, 190),
                                        [](QColor c) { return c.green() > c.red() + 15 && c.green() > c.blue() + 15; });
    EXPECT_GT(crown, 300);
    // The player's blue at the focus.
    const int player = test::countPixels(shot, QRect(600, 360, 80, 110), [](QColor c) {
        return c.blue() > 150 && c.blue() > c.red() + 60 && c.blue() > c.green() + 30;
    });
    EXPECT_GT(player, 200);
    // The hint's dark box at the bottom centre.
    const QRect hint = screen->hint()->geometry();
    const QColor box = screenTestPixel(shot, hint.left() + 6, hint.center().y());
    EXPECT_LT(box.lightness(), 80);
    EXPECT_FALSE(screen->zoneButton()->isVisible());
}

TEST_F(WorldMapScreenTest, PictureOfTwoZonesWithTheCollisionOverlay) {
    Json first = meadow("Meadow");
    first["order"] = 1;
    first["props"] = Json::array({{{"x", 900}, {"y", 700}, {"kind", "tree"}, {"w", 80}},
                                  {{"x", 1150}, {"y", 760}, {"kind", "stone"}, {"w", 60}}});
    Json second = meadow("Dunes");
    second["order"] = 2;
    writeZone("meadow", first);
    writeZone("dunes", second);
    open();
    QTest::mouseClick(screen->collisionButton(), Qt::LeftButton);
    frames(3);
    const QImage shot = test::renderWidget(*screen);
    test::saveShot(shot, "world_map_screen_two_zones_collision");
    // The zone button over the collision button, both at the right edge.
    EXPECT_TRUE(screen->zoneButton()->isVisible());
    EXPECT_LT(screen->zoneButton()->geometry().bottom(), screen->collisionButton()->geometry().top());
    // The collision button's red.
    const QRect on = screen->collisionButton()->geometry();
    const QColor fill = screenTestPixel(shot, on.left() + 4, on.center().y());
    EXPECT_GT(fill.red(), 180);
    EXPECT_LT(fill.green(), 120);
    // Red points of the overlay over the props' circles.
    const int red = test::countPixels(shot, QRect(0, 216, 1280, 504),
                                      [](QColor c) { return c.red() > 170 && c.green() < 110 && c.blue() < 110; });
    EXPECT_GT(red, 30);
}

// ---- Still frames

int64_t screenTestArea(const QRegion& region) {
    int64_t area = 0;
    for (const QRect& part : region) {
        area += static_cast<int64_t>(part.width()) * part.height();
    }
    return area;
}

// The whole frame of the view's inputs, drawn by a painter of its own.
QImage screenTestWholeFrame(const WorldMapView& view) {
    WorldMapPainter painter;
    painter.setInputs(view.frameInputs());
    QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter canvas(&image);
    painter.paint(canvas, QSizeF(view.size()));
    return image;
}

// The view drawn through all but its first pixel, as a frame of a still map draws over the scene
// it keeps; the first pixel is the whole frame's.
QImage screenTestPartFrame(WorldMapView& view) {
    QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    view.render(&image, QPoint(), QRegion(view.rect()) - QRegion(0, 0, 1, 1), {});
    image.setPixel(0, 0, screenTestWholeFrame(view).pixel(0, 0));
    return image;
}
TEST_F(WorldMapScreenTest, AStillMapRedrawsOnlyTheDustTheSpritesAndTheRipplesOverTheSceneItKeeps) {
    // A meadow with a tree, a banner of four frames of 200 ms each in its own colour, and a pond
    // in front of the player.
    Json zone = bannerMeadow(200);
    Json grid = Json::array();
    for (int row = 0; row < 28; ++row) {
        grid.push_back(row >= 19 && row <= 21 ? std::string(14, '0') + std::string(12, '~') + std::string(14, '0')
                                              : std::string(40, '0'));
    }
    zone["collision"] = {{"cellSize", 50}, {"grid", grid}};
    writeZone("meadow", zone);
    open();
    WorldMapView& mapView = *screen->worldView();
    QWidget* view = &mapView;
    test::PaintRegions paints;
    view->installEventFilter(&paints);
    const QRegion all(view->rect());

    // Nothing walks: after the frame that keeps the scene, each frame paints a small part of the
    // view, and that part drawn over the kept scene is the picture a whole frame draws. Over
    // 60 frames the banner turns three times and the ripples swell.
    int kept = 0;
    int64_t stillArea = 0;
    int stillFrames = 0;
    for (int i = 0; i < 60; ++i) {
        paints.regions.clear();
        frames(1);
        QCoreApplication::processEvents();
        if (!mapView.keepsScene()) {
            continue;
        }
        ++kept;
        for (const QRegion& region : paints.regions) {
            if (region != all) {
                stillArea += screenTestArea(region);
                ++stillFrames;
            }
        }
        if (i % 10 == 0) {
            const QImage part = screenTestPartFrame(mapView);
            const QImage whole = screenTestWholeFrame(mapView);
            std::optional<QPoint> differs;
            for (int y = 0; y < whole.height() && !differs; ++y) {
                for (int x = 0; x < whole.width() && !differs; ++x) {
                    if (part.pixel(x, y) != whole.pixel(x, y)) {
                        differs = QPoint(x, y);
                    }
                }
            }
            ASSERT_FALSE(differs) << "frame " << i << " at " << differs->x() << ", " << differs->y();
        }
    }
    EXPECT_GT(kept, 50);
    ASSERT_GT(stillFrames, 40);
    EXPECT_LT(stillArea / stillFrames, screenTestArea(all) / 20);
    test::saveShot(screenTestWholeFrame(mapView), "world_map_screen_still");

    // A step of the player draws the whole view again.
    paints.regions.clear();
    press(Qt::Key_Right);
    frames(1);
    release(Qt::Key_Right);
    QCoreApplication::processEvents();
    EXPECT_FALSE(mapView.keepsScene());
    ASSERT_FALSE(paints.regions.empty());
    EXPECT_EQ(paints.regions.back(), all);
    view->removeEventFilter(&paints);
}

// Without water or dust, a still map takes the banner's next pictures on paced frames only: the
// frames between paint nothing, and each paced frame shows the very picture a whole frame draws,
// so a picture shows at most a frame late.
TEST_F(WorldMapScreenTest, AStillMapTakesItsSpritesNextPicturesOnPacedFrames) {
    // Frames of 30 ms: the banner turns on paced frames and on the frames between alike.
    writeZone("meadow", bannerMeadow(30));
    open();
    hub()._dust.clear();
    WorldMapView& mapView = *screen->worldView();
    frames(3);
    QCoreApplication::processEvents();
    ASSERT_TRUE(mapView.keepsScene());
    test::PaintRegions paints;
    mapView.installEventFilter(&paints);
    const QRegion all(mapView.rect());
    int turnsOnPacedFrames = 0;
    int turnsBetween = 0;
    for (int i = 0; i < 60; ++i) {
        const double clockBefore = hub()._scene.clock;
        paints.regions.clear();
        frames(1);
        QCoreApplication::processEvents();
        ASSERT_TRUE(mapView.keepsScene()) << "frame " << i;
        const bool turned =
            std::lround(std::floor(hub()._scene.clock * 1000 / 30)) != std::lround(std::floor(clockBefore * 1000 / 30));
        if (!Ticker::instance().isPacedFrame()) {
            EXPECT_TRUE(paints.regions.empty()) << "frame " << i;
            turnsBetween += turned ? 1 : 0;
            continue;
        }
        turnsOnPacedFrames += turned ? 1 : 0;
        for (const QRegion& region : paints.regions) {
            EXPECT_NE(region, all) << "frame " << i;
        }
        // What the view shows over its kept scene, against a whole frame from the same inputs.
        // The part first: a repaint may take the inputs of the frame it shows.
        const QImage shown = screenTestPartFrame(mapView);
        ASSERT_EQ(shown, screenTestWholeFrame(mapView)) << "frame " << i;
    }
    EXPECT_GT(turnsOnPacedFrames, 3);
    EXPECT_GT(turnsBetween, 3);
    mapView.removeEventFilter(&paints);
}

// A sprite whose frames differ in a corner only: each turn repaints that corner of its box and not
// the rest of the picture, and the view then shows the very picture a whole frame draws.
TEST_F(WorldMapScreenTest, ASpritesTurnRepaintsOnlyThePartOfItsPictureThatChanged) {
    writeZone("meadow", lampMeadow(40));
    open();
    hub()._dust.clear();
    WorldMapView& mapView = *screen->worldView();
    frames(3);
    QCoreApplication::processEvents();
    ASSERT_TRUE(mapView.keepsScene());
    // The lamp's box as the painter draws it, the shadow and two pixels beside.
    const auto lampBox = [&] {
        const GroundCam cam = computeGroundCam(hub()._viewSize, hub()._scene.position);
        const double scale = std::clamp(GroundCam::kFocal / cam.depthAt(800), 0.0, 3.0);
        const QPointF foot = cam.toScreen(QPointF(1080, 800));
        return QRectF(foot.x() - 24 * scale, foot.y() - 96 * scale, 48 * scale, 96 * scale);
    };
    const QRectF body = lampBox();
    ASSERT_GT(body.width(), 20);
    test::PaintRegions paints;
    mapView.installEventFilter(&paints);
    const QRegion all(mapView.rect());
    int turns = 0;
    for (int i = 0; i < 40; ++i) {
        paints.regions.clear();
        frames(1);
        QCoreApplication::processEvents();
        ASSERT_TRUE(mapView.keepsScene()) << "frame " << i;
        if (paints.regions.empty()) {
            continue;
        }
        ++turns;
        QRegion painted;
        for (const QRegion& region : paints.regions) {
            painted += region;
        }
        // The flame is a quarter of the frame across and an eighth of it down, drawn three times
        // as large: its box with a pixel for the stretch's rounding on each side.
        const QRect flame =
            QRectF(body.left(), body.top(), body.width() / 4, body.height() / 8).adjusted(-1, -1, 1, 1).toAlignedRect();
        EXPECT_TRUE(painted.subtracted(QRegion(flame)).isEmpty())
            << "frame " << i << ": " << painted.boundingRect().width() << " x " << painted.boundingRect().height();
        // The part first: a repaint may take the inputs of the frame it shows.
        const QImage shown = screenTestPartFrame(mapView);
        ASSERT_EQ(shown, screenTestWholeFrame(mapView)) << "frame " << i;
    }
    // A turn every 40 ms, on the paced frame at or after it.
    EXPECT_GE(turns, 8);
    test::saveShot(test::renderWidget(*screen), "world_map_screen_still_lamp");
    mapView.removeEventFilter(&paints);
}

// A mote's step repaints one box round its two places; a mote that wrapped round the view
// repaints its old box and its new one, not the band between them.
TEST(WorldMapMoteSteps, AStepCoversBothPlacesAndAWrapOnlyTheTwoEnds) {
    const Dust drifted{QPointF(100.5, 200.5), QPointF(0, -12), 2};
    const Dust stepped{QPointF(100.5, 199.5), QPointF(0, -12), 2};
    const QRegion step = WorldMapView::moteSteps({drifted}, {stepped});
    EXPECT_EQ(step.rectCount(), 1);
    EXPECT_TRUE(step.contains(QPoint(100, 197)));
    EXPECT_TRUE(step.contains(QPoint(100, 203)));

    const Dust atLeft{QPointF(3, 400), QPointF(-12, 0), 2};
    const Dust atRight{QPointF(1277, 400), QPointF(-12, 0), 2};
    const QRegion wrap = WorldMapView::moteSteps({atLeft}, {atRight});
    EXPECT_TRUE(wrap.contains(QPoint(3, 400)));
    EXPECT_TRUE(wrap.contains(QPoint(1277, 400)));
    EXPECT_FALSE(wrap.contains(QPoint(640, 400)));
    EXPECT_LE(screenTestArea(wrap), 2 * 7 * 7);

    // A mote that came or went is its one box.
    const QRegion came = WorldMapView::moteSteps({}, {stepped});
    EXPECT_EQ(came.rectCount(), 1);
    EXPECT_TRUE(came.contains(QPoint(100, 199)));
    EXPECT_LE(screenTestArea(came), 7 * 7);
}

TEST_F(WorldMapScreenTest, AStillMapShowsTheDustAPixelAStepAndAWholeFrameWhereItIs) {
    writeZone("meadow", meadow());
    open();
    WorldMapView& mapView = *screen->worldView();
    test::PaintRegions paints;
    mapView.installEventFilter(&paints);
    const QRegion all(mapView.rect());
    // How far the shown dust lies from the dust as it is, on either axis, the farthest mote.
    const auto lag = [&] {
        const std::vector<Dust>& shown = *mapView.frameInputs().dust;
        EXPECT_EQ(shown.size(), hub()._dust.size());
        double farthest = 0;
        for (size_t i = 0; i < shown.size() && i < hub()._dust.size(); ++i) {
            const QPointF moved = hub()._dust[i].position - shown[i].position;
            farthest = std::max({farthest, std::abs(moved.x()), std::abs(moved.y())});
        }
        return farthest;
    };
    // The frames of 10 ms move the fastest mote a fifth of a pixel: nothing walks, nothing turns,
    // and only the frames that see a mote a pixel on paint, only the motes' boxes.
    int parts = 0;
    int framesSeen = 0;
    for (int i = 0; i < 100; ++i) {
        // The frame that keeps the scene is drawn whole; those after it draw over it.
        const bool kept = mapView.keepsScene();
        paints.regions.clear();
        frames(1);
        QCoreApplication::processEvents();
        if (!kept) {
            continue;
        }
        ASSERT_TRUE(mapView.keepsScene()) << "frame " << i;
        ++framesSeen;
        for (const QRegion& region : paints.regions) {
            ASSERT_NE(region, all) << "frame " << i;
            ++parts;
        }
        EXPECT_LT(lag(), WorldMapView::kDustStep) << "frame " << i;
    }
    ASSERT_GT(framesSeen, 90);
    // About one frame in five.
    EXPECT_GT(parts, 10);
    EXPECT_LT(parts, framesSeen / 2);
    // A whole frame shows the dust where it is.
    frames(2);
    paints.regions.clear();
    mapView.update();
    QCoreApplication::processEvents();
    ASSERT_FALSE(paints.regions.empty());
    EXPECT_EQ(paints.regions.back(), all);
    EXPECT_EQ(lag(), 0.0);
    mapView.removeEventFilter(&paints);
}

// Motes a step on after an odd number of frames would take their steps between paced frames too:
// a paced frame shows them a frame early instead, so that their steps share the repaints the
// sprites and the dialogue take, and no mote is ever shown a step behind.
TEST_F(WorldMapScreenTest, AStillMapTakesTheDustsStepsOnPacedFrames) {
    writeZone("meadow", meadow());
    open();
    // The fastest mote is a step on after 15 frames of 10 ms: every other such frame lies between
    // paced frames.
    hub()._dust.clear();
    for (const double speed : {4.0, 5.5, 7.0}) {
        Dust mote;
        mote.position = QPointF(100 * speed, 600);
        mote.velocity = QPointF(0, -speed);
        mote.radius = 1.4;
        hub()._dust.push_back(mote);
    }
    WorldMapView& mapView = *screen->worldView();
    frames(3);
    QCoreApplication::processEvents();
    ASSERT_TRUE(mapView.keepsScene());
    test::PaintRegions paints;
    mapView.installEventFilter(&paints);
    int onPacedFrames = 0;
    int between = 0;
    for (int i = 0; i < 200; ++i) {
        paints.regions.clear();
        frames(1);
        QCoreApplication::processEvents();
        ASSERT_TRUE(mapView.keepsScene()) << "frame " << i;
        (Ticker::instance().isPacedFrame() ? onPacedFrames : between) += paints.regions.empty() ? 0 : 1;
        const std::vector<Dust>& shown = *mapView.frameInputs().dust;
        ASSERT_EQ(shown.size(), hub()._dust.size());
        for (size_t m = 0; m < shown.size(); ++m) {
            EXPECT_LT(std::abs(hub()._dust[m].position.y() - shown[m].position.y()), WorldMapView::kDustStep)
                << "frame " << i << ", mote " << m;
        }
    }
    // The fastest mote's steps: one within 15 frames each.
    EXPECT_GE(onPacedFrames, 13);
    EXPECT_EQ(between, 0);
    mapView.removeEventFilter(&paints);
}

// ---- The modal panels

WorldMenuButton* screenTestMenuButton(WorldModalPanels* panels, const QString& label) {
    if (panels->menu() == nullptr) {
        return nullptr;
    }
    for (WorldMenuButton* button : panels->menu()->buttons()) {
        if (button->accessibleName() == label) {
            return button;
        }
    }
    return nullptr;
}

TEST_F(WorldMapScreenTest, TheMenusEightActions) {
    writeZone("meadow", meadow());
    open();
    frames(2);
    struct Case {
        const char* label;
        std::function<void()> check;
    };
    const std::vector<Case> cases = {
        {"Resume", [this] { EXPECT_FALSE(hub()._showMenu); }},
        {"Inventory", [this] { EXPECT_TRUE(hub()._showInventory); }},
        {"Cards & Decks", [this] { EXPECT_TRUE(hub()._showCards); }},
        {"Alchemy", [this] { EXPECT_TRUE(hub()._showAlchemy); }},
        {"Confidants", [this] { EXPECT_TRUE(hub()._showConfidants); }},
        {"Settings", [this] { EXPECT_TRUE(hub()._showSettings); }},
    };
    for (const Case& c : cases) {
        hub()._showInventory = hub()._showCards = hub()._showAlchemy = false;
        hub()._showConfidants = hub()._showSettings = false;
        hub()._showMenu = true;
        hub()._rebuild();
        WorldMenuButton* button = screenTestMenuButton(screen->modalPanels(), QString::fromUtf8(c.label));
        ASSERT_NE(button, nullptr) << c.label;
        ASSERT_TRUE(button->isVisible()) << c.label;
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_FALSE(hub()._showMenu) << c.label;
        c.check();
    }
    hub()._showInventory = hub()._showCards = hub()._showAlchemy = false;
    hub()._showConfidants = hub()._showSettings = false;
    // Equipment: the page over the map.
    hub()._showMenu = true;
    hub()._rebuild();
    QTest::mouseClick(screenTestMenuButton(screen->modalPanels(), "Equipment"), Qt::LeftButton);
    EXPECT_FALSE(hub()._showMenu);
    EXPECT_EQ(navigator->currentRouteName(), WorldMapTestScreen::kEquipmentRouteName);
    navigator->pop();
    QCoreApplication::processEvents();
    // Quit to Main Menu.
    hub()._showMenu = true;
    hub()._rebuild();
    QTest::mouseClick(screenTestMenuButton(screen->modalPanels(), "Quit to Main Menu"), Qt::LeftButton);
    EXPECT_EQ(navigator->currentRouteName(), "/main-menu");
}

TEST_F(WorldMapScreenTest, PanelsStackInTheirOrderAndTheirOwnKeysCloseThem) {
    writeZone("meadow", meadow());
    open();
    frames(2);
    WorldModalPanels* panels = screen->modalPanels();
    EXPECT_FALSE(panels->isVisible());
    hub()._world.addItem("herb", 2);
    click(Qt::Key_I);
    ASSERT_NE(panels->panel("w_inv"), nullptr);
    EXPECT_TRUE(panels->panel("w_inv")->isVisible());
    // The collection, then a card's preview from it: each above the one before.
    hub()._showCards = true;
    hub()._rebuild();
    hub()._previewCard = test::namedCard("moon_hare");
    hub()._rebuild();
    const QObjectList& order = panels->children();
    const auto at = [&](const char* key) { return order.indexOf(panels->panel(key)); };
    EXPECT_LT(at("w_inv"), at("w_cards"));
    EXPECT_LT(at("w_cards"), at("w_preview"));
    // While the inventory is open Escape closes it (the map's key) and nothing else.
    click(Qt::Key_Escape);
    EXPECT_FALSE(hub()._showInventory);
    EXPECT_TRUE(hub()._showCards);
    EXPECT_TRUE(hub()._previewCard);
    // Then Escape goes on to the preview, which has the focus and closes itself.
    ASSERT_EQ(QApplication::focusWidget(), panels->preview());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_FALSE(hub()._previewCard);
    EXPECT_TRUE(hub()._showCards);
    EXPECT_EQ(navigator->currentPage(), screen);
    // The inventory keeps its panel, and opens afresh.
    QWidget* bag = panels->panel("w_inv");
    hub()._showInventory = true;
    hub()._rebuild();
    EXPECT_EQ(panels->panel("w_inv"), bag);
    EXPECT_FALSE(panels->inventory()->selected());
    // The settings stay open on Escape.
    hub()._showInventory = hub()._showCards = false;
    hub()._showSettings = true;
    hub()._rebuild();
    click(Qt::Key_Escape);
    EXPECT_TRUE(hub()._showSettings);
    EXPECT_EQ(navigator->currentPage(), screen);
}

TEST_F(WorldMapScreenTest, TheAlchemyPanelDisenchantsBehindTheDialogCraftsAndInspectsAboveItself) {
    writeZone("meadow", meadow());
    open();
    frames(2);
    auto hare = test::namedCard("moon_hare");
    hare->rarity = "rare";
    hare->karma = "black";
    hare->cost = 1;
    auto fox = test::namedCard("ash_fox");
    fox->cost = 2;
    hub()._cardPool = {hare, test::namedCard("old_amulet", "relic"), fox};
    hub()._collection.add("moon_hare", 2);
    hub()._collection.add("old_amulet", 1);
    hub()._collection.add("ash_fox", 1);
    AlchemyRecipe condense;
    condense.id = "condense";
    condense.name = "Condense";
    condense.cost.set("arcane_dust", 2);
    condense.output = RecipeOutput{"material", "prismatic_shard", 2};
    hub()._recipeCatalog.set("condense", condense);
    hub()._recipes.insert("condense");

    click(Qt::Key_M);
    QTest::mouseClick(screenTestMenuButton(screen->modalPanels(), "Alchemy"), Qt::LeftButton);
    WorldModalPanels* panels = screen->modalPanels();
    WorldAlchemyOverlay* alchemy = panels->alchemy();
    ASSERT_NE(alchemy, nullptr);
    EXPECT_EQ(panels->panel("w_alchemy"), alchemy);
    EXPECT_TRUE(alchemy->isVisible());
    // The owned cards without the relic, in the owned list's order.
    ASSERT_EQ(alchemy->tiles().size(), 2u);
    EXPECT_EQ(alchemy->tiles()[0]->card(), hare);
    EXPECT_EQ(alchemy->tiles()[1]->card(), fox);
    EXPECT_EQ(alchemy->tabButton(1)->text(), QStringLiteral("Craft (1)"));

    // The tab stays over the map's rebuilds and starts afresh when the panel opens again.
    QTest::mouseClick(alchemy->tabButton(1), Qt::LeftButton);
    hub()._rebuild();
    EXPECT_EQ(alchemy->tab(), 1);
    QTest::mouseClick(alchemy->closeButton(), Qt::LeftButton);
    EXPECT_FALSE(hub()._showAlchemy);
    EXPECT_FALSE(alchemy->isVisible());
    hub()._showAlchemy = true;
    hub()._rebuild();
    EXPECT_EQ(panels->alchemy(), alchemy);
    EXPECT_EQ(alchemy->tab(), 0);

    // A click asks in the dialog; "Cancel" changes nothing, "Disenchant" takes one copy.
    const std::string summary = "+2 Arcane Dust, +1 Void Essence, +1 Prismatic Shard";
    for (const char* answer : {"Cancel", "Disenchant"}) {
        SCOPED_TRACE(answer);
        CardTile* tile = alchemy->tiles()[0];
        QTest::mouseClick(tile, Qt::LeftButton, {}, tile->rect().center());
        for (int i = 0; i < 10 && navigator->dialogCount() == 0; ++i) {
            QCoreApplication::processEvents();
        }
        ASSERT_EQ(navigator->dialogCount(), 1);
        auto* dialog = navigator->findChild<ConfirmDialog*>();
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->spec().title, QStringLiteral("Disenchant moon_hare?"));
        EXPECT_EQ(dialog->spec().text.toStdString(), "This destroys one copy and yields:\n" + summary);
        ASSERT_NE(dialog->button(QStringLiteral("Cancel")), nullptr);
        QTest::mouseClick(dialog->button(QString::fromLatin1(answer)), Qt::LeftButton);
        for (int i = 0; i < 20; ++i) {
            QCoreApplication::processEvents();
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(navigator->dialogCount(), 0);
    }
    EXPECT_EQ(hub()._collection.countOf("moon_hare"), 1);
    ASSERT_NE(hub()._materials.find("arcane_dust"), nullptr);
    EXPECT_EQ(*hub()._materials.find("arcane_dust"), 2);
    EXPECT_EQ(std::count(spots.begin(), spots.end(), "card_discard"), 1);
    EXPECT_EQ(navigator->snackBarText().toStdString(), "Disenchanted moon_hare \u2192 " + summary);
    EXPECT_EQ(alchemy->materialChips().size(), 3u);
    EXPECT_EQ(alchemy->badge(0), nullptr);

    // Crafting spends the dust and adds the shards.
    QTest::mouseClick(alchemy->tabButton(1), Qt::LeftButton);
    ASSERT_EQ(alchemy->recipeCards().size(), 1u);
    ASSERT_TRUE(alchemy->recipeCards()[0].craft->isEnabled());
    QTest::mouseClick(alchemy->recipeCards()[0].craft, Qt::LeftButton);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(hub()._materials.find("arcane_dust"), nullptr);
    EXPECT_EQ(*hub()._materials.find("prismatic_shard"), 3);
    EXPECT_EQ(navigator->snackBarText().toStdString(), "Crafted 2\u00D7 Prismatic Shard");
    EXPECT_EQ(alchemy->tab(), 1);
    EXPECT_FALSE(alchemy->recipeCards()[0].craft->isEnabled());
    ASSERT_EQ(alchemy->materialChips().size(), 2u);
    EXPECT_TRUE(alchemy->materialChips()[0]->isVisible());

    // A right click opens the card's preview above the panel.
    QTest::mouseClick(alchemy->tabButton(0), Qt::LeftButton);
    QTest::mouseClick(alchemy->tiles()[1], Qt::RightButton, {}, alchemy->tiles()[1]->rect().center());
    EXPECT_EQ(hub()._previewCard, fox);
    ASSERT_NE(panels->preview(), nullptr);
    EXPECT_TRUE(panels->preview()->isVisible());
    EXPECT_TRUE(alchemy->isVisible());
    const QObjectList& order = panels->children();
    EXPECT_LT(order.indexOf(alchemy), order.indexOf(panels->preview()));
    const QImage shot = test::renderWidget(*screen);
    test::saveShot(shot, "world_map_screen_alchemy_preview");
}

TEST_F(WorldMapScreenTest, TheSettingsSwitchSavingAndResetTheWorld) {
    Preferences::instance().setBool(WorldSaveService::kPersistKey, true);
    writeZone("meadow", meadow());
    open();
    for (int i = 0; i < 100 && !hub()._persist(); ++i) {
        QCoreApplication::processEvents();
        clock.advance(1);
    }
    ASSERT_TRUE(hub()._persist());
    hub()._showSettings = true;
    hub()._rebuild();
    WorldSettingsOverlay* settings = screen->modalPanels()->settings();
    ASSERT_NE(settings, nullptr);
    EXPECT_TRUE(settings->persistSwitch()->isChecked());
    // Off deletes the saved world; on saves it at once.
    hub()._saveNow();
    for (int i = 0; i < 10; ++i) {
        QCoreApplication::processEvents();
    }
    ASSERT_TRUE(Preferences::instance().getString(WorldSaveService::kSaveKey));
    QTest::mouseClick(settings->persistSwitch(), Qt::LeftButton);
    for (int i = 0; i < 10; ++i) {
        QCoreApplication::processEvents();
    }
    EXPECT_FALSE(hub()._persist());
    EXPECT_FALSE(Preferences::instance().getString(WorldSaveService::kSaveKey));
    QTest::mouseClick(settings->persistSwitch(), Qt::LeftButton);
    for (int i = 0; i < 10; ++i) {
        QCoreApplication::processEvents();
    }
    EXPECT_TRUE(hub()._persist());
    EXPECT_TRUE(Preferences::instance().getString(WorldSaveService::kSaveKey));

    // "Cancel" changes nothing; "Reset" gives a fresh world and says so.
    hub()._world.addItem("herb", 4);
    hub()._wallet.set("credits", 50);
    for (const char* answer : {"Cancel", "Reset"}) {
        QTest::mouseClick(settings->resetButton(), Qt::LeftButton);
        for (int i = 0; i < 10 && navigator->dialogCount() == 0; ++i) {
            QCoreApplication::processEvents();
        }
        ASSERT_EQ(navigator->dialogCount(), 1) << answer;
        auto* dialog = navigator->findChild<ConfirmDialog*>();
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->spec().title, QStringLiteral("Reset world data?"));
        EXPECT_TRUE(dialog->spec().text.contains(QStringLiteral("Story episodes are not affected.")));
        QTest::mouseClick(dialog->button(QString::fromLatin1(answer)), Qt::LeftButton);
        for (int i = 0; i < 200 && hub()._world.inventory.contains("herb") && std::string(answer) == "Reset"; ++i) {
            QCoreApplication::processEvents();
            clock.advance(1);
        }
        for (int i = 0; i < 10; ++i) {
            QCoreApplication::processEvents();
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (std::string(answer) == "Cancel") {
            ASSERT_TRUE(hub()._world.inventory.find("herb"));
            EXPECT_EQ(*hub()._world.inventory.find("herb"), 4);
            EXPECT_NE(navigator->snackBarText(), QStringLiteral("World data reset."));
        } else {
            EXPECT_EQ(hub()._world, WorldState::fresh());
            EXPECT_EQ(hub()._collection, CardCollection::fresh());
            EXPECT_TRUE(hub()._wallet.empty());
            EXPECT_TRUE(hub()._materials.empty());
            EXPECT_TRUE(hub()._recipes.empty());
            EXPECT_EQ(navigator->snackBarText(), QStringLiteral("World data reset."));
        }
    }
}

TEST_F(WorldMapScreenTest, PictureOfTheMenuOverTheMap) {
    writeZone("meadow", meadow());
    open();
    frames(3);
    click(Qt::Key_M);
    const QImage shot = test::renderWidget(*screen);
    test::saveShot(shot, "world_map_screen_menu");
    WorldMenuOverlay* menu = screen->modalPanels()->menu();
    ASSERT_NE(menu, nullptr);
    // The map dimmed around the panel, the panel dark.
    EXPECT_LT(shot.pixelColor(40, 300).lightness(), 90);
    const QRect panel(menu->mapTo(screen, menu->panelRect().topLeft()), menu->panelRect().size());
    EXPECT_LT(shot.pixelColor(panel.left() + 6, panel.center().y()).lightness(), 60);
}

TEST_F(WorldMapScreenTest, TheShopAndTheConfidantsPanelsFollowTheMap) {
    writeZone("meadow", meadow());
    open();
    frames(2);
    WorldModalPanels* panels = screen->modalPanels();
    hub()._wallet.set("credits", 5);
    hub()._openShop({ShopEntry{"item", "herb", 3}});
    ASSERT_NE(panels->shop(), nullptr);
    EXPECT_EQ(panels->panel("w_shop"), panels->shop());
    EXPECT_TRUE(panels->shop()->isVisible());
    EXPECT_EQ(panels->shop()->moneyLabel()->text(), QStringLiteral("\u27265"));
    QTest::mouseClick(panels->shop()->buyButtons()[0], Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_EQ(*hub()._wallet.find("credits"), 2);
    EXPECT_EQ(*hub()._world.inventory.find("herb"), 1);
    // The same panel, rebuilt with the balance left: the herb is now too dear.
    EXPECT_EQ(panels->shop()->moneyLabel()->text(), QStringLiteral("\u27262"));
    EXPECT_FALSE(panels->shop()->buyButtons()[0]->isEnabled());
    QAbstractButton* cross = nullptr;
    for (QAbstractButton* button : panels->shop()->findChildren<QAbstractButton*>()) {
        if (button->accessibleName() == QStringLiteral("Close")) {
            cross = button;
        }
    }
    ASSERT_NE(cross, nullptr);
    QTest::mouseClick(cross, Qt::LeftButton);
    EXPECT_FALSE(hub()._shop);
    EXPECT_FALSE(panels->shop()->isVisible());

    hub()._confidants = {Confidant{"mira", "Mira", "The Star", true}, Confidant{"x", "Xan", "", false}};
    hub()._world.vars.get()["link.mira"] = 3.7;
    hub()._world.vars.get()["link.x"] = "close";
    hub()._showConfidants = true;
    hub()._rebuild();
    ASSERT_NE(panels->confidants(), nullptr);
    EXPECT_EQ(panels->panel("w_confidants"), panels->confidants());
    ASSERT_EQ(panels->confidants()->ranks().size(), 2U);
    EXPECT_EQ(panels->confidants()->ranks()[0]->text(), QStringLiteral("Rank 3/10"));
    EXPECT_EQ(panels->confidants()->ranks()[1]->text(), QStringLiteral("Rank 0/10"));
    hub()._showConfidants = false;
    hub()._rebuild();
    EXPECT_FALSE(panels->confidants()->isVisible());
}

} // namespace
} // namespace zd
