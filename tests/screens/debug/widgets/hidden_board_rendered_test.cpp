// The match board as the person sees it beside hidden enemies: a stealthed enemy in sight and
// effects, numbers and notices in the fog draw nothing; a spectator watching everything sees
// them all.

#include "audio/audio_controller.h"
#include "game/hitsplat/hitsplat_controller.h"
#include "game/hitsplat/socket_notification_controller.h"
#include "platform/async.h"
#include "screens/debug/widgets/board_test_match.h"
#include "screens/debug/widgets/game_board_widget.h"
#include "services/tile_art_manager.h"
#include "support/fake_audio_engine.h"
#include "support/test_support.h"
#include "vfx/unit_overlay_controller.h"
#include "vfx/vfx_controller.h"
#include "vfx/vfx_database.h"
#include "widgets/hitsplat_overlay.h"
#include "widgets/socket_notification_overlay.h"
#include "widgets/vfx_renderer.h"
#include "widgets/widget_test_support.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace zd {
namespace {

// A dark violet portal, as the hostile summon plays it.
VfxDefinition portalEffect() {
    VfxDefinition portal;
    portal.id = "summon_portal_black";
    VfxLayer layer;
    layer.category = VfxCategory::trail;
    layer.scale = 3;
    layer.duration = 5;
    layer.colors = {{0xFFB040FF, 0}};
    portal.layers = {layer};
    return portal;
}

QCoro::Task<void> loopSteps() {
    for (int i = 0; i < 10; ++i) {
        co_await yieldNow();
    }
}

class HiddenBoardRendered : public test::ManualFrames {
protected:
    HiddenBoardRendered() {
        TileArtManager::resetForTesting();
        AudioController::resetForTesting(std::make_shared<test::FakeAudioEngine>());
        VfxDatabase::fillForTesting({portalEffect()});
        match = std::make_unique<test::GridMatch>(test::openRows(9, 9));
        const auto sight = [](CardModel& card) {
            test::twoManifests(card);
            card.stats->visionRange = 3;
        };
        scout = match->unit("scout", Player::player1, {7, 1}, sight);
        stalker = match->unit("stalker", Player::player2, {5, 2}, [](CardModel& card) { card.stats->stealth = true; });
        raider = match->unit("raider", Player::player2, {6, 3});
        bat = match->unit("bat", Player::player2, {1, 7});
        match->select(scout, false, true);
        match->ui->activeBattleUnit = scout;
    }
    ~HiddenBoardRendered() override {
        board.reset();
        match.reset();
        TileArtManager::resetForTesting();
        VfxDatabase::resetForTesting();
        AudioController::resetForTesting(std::make_shared<test::FakeAudioEngine>());
    }

    void showBoard() {
        board = std::make_unique<GameBoardWidget>();
        board->resize(9 * 65 + 15, 9 * 65 + 15);
        GameBoardInputs in;
        in.gameplayState = match->ui.get();
        in.onCellTap = [](const Position&, const UnitOnBoardPtr&) {};
        in.onCellSecondaryTap = [](const Position&) {};
        in.hitsplatController = match->manager.hitsplatController();
        in.socketNotificationController = match->manager.socketNotificationController();
        in.vfxController = match->manager.vfxController();
        in.unitOverlayController = &overlays;
        board->setInputs(in);
        board->show();
    }
    // The fogged summon's portal, its aura heal and a socket notice over it; a heal of the scout.
    void playAroundTheBat() {
        match->manager.vfxController()->play("summon_portal_black", bat->position, std::nullopt, bat->instanceId);
        match->manager.hitsplatController()->addHitsplat(HitsplatEvent::healing(3, bat->position, bat->instanceId));
        match->manager.socketNotificationController()->showNotification(nullptr, "Grave Socket", "Heals 3", "black",
                                                                        bat->position);
        match->manager.hitsplatController()->addHitsplat(HitsplatEvent::healing(2, scout->position, scout->instanceId));
        test::runTask(loopSteps());
    }
    QColor pixel(const QImage& image, const Position& cell, QPointF offset = {}) const {
        return image.pixelColor((board->cellRectOnWidget(cell).center() + offset).toPoint());
    }
    // The cells' pictures match point for point over a grid inside the cell.
    void expectSameCell(const QImage& image, const Position& a, const Position& b, const char* what) const {
        for (double dx : {-24.0, -12.0, 0.0, 12.0, 24.0}) {
            for (double dy : {-24.0, -12.0, 0.0, 12.0, 24.0}) {
                EXPECT_EQ(pixel(image, a, {dx, dy}).rgba(), pixel(image, b, {dx, dy}).rgba())
                    << what << " at offset " << dx << ", " << dy;
            }
        }
    }

    UnitOverlayController overlays;
    std::unique_ptr<test::GridMatch> match;
    std::unique_ptr<GameBoardWidget> board;
    UnitOnBoardPtr scout;
    UnitOnBoardPtr stalker;
    UnitOnBoardPtr raider;
    UnitOnBoardPtr bat;
};

TEST_F(HiddenBoardRendered, AStealthedEnemyInSightAndAFoggedSummonDrawNothing) {
    ASSERT_TRUE(match->game->isVisibleTo(stalker->position, Player::player1));
    ASSERT_TRUE(match->game->isUnitConcealed(*stalker, Player::player1));
    ASSERT_FALSE(match->game->isVisibleTo(bat->position, Player::player1));
    showBoard();
    playAroundTheBat();

    // Only what the person may see runs on the layers.
    EXPECT_TRUE(board->vfxRenderer()->effectIds().empty()) << "no portal in the fog";
    ASSERT_EQ(board->hitsplatOverlay()->shownEvents().size(), 1u);
    EXPECT_EQ(board->hitsplatOverlay()->shownEvents()[0].second.unitId, "scout");
    EXPECT_TRUE(board->socketNotificationOverlay()->shownNotifications().empty());

    const QImage image = test::renderWidget(*board);
    test::saveShot(image, "hidden_board_person");
    // The stealthed enemy's cell, within the scout's fire reach, is an empty seen cell: no unit,
    // no orange. The raider beside it, just as far, is orange.
    expectSameCell(image, stalker->position, {5, 1}, "stealthed enemy's cell");
    const QColor target = pixel(image, raider->position, {-26, 0});
    EXPECT_GT(target.red(), target.blue() + 60) << "the seen enemy is an attack target";
    // The fogged summon's cell is a fogged empty cell: no unit, no portal glow, no number.
    expectSameCell(image, bat->position, {1, 5}, "fogged summon's cell");
}

TEST_F(HiddenBoardRendered, ASpectatorWatchingEverythingSeesTheHiddenUnitsAndTheirEffects) {
    match->ui->enableSpectatorMode();
    match->ui->setVisionMode(SpectatorVisionMode::showAll);
    showBoard();
    playAroundTheBat();

    EXPECT_EQ(board->vfxRenderer()->effectIds().size(), 1u);
    EXPECT_EQ(board->hitsplatOverlay()->shownEvents().size(), 2u);
    EXPECT_EQ(board->socketNotificationOverlay()->shownNotifications().size(), 1u);

    const QImage image = test::renderWidget(*board);
    test::saveShot(image, "hidden_board_spectator_all");
    const QColor emptyCell = pixel(image, {5, 1});
    const QColor stalkerCell = pixel(image, stalker->position);
    EXPECT_NE(stalkerCell.rgba(), emptyCell.rgba()) << "the stealthed unit is drawn";
    EXPECT_NE(pixel(image, bat->position).rgba(), pixel(image, {1, 5}).rgba()) << "the bat is drawn";
}

} // namespace
} // namespace zd
