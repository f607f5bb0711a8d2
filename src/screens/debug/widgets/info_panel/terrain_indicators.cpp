/*
 * Shows up to two icon-and-text notes about a card's terrain limits. The constructor reduces the
 * card's stats to two flags and build draws from those alone, so the stats need not outlive the
 * constructor. With neither flag set the section collapses to no height.
 */
#include "screens/debug/widgets/info_panel/terrain_indicators.h"

#include "screens/debug/widgets/info_panel/info_panel_parts.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace zd {

namespace {
constexpr QRgb kWaterMovement = 0xFF4DD0E1;
constexpr QRgb kWaterPlacement = 0xFF64B5F6;
} // namespace

TerrainIndicators::TerrainIndicators(const CardStats& stats, QWidget* parent)
    : InfoPanelSection(parent), m_movement(stats.hasWaterMovement()), m_placement(stats.hasPlacementTerrain()) {
    rebuild();
}

void TerrainIndicators::build() {
    // Reset before the early return, so the accessors give null for a note that this build does
    // not add.
    m_movementLabel = nullptr;
    m_placementLabel = nullptr;
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    if (showsNothing()) {
        setMaximumHeight(0);
        return;
    }
    const InfoPanelSizes& z = sizes();
    column->setContentsMargins(0, z.paddingPx(4), 0, 0);
    const auto note = [&](const char* icon, const char* text, QRgb rgb, bool wrap) {
        const QColor colour = QColor::fromRgba(rgb);
        auto* line = new QHBoxLayout;
        line->setSpacing(0);
        // Top alignment keeps the icon beside the first line when the text wraps.
        line->addWidget(new InfoPanelIcon(icon, z.size(12), colour, this), 0, Qt::AlignTop);
        addGap(line, z.paddingPx(4));
        auto* label =
            new InfoPanelLabel(QString::fromLatin1(text), infoPanelFont(z.font(10), false, true), colour, this);
        label->setWordWrap(wrap);
        line->addWidget(label, 1, Qt::AlignVCenter);
        column->addLayout(line);
        return label;
    };
    if (m_movement) {
        m_movementLabel = note("water", "Water Movement Only", kWaterMovement, false);
    }
    if (m_placement) {
        if (m_movement) {
            // Half the scaled padding, rounded to the nearest pixel: a padding of 5 gives 2.5 +
            // 0.5, so 3.
            addGap(column, static_cast<int>(z.padding(4) / 2.0 + 0.5));
        }
        m_placementLabel = note("anchor", "Must be placed on water (requires builder)", kWaterPlacement, true);
    }
}

} // namespace zd
