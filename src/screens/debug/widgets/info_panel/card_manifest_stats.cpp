/*
 * Shows a card's attack, defence and effectiveness numbers as rows of labelled entries.
 * CardManifestStats turns the three maps into lists of whole numbers once, in its constructor, and
 * hands them to layOutManifestStats, which makes its rows through a callback. Each ManifestRow
 * then keeps only the entries above 0 and makes one label for each.
 */
#include "screens/debug/widgets/info_panel/card_manifest_stats.h"

#include "screens/debug/widgets/info_panel/info_panel_parts.h"
#include "screens/debug/widgets/info_panel/info_panel_utils.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include <cmath>
#include <utility>

namespace zd {

namespace {

// Cuts fractions toward zero, so 2.9 becomes 2 and 0.5 becomes 0. Entries that end at 0 or below
// stay in the list, in map order; ManifestRow drops them later.
template <typename V> ManifestValues wholeValues(const OrderedStringMap<V>& map) {
    ManifestValues values;
    for (const auto& [key, value] : map) {
        values.emplace_back(key, static_cast<int64_t>(std::trunc(static_cast<double>(value))));
    }
    return values;
}

ManifestValues positive(ManifestValues values) {
    ManifestValues kept;
    for (auto& entry : values) {
        if (entry.second > 0) {
            kept.push_back(std::move(entry));
        }
    }
    return kept;
}

} // namespace

ManifestRow::ManifestRow(QString label, ManifestValues values, QColor color, QWidget* parent)
    : InfoPanelSection(parent), m_label(std::move(label)), m_values(positive(std::move(values))), m_color(color) {
    rebuild();
}

void ManifestRow::build() {
    m_entryLabels.clear();
    if (showsNothing()) {
        new QHBoxLayout(this);
        // A maximum height of 0 keeps the empty row from taking room; the path for a filled row
        // lifts the limit again.
        setMaximumHeight(0);
        return;
    }
    setMaximumHeight(QWIDGETSIZE_MAX);
    const InfoPanelSizes& z = sizes();
    std::vector<QWidget*> widgets;
    for (const auto& [key, value] : m_values) {
        auto* label = new InfoPanelLabel(manifestEntryText(key, value), infoPanelFont(z.font(10)),
                                         withOpacity(m_color, 0.9), this);
        m_entryLabels.push_back(label);
        widgets.push_back(label);
    }
    layOutManifestRow(this, z, m_label, m_color, widgets, nullptr);
}

CardManifestStats::CardManifestStats(const CardStats& stats, bool /*compact*/, QWidget* parent)
    : InfoPanelSection(parent), m_atk(wholeValues(stats.manifestAtk())), m_def(wholeValues(stats.manifestDef())),
      m_eff(wholeValues(stats.effectiveness())) {
    rebuild();
}

void CardManifestStats::build() {
    m_rows.clear();
    // The parent is the box that layOutManifestStats passes in, and m_rows fills in the order of
    // its calls.
    const auto makeRow = [&](const QString& label, QColor colour, const ManifestValues& values, int,
                             QWidget* box) -> QWidget* {
        auto* row = new ManifestRow(label, values, colour, box);
        m_rows.push_back(row);
        return row;
    };
    layOutManifestStats(this, sizes(), {&m_atk, &m_def, &m_eff}, makeRow);
}

} // namespace zd
