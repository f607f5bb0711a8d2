#pragma once

// What the hand card and viewed card inspectors share: the suit they show for a card, the
// gaps between their sections, and the block of statistics of a unit card.

#include "models/card_model.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QWidget;

namespace zd {

class InfoPanelScrollable;

// The suit shown for a card: a unit card's stats' suit (none without stats); any other card's
// own suit, else its stats' suit.
std::optional<std::string> cardPanelSuit(const CardModel& card);
// The symbol beside it: for a unit card the symbol of its stats' suit ("?" for a word outside
// the four, none without stats); for any other card CardModel::suitSymbol.
std::optional<std::string> cardPanelSuitSymbol(const CardModel& card);

// The object name every gap between a panel's sections carries.
inline constexpr std::string_view kCardPanelGap = "gap";

// Appends a fixed gap of that many pixels to the panel's column.
void addCardPanelGap(InfoPanelScrollable* frame, int pixels);
// Appends a section made with the column as its parent, under that object name.
void addCardPanelSection(InfoPanelScrollable* frame, QWidget* section, const char* name);
// The object names of the sections that take room, in order, gaps left out.
std::vector<std::string> cardPanelSectionNames(const InfoPanelScrollable* frame);

// The scrolling frame an inspector's sections stand in, filling the inspector.
InfoPanelScrollable* addCardPanelFrame(QWidget* inspector);

// The card's head: its portrait in the karma's colour, a gap, its name with its cost and its
// type.
void addCardPanelHead(InfoPanelScrollable* frame, const CardModel& card);
// The karma and suit row, then the unit subtypes (after a gap) when the card has any, and the
// socket badge.
void addCardPanelKindRows(InfoPanelScrollable* frame, const CardModel& card);
// For a unit card with stats: a gap and its level, then a gap and its zodiac sign for a hero that
// has one.
void addCardPanelLevelRows(InfoPanelScrollable* frame, const CardModel& card);

// The statistics of a unit card that has stats: the core row (hit points, speed and move, 0
// when unset, and vision, 5 when unset), the terrain notes, night vision, the damage-type
// rows and, when it has basic attacks, a gap and its attack list.
void addCardUnitBlock(InfoPanelScrollable* frame, const CardModel& card);

} // namespace zd
