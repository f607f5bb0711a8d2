#pragma once

#include "game/core/models/position.h"
#include "game/core/models/unit_on_board.h"

#include "screens/debug/widgets/info_panel/info_panel_scaling.h"
#include <memory>

#include <QString>
#include <QStringList>

#include <optional>

namespace zd {

using UnitOnBoardPtr = std::shared_ptr<UnitOnBoard>;

class DebugGameplayState;
class GameState;
class InfoPanelScrollable;
class TileUnitPreview;
struct Tile;

// The unit the tile panel shows for a cell, as far as the local player may see it.
struct TileUnitSighting {
    UnitOnBoardPtr unit;
    // A remembered building of another side, shown from its snapshot.
    bool lastKnown = false;

    // The player's own unit whatever its cell; another's on a visible cell only when it is not
    // concealed from the player; else a remembered building while the cell is out of sight;
    // else nothing.
    static TileUnitSighting of(const GameState& gameState, const Position& position, Player viewer);
};

// The inspector of a board cell picked with the secondary button: the tile's picture and
// coordinates, its terrain (and upgrade) as the title, the upgrade's hit points and owner, the
// position, effects and the traps the local player knows of, and the unit standing there as far
// as the player sees it, whose preview selects it. Fixed sizes throughout.
class TilePanel final : public InfoPanelSection {
    Q_OBJECT
public:
    TilePanel(Position position, DebugGameplayState& state, QWidget* parent);

    // "WOOD BRIDGE (RIVER)", "STONEFLOOR", "UNKNOWN".
    static QString titleFor(const Tile* tile);
    // The traps the viewer may know of: its own and its allies', and revealed ones.
    static QStringList trapLines(const GameState& gameState, const Tile* tile, Player viewer);

    InfoPanelScrollable* frame() const { return m_frame; }
    // Every text the panel shows, top to bottom (the unit preview's left out).
    const QStringList& texts() const { return m_texts; }
    // The preview of the unit shown; null when none is.
    TileUnitPreview* unitPreview() const { return m_preview; }
    const TileUnitSighting& sighting() const { return m_sighting; }
    // The tile picture.
    QWidget* picture() const { return m_picture; }

protected:
    void build() override;

private:
    Position m_position;
    DebugGameplayState& m_state;
    InfoPanelScrollable* m_frame = nullptr;
    QStringList m_texts;
    TileUnitSighting m_sighting;
    TileUnitPreview* m_preview = nullptr;
    QWidget* m_picture = nullptr;
};

} // namespace zd
