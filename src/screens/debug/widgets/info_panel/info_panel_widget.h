#pragma once

#include "game/core/models/game_enums.h"
#include "game/core/models/position.h"
#include "game/core/models/unit_on_board.h"
#include "game/engine/setup_executor.h"
#include "models/card_model.h"
#include "screens/debug/widgets/info_panel/info_panel_scaling.h"

#include <QString>
#include <QWidget>

#include <memory>
#include <optional>
#include <string>

namespace zd {

class DebugGameplayState;
class InfoPanelScaling;

using UnitOnBoardPtr = std::shared_ptr<UnitOnBoard>;

// What the info panel describes, with the values its section is given.
struct InfoPanelContent {
    enum class Kind { viewingCard, enemyUnit, ownUnit, handCard, tile, placeholder };
    Kind kind = Kind::placeholder;
    CardModelPtr card;
    // The viewed card's heading or source text.
    std::optional<std::string> heading;
    UnitOnBoardPtr unit;
    std::optional<Position> tile;

    bool operator==(const InfoPanelContent&) const = default;
};

// The selection the choice is made from.
struct InfoPanelSelection {
    GamePhase phase = GamePhase::mainPhase;
    SetupSubPhase setupSubPhase = SetupSubPhase::complete;
    // The local human side's champion and castle cards.
    CardModelPtr championCard;
    CardModelPtr castleCard;
    UnitOnBoardPtr selectedUnit;
    bool selectedUnitIsEnemy = false;
    CardModelPtr selectedCard;
    // The card being placed or aimed: a summon waiting for its cell, a spell or item waiting for
    // its target.
    CardModelPtr placingCard;
    CardModelPtr viewingCard;
    std::optional<std::string> viewingSource;
    std::optional<Position> selectedTile;

    static InfoPanelSelection of(const DebugGameplayState& state);
};

// The placeholder shown while nothing is selected: a tapping hand over "Select a unit or card"
// and "Right-click tile for info", sized by the panel's scale.
class InfoPanelPlaceholder final : public InfoPanelSection {
    Q_OBJECT
public:
    explicit InfoPanelPlaceholder(QWidget* parent);

protected:
    void build() override;
};

// The left-hand inspector of the match screen: on a dark ground it shows the section that
// describes the current selection (the champion or castle to place during setup, a unit, a
// hand card, a viewed card or a tile), or a hint when nothing is selected, scaled to the room it
// gets. It lives as long as the match screen: each refresh chooses the content again and
// replaces the section only when the choice changed (a unit or tile section is built afresh
// with the same choice, since what it shows of the board moves on).
class InfoPanelWidget : public QWidget {
    Q_OBJECT
public:
    // The state may be null (before the match is built): the placeholder shows.
    explicit InfoPanelWidget(DebugGameplayState* state, QWidget* parent = nullptr);

    // Chooses the content again from the state (which may be another object than before).
    void refresh(DebugGameplayState* state);

    // The first rule that matches: the setup placements, a selected unit (enemy or own), a hand
    // card, a viewed card, a tile, else the placeholder.
    static InfoPanelContent chooseContent(const InfoPanelSelection& selection);

    const InfoPanelContent& content() const { return m_content; }
    InfoPanelScaling* scaling() const { return m_scaling; }
    // The section shown now.
    QWidget* section() const;
    double scale() const;

    static constexpr QRgb kBackground = 0xFF212121;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* buildContent(const InfoPanelContent& content);

    DebugGameplayState* m_state = nullptr;
    InfoPanelContent m_content;
    InfoPanelScaling* m_scaling = nullptr;
};

} // namespace zd
