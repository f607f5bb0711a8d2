/*
 * Turns received text into typed messages and messages back into JSON text, and builds and prints
 * player actions. An incoming frame goes from decode through tryFromJson to fromJson, which finds
 * the "type" in a table of kinds and calls that kind's read; there a FieldReader fills the fields.
 * On the way out, encode calls toJson, where a FieldWriter walks the same key list. Errors about a
 * message's shape are thrown as GameMessageError, whose constructor makes the text fit for a log,
 * and the two non-throwing entry points turn them into a null result and an error text. The tables
 * are constant, so calls share no changing state and need no order among themselves.
 */
#include "game/network/game_message.h"

#include "models/json_integer_literal.h"

#include "models/card_json.h"
#include "platform/json_text.h"
#include "platform/number_format.h"

#include <cstdio>
#include <type_traits>

namespace zd {

namespace {

// An error quotes what the peer sent (a "type", a key); the receiver logs it. Control
// characters could forge or break log lines, and a peer may send a very long text.
constexpr std::size_t kMaxErrorBytes = 240;

} // namespace

// Works on the escaped length, not the input length, and stops once that passes the limit, so a
// huge text costs little more than a short one. The result has at most 240 bytes plus the three
// dots; a text whose escaped form is exactly 240 bytes comes back whole.
std::string printableForLog(std::string_view text) {
    std::string out;
    out.reserve(text.size() < kMaxErrorBytes ? text.size() : kMaxErrorBytes);
    for (const char c : text) {
        // Where char is signed, bytes from 0x80 up are negative and would pass the "below 0x20"
        // test, so UTF-8 text would be escaped as control characters. The unsigned copy prevents
        // that.
        const auto byte = static_cast<unsigned char>(c);
        if (byte == '\n') {
            out += "\\n";
        } else if (byte == '\r') {
            out += "\\r";
        } else if (byte == '\t') {
            out += "\\t";
        } else if (byte < 0x20 || byte == 0x7f) {
            char escaped[8];
            std::snprintf(escaped, sizeof(escaped), "\\u%04x", byte);
            out += escaped;
        } else {
            // Bytes from 0x80 up are copied as they are, which keeps UTF-8 text readable but means
            // the cut below has to look for sequence borders.
            out += c;
        }
        if (out.size() > kMaxErrorBytes) {
            break;
        }
    }
    if (out.size() > kMaxErrorBytes) {
        // Cut before a whole UTF-8 sequence, never inside one.
        std::size_t cut = kMaxErrorBytes;
        // Bytes of the form 10xxxxxx continue a sequence, so the cut moves back to the byte that
        // starts it. With a three-byte character starting at index 239, index 240 is a
        // continuation byte, the cut becomes 239 and the whole character is dropped. Index 240
        // exists because the text is longer than the limit here.
        while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80) {
            --cut;
        }
        out.resize(cut);
        out += "...";
    }
    return out;
}

namespace {

// Lets the reader and the writer tell at compile time whether a key is optional: the field's own
// type decides, so a key list need not say it again.
template <typename T> struct IsOptional : std::false_type {};
template <typename T> struct IsOptional<std::optional<T>> : std::true_type {};

// --- Reading values ---

// A number written without fraction or exponent: the parser keeps those as integers.
int64_t readInteger(const Json& value, const std::string& path) { return cardjson::readIntegerLiteral(value, path); }

// One bad element fails the whole list, and the error path carries that element's index. An empty
// array gives an empty list, which differs from an absent key in an optional field.
std::vector<int64_t> readNumberList(const Json& value, const std::string& path) {
    if (!value.is_array()) {
        cardjson::failType(path, "array", value);
    }
    std::vector<int64_t> numbers;
    numbers.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
        numbers.push_back(cardjson::readInt(value[i], cardjson::elementPath(path, i)));
    }
    return numbers;
}

// Takes every entry, not just "row" and "col", so an extra entry that is not a number fails the
// position too. An empty object reads as an empty position; whether a cell is named is left to the
// user of the position.
MessagePosition readPosition(const Json& value, const std::string& path) {
    MessagePosition position;
    for (const auto& [key, entry] : cardjson::readObject(value, path).items()) {
        position.set(key, cardjson::readInt(entry, cardjson::childPath(path, key)));
    }
    return position;
}

Json readObjectValue(const Json& value, const std::string& path) { return cardjson::readObject(value, path); }

// Fills a kind's fields from a message object, key by key in the kind's order. Throws
// CardJsonError naming the key.
class FieldReader {
public:
    // Keeps only a reference, so the message object must outlive the reader. GameMessageOf::read
    // uses it within one call.
    explicit FieldReader(const Json& object) : m_object(object) {}

    // These names match those of FieldWriter, because each kind's visit() is one template run with
    // either class. Each passes the function that checks its wire type; T may be the plain value
    // or an optional of it.
    template <typename T> void text(std::string_view key, T& field) { take(key, field, &cardjson::readString); }
    template <typename T> void integer(std::string_view key, T& field) { take(key, field, &readInteger); }
    template <typename T> void number(std::string_view key, T& field) { take(key, field, &cardjson::readInt); }
    template <typename T> void textList(std::string_view key, T& field) { take(key, field, &cardjson::readStringList); }
    template <typename T> void numberList(std::string_view key, T& field) { take(key, field, &readNumberList); }
    template <typename T> void object(std::string_view key, T& field) { take(key, field, &readObjectValue); }
    template <typename T> void flag(std::string_view key, T& field) { take(key, field, &cardjson::readBool); }
    template <typename T> void position(std::string_view key, T& field) { take(key, field, &readPosition); }

private:
    // Null and absent count as the same thing. An optional field then stays empty and a required
    // one fails, but a present value of the wrong type fails in both cases: an optional "token" of
    // 5 is an error, not an empty field.
    template <typename T, typename Read> void take(std::string_view key, T& field, Read read) {
        const auto it = m_object.find(key);
        const bool present = it != m_object.end() && !it->is_null();
        if constexpr (IsOptional<T>::value) {
            if (present) {
                field = read(*it, std::string(key));
            }
        } else {
            if (!present) {
                // This call must not return: the line below would otherwise read through an
                // iterator that may be the end of the object.
                cardjson::fail(std::string(key), "required key is missing or null");
            }
            field = read(*it, std::string(key));
        }
    }

    const Json& m_object;
};

// --- Writing values ---

// "row" and "col" first, then whatever else the position held, in its order.
template <typename Visit> void forEachPositionEntry(const MessagePosition& position, Visit visit) {
    // A missing "row" or "col" is passed over, so a partial position is written just as partially.
    // The second loop skips both names, so no entry is visited twice: col 4, x 1, row 3 is visited
    // as row 3, col 4, x 1.
    for (const std::string_view key : {std::string_view("row"), std::string_view("col")}) {
        if (const int64_t* value = position.find(key)) {
            visit(key, *value);
        }
    }
    for (const auto& [key, value] : position) {
        if (key != "row" && key != "col") {
            visit(key, value);
        }
    }
}

// FieldWriter::put chooses among these overloads by the field's type, so the key lists need no
// conversions of their own.
Json jsonOf(const std::string& value) { return value; }
Json jsonOf(int64_t value) { return value; }
Json jsonOf(bool value) { return value; }
Json jsonOf(const Json& value) { return value; }
Json jsonOf(const std::vector<std::string>& values) { return values; }
Json jsonOf(const std::vector<int64_t>& values) { return values; }
Json jsonOf(const MessagePosition& position) {
    // Json is an ordered object, so the order in which the entries are visited becomes their order
    // on the wire.
    Json out = Json::object();
    forEachPositionEntry(position, [&](std::string_view key, int64_t value) { out[std::string(key)] = value; });
    return out;
}

// Writes a kind's fields after "type", in the kind's order; an empty optional field is left out.
class FieldWriter {
public:
    explicit FieldWriter(Json& out) : m_out(out) {}

    // All of these end in put: the difference between, say, integer and number matters only when
    // reading. They stay separate so that the class offers visit() the same names as FieldReader.
    template <typename T> void text(std::string_view key, const T& field) { put(key, field); }
    template <typename T> void integer(std::string_view key, const T& field) { put(key, field); }
    template <typename T> void number(std::string_view key, const T& field) { put(key, field); }
    template <typename T> void textList(std::string_view key, const T& field) { put(key, field); }
    template <typename T> void numberList(std::string_view key, const T& field) { put(key, field); }
    template <typename T> void object(std::string_view key, const T& field) { put(key, field); }
    template <typename T> void flag(std::string_view key, const T& field) { put(key, field); }
    template <typename T> void position(std::string_view key, const T& field) { put(key, field); }

private:
    // An empty optional adds no key at all rather than a null. A field that holds false, 0 or an
    // empty list is not empty and is written.
    template <typename T> void put(std::string_view key, const T& field) {
        if constexpr (IsOptional<T>::value) {
            if (field) {
                m_out[std::string(key)] = jsonOf(*field);
            }
        } else {
            m_out[std::string(key)] = jsonOf(field);
        }
    }

    Json& m_out;
};

// Gives every kind's read the same signature, so that the table of kinds can hold plain function
// pointers. The message is built by value and then moved to the heap as a GameMessage.
template <typename Kind> std::unique_ptr<GameMessage> readKind(const Json& json) {
    return std::make_unique<Kind>(Kind::read(json));
}

// Pairs a wire text with its reader. The view refers to the kind's constant kType, so it never
// dangles.
struct KindEntry {
    std::string_view type;
    std::unique_ptr<GameMessage> (*read)(const Json&);
};

// --- Printing ---

template <typename T> std::string printed(const std::optional<T>& value);
std::string printed(const std::string& value) { return value; }
std::string printed(int64_t value) { return formatNumber(value); }
std::string printed(const MessagePosition& position) {
    std::string out = "{";
    forEachPositionEntry(position, [&](std::string_view key, int64_t value) {
        // More than the opening brace means that an entry was already printed. An empty position
        // gives "{}".
        if (out.size() > 1) {
            out += ", ";
        }
        out += std::string(key) + ": " + formatNumber(value);
    });
    return out + "}";
}
// An absent value and a text that is itself "null" print alike, so the output is for people and
// cannot be read back.
template <typename T> std::string printed(const std::optional<T>& value) { return value ? printed(*value) : "null"; }

} // namespace

MessagePosition messagePosition(int64_t row, int64_t col) { return MessagePosition{{"row", row}, {"col", col}}; }

// Escaping and cutting here lets the throwing code quote a peer's text as it came. The limit
// covers the whole message, including the kind's name in front.
GameMessageError::GameMessageError(const std::string& message) : std::runtime_error(printableForLog(message)) {}

// --- What every kind shares ---

template <typename Kind, typename Fields> Json GameMessageOf<Kind, Fields>::toJson() const {
    Json out = Json::object();
    // Set before the writer runs, since keys keep the order of their insertion and "type" has to
    // come first.
    out["type"] = std::string(Kind::kType);
    FieldWriter writer(out);
    Fields::visit(writer, m_fields);
    return out;
}

// Checks for an object itself because it can be called directly, without fromJson. The fields are
// filled in a local value, so a failure part way leaves no half-read message.
template <typename Kind, typename Fields> Kind GameMessageOf<Kind, Fields>::read(const Json& json) {
    if (!json.is_object()) {
        throw GameMessageTypeError(std::string(Kind::kType) + ": a message must be a JSON object, found " +
                                   cardjson::typeName(json));
    }
    Fields fields;
    try {
        FieldReader reader(json);
        Fields::visit(reader, fields);
    } catch (const CardJsonError& error) {
        throw GameMessageTypeError(std::string(Kind::kType) + ": " + error.what());
    }
    return Kind(std::move(fields));
}

namespace {

// In the order of the protocol's table of kinds.
constexpr KindEntry kKinds[] = {
    {JoinRequest::kType, &readKind<JoinRequest>},
    {JoinAccepted::kType, &readKind<JoinAccepted>},
    {JoinRejected::kType, &readKind<JoinRejected>},
    {LanAnnounce::kType, &readKind<LanAnnounce>},
    {GameSetupMessage::kType, &readKind<GameSetupMessage>},
    {PlayerReady::kType, &readKind<PlayerReady>},
    {GameStartMessage::kType, &readKind<GameStartMessage>},
    {GameActionMessage::kType, &readKind<GameActionMessage>},
    {ActionResultMessage::kType, &readKind<ActionResultMessage>},
    {PhaseChangeMessage::kType, &readKind<PhaseChangeMessage>},
    {CardDrawnMessage::kType, &readKind<CardDrawnMessage>},
    {OpponentDrewMessage::kType, &readKind<OpponentDrewMessage>},
    {StateHashMessage::kType, &readKind<StateHashMessage>},
    {GameOverMessage::kType, &readKind<GameOverMessage>},
    {UnitTurnMessage::kType, &readKind<UnitTurnMessage>},
    {BattleOrderMessage::kType, &readKind<BattleOrderMessage>},
    {PingMessage::kType, &readKind<PingMessage>},
    {PongMessage::kType, &readKind<PongMessage>},
};

} // namespace

// --- Reading and writing a message ---

std::string GameMessage::encode() const { return toJson().dump(-1, ' ', false, Json::error_handler_t::replace); }

std::unique_ptr<GameMessage> GameMessage::fromJson(const Json& json) {
    if (!json.is_object()) {
        throw GameMessageTypeError("a message must be a JSON object, found " + cardjson::typeName(json));
    }
    // Stays empty for both a missing and a null "type"; either way the error at the end says
    // "null". A "type" of another JSON type, such as 7, is reported as a type error instead.
    std::optional<std::string_view> type;
    if (const auto it = json.find("type"); it != json.end() && !it->is_null()) {
        if (!it->is_string()) {
            throw GameMessageTypeError("\"type\": expected string, found " + cardjson::typeName(*it));
        }
        // A view into the string inside json, without a copy; it is used only during this call,
        // while json is alive.
        type = it->get_ref<const std::string&>();
    }
    if (type) {
        for (const KindEntry& kind : kKinds) {
            if (kind.type == *type) {
                return kind.read(json);
            }
        }
    }
    throw GameMessageFormatError("Unknown message type: " + (type ? std::string(*type) : std::string("null")));
}

// On success error is left as it was, so callers should judge by the returned pointer and not by
// the text.
std::unique_ptr<GameMessage> GameMessage::tryFromJson(const Json& json, std::string* error) {
    try {
        return fromJson(json);
    } catch (const std::exception& failure) {
        if (error != nullptr) {
            *error = failure.what();
        }
    } catch (...) {
        if (error != nullptr) {
            *error = "the message could not be read";
        }
    }
    return nullptr;
}

std::unique_ptr<GameMessage> GameMessage::decode(std::string_view text, std::string* error) {
    try {
        // The parser's message did not go through GameMessageError, so it is collected here first
        // and made printable before the caller sees it. Errors from fromJson already had that done
        // in their constructor.
        std::string parseError;
        const std::optional<Json> json = tryParseJsonText(text, "peer message", &parseError);
        if (!json) {
            if (error != nullptr) {
                *error = printableForLog(parseError);
            }
            return nullptr;
        }
        return tryFromJson(*json, error);
    } catch (...) {
        // Only running out of memory gets here.
        if (error != nullptr) {
            *error = "the message could not be read";
        }
    }
    return nullptr;
}

// --- Player actions ---

GameActionMessage GameActionMessage::summon(std::string cardId, std::optional<int64_t> cardIndex, int64_t row,
                                            int64_t col) {
    // Designated initializers must follow the declaration order of GameActionFields, here and in
    // the functions below. Fields that are not named stay empty and so are left out of the JSON.
    return GameActionMessage({.action = std::string(action_kind::summon),
                              .cardIndex = cardIndex,
                              .position = messagePosition(row, col),
                              .cardId = std::move(cardId)});
}

// The destination goes into "to", while summoning and placing use "position"; a receiver that
// looks at the wrong one finds it absent.
GameActionMessage GameActionMessage::move(std::string unitId, int64_t row, int64_t col) {
    return GameActionMessage(
        {.action = std::string(action_kind::move), .unitId = std::move(unitId), .to = messagePosition(row, col)});
}

GameActionMessage GameActionMessage::attack(std::string attackerId, std::string defenderId,
                                            std::optional<std::string> attackType) {
    return GameActionMessage({.action = std::string(action_kind::attack),
                              .attackerId = std::move(attackerId),
                              .defenderId = std::move(defenderId),
                              .attackType = std::move(attackType)});
}

// All arguments are plain values, so "face_up" is written even when it is false.
GameActionMessage GameActionMessage::socket(std::string cardId, int64_t cardIndex, int64_t slotIndex, bool faceUp) {
    return GameActionMessage({.action = std::string(action_kind::socket),
                              .cardIndex = cardIndex,
                              .slotIndex = slotIndex,
                              .cardId = std::move(cardId),
                              .faceUp = faceUp});
}

// The encoded message holds just "type" and "action".
GameActionMessage GameActionMessage::endPhase() {
    return GameActionMessage({.action = std::string(action_kind::endPhase)});
}

// The card id is the fixed text "champion", not the id of a particular card, so the message by
// itself does not tell which champion is placed. placeCastle does the same with "castle".
GameActionMessage GameActionMessage::placeChampion(int64_t row, int64_t col) {
    return GameActionMessage({.action = std::string(action_kind::placeChampion),
                              .position = messagePosition(row, col),
                              .cardId = "champion"});
}

GameActionMessage GameActionMessage::placeCastle(int64_t row, int64_t col) {
    return GameActionMessage(
        {.action = std::string(action_kind::placeCastle), .position = messagePosition(row, col), .cardId = "castle"});
}

GameActionMessage GameActionMessage::castSpell(std::string cardId, int64_t cardIndex, CastSpellTargets targets) {
    std::optional<MessagePosition> position;
    // A row without a column, or the reverse, sends no position at all rather than half a cell.
    if (targets.targetRow && targets.targetCol) {
        position = messagePosition(*targets.targetRow, *targets.targetCol);
    }
    // The first target uses the general keys: its unit goes into "unit_id" and its socket slot
    // into "slot_index". Only the second target has keys of its own, ending in "_2".
    return GameActionMessage({.action = std::string(action_kind::castSpell),
                              .cardIndex = cardIndex,
                              .position = std::move(position),
                              .unitId = std::move(targets.targetUnitId),
                              .slotIndex = targets.targetSocketSlot,
                              .cardId = std::move(cardId),
                              .targetUnitId2 = std::move(targets.targetUnitId2),
                              .targetSocketOwner = std::move(targets.targetSocketOwner),
                              .targetSocketOwner2 = std::move(targets.targetSocketOwner2),
                              .slotIndex2 = targets.targetSocketSlot2,
                              .discardedCardIndices = std::move(targets.discardedCardIndices)});
}

// Copies field by field and does not look at the verdict. An action field added later must also be
// added here and to ActionResultFields, or it is silently lost when a result is turned back into
// an action.
GameActionMessage GameActionMessage::fromActionResult(const ActionResultMessage& result) {
    const ActionResultFields& r = result.fields();
    return GameActionMessage({.action = r.action,
                              .cardIndex = r.cardIndex,
                              .position = r.position,
                              .unitId = r.unitId,
                              .to = r.to,
                              .attackerId = r.attackerId,
                              .defenderId = r.defenderId,
                              .attackType = r.attackType,
                              .slotIndex = r.slotIndex,
                              .cardId = r.cardId,
                              .targetUnitId2 = r.targetUnitId2,
                              .targetSocketOwner = r.targetSocketOwner,
                              .targetSocketOwner2 = r.targetSocketOwner2,
                              .slotIndex2 = r.slotIndex2,
                              .faceUp = r.faceUp,
                              .discardedCardIndices = r.discardedCardIndices});
}

// The row comes first. The two numbers are all that identifies the cell in this text, so swapping
// them would name another one.
std::string GameActionMessage::tileUpgradeDefenderId(int64_t row, int64_t col) {
    return "tile_upgrade_" + formatNumber(row) + "_" + formatNumber(col);
}

// Prints seven of the sixteen fields, so two actions that differ only in, for example, their card
// id or slot index look the same in a log.
std::string GameActionMessage::toString() const {
    return "GameActionMessage(action: " + action() + ", cardIndex: " + printed(cardIndex()) +
           ", position: " + printed(position()) + ", unitId: " + printed(unitId()) + ", to: " + printed(to()) +
           ", attackerId: " + printed(attackerId()) + ", defenderId: " + printed(defenderId()) + ")";
}

// toJson and read are defined only in this source file, and the header declares these
// instantiations extern, so each kind needs its line here or its users fail to link. A new kind
// also needs an entry in kKinds to be readable and one in messageClassName to be named.
template class GameMessageOf<JoinRequest, JoinRequestFields>;
template class GameMessageOf<JoinAccepted, JoinAcceptedFields>;
template class GameMessageOf<JoinRejected, JoinRejectedFields>;
template class GameMessageOf<LanAnnounce, LanAnnounceFields>;
template class GameMessageOf<GameSetupMessage, GameSetupFields>;
template class GameMessageOf<PlayerReady, PlayerReadyFields>;
template class GameMessageOf<GameStartMessage, GameStartFields>;
template class GameMessageOf<GameActionMessage, GameActionFields>;
template class GameMessageOf<ActionResultMessage, ActionResultFields>;
template class GameMessageOf<PhaseChangeMessage, PhaseChangeFields>;
template class GameMessageOf<CardDrawnMessage, CardDrawnFields>;
template class GameMessageOf<OpponentDrewMessage, OpponentDrewFields>;
template class GameMessageOf<StateHashMessage, StateHashFields>;
template class GameMessageOf<GameOverMessage, GameOverFields>;
template class GameMessageOf<UnitTurnMessage, UnitTurnFields>;
template class GameMessageOf<BattleOrderMessage, BattleOrderFields>;
template class GameMessageOf<PingMessage, NoFields>;
template class GameMessageOf<PongMessage, NoFields>;

// The header's template would call std::to_string on the value, which does not exist for a
// position; this overload is chosen instead. Unlike printed above, it keeps the position's own
// order and does not move "row" and "col" to the front.
std::string messageFieldText(const std::optional<MessagePosition>& position) {
    if (!position) {
        return "null";
    }
    std::string text = "{";
    bool first = true;
    for (const auto& [key, value] : *position) {
        text += (first ? "" : ", ") + key + ": " + std::to_string(value);
        first = false;
    }
    return text + "}";
}

std::optional<std::string_view> messageClassName(std::string_view type) {
    // Static, and made of views of string literals, so the returned name stays valid after the
    // call. The list repeats the kinds of kKinds and has to be kept in step by hand.
    static constexpr std::pair<std::string_view, std::string_view> kNames[] = {
        {JoinRequest::kType, "JoinRequest"},
        {JoinAccepted::kType, "JoinAccepted"},
        {JoinRejected::kType, "JoinRejected"},
        {LanAnnounce::kType, "LanAnnounce"},
        {GameSetupMessage::kType, "GameSetupMessage"},
        {PlayerReady::kType, "PlayerReady"},
        {GameStartMessage::kType, "GameStartMessage"},
        {GameActionMessage::kType, "GameActionMessage"},
        {ActionResultMessage::kType, "ActionResultMessage"},
        {PhaseChangeMessage::kType, "PhaseChangeMessage"},
        {CardDrawnMessage::kType, "CardDrawnMessage"},
        {OpponentDrewMessage::kType, "OpponentDrewMessage"},
        {StateHashMessage::kType, "StateHashMessage"},
        {GameOverMessage::kType, "GameOverMessage"},
        {UnitTurnMessage::kType, "UnitTurnMessage"},
        {BattleOrderMessage::kType, "BattleOrderMessage"},
        {PingMessage::kType, "PingMessage"},
        {PongMessage::kType, "PongMessage"},
    };
    for (const auto& [wire, name] : kNames) {
        // An exact, case-sensitive match, as in fromJson, so a name is found for the same wire
        // texts that can be read.
        if (wire == type) {
            return name;
        }
    }
    return std::nullopt;
}

} // namespace zd
