#pragma once

// The entry to LAN play: the player's name, the deck (a random one or a saved one) and, for
// hosting, a side; "Host Game" and "Join Game" open the host or the join screen over this one with
// those choices. The saved decks are read once when the screen opens; nothing is kept when it is
// left.

#include "data/database_helper.h"
#include "platform/lifetime.h"
#include "screens/debug/models/game_mode_selection.h"

#include <QPointer>
#include <QWidget>

#include <QCoroTask>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QBoxLayout;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace zd {

class FullscreenAwareMixin;
class ProgressSpinner;

// What the LAN mode screen hands the host or the join screen.
struct LanLaunchChoice {
    std::string playerName;
    // All three empty for the random deck.
    std::optional<int64_t> deckId;
    std::optional<std::string> castleCardId;
    std::optional<std::string> relicCardIds;
    // The host's side; never given to the join screen.
    std::optional<PlayerSide> side;
};

class LanModeScreen : public QWidget {
    Q_OBJECT
public:
    // A saved deck with at least this many cards gets the check mark, else the warning sign.
    static constexpr int64_t kFullDeckCards = 60;
    // The preference that keeps the typed name from one visit to the next.
    static constexpr std::string_view kNameKey = "lan_player_name";

    explicit LanModeScreen(QWidget* parent = nullptr);
    ~LanModeScreen() override;

    // Open the host or the join screen over this one; set by the program (and by tests).
    std::function<void(LanModeScreen& screen, const LanLaunchChoice& choice)> openHost;
    std::function<void(LanModeScreen& screen, const LanLaunchChoice& choice)> openJoin;

    // The name as passed on: trimmed, "Player" when empty.
    std::string _playerName() const;
    bool useRandomDeck() const { return m_useRandomDeck; }
    bool isLoadingDecks() const { return m_isLoadingDecks; }
    const std::vector<SqlRow>& savedDecks() const { return m_savedDecks; }
    const std::optional<int64_t>& selectedDeckId() const { return m_selectedDeckId; }
    const std::optional<std::string>& selectedCastleId() const { return m_selectedCastleId; }
    const std::optional<std::string>& selectedRelicIds() const { return m_selectedRelicIds; }
    PlayerSide selectedSide() const { return m_selectedSide; }
    // The layout now: the two panels side by side, the two buttons side by side.
    bool panelsSideBySide() const { return m_panelsSideBySide; }
    bool buttonsSideBySide() const { return m_buttonsSideBySide; }
    double scale() const { return m_scale; }

    // The choice the two buttons pass on now.
    LanLaunchChoice launchChoice(bool forHost) const;
    // Chooses the saved deck of the drop-down's row (as a pick in the list does).
    QCoro::Task<void> chooseDeck(int64_t deckId);
    void chooseRandomDeck();
    void chooseSavedDeck();
    void chooseSide(PlayerSide side);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // The typed name kept for the next visit (a blank one is forgotten).
    void _keepName();
    QCoro::Task<void> _loadDecks();
    void _refresh();
    void _relayout();
    QWidget* _buildHeader();
    QWidget* _buildDeckPanel();
    QWidget* _buildSidePanel();

    std::unique_ptr<FullscreenAwareMixin> m_fullscreen;
    bool m_useRandomDeck = true;
    std::vector<SqlRow> m_savedDecks;
    std::optional<int64_t> m_selectedDeckId;
    std::optional<std::string> m_selectedCastleId;
    std::optional<std::string> m_selectedRelicIds;
    bool m_isLoadingDecks = true;
    PlayerSide m_selectedSide = PlayerSide::random;
    bool m_panelsSideBySide = true;
    bool m_buttonsSideBySide = true;
    double m_scale = 1;

    QLineEdit* m_name = nullptr;
    QPushButton* m_randomChoice = nullptr;
    QPushButton* m_savedChoice = nullptr;
    QLabel* m_savedLine = nullptr;
    QComboBox* m_deckList = nullptr;
    ProgressSpinner* m_deckSpinner = nullptr;
    std::vector<QPushButton*> m_sideTiles;
    QPushButton* m_host = nullptr;
    QPushButton* m_join = nullptr;
    QBoxLayout* m_panels = nullptr;
    QBoxLayout* m_buttons = nullptr;
    QWidget* m_deckPanel = nullptr;
    QWidget* m_sidePanel = nullptr;
    Lifetime m_life;
};

} // namespace zd
