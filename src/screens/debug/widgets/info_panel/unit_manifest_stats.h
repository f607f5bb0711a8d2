#pragma once

#include "models/card_stats.h"
#include "screens/debug/widgets/info_panel/info_panel_scaling.h"
#include "screens/debug/widgets/info_panel/stat_modification.h"

#include <QColor>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zd {

class InfoPanelIcon;
class InfoPanelLabel;
class UnitOnBoard;

// Values by damage type (or effectiveness kind) in the order they are shown.
using ManifestValues = std::vector<std::pair<std::string, int64_t>>;

// One value a damage-type row shows, and how it stands against the card's value.
struct ManifestRowEntry {
    std::string key;
    int64_t value = 0;
    StatModification standing = StatModification::none;
    bool operator==(const ManifestRowEntry&) const = default;
};

// The entries of a row: those of current above 0, in order, each compared with the base
// value of its key (0 when the base map is absent or lacks the key).
std::vector<ManifestRowEntry> manifestRowEntries(const ManifestValues& current,
                                                 const std::optional<ManifestValues>& base);

// "Fire: 3": the key with its first letter upper-cased, ": " and the value.
QString manifestEntryText(const std::string& key, int64_t value);

// One labelled row of damage-type values: the label in a tinted box, then the values wrapping
// beside it, a raised one in green with an up arrow, a lowered one in red with a down arrow,
// the others in the row colour. A row with nothing above 0 takes no room.
class ManifestRowWithModifiers final : public InfoPanelSection {
    Q_OBJECT
public:
    ManifestRowWithModifiers(QString label, ManifestValues current, QColor color, std::optional<ManifestValues> base,
                             QWidget* parent);

    const std::vector<ManifestRowEntry>& entries() const { return m_entries; }
    bool showsNothing() const { return m_entries.empty(); }
    const QString& label() const { return m_label; }
    InfoPanelLabel* labelText() const { return m_labelText; }
    // The text and the arrow (null when unchanged) of each entry.
    const std::vector<InfoPanelLabel*>& entryLabels() const { return m_entryLabels; }
    const std::vector<InfoPanelIcon*>& entryArrows() const { return m_entryArrows; }

protected:
    void build() override;

private:
    QString m_label;
    QColor m_color;
    std::vector<ManifestRowEntry> m_entries;
    InfoPanelLabel* m_labelText = nullptr;
    std::vector<InfoPanelLabel*> m_entryLabels;
    std::vector<InfoPanelIcon*> m_entryArrows;
};

// A unit's damage-type attack, defence and effectiveness in a dark box, each row compared
// with the card's own maps. A unit whose three maps are empty takes no room.
class UnitManifestStats final : public InfoPanelSection {
    Q_OBJECT
public:
    UnitManifestStats(const UnitOnBoard& unit, std::optional<CardStats> stats, QWidget* parent);

    bool showsNothing() const { return m_atk.empty() && m_def.empty() && m_eff.empty(); }
    // The rows made, in order ("ATK", "DEF", "EFF"), each only when its map is not empty.
    const std::vector<ManifestRowWithModifiers*>& rows() const { return m_rows; }

protected:
    void build() override;

private:
    ManifestValues m_atk;
    ManifestValues m_def;
    ManifestValues m_eff;
    std::optional<ManifestValues> m_baseAtk;
    std::optional<ManifestValues> m_baseDef;
    std::optional<ManifestValues> m_baseEff;
    std::vector<ManifestRowWithModifiers*> m_rows;
};

// Makes one row of a manifest stats block in the box: its label ("ATK", "DEF", "EFF"), colour,
// values and place (0 to 2).
using ManifestRowMaker =
    std::function<QWidget*(const QString& label, QColor colour, const ManifestValues& values, int index, QWidget* box)>;

// The manifest stats block of a card or a unit: attack ("ATK", orange), defence ("DEF", blue) and
// effectiveness ("EFF", cyan) in a dark box, each row made only when its values are not empty, with
// a gap between rows; nothing (no height) when all three are empty. Lays the section out and gives
// the rows made, in order.
std::vector<QWidget*> layOutManifestStats(QWidget* section, const InfoPanelSizes& z,
                                          const std::array<const ManifestValues*, 3>& values,
                                          const ManifestRowMaker& makeRow);

// Shared by the unit's and the card's damage-type rows: the label box at the left and a
// wrapping run of entry widgets beside it, laid out on the row.
void layOutManifestRow(QWidget* row, const InfoPanelSizes& z, const QString& label, QColor color,
                       const std::vector<QWidget*>& entries, InfoPanelLabel** labelText);

} // namespace zd
