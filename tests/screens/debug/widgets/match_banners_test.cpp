/*
 * Drives the match banners inside a real screen body, with a match behind it and a manual clock
 * for the animations. A test changes the game or controller state directly, calls notify() so that
 * the body brings its layers up to date, and then looks up a banner by layer or a button by name.
 * Clicks travel the other way, from the widget through the controller into the match, and their
 * commands run asynchronously, so tests settle pending steps before reading the result. Widgets
 * that were taken down are deleted late, and the helpers flush those deletions so that stale
 * banners do not linger.
 */
#include "screens/debug/widgets/match_banners.h"

#include "animation/animation_config.h"
#include "config/app_mode_config.h"
#include "config/ui_settings.h"
#include "game/core/models/unit_on_board.h"
#include "game/engine/game_manager.h"
#include "game/engine/setup_executor.h"
#include "game/engine/turn_manager.h"
#include "game/game_state.h"
#include "game/test_board.h"
#include "game/unified/controller_test_support.h"
#include "platform/async.h"
#include "platform/log.h"
#include "screens/debug/debug_gameplay_state.h"
#include "screens/debug/widgets/card_draw_notification_overlay.h"
#include "screens/debug/widgets/game_board_widget.h"
#include "screens/debug/widgets/phase_announcement_overlay.h"
#include "screens/debug/widgets/unified_game_screen_body.h"
#include "support/manual_clock.h"
#include "support/test_cards.h"
#include "vfx/unit_overlay_controller.h"
#include "widgets/material_icons.h"
#include "widgets/ticker.h"

#include <QCoreApplication>
#include <QDir>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRawFont>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace zd {
namespace {

// A plain fill standing in for the board, counting the presses that reach it.
class BoardStandIn : public QWidget {
public:
    // Tells a press that reached the board from one that a banner kept.
    int presses = 0;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), QColor(0x2E, 0x5E, 0x3A));
        painter.setPen(QColor(255, 255, 255, 30));
        for (int x = 0; x < width(); x += 40) {
            painter.drawLine(x, 0, x, height());
        }
        for (int y = 0; y < height(); y += 40) {
            painter.drawLine(0, y, width(), y);
        }
    }
    void mousePressEvent(QMouseEvent* event) override {
        ++presses;
        // An accepted press does not travel on to the parent widget, so it is handled here and
        // nowhere else.
        event->accept();
    }
};

// Holds one match of a person against the computer and, once open() has run, the screen body
// showing it. The person is player 1.
class BannersTest : public ::testing::Test {
public:
    void SetUp() override {
        AppModeConfig::initialize("debug");
        UISettings::resetInstance();
        // The ticker is shared by the whole process. It is put on the test's clock before a body
        // is built, so banner animations start on test time.
        Ticker::instance().useTimeSource(clock, [this] { return clock.now(); });
        // Frames of 10 ms divide the times used below evenly: advancing 400 ms ends exactly on a
        // frame, which is why animation values can be compared to within 1e-9.
        Ticker::instance().setFrameIntervalMs(10);
        controller = test::builtMatch(test::personAgainstComputer());
    }
    void TearDown() override {
        // The body was built on the controller and has to go first. Deletions still pending are
        // then carried out before the ticker leaves the test's clock.
        body.reset();
        controller.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The ticker's time source captures this fixture, so it must be replaced before the
        // fixture is gone. The settings and animation singletons are reset for the same reason:
        // they outlive the test.
        Ticker::instance().useRealTime();
        UISettings::resetInstance();
        AnimationConfig::resetForTests();
    }
    // Builds and shows the body at the given size. State set before this call is on screen when it
    // returns; state changed afterwards needs notify().
    UnifiedGameScreenBody& open(QSize size = {1280, 800}, UnifiedGameScreenBody::Options options = {}) {
        body = std::make_unique<UnifiedGameScreenBody>(*controller, std::move(options));
        // The pointer is kept to compare with what clickAt() returns. The fixture never deletes
        // the widget itself, and the pointer must not be used once the body is gone.
        board = new BoardStandIn;
        body->setPanel(BodyPanel::gameBoard, board);
        installMatchBanners(*body);
        body->resize(size);
        body->show();
        QCoreApplication::processEvents();
        return *body;
    }
    GameState& game() { return *controller->gameManager->gameState; }
    DebugGameplayState& ui() { return *controller->state; }
    // Passes a state change on to the body and lets it finish. The last line is needed because
    // processEvents() does not carry out deleteLater() requests when no event loop is running, so
    // a removed banner would otherwise still exist.
    void notify() {
        controller->notifyListeners();
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Null means either that the layer is empty or that it holds a widget of another type. Look
    // the layer up again after a change that may have replaced its widget.
    template <typename T> T* layer(BodyLayer which) const { return qobject_cast<T*>(body->layerWidget(which)); }
    // Finds the first visible button by its accessible name, not its text. Null covers both a
    // button that does not exist and one that is hidden, so callers check the result before
    // clicking.
    QPushButton* button(const QString& name) const {
        for (QPushButton* b : body->findChildren<QPushButton*>()) {
            if (b->accessibleName() == name && b->isVisible()) {
                return b;
            }
        }
        return nullptr;
    }
    // A click where a real one would land: on the widget under the pointer that takes clicks.
    QWidget* clickAt(QPoint at) {
        // childAt() passes over widgets that are transparent to the mouse, so a click on such a
        // banner finds what lies below it. With no child at the point, no click is sent and null
        // comes back.
        QWidget* target = body->childAt(at);
        if (target) {
            // mouseClick() expects the target's own coordinates, while the point is given in the
            // body's.
            QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(body.get(), at));
        }
        return target;
    }
    // Converted to a format without alpha, so that pixel checks read plain colours.
    QImage grab() { return body->grab().toImage().convertToFormat(QImage::Format_RGB32); }
    static void savePng(const QImage& image, const QString& name) {
        const QString folder = QCoreApplication::applicationDirPath() + "/test_output/match_banners";
        QDir().mkpath(folder);
        // The pictures are there to be looked at. The result of saving is ignored, so a folder
        // that cannot be written fails no test.
        image.save(QDir(folder).filePath(name));
    }

    // Declared first and therefore destroyed last, after the controller and the body.
    test::ManualClock clock;
    test::TempDataFolder data;
    LogSilence quiet;
    std::unique_ptr<test::HeldTimeController> controller;
    std::unique_ptr<UnifiedGameScreenBody> body;
    // Set by open(). It stays null in a test that builds its own body around the real board
    // widget.
    BoardStandIn* board = nullptr;
};

// Each name has to pass two steps: it must map to a character, and the font must contain that
// character. The list is kept by hand, so a banner that starts using a new icon needs its name
// added here.
TEST(BannerIcons, EveryIconTheBannersNameIsInTheFont) {
    const QRawFont font = QRawFont::fromFont(MaterialIcons::font(32));
    for (std::string_view name : {"hourglass_empty", "star", "castle", "place", "style", "check_circle", "refresh",
                                  "bolt", "gps_fixed", "auto_awesome", "close", "wb_sunny", "nightlight_round", "build",
                                  "sports_martial_arts", "shield", "healing", "emoji_events", "monetization_on"}) {
        const std::optional<char16_t> glyph = MaterialIcons::glyphNamed(name);
        ASSERT_TRUE(glyph.has_value()) << name;
        EXPECT_TRUE(font.supportsCharacter(QChar(*glyph))) << name;
    }
}

TEST_F(BannersTest, SetupAndPlacementBannersFollowTheMatch) {
    // Phase and sub-phase are set before the body opens, so the setup banner is there on the first
    // showing without a notify().
    game().phase = GamePhase::setup;
    controller->gameManager->setupExecutor()->subPhase = SetupSubPhase::placeChampion;
    UnifiedGameScreenBody& b = open();
    auto* setup = layer<CenteredPhaseBanner>(BodyLayer::setupBanner);
    ASSERT_NE(setup, nullptr);
    EXPECT_EQ(setup->text().title, "Place Your CHAMPION");
    EXPECT_EQ(setup->text().subtitle, "Click a tile in your base (any hero unit)");
    // The banner lets the tap reach the board below it.
    EXPECT_EQ(clickAt(setup->boxRect().center().toPoint()), board);
    EXPECT_EQ(board->presses, 1);

    controller->gameManager->setupExecutor()->subPhase = SetupSubPhase::placeCastle;
    notify();
    // The layer is looked up again after each change and the earlier pointer is not reused, as the
    // banner may have been replaced.
    EXPECT_EQ(layer<CenteredPhaseBanner>(BodyLayer::setupBanner)->text().title, "Place Your CASTLE");
    EXPECT_EQ(layer<CenteredPhaseBanner>(BodyLayer::setupBanner)->text().subtitle, "Click a tile in your back row");

    // The sub-phase still asks for the castle, so the empty layer below is the work of this flag
    // alone.
    b.setHideSetupGuidance(true);
    notify();
    EXPECT_EQ(b.layerWidget(BodyLayer::setupBanner), nullptr);

    game().phase = GamePhase::mainPhase;
    // A pending summon and a remote action are set together to show that their banners have layers
    // of their own: neither pushes the other out.
    controller->pendingSummonCard = test::namedCard("Ember Fox", "unit");
    controller->remoteActingBanner = RemoteActingBanner{"Grunt is acting...", "Mira's Unit"};
    notify();
    ASSERT_NE(layer<CenteredPhaseBanner>(BodyLayer::placementBanner), nullptr);
    EXPECT_EQ(layer<CenteredPhaseBanner>(BodyLayer::placementBanner)->text().title, "Place Ember Fox");
    EXPECT_EQ(layer<CenteredPhaseBanner>(BodyLayer::placementBanner)->text().subtitle,
              "Click a tile in your deployment zone");
    ASSERT_NE(layer<CenteredPhaseBanner>(BodyLayer::remoteActingBanner), nullptr);
    EXPECT_EQ(layer<CenteredPhaseBanner>(BodyLayer::remoteActingBanner)->text().title, "Grunt is acting...");
}

TEST_F(BannersTest, MulliganButtonsCallTheTurnCommands) {
    game().phase = GamePhase::mulligan;
    // No Flow at first, so that the redraw button is seen disabled before it is seen working.
    game().player1.currentFlow = 0;
    open();
    auto* banner = layer<MulliganBanner>(BodyLayer::mulliganBanner);
    ASSERT_NE(banner, nullptr);
    QPushButton* keep = button("KEEP HAND");
    QPushButton* redraw = button("MULLIGAN (1⚡)");
    ASSERT_NE(keep, nullptr);
    ASSERT_NE(redraw, nullptr);
    EXPECT_EQ(keep->text(), "KEEP HAND");
    // Without Flow the redraw is greyed out; keeping still works.
    EXPECT_FALSE(redraw->isEnabled());
    EXPECT_TRUE(keep->isEnabled());
    // Not compact at 1280 x 800: the two buttons side by side.
    EXPECT_EQ(keep->geometry().top(), redraw->geometry().top());
    EXPECT_LT(keep->geometry().right(), redraw->geometry().left());
    // Outside its box the banner lets the pointer through.
    EXPECT_EQ(clickAt(body->frameRect(BodyPanel::gameBoard).topLeft() + QPoint(30, 30)), board);

    // The same two button pointers stay in use after this change. The test relies on the banner
    // updating its buttons in place; if they were rebuilt, the lookups would have to be repeated.
    game().player1.currentFlow = 2;
    notify();
    ASSERT_TRUE(redraw->isEnabled());
    QTest::mouseClick(redraw, Qt::LeftButton);
    // The click only starts the turn command. Settling lets it run to its end before the player's
    // state is read.
    test::settleSteps();
    EXPECT_TRUE(game().player1.hasUsedMulligan);
    // One Flow paid out of two.
    EXPECT_EQ(game().player1.currentFlow, 1);
}

TEST_F(BannersTest, KeepHandEndsTheLocalMulligan) {
    game().phase = GamePhase::mulligan;
    open();
    QPushButton* keep = button("KEEP HAND");
    ASSERT_NE(keep, nullptr);
    QTest::mouseClick(keep, Qt::LeftButton);
    test::settleSteps();
    // Keeping the hand sets this flag as well, so it means that the choice has been made, not that
    // cards were redrawn.
    EXPECT_TRUE(game().player1.hasUsedMulligan);
}

// A phase response window that waits on the person, offering one effect, as the turn loop leaves it.
void openPersonsWindow(UnifiedGameController& controller, const std::string& effectName) {
    auto effect = std::make_shared<ActivatableEffect>();
    effect->id = "quick_" + effectName;
    effect->name = effectName;
    effect->type = EffectType::quick;
    effect->speed = SpellSpeed::speed2;
    TurnManager& turns = *controller.gameManager->turnManager;
    // The first list holds what the computer may use and the last what the person may use, so here
    // the person alone has something to answer with.
    turns.responseManager.chainManager.openResponseWindow({}, ResponseTrigger::phaseEnd, std::any(), Player::player1,
                                                          {effect});
    // No turn loop is running in the test, so the flag that says it waits is set by hand along
    // with the window.
    turns.isWaitingForResponse = true;
}

TEST_F(BannersTest, AResponseWindowWaitingOnThePersonOffersItsEffectsAndPass) {
    game().phase = GamePhase::drawPhase;
    game().currentPlayer = Player::player1;
    open();
    EXPECT_EQ(body->layerWidget(BodyLayer::responseWindow), nullptr) << "no window, no banner";
    // A reference to the live manager, so each later check sees its current state and not a
    // snapshot.
    const ResponseManager& responses = controller->gameManager->turnManager->responseManager;

    // Used: the effect joins the chain, the computer and then the person (with nothing left) are
    // passed for, and the banner goes.
    openPersonsWindow(*controller, "Quick Ward");
    notify();
    auto* banner = layer<ResponseWindowBanner>(BodyLayer::responseWindow);
    ASSERT_NE(banner, nullptr);
    QPushButton* use = button("USE Quick Ward");
    ASSERT_NE(use, nullptr);
    ASSERT_NE(button("PASS"), nullptr);
    savePng(grab(), "response_window.png");
    // Only the box takes the pointer.
    EXPECT_EQ(clickAt(body->frameRect(BodyPanel::gameBoard).topLeft() + QPoint(30, 30)), board);
    // The button's geometry is relative to the banner, so the banner's position is added to get a
    // point in the body. Getting the button back shows that nothing lies over it.
    EXPECT_EQ(clickAt(use->geometry().center() + banner->pos()), use);
    test::settleSteps();
    EXPECT_FALSE(controller->gameManager->turnManager->isWaitingForResponse);
    EXPECT_FALSE(responses.hasActiveWindow());
    notify();
    EXPECT_EQ(body->layerWidget(BodyLayer::responseWindow), nullptr);

    // Passed: the window closes without a chain.
    openPersonsWindow(*controller, "Quick Step");
    // The first window is closed and its banner gone, so the PASS button found next belongs to
    // this new window.
    notify();
    QPushButton* pass = button("PASS");
    ASSERT_NE(pass, nullptr);
    QTest::mouseClick(pass, Qt::LeftButton);
    test::settleSteps();
    EXPECT_FALSE(responses.hasActiveWindow());
    notify();
    EXPECT_EQ(body->layerWidget(BodyLayer::responseWindow), nullptr);

    // A window that offers only the computer something is passed for both and shows nothing.
    auto theirs = std::make_shared<ActivatableEffect>();
    theirs->name = "Quick Other";
    theirs->type = EffectType::quick;
    // The lists are the other way round from the helper's: the computer has an effect and the
    // person has none. The notification alone is enough to close this window; nobody clicks.
    controller->gameManager->turnManager->responseManager.chainManager.openResponseWindow(
        {theirs}, ResponseTrigger::phaseEnd, std::any(), Player::player1, {});
    notify();
    EXPECT_FALSE(responses.hasActiveWindow());
    EXPECT_EQ(body->layerWidget(BodyLayer::responseWindow), nullptr);
}

// The person's standby phase as the turn loop leaves it while it waits: the window opened at the
// phase's start offers the quick spell in hand on the same banner, and PASS closes it.
TEST_F(BannersTest, TheStandbyWindowOffersThePersonsEffectsAndPassEndsIt) {
    // A card with a quick effect is put in the person's hand before the window opens, so the offer
    // is gathered from the hand instead of being handed over ready-made as in the previous test.
    auto quick = test::namedCard("Quick Ward", "spell");
    CardEffect effect;
    effect.trigger = "quick";
    effect.effect = "draw_cards";
    effect.value = Json(1);
    quick->effects.push_back(effect);
    game().player1.hand.push_back(quick);
    game().phase = GamePhase::standbyPhase;
    game().currentPlayer = Player::player1;
    open();
    TurnManager& turns = *controller->gameManager->turnManager;
    // Runs the opening task to its end, so the window is already there when the next line checks
    // for it.
    test::runTask(turns.responseManager.openPhaseResponseWindow(PhaseResponsePoint::standbyPhaseStart));
    ASSERT_TRUE(turns.responseManager.hasActiveWindow());
    // Stands in for the turn loop, which would be holding both flags while it waits for the
    // person.
    turns.isWaitingForStandby = true;
    turns.isWaitingForResponse = true;
    notify();
    ASSERT_NE(layer<ResponseWindowBanner>(BodyLayer::responseWindow), nullptr);
    const auto offered = controller->offeredResponseEffects();
    ASSERT_EQ(offered.size(), 1u) << "the quick spell in hand";
    // Compares the card object itself, so an equal card from somewhere else would not do.
    EXPECT_EQ(offered.front()->card, quick);
    // The label is built from the offered effect's own name, because this test gives the card a
    // name but sets none on the effect.
    ASSERT_NE(button(ResponseWindowBanner::useLabel(offered.front()->name)), nullptr) << offered.front()->name;
    QPushButton* pass = button("PASS");
    ASSERT_NE(pass, nullptr);
    savePng(grab(), "standby_window.png");
    QTest::mouseClick(pass, Qt::LeftButton);
    test::settleSteps();
    EXPECT_FALSE(turns.responseManager.hasActiveWindow());
    notify();
    EXPECT_EQ(body->layerWidget(BodyLayer::responseWindow), nullptr);
}

TEST_F(BannersTest, ASmallWindowMakesEverythingCompact) {
    game().phase = GamePhase::mulligan;
    UnifiedGameScreenBody& b = open({400, 450});
    auto* banner = layer<MulliganBanner>(BodyLayer::mulliganBanner);
    ASSERT_NE(banner, nullptr);
    EXPECT_TRUE(banner->state().compact);
    EXPECT_DOUBLE_EQ(banner->state().scale, 0.5);
    QPushButton* keep = button("KEEP HAND");
    QPushButton* redraw = button("MULLIGAN (1⚡)");
    ASSERT_TRUE(keep && redraw);
    // Compact buttons are stacked: equal left edges, and KEEP HAND ends above the place where the
    // redraw button begins. At full size they stand side by side.
    EXPECT_EQ(keep->geometry().left(), redraw->geometry().left());
    EXPECT_LT(keep->geometry().bottom(), redraw->geometry().top());
    // The box may take at most nine tenths of the window, here 360 px; the tiny addition absorbs
    // rounding.
    EXPECT_LE(banner->boxRect().width(), 400 * 0.9 + 1e-9);
    savePng(grab(), "mulligan_compact_400x450.png");

    game().phase = GamePhase::mainPhase;
    controller->pendingSummonCard = test::namedCard("Ember Fox", "unit");
    notify();
    auto* placement = layer<CenteredPhaseBanner>(BodyLayer::placementBanner);
    ASSERT_NE(placement, nullptr);
    // At scale 0.5 the width would be 260 * 0.5 = 130, so this is the 140 px floor seen through
    // the real widget.
    EXPECT_DOUBLE_EQ(placement->boxRect().width(), 140);
    (void)b;
}

TEST_F(BannersTest, TheActingUnitChipNamesTheUnitInItsCorner) {
    open();
    auto unit = test::place(
        game(), {.id = "raider", .owner = Player::player1, .position = {3, 12}, .card = [](CardModel& card) {
                     card.name = "Raider";
                     card.stats->speed = 5;
                 }});
    // These changes are made after the body was opened, so the chip appears only with the notify()
    // below.
    game().phase = GamePhase::battlePhase;
    controller->waitingBattleUnit = unit;
    notify();
    auto* chip = layer<BattlePhaseChip>(BodyLayer::actingUnitChip);
    ASSERT_NE(chip, nullptr);
    EXPECT_EQ(chip->inputs().info.unitText, "Raider");
    EXPECT_EQ(chip->inputs().info.speedText, "SPD 5");
    EXPECT_EQ(chip->inputs().info.ownerText, game().player1.name);
    // The chip keeps the top-right corner, wherever the unit stands.
    EXPECT_GT(chip->chipRect().left(), 400);
    EXPECT_LT(chip->chipRect().bottom(), 400);
    const QImage image = grab();
    savePng(image, "acting_unit_chip.png");
    // Taken 4 px inside the left edge at mid-height, to read the chip's fill and not its text.
    const QColor fill = image.pixelColor(QPoint(int(chip->chipRect().left()) + 4, int(chip->chipRect().center().y())));
    EXPECT_GT(fill.blue(), fill.red() + 40) << "own units show in blue";
}

TEST_F(BannersTest, TargetingStripsNameTheirTargetAndCancel) {
    open();
    auto spell = test::namedCard("Fireball");
    ui().spellTargetingCard = spell;
    for (int i = 0; i < 3; ++i) {
        // Three targets, so that the strip has something to count.
        ui().validSpellTargets.push_back(
            test::place(game(), {.id = "t" + std::to_string(i), .owner = Player::player2, .position = {2, i}}));
    }
    notify();
    auto* strip = layer<TargetingStrip>(BodyLayer::spellTargetingStrip);
    ASSERT_NE(strip, nullptr);
    EXPECT_EQ(strip->shownText(), "TARGETING: Fireball");
    EXPECT_TRUE(strip->showsCount());
    // The strip runs from the left edge to the action panel, which is 200 px wide at this window
    // size.
    EXPECT_DOUBLE_EQ(strip->stripRect().width(), 1280 - 200);
    const QImage image = grab();
    savePng(image, "spell_targeting_strip.png");
    QPushButton* cancel = button("CANCEL");
    ASSERT_NE(cancel, nullptr);
    QTest::mouseClick(cancel, Qt::LeftButton);
    // notify() is deliberately absent here: cancelling has to tell the body itself. Only the event
    // handling and the late deletions are done by hand.
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(ui().spellTargetingCard, nullptr);
    EXPECT_EQ(body->layerWidget(BodyLayer::spellTargetingStrip), nullptr);

    // The battle-ability strip gives way to the cost popup and comes back after it.
    auto archer = test::place(
        game(), {.id = "archer", .owner = Player::player1, .position = {10, 4}, .card = [](CardModel& card) {
                     card.name = "Archer";
                 }});
    ui().battleAbilityUnit = archer;
    ui().validBattleAbilityPositions = {{4, 4}, {5, 5}};
    // The ability unit and its positions stay set while the cost is being chosen, so the strip can
    // return as soon as this flag is cleared.
    ui().showingAbilityCostSelection = true;
    notify();
    EXPECT_EQ(body->layerWidget(BodyLayer::battleAbilityStrip), nullptr);
    ui().showingAbilityCostSelection = false;
    notify();
    auto* ability = layer<TargetingStrip>(BodyLayer::battleAbilityStrip);
    ASSERT_NE(ability, nullptr);
    EXPECT_EQ(ability->shownText(), "BATTLE ABILITY: Archer");
}

TEST_F(BannersTest, ANarrowBodyShowsTheBareNameAndAnX) {
    // At 580 px the strip is in its compact form, the same width as the first compact row in the
    // layout rules.
    open({580, 700});
    ui().spellTargetingCard = test::namedCard("Fireball");
    notify();
    auto* strip = layer<TargetingStrip>(BodyLayer::spellTargetingStrip);
    ASSERT_NE(strip, nullptr);
    EXPECT_EQ(strip->shownText(), "Fireball");
    EXPECT_FALSE(strip->showsCount());
    EXPECT_NE(button("X"), nullptr);
    EXPECT_EQ(button("CANCEL"), nullptr);
    // It ends where the action panel begins.
    EXPECT_DOUBLE_EQ(strip->stripRect().right(), 580 - 145);
}

TEST_F(BannersTest, TheShiftCardEntersAndLetsBoardTapsThrough) {
    game().turnNumber = 4;
    // This flag has three states: false is a shift to the Moon, true a shift to the Sun, and empty
    // means that no card is shown. Setting it to false therefore brings the card up.
    controller->showingZerithShift = false;
    open();
    auto* shift = layer<ZerithShiftOverlay>(BodyLayer::zerithShift);
    ASSERT_NE(shift, nullptr);
    EXPECT_EQ(shift->content().phaseText, "MOON PHASE");
    EXPECT_EQ(shift->content().cycleText, "Cycle 1 begins");
    // The entry takes 800 ms, so this is its halfway point: opacity 0.5, and scale 0.5 + 0.5 * 0.5
    // = 0.75.
    clock.advance(400);
    EXPECT_NEAR(shift->frame().opacity, 0.5, 1e-9);
    EXPECT_NEAR(shift->frame().scale, 0.75, 1e-9);
    const QPoint onBoard = body->frameRect(BodyPanel::gameBoard).center();
    // The card covers the centre of the board, yet the click must still arrive there.
    EXPECT_EQ(clickAt(onBoard), board);
    EXPECT_EQ(board->presses, 1);
    savePng(grab(), "shift_moon_turn4_400ms.png");

    // A shift to the Sun at turn 7: amber in the middle of the card once it has entered.
    controller->showingZerithShift.reset();
    notify();
    game().turnNumber = 7;
    controller->showingZerithShift = true;
    notify();
    shift = layer<ZerithShiftOverlay>(BodyLayer::zerithShift);
    ASSERT_NE(shift, nullptr);
    EXPECT_EQ(shift->content().phaseText, "SUN PHASE");
    EXPECT_EQ(shift->content().cycleText, "Cycle 2 begins");
    clock.advance(800);
    EXPECT_NEAR(shift->frame().opacity, 1.0, 1e-9);
    const QImage image = grab();
    savePng(image, "shift_sun_turn7_800ms.png");
    const QRectF card = shift->cardRect();
    // Sampled at mid-height, 14 px inside the card's left edge. Amber shows as strong red with far
    // less blue.
    const QColor centre = image.pixelColor(QPoint(int(card.left()) + 14, int(card.center().y())));
    EXPECT_GT(centre.red(), 180) << centre.name().toStdString();
    EXPECT_GT(centre.red(), centre.blue() + 100) << centre.name().toStdString();
}

TEST_F(BannersTest, ThePhaseAnnouncementReportsItsEndToTheController) {
    game().turnNumber = 4;
    game().currentPlayer = Player::player2;
    open();
    // The announcement is a task that waits until the banner is over. It is detached, because
    // waiting for it here would keep the test from advancing the clock.
    detach(controller->showPhaseAnnouncement(GamePhase::mainPhase), "announcement");
    QCoreApplication::processEvents();
    ASSERT_TRUE(controller->announcingPhase.has_value());
    auto* overlay = layer<PhaseAnnouncementOverlay>(BodyLayer::phaseAnnouncement);
    ASSERT_NE(overlay, nullptr);
    EXPECT_EQ(overlay->info().sideTag, "P2");
    EXPECT_EQ(overlay->info().sideIcon, "nightlight_round");
    EXPECT_EQ(overlay->info().title, "MAIN PHASE");
    // At normal speed the banner lasts 1200 ms, half of the 2400 it takes at double slowness, so
    // this is just past its end.
    clock.advance(1250);
    test::settleSteps();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The test does not end the controller's wait itself, so the cleared phase can only come from
    // the overlay reporting that it has finished.
    EXPECT_FALSE(controller->announcingPhase.has_value()) << "the overlay's end ended the controller's wait";
    EXPECT_EQ(body->layerWidget(BodyLayer::phaseAnnouncement), nullptr);
}

TEST_F(BannersTest, AnAnnouncementRemovedLateLeavesTheNextOneAndTheShiftAlone) {
    // Twice as slow: the banner's 2400 ms outlast the controller's 2000-ms wait.
    AnimationConfig::instance().setSpeedMultiplier(2.0);
    game().currentPlayer = Player::player1;
    open();
    // Three tasks are involved. The shift and the main phase announcement are on screen together,
    // and the battle phase is requested later, while the main phase is still showing.
    detach(controller->showZerithShift(false), "shift");
    detach(controller->showPhaseAnnouncement(GamePhase::mainPhase), "main");
    QCoreApplication::processEvents();
    ASSERT_TRUE(controller->showingZerithShift.has_value());
    ASSERT_EQ(controller->announcingPhase, GamePhase::mainPhase);
    auto* first = layer<PhaseAnnouncementOverlay>(BodyLayer::phaseAnnouncement);
    ASSERT_NE(first, nullptr);
    // A QPointer turns null when its widget is deleted, so the test can ask later whether the
    // banner is gone without touching a dead object.
    QPointer<PhaseAnnouncementOverlay> watched(first);
    detach(controller->showPhaseAnnouncement(GamePhase::battlePhase), "battle");
    clock.advance(1000);
    // The controller's wait for the main phase runs out while its banner still shows.
    controller->endWait(1);
    test::settleSteps();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(watched.isNull()) << "the main phase's banner is gone";
    // The removed banner had not reached its own end. If its removal still counted as an end, it
    // would close whatever is announced now, which is the battle phase.
    EXPECT_EQ(controller->announcingPhase, GamePhase::battlePhase) << "the battle phase's banner stays";
    EXPECT_TRUE(controller->showingZerithShift.has_value()) << "the shift stays";
    ASSERT_NE(layer<PhaseAnnouncementOverlay>(BodyLayer::phaseAnnouncement), nullptr);
    EXPECT_EQ(layer<PhaseAnnouncementOverlay>(BodyLayer::phaseAnnouncement)->info().title, "BATTLE PHASE");
    AnimationConfig::resetForTests();
}

TEST_F(BannersTest, ADrawBannerRemovedLateLeavesTheNextNotificationAlone) {
    body = std::make_unique<UnifiedGameScreenBody>(*controller, UnifiedGameScreenBody::Options{});
    // The draw notification is shown by the real board widget, so this test builds its own body
    // and does not use open() with its plain board.
    auto* realBoard = new GameBoardWidget;
    body->setPanel(BodyPanel::gameBoard, realBoard);
    installMatchBanners(*body);
    body->resize(1280, 800);
    body->show();
    UnitOverlayController overlays;
    // Hands the board the controller's current state. The notification is passed as a value in the
    // inputs, so this has to run again whenever the controller moves on to another one.
    const auto feedBoard = [&] {
        GameBoardInputs in;
        in.gameplayState = controller->state.get();
        in.onCellTap = [](const Position&, const std::shared_ptr<UnitOnBoard>&) {};
        in.onCellSecondaryTap = [](const Position&) {};
        in.hitsplatController = controller->gameManager->hitsplatController();
        in.socketNotificationController = controller->gameManager->socketNotificationController();
        in.vfxController = controller->gameManager->vfxController();
        in.unitOverlayController = &overlays;
        in.activeDrawNotification = controller->activeDrawNotification;
        in.drawNotificationPlayerName = controller->drawNotificationPlayerName;
        // The callback does not say which notification ended. A late call from a removed banner
        // would therefore finish the one that is active at that moment, which is what this test
        // rules out.
        in.onDrawNotificationComplete = [this] { controller->onDrawNotificationComplete(); };
        realBoard->setInputs(in);
    };
    DrawVfxInfo first;
    first.vfxId = "draw_two";
    first.cardName = "Arcane Study";
    first.cardsDrawn = 2;
    // A copy that differs in the card's name alone, which is how the checks below tell the two
    // apart.
    DrawVfxInfo second = first;
    second.cardName = "Deep Study";
    detach(controller->showDrawNotification(first, Player::player1), "first");
    // Requested while the first is still showing, so it waits its turn and comes up when the first
    // ends.
    detach(controller->showDrawNotification(second, Player::player2), "second");
    QCoreApplication::processEvents();
    feedBoard();
    QPointer<QWidget> firstBanner = realBoard->drawNotification();
    ASSERT_NE(qobject_cast<CardDrawNotificationOverlay*>(firstBanner.data()), nullptr);
    clock.advance(500);
    // The controller's wait runs out before the banner's own end; the next one comes up.
    controller->endWait(controller->waits.size() - 1);
    test::settleSteps();
    feedBoard();
    // The old banner is deleted here and the steps settled after it, so an end reported by its
    // removal would already have taken effect before the checks.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    test::settleSteps();
    EXPECT_TRUE(firstBanner.isNull());
    ASSERT_TRUE(controller->activeDrawNotification.has_value());
    EXPECT_EQ(controller->activeDrawNotification->cardName, "Deep Study") << "the second notification stays";
    auto* secondBanner = qobject_cast<CardDrawNotificationOverlay*>(realBoard->drawNotification());
    ASSERT_NE(secondBanner, nullptr);
    // Its own end ends it.
    clock.advance(2000);
    test::settleSteps();
    // The second notification's wait in the controller is never ended by the test, so it is the
    // banner's own end, passed on through the callback, that clears it.
    EXPECT_FALSE(controller->activeDrawNotification.has_value());
}

TEST_F(BannersTest, RendersTheMulliganBanner) {
    game().phase = GamePhase::mulligan;
    open();
    auto* banner = layer<MulliganBanner>(BodyLayer::mulliganBanner);
    ASSERT_NE(banner, nullptr);
    const QImage image = grab();
    savePng(image, "mulligan_1280x800.png");
    const QRectF box = banner->boxRect();
    // A point just inside the box, 10 px from the left and 30 px from the top. Purple is
    // recognised by red and blue both standing well above green, so small changes of shade do not
    // matter.
    const QColor purple = image.pixelColor(QPoint(int(box.left()) + 10, int(box.top()) + 30));
    EXPECT_GT(purple.red(), purple.green() + 40) << purple.name().toStdString();
    EXPECT_GT(purple.blue(), purple.green() + 40) << purple.name().toStdString();
    QPushButton* keep = button("KEEP HAND");
    ASSERT_NE(keep, nullptr);
    // The picture is of the whole body, so the point is mapped from the button to it. It lies 6 px
    // in from the button's left edge, to hit its fill and not its label.
    const QPoint inKeep = keep->mapTo(body.get(), QPoint(6, keep->height() / 2));
    const QColor green = image.pixelColor(inKeep);
    EXPECT_GT(green.green(), green.red() + 40) << green.name().toStdString();
    EXPECT_GT(green.green(), green.blue() + 40) << green.name().toStdString();
}

} // namespace
} // namespace zd
