#pragma once

// The listing both unit inspectors share: portrait, name header, karma and suit, subtypes,
// level, zodiac sign, statistics, attacks, what acts on the unit, item slots and the card's
// text, each part switched on or off by the inspector.

#include "game/core/models/unit_on_board.h"

#include <QColor>
#include <QString>

#include <optional>
#include <string>
#include <vector>

namespace zd {

class InfoPanelScrollable;

// The damage types the attack list shows: the unit's basic-attack types when it has any; else
// the keys, in map order, of its effective damage-type ATK whose value is above 0.
std::vector<std::string> getEffectiveAttackManifests(const UnitOnBoard& unit);

// The damage types a card alone attacks with: its basic-attack types, else the types of its
// ATK map above 0. Empty for a card without stats.
std::vector<std::string> cardAttackManifests(const CardModel& card);

// "♦", "♣", "♠", "♥" for the four suits, "?" for another word, none without a suit.
std::optional<std::string> unitSuitSymbol(const std::optional<std::string>& suit);

// How one inspector lists its unit.
struct UnitPanelContent {
    // Whose values fill the panel.
    const UnitOnBoard* unit = nullptr;
    // The live unit's team colour.
    QColor teamColor;
    QString subtitle;
    QColor subtitleColor;
    bool subtitleItalic = false;
    // The level section and the item slots.
    bool showLevelAndItems = true;
    // Live values withheld: the card's own values and "?" stand in for them.
    bool cardValuesOnly = false;
    // Statuses, shields, aura effects, buffs and debuffs.
    bool showEffects = true;
};

// Appends the listing to the inspector's column.
void addUnitPanelContent(InfoPanelScrollable* frame, const UnitPanelContent& content);

} // namespace zd
