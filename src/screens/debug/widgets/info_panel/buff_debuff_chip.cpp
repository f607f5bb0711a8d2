/*
 * Shows one effect twice over: as a compact row of icons and labels, and as a detailed tooltip.
 * The static functions turn the effect into text without needing a chip; the constructor uses
 * durationLabel for the row and tooltipLines, which calls durationLine and modifierListText, for
 * the tooltip. The effect is read only during construction, so a chip does not follow later
 * changes to it. Parts of the row that do not apply are not created, and their pointers stay null.
 */
#include "screens/debug/widgets/info_panel/buff_debuff_chip.h"

#include "screens/debug/widgets/info_panel/effect_section_frame.h"
#include "screens/debug/widgets/info_panel/info_panel_utils.h"

namespace zd {

namespace {

QString countText(const std::optional<int64_t>& n) { return n ? QString::number(*n) : QStringLiteral("?"); }

QString buffSignedNumber(int64_t value) {
    return value > 0 ? QStringLiteral("+") + QString::number(value) : QString::number(value);
}

// The fill tells buff from debuff and the border tells the category, so the two can vary
// independently.
InfoPanelBoxStyle chipStyle(const BuffDebuffInstance& effect, bool isBuff) {
    const QColor base = QColor::fromRgba(isBuff ? kBuffPalette.base : kDebuffPalette.base);
    return InfoPanelBoxStyle{withOpacity(base, 0.2), withOpacity(getCategoryColor(effect.category), 0.6), 1.0, 4.0};
}

} // namespace

// With capitalise set, speed 2 and move 0 give "+2 Speed". tooltipLines relies on the empty result
// to leave out a heading that would have nothing after it.
QString modifierListText(const StatMap& modifiers, bool capitalise) {
    QStringList parts;
    for (const auto& [key, value] : modifiers) {
        if (value == 0) {
            continue;
        }
        const std::string shown = capitalise ? capitalize(key) : key;
        parts << buffSignedNumber(value) + QStringLiteral(" ") + QString::fromStdString(shown);
    }
    return parts.join(QStringLiteral(", "));
}

// The views refer to string literals, so they stay valid for the whole run. The return after the
// switch covers values outside the enumeration.
std::string_view BuffDebuffChip::categoryIcon(BuffDebuffCategory category) {
    switch (category) {
    case BuffDebuffCategory::physical:
        return "fitness_center";
    case BuffDebuffCategory::spiritual:
        return "auto_awesome";
    case BuffDebuffCategory::magical:
        return "auto_fix_high";
    case BuffDebuffCategory::poison:
        return "science";
    case BuffDebuffCategory::disease:
        return "coronavirus";
    case BuffDebuffCategory::curse:
        return "local_fire_department";
    }
    return "help_outline";
}

std::optional<QString> BuffDebuffChip::durationLabel(const BuffDebuffInstance& effect) {
    // Must come before the dereference below. A permanent effect gets no label even if it carries
    // a count.
    if (effect.durationMode == DurationMode::permanent || !effect.remainingDuration) {
        return std::nullopt;
    }
    const int64_t n = *effect.remainingDuration;
    // With a count of 1, a battle-based effect reads "EOC" and a turn-based one "1T"; with 2 they
    // read "2B" and "2T". "EOT" and "ACT" do not show the count, yet the check above still
    // requires one to be present.
    switch (effect.durationMode) {
    case DurationMode::turnBased:
    case DurationMode::stacking:
        return QString::number(n) + QStringLiteral("T");
    case DurationMode::battleBased:
        return n == 1 ? QStringLiteral("EOC") : QString::number(n) + QStringLiteral("B");
    case DurationMode::endOfTurn:
        return QStringLiteral("EOT");
    case DurationMode::untilAction:
        return QStringLiteral("ACT");
    case DurationMode::permanent:
        break;
    }
    return std::nullopt;
}

// Unlike durationLabel, a missing count does not suppress the text: a turn-based effect without
// one reads "Duration: ? (turns)".
QString BuffDebuffChip::durationLine(const BuffDebuffInstance& effect) {
    const auto line = [&](const char* kind) {
        return QStringLiteral("Duration: ") + countText(effect.remainingDuration) + QStringLiteral(" (") +
               QString::fromLatin1(kind) + QStringLiteral(")");
    };
    switch (effect.durationMode) {
    case DurationMode::permanent:
        return QStringLiteral("Duration: Permanent");
    case DurationMode::turnBased:
        return line("turns");
    case DurationMode::battleBased:
        // An empty optional is not equal to 1, so a missing count falls through to "? (battle
        // phases)".
        if (effect.remainingDuration == 1) {
            return QStringLiteral("Duration: End of Cycle");
        }
        return line("battle phases");
    case DurationMode::endOfTurn:
        return line("end of turn");
    case DurationMode::untilAction:
        return line("until action");
    case DurationMode::stacking:
        return line("stacking");
    }
    return QStringLiteral("Duration: Permanent");
}

// The name and the duration are added unconditionally, so there are at least two lines; each of
// the others depends on its data.
QStringList BuffDebuffChip::tooltipLines(const BuffDebuffInstance& effect) {
    QStringList lines;
    lines << QString::fromStdString(effect.name);
    if (effect.description && !effect.description->empty()) {
        lines << QString::fromStdString(*effect.description);
    }
    if (effect.sourceName) {
        lines << QStringLiteral("Source: ") + QString::fromStdString(*effect.sourceName);
    }
    // Three stacks with a maximum of 5 read "Stacks: 3/5". With one stack the line is left out
    // even when a maximum is set.
    if (effect.stacks > 1) {
        QString stacks = QStringLiteral("Stacks: ") + QString::number(effect.stacks);
        if (effect.maxStacks) {
            stacks += QStringLiteral("/") + QString::number(*effect.maxStacks);
        }
        lines << stacks;
    }
    // The stored damage is per stack: 2 damage with 3 stacks reads "DOT: 6/turn".
    if (effect.dotDamage && *effect.dotDamage > 0) {
        lines << QStringLiteral("DOT: ") + QString::number(*effect.dotDamage * effect.stacks) + QStringLiteral("/turn");
    }
    // Appends straight to lines, so the order of the calls below is the order in the tooltip.
    const auto mods = [&](const char* prefix, const StatMap& map, bool capitalise) {
        const QString text = modifierListText(map, capitalise);
        if (!text.isEmpty()) {
            lines << QString::fromLatin1(prefix) + text;
        }
    };
    mods("Stats: ", effect.statModifiers, true);
    mods("ATK Mods: ", effect.manifestAtkModifiers, false);
    mods("DEF Mods: ", effect.manifestDefModifiers, false);
    lines << durationLine(effect);
    return lines;
}

BuffDebuffChip::BuffDebuffChip(const BuffDebuffInstance& effect, bool isBuff, QWidget* parent)
    : InfoPanelBox(chipStyle(effect, isBuff), QBoxLayout::LeftToRight, QMarginsF(6, 3, 6, 3), parent),
      m_isBuff(isBuff) {
    const EffectSectionPalette& palette = isBuff ? kBuffPalette : kDebuffPalette;
    QBoxLayout* row = content();
    m_category = new InfoPanelIcon(categoryIcon(effect.category), 12, getCategoryColor(effect.category), this);
    row->addWidget(m_category, 0, Qt::AlignVCenter);
    addGap(row, 4);
    m_name = new InfoPanelLabel(QString::fromStdString(effect.name), infoPanelFont(9, true),
                                QColor::fromRgba(palette.name), this);
    row->addWidget(m_name, 0, Qt::AlignVCenter);
    // Each optional part adds its own gap in front, so a part that is left out leaves no blank
    // space in the row.
    if (effect.stacks > 1) {
        addGap(row, 4);
        auto* badge =
            new InfoPanelBox(InfoPanelBoxStyle{withOpacity(QColor::fromRgba(palette.base), 0.4), Qt::transparent, 0, 3},
                             QBoxLayout::LeftToRight, QMarginsF(3, 0, 3, 0), this);
        // The label belongs to the badge box rather than to the chip, because it is laid out
        // inside that box.
        m_badge = new InfoPanelLabel(QStringLiteral("x") + QString::number(effect.stacks), infoPanelFont(8, true),
                                     QColor::fromRgba(palette.badge), badge);
        badge->content()->addWidget(m_badge);
        row->addWidget(badge, 0, Qt::AlignVCenter);
    }
    if (const auto label = durationLabel(effect)) {
        addGap(row, 4);
        m_duration = new InfoPanelLabel(QStringLiteral("(") + *label + QStringLiteral(")"), infoPanelFont(8),
                                        QColor::fromRgba(palette.label), this);
        row->addWidget(m_duration, 0, Qt::AlignVCenter);
    }
    // The category icon of a curse is also a flame, so a curse that deals damage over time shows
    // two: the larger one in front in the category colour, this one at the end.
    if (effect.dotDamage && *effect.dotDamage > 0) {
        addGap(row, 3);
        m_dot = new InfoPanelIcon("local_fire_department", 10, QColor::fromRgba(kDotMarkColor), this);
        row->addWidget(m_dot, 0, Qt::AlignVCenter);
    }
    setToolTip(tooltipLines(effect).join(QStringLiteral("\n")));
    // Keeps the chip at its size hint, so a row can neither stretch nor squeeze it.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

} // namespace zd
