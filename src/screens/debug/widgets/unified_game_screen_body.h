#pragma once

// The one match screen of every host: the info panel, the board, the player panel column, the
// hand and the host's action panel, each in a frame whose border shows day or night, with the
// banners and overlays of a running match stacked over them.
//
// The body owns no game state and lives as long as its match. Its panels are long-lived children
// that the host or the wiring below gives it once; on every notification of the controller the
// body hands them their new inputs (each panel's refresh), and shows, hides or re-keys the layers
// of the stack. A notification that changes nothing on screen creates no widget.
//
// The board (GameBoardWidget) and the hand (HandAreaWidget) are made by the body itself; the host
// gives the action panel through its builder; the info panel and the player column start as empty
// frames until setPanel fills them.
//
// Stack, bottom to top (BodyLayer): the layout; the setup, mulligan, acting-unit, remote-acting
// and placement banners; the spell and battle-ability targeting strips; the person's phase
// response window; the selection popup; the day/night shift, the phase announcement and the card
// activation overlays; the result banner; the layout settings button and its overlay. Each layer is built only while
// its condition holds (shownLayers) and only when a fill for it was given (setLayerFill): the later parts of the match
// screen register their banners and overlays there. A layer widget covers the whole body; one that only informs lets
// pointer input through.

#include "game/ai/ai_personality.h"
#include "game/utils/poker_hand_evaluator.h"
#include "models/card_model.h"
#include "widgets/shadow_paint.h"

#include <QCoroTask>
#include <QPointer>
#include <QRectF>
#include <QRegion>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zd {

class AnimationClock;
struct GameBoardInputs;
struct HandAreaInputs;
class PlayerState;
class UISettings;
class UnifiedGameController;

// The five framed panels, left to right and top to bottom.
enum class BodyPanel { infoPanel, gameBoard, playerPanel, handArea, actionPanel };
inline constexpr std::array<BodyPanel, 5> kBodyPanels{
    BodyPanel::infoPanel, BodyPanel::gameBoard, BodyPanel::playerPanel, BodyPanel::handArea, BodyPanel::actionPanel};
// "infoPanel", "gameBoard", "playerPanel", "handArea", "actionPanel": the keys a tutorial step
// names to highlight a panel.
std::string_view panelKey(BodyPanel panel);

// The layers of the stack, numbered bottom to top.
enum class BodyLayer {
    layout = 1,
    setupBanner,
    mulliganBanner,
    actingUnitChip,
    remoteActingBanner,
    placementBanner,
    spellTargetingStrip,
    battleAbilityStrip,
    responseWindow,
    selectionPopup,
    zerithShift,
    phaseAnnouncement,
    activationOverlay,
    resultBanner,
    settingsButton,
    settingsOverlay,
};

// The frames of the five panels in the body's coordinates (each frame includes its 4-px border).
struct BodyFrames {
    QRectF infoPanel;
    QRectF gameBoard;
    QRectF playerPanel;
    QRectF handArea;
    QRectF actionPanel;

    QRectF of(BodyPanel panel) const;
};

// What the pre-battle intro overlay is given.
struct PreBattleIntroInputs {
    PlayerState* player1 = nullptr;
    PlayerState* player2 = nullptr;
    std::string player1Name;
    std::string player2Name;
    AIPersonalityPtr player1Personality;
    AIPersonalityPtr player2Personality;
    // A person plays the side (here, or on the peer of a networked match).
    bool player1IsHuman = false;
    bool player2IsHuman = false;
    // The person at this program plays the side: it shows the saved avatar.
    bool player1IsLocal = false;
    bool player2IsLocal = false;
};

class UnifiedGameScreenBody : public QWidget {
    Q_OBJECT

public:
    // Builds the host's action panel once; the panel follows the match itself from then on.
    using ActionPanelBuilder = std::function<QWidget*(UnifiedGameScreenBody& body)>;

    struct Options {
        ActionPanelBuilder actionPanelBuilder;
        // Handed to the result banner.
        std::function<void()> onRestart;
        std::function<void()> onBack;
        // A panel key: that panel glows and the others are veiled (the veiled still take clicks).
        std::optional<std::string> highlightedPanel;
        // No setup banner, and no highlighted setup cells on the board.
        bool hideSetupGuidance = false;
        bool hideResultBanner = false;
        // The Flow display of every side but the viewer's opponent pulses gold.
        bool highlightFlow = false;
    };

    // A layer's widget: built when the layer's condition starts to hold or its key changes,
    // refreshed on every later notification while it shows, deleted when the condition ends.
    struct LayerFill {
        std::function<QWidget*(UnifiedGameScreenBody& body)> build;
        std::function<void(QWidget* layer)> refresh;
    };

    // Opens the hand-limit dialog for the side: onComplete gets whether the discard was made,
    // onDiscarded the ids of the discarded cards.
    using DiscardDialogOpener =
        std::function<void(UnifiedGameScreenBody& body, PlayerState& side, std::function<void(bool)> onComplete,
                           std::function<void(std::vector<std::string>)> onDiscarded)>;
    // Opens the poker-gambit dialog for the contest; onViewCard shows a tapped card.
    using PokerGambitDialogOpener = std::function<QCoro::Task<PokerGambitDialogResult>(
        UnifiedGameScreenBody& body, PokerGambitState gambit, std::function<void(const CardModelPtr&)> onViewCard)>;

    // The intro overlay shown over the black fill while the pre-battle intro runs.
    using PreBattleOverlayBuilder =
        std::function<QWidget*(UnifiedGameScreenBody& body, const PreBattleIntroInputs& inputs)>;

    static constexpr int kBorderGlowMs = 1500;
    static constexpr int kFadeInMs = 1040;
    static constexpr int kTutorialGlowMs = 1200;
    static constexpr double kVeilOpacity = 0.55;
    static constexpr double kFrameBorder = 4;

    // The controller belongs to the host and must outlive the body.
    UnifiedGameScreenBody(UnifiedGameController& controller, Options options, QWidget* parent = nullptr);
    ~UnifiedGameScreenBody() override;

    UnifiedGameController& controller() const { return m_controller; }
    const Options& options() const { return m_options; }

    // The flags a host may change during the match (a tutorial step, the setup briefing).
    void setHighlightedPanel(std::optional<std::string> key);
    void setHideSetupGuidance(bool hide);
    void setHideResultBanner(bool hide);
    void setHighlightFlow(bool highlight);

    // --- Children ---
    // Puts the panel's content into its frame (the body owns it from now on; an earlier content
    // is deleted). refresh hands the content its new inputs after every notification.
    void setPanel(BodyPanel panel, QWidget* content, std::function<void()> refresh = {});
    QWidget* panel(BodyPanel panel) const;
    void setLayerFill(BodyLayer layer, LayerFill fill);
    // The layer's widget while it shows, else null.
    QWidget* layerWidget(BodyLayer layer) const;

    PreBattleOverlayBuilder buildPreBattleOverlay;
    // The hand-limit and poker-gambit dialogs over the body's navigator (tests put stand-ins).
    DiscardDialogOpener openDiscardDialog;
    PokerGambitDialogOpener openPokerGambitDialog;

    // --- What shows ---
    // The layers whose conditions hold now, bottom to top (the layout always; none but the intro
    // while the intro shows).
    std::vector<BodyLayer> shownLayers() const;
    // The key of a layer that restarts when it changes: the phase announcement's "phase_", the
    // phase, "_" and the name; the activation's identity; empty for the others.
    std::string layerKey(BodyLayer layer) const;
    bool isShowingIntro() const;
    // The intro overlay while the intro shows (keyed "pre_battle_intro"), else null.
    QWidget* introOverlay() const;
    QRect frameRect(BodyPanel panel) const;
    bool isVeiled(BodyPanel panel) const;
    bool isGlowingForTutorial(BodyPanel panel) const;
    bool isSunTurn() const;
    // The border glow now (0 at rest) and whether a pulse runs.
    double borderGlow() const;
    bool isBorderPulseRunning() const;
    // The shadows each frame carries now: none at rest.
    std::vector<BoxShadow> frameShadows() const;
    // The body without the panels' contents: the bars between the frames and the frames'
    // borders, all that a glow step repaints.
    QRegion chromeRegion() const;
    // The content's opacity: none before the first intro has ended.
    std::optional<double> fadeInOpacity() const;
    bool isLayoutSettingsOpen() const { return m_showLayoutSettings; }
    void openLayoutSettings();
    void closeLayoutSettings();
    // Controller notifications handled so far.
    int notificationCount() const { return m_notifications; }

    // --- The rules, for the hosts and the tests ---
    // min(setting, max(80, 0.25 × screen width)).
    static double effectiveActionPanelWidth(double screenWidth, double setting);
    static BodyFrames layoutFor(QSizeF size, const UISettings& settings);
    // The glow at progress t of a pulse: up and back down along ease-in-out, 0 at both ends.
    static double borderGlowAt(double t);
    static QColor borderColor(bool sun);
    static QColor glowColor(bool sun);
    // The two glow shadows of a frame at glow g; none for g at or below 0.
    static std::vector<BoxShadow> glowShadows(bool sun, double g);
    // The cyan and white shadows of the tutorial glow at its ping-pong value v.
    static std::array<BoxShadow, 2> tutorialGlowShadows(double v);
    static PreBattleIntroInputs preBattleIntroInputs(UnifiedGameController& controller);

signals:
    // After every rebuild: children that follow the body rather than the controller refresh here.
    void refreshed();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    class LayoutLayer;
    class TutorialGlow;
    struct PanelSlot {
        QPointer<QWidget> content;
        std::function<void()> refresh;
        QPointer<QWidget> veil;
    };
    struct LayerSlot {
        LayerFill fill;
        QPointer<QWidget> widget;
        std::string key;
    };

    GameBoardInputs _boardInputs() const;
    HandAreaInputs _handInputs() const;
    void _onControllerChanged();
    void _takeOverDiscardRequest();
    void _takeOverPokerGambitRequest();
    void _startGameContentFadeIn();
    void _restartBorderPulse();
    void _rebuild();
    void _placeChildren();
    void _syncHighlight();
    void _syncIntro();
    void _syncLayers();
    QWidget* _buildOwnLayer(BodyLayer layer);
    LayerSlot& _slot(BodyLayer layer) { return m_layers[static_cast<std::size_t>(layer) - 1]; }
    const LayerSlot& _slot(BodyLayer layer) const { return m_layers[static_cast<std::size_t>(layer) - 1]; }

    UnifiedGameController& m_controller;
    Options m_options;
    LayoutLayer* m_layout = nullptr;
    QWidget* m_introFill = nullptr;
    QPointer<QWidget> m_introOverlay;
    QWidget* m_fadeVeil = nullptr;
    std::array<PanelSlot, 5> m_panels;
    std::array<LayerSlot, 16> m_layers;
    std::unique_ptr<AnimationClock> m_borderGlow;
    std::unique_ptr<AnimationClock> m_fadeIn;
    QPointer<QWidget> m_tutorialGlow;
    bool m_wasShowingIntro = false;
    std::optional<bool> m_paintedSun;
    bool m_showLayoutSettings = false;
    int m_notifications = 0;
    QMetaObject::Connection m_controllerConnection;
    QMetaObject::Connection m_settingsConnection;
};

} // namespace zd
