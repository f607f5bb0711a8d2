#pragma once

#include "screens/world/world_card_grid_overlay.h"

#include <functional>
#include <vector>

class QLabel;

namespace zd {

// The world map's panel of the cards collected in the campaign: over a dimmed backdrop (a press
// on it closes), a panel with an amber border holding a header (the title, the copies counted,
// "Deck Builder" and the close button) and a grid of the cards in the given order, each with a
// dark-green "×n" badge when more than one copy is owned. A tile's click, right click and long
// press all ask for the card's preview; nothing is added anywhere. Long lived: the host's
// rebuild hands it the cards again and the tiles it has stay.
class WorldCardInventoryOverlay : public WorldCardGridOverlay {
    Q_OBJECT
public:
    static constexpr int kMaxWidth = 860;
    static constexpr int kMaxHeight = 620;

    struct Inputs {
        std::vector<CollectedCard> cards;
        std::function<void()> onClose;
        std::function<void()> onOpenDeckBuilder;
        std::function<void(const CardModelPtr&)> onPreview;
    };

    explicit WorldCardInventoryOverlay(Inputs inputs, QWidget* parent = nullptr);
    void setInputs(Inputs inputs);

    // "1 card" or "{n} cards", counting copies.
    static QString copiesText(const std::vector<CollectedCard>& cards);
    // The grid's columns and tile size for a width.
    struct GridShape {
        int columns = 1;
        double tileWidth = kTileMaxWidth;
        double tileHeight = kTileMaxWidth / kTileAspect;
    };
    static GridShape gridShapeFor(double width);

    QLabel* countLabel() const { return m_count; }
    QLabel* emptyLabel() const { return m_empty; }

protected:
    // Any tap on a tile asks for the card's preview.
    void tileTapped(std::size_t index, bool secondary) override;
    void backdropPressed() override;

private:
    void syncTiles();

    Inputs m_inputs;
    QLabel* m_count;
    QLabel* m_empty;
};

} // namespace zd
