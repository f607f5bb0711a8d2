/*
 * Lays out and paints the match screen: five framed panels on a black ground, with banners,
 * strips, popups and the pre-battle intro stacked over them. The controller's changed signal
 * drives it: pending dialog requests are taken over first, then _rebuild hands fresh inputs to the
 * panels and _syncLayers builds, keeps or drops the layers that shownLayers names. Geometry comes
 * from one function, layoutFor, fed by the body's size and the shared UISettings, so painting,
 * child placement and repaint regions agree. Dialogs open on a later turn of the event loop and
 * answer through completers copied from the controller.
 */
#include "screens/debug/widgets/unified_game_screen_body.h"

#include "config/ui_settings.h"
#include "game/day_night_cycle.h"
#include "game/engine/game_manager.h"
#include "game/game_state.h"
#include "game/unified/unified_game_controller.h"
#include "platform/async.h"
#include "screens/debug/debug_gameplay_state.h"
#include "screens/debug/widgets/dialogs/discard_dialog.h"
#include "screens/debug/widgets/dialogs/poker_gambit_dialog.h"
#include "screens/debug/widgets/game_board_widget.h"
#include "screens/debug/widgets/hand_area_widget.h"
#include "screens/debug/widgets/ui_settings_overlay.h"
#include "utils/easing.h"
#include "utils/tween_sequence.h"
#include "widgets/animation_clock.h"
#include "widgets/material_colors.h"
#include "widgets/opacity_layer.h"

#include <QCoreApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>

namespace zd {

namespace {

using MaterialColors::grey;

QColor bodyRgba(QRgb rgb, double opacity = 1.0) {
    QColor color = QColor::fromRgba(rgb);
    color.setAlphaF(static_cast<float>(std::clamp(opacity, 0.0, 1.0)));
    return color;
}

// A frame's rectangle on whole pixels: each edge rounded on its own, so neighbours never overlap.
QRect snapped(const QRectF& rect) {
    // For example, frames spanning 2 to 100.5 and 100.5 to 200 become 2 to 101 and 101 to 200: the
    // shared edge rounds the same way for both, so no gap opens either.
    const int left = static_cast<int>(std::lround(rect.left()));
    const int top = static_cast<int>(std::lround(rect.top()));
    const int right = static_cast<int>(std::lround(rect.right()));
    const int bottom = static_cast<int>(std::lround(rect.bottom()));
    return QRect(left, top, std::max(0, right - left), std::max(0, bottom - top));
}

// The shadow of a large rectangle from one small cached blur: the blurred image of a box just big
// enough to have a flat middle, cut into nine pieces whose middles are stretched. Painting a glow
// around a big panel every frame then blurs only that small box (once per glow value).
void paintStretchedBoxShadow(QPainter& painter, const QRectF& box, const BoxShadow& shadow) {
    const QTransform transform = painter.deviceTransform();
    // The nine pieces are cut with one scale for both axes, so this path takes only translation
    // and an even, positive scale. Rotation, shear, mirroring or uneven scaling falls through to
    // the direct blur below, as does a fully transparent shadow.
    const bool plainScale = transform.type() <= QTransform::TxScale &&
                            std::abs(transform.m11() - transform.m22()) < 1e-9 && transform.m11() > 0;
    if (!plainScale || shadow.color.alpha() == 0) {
        paintBoxShadow(painter, box, 0, shadow);
        return;
    }
    const double scale = transform.m11();
    // The margin is in device pixels, while the box, the spread and core are logical. With a
    // margin of 30, a scale of 2 and a spread of 8, core is 62 / 2 = 31 and the small box is 31 -
    // 16 = 15 logical pixels wide.
    const int margin = shadowImageMargin(shadow, scale);
    // Grown by the spread, the small box is 2 × margin + 2 device pixels: its middle row and
    // column lie beyond the blur's reach from every edge.
    const double core = (2.0 * margin + 2.0) / scale;
    // The spread is applied here by hand because the target rectangle must match the blurred
    // shape, which is the box already grown by its spread.
    const QRectF grown = box.adjusted(-shadow.spread, -shadow.spread, shadow.spread, shadow.spread);
    const double smallSide = core - 2 * shadow.spread;
    // The stretch needs a grown box at least two device pixels larger than the small one, or the
    // middle pieces would have nothing to fill. A spread so large that the small box would vanish
    // also takes the direct path.
    if (grown.width() < core + 2.0 / scale || grown.height() < core + 2.0 / scale || smallSide <= 0) {
        paintBoxShadow(painter, box, 0, shadow);
        return;
    }
    const QImage image = boxShadowImage(QSizeF(smallSide, smallSide), 0, shadow, scale);
    if (image.isNull()) {
        return;
    }
    // Back to logical pixels: the image reaches a margin beyond the grown box on each side, so the
    // target does too, moved by the shadow's offset.
    const double m = margin / scale;
    const QRectF target = grown.translated(shadow.offset).adjusted(-m, -m, m, m);
    const int cx = image.width() / 2;
    // The middle row and column are one device pixel thick, and only they are stretched. For an
    // image 122 pixels wide at scale 2, cx is 61: the left piece is drawn 30.5 logical pixels
    // wide, the right one (122 - 61 - 1) / 2 = 30, and the middle pixel fills what remains.
    const int cy = image.height() / 2;
    // Source cuts (device pixels of the image) and target cuts (logical pixels).
    const double sx[4] = {0, double(cx), double(cx + 1), double(image.width())};
    const double sy[4] = {0, double(cy), double(cy + 1), double(image.height())};
    const double tx[4] = {target.left(), target.left() + cx / scale, target.right() - (image.width() - cx - 1) / scale,
                          target.right()};
    const double ty[4] = {target.top(), target.top() + cy / scale, target.bottom() - (image.height() - cy - 1) / scale,
                          target.bottom()};
    painter.save();
    // Nearest sampling repeats the one-pixel middle unchanged along the stretch. Interpolation
    // could mix in pixels from beyond a cut and make the seams show.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) {
            const QRectF to(QPointF(tx[col], ty[row]), QPointF(tx[col + 1], ty[row + 1]));
            const QRectF from(QPointF(sx[col], sy[row]), QPointF(sx[col + 1], sy[row + 1]));
            if (to.width() > 0 && to.height() > 0) {
                painter.drawImage(to, image, from);
            }
        }
    }
    painter.restore();
}

// Black at a given opacity over its whole area; clicks go through to what lies beneath.
class Veil : public OpacityLayer {
public:
    explicit Veil(double opacity, QWidget* parent) : OpacityLayer(opacity, parent) {
        // Qt must not erase the area first, since what lies beneath has to show through the partly
        // transparent black.
        setAttribute(Qt::WA_NoSystemBackground);
    }

protected:
    void paintAt(QPainter& painter, double opacity) override {
        painter.fillRect(rect(), bodyRgba(0xFF000000, opacity));
    }
};

// The black screen behind the pre-battle intro.
class IntroFill : public QWidget {
public:
    explicit IntroFill(QWidget* parent) : QWidget(parent) { setObjectName("introFill"); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::black);
    }
};

// One rise from 0 to 1 and one fall back to 0, so a pulse that has run to its end leaves no glow
// behind. Built once and shared by all callers.
const TweenSequence& glowSequence() {
    static const TweenSequence sequence({{1, 0.0, 1.0, nullptr}, {1, 1.0, 0.0, nullptr}});
    return sequence;
}

std::string phaseText(GamePhase phase) { return std::string(toString(phase)); }

// Starts the dialog without waiting for it: the caller learns the outcome through the two
// callbacks. onDiscarded may be empty, which is why it is wrapped and tested; onComplete is handed
// on as it is.
void openHandLimitDialog(UnifiedGameScreenBody& body, PlayerState& side, std::function<void(bool)> onComplete,
                         std::function<void(std::vector<std::string>)> onDiscarded) {
    detach(DiscardDialog::show(&body, side, std::move(onComplete),
                               [onDiscarded = std::move(onDiscarded)](const std::vector<std::string>& ids) {
                                   if (onDiscarded) {
                                       onDiscarded(ids);
                                   }
                               }),
           "hand-limit dialog");
}

// The dialog's own answer for the spell: no chosen cards means the gambit was skipped.
QCoro::Task<PokerGambitDialogResult> openGambitDialog(UnifiedGameScreenBody& body, PokerGambitState gambit,
                                                      std::function<void(const CardModelPtr&)> onViewCard) {
    const PokerGambitResult result = co_await PokerGambitDialog::show(
        &body, std::move(gambit.playerCards), std::move(gambit.enemyCards), std::move(gambit.playerResult),
        std::move(gambit.enemyResult), gambit.comparison, std::move(onViewCard), gambit.autoDismiss);
    co_return PokerGambitDialogResult{result.keptIndices, !result.keptIndices.has_value()};
}

} // namespace

// ---- the frames ----

// Paints the black ground and the five frames (their glow, grey fill and border); the panels'
// contents, the veils and the tutorial glow are its children.
class UnifiedGameScreenBody::LayoutLayer : public QWidget {
public:
    explicit LayoutLayer(UnifiedGameScreenBody& body) : QWidget(&body), m_body(body) {
        setObjectName("bodyLayout");
        // Promises Qt that each paint covers its whole area, so nothing is erased beforehand. The
        // black fill that opens paintEvent keeps that promise and must stay.
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        QPainter painter(this);
        painter.fillRect(event->rect(), Qt::black);
        // The layout is worked out anew for each paint, so a change of settings needs only an
        // update() here and there is no stored geometry to go stale.
        const BodyFrames frames = layoutFor(QSizeF(size()), UISettings::instance());
        const bool sun = m_body.isSunTurn();
        const std::vector<BoxShadow> shadows = glowShadows(sun, m_body.borderGlow());
        const QColor border = borderColor(sun);
        const QColor fill = QColor::fromRgba(grey.shade(900));
        for (BodyPanel panel : kBodyPanels) {
            const QRect frame = snapped(frames.of(panel));
            if (frame.isEmpty()) {
                continue;
            }
            // The glow goes down before its own frame, whose two fills then hide its middle.
            // Frames are painted in the order of kBodyPanels, so a later panel's glow can fall
            // over the frames painted before it.
            for (const BoxShadow& shadow : shadows) {
                paintStretchedBoxShadow(painter, frame, shadow);
            }
            painter.fillRect(frame, border);
            // The border is what remains visible of the first fill. _placeChildren and
            // chromeRegion inset by the same amount: if they differed, the content would cover the
            // border or a repaint would miss part of it.
            const int inset = static_cast<int>(kFrameBorder);
            painter.fillRect(frame.adjusted(inset, inset, -inset, -inset), fill);
        }
    }

private:
    UnifiedGameScreenBody& m_body;
};

// The highlighted panel's cyan and white pulse, painted around its frame (never over it) above
// the veils of the other panels; it takes no clicks.
class UnifiedGameScreenBody::TutorialGlow : public QWidget {
public:
    TutorialGlow(BodyPanel panel, UnifiedGameScreenBody& body, QWidget* parent)
        : QWidget(parent), m_panel(panel), m_body(body),
          m_clock(std::make_unique<AnimationClock>(std::chrono::milliseconds(kTutorialGlowMs))) {
        setObjectName("tutorialGlow");
        // The widget spans the whole layout layer, because the glow reaches outside its panel's
        // frame, so it would otherwise swallow the clicks meant for the panels below.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        connect(m_clock.get(), &AnimationClock::changed, this, [this] { step(); });
        m_clock->repeat(true);
    }
    BodyPanel panel() const { return m_panel; }
    double value() const { return CubicEasing::easeInOut.transform(m_clock->value()); }

protected:
    // Where the glow may show: around the frame, over the bars and the other frames' borders
    // (never over a panel's content, which then need not repaint with each step of the pulse).
    QRegion glowRegion() const {
        const QRect frame = m_body.frameRect(m_panel);
        if (frame.isEmpty()) {
            return {};
        }
        // Measured at full strength and on the cyan shadow, the wider of the two (blur 32 and
        // spread 9 against 18 and 4). The region then stays the same through the pulse, and a
        // shrinking glow repaints the pixels it leaves. The extra pixel covers rounding at the
        // edge.
        const int reach = static_cast<int>(std::ceil(shadowReach(tutorialGlowShadows(1)[0]))) + 1;
        return QRegion(frame.adjusted(-reach, -reach, reach, reach)).subtracted(QRegion(frame)) & m_body.chromeRegion();
    }
    void step() { update(glowRegion()); }

    void paintEvent(QPaintEvent*) override {
        const QRect frame = m_body.frameRect(m_panel);
        if (frame.isEmpty()) {
            return;
        }
        QPainter painter(this);
        // Painting is held to the same region that step() invalidates. Anything drawn outside it
        // would not be refreshed by the pulse and would linger at an old strength.
        painter.setClipRegion(glowRegion());
        for (const BoxShadow& shadow : tutorialGlowShadows(value())) {
            paintStretchedBoxShadow(painter, frame, shadow);
        }
    }

private:
    BodyPanel m_panel;
    UnifiedGameScreenBody& m_body;
    std::unique_ptr<AnimationClock> m_clock;
};

// ---- names and rules ----

std::string_view panelKey(BodyPanel panel) {
    // These are the names that the highlighted panel's key is compared with, so changing one
    // changes what a caller must pass. The views point at string literals and are therefore
    // null-terminated, which the fromUtf8(panelKey(...).data()) calls rely on.
    switch (panel) {
    case BodyPanel::infoPanel:
        return "infoPanel";
    case BodyPanel::gameBoard:
        return "gameBoard";
    case BodyPanel::playerPanel:
        return "playerPanel";
    case BodyPanel::handArea:
        return "handArea";
    case BodyPanel::actionPanel:
        return "actionPanel";
    }
    return "";
}

QRectF BodyFrames::of(BodyPanel panel) const {
    switch (panel) {
    case BodyPanel::infoPanel:
        return infoPanel;
    case BodyPanel::gameBoard:
        return gameBoard;
    case BodyPanel::playerPanel:
        return playerPanel;
    case BodyPanel::handArea:
        return handArea;
    case BodyPanel::actionPanel:
        return actionPanel;
    }
    // A value outside the enum gives an empty rectangle, which the painting code skips.
    return {};
}

double UnifiedGameScreenBody::effectiveActionPanelWidth(double screenWidth, double setting) {
    // The setting is capped at a quarter of the screen, but the cap itself never drops below 80.
    // At 1000 wide the cap is 250, so a setting of 300 gives 250 and one of 200 stays 200; at 200
    // wide the cap is 80, not 50.
    return std::min(setting, std::max(80.0, screenWidth * 0.25));
}

// Worked example: 1000 x 600 with an action width of 200, game and hand flex 3 and 1, and row
// flexes 1, 3, 1. The left part is 798 wide, the column 598 high and the game area 448.5. The row
// is 794 wide, so a unit is 158.8: the info panel spans 2 to 158.8, the board 160.8 to 637.2, the
// player panel 639.2 to 796. The hand starts at 450.5 and the action panel at 800.
BodyFrames UnifiedGameScreenBody::layoutFor(QSizeF size, const UISettings& settings) {
    constexpr double kBar = 2;
    constexpr double kPadding = 2;
    constexpr double kMargin = 2;
    const double width = std::max(0.0, size.width());
    const double height = std::max(0.0, size.height());
    // The cap's floor of 80 can exceed a very narrow body, so the width is limited once more: a
    // body 50 wide gives the action panel 50 and the left column 0.
    const double action = std::min(width, effectiveActionPanelWidth(width, settings.actionPanelWidth()));
    const double left = std::max(0.0, width - kBar - action);

    // The left column: the game area and the hand share the height left after the bar.
    const double column = std::max(0.0, height - kBar);
    const int gameFlex = std::max(0, settings.gameAreaFlex());
    const int handFlex = std::max(0, settings.handAreaFlex());
    // Negative flexes already count as 0. When both are 0 the game area takes the whole column and
    // the hand gets no height, which also avoids dividing by zero.
    const double gameHeight = gameFlex + handFlex > 0 ? column * gameFlex / (gameFlex + handFlex) : column;

    // The game area: a black box padded 2 px around the row of three panels.
    const double rowWidth = std::max(0.0, left - 2 * kPadding);
    const double rowHeight = std::max(0.0, gameHeight - 2 * kPadding);
    const int infoFlex = std::max(0, settings.infoPanelFlex());
    const int boardFlex = std::max(0, settings.boardFlex());
    const int playerFlex = std::max(0, settings.playerPanelFlex());
    const int rowFlex = infoFlex + boardFlex + playerFlex;
    // With no flex at all the unit is 0 and the three panels have no width, instead of a division
    // by zero.
    const double unit = rowFlex > 0 ? rowWidth / rowFlex : 0;
    const double infoShare = unit * infoFlex;
    const double boardShare = unit * boardFlex;
    const double playerShare = unit * playerFlex;

    BodyFrames frames;
    // The 2 px gaps beside the board come out of its neighbours: the info panel gives up its right
    // edge and the player panel its left, while the board keeps its full share. The clamp keeps a
    // share smaller than the gap from going negative.
    frames.infoPanel = QRectF(kPadding, kPadding, std::max(0.0, infoShare - kMargin), rowHeight);
    frames.gameBoard = QRectF(kPadding + infoShare, kPadding, boardShare, rowHeight);
    frames.playerPanel =
        QRectF(kPadding + infoShare + boardShare + kMargin, kPadding, std::max(0.0, playerShare - kMargin), rowHeight);
    frames.handArea = QRectF(0, gameHeight + kBar, left, std::max(0.0, column - gameHeight));
    frames.actionPanel = QRectF(left + kBar, 0, action, height);
    return frames;
}

double UnifiedGameScreenBody::borderGlowAt(double t) {
    // Progress is clamped and eased before the lookup. Both ends give 0, so a clock at rest,
    // before or after a pulse, shows no glow.
    return glowSequence().valueAt(CubicEasing::easeInOut.transform(std::clamp(t, 0.0, 1.0)));
}

QColor UnifiedGameScreenBody::borderColor(bool sun) {
    return QColor::fromRgba(sun ? MaterialColors::amber.shade(600) : MaterialColors::blue.shade(400));
}

QColor UnifiedGameScreenBody::glowColor(bool sun) {
    return QColor::fromRgba(sun ? MaterialColors::amber.shade(500) : MaterialColors::blue.shade(500));
}

std::vector<BoxShadow> UnifiedGameScreenBody::glowShadows(bool sun, double g) {
    // Written as a negation so that NaN is turned away along with zero and negative values.
    if (!(g > 0)) {
        return {};
    }
    // Whole 1/32 steps of the glow: the pulse then reuses a few cached blurs.
    g = std::round(std::min(g, 1.0) * 32) / 32;
    // Rounding can bring a faint glow down to nothing: 0.01 x 32 is 0.32, which rounds to 0. A
    // value of 0.51 becomes 16/32 = 0.5, giving blurs of 10 and 20 with spreads of 4 and 6.
    if (g <= 0) {
        return {};
    }
    const QRgb glow = glowColor(sun).rgba();
    return {BoxShadow{bodyRgba(glow, 0.7 * g), {}, 20 * g, 8 * g},
            BoxShadow{bodyRgba(glow, 0.4 * g), {}, 40 * g, 12 * g}};
}

std::array<BoxShadow, 2> UnifiedGameScreenBody::tutorialGlowShadows(double v) {
    // Quantised like the frame glow so that cached blurs are reused, but never empty: at 0 the
    // cyan shadow still has opacity 0.35, blur 18 and spread 3, rising to 0.8, 32 and 9 at 1.
    v = std::round(std::clamp(v, 0.0, 1.0) * 32) / 32;
    return {BoxShadow{bodyRgba(MaterialColors::cyan.shade(200), 0.35 + 0.45 * v), {}, 18 + 14 * v, 3 + 6 * v},
            BoxShadow{bodyRgba(0xFFFFFFFF, 0.18 + 0.25 * v), {}, 10 + 8 * v, 1 + 3 * v}};
}

PreBattleIntroInputs UnifiedGameScreenBody::preBattleIntroInputs(UnifiedGameController& controller) {
    const GameModeConfig& config = controller.config;
    PreBattleIntroInputs inputs;
    // Without a manager or a game the two player pointers keep their initial values and the names
    // fall back on the configuration. When set, they point into the running game state and own
    // nothing.
    GameState* game = controller.gameManager ? controller.gameManager->gameState.get() : nullptr;
    if (game) {
        inputs.player1 = &game->player1;
        inputs.player2 = &game->player2;
    }
    inputs.player1Personality = config.player1Personality;
    inputs.player2Personality = config.player2Personality;
    const bool networked = config.isNetworked();
    const auto nameOf = [&](PlayerState* side, bool human, const AIPersonalityPtr& personality,
                            const char* fallback) -> std::string {
        // A networked match shows both sides by the names in the game state. Offline, a human side
        // is "You", and otherwise the personality's character name is used, with the fallback when
        // there is no personality.
        if (networked) {
            return side ? side->name : std::string(fallback);
        }
        if (human) {
            return "You";
        }
        return personality ? personality->character.name : std::string(fallback);
    };
    inputs.player1Name = nameOf(inputs.player1, config.player1IsHuman, config.player1Personality, "Sun Player");
    inputs.player2Name = nameOf(inputs.player2, config.player2IsHuman, config.player2Personality, "Moon Player");
    // In a networked match the remote side counts as human whatever the configuration says of it.
    // With local player number 1, player 2 is human but not local.
    inputs.player1IsHuman = config.player1IsHuman || (networked && config.localPlayerNumber != 1);
    inputs.player2IsHuman = config.player2IsHuman || (networked && config.localPlayerNumber != 2);
    // Offline there is no remote side, so each human side is local; two humans on one machine are
    // both local.
    inputs.player1IsLocal = networked ? config.localPlayerNumber == 1 : config.player1IsHuman;
    inputs.player2IsLocal = networked ? config.localPlayerNumber == 2 : config.player2IsHuman;
    return inputs;
}

// ---- the component ----

UnifiedGameScreenBody::UnifiedGameScreenBody(UnifiedGameController& controller, Options options, QWidget* parent)
    : QWidget(parent), m_controller(controller), m_options(std::move(options)),
      m_borderGlow(std::make_unique<AnimationClock>(std::chrono::milliseconds(kBorderGlowMs))) {
    setObjectName("UnifiedGameScreenBody");
    setAttribute(Qt::WA_OpaquePaintEvent);
    // These are only the default ways to open the dialogs. The take-over code checks both hooks
    // for being empty before it calls them.
    openDiscardDialog = openHandLimitDialog;
    openPokerGambitDialog = openGambitDialog;
    // The layout layer, the intro fill and the fade veil must exist before the first setPanel
    // below, because placing the children touches all three.
    m_layout = new LayoutLayer(*this);
    m_introFill = new IntroFill(this);
    m_introFill->hide();
    auto* fade = new Veil(0, this);
    fade->setObjectName("fadeInVeil");
    fade->hide();
    m_fadeVeil = fade;

    // The glow rests at 0; each tick repaints the frames and bars, not the panels inside them.
    connect(m_borderGlow.get(), &AnimationClock::changed, this, [this] { m_layout->update(chromeRegion()); });
    // Remembers the starting state, so a match that opens without an intro does not fade in at its
    // first notification.
    m_wasShowingIntro = m_controller.showingPreBattleIntro;
    m_controllerConnection =
        connect(&m_controller, &UnifiedGameController::changed, this, [this] { _onControllerChanged(); });
    // New settings move the children and repaint the whole layer rather than only its borders,
    // since the frames themselves may have moved.
    m_settingsConnection = connect(&UISettings::instance(), &UISettings::changed, this, [this] {
        _placeChildren();
        m_layout->update();
    });

    // The board and the hand live as long as the body; every notification hands them new inputs.
    auto* board = new GameBoardWidget;
    // The refresh function holds the bare board pointer, so it must be replaced together with the
    // content; setPanel swaps the two in one call.
    setPanel(BodyPanel::gameBoard, board, [this, board] { board->setInputs(_boardInputs()); });
    // The hand tells a tap from a double tap on the ticker's time line, as its animations run.
    auto* hand = new HandAreaWidget(nullptr, Ticker::instance().timers());
    setPanel(BodyPanel::handArea, hand, [this, hand] { hand->setInputs(_handInputs()); });
    if (m_options.actionPanelBuilder) {
        // The builder receives the body before the first _rebuild and may return null, which
        // leaves the action panel's frame empty.
        if (QWidget* panel = m_options.actionPanelBuilder(*this)) {
            setPanel(BodyPanel::actionPanel, panel);
        }
    }
    _syncHighlight();
    _rebuild();
}

// Cut by hand before the members are destroyed. Qt would drop these connections only in the base
// class's destructor, and a signal arriving in between would run against members that are gone.
UnifiedGameScreenBody::~UnifiedGameScreenBody() {
    disconnect(m_controllerConnection);
    disconnect(m_settingsConnection);
}

// No key removes the veils and the glow. A key that names none of the panels veils all of them and
// lights none. The children are placed again because a newly made veil or glow has no geometry
// yet.
void UnifiedGameScreenBody::setHighlightedPanel(std::optional<std::string> key) {
    if (key == m_options.highlightedPanel) {
        return;
    }
    m_options.highlightedPanel = std::move(key);
    _syncHighlight();
    _placeChildren();
}

// Setting the current value again does nothing: no rebuild and no refreshed signal. The two
// setters below follow the same rule.
void UnifiedGameScreenBody::setHideSetupGuidance(bool hide) {
    if (hide != m_options.hideSetupGuidance) {
        m_options.hideSetupGuidance = hide;
        _rebuild();
    }
}

void UnifiedGameScreenBody::setHideResultBanner(bool hide) {
    if (hide != m_options.hideResultBanner) {
        m_options.hideResultBanner = hide;
        _rebuild();
    }
}

void UnifiedGameScreenBody::setHighlightFlow(bool highlight) {
    if (highlight != m_options.highlightFlow) {
        m_options.highlightFlow = highlight;
        _rebuild();
    }
}

// Puts content into a frame and takes ownership of it by parenting it to the layout layer. Earlier
// content is hidden at once but deleted later, so it may itself be the cause of the swap; passing
// the same widget again only replaces its refresh function.
void UnifiedGameScreenBody::setPanel(BodyPanel panel, QWidget* content, std::function<void()> refresh) {
    PanelSlot& slot = m_panels[static_cast<std::size_t>(panel)];
    if (slot.content && slot.content != content) {
        slot.content->hide();
        slot.content->deleteLater();
    }
    slot.content = content;
    slot.refresh = std::move(refresh);
    if (content) {
        content->setParent(m_layout);
        content->setObjectName(content->objectName().isEmpty() ? QString::fromUtf8(panelKey(panel).data())
                                                               : content->objectName());
        // Changing a widget's parent hides it, so it has to be shown again.
        content->show();
    }
    // New content lands on top of its siblings, including a veil already lying over this frame.
    // Syncing the highlight raises the veils and the glow above it again.
    _syncHighlight();
    _placeChildren();
    // While the intro runs the panels are hidden and get no inputs; the _rebuild that follows its
    // end refreshes them.
    if (slot.refresh && !isShowingIntro()) {
        slot.refresh();
    }
}

QWidget* UnifiedGameScreenBody::panel(BodyPanel panel) const {
    return m_panels[static_cast<std::size_t>(panel)].content;
}

void UnifiedGameScreenBody::setLayerFill(BodyLayer layer, LayerFill fill) {
    if (layer == BodyLayer::layout || layer == BodyLayer::settingsButton || layer == BodyLayer::settingsOverlay) {
        return; // the body's own
    }
    // The widget made by the old fill is dropped so that _syncLayers builds the layer again from
    // the new one, if the layer is due now. A fill without a build function leaves the layer out.
    LayerSlot& slot = _slot(layer);
    if (slot.widget) {
        slot.widget->hide();
        slot.widget->deleteLater();
        slot.widget = nullptr;
    }
    slot.fill = std::move(fill);
    _syncLayers();
}

// Null while a layer is not shown, because its widget exists only for that time. The layout layer
// lives as long as the body.
QWidget* UnifiedGameScreenBody::layerWidget(BodyLayer layer) const {
    return layer == BodyLayer::layout ? m_layout : _slot(layer).widget.data();
}

bool UnifiedGameScreenBody::isShowingIntro() const { return m_controller.showingPreBattleIntro; }

QWidget* UnifiedGameScreenBody::introOverlay() const { return m_introOverlay; }

QRect UnifiedGameScreenBody::frameRect(BodyPanel panel) const {
    return snapped(layoutFor(QSizeF(size()), UISettings::instance()).of(panel));
}

bool UnifiedGameScreenBody::isVeiled(BodyPanel panel) const {
    const PanelSlot& slot = m_panels[static_cast<std::size_t>(panel)];
    return slot.veil != nullptr;
}

bool UnifiedGameScreenBody::isGlowingForTutorial(BodyPanel panel) const {
    // The cast relies on _syncHighlight being the one place that sets this pointer, and it stores
    // nothing but a TutorialGlow.
    const auto* glow = static_cast<TutorialGlow*>(m_tutorialGlow.data());
    return glow && glow->panel() == panel;
}

bool UnifiedGameScreenBody::isSunTurn() const {
    const GameState* game = m_controller.gameManager ? m_controller.gameManager->gameState.get() : nullptr;
    // Before a game exists the frames take the colours of turn 1.
    return isSunPhase(game ? game->turnNumber : 1);
}

double UnifiedGameScreenBody::borderGlow() const { return borderGlowAt(m_borderGlow->value()); }

bool UnifiedGameScreenBody::isBorderPulseRunning() const { return m_borderGlow->isAnimating(); }

std::vector<BoxShadow> UnifiedGameScreenBody::frameShadows() const { return glowShadows(isSunTurn(), borderGlow()); }

std::optional<double> UnifiedGameScreenBody::fadeInOpacity() const {
    // No value until the first fade-in starts. The clock is kept afterwards, so a finished fade
    // goes on reporting its end value rather than none.
    if (!m_fadeIn) {
        return std::nullopt;
    }
    return CubicEasing::easeOut.transform(m_fadeIn->value());
}

// Showing the panel also takes the settings button away, as shownLayers allows only one of them at
// a time. The call usually comes from that button's own tap, which is why _syncLayers deletes
// widgets later.
void UnifiedGameScreenBody::openLayoutSettings() {
    if (!m_showLayoutSettings) {
        m_showLayoutSettings = true;
        _syncLayers();
    }
}

void UnifiedGameScreenBody::closeLayoutSettings() {
    if (m_showLayoutSettings) {
        m_showLayoutSettings = false;
        _syncLayers();
    }
}

// Decides from the controller's state alone and changes nothing. During the intro the list is
// empty, which makes _syncLayers take down every layer; otherwise the layout comes first and the
// rest follow from bottom to top.
std::vector<BodyLayer> UnifiedGameScreenBody::shownLayers() const {
    if (isShowingIntro()) {
        return {};
    }
    const UnifiedGameController& c = m_controller;
    const GameState* game = c.gameManager ? c.gameManager->gameState.get() : nullptr;
    const DebugGameplayState* ui = c.state.get();
    // Without a game the phase has no value and equals none, so the phase banners stay away while
    // the settings button's phase tests pass.
    const std::optional<GamePhase> phase = game ? std::optional<GamePhase>(game->phase) : std::nullopt;
    const auto inPhase = [&](GamePhase p) { return phase == p; };

    std::vector<BodyLayer> layers{BodyLayer::layout};
    const auto add = [&](BodyLayer layer, bool condition) {
        if (condition) {
            layers.push_back(layer);
        }
    };
    add(BodyLayer::setupBanner, inPhase(GamePhase::setup) && !m_options.hideSetupGuidance);
    add(BodyLayer::mulliganBanner, inPhase(GamePhase::mulligan));
    add(BodyLayer::actingUnitChip, inPhase(GamePhase::battlePhase) && c.waitingBattleUnit != nullptr);
    add(BodyLayer::remoteActingBanner, c.remoteActingBanner.has_value());
    add(BodyLayer::placementBanner, c.pendingSummonCard != nullptr);
    add(BodyLayer::spellTargetingStrip, ui && ui->spellTargetingCard != nullptr);
    add(BodyLayer::battleAbilityStrip, ui && ui->battleAbilityUnit != nullptr && !ui->showingAbilityCostSelection);
    add(BodyLayer::responseWindow, !c.offeredResponseEffects().empty());
    const bool selected =
        ui && game && (ui->selectedUnit() || ui->selectedCard() || ui->selectedSocketSlotForCast.has_value());
    // The popup also needs the rectangle of the selected element, which the board and the hand
    // report through onSelectedElementPositionChanged. It gives way while moves or attacks are
    // shown or a summon is being placed.
    add(BodyLayer::selectionPopup,
        selected && c.selectionPopupRect.has_value() && !ui->showMoves && !ui->showAttacks && !ui->isPlacingSummon);
    add(BodyLayer::zerithShift, c.showingZerithShift.has_value());
    add(BodyLayer::phaseAnnouncement, c.announcingPhase.has_value());
    add(BodyLayer::activationOverlay, c.showActivationOverlay && c.currentActivation != nullptr);
    add(BodyLayer::resultBanner, c.winnerText.has_value() && !m_options.hideResultBanner);
    // Hidden while a phase or a shift is being announced and during setup and mulligan, as well as
    // while its own panel is open.
    add(BodyLayer::settingsButton, !m_showLayoutSettings && !c.announcingPhase && !c.showingZerithShift &&
                                       !inPhase(GamePhase::setup) && !inPhase(GamePhase::mulligan));
    add(BodyLayer::settingsOverlay, m_showLayoutSettings);
    return layers;
}

// Identifies what a layer is showing. _syncLayers builds a layer anew when its key changes, even
// if it never left the screen, so a second announcement starts fresh instead of reusing the first
// one's widget. An empty key means the layer is kept and refreshed.
std::string UnifiedGameScreenBody::layerKey(BodyLayer layer) const {
    switch (layer) {
    case BodyLayer::phaseAnnouncement:
        if (m_controller.announcingPhase) {
            return "phase_" + phaseText(*m_controller.announcingPhase) + "_" +
                   m_controller.announcingPlayerName.value_or("");
        }
        return {};
    case BodyLayer::activationOverlay:
        if (m_controller.currentActivation) {
            // The activation's address stands for its identity. The buffer has room for the 11
            // characters of the prefix, a 64-bit address such as 0x with 16 digits, and the
            // terminator: 30 in all.
            char text[32];
            std::snprintf(text, sizeof text, "activation_%p",
                          static_cast<const void*>(m_controller.currentActivation.get()));
            return text;
        }
        return {};
    default:
        return {};
    }
}

// Collects a full set of inputs for each refresh. The callbacks hold the controller's bare
// pointer, not the body, so the controller must outlive the board that keeps them.
GameBoardInputs UnifiedGameScreenBody::_boardInputs() const {
    UnifiedGameController* c = &m_controller;
    GameBoardInputs inputs;
    inputs.gameplayState = c->state.get();
    inputs.onCellTap = [c](const Position& cell, const std::shared_ptr<UnitOnBoard>& unit) {
        // The tap starts a coroutine that the board does not wait for, so its effects arrive later
        // through the controller's notifications.
        detach(c->onCellTap(cell, unit), "cell tap");
    };
    inputs.onCellSecondaryTap = [c](const Position& cell) { c->onCellSecondaryTap(cell); };
    inputs.onSelectedElementPositionChanged = [c](const QRect& rect) {
        c->onSelectedElementPositionChanged(QRectF(rect));
    };
    inputs.animatingPositions = c->visualPositions;
    if (GameManager* manager = c->gameManager.get()) {
        inputs.hitsplatController = manager->hitsplatController();
        inputs.socketNotificationController = manager->socketNotificationController();
        inputs.vfxController = manager->vfxController();
    }
    inputs.unitOverlayController = c->unitOverlayController.get();
    inputs.actingUnit = c->waitingBattleUnit;
    inputs.hasPendingSummon = c->pendingSummonCard != nullptr;
    inputs.hideSetupHighlights = m_options.hideSetupGuidance;
    inputs.squareCells = UISettings::instance().lockAspectRatio();
    inputs.activeDrawNotification = c->activeDrawNotification;
    inputs.drawNotificationPlayerName = c->drawNotificationPlayerName;
    inputs.onDrawNotificationComplete = [c] { c->onDrawNotificationComplete(); };
    return inputs;
}

// Like the board's inputs, these callbacks go straight to the controller and need it to outlive
// the hand. onDiscardCard passes the controller's result back to the hand.
HandAreaInputs UnifiedGameScreenBody::_handInputs() const {
    UnifiedGameController* c = &m_controller;
    HandAreaInputs inputs;
    inputs.gameplayState = c->state.get();
    inputs.onSelectedElementPositionChanged = [c](const QRectF& rect) { c->onSelectedElementPositionChanged(rect); };
    inputs.onConfirmDiscardCostAndCast = [c] { c->confirmDiscardCostAndCast(); };
    inputs.onDiscardCard = [c](const CardModelPtr& card) { return c->discardFromHand(card); };
    return inputs;
}

// ---- the listener ----

void UnifiedGameScreenBody::_onControllerChanged() {
    ++m_notifications;
    UnifiedGameController& c = m_controller;
    // A shift of day and night pulses every frame once; each notification during it restarts it.
    if (c.showingZerithShift) {
        _restartBorderPulse();
    }
    // Only the change from showing to not showing starts the fade, so the old value must be
    // compared before the next line overwrites it.
    if (m_wasShowingIntro && !c.showingPreBattleIntro) {
        _startGameContentFadeIn();
    }
    m_wasShowingIntro = c.showingPreBattleIntro;
    // Requests are claimed before the rebuild, so by the time refreshed is emitted they no longer
    // stand as pending in the controller.
    _takeOverDiscardRequest();
    _takeOverPokerGambitRequest();
    _rebuild();
}

void UnifiedGameScreenBody::_takeOverDiscardRequest() {
    UnifiedGameController& c = m_controller;
    // A request counts only while someone still waits for it: there must be a side to discard and
    // a completer without an answer.
    if (!c.pendingDiscardRequest || !c.discardCompleter || c.discardCompleter->isCompleted()) {
        return;
    }
    // Taken over now, so later notifications before the dialog opens open no second one.
    PlayerState* side = c.pendingDiscardRequest;
    // The copy has to answer the same waiter as the controller's own completer. It is what the
    // delayed call uses, so the controller may let go of its own meanwhile.
    Completer<bool> answer = *c.discardCompleter;
    c.pendingDiscardRequest = nullptr;
    QPointer<UnifiedGameScreenBody> self(this);
    // The timer's context is the application, not the body. With the body as context Qt would
    // cancel the call on its destruction, and the waiting hook would never get an answer.
    QTimer::singleShot(0, QCoreApplication::instance(), [self, side, answer]() mutable {
        // With the screen gone the hand-limit hook gets "not discarded" instead of waiting on a
        // dialog that can never open.
        if (!self || !self->openDiscardDialog) {
            if (!answer.isCompleted()) {
                answer.complete(false);
            }
            return;
        }
        self->openDiscardDialog(
            *self, *side,
            [answer](bool discarded) mutable {
                // A completer takes one answer, and another path may have given it while the
                // dialog was open.
                if (!answer.isCompleted()) {
                    answer.complete(discarded);
                }
            },
            [self](std::vector<std::string> ids) {
                // The controller is reached through the body, so the guarded pointer is tested
                // first; if the body has gone, the discarded ids are not broadcast.
                if (self) {
                    self->m_controller.broadcastDiscard(ids);
                }
            });
    });
}

namespace {

// A free function that takes its arguments by value, because they must survive each suspension in
// the coroutine's own frame. Captures of the timer's lambda would be gone once that lambda is
// destroyed.
QCoro::Task<void> answerPokerGambit(QPointer<UnifiedGameScreenBody> self, PokerGambitState gambit,
                                    Completer<PokerGambitDialogResult> answer) {
    const PokerGambitDialogResult skipped{std::nullopt, true};
    // With no body or no way to open the dialog the request is answered as skipped, so whoever
    // awaits it can go on.
    if (!self || !self->openPokerGambitDialog) {
        if (!answer.isCompleted()) {
            answer.complete(skipped);
        }
        co_return;
    }
    auto viewCard = [self](const CardModelPtr& card) {
        if (self && card && self->controller().state) {
            self->controller().state->setViewingCard(card, card->name);
        }
    };
    // The body may be destroyed while the dialog is awaited. Nothing after this line touches it;
    // only the completer is used.
    const PokerGambitDialogResult result = co_await self->openPokerGambitDialog(*self, std::move(gambit), viewCard);
    // A result after another path answered the request is dropped.
    if (!answer.isCompleted()) {
        answer.complete(result);
    }
}

} // namespace

void UnifiedGameScreenBody::_takeOverPokerGambitRequest() {
    UnifiedGameController& c = m_controller;
    if (!c.pendingPokerGambit || !c.pokerGambitCompleter || c.pokerGambitCompleter->isCompleted()) {
        return;
    }
    // The state is moved out and the optional then reset, since a moved-from optional still holds
    // a value. Without the reset the next notification would take the same request over again.
    PokerGambitState gambit = std::move(*c.pendingPokerGambit);
    Completer<PokerGambitDialogResult> answer = *c.pokerGambitCompleter;
    c.pendingPokerGambit.reset();
    QPointer<UnifiedGameScreenBody> self(this);
    // Delayed and tied to the application for the same reasons as the discard dialog: it opens
    // outside the notification and is answered even if the body is gone. The lambda is mutable so
    // that the state can be moved on.
    QTimer::singleShot(0, QCoreApplication::instance(), [self, gambit = std::move(gambit), answer]() mutable {
        detach(answerPokerGambit(self, std::move(gambit), answer), "poker gambit dialog");
    });
}

void UnifiedGameScreenBody::_startGameContentFadeIn() {
    // A new clock replaces one from an earlier fade, and destroying that one also ends its
    // connection.
    m_fadeIn = std::make_unique<AnimationClock>(std::chrono::milliseconds(kFadeInMs));
    connect(m_fadeIn.get(), &AnimationClock::changed, this, [this] {
        const double opacity = fadeInOpacity().value_or(1.0);
        auto* veil = static_cast<Veil*>(m_fadeVeil);
        // The game is faded in by fading black out over it: at a content opacity of 0.3 the veil
        // stands at 0.7. At full opacity the veil is hidden, so it no longer has to be drawn.
        veil->setOpacity(1.0 - opacity);
        veil->setVisible(opacity < 1.0);
    });
    auto* veil = static_cast<Veil*>(m_fadeVeil);
    // The veil is fully black before the clock's first tick, otherwise the game would flash up for
    // a moment as the intro goes.
    veil->setOpacity(1.0);
    veil->show();
    veil->raise();
    m_fadeIn->forward();
}

void UnifiedGameScreenBody::_restartBorderPulse() {
    // Started again from zero, so a notification in the middle of a pulse makes it begin anew
    // rather than continue.
    m_borderGlow->reset();
    m_borderGlow->forward();
    m_layout->update(chromeRegion());
}

// The whole body minus the inside of each frame, which leaves the borders and the black bars.
// Repainting just this lets the glow animate without redrawing the panels' contents.
QRegion UnifiedGameScreenBody::chromeRegion() const {
    QRegion chrome(rect());
    const BodyFrames frames = layoutFor(QSizeF(size()), UISettings::instance());
    const int inset = static_cast<int>(kFrameBorder);
    for (BodyPanel panel : kBodyPanels) {
        chrome -= QRegion(snapped(frames.of(panel)).adjusted(inset, inset, -inset, -inset));
    }
    return chrome;
}

// ---- building ----

void UnifiedGameScreenBody::_rebuild() {
    // The intro is settled first because it shows or hides the layout layer; then the panels get
    // their inputs and the layers follow. Panels are skipped while the intro covers them.
    _syncIntro();
    if (!isShowingIntro()) {
        for (PanelSlot& slot : m_panels) {
            if (slot.content && slot.refresh) {
                slot.refresh();
            }
        }
    }
    _syncLayers();
    // The frames change colour only when the day turns; the panels repaint themselves.
    if (const bool sun = isSunTurn(); sun != m_paintedSun) {
        // The last painted side is remembered so that ordinary notifications cause no repaint of
        // the frames.
        m_paintedSun = sun;
        m_layout->update(chromeRegion());
    }
    // Sent last, when the panels and layers already match the controller's state.
    emit refreshed();
}

void UnifiedGameScreenBody::_syncIntro() {
    const bool intro = isShowingIntro();
    m_layout->setVisible(!intro);
    m_introFill->setVisible(intro);
    if (intro) {
        // Built once for each showing of the intro and then kept across notifications. Without a
        // builder, or when it returns null, the screen is plain black and the next pass tries
        // again.
        if (!m_introOverlay && buildPreBattleOverlay) {
            QWidget* overlay = buildPreBattleOverlay(*this, preBattleIntroInputs(m_controller));
            if (overlay) {
                overlay->setParent(m_introFill);
                overlay->setObjectName("pre_battle_intro");
                overlay->setGeometry(m_introFill->rect());
                overlay->show();
                m_introOverlay = overlay;
            }
        }
        // The fill goes over the layers and the fade veil over the fill, the same order that
        // _syncLayers keeps.
        m_introFill->raise();
        m_fadeVeil->raise();
    } else if (m_introOverlay) {
        // Forgotten now and deleted later, since the overlay's own signal may have ended the
        // intro. Clearing the pointer lets a later intro build a new one.
        m_introOverlay->hide();
        m_introOverlay->deleteLater();
        m_introOverlay = nullptr;
    }
}

// The body makes its own button and panel; other layers come from the fills given to setLayerFill.
// Null means that nobody fills the layer, and _syncLayers then leaves it unbuilt.
QWidget* UnifiedGameScreenBody::_buildOwnLayer(BodyLayer layer) {
    if (layer == BodyLayer::settingsButton) {
        auto* button = new UISettingsButton([this] { openLayoutSettings(); }, this);
        return button;
    }
    if (layer == BodyLayer::settingsOverlay) {
        return new UISettingsOverlay([this] { closeLayoutSettings(); }, this);
    }
    LayerSlot& slot = _slot(layer);
    return slot.fill.build ? slot.fill.build(*this) : nullptr;
}

// Brings the layer widgets in line with shownLayers. A layer that is no longer due, or whose key
// has changed, loses its widget; a due layer without one is built; one that stays is refreshed. It
// can be entered again from within, so each slot is brought up to date before anything that may
// notify.
void UnifiedGameScreenBody::_syncLayers() {
    const std::vector<BodyLayer> shown = shownLayers();
    for (int number = static_cast<int>(BodyLayer::setupBanner); number <= static_cast<int>(BodyLayer::settingsOverlay);
         ++number) {
        const auto layer = static_cast<BodyLayer>(number);
        LayerSlot& slot = _slot(layer);
        const bool show = std::find(shown.begin(), shown.end(), layer) != shown.end();
        const std::string key = show ? layerKey(layer) : std::string();
        if (slot.widget && (!show || key != slot.key)) {
            // Later: the layer may be the one whose click got us here.
            slot.widget->hide();
            slot.widget->deleteLater();
            slot.widget = nullptr;
        }
        if (!show) {
            continue;
        }
        if (!slot.widget) {
            // Stored before the build, so a nested pass compares against the key that this widget
            // is made for.
            slot.key = key;
            if (QWidget* widget = _buildOwnLayer(layer)) {
                widget->setParent(this);
                // Recorded before it shows: showing it moves what lies under the pointer, whose
                // hover can notify again, and that nested pass must find this layer built.
                slot.widget = widget;
                widget->show();
            }
        } else if (slot.fill.refresh) {
            // Only a widget that was kept is refreshed. One just built gets no refresh in this
            // pass, so its build function must fill it completely.
            slot.fill.refresh(slot.widget);
        }
    }
    _placeChildren();
    // The layers in their order over everything else, and the intro fill and the fade veil over
    // them. A raise repaints all that the raised widget covers (the veils cover the whole body),
    // so nothing is raised where the order already stands.
    std::vector<QWidget*> top;
    for (const LayerSlot& slot : m_layers) {
        if (slot.widget) {
            top.push_back(slot.widget);
        }
    }
    top.push_back(m_introFill);
    top.push_back(m_fadeVeil);
    // Qt keeps child widgets in stacking order with the topmost last, and raise() moves one to the
    // end. The tail of this list therefore shows what currently lies on top.
    std::vector<QWidget*> stacked;
    for (QObject* child : children()) {
        if (child->isWidgetType()) {
            stacked.push_back(static_cast<QWidget*>(child));
        }
    }
    const bool inOrder = stacked.size() >= top.size() &&
                         std::equal(top.begin(), top.end(), stacked.end() - static_cast<std::ptrdiff_t>(top.size()));
    if (!inOrder) {
        // Raising them one after another leaves the last on top. With the children layout, intro
        // fill, fade veil, banner, the wanted tail is banner, intro fill, fade veil, so all three
        // are raised in that order.
        for (QWidget* widget : top) {
            widget->raise();
        }
    }
}

// Matches the veils and the glow to the highlighted key. They are children of the layout layer, so
// they cover the panels but stay below the banners and overlays, which are children of the body.
void UnifiedGameScreenBody::_syncHighlight() {
    const std::optional<std::string>& key = m_options.highlightedPanel;
    std::optional<BodyPanel> glowing;
    for (BodyPanel panel : kBodyPanels) {
        PanelSlot& slot = m_panels[static_cast<std::size_t>(panel)];
        const bool highlighted = key && *key == panelKey(panel);
        const bool veiled = key && !highlighted;
        if (highlighted) {
            glowing = panel;
        }
        if (veiled && !slot.veil) {
            auto* veil = new Veil(kVeilOpacity, m_layout);
            veil->setObjectName(QStringLiteral("veil:") + QString::fromUtf8(panelKey(panel).data()));
            veil->show();
            slot.veil = veil;
        } else if (!veiled && slot.veil) {
            slot.veil->deleteLater();
            slot.veil = nullptr;
        }
        if (slot.veil) {
            // Raised on each pass, not only when made, because setPanel may just have put new
            // content above the veil.
            slot.veil->raise();
        }
    }
    auto* current = static_cast<TutorialGlow*>(m_tutorialGlow.data());
    // A glow is bound to its panel for life, so a move of the highlight replaces it.
    if (current && (!glowing || current->panel() != *glowing)) {
        current->deleteLater();
        m_tutorialGlow = nullptr;
        current = nullptr;
    }
    if (glowing && !current) {
        auto* glow = new TutorialGlow(*glowing, *this, m_layout);
        glow->show();
        m_tutorialGlow = glow;
    }
    if (m_tutorialGlow) {
        // Last of all, so that the pulse shows over the neighbouring panels' veils.
        m_tutorialGlow->raise();
    }
}

// Gives each child its geometry from the current size and settings. It has to run after a resize,
// a settings change and the making of a panel, veil, glow or layer, since none of them place
// themselves.
void UnifiedGameScreenBody::_placeChildren() {
    const QRect whole = rect();
    m_layout->setGeometry(whole);
    m_introFill->setGeometry(whole);
    if (m_introOverlay) {
        m_introOverlay->setGeometry(m_introFill->rect());
    }
    m_fadeVeil->setGeometry(whole);
    const BodyFrames frames = layoutFor(QSizeF(size()), UISettings::instance());
    const int inset = static_cast<int>(kFrameBorder);
    for (BodyPanel panel : kBodyPanels) {
        PanelSlot& slot = m_panels[static_cast<std::size_t>(panel)];
        const QRect frame = snapped(frames.of(panel));
        if (slot.content) {
            // Content sits inside the border that the layout layer paints, while the veil below
            // takes the full frame and darkens the border too.
            slot.content->setGeometry(frame.adjusted(inset, inset, -inset, -inset));
        }
        if (slot.veil) {
            slot.veil->setGeometry(frame);
        }
    }
    if (m_tutorialGlow) {
        // The glow covers the entire layer because its shadows spread beyond the frame; its paint
        // region limits what is drawn.
        m_tutorialGlow->setGeometry(m_layout->rect());
    }
    for (int number = static_cast<int>(BodyLayer::setupBanner); number <= static_cast<int>(BodyLayer::settingsOverlay);
         ++number) {
        const auto layer = static_cast<BodyLayer>(number);
        QWidget* widget = _slot(layer).widget;
        if (!widget) {
            continue;
        }
        if (layer == BodyLayer::settingsButton) {
            // The button keeps its own size in the corner, so the rest of the screen stays
            // clickable. The other layers get the whole body and arrange themselves within it.
            widget->setGeometry(QRect(QPoint(8, 8), widget->sizeHint()));
        } else {
            widget->setGeometry(whole);
        }
    }
}

void UnifiedGameScreenBody::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    _placeChildren();
}

void UnifiedGameScreenBody::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    // Fills the exposed area completely, as the opaque-paint attribute set in the constructor
    // requires.
    painter.fillRect(event->rect(), Qt::black);
}

} // namespace zd
