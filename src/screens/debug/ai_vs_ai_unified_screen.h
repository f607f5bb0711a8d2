#pragma once

#include "game/ai/ai_personality.h"
#include "platform/async.h"
#include "screens/debug/debug_gameplay_state.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zd {

class FullscreenAwareMixin;
class LogTap;
class UnifiedGameController;
class UnifiedGameScreenBody;

// The developer screen on which two computer opponents play a whole match while the developer
// watches. A set-up view chooses each side's personality (or a random one at every start), the
// match speed, automatic restart and whose sight the board shows; the match then runs in the
// shared match screen body with a control panel of this screen's own (pause, animation speed,
// the action log, the vision toggle, the debug overlay, New Game and Back to Menu). While the
// screen holds a match, every console line is also kept, time-stamped, in that match's battle
// log, which the end-of-match banner offers for copying. With automatic restart on, a new match
// with the same choices starts ten seconds after each ends, so the screen can run unattended.
//
// The launch settings may choose the personalities' randomness, the speed, automatic restart
// and the vision, and start the first match by themselves: once per process at most.
class AIvsAIUnifiedScreen : public QWidget {
    Q_OBJECT
public:
    enum class View { loading, error, setup, match };

    static constexpr double kMinSpeed = 0.5;
    static constexpr double kMaxSpeed = 4.0;
    // The slider's stops: 0.5, 1.0, ... 4.0.
    static constexpr int kSpeedDivisions = 7;
    static constexpr const char* kPlayer1DefaultId = "arcana_11_justice";
    static constexpr const char* kPlayer2DefaultId = "arcana_07_the_chariot";

    explicit AIvsAIUnifiedScreen(QWidget* parent = nullptr);
    ~AIvsAIUnifiedScreen() override;

    // --- The rules, for the screen and its tests ---
    // A launch vision word, compared exactly: "show-all", "showall", "all"; "p1", "player1",
    // "player1vision"; "p2", "player2", "player2vision"; none for any other.
    static std::optional<SpectatorVisionMode> _parseVisionMode(std::string_view word);
    static bool _anyAutoLaunchFlagSet();
    // "showAll", "player1Vision", "player2Vision".
    static std::string visionModeName(SpectatorVisionMode mode);
    // The control panel's speed slider is a speed: a larger number plays faster, so it sets the
    // animation multiplier (which lengthens every presentation wait) to its inverse.
    static double animationMultiplierForSpeed(double speed);
    // The slider's speed for a multiplier: its inverse, at the nearest stop of the slider.
    static double controlSpeedForMultiplier(double multiplier);
    // "1.0x", "2.5x".
    static QString speedText(double speed);
    // The process-wide flag that the launch settings have started a match (tests).
    static bool hasAutoLaunched();
    static void resetAutoLaunchForTesting();

    // --- What the screen shows and holds ---
    View view() const { return m_view; }
    bool isLoadingPersonalities() const { return m_isLoadingPersonalities; }
    bool isSetupShown() const { return m_showSetup; }
    const std::vector<AIPersonalityPtr>& personalities() const { return m_personalities; }
    const AIPersonalityPtr& player1Choice() const { return m_player1Choice; }
    const AIPersonalityPtr& player2Choice() const { return m_player2Choice; }
    bool player1Random() const { return m_player1Random; }
    bool player2Random() const { return m_player2Random; }
    double speed() const { return m_speed; }
    bool autoRestart() const { return m_autoRestart; }
    SpectatorVisionMode visionMode() const { return m_visionMode; }
    UnifiedGameController* controller() const { return m_controller.get(); }
    QString loadingText() const;
    QString errorText() const;
    // The shown page (a set-up, loading, error or match widget).
    QWidget* content() const { return m_content; }

    // --- The set-up's choices (its controls call these) ---
    void setPlayer1Choice(AIPersonalityPtr personality);
    void setPlayer2Choice(AIPersonalityPtr personality);
    void setPlayer1Random(bool random);
    void setPlayer2Random(bool random);
    void setSpeed(double speed);
    void setAutoRestart(bool on);
    void setVisionMode(SpectatorVisionMode mode);
    bool canStart() const { return m_player1Choice && m_player2Choice; }

    // The personalities have been read and the launch settings applied (tests wait for it).
    QCoro::Task<void> personalitiesLoaded();
    // The last start's set-up has run (or stopped), for tests that wait for it.
    QCoro::Task<void> startFinished();
    // "START BATTLE": a match with the current choices (not awaited).
    void startBattle();
    // Ends the match and shows the set-up view with every choice kept.
    void _newGame();
    // The controller's automatic-restart hook.
    void _autoRestartGame();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    class SetupView;
    class ControlPanel;

    QCoro::Task<void> _loadPersonalities();
    QCoro::Task<void> _startGame();
    void _runSetupAndStart();
    AIPersonalityPtr _resolvePersonality(const AIPersonalityPtr& choice, bool random) const;
    void _showError(const std::string& text);
    // Takes the vision on the match's selection state (the toggle may have changed it), then
    // disposes the match: its page goes at once, the controller itself on a later step, since
    // the controller's own hook may be what called this.
    void _releaseController();
    void _rebuild();
    View _chooseView() const;
    QWidget* _buildLoadingView();
    QWidget* _buildErrorView();
    QWidget* _buildMatchView();
    void _later(std::function<void()> action);
    bool _stillShown(const std::shared_ptr<bool>& alive) const { return *alive; }

    std::unique_ptr<FullscreenAwareMixin> m_fullscreen;
    std::vector<AIPersonalityPtr> m_personalities;
    AIPersonalityPtr m_player1Choice;
    AIPersonalityPtr m_player2Choice;
    bool m_player1Random = false;
    bool m_player2Random = false;
    bool m_showSetup = true;
    bool m_isLoadingPersonalities = true;
    double m_speed = 1.0;
    bool m_autoRestart = false;
    SpectatorVisionMode m_visionMode = SpectatorVisionMode::showAll;
    std::unique_ptr<UnifiedGameController> m_controller;
    // Copies every line logged while a controller is held into its battle log.
    std::unique_ptr<LogTap> m_logTap;
    // Each start moves it on; a start that finds a newer one gives up.
    int m_generation = 0;
    Completer<void> m_personalitiesDone;
    std::optional<Completer<void>> m_startDone;

    View m_view = View::loading;
    QPointer<QWidget> m_content;
    SetupView* m_setup = nullptr;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace zd
