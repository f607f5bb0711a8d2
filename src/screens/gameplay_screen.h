#pragma once

#include "game/core/models/position.h"
#include "models/card_model.h"

#include <QCoroTask>
#include <QWidget>

#include <memory>
#include <optional>
#include <string>

class QVBoxLayout;

namespace zd {

class CardLoaderService;
class DatabaseHelper;
class GameManager;
class UnitOnBoard;

// An early stand-alone match screen that drives GameManager directly: it starts a match in which
// both sides play the most recently updated saved deck, and shows the turn, both players, a 9 x 9
// board of tappable cells, the current player's hand and the phase with the Move, Attack and End
// Turn actions. It starts no turn processing, so the match stays in the phase the set-up leaves.
// The match is torn down with the screen.
//
// Named children for driving it: "title", "flowBadge", "phaseLabel", "errorText", "backButton",
// "moveButton", "attackButton", "endTurnButton", "board" (see cellRect) and "handCard:<index>".
class GameplayScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int kBoardSize = 9;

    explicit GameplayScreen(QWidget* parent = nullptr);
    ~GameplayScreen() override;

    bool isLoading() const { return m_loading; }
    const std::optional<std::string>& errorText() const { return m_errorText; }
    GameManager& gameManager() { return *m_gameManager; }
    const std::shared_ptr<UnitOnBoard>& selectedUnit() const { return m_selectedUnit; }
    const CardModelPtr& selectedCard() const { return m_selectedCard; }
    bool moveMode() const { return m_moveMode; }
    bool attackMode() const { return m_attackMode; }

    // A tap on the board cell at position, holding unit (or none).
    void onCellTap(const Position& position, std::shared_ptr<UnitOnBoard> unit);
    // A tap on a hand card: selects it, or deselects it when it is the selected card.
    void onHandCardTap(const CardModelPtr& card);
    void pressMove();
    void pressAttack();
    void pressEndTurn();

    // The unit on a cell of the game state, or none (also outside the shown rows and columns).
    std::shared_ptr<UnitOnBoard> unitAt(const Position& position) const;
    // A cell's colour as the board paints it.
    QRgb cellColor(const Position& position) const;

    // The label of a match phase on the action bar.
    static QString phaseLabel(int phase);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QCoro::Task<void> initializeGame();
    void rebuild();
    QWidget* buildMatchView();
    QWidget* buildPlayerInfoBar(bool opponent);
    QWidget* buildHandArea();
    QWidget* buildActionBar();
    void showError(const std::string& text);

    std::unique_ptr<GameManager> m_gameManager;
    DatabaseHelper& m_database;
    std::unique_ptr<CardLoaderService> m_cardLoader;
    bool m_loading = true;
    std::optional<std::string> m_errorText;
    std::shared_ptr<UnitOnBoard> m_selectedUnit;
    CardModelPtr m_selectedCard;
    bool m_moveMode = false;
    bool m_attackMode = false;

    QVBoxLayout* m_layout = nullptr;
    QWidget* m_content = nullptr;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace zd
