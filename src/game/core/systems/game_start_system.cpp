/*
 * Scans the effects on castle, relic and unit cards for certain trigger and effect names and
 * totals what they grant, with log lines and draw animations beside the totals. Castle and relic
 * game starts share one scan, while turn starts first test a turn or tile condition. No progress
 * is kept between calls, so asking twice reports the same grants twice and the caller must ask
 * once per occasion.
 */
#include "game/core/systems/game_start_system.h"

#include "game/core/systems/effect_values.h"
#include "platform/number_format.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace zd {

namespace {

std::string plural(int64_t n) { return n >= 2 ? "s" : ""; }

// The effect's own log text with the player's name in place of every "{player}".
std::optional<std::string> actionLogMessage(const CardEffect& effect, const std::string& playerName) {
    // A missing log, a missing message and a message that is not text all give nothing, which
    // makes the caller use its own wording.
    if (!effect.action_log) {
        return std::nullopt;
    }
    const Json* message = entryOf(*effect.action_log, "message");
    if (message == nullptr || !message->is_string()) {
        return std::nullopt;
    }
    std::string text = message->get<std::string>();
    static const std::string kPlaceholder = "{player}";
    // The search resumes after the inserted name, so a player name that itself contains "{player}"
    // is not expanded again and the loop ends.
    for (auto at = text.find(kPlaceholder); at != std::string::npos;
         at = text.find(kPlaceholder, at + playerName.size())) {
        text.replace(at, kPlaceholder.size(), playerName);
    }
    return text;
}

// Without a vfx entry there is no animation at all. An empty description or a popup that is not a
// JSON object only leaves that field at its default.
std::optional<DrawVfxInfo> drawVfxOf(const CardEffect& effect, const CardModel& card, int64_t cardsDrawn) {
    if (!effect.vfx) {
        return std::nullopt;
    }
    DrawVfxInfo info;
    info.vfxId = effect.vfx->vfx_id;
    info.durationMs = effect.vfx->duration_ms;
    info.cardsDrawn = cardsDrawn;
    info.cardName = card.name;
    if (!effect.description.empty()) {
        info.description = effect.description;
    }
    if (effect.notification_popup && effect.notification_popup->is_object()) {
        info.popupConfig = NotificationPopupConfig::fromJson(*effect.notification_popup);
    }
    return info;
}

// Folds an absent cell and a cell holding a null pointer into one null answer, so a caller checks
// once before dereferencing. The result points into the map and must not outlive a change to it.
const std::shared_ptr<UnitOnBoard>* unitEntry(const GameStartSystem::UnitsByCell& unitsByCell, const Position& cell) {
    const auto* entry = unitsByCell.get(cell);
    return entry != nullptr && *entry ? entry : nullptr;
}

// int_value, else a number (a fraction truncated), else a numeric text; else 0.
int64_t summonBonusOf(const CardEffect& effect) {
    if (effect.int_value) {
        return *effect.int_value;
    }
    if (auto number = truncatedInt(effect.value)) {
        return *number;
    }
    if (effect.value && effect.value->is_string()) {
        // Text that does not parse as a number counts as 0, which getSummonBonusHp then ignores.
        return parseIntText(effect.value->get_ref<const std::string&>()).value_or(0);
    }
    return 0;
}

} // namespace

const SummonBonusResult& SummonBonusResult::none() {
    static const SummonBonusResult kNone;
    return kNone;
}

// The relic flag changes only the fallback wording; the amounts are added up the same way. Each
// matching effect writes its own message, so draws of 1 and 2 give two lines and a cardsToDraw of
// 3.
GameStartResult GameStartSystem::gameStartFrom(const CardModel& card, const std::string& playerName, bool relic) {
    GameStartResult result;
    for (const auto& effect : card.effects) {
        if (effect.trigger != "on_game_start") {
            continue;
        }
        // An effect that states no value grants 1.
        const int64_t n = effect.effectiveIntValue().value_or(1);
        const auto custom = actionLogMessage(effect, playerName);
        // Both effect names feed the same flowBonus, so the caller cannot tell from the result
        // which one granted it.
        if (effect.effect == "increase_max_flow" || effect.effect == "gain_flow") {
            const std::string fallback =
                playerName + " starts with +" + formatNumber(n) + (relic ? " additional Flow" : " Max Flow");
            // Custom text replaces only the fallback; the card name is put in front either way.
            result.messages.push_back(card.name + ": " + custom.value_or(fallback));
            result.flowBonus += n;
        } else if (effect.effect == "draw_cards") {
            const std::string fallback = playerName + " draws " + formatNumber(n) + " extra card" + plural(n);
            result.messages.push_back(card.name + ": " + custom.value_or(fallback));
            if (auto info = drawVfxOf(effect, card, n)) {
                result.drawVfx.push_back(std::move(*info));
            }
            result.cardsToDraw += n;
        }
    }
    return result;
}

GameStartResult GameStartSystem::processGameStartEffects(const UnitOnBoard& castle, const std::string& playerName) {
    return gameStartFrom(*castle.card, playerName, false);
}

GameStartResult GameStartSystem::processRelicGameStartEffects(const std::string& playerName, const CardModel& relic) {
    return gameStartFrom(relic, playerName, true);
}

// Draws from several effects due on the same turn add up. The card's own log text is not consulted
// here, unlike at game start.
TurnStartResult GameStartSystem::processTurnStartEffects(const UnitOnBoard& castle, int64_t turnNumber,
                                                         const std::string& playerName) {
    TurnStartResult result;
    const CardModel& card = *castle.card;
    for (const auto& effect : card.effects) {
        if (effect.trigger != "on_turn_start" || effect.effect != "draw_cards" ||
            !checkEffectCondition(effect, turnNumber)) {
            continue;
        }
        const int64_t n = effect.effectiveIntValue().value_or(1);
        result.messages.push_back(card.name + ": " + playerName + " draws " + formatNumber(n) + " card" + plural(n) +
                                  " (Turn " + formatNumber(turnNumber) + ")");
        if (auto info = drawVfxOf(effect, card, n)) {
            result.drawVfx.push_back(std::move(*info));
        }
        result.cardsToDraw += n;
    }
    return result;
}

// An effect with no condition, or with a condition of another type, passes on every turn.
bool GameStartSystem::checkEffectCondition(const CardEffect& effect, int64_t turnNumber) {
    if (!effect.effect_condition || effect.effect_condition->type != "turn_interval") {
        return true;
    }
    const Json& params = effect.effect_condition->params;
    auto wholeEntry = [&params](const char* key) {
        const Json* entry = entryOf(params, key);
        return entry != nullptr ? wholeInt(*entry).value_or(1) : int64_t{1};
    };
    // "Every 0 turns" means nothing; taken as every turn rather than a division by zero.
    const int64_t interval = std::max<int64_t>(1, wholeEntry("interval"));
    const int64_t first = wholeEntry("min_turn");
    // This must come before the remainder test: with min_turn 3 and interval 2, turn 1 would give
    // -2 % 2 == 0 and pass too early.
    if (turnNumber < first) {
        return false;
    }
    // Counting starts at the first turn, not at 0: with min_turn 3 and interval 2, turns 3, 5 and
    // 7 pass while 4 and 6 do not.
    return (turnNumber - first) % interval == 0;
}

// A condition of another type or without a list of kinds does not restrict the effect. A cell with
// no tile fails a real list, and an empty list matches no tile.
bool GameStartSystem::_checkTileCondition(const CardEffect& effect, const Position& cell, const TileMap& tiles) {
    if (!effect.effect_condition || effect.effect_condition->type != "on_tile_type") {
        return true;
    }
    const Json* kinds = entryOf(effect.effect_condition->params, "tile_types");
    if (kinds == nullptr || !kinds->is_array()) {
        return true;
    }
    const Tile* tile = tiles.get(cell);
    if (tile == nullptr) {
        return false;
    }
    const std::string_view name = toString(tile->type);
    // Entries that are not text are skipped rather than read, since get_ref would throw on them.
    return std::any_of(kinds->begin(), kinds->end(), [name](const Json& kind) {
        return kind.is_string() && kind.get_ref<const std::string&>() == name;
    });
}

UnitTurnStartResult GameStartSystem::processUnitTurnStartEffects(const UnitsByCell& unitsByCell, Player player,
                                                                 const std::string& playerName, const TileMap& tiles) {
    const auto givesFlow = [](const CardEffect& effect) {
        return effect.trigger == "on_turn_start" && effect.effect == "flow_gain";
    };
    // Each unit that can gain its side flow once, in the order its first cell is met, with every
    // cell it covers (the others, most of the board, are passed over before anything is gathered).
    std::vector<std::pair<std::shared_ptr<UnitOnBoard>, std::vector<Position>>> owned;
    for (const auto& [cell, unit] : unitsByCell) {
        if (!unit || unit->owner != player ||
            std::none_of(unit->card->effects.begin(), unit->card->effects.end(), givesFlow)) {
            continue;
        }
        // A large unit appears in the map under several cells. Matching on the instance id gathers
        // them into one entry, so its effects are run once and not once per cell.
        auto known = std::find_if(owned.begin(), owned.end(),
                                  [&unit](const auto& entry) { return entry.first->instanceId == unit->instanceId; });
        if (known == owned.end()) {
            owned.emplace_back(unit, std::vector<Position>{cell});
        } else {
            known->second.push_back(cell);
        }
    }

    UnitTurnStartResult result;
    for (const auto& [unit, cells] : owned) {
        for (const auto& effect : unit->card->effects) {
            if (!givesFlow(effect)) {
                continue;
            }
            // The cells give a single yes or no, so a unit with two of its four cells on a listed
            // tile still gains its amount once.
            const bool holds = std::any_of(cells.begin(), cells.end(), [&](const Position& cell) {
                return _checkTileCondition(effect, cell, tiles);
            });
            if (!holds) {
                continue;
            }
            const int64_t n = effect.effectiveIntValue().value_or(1);
            // Unit and message are pushed together, so the same index in both lists refers to the
            // same grant.
            result.units.push_back(unit);
            result.messages.push_back(unit->card->name + ": " + playerName + " gains +" + formatNumber(n) + " Flow");
            result.flowGained += n;
        }
    }
    return result;
}

// Adds up the bonuses of all qualifying castles around the cell. With castles granting 2 and then
// 3, the total is 5 and the message names only the second.
SummonBonusResult GameStartSystem::getSummonBonusHp(const UnitsByCell& unitsByCell, const Position& cell,
                                                    Player player) {
    std::vector<std::string> seen;
    int64_t total = 0;
    std::optional<std::string> sourceName;
    for (const auto& neighbour : cell.allNeighbors()) {
        const auto* entry = unitEntry(unitsByCell, neighbour);
        if (entry == nullptr) {
            continue;
        }
        const UnitOnBoard& unit = **entry;
        if (listContains(seen, unit.instanceId)) {
            continue;
        }
        // Recorded before the owner and castle tests, so a unit touching the cell on several sides
        // is examined once; a castle covering two neighbours would otherwise grant its bonus
        // twice.
        seen.push_back(unit.instanceId);
        if (unit.owner != player || unit.card->subtype != "castle") {
            continue;
        }
        for (const auto& effect : unit.card->effects) {
            if (effect.trigger != "passive" || effect.effect != "summon_bonus_hp") {
                continue;
            }
            const int64_t amount = summonBonusOf(effect);
            // Zero and negative amounts are dropped, so they neither lower another castle's bonus
            // nor claim the source name.
            if (amount > 0) {
                total += amount;
                sourceName = unit.card->name;
            }
        }
    }
    // Past this point at least one positive amount was added, which means sourceName is set and
    // can be dereferenced below.
    if (total < 1) {
        return SummonBonusResult::none();
    }
    return SummonBonusResult{total, sourceName,
                             *sourceName + " grants +" + formatNumber(total) + " HP to summoned unit"};
}

} // namespace zd
