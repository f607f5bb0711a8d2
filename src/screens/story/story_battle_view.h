#pragma once

// The battle view of the story player: the match screen under the story's layers. Back to front:
// the scene's background, the match screen body with the story's action panel, the characters
// (only while a line waits for the player or the battle fades out), the illustration and the
// dialogue overlay without its dim veil. While the battle fades out the match goes to opacity 0
// over the fade duration and takes no pointer input. A card announcement holds the pointer over
// the match but leaves the story's action panel live, so "Exit Story" works while the computer
// plays. The view lives as long as its match.

#include "platform/timer_source.h"
#include "screens/story/widgets/character_sprite.h"
#include "screens/story/widgets/illustration_overlay.h"

#include <QPointer>
#include <QWidget>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class QGraphicsOpacityEffect;
class QVariantAnimation;

namespace zd {

class BackgroundLayer;
class CharacterLayer;
class DialogueOverlay;
class IllustrationOverlay;
class StoryBattleActionPanel;
class StoryController;
class Ticker;
class UnifiedGameController;
class UnifiedGameScreenBody;

class StoryBattleView : public QWidget {
    Q_OBJECT
public:
    struct Inputs {
        std::optional<std::string> background;
        std::vector<std::pair<std::string, CharacterDisplayConfig>> characters;
        std::optional<std::string> speakerId;
        IllustrationInputs illustration;
        std::optional<std::string> highlightedPanel;
        bool flowHighlighted = false;
        bool fadingOut = false;
        std::chrono::milliseconds fadeDuration{1200};
        bool endTurnHighlighted = false;
    };
    struct Callbacks {
        std::function<void()> onEndTurn;
        std::function<void()> onExit;
        std::function<void()> onBack;
    };

    // Both controllers must outlive the view.
    StoryBattleView(UnifiedGameController& match, StoryController& story, Callbacks callbacks,
                    QWidget* parent = nullptr, TimerSource& timers = TimerSource::real(), Ticker* ticker = nullptr);
    ~StoryBattleView() override;

    void setInputs(const Inputs& inputs);
    const Inputs& inputs() const { return m_inputs; }

    UnifiedGameScreenBody* body() const { return m_body; }
    StoryBattleActionPanel* actionPanel() const;
    BackgroundLayer* backgroundLayer() const { return m_background; }
    CharacterLayer* characterLayer() const { return m_characters; }
    IllustrationOverlay* illustrationOverlay() const { return m_illustration; }
    DialogueOverlay* dialogueOverlay() const { return m_dialogue; }
    // The match's drawn opacity now (1 at rest, 0 once faded out).
    double bodyOpacity() const;
    bool bodyTakesInput() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void syncCharacterLayer();
    void keepPanelLiveUnderAnnouncement();
    void maskAnnouncement();
    void syncFade();
    void refreshPanel();

    UnifiedGameController& m_match;
    StoryController& m_story;
    Callbacks m_callbacks;
    Inputs m_inputs;
    BackgroundLayer* m_background = nullptr;
    UnifiedGameScreenBody* m_body = nullptr;
    QPointer<StoryBattleActionPanel> m_panel;
    // The card announcement now showing, cut around the action panel.
    QPointer<QWidget> m_announcement;
    CharacterLayer* m_characters = nullptr;
    IllustrationOverlay* m_illustration = nullptr;
    DialogueOverlay* m_dialogue = nullptr;
    QGraphicsOpacityEffect* m_opacity = nullptr;
    QVariantAnimation* m_fade = nullptr;
    bool m_shownFadingOut = false;
};

} // namespace zd
