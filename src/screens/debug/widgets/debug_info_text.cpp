/*
 * Turns the match's selection state into the plain text that the developer block shows: a one-line
 * hand and deck count, and a multi-line description of what the pointer rests on. buildDebugInfo
 * chooses the subject and joins the blocks made by debugCardText, debugTileText and unitText, so
 * line breaks between blocks are part of how those helpers fit together. Nothing is stored between
 * calls; each call reads the state it is given. What the viewer may not know is filtered while the
 * text is built, with an absent viewer meaning that everything is shown.
 */
#include "screens/debug/widgets/debug_info_text.h"

#include "game/core/models/player_state.h"
#include "game/engine/game_manager.h"
#include "game/game_state.h"
#include "platform/number_format.h"
#include "screens/debug/debug_gameplay_state.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zd {

namespace {

constexpr std::string_view kNull = "null";

// The overload is picked by the argument's exact type. A plain int or a size_t converts equally
// well to int64_t and to bool, so such a call would be ambiguous and the caller must cast first.
std::string plain(int64_t value) { return formatNumber(value); }
std::string plain(bool value) { return value ? "true" : "false"; }
std::string plain(const std::optional<int64_t>& value) { return value ? formatNumber(*value) : std::string(kNull); }

// A JSON condition as written: a text without its quotes, anything else in its JSON form.
std::string plain(const OptionalJson& value) {
    // The empty case must come first, since the lines below look inside the value. A JSON text foo
    // comes out as foo without quotes, the number 3 as 3, and an object in its JSON notation.
    if (!value) {
        return std::string(kNull);
    }
    if (value->is_string()) {
        return value->get<std::string>();
    }
    return value->dump();
}

// The separator depends on whether any text has been gathered yet, not on the index: "a" and "b"
// give "a, b", an empty list gives an empty text, and empty parts at the front add no comma.
std::string joined(const std::vector<std::string>& parts) {
    std::string text;
    for (const std::string& part : parts) {
        if (!text.empty()) {
            text += ", ";
        }
        text += part;
    }
    return text;
}

// Spectator mode is tested first, so a humanPlayer value still set in a watched match does not
// turn a side into "You".
std::string sideName(const DebugGameplayState& state, Player side) {
    return !state.isSpectatorMode && state.humanPlayer == side ? "You" : "AI";
}

// Appended straight after debugTileText, whose last line has no line break; the two leading breaks
// end that line and leave a blank one. The card and the owner may both be absent and then read
// "null" and "neutral".
std::string unitText(const UnitOnBoard& unit) {
    std::string text = "\n\n=== UNIT ===\n";
    text += "Name: " + (unit.card ? unit.card->name : std::string(kNull)) + "\n";
    text += "ID: " + unit.instanceId + "\n";
    text += "Owner: " + (unit.owner ? std::string(toString(*unit.owner)) : std::string("neutral")) + "\n";
    text += "Category: " + std::string(toString(unit.category)) + "\n";
    text += "Z-Index: " + plain(unit.zIndex) + "\n";
    text += "HP: " + plain(unit.currentHp) + "/" + plain(unit.maxHp()) + "\n";
    text += "ATK: " + plain(unit.atk) + " | DEF: " + plain(unit.def) + "\n";
    text += "Speed: " + plain(unit.speed) + " | Move: " + plain(unit.move) + "\n";
    text += "Vision: " + plain(unit.visionRange) + "\n";
    text += "HasMoved: " + plain(unit.hasMoved) + " | HasAttacked: " + plain(unit.hasAttacked) + "\n";
    text += "Tapped: " + plain(unit.isTapped) + "\n";
    text += "BlocksMove: " + plain(unit.blocksMovement) + " | BlocksVision: " + plain(unit.blocksVision) + "\n";
    text += "Status: " + (unit.statusEffects.empty() ? std::string("none") : joined(unit.statusEffects));
    return text;
}

} // namespace

std::string buildPlayerStatsText(const DebugGameplayState& state) {
    const GameState* game = state.gameManager.gameState.get();
    // Before a game exists there is nothing to count, and the result is an empty text rather than
    // zeros.
    if (!game) {
        return {};
    }
    const auto side = [&](const PlayerState& player) {
        // The casts choose the int64_t overload of plain; a bare size() would not compile.
        return sideName(state, player.player) + ": " + plain(static_cast<int64_t>(player.hand.size())) + "h " +
               plain(static_cast<int64_t>(player.deck.size())) + "d";
    };
    return side(game->player1) + " | " + side(game->player2);
}

// The blocks for stats, description, effects and flavor each appear only when the card has them.
// Each block brings its own leading line breaks, so moving one changes the spacing around its
// neighbours.
std::string debugCardText(const CardModel& card) {
    std::string text = "=== CARD ===\n";
    text += "Name: " + card.name + "\n";
    text += "ID: " + card.id + "\n";
    text += "Cost: " + plain(card.cost) + "\n";
    text += "Karma: " + card.karma + "\n";
    text += "Type: " + card.type + (card.subtype ? " (" + *card.subtype + ")" : std::string()) + "\n";
    text += "Rarity: " + card.rarity + "\n";
    if (card.stats) {
        const CardStats& stats = *card.stats;
        text += "\n=== STATS ===\n";
        text += "HP: " + plain(stats.hp) + "\n";
        text += "ATK: " + plain(stats.atk) + "\n";
        text += "DEF: " + plain(stats.def) + "\n";
        text += "Speed: " + plain(stats.speed) + "\n";
        text += "Move: " + plain(stats.move) + "\n";
    }
    if (!card.description.empty()) {
        text += "\n=== DESCRIPTION ===\n" + card.description;
    }
    if (!card.effects.empty()) {
        text += "\n\n=== EFFECTS ===\n";
        int64_t number = 1;
        for (const CardEffect& effect : card.effects) {
            text += plain(number++) + ". " + effect.description + "\n";
            text += "   Trigger: " + effect.trigger + "\n";
            // The whole line is left out for an effect without a condition, so "null" does not
            // appear here.
            if (effect.condition) {
                text += "   Condition: " + plain(effect.condition) + "\n";
            }
        }
    }
    if (card.flavor_text && !card.flavor_text->empty()) {
        text += "\n=== FLAVOR ===\n" + *card.flavor_text;
    }
    return text;
}

// Without a tile at the position the text is still complete: type and effects read "null" and
// traps "none". An absent viewer sees all traps.
std::string debugTileText(const GameState& game, const Position& position, std::optional<Player> viewer) {
    const Tile* tile = game.getTile(position);
    std::string text = "=== TILE ===\n";
    text += "Position: (" + formatNumber(position.row) + ", " + formatNumber(position.col) + ")\n";
    text += "Type: " + (tile ? std::string(toString(tile->type)) : std::string(kNull)) + "\n";
    text += "Highlighted: false\n";
    if (!tile) {
        text += "Effects: " + std::string(kNull) + "\n";
    } else {
        text += "Effects: " + (tile->effects.empty() ? std::string("none") : joined(tile->effects)) + "\n";
    }
    // Visible traps are gathered before anything is written, so a tile whose traps are all
    // withheld reads "none", just like one without traps, and the text does not give them away.
    std::vector<std::string> traps;
    if (tile) {
        for (const TileTrap& trap : tile->traps) {
            // A hidden trap of a foe stays hidden here as everywhere else on the screen.
            if (!viewer || trap.isRevealed || game.areAllied(trap.owner, viewer)) {
                traps.push_back(trap.cardName + " (" + std::string(toString(trap.owner)) + ")");
            }
        }
    }
    text += "Traps: " + (traps.empty() ? std::string("none") : joined(traps));
    return text;
}

std::string buildDebugInfo(const DebugGameplayState& state) {
    if (CardModelPtr card = state.hoveredCard()) {
        return debugCardText(*card);
    }
    const GameState* game = state.gameManager.gameState.get();
    if (!state.hoveredPosition || !game) {
        return "Hover over a tile or card";
    }
    // The same viewer decides on the traps and on the unit, so both parts of the text follow one
    // side's knowledge.
    const std::optional<Player> viewer = state.visionPlayer();
    std::string text = debugTileText(*game, *state.hoveredPosition, viewer);
    // Two checks are needed: the cell may have no entry, and an entry may hold a null pointer.
    if (const UnitOnBoardPtr* unit = game->unitsByCell.get(*state.hoveredPosition); unit && *unit) {
        // The test for an absent viewer must stay first, because the second half dereferences it.
        // Any state other than "visible" drops the whole unit block without a hint that something
        // stands there.
        if (!viewer || game->getUnitVisibilityState(**unit, *viewer) == "visible") {
            text += unitText(**unit);
        }
    }
    return text;
}

} // namespace zd
