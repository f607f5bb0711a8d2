#pragma once

#include "game/ai/ai_personality.h"
#include "platform/async.h"
#include "screens/debug/models/game_mode_selection.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

class QComboBox;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace zd {

class FullscreenAwareMixin;

// The match set-up asked before a match against the computer: the deck (random or a saved one),
// the computer opponent (random or a chosen personality) and the side. The demo flag changes
// only the title, icon and colours.
class GameModeDialog : public QWidget {
    Q_OBJECT
public:
    // One saved deck as the list shows it.
    struct DeckEntry {
        int64_t deckId = 0;
        std::string deckName;
        int64_t totalCards = 0;
    };

    // screenSize is the window the dialog sizes itself to; empty: the parent's, once shown.
    explicit GameModeDialog(bool isDemo, QWidget* parent = nullptr);
    ~GameModeDialog() override;

    // Opens the dialog over the pages of context's navigator; a tap beside it does not close it.
    // Completes with the selection on "START GAME", and with none on "Cancel" or when there is
    // no navigator to show it in.
    static QCoro::Task<std::optional<GameModeSelection>> show(QWidget* context, bool isDemo);

    bool isDemo() const { return m_isDemo; }
    QString title() const;
    // Reads the saved decks and the personalities; both lists fill in one rebuild. Unless the
    // player has already chosen, the opponent is then the gentlest personality (the fewest stars),
    // so that a new player's first match is one they can win.
    QCoro::Task<void> loadData();
    bool isLoading() const { return m_isLoadingDecks || m_isLoadingAI; }

    // --- The choices, as the controls set them ---
    void setUseRandomDeck(bool value);
    QCoro::Task<void> pickDeck(int64_t deckId);
    void setUseRandomAI(bool value);
    void pickPersonality(const std::string& id);
    void selectSide(PlayerSide side);
    PlayerSide selectedSide() const { return m_selectedSide; }
    bool canStart() const { return m_useRandomDeck || m_selectedDeckId.has_value(); }
    // The selection "START GAME" closes the dialog with.
    GameModeSelection selection() const;

    // The choices of the last match started from the dialog in this run of the program: the next
    // dialog opens with the same deck, opponent and side, as far as they can still be chosen.
    static const std::optional<GameModeSelection>& sessionChoices();
    static void rememberSessionChoices(const GameModeSelection& selection);
    static void forgetSessionChoices();

    // The window size the layout follows (tests set it; otherwise the parent's size).
    void setScreenSize(QSize size);
    QSize screenSize() const;
    double scale() const;
    bool isShort() const { return screenSize().height() < 500; }
    bool isTiny() const { return screenSize().height() < 400; }

    // The difficulty as stars: filled ones for the difficulty, empty ones up to five.
    static QString difficultyStars(int64_t difficulty);
    // The preview's tags: the first meta tag or "Balanced", then "Aggro" or "Def" by aggression.
    static QStringList previewTags(const AIPersonality& personality);

    QSize sizeHint() const override { return minimumSize(); }

signals:
    void startRequested();
    void cancelRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    // The dialog follows the size of the window it is shown over.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuild();
    QWidget* buildBody(QWidget* parent);
    QWidget* buildHeader(QWidget* parent);
    QWidget* buildFooter(QWidget* parent);
    QWidget* buildSectionHeading(QWidget* parent, char16_t icon, const QString& text);
    QWidget* buildCompactRadioTile(QWidget* parent, const QString& title, bool tileValue, bool groupValue,
                                   std::function<void(bool)> onChanged, bool enabled = true,
                                   QWidget* trailing = nullptr, const QString& subtitle = {});
    QWidget* buildDeckList(QWidget* parent);
    QWidget* buildOpponentList(QWidget* parent);
    QWidget* buildOpponentPreview(QWidget* parent);
    QWidget* buildSideChips(QWidget* parent);
    void placeInParent();
    void chooseGentlestOpponent();
    // The remembered deck and opponent once the lists are loaded; false without remembered choices.
    bool applySessionChoices();

    QColor primary() const;
    QColor accent() const;

    bool m_isDemo;
    std::unique_ptr<FullscreenAwareMixin> m_fullscreen;
    QSize m_screenSize;

    bool m_useRandomDeck = true;
    std::vector<DeckEntry> m_savedDecks;
    std::optional<int64_t> m_selectedDeckId;
    std::optional<std::string> m_selectedDeckName;
    std::optional<std::string> m_selectedCastleCardId;
    bool m_isLoadingDecks = true;
    bool m_useRandomAI = true;
    std::vector<AIPersonalityPtr> m_personalities;
    std::optional<std::string> m_selectedAIId;
    AIPersonalityPtr m_selectedPersonality;
    bool m_isLoadingAI = true;
    // The opponent choice was made by the player: loading no longer sets the default one.
    bool m_opponentTouched = false;
    PlayerSide m_selectedSide = PlayerSide::random;

    QPointer<QWidget> m_content;
    QPointer<QWidget> m_watchedParent;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace zd
