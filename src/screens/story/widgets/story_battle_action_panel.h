#pragma once

// The action column of a story battle: the match's status in the story's wording, END TURN in the
// person's main phase (it can pulse for a tutorial step), the acting unit of the person's battle
// turn, the action log and "Exit Story". While a tribute summon waits for its tributes, the
// tribute panel takes the column's place. The panel lives as long as its match and is refreshed
// after every rebuild of the match screen.

#include "platform/timer_source.h"

#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;

namespace zd {

class GameStatusPanel;
class InlineActionLogWidget;
class PulsingGlowBox;
class Ticker;
class TributeSelectionPanel;
class UnifiedGameController;

class StoryBattleActionPanel : public QWidget {
    Q_OBJECT
public:
    // The END TURN pulse's colour: the cyan accent.
    static constexpr QRgb kEndTurnGlow = 0xFF18FFFF;
    static constexpr double kEndTurnGlowRadius = 12;

    struct Callbacks {
        std::function<void()> onEndTurn;
        std::function<void()> onExit;
    };

    // The controller must outlive the panel.
    StoryBattleActionPanel(UnifiedGameController& controller, Callbacks callbacks, QWidget* parent = nullptr,
                           TimerSource& timers = TimerSource::real(), Ticker* ticker = nullptr);

    // Reads the match again; endTurnHighlighted switches END TURN's pulse.
    void refresh(bool endTurnHighlighted);

    QPushButton* endTurnButton() const { return m_endTurn; }
    PulsingGlowBox* endTurnGlow() const { return m_endTurnGlow; }
    QPushButton* exitButton() const { return m_exit; }
    GameStatusPanel* statusPanel() const { return m_status; }
    InlineActionLogWidget* actionLog() const { return m_log; }
    TributeSelectionPanel* tributePanel() const { return m_tribute; }
    QWidget* battleUnitBox() const { return m_unitBox; }
    QLabel* battleUnitName() const { return m_unitName; }
    bool isEndTurnShown() const;
    bool isBattleUnitShown() const;
    bool isTributeShown() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void relayout();

    UnifiedGameController& m_controller;
    Callbacks m_callbacks;
    QWidget* m_main = nullptr;
    GameStatusPanel* m_status = nullptr;
    QPushButton* m_endTurn = nullptr;
    PulsingGlowBox* m_endTurnGlow = nullptr;
    QWidget* m_unitBox = nullptr;
    QLabel* m_unitName = nullptr;
    QLabel* m_unitHint = nullptr;
    InlineActionLogWidget* m_log = nullptr;
    QPushButton* m_exit = nullptr;
    TributeSelectionPanel* m_tribute = nullptr;
};

} // namespace zd
