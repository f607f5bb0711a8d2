/*
 * Writes the state of a match as lines of key=value fields and hashes the finished text. One
 * DigestWriter gathers the whole text; writeSide and writeUnit add their records to it, and
 * matchStateDigest sets the order of the records around them. Names, separators and order are all
 * part of the result, so changing one of them changes the digest, and programs that compare
 * digests must write them alike. Containers are walked in their own order, so equal matches give
 * equal text only if those orders agree too.
 */
#include "game/sim/match_state_digest.h"

#include "game/core/models/player_state.h"
#include "game/core/models/unit_on_board.h"
#include "game/game_state.h"
#include "platform/random.h"

#include <charconv>
#include <string_view>

namespace zd {

namespace {

// One line per record; fields separated by spaces, lists by commas.
class DigestWriter {
public:
    // Open to the callers, because matchStateDigest reserves it, appends tile types without
    // value()'s space, and moves it out at the end.
    std::string text;

    // Returns the writer so that calls chain: key("hp").number(5) gives "hp=5 ". A key may be
    // followed by several values, as in "size=1 2 ".
    DigestWriter& key(std::string_view name) {
        text.append(name);
        text.push_back('=');
        return *this;
    }
    DigestWriter& value(std::string_view v) {
        text.append(v);
        text.push_back(' ');
        return *this;
    }
    DigestWriter& number(int64_t v) {
        // Written in place: a match's digest has thousands of numbers, and a string for each
        // was most of its cost.
        char digits[24];
        // The longest int64_t, -9223372036854775808, takes 20 characters, so 24 are enough and
        // to_chars needs no error check.
        const auto end = std::to_chars(digits, digits + sizeof digits, v).ptr;
        return value(std::string_view(digits, static_cast<std::size_t>(end - digits)));
    }
    DigestWriter& flag(bool v) { return value(v ? "1" : "0"); }
    // Ids "a" and "b" give "a,b, ", with the last comma kept. A null card is written as "null", so
    // it still holds its place in the list, and an empty list leaves only the space.
    DigestWriter& cards(const std::vector<CardModelPtr>& list) {
        for (const auto& card : list) {
            text.append(card ? card->id : std::string("null"));
            text.push_back(',');
        }
        text.push_back(' ');
        return *this;
    }
    DigestWriter& stats(const StatMap& map) {
        for (const auto& [name, amount] : map) {
            text.append(name);
            text.push_back(':');
            char digits[24];
            // Appended directly, since number() would put a space before the comma.
            text.append(digits, std::to_chars(digits, digits + sizeof digits, amount).ptr);
            text.push_back(',');
        }
        text.push_back(' ');
        return *this;
    }
    void endLine() { text.push_back('\n'); }
};

// The view points into the card's own id, so it must be used while the card lives; the callers
// here copy it into the text at once.
std::string_view cardIdOf(const CardModelPtr& card) { return card ? std::string_view(card->id) : "null"; }

std::string sideOf(const std::optional<Player>& player) {
    return player ? std::string(toString(*player)) : std::string("none");
}

void writeSide(DigestWriter& out, const PlayerState& side) {
    out.key("side").value(toString(side.player)).key("flow").number(side.currentFlow).key("max").number(side.maxFlow);
    out.key("gold").number(side.gold).key("bonus").number(side.startingFlowBonus);
    out.key("drawn").number(side.cardsDrawnThisTurn).key("first").flag(side.isFirstTurn);
    out.key("mulligan").flag(side.hasUsedMulligan).key("relic").value(cardIdOf(side.relicCard));
    out.key("castle").value(cardIdOf(side.castleCard)).key("champion").value(cardIdOf(side.championCard));
    // Only the instance id links the side to its unit; the unit's fields are written by the walk
    // over unitsById.
    out.key("champion_unit").value(side.championUnit ? side.championUnit->instanceId : "null");
    out.key("castle_unit").value(side.castleUnit ? side.castleUnit->instanceId : "null");
    out.endLine();
    out.key(" hand").cards(side.hand).endLine();
    out.key(" deck").cards(side.deck).endLine();
    out.key(" discard").cards(side.discardPile).endLine();
    for (const auto& slot : side.socketSlots) {
        out.key(" slot");
        // An empty slot still gets its line, so the number of slots and the place of the empty
        // ones count in the digest.
        if (!slot) {
            out.value("empty").endLine();
            continue;
        }
        out.number(slot->slotIndex).value(slot->card->id).value(slot->instanceId);
        out.key("turn").number(slot->socketedOnTurn).key("cooldown").flag(slot->isInCooldown);
        out.key("up").flag(slot->isFaceUp).key("on").flag(slot->isEnabled);
        out.key("triggers").number(slot->triggersThisTurn).key("ignition").flag(slot->hasUsedIgnitionThisTurn);
        out.endLine();
    }
}

// The fields that a unit always has share the first lines; status effects, buffs, debuffs, shields
// and items follow on indented lines that are absent when there are none.
void writeUnit(DigestWriter& out, const UnitOnBoard& unit) {
    out.key("unit").value(unit.instanceId).value(cardIdOf(unit.card)).key("owner").value(sideOf(unit.owner));
    out.key("at").value(unit.position.toString()).key("size").number(unit.width).number(unit.height);
    out.key("hp").number(unit.currentHp).key("mana").number(unit.currentMana);
    out.key("stats").number(unit.speed).number(unit.move).number(unit.attackRange).number(unit.visionRange);
    out.number(unit.atk).number(unit.def);
    out.key("level").number(unit.level).key("exp").number(unit.exp);
    out.key("flags").flag(unit.hasMoved).flag(unit.hasAttacked).flag(unit.isTapped).flag(unit.hasLeftBoard);
    out.key("bonus_attacks").number(unit.bonusAttacks);
    out.endLine();
    out.key(" atk").stats(unit.manifestAtk).key("def").stats(unit.manifestDef).key("eff").stats(unit.effectiveness);
    out.key("counters").stats(unit.unitCounters).endLine();
    if (!unit.statusEffects.empty()) {
        out.key(" status");
        for (const auto& status : unit.statusEffects) {
            out.value(status);
        }
        out.endLine();
    }
    for (const auto& buff : unit.buffs) {
        out.key(" buff").value(buff.toString()).endLine();
    }
    for (const auto& debuff : unit.debuffs) {
        out.key(" debuff").value(debuff.toString()).endLine();
    }
    for (const auto& shield : unit.shields) {
        out.key(" shield").value(shield.toString()).endLine();
    }
    for (const auto& [slot, item] : unit.equippedItems) {
        out.key(" item").number(slot).value(cardIdOf(item.card)).key("cooldown").number(item.currentCooldown);
        // -1 marks an item without this value, so that it reads differently from an item at 0.
        out.key("uses").number(item.remainingUses).key("hp").number(item.possessedHp.value_or(-1)).endLine();
    }
}

uint64_t fnv1a64(std::string_view text) {
    uint64_t hash = 0xcbf29ce484222325ULL;
    for (const char c : text) {
        // The cast keeps a byte above 127 from being sign-extended where char is signed: 0xC3
        // would otherwise enter as 0xFFFFFFFFFFFFFFC3, and the hash would depend on the platform.
        hash ^= static_cast<unsigned char>(c);
        // Unsigned overflow wraps modulo 2^64, which the hash relies on.
        hash *= 0x100000001b3ULL;
    }
    return hash;
}

} // namespace

MatchStateDigest matchStateDigest(const GameState& state) {
    DigestWriter out;
    // Only a starting size; longer text grows the string as usual.
    out.text.reserve(8192);
    out.key("phase").value(toString(state.phase)).key("turn").number(state.turnNumber);
    out.key("current").value(toString(state.currentPlayer));
    // The count of draws shows two matches whose boards agree but whose generators have advanced
    // differently and would part later.
    out.key("draws").value(state.random ? std::to_string(state.random->drawCount()) : "none");
    out.key("ids").number(state.instanceIdCounter);
    out.endLine();
    writeSide(out, state.player1);
    writeSide(out, state.player2);
    for (const auto& [player, side] : state.additionalPlayers) {
        writeSide(out, side);
    }
    for (const auto& [id, unit] : state.unitsById) {
        if (unit) {
            writeUnit(out, *unit);
        }
    }
    // The cell map by cell, so a unit registered by id but missing from its cell shows.
    out.key("cells");
    // A cell that is present with a null unit is written as "null", so it differs from a cell that
    // has no entry.
    for (const auto& [cell, unit] : state.unitsByCell) {
        out.value(cell.toString() + ":" + (unit ? unit->instanceId : std::string("null")));
    }
    out.endLine();
    // Tiles: their types in board order, then every tile that carries more than its type.
    out.key("tiles");
    for (const auto& [cell, tile] : state.tiles) {
        out.text.append(toString(tile.type));
        out.text.push_back(',');
    }
    out.endLine();
    for (const auto& [cell, tile] : state.tiles) {
        // A plain tile is already covered by the list of types above, so it gets no line of its
        // own.
        if (!tile.upgrade && tile.traps.empty() && tile.effects.empty()) {
            continue;
        }
        out.key("tile").value(cell.toString());
        if (tile.upgrade) {
            out.key("upgrade").value(tile.upgrade->type).value(sideOf(tile.upgrade->owner));
            out.number(tile.upgrade->hp).number(tile.upgrade->maxHp);
        }
        for (const auto& trap : tile.traps) {
            out.key("trap").value(trap.id).value(trap.cardId).value(toString(trap.owner)).flag(trap.isRevealed);
            out.number(trap.placedTurn);
        }
        for (const auto& effect : tile.effects) {
            out.key("effect").value(effect);
        }
        out.endLine();
    }
    const std::optional<Player> winner = state.getWinner();
    out.key("over").flag(state.isGameOver()).key("winner").value(sideOf(winner));
    out.endLine();
    MatchStateDigest digest;
    // The hash must be taken before the next line, which moves the text away.
    digest.hash = fnv1a64(out.text);
    digest.text = std::move(out.text);
    return digest;
}

} // namespace zd
