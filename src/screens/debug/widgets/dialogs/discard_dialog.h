#pragma once

#include "platform/async.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace zd {

class PlayerState;
struct CardModel;

// The hand-limit request as the match screen hands it over: the side whose hand is above the
// limit and the two answers. The dialog itself moves the chosen cards from that side's hand to
// its discard pile; the answers only tell the caller what happened.
struct DiscardDialog {
    PlayerState* playerState = nullptr;
    // True after a discard, false after "Back to Game".
    std::function<void(bool)> onComplete;
    // The ids of the discarded cards, highest hand position first.
    std::function<void(const std::vector<std::string>&)> onDiscarded;

    // Opens the dialog over the pages of context's navigator; neither a click beside it nor
    // Escape closes it. Completes when the dialog has closed. Should it close without an answer
    // (no navigator to show it in, or the navigator went away), onComplete hears false, so the
    // turn goes back to the main phase instead of waiting for ever.
    static QCoro::Task<void> show(QWidget* context, PlayerState& playerState, std::function<void(bool)> onComplete,
                                  std::function<void(const std::vector<std::string>&)> onDiscarded);
};

// The open dialog: the hand as a list of tiles, the player's choice, and the two buttons.
class DiscardDialogState : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 450;
    static constexpr int kHeight = 550;

    explicit DiscardDialogState(DiscardDialog dialog, QWidget* parent = nullptr);
    ~DiscardDialogState() override;

    const DiscardDialog& widget() const { return m_widget; }
    // The chosen hand positions, in the order they were chosen.
    const std::vector<int>& selectedIndices() const { return _selectedIndices; }
    // How many cards must go: read from the live hand.
    int requiredCount() const;
    bool isChoiceComplete() const;

    // The stats chip of a card with stats: attack, defence and hit points joined by "/". A card
    // that gives its attack and defence per damage type shows its strongest of each.
    static QString statsChipText(const CardModel& card);

    QString headerLine() const;
    QString counterText() const;
    QString confirmText() const;
    QPushButton* confirmButton() const { return m_confirm; }
    QPushButton* backButton() const { return m_back; }
    // The tile of a hand position, or null.
    QWidget* tileAt(int handIndex) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void _toggleSelection(int index, int requiredCount);
    void _confirmDiscard();
    void _backToGame();
    QWidget* _buildCardTile(const std::shared_ptr<const CardModel>& card, int index, bool isSelected,
                            int requiredCount);
    // Brings every part in line with the hand and the choice.
    void _refresh();
    void _close(bool discarded);

    DiscardDialog m_widget;
    std::vector<int> _selectedIndices;
    bool m_closed = false;

    QLabel* m_headerLine = nullptr;
    QLabel* m_counter = nullptr;
    QScrollArea* m_list = nullptr;
    QVBoxLayout* m_tiles = nullptr;
    QPushButton* m_back = nullptr;
    QPushButton* m_confirm = nullptr;
    // The cards the tiles show, in hand order; the tiles are built anew when the hand changes.
    std::vector<std::shared_ptr<const CardModel>> m_shownCards;
    std::vector<QWidget*> m_tileWidgets;
};

} // namespace zd
