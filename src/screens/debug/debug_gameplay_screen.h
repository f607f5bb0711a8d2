#pragma once

#include "game/unified/game_mode_config.h"
#include "platform/async.h"
#include "screens/debug/duel_outcome.h"
#include "screens/debug/duel_story.h"
#include "screens/debug/models/game_mode_selection.h"
#include "screens/debug/widgets/match_host.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zd {

class DatabaseHelper;
class FullscreenAwareMixin;
class UnifiedGameController;
struct SavedDeck;

// The person's cards read from a saved deck; all absent means no saved deck, and the match then
// chooses every card at random.
struct LoadedDeck {
    CardModelPtr champion;
    CardModelPtr castle;
    CardModelPtr relic;
    std::optional<std::vector<CardModelPtr>> cards;

    bool isEmpty() const { return !champion && !castle && !relic && !cards; }
};

// Where the start's lines go: a level ("info", "warning", "error") and the text.
using StartLog = std::function<void(const std::string& level, const std::string& text)>;

// Turns a saved deck into cards of the pool. label names the side in the lines ("Player");
// castleOverrideId, when given, stands in for the deck's own castle.
LoadedDeck resolveDeckData(const std::vector<CardModelPtr>& pool, const SavedDeck& record, const std::string& label,
                           const std::optional<std::string>& castleOverrideId, const StartLog& log);
// Reads a saved deck and resolves it; a deck the database lacks, or fails to read, gives the
// empty deck with a warning.
QCoro::Task<LoadedDeck> loadDeckById(DatabaseHelper& database, std::vector<CardModelPtr> pool, int64_t deckId,
                                     std::optional<std::string> castleOverrideId, StartLog log);
// The side a launch setting's text asks for: "sun", "p1", "player1"; "moon", "p2", "player2";
// anything else is random.
PlayerSide playerSideFromLaunchText(std::string_view text);

// The screen on which a person plays a whole match against the computer: from the game mode
// dialog's selection (or a world duel's ready configuration) it loads the cards and the
// personalities, builds and starts the match and shows the match screen, with a loading page
// while it starts and an error page with a retry when the start fails.
class DebugGameplayScreen : public QWidget {
    Q_OBJECT
public:
    struct Options {
        std::optional<GameModeSelection> selection{};
        // A ready configuration, used unchanged (world duels).
        std::optional<GameModeConfig> config{};
        // Close the screen with a DuelOutcome when the match ends.
        bool popOnGameOver = false;
        BattleBeatList battleBeats{};
        std::optional<PostBattleBeats> postBattleBeats{};
    };

    explicit DebugGameplayScreen(Options options, QWidget* parent = nullptr);
    ~DebugGameplayScreen() override;

    // --- Seams for the program's wiring and for tests ---
    static void setStoryFactory(DuelStoryFactory factory);
    static const DuelStoryFactory& installedStoryFactory();
    // Fixes the match seed, and the draws of a random personality and side, of every screen
    // made afterwards; none restores fresh randomness.
    static void setSeedForTesting(std::optional<uint32_t> seed);
    // Replaces the database the start reads (tests).
    static void setDatabaseForTesting(DatabaseHelper* database);
    // The start in progress or finished, for tests that wait for it.
    QCoro::Task<void> startFinished();

    // --- What the screen shows ---
    enum class Page { loading, error, match };
    Page page() const { return m_page; }
    QString loadingText() const;
    QString errorText() const;
    UnifiedGameController* controller() const { return m_controller.get(); }
    bool hasStoryPlayer() const { return m_storyPlayer != nullptr; }

    // Runs the start again (the error page's "Retry").
    void retry();
    // Disposes the running match and starts a new one (the match screen's restart).
    void newGame();
    // A match is shown and not over: leaving it loses it, so "Back to Menu" and "New Game" ask.
    bool isMatchInProgress() const;
    // Escape on the match: closes the layout settings overlay or else the selection popup (its
    // cancel while a choice runs); false when neither is open. It never leaves the match.
    bool closeOpenPopupOrOverlay();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QCoro::Task<void> _startGame();
    void _attachDuelBeats();
    void _maybePopOnGameOver();
    QCoro::Task<void> _closeWithOutcome(DuelOutcome outcome);
    void _showError(const std::string& message);
    void _releaseStory();
    void _disposeMatch();
    void _rebuild();
    QWidget* _buildLoadingPage();
    QWidget* _buildErrorPage();
    QWidget* _buildMatchPage();
    void _log(const std::string& level, const std::string& text) const;
    void _later(std::function<void()> action);
    // Runs action at once when no match is in progress, else after "Leave" in the question.
    void _leaveMatchThen(std::function<void()> action);
    // A world duel's way out: back to the map, the duel given up.
    void _leaveWorldDuel();

    Options m_options;
    std::unique_ptr<FullscreenAwareMixin> m_fullscreen;
    std::unique_ptr<UnifiedGameController> m_controller;
    std::unique_ptr<DuelStoryPlayer> m_storyPlayer;
    std::unique_ptr<DuelStoryBridge> m_bridge;
    bool m_isLoading = true;
    std::optional<std::string> m_error;
    bool m_popped = false;
    std::optional<Completer<void>> m_startDone;
    // The started match's generation: a start that finds a newer one running gives up.
    int m_generation = 0;
    MatchLeaveQuestion m_leaveQuestion;

    Page m_page = Page::loading;
    QPointer<QWidget> m_content;
    QPointer<QWidget> m_storyOverlay;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace zd
