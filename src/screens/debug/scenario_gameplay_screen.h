#pragma once

#include "game/core/models/game_enums.h"
#include "platform/async.h"
#include "screens/debug/scenarios/definitions/scenario_base.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>
#include <string>

class QLabel;
class QPushButton;
class QStackedLayout;

namespace zd {

class FullscreenAwareMixin;
class GameState;
class UnifiedGameController;
class UnifiedGameScreenBody;

// The scenario's phase names on the action panel; the three phases the table leaves out show
// their value names.
QString scenarioPhaseLabel(GamePhase phase);
// "☀️ SUN" for turns 1 to 3 of each six, "🌙 MOON" for 4 to 6.
bool scenarioIsSunTurn(int64_t turnNumber);
QString scenarioDayNightText(int64_t turnNumber);
// Player 1 won the finished match: read from the match's recorded end (the rules' result, else
// the fallen champion or castle), never from the players' names, so a draw or a namesake is
// no win.
bool scenarioPlayer1Won(const GameState& state);

// Plays one test battle as a match: player 1 the person at the bottom, player 2 the computer.
// The match runs in the shared match screen body with an action panel of this screen's own;
// when it ends, a page with the outcome takes its place. Retry sets the scenario up afresh from
// its definition.
class ScenarioGameplayScreen : public QWidget {
    Q_OBJECT
public:
    enum class View { loading, error, gameOver, match };

    explicit ScenarioGameplayScreen(ScenarioDefinition scenario, QWidget* parent = nullptr);
    ~ScenarioGameplayScreen() override;

    const ScenarioDefinition& scenario() const { return *m_scenario; }
    View view() const { return m_view; }
    bool isLoading() const { return m_loading; }
    const std::optional<std::string>& errorText() const { return m_error; }
    UnifiedGameController* controller() const { return m_controller.get(); }
    QWidget* content() const { return m_content; }
    // Whether the last start has run to its end (or stopped), for tests.
    bool startFinished() const { return m_startFinished; }

    void _restartScenario();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    class ActionPanel;

    QCoro::Task<void> _initializeScenario();
    void _showError(const std::string& text);
    void _releaseController();
    void _rebuild();
    QWidget* _buildView(View view);
    View _chooseView() const;
    QWidget* _buildLoadingView();
    QWidget* _buildErrorView();
    QWidget* _buildGameOverView();
    QWidget* _buildMatchView();
    QWidget* _titledPage(QRgb titleColor, QWidget* body);

    std::shared_ptr<const ScenarioDefinition> m_scenario;
    std::unique_ptr<FullscreenAwareMixin> m_fullscreen;
    std::unique_ptr<UnifiedGameController> m_controller;
    bool m_loading = true;
    std::optional<std::string> m_error;
    bool m_startFinished = false;
    int m_generation = 0;
    View m_view = View::loading;
    QPointer<QWidget> m_content;
    QPointer<QLabel> m_loadingStatus;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace zd
