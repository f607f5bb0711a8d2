/*
 * Runs the match screen's body against a real controller on a manual clock and checks its parts:
 * the sums of the five-panel layout, the layers that come and go with the match's state, the frame
 * pulse and fades, the takeover of dialog requests, and the tutorial highlight. The path is the
 * same nearly throughout: a test changes the controller or game state, notifies, and reads the
 * body or a picture of it. Dialogs and deletions happen on later steps, so those tests also need
 * settle or an explicit flush of deferred deletions.
 */
#include "screens/debug/widgets/unified_game_screen_body.h"

#include "config/app_mode_config.h"
#include "config/ui_settings.h"
#include "game/ai/ai_personality_manager.h"
#include "game/unified/controller_test_support.h"
#include "navigation/navigator.h"
#include "platform/log.h"
#include "platform/preferences.h"
#include "screens/debug/debug_gameplay_state.h"
#include "screens/debug/widgets/game_board_widget.h"
#include "screens/debug/widgets/hand_area_widget.h"
#include "screens/debug/widgets/match_banners.h"
#include "screens/debug/widgets/ui_settings_overlay.h"
#include "screens/debug/widgets/visual_position.h"
#include "support/manual_clock.h"
#include "support/test_cards.h"
#include "widgets/material_colors.h"
#include "widgets/ticker.h"
#include "widgets/unit_overlay_renderer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

#include <concepts>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zd {
namespace {

using MaterialColors::amber;
using MaterialColors::blue;

// The movement animator's position is its own value: never compared with the overlay
// renderer's record of the same name.
static_assert(!std::equality_comparable_with<VisualPosition, UnitOverlayRenderer::VisualPosition>);

// A panel standing in for the board, hand and the others: a plain fill, counting the refreshes
// the body hands it and the presses that reach it.
class StandIn : public QWidget {
public:
    StandIn(QColor fill, QString name) : m_fill(fill) { setObjectName(name); }
    int presses = 0;
    int refreshes = 0;
    int paints = 0;

protected:
    void paintEvent(QPaintEvent*) override {
        // Counts real repaints, which is how the tests below notice a panel drawn again without
        // need.
        ++paints;
        QPainter painter(this);
        painter.fillRect(rect(), m_fill);
        painter.setPen(QColor(255, 255, 255, 40));
        for (int x = 0; x < width(); x += 40) {
            painter.drawLine(x, 0, x, height());
        }
        for (int y = 0; y < height(); y += 40) {
            painter.drawLine(0, y, width(), y);
        }
    }
    void mousePressEvent(QMouseEvent* event) override {
        ++presses;
        // An accepted press stops here and is not passed on to the body underneath.
        event->accept();
    }

private:
    QColor m_fill;
};

// A layer fill that counts the widgets it built.
struct CountedFill {
    // The two callbacks hold a pointer to this counter, so it has to stay in place and alive while
    // the body can still build or refresh the layer.
    int built = 0;
    int refreshed = 0;
    UnifiedGameScreenBody::LayerFill fill() {
        return {[this](UnifiedGameScreenBody&) {
                    ++built;
                    auto* layer = new QWidget;
                    // Keeps the test layer from taking clicks meant for the panels below it.
                    layer->setAttribute(Qt::WA_TransparentForMouseEvents);
                    return layer;
                },
                [this](QWidget*) { ++refreshed; }};
    }
};

// A match on a manual clock with its body at 1280 x 800 over a fresh data folder; the stand-in
// children fill the five panels.
class BodyTest : public ::testing::Test {
public:
    void SetUp() override {
        AppModeConfig::initialize("debug");
        UISettings::resetInstance();
        // Animations then move only when a test advances the clock. With a frame every 10 ms, an
        // advance of 750 ms spans 75 frames, and the values read afterwards do not depend on the
        // machine's speed.
        Ticker::instance().useTimeSource(clock, [this] { return clock.now(); });
        Ticker::instance().setFrameIntervalMs(10);
    }
    void TearDown() override {
        // The screens hold a reference to the controller, so they go before it. Deletions still
        // waiting are carried out while the manual clock is in use, and only then does the shared
        // ticker return to real time for other tests.
        navigator.reset();
        body.reset();
        controller.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        Ticker::instance().useRealTime();
        UISettings::resetInstance();
    }

    UnifiedGameScreenBody& open(UnifiedGameScreenBody::Options options = {}, bool standIns = true) {
        // A controller set by the test beforehand is kept, so a second open shows the same match;
        // a test that wants a new match clears the controller first.
        if (!controller) {
            controller = test::builtMatch(test::personAgainstComputer());
        }
        body = std::make_unique<UnifiedGameScreenBody>(*controller, std::move(options));
        if (standIns) {
            const std::pair<BodyPanel, QColor> fills[] = {{BodyPanel::infoPanel, QColor(0x26, 0x32, 0x38)},
                                                          {BodyPanel::gameBoard, QColor(0x2E, 0x5E, 0x3A)},
                                                          {BodyPanel::playerPanel, QColor(0x3A, 0x2C, 0x4A)},
                                                          {BodyPanel::handArea, QColor(0x4A, 0x3A, 0x22)},
                                                          {BodyPanel::actionPanel, QColor(0x20, 0x2A, 0x40)}};
            for (const auto& [panel, fill] : fills) {
                // The key is read up to its terminating null, so panelKey has to return views of
                // whole literals.
                auto* child = new StandIn(fill, QString::fromUtf8(panelKey(panel).data()));
                // The panel's enum value is the index, so the values have to stay within 0 to 4
                // for this array of five.
                standIn[static_cast<std::size_t>(panel)] = child;
                body->setPanel(panel, child, [child] { ++child->refreshes; });
            }
        }
        body->resize(1280, 800);
        body->show();
        QCoreApplication::processEvents();
        return *body;
    }
    GameState& game() { return *controller->gameManager->gameState; }
    void notify() {
        // The body's listener runs inside this call; steps it posts for later get one round of
        // events here, while a test that must see them unfinished calls notifyListeners directly.
        controller->notifyListeners();
        QCoreApplication::processEvents();
    }
    // Lets the steps posted for later run.
    static void settle() {
        // Several rounds, since a posted step may post another, as when a dialog's answer resumes
        // a waiting coroutine.
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::processEvents();
        }
    }
    // In this format each pixel reads with full alpha, which is why the tests compare with
    // QColor::rgb and not with a colour that carries its own alpha.
    QImage grab() { return body->grab().toImage().convertToFormat(QImage::Format_RGB32); }
    static void savePng(const QImage& image, const QString& name) {
        // Pictures go beside the test program for a person to look at; a failure to write one
        // fails no test.
        const QString folder = QCoreApplication::applicationDirPath() + "/test_output/match_body";
        QDir().mkpath(folder);
        image.save(QDir(folder).filePath(name));
    }
    bool shows(BodyLayer layer) const {
        // Asks for the layers whose conditions hold, whether or not a widget was built for them;
        // layerWidget is the check for the widget.
        const auto layers = body->shownLayers();
        return std::find(layers.begin(), layers.end(), layer) != layers.end();
    }
    StandIn* child(BodyPanel panel) const { return standIn[static_cast<std::size_t>(panel)]; }

    test::ManualClock clock;
    test::TempDataFolder data;
    LogSilence quiet;
    std::unique_ptr<test::HeldTimeController> controller;
    std::unique_ptr<UnifiedGameScreenBody> body;
    std::unique_ptr<Navigator> navigator;
    // Plain pointers to widgets that belong to the body, so they are valid only until the body is
    // reset or opened again.
    std::array<StandIn*, 5> standIn{};
};

// ---- the layout ----

TEST_F(BodyTest, LayoutOfTheFivePanels) {
    struct Case {
        const char* name;
        QSizeF size;
        std::function<void(UISettings&)> settings;
        double action;
        // The info, board and player shares of the row (each frame with its 2-px margin).
        double infoShare;
        double boardShare;
        double gameHeight;
    };
    const Case cases[] = {
        // 1078 px on the left; 798 px shared 840 : 160; the row of 1074 px shared 175 : 500 : 175.
        {"defaults at 1280 x 800",
         {1280, 800},
         [](UISettings&) {},
         200,
         1074.0 * 175 / 850,
         1074.0 * 500 / 850,
         798.0 * 840 / 1000},
        {"600 px wide", {600, 800}, [](UISettings&) {}, 150, 444.0 * 175 / 850, 444.0 * 500 / 850, 798.0 * 0.84},
        {"300 px wide keeps 80 px",
         {300, 800},
         [](UISettings&) {},
         80,
         214.0 * 175 / 850,
         214.0 * 500 / 850,
         798.0 * 0.84},
        {"a wide action panel setting",
         {1280, 720},
         [](UISettings& s) { s.setActionPanelWidth(300); },
         300,
         974.0 * 175 / 850,
         974.0 * 500 / 850,
         718.0 * 0.84},
        {"board focus",
         {1920, 1080},
         [](UISettings& s) { s.applyPreset(UIPreset::boardFocus); },
         160,
         1754.0 * 100 / 900,
         1754.0 * 700 / 900,
         1078.0 * 0.8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Settings live in one shared store, so each case starts from the defaults; otherwise the
        // 300 px action panel of one case would carry over into the next.
        UISettings::resetInstance();
        UISettings& settings = UISettings::instance();
        c.settings(settings);
        const BodyFrames f = UnifiedGameScreenBody::layoutFor(c.size, settings);
        // Width left of the action panel after the 2 px gap: 1280 - 2 - 200 = 1078. The row of
        // three panels then loses 2 px of padding on each side, which gives the 1074 in the table.
        const double left = c.size.width() - 2 - c.action;
        EXPECT_DOUBLE_EQ(f.actionPanel.width(), c.action);
        EXPECT_DOUBLE_EQ(f.actionPanel.left(), left + 2);
        EXPECT_DOUBLE_EQ(f.actionPanel.height(), c.size.height());
        EXPECT_DOUBLE_EQ(f.handArea.width(), left);
        // At 1280 x 800 the game area is 798 * 0.84 = 670.32 px high, so the hand starts at 672.32
        // and keeps 127.68 px down to the lower edge.
        EXPECT_NEAR(f.handArea.top(), c.gameHeight + 2, 1e-9);
        EXPECT_NEAR(f.handArea.bottom(), c.size.height(), 1e-9);
        // The game area's black box pads the row by 2 px.
        EXPECT_DOUBLE_EQ(f.infoPanel.left(), 2);
        EXPECT_NEAR(f.infoPanel.height(), c.gameHeight - 4, 1e-9);
        // A share includes the frame's 2 px margin: 1074 * 175 / 850 is about 221.12, of which the
        // frame itself gets 219.12. The board then starts at 223.12.
        EXPECT_NEAR(f.infoPanel.width() + 2, c.infoShare, 1e-9);
        EXPECT_NEAR(f.gameBoard.left(), 2 + c.infoShare, 1e-9);
        EXPECT_NEAR(f.gameBoard.width(), c.boardShare, 1e-9);
        // The player panel is checked by its two edges only: it starts 2 px after the board and
        // ends at the row's padding, so the three shares together have to fill the row without a
        // remainder.
        EXPECT_NEAR(f.playerPanel.left(), f.gameBoard.right() + 2, 1e-9);
        EXPECT_NEAR(f.playerPanel.right(), left - 2, 1e-9);
    }
}

TEST(BodyRules, ActionPanelWidthFollowsTheScreen) {
    struct Case {
        double screen;
        double setting;
        double width;
    };
    // The rows agree with a setting capped at a quarter of the screen and then raised to at least
    // 80. A screen of 1000 with a setting of 300 gives 250, while one of 200 would give 50 and so
    // gets 80, even though that is more than a quarter.
    for (const Case& c : {Case{1280, 200, 200}, Case{600, 200, 150}, Case{300, 200, 80}, Case{200, 300, 80},
                          Case{1920, 300, 300}, Case{1000, 300, 250}}) {
        EXPECT_DOUBLE_EQ(UnifiedGameScreenBody::effectiveActionPanelWidth(c.screen, c.setting), c.width)
            << c.screen << " px, setting " << c.setting;
    }
}

TEST(BodyRules, GlowRisesAndFallsAlongItsCurve) {
    struct Case {
        double t;
        double g;
    };
    // The input is the pulse's progress from 0 to 1; values outside that range give no glow
    // instead of following the curve further.
    for (const Case& c : {Case{0, 0}, Case{0.5, 1}, Case{1, 0}, Case{-1, 0}, Case{2, 0}}) {
        EXPECT_NEAR(UnifiedGameScreenBody::borderGlowAt(c.t), c.g, 1e-9) << c.t;
    }
    // Ease-in-out: slow at the ends, so a quarter in is well below the straight line's 0.5, and
    // the way down mirrors the way up.
    const double quarter = UnifiedGameScreenBody::borderGlowAt(0.25);
    EXPECT_GT(quarter, 0.1);
    EXPECT_LT(quarter, 0.4);
    EXPECT_NEAR(UnifiedGameScreenBody::borderGlowAt(0.75), quarter, 1e-6);

    // A glow of zero or less gives an empty list, so frames at rest have no shadow to paint, not
    // an invisible one.
    EXPECT_TRUE(UnifiedGameScreenBody::glowShadows(true, 0).empty());
    EXPECT_TRUE(UnifiedGameScreenBody::glowShadows(false, -0.5).empty());
    for (bool sun : {true, false}) {
        const auto shadows = UnifiedGameScreenBody::glowShadows(sun, 1);
        ASSERT_EQ(shadows.size(), 2u);
        const QRgb glow = sun ? amber.shade(500) : blue.shade(500);
        EXPECT_EQ(shadows[0].color.rgb(), QColor::fromRgba(glow).rgb());
        // Alpha is compared with a tolerance because QColor stores it as an integer, so 0.7 does
        // not come back exactly.
        EXPECT_NEAR(shadows[0].color.alphaF(), 0.7, 0.01);
        EXPECT_DOUBLE_EQ(shadows[0].blurRadius, 20);
        EXPECT_DOUBLE_EQ(shadows[0].spread, 8);
        EXPECT_NEAR(shadows[1].color.alphaF(), 0.4, 0.01);
        EXPECT_DOUBLE_EQ(shadows[1].blurRadius, 40);
        EXPECT_DOUBLE_EQ(shadows[1].spread, 12);
    }
}

// ---- the listener ----

TEST_F(BodyTest, FramesShowTheDayOrNightOfTheTurn) {
    open();
    struct Case {
        int64_t turn;
        QRgb border;
    };
    // Day and night take turns in blocks of three: turns 1 to 3 are day, 4 to 6 night, and 7 is
    // day again. The rows sit at the edges of the blocks, where a count off by one would show.
    for (const Case& c : {Case{1, amber.shade(600)}, Case{3, amber.shade(600)}, Case{4, blue.shade(400)},
                          Case{6, blue.shade(400)}, Case{7, amber.shade(600)}}) {
        game().turnNumber = c.turn;
        notify();
        const QImage image = grab();
        // The board frame's top border, between the info panel and the board.
        const QRect board = body->frameRect(BodyPanel::gameBoard);
        // One pixel below the frame's top lies inside the border, since the panel's own widget
        // starts 4 px in.
        EXPECT_EQ(image.pixel(board.center().x(), board.top() + 1), QColor::fromRgba(c.border).rgb())
            << "turn " << c.turn;
        EXPECT_EQ(image.pixel(body->frameRect(BodyPanel::actionPanel).left() + 1, 400),
                  QColor::fromRgba(c.border).rgb())
            << "turn " << c.turn;
    }
}

TEST_F(BodyTest, AShiftPulsesTheFramesAndEachNotificationDuringItRestartsThePulse) {
    open();
    body->hide(); // values only: no painting of each frame
    EXPECT_TRUE(body->frameShadows().empty()) << "at rest no frame has a shadow";
    notify();
    EXPECT_FALSE(body->isBorderPulseRunning()) << "only a shift pulses";

    // The field is an optional, and false is still a value: it marks a shift that is showing, and
    // only an empty optional means there is none. A test of its truth alone would miss this shift.
    controller->showingZerithShift = false;
    notify();
    EXPECT_TRUE(body->isBorderPulseRunning());
    // Half of the pulse's 1500 ms, where the curve peaks, so the glow is near 1 and both shadows
    // are there.
    clock.advance(750);
    EXPECT_GT(body->borderGlow(), 0.95);
    EXPECT_EQ(body->frameShadows().size(), 2u);
    // The shift is still set, so this notification starts the pulse from zero again although it
    // was at its peak.
    notify();
    EXPECT_LT(body->borderGlow(), 0.05) << "restarted";
    clock.advance(750);
    EXPECT_GT(body->borderGlow(), 0.95);
    controller->showingZerithShift.reset();
    notify();
    // With the shift cleared the pulse is not restarted. It stood at 750 ms, so 760 more bring it
    // to 1510, past its end.
    clock.advance(760);
    EXPECT_FALSE(body->isBorderPulseRunning());
    EXPECT_TRUE(body->frameShadows().empty());
}

TEST_F(BodyTest, NeitherNotificationsNorGlowStepsRepaintThePanels) {
    CountedFill chip;
    UnifiedGameScreenBody::Options options;
    options.highlightedPanel = "handArea";
    open(std::move(options));
    body->setLayerFill(BodyLayer::actingUnitChip, chip.fill());
    // The real board and hand that the stand-ins replaced go, and the screen settles.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    settle();
    StandIn* board = child(BodyPanel::gameBoard);
    // The count is taken only after the screen has settled, so the paints of the first showing do
    // not enter the comparison.
    const int paints = board->paints;
    notify();
    notify();
    EXPECT_EQ(board->paints, paints) << "after notifications";
    clock.advance(300);
    EXPECT_EQ(board->paints, paints) << "after the tutorial glow's steps";
    controller->showingZerithShift = true;
    notify();
    clock.advance(300);
    // Shows that the pulse was really under way; without it an unchanged paint count would prove
    // nothing.
    EXPECT_GT(body->borderGlow(), 0);
    EXPECT_EQ(board->paints, paints) << "the board repaints only when it asks to";
    // The chip's fill was set but its condition never held, so the builder must not have been
    // called even though several notifications went by.
    EXPECT_EQ(chip.built, 0) << "no widget for a layer whose condition does not hold";
}

// A layer over the whole body (the phase's announcement) stays where it is on a notification
// that changes nothing, so the panels under it are not painted again.
TEST_F(BodyTest, NotificationsUnderAWholeBodyLayerLeaveThePanelsUnpainted) {
    CountedFill banner;
    open();
    body->setLayerFill(BodyLayer::phaseAnnouncement, banner.fill());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    controller->announcingPhase = GamePhase::mainPhase;
    notify();
    settle();
    ASSERT_EQ(banner.built, 1);
    QWidget* layer = body->layerWidget(BodyLayer::phaseAnnouncement);
    ASSERT_NE(layer, nullptr);
    ASSERT_TRUE(layer->isVisible());
    // The layer has to cover the board for this test to mean anything: only then could moving,
    // raising or rebuilding it force the board to paint again.
    ASSERT_TRUE(layer->geometry().contains(child(BodyPanel::gameBoard)->geometry()));
    StandIn* board = child(BodyPanel::gameBoard);
    const int paints = board->paints;
    notify();
    notify();
    EXPECT_EQ(board->paints, paints);
    // The same pointer shows that the layer was kept, not replaced by an equal one.
    EXPECT_EQ(body->layerWidget(BodyLayer::phaseAnnouncement), layer);
}

TEST_F(BodyTest, IntroHidesTheMatchAndItsEndFadesTheScreenIn) {
    CountedFill mulligan;
    UnifiedGameScreenBody& b = open();
    // The body calls this hook in place of building its real intro, and the label's text lets the
    // test read which names it was handed.
    b.buildPreBattleOverlay = [](UnifiedGameScreenBody&, const PreBattleIntroInputs& inputs) {
        return new QLabel(QString::fromStdString(inputs.player1Name + " vs " + inputs.player2Name));
    };
    b.setLayerFill(BodyLayer::mulliganBanner, mulligan.fill());
    EXPECT_FALSE(b.fadeInOpacity()) << "a match without the intro never fades";
    game().phase = GamePhase::mulligan;
    controller->showingPreBattleIntro = true;
    // Starts the intro: the layer list empties and neither the settings button nor the mulligan
    // banner gets a widget, although the phase alone would call for the banner.
    notify();
    ASSERT_TRUE(b.isShowingIntro());
    EXPECT_TRUE(b.shownLayers().empty());
    EXPECT_EQ(b.layerWidget(BodyLayer::settingsButton), nullptr);
    EXPECT_EQ(mulligan.built, 0) << "no banner under the intro";
    ASSERT_NE(b.introOverlay(), nullptr);
    EXPECT_EQ(b.introOverlay()->objectName(), "pre_battle_intro");
    EXPECT_EQ(qobject_cast<QLabel*>(b.introOverlay())->text(), "You vs Moon Player");
    QWidget* first = b.introOverlay();
    // The intro has to keep its widget here, as a rebuild would start it from the beginning.
    notify();
    EXPECT_EQ(b.introOverlay(), first) << "a notification during the intro builds nothing new";
    EXPECT_EQ(grab().pixel(640, 400), qRgb(0, 0, 0)) << "the black fill";

    controller->showingPreBattleIntro = false;
    notify();
    EXPECT_EQ(b.introOverlay(), nullptr);
    ASSERT_TRUE(b.fadeInOpacity());
    // The fade begins with the notification that ends the intro, so nothing has elapsed yet on the
    // manual clock. The value is an optional that stays empty in a match that never showed an
    // intro.
    EXPECT_DOUBLE_EQ(*b.fadeInOpacity(), 0);
    EXPECT_EQ(mulligan.built, 1);
    EXPECT_EQ(b.layerWidget(BodyLayer::settingsButton), nullptr) << "no button in the mulligan";
    clock.advance(520);
    EXPECT_GT(*b.fadeInOpacity(), 0.5) << "ease-out: most of the way at half time";
    EXPECT_LT(*b.fadeInOpacity(), 1);
    // 520 + 530 = 1050 ms in all, which is past the end of the fade, so the opacity has to rest at
    // exactly 1.
    clock.advance(530);
    EXPECT_DOUBLE_EQ(*b.fadeInOpacity(), 1);

    struct Case {
        GamePhase phase;
        bool button;
    };
    for (const Case& c : {Case{GamePhase::setup, false}, Case{GamePhase::mulligan, false},
                          Case{GamePhase::mainPhase, true}, Case{GamePhase::battlePhase, true}}) {
        game().phase = c.phase;
        notify();
        EXPECT_EQ(b.layerWidget(BodyLayer::settingsButton) != nullptr, c.button) << toString(c.phase);
    }
    // The loop above ended in the battle phase, where the button shows, so its absence now can
    // come only from the announcement.
    controller->announcingPhase = GamePhase::mainPhase;
    notify();
    EXPECT_EQ(b.layerWidget(BodyLayer::settingsButton), nullptr) << "not over an announcement";
}

TEST_F(BodyTest, IntroNamesEachSide) {
    AIPersonalityPtr personality;
    // Takes the first enabled personality, whichever it is; the test compares with that
    // character's own name and does not depend on the list's order.
    for (const auto& p : AIPersonalityManager::instance().enabled()) {
        personality = p;
        break;
    }
    ASSERT_NE(personality, nullptr);
    struct Case {
        const char* name;
        GameModeConfig config;
        std::string player1;
        std::string player2;
        bool human1;
        bool human2;
    };
    const Case cases[] = {
        {"person against a computer without a personality", test::personAgainstComputer(), "You", "Moon Player", true,
         false},
        {"person on side 2 against a character", GameModeConfig::debugGameplay(personality, {}, false, {}),
         personality->character.name, "You", false, true},
        {"two computers without personalities", GameModeConfig::aiVsAi(false, nullptr, nullptr, 1.0), "Sun Player",
         "Moon Player", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // This controller has only its configuration and no built match, so the names and the
        // human flags have to come from the configuration alone.
        UnifiedGameController unbuilt(c.config);
        const PreBattleIntroInputs inputs = UnifiedGameScreenBody::preBattleIntroInputs(unbuilt);
        EXPECT_EQ(inputs.player1Name, c.player1);
        EXPECT_EQ(inputs.player2Name, c.player2);
        EXPECT_EQ(inputs.player1IsHuman, c.human1);
        EXPECT_EQ(inputs.player2IsHuman, c.human2);
    }
    // Networked, each side is named as its player state is, and the far side counts as a person.
    auto networked = test::builtMatch(GameModeConfig::onlineBotTest(nullptr, 1, std::string("ws://127.0.0.1:1")));
    GameState& state = *networked->gameManager->gameState;
    // The names are changed after the match is built, so finding them in the inputs shows that
    // they are read from the player states at the time of the call.
    state.player1.name = "Aster";
    state.player2.name = "Brine";
    const PreBattleIntroInputs inputs = UnifiedGameScreenBody::preBattleIntroInputs(*networked);
    EXPECT_EQ(inputs.player1Name, "Aster");
    EXPECT_EQ(inputs.player2Name, "Brine");
    EXPECT_FALSE(inputs.player1IsHuman);
    EXPECT_TRUE(inputs.player2IsHuman);
    // The inputs point at the match's own player state and do not copy it, so they are usable only
    // while that match lives.
    EXPECT_EQ(inputs.player1, &state.player1);
    // This controller belongs to the test and not to the fixture, so TearDown does not reach it
    // and the test ends it here.
    networked->dispose();
}

TEST_F(BodyTest, EachLayerShowsWhileItsConditionHolds) {
    open();
    // One unit serves several rows, whose functions capture it by reference; it has to outlive the
    // table.
    const auto unit =
        std::make_shared<UnitOnBoard>(test::movingUnitCard("runner"), "runner_1", Player::player1, Position(3, 3));
    struct Case {
        const char* name;
        BodyLayer layer;
        std::function<void(UnifiedGameController&, GameState&, DebugGameplayState&)> set;
        bool shown;
    };
    const Case cases[] = {
        {"setup banner", BodyLayer::setupBanner, [](auto&, GameState& g, auto&) { g.phase = GamePhase::setup; }, true},
        {"mulligan banner", BodyLayer::mulliganBanner,
         [](auto&, GameState& g, auto&) { g.phase = GamePhase::mulligan; }, true},
        {"acting unit in the battle phase", BodyLayer::actingUnitChip,
         [&](UnifiedGameController& c, GameState& g, auto&) {
             // The chip needs both the phase and the waiting unit; the row after this one sets the
             // unit alone and expects nothing.
             g.phase = GamePhase::battlePhase;
             c.waitingBattleUnit = unit;
         },
         true},
        {"acting unit outside the battle phase", BodyLayer::actingUnitChip,
         [&](UnifiedGameController& c, auto&, auto&) { c.waitingBattleUnit = unit; }, false},
        {"remote acting banner", BodyLayer::remoteActingBanner,
         [](UnifiedGameController& c, auto&, auto&) {
             c.remoteActingBanner = RemoteActingBanner{"Runner is acting...", "Brine's Unit"};
         },
         true},
        {"placement banner", BodyLayer::placementBanner,
         [](UnifiedGameController& c, auto&, auto&) { c.pendingSummonCard = test::movingUnitCard("pending"); }, true},
        {"spell targeting", BodyLayer::spellTargetingStrip,
         [](auto&, auto&, DebugGameplayState& s) { s.spellTargetingCard = test::movingUnitCard("bolt"); }, true},
        {"battle ability targeting", BodyLayer::battleAbilityStrip,
         [&](auto&, auto&, DebugGameplayState& s) { s.battleAbilityUnit = unit; }, true},
        {"battle ability cost still open", BodyLayer::battleAbilityStrip,
         [&](auto&, auto&, DebugGameplayState& s) {
             // The unit that shows the strip in the row before is set here as well, so the cost
             // selection still being open is the one thing that hides it.
             s.battleAbilityUnit = unit;
             s.showingAbilityCostSelection = true;
         },
         false},
        {"socket popup at its rectangle", BodyLayer::selectionPopup,
         [](UnifiedGameController& c, auto&, DebugGameplayState& s) {
             // The popup needs both a chosen slot and a rectangle to stand at. The rows after this
             // one take away the rectangle or add a state that hides the popup, one at a time.
             s.selectedSocketSlotForCast = 2;
             c.selectionPopupRect = QRectF(100, 100, 40, 60);
         },
         true},
        {"popup without a rectangle", BodyLayer::selectionPopup,
         [](auto&, auto&, DebugGameplayState& s) { s.selectedSocketSlotForCast = 2; }, false},
        {"popup while moves show", BodyLayer::selectionPopup,
         [](UnifiedGameController& c, auto&, DebugGameplayState& s) {
             // Slot and rectangle are both set as in the row that shows the popup, so showMoves
             // alone has to hide it.
             s.selectedSocketSlotForCast = 2;
             s.showMoves = true;
             c.selectionPopupRect = QRectF(100, 100, 40, 60);
         },
         false},
        {"popup while a summon is placed", BodyLayer::selectionPopup,
         [](UnifiedGameController& c, auto&, DebugGameplayState& s) {
             // Again the full popup state, this time hidden by the summon being placed.
             s.selectedSocketSlotForCast = 2;
             s.isPlacingSummon = true;
             c.selectionPopupRect = QRectF(100, 100, 40, 60);
         },
         false},
        {"shift", BodyLayer::zerithShift, [](UnifiedGameController& c, auto&, auto&) { c.showingZerithShift = true; },
         true},
        {"phase announcement", BodyLayer::phaseAnnouncement,
         [](UnifiedGameController& c, auto&, auto&) { c.announcingPhase = GamePhase::battlePhase; }, true},
        {"activation without its record", BodyLayer::activationOverlay,
         [](UnifiedGameController& c, auto&, auto&) { c.showActivationOverlay = true; }, false},
        {"activation", BodyLayer::activationOverlay,
         [](UnifiedGameController& c, auto&, auto&) {
             // The flag alone is not enough, as the row before shows: the layer also needs the
             // activation record to have something to draw.
             c.showActivationOverlay = true;
             c.currentActivation = std::make_shared<CardActivation>(Player::player1, test::movingUnitCard("summoned"),
                                                                    CardActivationType::summon);
         },
         true},
        {"result", BodyLayer::resultBanner, [](UnifiedGameController& c, auto&, auto&) { c.winnerText = "Draw"; },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The body refers to the controller, so it is dropped first; clearing the controller then
        // makes open build a new match, and no field set by one row is left for the next.
        body.reset();
        controller = nullptr;
        open();
        // The state is set after the body is open, so it is the notification below that has to
        // bring the layer up, not the first build.
        c.set(*controller, game(), *controller->state);
        notify();
        EXPECT_EQ(shows(c.layer), c.shown);
        // The layout layer stays in the list whatever else shows; the overlays are added to it and
        // do not replace it.
        EXPECT_TRUE(shows(BodyLayer::layout));
    }
}

TEST_F(BodyTest, HiddenResultBannerKeepsTheBoard) {
    CountedFill result;
    UnifiedGameScreenBody::Options options;
    options.hideResultBanner = true;
    open(std::move(options));
    body->setLayerFill(BodyLayer::resultBanner, result.fill());
    controller->winnerText = "Sun Player";
    notify();
    // A winner is set, so only the option keeps the banner away. Its builder is not called either,
    // so the banner is left unbuilt and not merely hidden.
    EXPECT_FALSE(shows(BodyLayer::resultBanner));
    EXPECT_EQ(result.built, 0);
    EXPECT_TRUE(body->layerWidget(BodyLayer::layout)->isVisible());
    EXPECT_TRUE(child(BodyPanel::gameBoard)->isVisible());
    // The setter updates the layers at once: the banner is built here without another
    // notification.
    body->setHideResultBanner(false);
    EXPECT_EQ(result.built, 1);
    EXPECT_NE(body->layerWidget(BodyLayer::resultBanner), nullptr);
}

TEST_F(BodyTest, NotificationsRefreshTheChildrenAndRestartOnlyARekeyedLayer) {
    CountedFill phase;
    open();
    body->setLayerFill(BodyLayer::phaseAnnouncement, phase.fill());
    // Taken after the fill is installed, so that only the refreshes caused by the notifications
    // below are counted.
    const int refreshes = child(BodyPanel::gameBoard)->refreshes;
    controller->announcingPhase = GamePhase::mainPhase;
    controller->announcingPlayerName = "You";
    notify();
    // The key joins the phase and the player's name. The body keeps a layer's widget while its key
    // stays equal and builds a new one when it changes.
    EXPECT_EQ(body->layerKey(BodyLayer::phaseAnnouncement), "phase_mainPhase_You");
    QWidget* shown = body->layerWidget(BodyLayer::phaseAnnouncement);
    ASSERT_NE(shown, nullptr);
    notify();
    notify();
    EXPECT_EQ(phase.built, 1) << "the same key keeps its widget";
    // The first notification built the widget and the two after it only refreshed it, so building
    // does not count as a refresh.
    EXPECT_EQ(phase.refreshed, 2);
    EXPECT_EQ(body->layerWidget(BodyLayer::phaseAnnouncement), shown);
    // The phase is the same and only the name differs, which is enough to change the key to
    // phase_mainPhase_Brine.
    controller->announcingPlayerName = "Brine";
    notify();
    EXPECT_EQ(phase.built, 2) << "a new announcement restarts the layer";
    controller->announcingPhase.reset();
    notify();
    EXPECT_EQ(body->layerWidget(BodyLayer::phaseAnnouncement), nullptr);
    // Five notifications since the count was taken: one to show the layer, two that kept it, one
    // with the new name and one that removed it. Each refreshes a panel exactly once, whatever
    // happens to the layers.
    EXPECT_EQ(child(BodyPanel::gameBoard)->refreshes, refreshes + 5);
    EXPECT_EQ(child(BodyPanel::handArea)->refreshes, refreshes + 5);
}

// A layer whose showing sets off another notification (as a hover change under the pointer
// does) is built once; an orphaned second copy would stay on screen and swallow clicks.
class NotifyingOnShow : public QWidget {
public:
    explicit NotifyingOnShow(UnifiedGameController& controller) : m_controller(controller) {}

protected:
    void showEvent(QShowEvent*) override {
        // Notifies on the first showing only; if each showing did so, a body that shows the widget
        // again in answer would go round without end.
        if (!m_notified) {
            m_notified = true;
            // Calls back into the body's listener while the body is still in the middle of showing
            // this very widget, which is the situation under test.
            m_controller.notifyListeners();
        }
    }

private:
    UnifiedGameController& m_controller;
    bool m_notified = false;
};

TEST_F(BodyTest, ALayerThatNotifiesWhileItShowsIsBuiltOnce) {
    open();
    const auto copies = [this] {
        int count = 0;
        // The class has no Q_OBJECT macro, so findChildren cannot look it up by type; each child
        // is tested with a dynamic cast. Counting in the widget tree also finds a copy the body no
        // longer knows of.
        for (QWidget* child : body->findChildren<QWidget*>()) {
            count += dynamic_cast<NotifyingOnShow*>(child) != nullptr ? 1 : 0;
        }
        return count;
    };
    int built = 0;
    body->setLayerFill(BodyLayer::phaseAnnouncement, {[&](UnifiedGameScreenBody& b) {
                                                          ++built;
                                                          return new NotifyingOnShow(b.controller());
                                                      },
                                                      {}});
    controller->announcingPhase = GamePhase::mainPhase;
    notify();
    EXPECT_EQ(built, 1);
    EXPECT_EQ(copies(), 1);
    controller->announcingPhase.reset();
    notify();
    // A removed layer may only be marked for deletion, so waiting deletions are carried out before
    // the copies are counted.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(copies(), 0) << "no copy outlives the layer";
}

TEST_F(BodyTest, TheBoardAndTheHandGetTheMatchOnEveryNotification) {
    UnifiedGameScreenBody::Options options;
    options.hideSetupGuidance = true;
    open(std::move(options), false);
    auto* board = qobject_cast<GameBoardWidget*>(body->panel(BodyPanel::gameBoard));
    auto* hand = qobject_cast<HandAreaWidget*>(body->panel(BodyPanel::handArea));
    ASSERT_NE(board, nullptr);
    ASSERT_NE(hand, nullptr);
    // The board is given the match's own state object, so later changes to that state need no new
    // pointer.
    EXPECT_EQ(board->inputs().gameplayState, controller->state.get());
    EXPECT_TRUE(board->inputs().hideSetupHighlights);
    EXPECT_FALSE(board->inputs().hasPendingSummon);
    // Changing the field alone does not reach the board; its inputs are handed over again by the
    // notification.
    controller->pendingSummonCard = test::movingUnitCard("pending");
    notify();
    EXPECT_TRUE(board->inputs().hasPendingSummon);
    EXPECT_EQ(board, body->panel(BodyPanel::gameBoard)) << "the same board, given new inputs";
    EXPECT_EQ(hand, body->panel(BodyPanel::handArea));
    // The panel's widget lies 4 px inside its frame on each side, which leaves the frame's border
    // visible around it.
    EXPECT_EQ(board->geometry(), body->frameRect(BodyPanel::gameBoard).adjusted(4, 4, -4, -4));
    savePng(grab(), "match_body_real_board_and_hand.png");
}

// ---- the requests ----

TEST_F(BodyTest, OneDiscardRequestOpensOneDialogWhoseAnswerCompletesOnce) {
    UnifiedGameScreenBody& b = open();
    int opened = 0;
    std::function<void(bool)> finish;
    PlayerState* asked = nullptr;
    b.openDiscardDialog = [&](UnifiedGameScreenBody&, PlayerState& side, std::function<void(bool)> onComplete,
                              std::function<void(std::vector<std::string>)>) {
        ++opened;
        asked = &side;
        finish = std::move(onComplete);
    };
    Completer<bool> answer;
    // Copies of a completer share one result: the match's copy is completed through the callback
    // and the test sees it on its own.
    controller->discardCompleter = answer;
    controller->pendingDiscardRequest = &game().player1;
    // Called without processing events, so the request can be seen as taken while the dialog has
    // not opened yet.
    controller->notifyListeners();
    EXPECT_EQ(controller->pendingDiscardRequest, nullptr) << "taken over at once";
    EXPECT_EQ(opened, 0) << "the dialog opens on a later step";
    // The request was cleared by the first notification, so these two find nothing to open even
    // though the dialog is still to come.
    controller->notifyListeners();
    controller->notifyListeners();
    settle();
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(asked, &game().player1);
    ASSERT_TRUE(finish);
    finish(true);
    // A second answer is ignored: the result read below is the first one, true, and completing
    // twice does no harm.
    finish(false);
    ASSERT_TRUE(answer.isCompleted());
    EXPECT_TRUE(test::runTask(answer.future()));
}

// The screen clears a request as it takes it over; the match still waits for the person's answer
// on its dialog (a person who keeps too many cards at END TURN waits there, as the turn does).
TEST_F(BodyTest, ARequestTheScreenHasTakenOverStillWaitsForThePersonUntilItsAnswer) {
    UnifiedGameScreenBody& b = open();
    std::function<void(bool)> finishDiscard;
    b.openDiscardDialog = [&](UnifiedGameScreenBody&, PlayerState&, std::function<void(bool)> onComplete,
                              std::function<void(std::vector<std::string>)>) { finishDiscard = std::move(onComplete); };
    std::optional<Completer<PokerGambitDialogResult>> gambitDialog;
    b.openPokerGambitDialog = [&](UnifiedGameScreenBody&, PokerGambitState,
                                  std::function<void(const CardModelPtr&)>) -> QCoro::Task<PokerGambitDialogResult> {
        // Copies the completer into the coroutine, which then waits on this round's dialog even
        // after the optional is given a new one for the next round.
        Completer<PokerGambitDialogResult> shown = *gambitDialog;
        co_return co_await shown;
    };
    controller->isLoading = false;
    std::vector<AwaitedInput> told;
    QObject::connect(controller.get(), &UnifiedGameController::awaitedInputChanged,
                     [&told](AwaitedInput input) { told.push_back(input); });

    Completer<bool> discard;
    controller->discardCompleter = discard;
    controller->pendingDiscardRequest = &game().player1;
    controller->notifyListeners();
    ASSERT_EQ(controller->pendingDiscardRequest, nullptr) << "taken over at once";
    EXPECT_EQ(controller->awaitedHumanInput(), AwaitedInput::discard);
    // Exactly one signal, sent during the notification and before the dialog opens; a second one
    // when the dialog appears would make this list longer.
    EXPECT_EQ(told, std::vector<AwaitedInput>{AwaitedInput::discard}) << "the word comes with the request";
    settle();
    ASSERT_TRUE(finishDiscard);
    EXPECT_EQ(controller->awaitedHumanInput(), AwaitedInput::discard) << "while the dialog shows";
    finishDiscard(true);
    // Checks only that the discard is no longer awaited, since the match may well be waiting for
    // something else by now.
    EXPECT_NE(controller->awaitedHumanInput(), AwaitedInput::discard);

    // A gambit the person won waits for the cards to keep; one the person only watches does not.
    for (const int comparison : {1, -1}) {
        SCOPED_TRACE(comparison);
        // A completer can be completed once, so each round needs its own, put in place before the
        // request is posted and the dialog step runs.
        gambitDialog.emplace();
        Completer<PokerGambitDialogResult> answer;
        controller->pokerGambitCompleter = answer;
        PokerGambitState gambit;
        gambit.comparison = comparison;
        controller->pendingPokerGambit = gambit;
        notify();
        ASSERT_FALSE(controller->pendingPokerGambit.has_value()) << "taken over at once";
        settle();
        // Two truths are compared: with a comparison of 1 the gambit must be awaited, and with -1
        // it must not. The dialog opens in both rounds.
        EXPECT_EQ(controller->awaitedHumanInput() == AwaitedInput::pokerGambit, comparison > 0);
        gambitDialog->complete(PokerGambitDialogResult{std::nullopt, true});
        settle();
        ASSERT_TRUE(answer.isCompleted());
        EXPECT_NE(controller->awaitedHumanInput(), AwaitedInput::pokerGambit);
    }
}

TEST_F(BodyTest, RequestsWhoseBodyIsGoneAreAnsweredWithoutADialog) {
    open();
    int opened = 0;
    body->openDiscardDialog = [&](auto&, auto&, auto, auto) { ++opened; };
    body->openPokerGambitDialog = [&](auto&, PokerGambitState, auto) -> QCoro::Task<PokerGambitDialogResult> {
        ++opened;
        // If the dialog did open, it would answer with kept cards and no dismissal, the opposite
        // of what is expected below, so the two outcomes cannot be confused.
        co_return PokerGambitDialogResult{std::vector<int>{0, 1, 2}, false};
    };
    Completer<bool> discard;
    controller->discardCompleter = discard;
    controller->pendingDiscardRequest = &game().player1;
    Completer<PokerGambitDialogResult> gambit;
    controller->pokerGambitCompleter = gambit;
    controller->pendingPokerGambit = PokerGambitState{};
    // The body takes both requests over here but opens the dialogs on a later step. No events run
    // before the body is destroyed, so that step finds its screen gone.
    controller->notifyListeners();
    body.reset();
    settle();
    EXPECT_EQ(opened, 0);
    ASSERT_TRUE(discard.isCompleted());
    // The answer has to come even so, because the match's turn waits on it and would otherwise
    // stay there for good.
    EXPECT_FALSE(test::runTask(discard.future())) << "not discarded: the hook never waits on a vanished screen";
    ASSERT_TRUE(gambit.isCompleted());
    const PokerGambitDialogResult result = test::runTask(gambit.future());
    EXPECT_FALSE(result.keptIndices.has_value());
    EXPECT_TRUE(result.dismissed);
}

TEST_F(BodyTest, PokerGambitDialogAnswersTheRequestAndShowsTappedCards) {
    UnifiedGameScreenBody& b = open();
    int opened = 0;
    Completer<PokerGambitDialogResult> dialog;
    std::function<void(const CardModelPtr&)> viewCard;
    b.openPokerGambitDialog =
        [&](UnifiedGameScreenBody&, PokerGambitState,
            std::function<void(const CardModelPtr&)> onView) -> QCoro::Task<PokerGambitDialogResult> {
        ++opened;
        viewCard = std::move(onView);
        // The dialog stays open until the test completes it, so the card can be viewed while the
        // request is unanswered.
        co_return co_await dialog;
    };
    Completer<PokerGambitDialogResult> answer;
    controller->pokerGambitCompleter = answer;
    controller->pendingPokerGambit = PokerGambitState{};
    notify();
    notify();
    settle();
    EXPECT_EQ(opened, 1);
    EXPECT_FALSE(controller->pendingPokerGambit.has_value());
    ASSERT_TRUE(viewCard);
    // The callback handed to the dialog puts the tapped card into the match's state, with the
    // card's own name as its source.
    viewCard(test::movingUnitCard("seven"));
    ASSERT_NE(controller->state->viewingCard, nullptr);
    EXPECT_EQ(controller->state->viewingCardSource, controller->state->viewingCard->name);
    dialog.complete(PokerGambitDialogResult{std::vector<int>{4, 0, 2}, false});
    settle();
    ASSERT_TRUE(answer.isCompleted());
    const PokerGambitDialogResult result = test::runTask(answer.future());
    // The kept indices arrive in the order they were chosen, 4, 0, 2, and are not sorted on the
    // way.
    EXPECT_EQ(result.keptIndices, (std::vector<int>{4, 0, 2}));
    EXPECT_FALSE(result.dismissed);
}

TEST_F(BodyTest, RequestsOpenTheMatchDialogsOverTheNavigator) {
    navigator = std::make_unique<Navigator>();
    navigator->resize(1280, 800);
    controller = test::builtMatch(test::personAgainstComputer());
    // The page belongs to the navigator here and the fixture's own body stays empty, so helpers
    // that use it, such as shows and grab, must not be called in this test.
    auto* page = new UnifiedGameScreenBody(*controller, {});
    navigator->push(page, "/match");
    navigator->show();
    QCoreApplication::processEvents();

    Completer<bool> discard;
    controller->discardCompleter = discard;
    controller->pendingDiscardRequest = &game().player1;
    // Two notifications for one request, with no hook installed, so that the real dialog has to
    // open, and open once.
    controller->notifyListeners();
    controller->notifyListeners();
    ASSERT_TRUE(test::spinUntil([&] { return navigator->dialogCount() == 1; }));
    settle();
    EXPECT_EQ(navigator->dialogCount(), 1) << "one request, one dialog";
    EXPECT_FALSE(discard.isCompleted());
    // The screen leaving closes the dialog without an answer: the turn goes on without a discard.
    navigator.reset();
    // Destroying the navigator takes the dialog along; the waiting code resumes on posted steps,
    // which is why the answer is looked for only after events have run.
    settle();
    ASSERT_TRUE(test::spinUntil([&] { return discard.isCompleted(); }));
    EXPECT_FALSE(test::runTask(discard.future()));
}

// ---- the tutorial highlight ----

TEST_F(BodyTest, HighlightedHandGlowsAndTheVeiledPanelsStillTakeClicks) {
    UnifiedGameScreenBody::Options options;
    options.highlightedPanel = "handArea";
    UnifiedGameScreenBody& b = open(std::move(options));
    for (BodyPanel panel : kBodyPanels) {
        EXPECT_EQ(b.isVeiled(panel), panel != BodyPanel::handArea) << panelKey(panel);
        EXPECT_EQ(b.isGlowingForTutorial(panel), panel == BodyPanel::handArea) << panelKey(panel);
    }
    StandIn* board = child(BodyPanel::gameBoard);
    // The click goes where a real one would: to the widget under the pointer that takes clicks.
    const QPoint onBoard = b.frameRect(BodyPanel::gameBoard).center();
    QWidget* target = b.childAt(onBoard);
    ASSERT_EQ(target, board) << "the veil lets the click through";
    // The centre is given in the body's coordinates and has to be turned into the target's own
    // before the click is sent.
    QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(&b, onBoard));
    EXPECT_EQ(board->presses, 1);

    const QImage image = grab();
    savePng(image, "match_body_tutorial_hand.png");
    // Cyan and white glow in the bar above the hand, the veiled board darker than its fill.
    const QRect hand = b.frameRect(BodyPanel::handArea);
    // One pixel above the hand's frame is the 2 px bar between the game area and the hand, which
    // is black unless the glow reaches it.
    const QColor glow = image.pixelColor(hand.center().x(), hand.top() - 1);
    EXPECT_GT(glow.blue(), 50) << glow.name().toStdString();
    // White light would raise red and blue alike, so blue leading red by a margin shows that the
    // cyan part is there.
    EXPECT_GT(glow.blue(), glow.red() + 15) << "cyan over the black bar: " << glow.name().toStdString();
    const QPoint inBoard = board->mapTo(&b, QPoint(20, 20));
    const QColor veiled = image.pixelColor(inBoard);
    // The board's fill has a green of 0x5E, or 94, so under the veil it has to fall below 47.
    EXPECT_LT(veiled.green(), 0x5E * 0.5) << veiled.name().toStdString();
    const QColor lit = image.pixelColor(child(BodyPanel::handArea)->mapTo(&b, QPoint(20, 20)));
    // The highlighted panel shows its exact fill: neither the veil nor its own glow may lie over
    // its inside.
    EXPECT_EQ(lit.rgb(), QColor(0x4A, 0x3A, 0x22).rgb());

    // The setter takes effect at once, without a notification; moving the highlight has to veil
    // the hand that was lit before.
    b.setHighlightedPanel(std::string("gameBoard"));
    EXPECT_TRUE(b.isGlowingForTutorial(BodyPanel::gameBoard));
    EXPECT_TRUE(b.isVeiled(BodyPanel::handArea));
    b.setHighlightedPanel(std::nullopt);
    for (BodyPanel panel : kBodyPanels) {
        EXPECT_FALSE(b.isVeiled(panel)) << panelKey(panel);
        EXPECT_FALSE(b.isGlowingForTutorial(panel)) << panelKey(panel);
    }
}

// ---- the picture ----

TEST_F(BodyTest, RendersTheMatchScreenByDayAndByNightWithTheLayoutPanel) {
    navigator = std::make_unique<Navigator>();
    navigator->resize(1280, 800);
    controller = test::builtMatch(test::personAgainstComputer());
    auto* page = new UnifiedGameScreenBody(*controller, {});
    navigator->push(page, "/match");
    navigator->show();
    QCoreApplication::processEvents();
    const std::pair<BodyPanel, QColor> fills[] = {{BodyPanel::infoPanel, QColor(0x26, 0x32, 0x38)},
                                                  {BodyPanel::gameBoard, QColor(0x2E, 0x5E, 0x3A)},
                                                  {BodyPanel::playerPanel, QColor(0x3A, 0x2C, 0x4A)},
                                                  {BodyPanel::handArea, QColor(0x4A, 0x3A, 0x22)},
                                                  {BodyPanel::actionPanel, QColor(0x20, 0x2A, 0x40)}};
    for (const auto& [panel, fill] : fills) {
        // No refresh callback is given this time, so a notification leaves these panels alone.
        page->setPanel(panel, new StandIn(fill, QString::fromUtf8(panelKey(panel).data())));
    }
    QCoreApplication::processEvents();
    // Takes the whole navigator and not just the page, so anything lying above the page is in the
    // picture too. The page fills it from the corner, so the page's coordinates also fit the
    // picture.
    const auto shot = [&] { return navigator->grab().toImage().convertToFormat(QImage::Format_RGB32); };
    const QRect info = page->frameRect(BodyPanel::infoPanel);

    QImage day = shot();
    savePng(day, "match_body_day.png");
    EXPECT_EQ(day.pixel(info.left() + 1, info.center().y()), QColor::fromRgba(amber.shade(600)).rgb());

    game().turnNumber = 4;
    controller->notifyListeners();
    QCoreApplication::processEvents();
    QImage night = shot();
    savePng(night, "match_body_night.png");
    EXPECT_EQ(night.pixel(info.left() + 1, info.center().y()), QColor::fromRgba(blue.shade(400)).rgb());

    // Mid-pulse, the glow spills into the black bar between the game area and the hand.
    controller->showingZerithShift = true;
    controller->notifyListeners();
    // The middle of the 1500 ms pulse, where the glow is strongest; without it the bar sampled
    // below is black.
    clock.advance(750);
    QImage pulse = shot();
    savePng(pulse, "match_body_shift_pulse.png");
    const QRect hand = page->frameRect(BodyPanel::handArea);
    const QColor bar = pulse.pixelColor(hand.center().x(), hand.top() - 1);
    EXPECT_GT(bar.blue(), 100) << bar.name().toStdString();
    controller->showingZerithShift.reset();
    controller->notifyListeners();
    // The pulse had 750 ms left, so 800 take it past its end and later pictures show frames at
    // rest.
    clock.advance(800);

    auto* button = qobject_cast<UISettingsButton*>(page->layerWidget(BodyLayer::settingsButton));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->toolTip(), "UI Layout Settings");
    EXPECT_EQ(button->geometry().topLeft(), QPoint(8, 8));
    QTest::mouseClick(button, Qt::LeftButton);
    QCoreApplication::processEvents();
    ASSERT_TRUE(page->isLayoutSettingsOpen());
    auto* overlay = qobject_cast<UISettingsOverlay*>(page->layerWidget(BodyLayer::settingsOverlay));
    ASSERT_NE(overlay, nullptr);
    // The button and the panel it opens take turns: the button's layer goes while the panel is
    // open and comes back when it closes.
    EXPECT_EQ(page->layerWidget(BodyLayer::settingsButton), nullptr);
    EXPECT_EQ(overlay->findChild<QLabel*>("title")->text(), "UI Layout");
    QCoreApplication::processEvents();
    QImage open = shot();
    savePng(open, "match_body_layout_settings.png");
    QWidget* save = overlay->findChild<QWidget*>("saveButton");
    // A point 12 px in from the button's left edge at half its height, where the fill is sampled
    // and not the text.
    const QPoint saveCentre = save->mapTo(navigator.get(), QPoint(12, save->height() / 2));
    EXPECT_EQ(open.pixel(saveCentre), QColor::fromRgba(MaterialColors::teal.shade(600)).rgb());
    const QRect panel = overlay->panel()->geometry();
    EXPECT_EQ(panel.width(), 380);
    // QRect::right is the last pixel inside, one less than left plus width. With a 16 px margin
    // the panel of 380 px runs from 884 to 1263.
    EXPECT_EQ(panel.right(), 1280 - 16 - 1);

    // A press on the backdrop closes the panel.
    QTest::mouseClick(overlay, Qt::LeftButton, {}, QPoint(200, 400));
    // The press at x = 200 was well left of the panel's edge at 884, so it landed on the backdrop.
    QCoreApplication::processEvents();
    EXPECT_FALSE(page->isLayoutSettingsOpen());
    EXPECT_NE(page->layerWidget(BodyLayer::settingsButton), nullptr);
}

// The other side's acting unit keeps its card off the board's middle: at the board's edge away
// from the unit when this side sees it, at the top when it does not.
TEST_F(BodyTest, TheRemoteActingCardStandsAtTheBoardsEdgeAwayFromTheActingUnit) {
    UnifiedGameScreenBody::Options options;
    options.hideSetupGuidance = true;
    open(std::move(options), false);
    // Installs the real banners as layer fills, which the cast to CenteredPhaseBanner below needs.
    installMatchBanners(*body);
    auto* board = qobject_cast<GameBoardWidget*>(body->panel(BodyPanel::gameBoard));
    ASSERT_NE(board, nullptr);
    // The board's rectangle in the body's coordinates, so that the banner's box and the board's
    // cells can be compared in one system.
    const QRect area(board->mapTo(body.get(), QPoint(0, 0)), board->size());
    struct Row {
        const char* name;
        std::optional<Position> cell;
        bool atTop;
    };
    // Row 12 is near the bottom, so the card goes to the top; row 2 is near the top, so it goes to
    // the bottom. With no cell known, the top is the fixed choice.
    for (const Row& row : {Row{"unit near the bottom", Position(12, 7), true},
                           Row{"unit near the top", Position(2, 7), false}, Row{"unit not seen", std::nullopt, true}}) {
        SCOPED_TRACE(row.name);
        controller->remoteActingBanner = RemoteActingBanner{"Runner is acting...", "Brine's Unit", row.cell};
        notify();
        auto* banner = qobject_cast<CenteredPhaseBanner*>(body->layerWidget(BodyLayer::remoteActingBanner));
        ASSERT_NE(banner, nullptr);
        const QRectF box = banner->boxRect();
        EXPECT_NEAR(box.center().x(), area.center().x(), 1.0);
        // At the top the whole box has to end within the board's upper third, and at the bottom it
        // has to start below two thirds of the height, so the middle third stays free in both
        // cases.
        if (row.atTop) {
            EXPECT_LT(box.bottom(), area.top() + area.height() / 3.0);
        } else {
            EXPECT_GT(box.top(), area.top() + area.height() * 2 / 3.0);
        }
        if (row.cell) {
            // The cell's rectangle comes in the board's own coordinates and is moved by the
            // board's corner before it is tested against the box.
            const QRectF cell = board->cellRectOnWidget(*row.cell).translated(area.topLeft());
            EXPECT_FALSE(box.intersects(cell)) << "the acting unit stays in view";
        }
        savePng(grab(), QString::fromStdString(std::string("match_body_remote_acting_") +
                                               (row.cell ? std::to_string(row.cell->row) : "unseen") + ".png"));
        // Clearing the banner and notifying removes its layer, so the next row is placed from
        // scratch and not as an update of this one.
        controller->remoteActingBanner.reset();
        notify();
    }
}

} // namespace
} // namespace zd
