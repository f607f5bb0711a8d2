#include "screens/debug/widgets/info_panel/card_manifest_stats.h"

#include "screens/debug/widgets/info_panel/info_panel_parts.h"
#include "screens/debug/widgets/info_panel/info_panel_utils.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include <cmath>
#include <utility>

namespace zd {

namespace {

constexpr QRgb kAtk = 0xFFFF9800;
constexpr QRgb kDef = 0xFF2196F3;
constexpr QRgb kEff = 0xFF00BCD4;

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
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    if (showsNothing()) {
        setMaximumHeight(0);
        return;
    }
    const InfoPanelSizes& z = sizes();
    outer->setContentsMargins(0, z.paddingPx(8), 0, 0);
    const double inset = z.padding(8);
    auto* box = new InfoPanelBox(InfoPanelBoxStyle{withOpacity(Qt::black, 0.26), Qt::transparent, 0.0, z.size(6)},
                                 QBoxLayout::TopToBottom, QMarginsF(inset, inset, inset, inset), this);
    outer->addWidget(box);
    const auto addRow = [&](const char* label, const ManifestValues& values, QRgb colour) {
        if (values.empty()) {
            return;
        }
        if (!m_rows.empty()) {
            addGap(box->content(), z.paddingPx(4));
        }
        auto* row = new ManifestRow(QString::fromLatin1(label), values, QColor::fromRgba(colour), box);
        box->content()->addWidget(row);
        m_rows.push_back(row);
    };
    addRow("ATK", m_atk, kAtk);
    addRow("DEF", m_def, kDef);
    addRow("EFF", m_eff, kEff);
}

} // namespace zd
