/*
 * Stacks the match body between the story's layers and drives them all from one stored Inputs
 * value. setInputs keeps the new inputs first, hands the layers their parts and then runs the sync
 * methods, which read the stored copy; the story's changed signal re-runs only the character
 * visibility. A rebuild of the body calls back into refreshPanel and
 * keepPanelLiveUnderAnnouncement, so both must cope with m_body still being null during
 * construction. The fade is one reused animation whose handler sets the effect's opacity, its
 * enabled state and the body's visibility together.
 */
#include "screens/story/story_battle_view.h"

#include "game/engine/game_manager.h"
#include "game/engine/setup_executor.h"
#include "game/story/story_controller.h"
#include "game/unified/unified_game_controller.h"
#include "screens/debug/widgets/match_host.h"
#include "screens/debug/widgets/unified_game_screen_body.h"
#include "screens/story/widgets/background_layer.h"
#include "screens/story/widgets/dialogue_overlay.h"
#include "screens/story/widgets/story_battle_action_panel.h"
#include "widgets/ticker.h"

#include <QEasingCurve>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QVariantAnimation>

namespace zd {

StoryBattleView::StoryBattleView(UnifiedGameController& match, StoryController& story, Callbacks callbacks,
                                 QWidget* parent, TimerSource& timers, Ticker* ticker)
    : QWidget(parent), m_match(match), m_story(story), m_callbacks(std::move(callbacks)) {
    setObjectName(QStringLiteral("StoryBattleView"));
    setFocusPolicy(Qt::NoFocus);
    Ticker& frames = ticker ? *ticker : Ticker::instance();
    m_background = new BackgroundLayer(std::nullopt, BackgroundTransition::fade, std::chrono::milliseconds(500), true,
                                       this, frames);

    MatchPageChoices choices;
    choices.actionPanel = [this, &timers, ticker](UnifiedGameScreenBody& body) -> MatchActionPanel {
        StoryBattleActionPanel::Callbacks panelCallbacks;
        // The panel's callbacks look up m_callbacks when they fire, and test it because calling an
        // empty std::function throws.
        panelCallbacks.onEndTurn = [this] {
            if (m_callbacks.onEndTurn) {
                m_callbacks.onEndTurn();
            }
        };
        panelCallbacks.onExit = [this] {
            if (m_callbacks.onExit) {
                m_callbacks.onExit();
            }
        };
        auto* panel = new StoryBattleActionPanel(body.controller(), std::move(panelCallbacks), nullptr, timers, ticker);
        m_panel = panel;
        // One long-lived panel, brought up to the match after every rebuild of the body.
        return {panel, [this] {
                    refreshPanel();
                    keepPanelLiveUnderAnnouncement();
                }};
    };
    choices.onBack = [this] {
        if (m_callbacks.onBack) {
            m_callbacks.onBack();
        }
    };
    // The story decides what follows a battle.
    choices.hideResultBanner = true;
    m_body = buildMatchPage(match, std::move(choices), this);
    m_opacity = new QGraphicsOpacityEffect(m_body);
    m_opacity->setOpacity(1.0);
    m_opacity->setEnabled(false);
    m_body->setGraphicsEffect(m_opacity);

    m_characters = new CharacterLayer(this, frames);
    m_illustration = new IllustrationOverlay({}, this);
    m_dialogue = new DialogueOverlay(story, false, this);
    // The layer is held weakly, so a question from the dialogue after the layer is gone answers
    // false.
    m_dialogue->setShownOnStage([layer = QPointer<CharacterLayer>(m_characters)](const std::string& id) {
        return layer && layer->sprite(id) != nullptr;
    });
    for (QWidget* layer : std::initializer_list<QWidget*>{m_background, m_characters, m_illustration, m_dialogue}) {
        layer->setFocusPolicy(Qt::NoFocus);
    }
    // The characters show while a line waits, which the story announces.
    connect(&story, &StoryController::changed, this, [this] { syncCharacterLayer(); });
    syncCharacterLayer();
    refreshPanel();
}

StoryBattleView::~StoryBattleView() {
    // The animation is a child, deleted only after this destructor, so it is stopped while the
    // members its handler uses still exist.
    if (m_fade) {
        m_fade->stop();
    }
}

void StoryBattleView::setInputs(const Inputs& inputs) {
    m_inputs = inputs;
    m_background->setBackgroundId(inputs.background);
    m_body->setHighlightedPanel(inputs.highlightedPanel);
    m_body->setHighlightFlow(inputs.flowHighlighted);
    m_characters->setCharacters(inputs.characters, inputs.speakerId);
    m_illustration->setInputs(inputs.illustration);
    syncCharacterLayer();
    syncFade();
    refreshPanel();
}

void StoryBattleView::refreshPanel() {
    // The briefing has no setup banner of the match's own.
    const SetupExecutor* setup = m_match.gameManager ? m_match.gameManager->setupExecutor() : nullptr;
    const bool briefing = setup && setup->subPhase == SetupSubPhase::briefing;
    // The body's first rebuild runs inside its constructor, before it is known here.
    if (m_body != nullptr && briefing != m_body->options().hideSetupGuidance) {
        // Set only on a difference: this method also runs inside the body's rebuilds, where
        // setting the same value again would be needless work or a loop.
        m_body->setHideSetupGuidance(briefing);
    }
    if (m_panel) {
        m_panel->refresh(m_inputs.endTurnHighlighted);
    }
}

void StoryBattleView::syncCharacterLayer() {
    m_characters->setVisible(m_story.isWaitingForInput || m_inputs.fadingOut);
}

void StoryBattleView::syncFade() {
    // Only a change of direction starts a fade. Repeated inputs leave a running one alone, so a
    // new fadeDuration counts from the next change.
    if (m_inputs.fadingOut == m_shownFadingOut) {
        return;
    }
    m_shownFadingOut = m_inputs.fadingOut;
    // No pointer reaches the match while it fades out.
    m_body->setAttribute(Qt::WA_TransparentForMouseEvents, m_inputs.fadingOut);
    if (m_fade == nullptr) {
        m_fade = new QVariantAnimation(this);
        m_fade->setEasingCurve(QEasingCurve::InOutCubic);
        connect(m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
            const double opacity = value.toDouble();
            m_opacity->setOpacity(opacity);
            // At rest the effect steps aside, so the match paints straight to the screen.
            m_opacity->setEnabled(opacity < 1.0);
            m_body->setVisible(opacity > 0.0);
        });
    }
    m_fade->stop();
    // Starts from what is drawn now, so a reversal does not jump: a fade-out turned back at 0.4
    // runs from 0.4 to 1. A disabled effect means full opacity.
    m_fade->setStartValue(m_opacity->isEnabled() ? m_opacity->opacity() : 1.0);
    m_fade->setEndValue(m_inputs.fadingOut ? 0.0 : 1.0);
    m_fade->setDuration(static_cast<int>(std::max<int64_t>(m_inputs.fadeDuration.count(), 1)));
    // A finished fade-out left the body hidden, and it must be showing for the way back.
    m_body->setVisible(true);
    m_fade->start();
}

void StoryBattleView::keepPanelLiveUnderAnnouncement() {
    // The body's first rebuild runs inside its constructor, before it is known here.
    if (m_body == nullptr) {
        return;
    }
    QWidget* announcement = m_body->layerWidget(BodyLayer::activationOverlay);
    // Rebuilds often find the same announcement again; it already has its filter and mask. An
    // earlier announcement may keep the filter, but eventFilter acts only for the current one.
    if (announcement == m_announcement.data()) {
        return;
    }
    m_announcement = announcement;
    if (announcement != nullptr) {
        // Its frame changes with the body's: the cut follows every resize.
        announcement->installEventFilter(this);
        maskAnnouncement();
    }
}

void StoryBattleView::maskAnnouncement() {
    QWidget* announcement = m_announcement.data();
    if (announcement == nullptr) {
        return;
    }
    const QRect panel = m_body->frameRect(BodyPanel::actionPanel);
    // A mask is in the widget's own coordinates: a panel at (800, 500) of the body is cut at (790,
    // 480) of an announcement placed at (10, 20). Clicks inside the cut miss the announcement and
    // reach what lies below.
    const QRect cut(announcement->mapFrom(m_body, panel.topLeft()), panel.size());
    announcement->setMask(QRegion(announcement->rect()).subtracted(QRegion(cut)));
}

bool StoryBattleView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_announcement.data() && event->type() == QEvent::Resize) {
        maskAnnouncement();
    }
    return QWidget::eventFilter(watched, event);
}

StoryBattleActionPanel* StoryBattleView::actionPanel() const { return m_panel.data(); }

double StoryBattleView::bodyOpacity() const {
    // A finished fade-out hides the body, which counts as 0. isHidden is asked rather than
    // isVisible, so a hidden parent alone does not read as faded out.
    if (m_body->isHidden()) {
        return 0.0;
    }
    return m_opacity->isEnabled() ? m_opacity->opacity() : 1.0;
}

bool StoryBattleView::bodyTakesInput() const { return !m_body->testAttribute(Qt::WA_TransparentForMouseEvents); }

void StoryBattleView::resizeEvent(QResizeEvent*) {
    // No layout manages the layers; each is given the full area here.
    for (QWidget* layer :
         std::initializer_list<QWidget*>{m_background, m_body, m_characters, m_illustration, m_dialogue}) {
        layer->setGeometry(rect());
    }
}

} // namespace zd
