/*
 * Turns damage-type maps into labelled rows of values, coloured by how they stand against the
 * card's base. UnitManifestStats copies the unit's and the card's maps into lists at construction;
 * its build() passes them to layOutManifestStats, which calls back for one row per list that is
 * not empty. A row filters and compares its values once, in its constructor, and its build() makes
 * widgets from the stored entries, so neither class needs the unit again.
 */
#include "screens/debug/widgets/info_panel/unit_manifest_stats.h"

#include "game/core/models/unit_on_board.h"
#include "screens/debug/widgets/info_panel/info_panel_parts.h"
#include "screens/debug/widgets/info_panel/info_panel_utils.h"
#include "widgets/flow_layout.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace zd {

namespace {

constexpr QRgb kAtk = 0xFFFF9800;
constexpr QRgb kDef = 0xFF2196F3;
constexpr QRgb kEff = 0xFF00BCD4;

ManifestValues valuesOf(const StatMap& map) {
    ManifestValues values;
    for (const auto& [key, value] : map) {
        values.emplace_back(key, value);
    }
    return values;
}

// Truncation goes toward zero: 1.5 becomes 1 and 0.5 becomes 0. A base cut to 0 then compares just
// like a missing one.
template <typename V> ManifestValues wholeValuesOf(const OrderedStringMap<V>& map) {
    ManifestValues values;
    for (const auto& [key, value] : map) {
        // Effectiveness may carry a fraction; the panel shows whole numbers.
        values.emplace_back(key, static_cast<int64_t>(std::trunc(static_cast<double>(value))));
    }
    return values;
}

} // namespace

// With current fire 3, ice 0 and base fire 2, ice 1, the result is one entry: fire, 3, compared
// with 2. Ice is dropped before any comparison, so a value that has sunk to 0 disappears from the
// row and is not shown as lowered.
std::vector<ManifestRowEntry> manifestRowEntries(const ManifestValues& current,
                                                 const std::optional<ManifestValues>& base) {
    std::vector<ManifestRowEntry> entries;
    for (const auto& [key, value] : current) {
        if (value <= 0) {
            continue;
        }
        int64_t baseValue = 0;
        if (base) {
            // The base is a list, not a map, so the key is searched for in order and its first
            // match counts.
            for (const auto& [baseKey, v] : *base) {
                if (baseKey == key) {
                    baseValue = v;
                    break;
                }
            }
        }
        entries.push_back({key, value, statModification(value, baseValue)});
    }
    return entries;
}

QString manifestEntryText(const std::string& key, int64_t value) {
    return QString::fromStdString(capitalize(key)) + QStringLiteral(": ") + QString::number(value);
}

// The row must not have a layout yet, since a widget takes only one. The entries end up as
// children of the inner run widget, which then owns them.
void layOutManifestRow(QWidget* row, const InfoPanelSizes& z, const QString& label, QColor color,
                       const std::vector<QWidget*>& entries, InfoPanelLabel** labelText) {
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* labelBox = new InfoPanelBox(InfoPanelBoxStyle{withOpacity(color, 0.3), Qt::transparent, 0.0, z.size(4)},
                                      QBoxLayout::LeftToRight,
                                      QMarginsF(z.padding(4), z.padding(2), z.padding(4), z.padding(2)), row);
    // At a small scale the width could round to 0, so it is held to at least one pixel.
    labelBox->setFixedWidth(std::max(1, z.sizePx(32)));
    auto* text = new InfoPanelLabel(label, infoPanelFont(z.font(9), true), color, labelBox);
    text->setAlignment(Qt::AlignCenter);
    labelBox->content()->addWidget(text, 1);
    layout->addWidget(labelBox, 0, Qt::AlignTop);
    addGap(layout, z.paddingPx(6));
    auto* run = new QWidget(row);
    auto* flow = new FlowLayout(run, z.paddingPx(6), z.paddingPx(2));
    for (QWidget* entry : entries) {
        // Entries arrive with another parent; moving them makes their positions relative to the
        // run and ties their lifetime to it.
        entry->setParent(run);
        flow->addWidget(entry);
    }
    // The stretch of 1 gives the run all the width the fixed label box leaves, and that width
    // decides where the entries wrap.
    layout->addWidget(run, 1, Qt::AlignTop);
    // A caller that has no use for the label's pointer may pass null.
    if (labelText) {
        *labelText = text;
    }
}

ManifestRowWithModifiers::ManifestRowWithModifiers(QString label, ManifestValues current, QColor color,
                                                   std::optional<ManifestValues> base, QWidget* parent)
    : InfoPanelSection(parent), m_label(std::move(label)), m_color(color),
      m_entries(manifestRowEntries(current, base)) {
    // Called from this body and not left to the base constructor, during which a virtual call
    // would not reach this class's build(). The entries must be ready by now.
    rebuild();
}

void ManifestRowWithModifiers::build() {
    // Pointers from an earlier build are dropped first, so that the accessors describe only the
    // widgets made below.
    m_labelText = nullptr;
    m_entryLabels.clear();
    m_entryArrows.clear();
    if (m_entries.empty()) {
        // The empty layout and the height cap of 0 let the row collapse while it stays a valid
        // widget in its parent's layout.
        new QHBoxLayout(this);
        setMaximumHeight(0);
        return;
    }
    setMaximumHeight(QWIDGETSIZE_MAX);
    const InfoPanelSizes& z = sizes();
    std::vector<QWidget*> widgets;
    for (const ManifestRowEntry& entry : m_entries) {
        const QColor colour = statModificationColor(entry.standing, withOpacity(m_color, 0.9));
        auto* item = new QWidget(this);
        auto* line = new QHBoxLayout(item);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(0);
        InfoPanelIcon* arrow = nullptr;
        // An entry whose standing has no arrow name leaves the pointer null.
        if (const auto name = statModificationArrow(entry.standing)) {
            arrow = new InfoPanelIcon(*name, z.icon(8), colour, item);
            line->addWidget(arrow, 0, Qt::AlignVCenter);
        }
        auto* text =
            new InfoPanelLabel(manifestEntryText(entry.key, entry.value), infoPanelFont(z.font(10)), colour, item);
        line->addWidget(text, 0, Qt::AlignVCenter);
        m_entryLabels.push_back(text);
        // The null is stored as well, which keeps both lists in step: index i names the same entry
        // in m_entryLabels, m_entryArrows and m_entries.
        m_entryArrows.push_back(arrow);
        widgets.push_back(item);
    }
    layOutManifestRow(this, z, m_label, m_color, widgets, &m_labelText);
}

UnitManifestStats::UnitManifestStats(const UnitOnBoard& unit, std::optional<CardStats> stats, QWidget* parent)
    : InfoPanelSection(parent), m_atk(valuesOf(unit.effectiveManifestAtk())),
      m_def(valuesOf(unit.effectiveManifestDef())), m_eff(valuesOf(unit.effectiveEffectiveness())) {
    // Without card stats the three bases stay unset, and each value is then compared with 0.
    if (stats) {
        m_baseAtk = wholeValuesOf(stats->manifestAtk());
        m_baseDef = wholeValuesOf(stats->manifestDef());
        m_baseEff = wholeValuesOf(stats->effectiveness());
    }
    rebuild();
}

void UnitManifestStats::build() {
    m_rows.clear();
    // The order must match the values passed to layOutManifestStats below, because the index it
    // hands back picks the base: 1 means DEF in both arrays.
    const std::array<const std::optional<ManifestValues>*, 3> bases{&m_baseAtk, &m_baseDef, &m_baseEff};
    // Capturing locals by reference holds because layOutManifestStats calls this before it returns
    // and does not keep it.
    const auto makeRow = [&](const QString& label, QColor colour, const ManifestValues& values, int index,
                             QWidget* box) -> QWidget* {
        auto* row = new ManifestRowWithModifiers(label, values, colour, *bases[static_cast<std::size_t>(index)], box);
        m_rows.push_back(row);
        return row;
    };
    layOutManifestStats(this, sizes(), {&m_atk, &m_def, &m_eff}, makeRow);
}

std::vector<QWidget*> layOutManifestStats(QWidget* section, const InfoPanelSizes& z,
                                          const std::array<const ManifestValues*, 3>& values,
                                          const ManifestRowMaker& makeRow) {
    std::vector<QWidget*> rows;
    auto* outer = new QVBoxLayout(section);
    outer->setContentsMargins(0, 0, 0, 0);
    // What counts is whether a list has entries, not whether they are above 0. A map holding only
    // fire 0 still gets the dark box, with a row of no height inside.
    if (std::all_of(values.begin(), values.end(), [](const ManifestValues* v) { return v->empty(); })) {
        section->setMaximumHeight(0);
        return rows;
    }
    // The top margin is set only once there is something to show, so an empty section adds no
    // space.
    outer->setContentsMargins(0, z.paddingPx(8), 0, 0);
    const double inset = z.padding(8);
    auto* box = new InfoPanelBox(InfoPanelBoxStyle{withOpacity(Qt::black, 0.26), Qt::transparent, 0.0, z.size(6)},
                                 QBoxLayout::TopToBottom, QMarginsF(inset, inset, inset, inset), section);
    outer->addWidget(box);
    static constexpr std::array<const char*, 3> kLabels{"ATK", "DEF", "EFF"};
    static constexpr std::array<QRgb, 3> kColours{kAtk, kDef, kEff};
    for (std::size_t index = 0; index < values.size(); ++index) {
        if (values[index]->empty()) {
            continue;
        }
        // The gap goes above a row that follows another one. If ATK is empty, DEF comes first and
        // gets none.
        if (!rows.empty()) {
            // The gap stays even when the row before showed nothing.
            addGap(box->content(), z.paddingPx(4));
        }
        // The index is the place among the three values, not among the rows made: with ATK empty,
        // DEF still passes 1.
        QWidget* row = makeRow(QString::fromLatin1(kLabels[index]), QColor::fromRgba(kColours[index]), *values[index],
                               static_cast<int>(index), box);
        box->content()->addWidget(row);
        rows.push_back(row);
    }
    return rows;
}

} // namespace zd
