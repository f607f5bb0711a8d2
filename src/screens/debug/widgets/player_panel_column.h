#pragma once

#include "game/core/models/game_enums.h"
#include "screens/debug/widgets/player_panel_column_model.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace zd {

class FlowDisplay;
class PlayerInfoCard;
class PlayerNotifier;
class PlayerState;
class SocketZones;
class UnifiedGameController;

// The arrows and "Foe 2/3" count over the foes, or under the allies, of a match with more than
// two sides: an arrow moves the shown player one step and the screen follows.
class PlayerSwitcher : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 56;
    static constexpr int kMarginBelow = 3;

    // The label is "Foe" or "Ally".
    PlayerSwitcher(QString label, QWidget* parent = nullptr);

    // The players to cycle through, the one shown, and what an arrow sets.
    void setInputs(std::vector<Player> players, Player shown, std::function<void(Player)> onShow);

    // The label, a blank, the shown player's place counted from 1 and "/" with the count.
    QString text() const;
    QPushButton* leftArrow() const { return m_left; }
    QPushButton* rightArrow() const { return m_right; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void step(int direction);
    void fitText();

    QString m_label;
    std::vector<Player> m_players;
    Player m_shown = Player::player2;
    std::function<void(Player)> m_onShow;
    QLabel* m_text = nullptr;
    QPushButton* m_left = nullptr;
    QPushButton* m_right = nullptr;
};

// The player panels right of the board: on top the foe half (player card, Flow display and socket
// block), at the bottom the ally half mirrored so that the cards sit at the outer ends and the
// socket blocks meet in the middle, with a switcher at each end when a half has several players.
// What each half shows follows the column's height; what the viewer may use of it follows whose
// side it is. It is long lived: each refresh hands its children the match as it is now, and
// children are made or dropped only when the parts shown change.
class PlayerPanelColumn : public QWidget {
    Q_OBJECT
public:
    // Builds the local player's avatar for a player card; none until the avatar is rendered.
    using AvatarBuilder = std::function<QWidget*()>;

    explicit PlayerPanelColumn(UnifiedGameController& controller, QWidget* parent = nullptr);

    // Reads the match again; highlightFlow is the body's flag that makes the Flow displays pulse.
    void refresh(bool highlightFlow);
    AvatarBuilder buildLocalAvatar;
    // Builds the other player's avatar for the card of the side opposed to the viewer (a
    // networked match whose peer sent one); that card keeps its placeholder without it.
    AvatarBuilder buildPeerAvatar;

    // What the last refresh showed.
    const PlayerPanelColumnModel& model() const { return m_model; }
    PlayerInfoCard* foeCard() const { return m_foeCard; }
    PlayerInfoCard* allyCard() const { return m_allyCard; }
    FlowDisplay* foeFlow() const { return m_foeFlow; }
    FlowDisplay* allyFlow() const { return m_allyFlow; }
    SocketZones* topSockets() const { return m_topSockets; }
    SocketZones* bottomSockets() const { return m_bottomSockets; }
    PlayerSwitcher* foeSwitcher() const { return m_foeSwitcher; }
    PlayerSwitcher* allySwitcher() const { return m_allySwitcher; }
    QWidget* spacer() const { return m_spacer; }
    QWidget* blank() const { return m_blank; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void ensureChildren(const PlayerState& foe, const PlayerState& ally);
    void arrange();
    QWidget* avatarFor(const AvatarBuilder& build, bool wanted, QPointer<QWidget>& kept);

    UnifiedGameController& m_controller;
    bool m_highlightFlow = false;
    PlayerPanelColumnModel m_model;
    QVBoxLayout* m_layout = nullptr;

    PlayerSwitcher* m_foeSwitcher = nullptr;
    PlayerInfoCard* m_foeCard = nullptr;
    FlowDisplay* m_foeFlow = nullptr;
    SocketZones* m_topSockets = nullptr;
    QWidget* m_spacer = nullptr;
    QWidget* m_blank = nullptr;
    SocketZones* m_bottomSockets = nullptr;
    FlowDisplay* m_allyFlow = nullptr;
    PlayerInfoCard* m_allyCard = nullptr;
    PlayerSwitcher* m_allySwitcher = nullptr;
    // The avatars last handed to the cards, which own them.
    QPointer<QWidget> m_foeAvatar;
    QPointer<QWidget> m_allyAvatar;
};

} // namespace zd
