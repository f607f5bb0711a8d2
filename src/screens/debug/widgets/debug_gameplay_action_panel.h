#pragma once

#include "platform/timer_source.h"

#include <QWidget>

#include <functional>
#include <memory>

class QScrollArea;

namespace zd {

class ActingUnitBox;
class DebugGameplayState;
class DebugSectionWidget;
class GameState;
class GameStatusPanel;
class InlineActionLogWidget;
class PanelButton;
class TributeSelectionPanel;
class UnifiedGameController;
class UnitOnBoard;

// What the player-against-computer action panel shows, read anew on every rebuild.
struct ActionPanelInputs {
    const GameState* gameState = nullptr;
    DebugGameplayState* gameplayState = nullptr;
    // The unit whose battle turn is running, whoever plays it.
    std::shared_ptr<const UnitOnBoard> currentBattleUnit;
};

// What the panel's buttons do; each is tested before use.
struct ActionPanelCallbacks {
    std::function<void()> onEndTurn;
    std::function<void()> onConfirmTribute;
    std::function<void()> onCancelTribute;
    std::function<void()> onNewGame;
    std::function<void()> onBack;
    // The developer commands. The host sets them only in debug builds and never in a world duel
    // (whose result feeds the campaign); absent, "Draw" and "+F" are greyed out.
    std::function<void()> onDraw;
    std::function<void()> onAddFlow;
    // The developer block (speed, the tile under the pointer, the sides' figures, Draw and +F)
    // and New Game; a world duel shows neither.
    bool developerBlock = true;
    // The back button's label: where it leaves to.
    QString backLabel = QStringLiteral("Back to Menu");

    // The commands bound to the match controller's own operations, with the host's new game
    // and back; the developer commands only in debug builds and when developerCommands is set
    // (a world duel clears it, and with it the developer block).
    static ActionPanelCallbacks forController(UnifiedGameController& controller, std::function<void()> onNewGame,
                                              std::function<void()> onBack, bool developerCommands);
};

// The right-hand panel of the match against the computer: the status block, END TURN in the
// person's main phase, the acting unit in the person's battle turns, the running log, the
// developer block, New Game and Back to Menu; while units are chosen for a tribute summon the
// tribute panel takes its whole place. Long lived: the match screen body hands it the
// controller on every notification and it lays itself out for the space it is given (narrow
// below 150 px, compact below 400 px high, very short below 300 px).
class DebugGameplayActionPanel : public QWidget {
    Q_OBJECT
public:
    // timers: where the log's scroll waits come from (a test's manual clock).
    explicit DebugGameplayActionPanel(ActionPanelCallbacks callbacks, QWidget* parent = nullptr,
                                      TimerSource& timers = TimerSource::real());
    ~DebugGameplayActionPanel() override;

    // The input setter the body calls after every notification of the controller; none (before
    // the match exists) leaves the panel empty.
    void setController(const UnifiedGameController* controller);
    void setInputs(const ActionPanelInputs& inputs);

    // What is shown now, for the host and for tests.
    bool isMyTurn() const;
    bool isTributeShown() const;
    bool isEndTurnShown() const;
    bool isBattleUnitShown() const;
    bool isBattleHintShown() const;
    bool isDividerShown() const;
    bool isDebugSectionShown() const;
    PanelButton* endTurnButton() const { return m_endTurn; }
    PanelButton* newGameButton() const { return m_newGame; }
    PanelButton* backButton() const { return m_back; }
    GameStatusPanel* statusPanel() const { return m_status; }
    InlineActionLogWidget* actionLog() const { return m_log; }
    DebugSectionWidget* debugSection() const { return m_debug; }
    TributeSelectionPanel* tributePanel() const { return m_tribute; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void relayout();

    ActionPanelCallbacks m_callbacks;
    ActionPanelInputs m_inputs;
    GameStatusPanel* m_status;
    PanelButton* m_endTurn;
    ActingUnitBox* m_battleUnit;
    InlineActionLogWidget* m_log;
    DebugSectionWidget* m_debug;
    PanelButton* m_newGame;
    PanelButton* m_back;
    QScrollArea* m_tributeArea;
    TributeSelectionPanel* m_tribute;
    // The divider lines' rows, painted under the children.
    double m_upperDividerY = -1;
    double m_lowerDividerY = -1;
};

} // namespace zd
