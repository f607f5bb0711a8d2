/*
 * Turns one shield into a compact row of icon, value and optional marks, with a multi-line
 * tooltip. The constructor reads the shield once and keeps only pointers to the child widgets, so
 * a changed shield needs a new chip. The static helpers hold the wording and the rules for what
 * appears, and the constructor assembles the row and the tooltip from them.
 */
#include "screens/debug/widgets/info_panel/shield_chip.h"

#include "screens/debug/widgets/info_panel/effect_section_frame.h"
#include "screens/debug/widgets/info_panel/info_panel_utils.h"

namespace zd {

namespace {

// A filter list that is present but empty counts as no filter, so it brings neither the funnel nor
// the "Blocks:" line.
bool filtered(const ShieldInstance& shield) { return shield.manifestFilter && !shield.manifestFilter->empty(); }

InfoPanelBoxStyle shieldChipStyle() {
    const QColor cyan = QColor::fromRgba(kShieldPalette.base);
    return InfoPanelBoxStyle{withOpacity(cyan, 0.2), withOpacity(cyan, 0.5), 1.0, 4.0};
}

} // namespace

QString ShieldChip::typeWord(ShieldType type) {
    switch (type) {
    case ShieldType::permanent:
        return QStringLiteral("Permanent");
    case ShieldType::timed:
        return QStringLiteral("Timed");
    case ShieldType::decaying:
        return QStringLiteral("Decaying");
    }
    // Reached only by a value outside the enumerators, which is then worded as permanent; typeIcon
    // falls back the same way.
    return QStringLiteral("Permanent");
}

std::string_view ShieldChip::typeIcon(ShieldType type) {
    switch (type) {
    case ShieldType::permanent:
        return "all_inclusive";
    case ShieldType::timed:
        return "timer";
    case ShieldType::decaying:
        return "trending_down";
    }
    return "all_inclusive";
}

QString ShieldChip::durationLabel(const ShieldInstance& shield) {
    // A duration stored on a permanent shield is ignored. A timed or decaying one with 2 left
    // gives "2T", and 0 left still gives "0T".
    if (shield.type == ShieldType::permanent || !shield.remainingDuration) {
        return {};
    }
    return QString::number(*shield.remainingDuration) + QStringLiteral("T");
}

QStringList ShieldChip::tooltipLines(const ShieldInstance& shield) {
    QStringList lines;
    lines << QStringLiteral("Shield: ") + QString::number(shield.currentValue) + QStringLiteral("/") +
                 QString::number(shield.maxValue);
    lines << QStringLiteral("Type: ") + typeWord(shield.type);
    if (filtered(shield)) {
        QStringList types;
        for (const std::string& manifest : *shield.manifestFilter) {
            types << QString::fromStdString(capitalize(manifest));
        }
        lines << QStringLiteral("Blocks: ") + types.join(QStringLiteral(", "));
    }
    // A shield without a name has no source to show; an empty "Source: " line would say nothing.
    if (shield.displayName) {
        lines << QStringLiteral("Source: ") + QString::fromStdString(*shield.displayName);
    }
    return lines;
}

ShieldChip::ShieldChip(const ShieldInstance& shield, QWidget* parent)
    : InfoPanelBox(shieldChipStyle(), QBoxLayout::LeftToRight, QMarginsF(6, 3, 6, 3), parent) {
    QBoxLayout* row = content();
    m_type = new InfoPanelIcon(typeIcon(shield.type), 12, QColor::fromRgba(kShieldPalette.title), this);
    row->addWidget(m_type, 0, Qt::AlignVCenter);
    addGap(row, 4);
    m_value = new InfoPanelLabel(QString::number(shield.currentValue) + QStringLiteral("/") +
                                     QString::number(shield.maxValue),
                                 infoPanelFont(9, true), QColor::fromRgba(kShieldPalette.count), this);
    row->addWidget(m_value, 0, Qt::AlignVCenter);
    const QString duration = durationLabel(shield);
    // The gap is added together with the part it precedes, here and for the funnel, so a missing
    // part leaves no empty space and its pointer stays null.
    if (!duration.isEmpty()) {
        addGap(row, 4);
        m_duration = new InfoPanelLabel(QStringLiteral("(") + duration + QStringLiteral(")"), infoPanelFont(8),
                                        QColor::fromRgba(kShieldPalette.count), this);
        row->addWidget(m_duration, 0, Qt::AlignVCenter);
    }
    if (filtered(shield)) {
        addGap(row, 3);
        m_filter = new InfoPanelIcon("filter_alt", 10, QColor::fromRgba(kShieldFilterColor), this);
        row->addWidget(m_filter, 0, Qt::AlignVCenter);
    }
    setToolTip(tooltipLines(shield).join(QStringLiteral("\n")));
    // Fixed both ways, so that a layout keeps the chip at its size hint instead of stretching it.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

} // namespace zd
