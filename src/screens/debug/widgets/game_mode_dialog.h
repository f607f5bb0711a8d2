#pragma once

#include "platform/async.h"
#include "screens/debug/models/game_mode_selection.h"

#include <QWidget>

#include <optional>

class QPushButton;

namespace zd {

// The match set-up asked before a match against the computer. For now it offers the side only,
// with a random deck and a random opponent; the deck and opponent lists join it with the match
// screen.
class GameModeDialog : public QWidget {
    Q_OBJECT
public:
    explicit GameModeDialog(bool isDemo, QWidget* parent = nullptr);

    // Opens the dialog over the pages of context's navigator; a tap beside it does not close it.
    // Completes with the selection on "START GAME", and with none on "Cancel" or when there is
    // no navigator to show it in.
    static QCoro::Task<std::optional<GameModeSelection>> show(QWidget* context, bool isDemo);

    bool isDemo() const { return m_isDemo; }
    QString title() const;
    PlayerSide selectedSide() const { return m_side; }
    void selectSide(PlayerSide side);
    // The selection "START GAME" closes the dialog with.
    GameModeSelection selection() const;

signals:
    void startRequested();
    void cancelRequested();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_isDemo;
    PlayerSide m_side = PlayerSide::random;
    std::vector<std::pair<PlayerSide, QPushButton*>> m_sideButtons;
};

} // namespace zd
