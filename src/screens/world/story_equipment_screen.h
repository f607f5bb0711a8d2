#pragma once

// The page on which the player puts equipment into the champion's four slots and sees what the
// loadout adds: the slots with what each holds, a picker sheet per slot, and a preview of the
// champion's stats with the summed bonuses and the granted abilities, drawn in the world map's
// panel look (a framed dark panel with a title row whose cross leads back). Every change goes straight
// into the world's state through equipGear and unequipGear; the world map saves it.

#include "models/card_model.h"
#include "screens/world/equipment.h"

#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zd {

class WorldState;

class StoryEquipmentScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWideWidth = 640;
    static constexpr int kSlotCount = 4;
    static constexpr int kSlotIconSize = 28;
    // The picker sheet's colour: a shade above the page's dark panel.
    static constexpr QRgb kSheetColor = 0xFF242733;
    // What the picker answers for its "Unequip" row.
    static constexpr const char* kUnequip = "__unequip__";

    // world is changed in place and must outlive the page; champion is the pool's "token_fool"
    // card, or none.
    StoryEquipmentScreen(WorldState& world, CardModelPtr champion, QWidget* parent = nullptr);
    ~StoryEquipmentScreen() override;

    bool isLoading() const { return m_loading; }
    const EquipmentCatalog& catalog() const { return m_catalog; }

    // The owned definitions that fit the slot: of its kind, known to the catalog and worn in no
    // other slot (what this slot wears stays), sorted by name.
    static std::vector<EquipmentDef> ownedForSlot(const WorldState& world, const EquipmentCatalog& catalog,
                                                  const std::string& kind, int64_t slotIndex);
    // The stat modifiers of everything worn, summed per stat (held within the 64-bit range), each
    // stat where it first appears.
    static StatMap summedMods(const WorldState& world, const EquipmentCatalog& catalog);
    // The abilities everything worn grants, each once, in loadout order.
    static std::vector<std::string> grantedAbilities(const WorldState& world, const EquipmentCatalog& catalog);

    // Opens the picker of the slot and carries out what it answers.
    QCoro::Task<void> pickForSlot(int64_t slotIndex);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QCoro::Task<void> loadCatalog();
    void rebuild();
    QWidget* buildSlots(QWidget* parent);
    QWidget* buildSlotCard(int64_t slotIndex, QWidget* parent);
    QWidget* buildPreview(QWidget* parent);
    QWidget* buildPicker(int64_t slotIndex);
    // The item's icon text at size, or its sprite in a square 1.3 times as large showing the
    // text until the image is read.
    static QWidget* equipIcon(const EquipmentDef* def, const QString& icon, double size, QWidget* parent);

    WorldState& m_world;
    CardModelPtr m_champion;
    EquipmentCatalog m_catalog;
    bool m_loading = true;
    bool m_builtWide = false;
    // The framed panel that holds the title row and the body.
    QWidget* m_panel = nullptr;
    QPointer<QWidget> m_body;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace zd
