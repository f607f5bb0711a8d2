/*
 * Turns a story beat's action name and loosely typed JSON parameters into a typed StoryAction.
 * fromBeat drives the work: it resolves the name through the name table, then reads the parameters
 * through shared lookup helpers that accept an alternative key and treat null as absent. Texts and
 * integers of the wrong kind throw StoryActionError, whereas an unknown action name or player is
 * tolerated. The public param methods give the same strict reading to callers that need further
 * entries from the raw parameter map kept in the action.
 */
#include "game/story/story_action.h"

#include "platform/log.h"
#include "platform/number_format.h"

#include <nlohmann/json.hpp>

#include <array>
#include <cctype>
#include <limits>

namespace zd {

namespace {

// Indexed by the enum's numeric value in both directions, so the order must match StoryActionType
// exactly. A new action needs its name at the same place in both lists, and the array size raised;
// otherwise names resolve to the wrong action.
constexpr std::array<std::string_view, 33> kStoryActionTypeNames = {
    "pauseGame",
    "resumeGame",
    "addCardToHand",
    "removeCardFromHand",
    "drawCard",
    "spawnUnit",
    "removeUnit",
    "setUnitHp",
    "modifyUnitStat",
    "moveUnit",
    "setFlow",
    "addFlow",
    "forcePhase",
    "endTurn",
    "beginChampionPlacement",
    "highlightTile",
    "highlightCard",
    "highlightUnit",
    "highlightPlayableCards",
    "clearHighlights",
    "winBattle",
    "loseBattle",
    "setAiBehavior",
    "playEffect",
    "playSound",
    "screenShake",
    "showMessage",
    "focusCamera",
    "resetCamera",
    "showCommentary",
    "showEmote",
    "setUnitInvincible",
    "preventUnitDeath",
};

// Makes spellings comparable: "spawn_unit", "SpawnUnit" and "spawnUnit" all become "spawnunit".
// The cast to unsigned char is needed because tolower is undefined for negative char values.
std::string storyActionFolded(std::string_view name) {
    std::string folded;
    for (const char c : name) {
        if (c != '_') {
            folded += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
    }
    return folded;
}

// The entry under the key, or under the alias when the key is absent or null; null when neither.
const Json* storyActionParam(const Json& params, const char* key, const char* alias = nullptr) {
    // Parameters that are not an object count as having no entries, so the typed readers answer
    // none instead of throwing.
    if (!params.is_object()) {
        return nullptr;
    }
    auto it = params.find(key);
    if (it != params.end() && !it->is_null()) {
        return &*it;
    }
    if (alias) {
        it = params.find(alias);
        if (it != params.end() && !it->is_null()) {
            return &*it;
        }
    }
    return nullptr;
}

std::optional<std::string> storyActionText(const Json& params, const char* key, const char* alias = nullptr) {
    const Json* value = storyActionParam(params, key, alias);
    if (!value) {
        return std::nullopt;
    }
    if (!value->is_string()) {
        throw StoryActionError(std::string("Parameter \"") + key + "\" must be a text");
    }
    return value->get<std::string>();
}

std::optional<int64_t> storyActionInteger(const Json& params, const char* key, const char* alias = nullptr) {
    const Json* value = storyActionParam(params, key, alias);
    if (!value) {
        return std::nullopt;
    }
    if (value->is_number_integer()) {
        // JSON integers above the signed range are held as unsigned; they stop at the int64_t
        // maximum here, as a plain conversion would turn them negative. A number written with a
        // fraction, even 5.0, is not an integer and reaches the throw below.
        return value->is_number_unsigned() && value->get<uint64_t>() > uint64_t(std::numeric_limits<int64_t>::max())
                   ? std::numeric_limits<int64_t>::max()
                   : value->get<int64_t>();
    }
    throw StoryActionError(std::string("Parameter \"") + key + "\" must be an integer");
}

int storyActionCoordinate(const Json& value, const char* name) {
    if (!value.is_number_integer()) {
        throw StoryActionError(std::string("Position ") + name + " must be an integer");
    }
    const int64_t number = value.get<int64_t>();
    // Far outside any board; kept in int so the board's own range test refuses it.
    if (number > std::numeric_limits<int>::max() || number < std::numeric_limits<int>::min()) {
        // For example, 3000000000 becomes 2147483647, where a bare cast to int could wrap round to
        // a coordinate that looks valid.
        return number > 0 ? std::numeric_limits<int>::max() : std::numeric_limits<int>::min();
    }
    return static_cast<int>(number);
}

std::string storyActionOrNull(const std::optional<std::string>& text) { return text.value_or("null"); }

} // namespace

std::optional<std::string> StoryAction::paramText(const Json& params, const char* key, const char* alias) {
    return storyActionText(params, key, alias);
}

std::optional<int64_t> StoryAction::paramInteger(const Json& params, const char* key, const char* alias) {
    return storyActionInteger(params, key, alias);
}

std::optional<double> StoryAction::paramNumber(const Json& params, const char* key) {
    const Json* value = storyActionParam(params, key);
    if (!value) {
        return std::nullopt;
    }
    // Accepts integers as well as fractions, so 3 reads as 3.0.
    if (!value->is_number()) {
        throw StoryActionError(std::string("Parameter \"") + key + "\" must be a number");
    }
    return value->get<double>();
}

std::string_view toString(StoryActionType value) { return kStoryActionTypeNames[static_cast<std::size_t>(value)]; }

StoryActionType StoryAction::parseActionType(const std::string& name) {
    const std::string folded = storyActionFolded(name);
    // Both sides are folded, and the index of the match is the enum value. Two names that fold
    // alike would always resolve to the earlier one.
    for (std::size_t i = 0; i < kStoryActionTypeNames.size(); ++i) {
        if (storyActionFolded(kStoryActionTypeNames[i]) == folded) {
            return static_cast<StoryActionType>(i);
        }
    }
    logLine("[StoryAction] Unknown action type: " + name);
    return StoryActionType::showMessage;
}

std::optional<Player> StoryAction::parsePlayer(const Json& value) {
    if (!value.is_string()) {
        return std::nullopt;
    }
    std::string text = value.get<std::string>();
    for (char& c : text) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    if (text == "player" || text == "player1" || text == "p1") {
        return Player::player1;
    }
    if (text == "opponent" || text == "player2" || text == "p2" || text == "ai") {
        return Player::player2;
    }
    return std::nullopt;
}

std::optional<Position> StoryAction::parsePosition(const Json& value) {
    if (value.is_object()) {
        const auto row = value.find("row");
        const auto col = value.find("col");
        std::optional<int> r;
        std::optional<int> c;
        // Each coordinate present is checked before the pair is, so a lone "row" of 2 gives none,
        // but a lone "row" holding a text or null throws.
        if (row != value.end()) {
            r = storyActionCoordinate(*row, "row");
        }
        if (col != value.end()) {
            c = storyActionCoordinate(*col, "col");
        }
        if (r && c) {
            return Position(*r, *c);
        }
        return std::nullopt;
    }
    // Entries after the second are ignored: [3, 4, 9] gives row 3, column 4. A shorter list falls
    // through to none.
    if (value.is_array() && value.size() >= 2) {
        return Position(storyActionCoordinate(value[0], "row"), storyActionCoordinate(value[1], "col"));
    }
    return std::nullopt;
}

StoryAction StoryAction::fromBeat(const StoryBeat& beat) {
    if (!beat.action) {
        throw StoryActionError("Beat has no action");
    }
    StoryAction action;
    action.type = parseActionType(*beat.action);
    // Missing or non-object parameters become an empty object, which keeps the params field an
    // object and leaves the optional fields below unset.
    const Json params = beat.actionParams && beat.actionParams->is_object() ? *beat.actionParams : Json::object();
    // An unrecognised player leaves the field empty without an error, unlike the text and integer
    // fields, where a wrong kind stops the whole action.
    if (const Json* player = storyActionParam(params, "player")) {
        action.player = parsePlayer(*player);
    }
    action.cardId = storyActionText(params, "cardId", "card_id");
    action.unitId = storyActionText(params, "unitId", "unit_id");
    if (const Json* position = storyActionParam(params, "position")) {
        action.position = parsePosition(*position);
    }
    // "amount" is consulted only when "value" is absent or null; with both set, "value" wins.
    action.value = storyActionInteger(params, "value", "amount");
    action.stat = storyActionText(params, "stat");
    action.effectType = storyActionText(params, "effectType", "effect_type");
    // The whole map is kept, including entries already read above, so action-specific parameters
    // without a field of their own remain reachable.
    action.params = params;
    return action;
}

std::string StoryAction::toString() const {
    // The zd:: qualifier is required: inside this member, a plain toString would find the member
    // itself and hide the free functions for the enums.
    return "StoryAction(type: " + std::string(zd::toString(type)) +
           ", player: " + (player ? std::string(zd::toString(*player)) : std::string("null")) +
           ", cardId: " + storyActionOrNull(cardId) + ", unitId: " + storyActionOrNull(unitId) +
           ", position: " + (position ? position->toString() : std::string("null")) +
           ", value: " + (value ? formatNumber(*value) : std::string("null")) + ")";
}

} // namespace zd
