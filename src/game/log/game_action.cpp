/*
 * Maps an action's category to a display name and a colour for the game log. Both are plain
 * switches without state, and a GameAction asks for its colour through the same mapping.
 */
#include "game/log/game_action.h"

namespace zd {

// Returns views of string literals, so callers may keep them without copying.
std::string_view toString(ActionCategory value) {
    switch (value) {
    case ActionCategory::card:
        return "card";
    case ActionCategory::spell:
        return "spell";
    case ActionCategory::summon:
        return "summon";
    case ActionCategory::movement:
        return "movement";
    case ActionCategory::attack:
        return "attack";
    case ActionCategory::death:
        return "death";
    case ActionCategory::effect:
        return "effect";
    case ActionCategory::flow:
        return "flow";
    case ActionCategory::socket:
        return "socket";
    case ActionCategory::victory:
        return "victory";
    case ActionCategory::other:
        return "other";
    }
    // Only a value outside the enumerators gets here, and it is named like the category other.
    return "other";
}

QColor actionCategoryColor(ActionCategory category) {
    switch (category) {
    case ActionCategory::card:
        return QColor(0x21, 0x96, 0xF3); // blue
    case ActionCategory::spell:
        return QColor(0x9C, 0x27, 0xB0); // purple
    case ActionCategory::summon:
        return QColor(0x4C, 0xAF, 0x50); // green
    case ActionCategory::movement:
        return QColor(0x00, 0xBC, 0xD4); // cyan
    case ActionCategory::attack:
        return QColor(0xF4, 0x43, 0x36); // red
    case ActionCategory::death:
        return QColor(0xB7, 0x1C, 0x1C); // red shade 900
    case ActionCategory::effect:
        return QColor(0x3F, 0x51, 0xB5); // indigo
    case ActionCategory::flow:
        return QColor(0x00, 0x96, 0x88); // teal
    case ActionCategory::socket:
        return QColor(0xFF, 0xC1, 0x07); // amber
    case ActionCategory::victory:
        return QColor(0xFF, 0xEB, 0x3B); // yellow
    // Leaves the switch for the shared grey below, which also covers a value outside the
    // enumerators.
    case ActionCategory::other:
        break;
    }
    return QColor(0x9E, 0x9E, 0x9E); // grey
}

// Derived from category on each call, so the colour follows the category with nothing to keep in
// step.
QColor GameAction::color() const { return actionCategoryColor(category); }

} // namespace zd
