#pragma once

#include "models/card_stats.h"
#include "screens/debug/widgets/info_panel/info_panel_scaling.h"
#include "screens/debug/widgets/info_panel/unit_manifest_stats.h"

#include <QColor>
#include <QString>

#include <vector>

namespace zd {

class InfoPanelLabel;

// One labelled row of a card's damage-type values ("Fire: 3"), those above 0 in order, in the
// row colour. A row with nothing above 0 shows nothing.
class ManifestRow final : public InfoPanelSection {
    Q_OBJECT
public:
    ManifestRow(QString label, ManifestValues values, QColor color, QWidget* parent);

    bool showsNothing() const { return m_values.empty(); }
    // The values shown, in order.
    const ManifestValues& values() const { return m_values; }
    const QString& label() const { return m_label; }
    const std::vector<InfoPanelLabel*>& entryLabels() const { return m_entryLabels; }

protected:
    void build() override;

private:
    QString m_label;
    ManifestValues m_values;
    QColor m_color;
    std::vector<InfoPanelLabel*> m_entryLabels;
};

// A card's damage-type attack ("ATK", orange), defence ("DEF", blue) and effectiveness
// ("EFF", cyan, whole numbers) in a dark box, each row only when its map has values, with a
// gap between rows. A card with none of the three shows nothing.
class CardManifestStats final : public InfoPanelSection {
    Q_OBJECT
public:
    // The flag is kept for the callers, which all pass true; the section does not read it.
    CardManifestStats(const CardStats& stats, bool compact, QWidget* parent);
    CardManifestStats(const CardStats& stats, QWidget* parent) : CardManifestStats(stats, true, parent) {}

    bool showsNothing() const { return m_atk.empty() && m_def.empty() && m_eff.empty(); }
    const std::vector<ManifestRow*>& rows() const { return m_rows; }

protected:
    void build() override;

private:
    ManifestValues m_atk;
    ManifestValues m_def;
    ManifestValues m_eff;
    std::vector<ManifestRow*> m_rows;
};

} // namespace zd
