#pragma once

#include "game/core/models/game_enums.h"
#include "game/core/models/player_state.h"
#include "models/card_model.h"
#include "screens/debug/widgets/socket_slot_state.h"

#include <QRect>
#include <QString>
#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <set>
#include <string>

namespace zd {

class SocketSlot;

// Everything one build of a side's socket block needs; the player panel column works each value
// out, the block only hands them on to its five tiles.
struct SocketZonesInputs {
    // The side's state, read when the block is given it.
    const PlayerState* side = nullptr;
    // The side's own slot actions (empty-slot tap, enable toggle, cast popup) are not offered.
    bool readOnly = false;
    // The tiles draw in red instead of blue.
    bool foePalette = false;
    std::function<void(int64_t slot)> onEmptySlotTap;
    std::function<void(int64_t slot)> onToggleEnabled;
    // The enable toggle is drawn at all; a networked match offers none.
    bool offersEnableToggle = true;
    std::function<void(const CardModelPtr& card, const std::string& ownerName)> onSocketedCardTap;
    // Gets the slot's rectangle in global coordinates, for the popup's placement.
    std::function<void(int64_t slot, const QRect& rect)> onCast;
    GamePhase phase = GamePhase::mainPhase;
    // The side is the current player.
    bool sidesTurn = false;
    // A spell waits for one socket as its target.
    bool socketTargetMode = false;
    std::set<int64_t> validTargetSlots;
    std::function<void(int64_t slot)> onSocketTarget;
    // A spell collects two sockets as its targets.
    bool dualSocketMode = false;
    std::set<int64_t> validDualSlots;
    std::set<int64_t> chosenDualSlots;
    std::function<void(int64_t slot)> onDualSocket;
};

// How the block fits the box it is given.
struct SocketZonesLayout {
    enum class Mode {
        // Narrower than 30.
        nothing,
        // Only the occupied count as one line of text.
        countLine,
        // The tile row without a title.
        rowOnly,
        // The title above the tile row.
        titled,
    };
    Mode mode = Mode::titled;
    double gap = 3;
    double tileWidth = 8;
    double tileHeight = 10;
    // The title's size in pixels: 9 for the long title, 7 for the count.
    double titlePx = 9;
};

// One side's five socket slots in a row under a title with their occupied count, each tile wired
// to the socket operations by the targeting mode: a targeting spell's valid slots answer both
// taps with the target, and otherwise an own block offers the empty-slot tap, the cast popup and
// the enable toggle while every occupied tile shows its card. It fits whatever height it is
// given, down to one line of text. It keeps its five tiles for the whole match (they carry the
// flash and severance animations) and hands them new inputs on every rebuild.
class SocketZones : public QWidget {
    Q_OBJECT
public:
    static constexpr double kUnbounded = std::numeric_limits<double>::infinity();
    static constexpr int kSlotCount = static_cast<int>(PlayerState::socketSlotCount);

    explicit SocketZones(SocketZonesInputs inputs, QWidget* parent = nullptr);

    void setInputs(SocketZonesInputs inputs);

    static SocketZonesLayout layoutFor(double width, double height);
    SocketZonesLayout layout() const { return layoutFor(width(), height()); }
    // "Zerith Sockets (2/5)" from 200 px wide, else "2/5".
    static QString titleFor(double width, int64_t occupied);
    // "⬡ 2/5".
    static QString countLineFor(int64_t occupied);

    // The inputs of slot i's tile, at the tile size given (buildSlotRow's one step).
    SocketSlotInputs slotInputs(int index, double tileWidth, double tileHeight) const;

    Player owner() const { return m_owner; }
    int64_t occupiedCount() const { return m_occupied; }
    const std::array<SocketSlot*, 5>& tiles() const { return m_tiles; }
    // The text drawn above the row or in its place; empty when none is.
    QString shownText() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildSlotRow();
    static double textHeight(const SocketZonesLayout& layout);
    // The title, the gap and the row with their padding.
    double titledHeight() const;
    QRectF textRect() const;

    SocketZonesInputs m_inputs;
    Player m_owner = Player::player1;
    std::string m_ownerName;
    int64_t m_currentFlow = 0;
    int64_t m_occupied = 0;
    std::array<std::optional<SocketedCard>, 5> m_slots;
    std::array<SocketSlot*, 5> m_tiles{};
};

} // namespace zd
