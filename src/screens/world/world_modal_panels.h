#pragma once

// The world map's modal panels over its overlay layer: the inventory ("w_inv"), the card
// collection ("w_cards"), the alchemy panel ("w_alchemy"), the card preview ("w_preview"), the menu
// ("w_menu"), the settings ("w_settings"), the shop ("w_shop"), the confidants ("w_confidants") and
// the duel result ("w_duelresult", above everything), each a child under its key as object name,
// shown while the map's state asks for it and stacked in that order, last on top, so several can
// be open together and the preview lies above the card collection and the alchemy panel. A panel
// is made the first time it shows and kept: it keeps its own state from one change of the map to
// the next (the inventory's selection), and opens afresh each time it is shown again. The stack
// covers its parent and takes presses only while a panel shows.

#include "screens/deck_builder/widgets/card_preview/card_preview_overlay.h"
#include "screens/world/world_alchemy_overlay.h"
#include "screens/world/world_card_inventory.h"
#include "screens/world/world_hud.h"
#include "screens/world/world_confidants_overlay.h"
#include "screens/world/world_duel_overlay.h"
#include "screens/world/world_shop_overlay.h"

#include <QPointer>
#include <QWidget>

namespace zd {

class WorldMapTestScreenState;

class WorldModalPanels : public QWidget {
    Q_OBJECT
public:
    // hub must outlive the stack; it covers its parent and follows its size.
    WorldModalPanels(WorldMapTestScreenState& hub, QWidget* parent);
    ~WorldModalPanels() override;

    // Shows what the hub holds now; called on every changed().
    void refresh();

    // The panel under that key, or none while it has never shown.
    QWidget* panel(const char* key) const;
    WorldInventoryOverlay* inventory() const { return m_inventory; }
    WorldCardInventoryOverlay* cards() const { return m_cards; }
    WorldAlchemyOverlay* alchemy() const { return m_alchemy; }
    CardPreviewOverlay* preview() const { return m_preview; }
    WorldMenuOverlay* menu() const { return m_menu; }
    WorldSettingsOverlay* settings() const { return m_settings; }
    WorldShopOverlay* shop() const { return m_shop; }
    WorldConfidantsOverlay* confidants() const { return m_confidants; }
    WorldDuelResultOverlay* duelResult() const { return m_duelResult; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void refreshInventory();
    void refreshCards();
    void refreshAlchemy();
    void refreshPreview();
    void refreshMenu();
    void refreshSettings();
    void refreshShop();
    void refreshConfidants();
    void refreshDuelResult();
    // Puts the shown panels in the table's order, last on top.
    void stack();

    WorldMapTestScreenState& m_hub;
    QPointer<WorldInventoryOverlay> m_inventory;
    QPointer<WorldCardInventoryOverlay> m_cards;
    QPointer<WorldAlchemyOverlay> m_alchemy;
    QPointer<CardPreviewOverlay> m_preview;
    QPointer<WorldMenuOverlay> m_menu;
    QPointer<WorldSettingsOverlay> m_settings;
    QPointer<WorldShopOverlay> m_shop;
    QPointer<WorldConfidantsOverlay> m_confidants;
    QPointer<WorldDuelResultOverlay> m_duelResult;
    QPointer<QWidget> m_followed;
};

} // namespace zd
