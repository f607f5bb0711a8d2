/*
 * Builds the coloured label for one damage type's value. The constructor joins the symbol from
 * getManifestIcon to the wording from chipText and then styles itself as attack or defence. Both
 * helpers are static and work from their arguments alone, so they can be called without a chip.
 */
#include "screens/deck_builder/widgets/card_preview/manifest_chip.h"

#include "platform/number_format.h"
#include "widgets/material_colors.h"

namespace zd::card_preview {

// The match is exact and case-sensitive: "fire" finds its row, while "Fire" or a type outside the
// table gets the fallback symbol at the end.
QString ManifestChip::getManifestIcon(const std::string& type) {
    static const struct {
        const char* type;
        const char* symbol;
    } kSymbols[] = {{"slash", "\u2694\uFE0F"}, {"stab", "\U0001F5E1\uFE0F"}, {"crush", "\U0001F528"},
                    {"fire", "\U0001F525"},    {"shock", "\u26A1"},          {"magic", "\u2728"},
                    {"psychic", "\U0001F9E0"}, {"void", "\U0001F300"},       {"poison", "\u2620\uFE0F"}};
    for (const auto& row : kSymbols) {
        if (type == row.type) {
            return QString::fromUtf8(row.symbol);
        }
    }
    return QString::fromUtf8("\u2753");
}

// Type "slash", value 2 and range 3 give "slash: 2 (Range 3)"; without a range the text stops
// after the value.
QString ManifestChip::chipText(const std::string& type, int64_t value, std::optional<int64_t> range) {
    QString text = QString::fromStdString(type) + QStringLiteral(": ") + QString::fromStdString(formatNumber(value));
    if (range) {
        text += QStringLiteral(" (Range ") + QString::fromStdString(formatNumber(*range)) + ')';
    }
    return text;
}

ManifestChip::ManifestChip(const std::string& type, int64_t value, bool attack, std::optional<int64_t> range,
                           QWidget* parent)
    : QLabel(parent) {
    using namespace MaterialColors;
    setObjectName(attack ? QStringLiteral("attackChip") : QStringLiteral("defenseChip"));
    setTextFormat(Qt::PlainText);
    // A defence chip drops the range even if the caller passes one.
    setText(getManifestIcon(type) + ' ' + chipText(type, value, attack ? range : std::nullopt));
    const QColor fill = QColor::fromRgba(attack ? red.primary() : blue.primary());
    const QColor outline = QColor::fromRgba(attack ? red.shade(700) : blue.shade(700));
    const QColor ink = QColor::fromRgba(attack ? red.shade(200) : blue.shade(200));
    // An alpha of 51 out of 255 is a 20 % fill. The single arg calls fill %1 to %3, and the last
    // call fills %4 and %5 together.
    setStyleSheet(QStringLiteral("QLabel { background: rgba(%1, %2, %3, 51); border: 1px solid %4; color: %5; "
                                 "border-radius: 10px; padding: 2px 8px; font-size: 12px; }")
                      .arg(fill.red())
                      .arg(fill.green())
                      .arg(fill.blue())
                      .arg(outline.name(), ink.name()));
}

} // namespace zd::card_preview
