#pragma once

#include "models/card_model.h"

#include <QColor>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zd {

// The kind of a match log entry; the match screen picks an icon per kind.
enum class ActionCategory { card, spell, summon, movement, attack, death, effect, flow, socket, victory, other };

std::string_view toString(ActionCategory value);

// One entry of the match log. Entries are never changed after they are written.
struct GameAction {
    ActionCategory category = ActionCategory::other;
    std::string message;
    // A second, smaller line.
    std::optional<std::string> details;
    // Whether the acting side is player1.
    bool isPlayer1 = true;
    // A card shown as a thumbnail beside the entry.
    CardModelPtr card;
    // Several cards shown with the entry.
    std::optional<std::vector<CardModelPtr>> cards;

    // The display colour of the entry's category.
    QColor color() const;

    bool operator==(const GameAction&) const = default;
};

// The display colour of a category (Material Design colours).
QColor actionCategoryColor(ActionCategory category);

} // namespace zd
