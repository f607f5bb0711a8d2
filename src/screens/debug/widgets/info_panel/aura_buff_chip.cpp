/*
 * Derives a short label and a tooltip from one aura effect and sets them out behind an arrow.
 * labelFor tries three sources in turn: the modifiers that are not 0, an amount read from the
 * description, and finally the name. Both texts are made once in the constructor, and the effect
 * itself is not kept. isBuff chooses the arrow but not the colour, which is the same for buffs and
 * debuffs.
 */
#include "screens/debug/widgets/info_panel/aura_buff_chip.h"

#include "screens/debug/widgets/info_panel/aura_chip.h"
#include "screens/debug/widgets/info_panel/effect_section_frame.h"
#include "screens/debug/widgets/info_panel/info_panel_utils.h"

#include <QRegularExpression>
#include <QStringList>

namespace zd {

namespace {

// Negative numbers bring their own minus sign, so only positive ones need a sign added.
QString auraSignedNumber(int64_t value) {
    return value > 0 ? QStringLiteral("+") + QString::number(value) : QString::number(value);
}

// Appends to parts in the map's order: key "fire" with value 2 and suffix " ATK" adds "+2 Fire
// ATK". The suffix carries its own leading blank, so an empty one leaves no trailing blank.
void collect(QStringList& parts, const StatMap& map, const char* suffix) {
    for (const auto& [key, value] : map) {
        if (value != 0) {
            parts << auraSignedNumber(value) + QStringLiteral(" ") + QString::fromStdString(capitalize(key)) +
                         QString::fromLatin1(suffix);
        }
    }
}

// The digits of the first match of the pattern's one group; none without a match.
std::optional<QString> firstAmount(const QString& text, const QRegularExpression& pattern) {
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    return match.captured(1);
}

} // namespace

QString AuraBuffChip::labelFor(const BuffDebuffInstance& effect) {
    QStringList parts;
    collect(parts, effect.manifestAtkModifiers, " ATK");
    collect(parts, effect.manifestDefModifiers, " DEF");
    collect(parts, effect.statModifiers, "");
    // A single modifier other than 0 is enough to keep the description from being read.
    if (!parts.isEmpty()) {
        return parts.join(QStringLiteral(", "));
    }
    const QString name = QString::fromStdString(effect.name);
    if (!effect.description) {
        return name;
    }
    const QString description = QString::fromStdString(*effect.description);
    // "+2 HP per turn" becomes "+2 HP/turn". If the digits are not directly between "+" and " HP",
    // the name is returned and the damage test below is not tried.
    if (description.startsWith(QLatin1Char('+')) && description.contains(QStringLiteral("HP per turn"))) {
        static const QRegularExpression heal(QStringLiteral("\\+(\\d+) HP"));
        const auto amount = firstAmount(description, heal);
        return amount ? QStringLiteral("+") + *amount + QStringLiteral(" HP/turn") : name;
    }
    // "-1 damage taken" becomes "-1 DMG taken", while "-10% damage taken" falls back to the name
    // because the percent sign breaks the pattern.
    if (description.contains(QStringLiteral("damage taken"))) {
        static const QRegularExpression reduction(QStringLiteral("-(\\d+) damage"));
        const auto amount = firstAmount(description, reduction);
        return amount ? QStringLiteral("-") + *amount + QStringLiteral(" DMG taken") : name;
    }
    return name;
}

QString AuraBuffChip::tooltipFor(const BuffDebuffInstance& effect) {
    QString text = QString::fromStdString(effect.name) + QStringLiteral("\n");
    if (effect.sourceName) {
        text += QStringLiteral("From: ") + QString::fromStdString(*effect.sourceName);
    }
    return text;
}

AuraBuffChip::AuraBuffChip(const BuffDebuffInstance& effect, bool isBuff, QWidget* parent)
    : InfoPanelBox(auraChipStyle(), QBoxLayout::LeftToRight, QMarginsF(6, 3, 6, 3), parent), m_isBuff(isBuff) {
    const QColor colour = QColor::fromRgba(kAuraPalette.name);
    m_arrow = new InfoPanelIcon(isBuff ? "arrow_upward" : "arrow_downward", 10, colour, this);
    content()->addWidget(m_arrow, 0, Qt::AlignVCenter);
    addGap(content(), 3);
    m_label = new InfoPanelLabel(labelFor(effect), infoPanelFont(9, true), colour, this, true);
    // Only the label stretches, so it takes up changes in width while the arrow and the gap keep
    // theirs.
    content()->addWidget(m_label, 1, Qt::AlignVCenter);
    setToolTip(tooltipFor(effect));
    // Maximum makes the size hint an upper limit: the chip does not grow past its text but can
    // shrink in a narrow row.
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
}

} // namespace zd
