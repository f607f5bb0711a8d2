/*
 * Compares a value with its base and maps the outcome to a colour and an arrow icon. The functions
 * keep no state: a caller takes the standing from the first and passes it to the other two.
 */
#include "screens/debug/widgets/info_panel/stat_modification.h"

namespace zd {

namespace {
constexpr QRgb kBuffed = 0xFF81C784;
constexpr QRgb kDebuffed = 0xFFE57373;
} // namespace

StatModification statModification(std::optional<int64_t> current, std::optional<int64_t> base, bool skipComparison) {
    // Without both values there is nothing to compare, so 5 against no base is none, while 5
    // against 3 is buffed.
    if (!current || !base || skipComparison) {
        return StatModification::none;
    }
    if (*current > *base) {
        return StatModification::buffed;
    }
    if (*current < *base) {
        return StatModification::debuffed;
    }
    return StatModification::none;
}

QColor statModificationColor(StatModification standing, QColor unchanged) {
    switch (standing) {
    case StatModification::buffed:
        return QColor::fromRgba(kBuffed);
    case StatModification::debuffed:
        return QColor::fromRgba(kDebuffed);
    case StatModification::none:
        break;
    }
    return unchanged;
}

std::optional<std::string_view> statModificationArrow(StatModification standing) {
    switch (standing) {
    case StatModification::buffed:
        return "arrow_upward";
    case StatModification::debuffed:
        return "arrow_downward";
    case StatModification::none:
        break;
    }
    return std::nullopt;
}

} // namespace zd
