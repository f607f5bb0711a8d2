#pragma once

// The messages two programs exchange while they play one match: one JSON object with a "type"
// text per WebSocket text frame (and the LAN announcement as one UDP datagram).
//
// Every kind lists its keys once, in its fields' visit(): the reader and the writer both walk
// that list, so a kind reads its keys and writes them back in the same order, "type" first.
// Value types on the wire:
// - text: a JSON string;
// - integer: a JSON number written without fraction or exponent (1.0 and 1e2 are refused);
// - number: any JSON number, truncated toward zero (2.7 reads as 2, -2.7 as -2);
// - text list: an array of strings only; number list: an array of numbers, each truncated;
// - object: any JSON object, kept as it stands;
// - flag: true or false;
// - position: an object whose every entry is a number, truncated; "row" and "col" are the cell.
// A required key that is absent or null fails the read; an optional key that is absent or null
// leaves its field empty, and an empty field is never written. Numbers outside signed 64 bits
// fail the read. Values are not judged beyond their JSON type (a "winner" of 7 reads as 7).

#include "models/ordered_string_map.h"

#include <nlohmann/json.hpp>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace zd {

using Json = nlohmann::ordered_json;

// A board cell on the wire, {"row": R, "col": C}. Entries other than "row" and "col" are kept
// as they were read (and written back after the two) but mean nothing; whoever uses the cell
// looks up "row" and "col" and refuses a position that lacks either.
using MessagePosition = OrderedStringMap<int64_t>;

MessagePosition messagePosition(int64_t row, int64_t col);

// Text a peer sent, made fit for one log line: control characters escaped and the length cut at
// 240 bytes (on a whole UTF-8 sequence, followed by "..."), so a peer can neither forge nor flood
// log lines.
std::string printableForLog(std::string_view text);

// A message that could not be read. Any text taken from the received message is quoted with
// its control characters escaped and its length bounded, so the error can go into a log line.
class GameMessageError : public std::runtime_error {
public:
    explicit GameMessageError(const std::string& message);
};

// The "type" names no kind, or is missing: "Unknown message type: <value or null>".
class GameMessageFormatError final : public GameMessageError {
public:
    using GameMessageError::GameMessageError;
};

// A key does not have its kind's value type, or a required key is missing or null; also a
// message that is not a JSON object, or whose "type" is not a text.
class GameMessageTypeError final : public GameMessageError {
public:
    using GameMessageError::GameMessageError;
};

// The base of every message kind: plain immutable values, every field set when built.
class GameMessage {
public:
    virtual ~GameMessage() = default;

    // The kind's wire text, the value of "type".
    virtual std::string_view type() const = 0;
    // The message as a JSON object: "type" first, then the kind's keys in order.
    virtual Json toJson() const = 0;
    // The same kind with equal fields.
    virtual bool sameAs(const GameMessage& other) const = 0;

    // The compact JSON text of toJson(), the payload of one text frame. Never throws: text
    // that is not valid UTF-8 is written with U+FFFD in place of each broken sequence.
    std::string encode() const;

    // The kind whose wire text equals "type" (case-sensitive), read by that kind's rules.
    // Throws GameMessageFormatError or GameMessageTypeError; no message is built then.
    static std::unique_ptr<GameMessage> fromJson(const Json& json);
    // The same without throwing: nothing, and the error's text in error.
    static std::unique_ptr<GameMessage> tryFromJson(const Json& json, std::string* error = nullptr);
    // One received text frame: the text is decoded as JSON (nesting, UTF-8 and NUL bytes
    // checked first), must be an object, and is read with fromJson. Never throws: a refused
    // frame gives nothing and the error's text in error, for the receiver to log.
    static std::unique_ptr<GameMessage> decode(std::string_view text, std::string* error = nullptr);

    // This message as the given kind, or null when it is another kind.
    template <typename Kind> const Kind* as() const { return dynamic_cast<const Kind*>(this); }

protected:
    GameMessage() = default;
    GameMessage(const GameMessage&) = default;
    GameMessage(GameMessage&&) = default;
    GameMessage& operator=(const GameMessage&) = default;
    GameMessage& operator=(GameMessage&&) = default;
};

// What every kind shares: its wire text (Kind::kType), its fields and their one key list.
template <typename Kind, typename Fields> class GameMessageOf : public GameMessage {
public:
    std::string_view type() const final { return Kind::kType; }
    Json toJson() const final;
    bool sameAs(const GameMessage& other) const final {
        const auto* same = dynamic_cast<const Kind*>(&other);
        return same != nullptr && same->fields() == fields();
    }

    const Fields& fields() const { return m_fields; }

    // This kind read from a message object (its "type" is not looked at). Throws
    // GameMessageTypeError.
    static Kind read(const Json& json);

    friend bool operator==(const Kind& a, const Kind& b) { return a.fields() == b.fields(); }

protected:
    explicit GameMessageOf(Fields fields) : m_fields(std::move(fields)) {}

private:
    Fields m_fields;
};

// --- Joining ---

struct JoinRequestFields {
    std::string playerName{};
    std::string version{};
    std::optional<std::string> token{};
    std::optional<std::string> roomId{};

    bool operator==(const JoinRequestFields&) const = default;
    template <typename V, typename F> static void visit(V& v, F& f) {
        v.text("player_name", f.playerName);
        v.text("version", f.version);
        v.text("token", f.token);
        v.text("room_id", f.roomId);
    }
};

// A client asks to join a room.
class JoinRequest final : public GameMessageOf<JoinRequest, JoinRequestFields> {
public:
    static constexpr std::string_view kType = "join_request";
    explicit JoinRequest(JoinRequestFields fields) : GameMessageOf(std::move(fields)) {}
    JoinRequest(std::string playerName, std::string version, std::optional<std::string> token = std::nullopt,
                std::optional<std::string> roomId = std::nullopt)
        : JoinRequest(
              JoinRequestFields{std::move(playerName), std::move(version), std::move(token), std::move(roomId)}) {}

    const std::string& playerName() const { return fields().playerName; }
    const std::string& version() const { return fields().version; }
    const std::optional<std::string>& token() const { return fields().token; }
    const std::optional<std::string>& roomId() const { return fields().roomId; }
};

struct JoinAcceptedFields {
    int64_t playerNumber = 0;
    std::string roomId{};
    // A LAN host's own name, for the joiner's screen (the game server sends none).
    std::optional<std::string> hostName{};

    bool operator==(const JoinAcceptedFields&) const = default;
    template <typename V, typename F> static void visit(V& v, F& f) {
        v.integer("player_number", f.playerNumber);
        v.text("room_id", f.roomId);
        v.text("host_name", f.hostName);
    }
};

// The joiner's side (1 or 2) and its room.
class JoinAccepted final : public GameMessageOf<JoinAccepted, JoinAcceptedFields> {
public:
    static constexpr std::string_view kType = "join_accepted";
    explicit JoinAccepted(JoinAcceptedFields fields) : GameMessageOf(std::move(fields)) {}
    JoinAccepted(int64_t playerNumber, std::string roomId, std::optional<std::string> hostName = std::nullopt)
        : JoinAccepted(JoinAcceptedFields{playerNumber, std::move(roomId), std::move(hostName)}) {}

    int64_t playerNumber() const { return fields().playerNumber; }
    const std::string& roomId() const { return fields().roomId; }
    const std::optional<std::string>& hostName() const { return fields().hostName; }
};

struct JoinRejectedFields {
    std::string reason{};

    bool operator==(const JoinRejectedFields&) const = default;
    template <typename V, typename F> static void visit(V& v, F& f) { v.text("reason", f.reason); }
};

class JoinRejected final : public GameMessageOf<JoinRejected, JoinRejectedFields> {
public:
    static constexpr std::string_view kType = "join_rejected";
    explicit JoinRejected(JoinRejectedFields fields) : GameMessageOf(std::move(fields)) {}
    explicit JoinRejected(std::string reason) : JoinRejected(JoinRejectedFields{std::move(reason)}) {}

    const std::string& reason() const { return fields().reason; }
};

struct LanAnnounceFields {
    std::string hostName{};
    int64_t port = 0;
    std::string version{};
    int64_t playerCount = 0;
    int64_t maxPlayers = 0;
    std::string roomId{};

    bool operator==(const LanAnnounceFields&) const = default;
    template <typename V, typename F> static void visit(V& v, F& f) {
        v.text("host_name", f.hostName);
        v.integer("port", f.port);
        v.text("version", f.version);
        v.integer("player_count", f.playerCount);
        v.integer("max_players", f.maxPlayers);
        v.text("room_id", f.roomId);
    }
};

// A hosted game, broadcast on the local network.
class LanAnnounce final : public GameMessageOf<LanAnnounce, LanAnnounceFields> {
public:
    static constexpr std::string_view kType = "lan_announce";
    explicit LanAnnounce(LanAnnounceFields fields) : GameMessageOf(std::move(fields)) {}
    LanAnnounce(std::string hostName, int64_t port, std::string version, int64_t playerCount, int64_t maxPlayers,
                std::string roomId)
        : LanAnnounce(LanAnnounceFields{std::move(hostName), port, std::move(version), playerCount, maxPlayers,
                                        std::move(roomId)}) {}

    const std::string& hostName() const { return fields().hostName; }
    int64_t port() const { return fields().port; }
    const std::string& version() const { return fields().version; }
    int64_t playerCount() const { return fields().playerCount; }
    int64_t maxPlayers() const { return fields().maxPlayers; }
    const std::string& roomId() const { return fields().roomId; }
};

// --- Setting up a match ---

struct GameSetupFields {
    std::string phase{};

    bool operator==(const GameSetupFields&) const = default;
    template <typename V, typename F> static void visit(V& v, F& f) { v.text("phase", f.phase); }
};

class GameSetupMessage final : public GameMessageOf<GameSetupMessage, GameSetupFields> {
public:
    static constexpr std::string_view kType = "game_setup";
    explicit GameSetupMessage(GameSetupFields fields) : GameMessageOf(std::move(fields)) {}
    explicit GameSetupMessage(std::string phase) : GameSetupMessage(GameSetupFields{std::move(phase)}) {}

    const std::string& phase() const { return fields().phase; }
};

struct PlayerReadyFields {
    std::string championId{};
    std::string castleId{};
    std::vector<std::string> deckCardIds{};
    std::optional<std::string> relicId{};
    std::optional<Json> avatar{};

    bool operator==(const PlayerReadyFields&) const = default;
    template <typename V, typename F> static void visit(V& v, F& f) {
        v.text("champion_id", f.championId);
        v.text("castle_id", f.castleId);
        v.textList("deck_card_ids", f.deckCardIds);
        v.text("relic_id", f.relicId);
        v.object("avatar", f.avatar);
    }
};

// The online client's deck, sent to the game server once it has joined.
class PlayerReady final : public GameMessageOf<PlayerReady, PlayerReadyFields> {
public:
    static constexpr std::string_view kType = "player_ready";
    explicit PlayerReady(PlayerReadyFields fields) : GameMessageOf(std::move(fields)) {}
    PlayerReady(std::string championId, std::string castleId, std::vector<std::string> deckCardIds,
                std::optional<std::string> relicId = std::nullopt, std::optional<Json> avatar = std::nullopt)
        : PlayerReady(PlayerReadyFields{std::move(championId), std::move(castleId), std::move(deckCardIds),
                                        std::move(relicId), std::move(avatar)}) {}

    const std::string& championId() const { return fields().championId; }
    const std::string& castleId() const { return fields().castleId; }
    const std::vector<std::string>& deckCardIds() const { return fields().deckCardIds; }
    const std::optional<std::string>& relicId() const { return fields().relicId; }
    const std::optional<Json>& avatar() const { return fields().avatar; }
};

// Built with designated initializers: GameStartMessage({.yourPlayer = 2, ..., .seed = seed}).
struct GameStartFields {
    int64_t yourPlayer = 0;
    std::string p1Champion{};
    std::string p2Champion{};
    // "" when the side has no castle.
    std::string p1Castle{};
    std::string p2Castle{};
    int64_t p1HandSize = 0;
    int64_t p2HandSize = 0;
    std::optional<std::vector<std::string>> yourHand{};
    // The shared seed; a client refuses to start without one.
    std::optional<int64_t> seed{};
    // The hand in order, then the draw pile in order.
    std::optional<std::vector<std::string>> p1Deck{};
    std::optional<std::vector<std::string>> p2Deck{};
    std::optional<std::string> p1Relic{};
    std::optional<std::string> p2Relic{};
    std::optional<Json> p1Avatar{};
    std::optional<Json> p2Avatar{};

    bool operator==(const GameStartFields&) const = default;
    template <typename V, typename F> static void visit(V& v, F& f) {
        v.number("your_player", f.yourPlayer);
        v.text("p1_champion", f.p1Champion);
        v.text("p2_champion", f.p2Champion);
        v.text("p1_castle", f.p1Castle);
        v.text("p2_castle", f.p2Castle);
        v.number("p1_hand_size", f.p1HandSize);
        v.number("p2_hand_size", f.p2HandSize);
        v.textList("your_hand", f.yourHand);
        v.number("seed", f.seed);
        v.textList("p1_deck", f.p1Deck);
        v.textList("p2_deck", f.p2Deck);
        v.text("p1_relic", f.p1Relic);
        v.text("p2_relic", f.p2Relic);
        v.object("p1_avatar", f.p1Avatar);
        v.object("p2_avatar", f.p2Avatar);
    }
};

// Everything a client needs to start the same match as the host.
class GameStartMessage final : public GameMessageOf<GameStartMessage, GameStartFields> {
public:
    static constexpr std::string_view kType = "game_start";
    explicit GameStartMessage(GameStartFields fields) : GameMessageOf(std::move(fields)) {}

    int64_t yourPlayer() const { return fields().yourPlayer; }
    const std::string& p1Champion() const { return fields().p1Champion; }
    const std::string& p2Champion() const { return fields().p2Champion; }
    const std::string& p1Castle() const { return fields().p1Castle; }
    const std::string& p2Castle() const { return fields().p2Castle; }
    int64_t p1HandSize() const { return fields().p1HandSize; }
    int64_t p2HandSize() const { return fields().p2HandSize; }
    const std::optional<std::vector<std::string>>& yourHand() const { return fields().yourHand; }
    const std::optional<int64_t>& seed() const { return fields().seed; }
    const std::optional<std::vector<std::string>>& p1Deck() const { return fields().p1Deck; }
    const std::optional<std::vector<std::string>>& p2Deck() const { return fields().p2Deck; }
    const std::optional<std::string>& p1Relic() const { return fields().p1Relic; }
    const std::optional<std::string>& p2Relic() const { return fields().p2Relic; }
    const std::optional<Json>& p1Avatar() const { return fields().p1Avatar; }
    const std::optional<Json>& p2Avatar() const { return fields().p2Avatar; }
};

// --- Player actions ---

// The action kinds of "game_action" (and of "action_result", which echoes them).
namespace action_kind {
inline constexpr std::string_view summon = "summon";
inline constexpr std::string_view move = "move";
inline constexpr std::string_view attack = "attack";
inline constexpr std::string_view socket = "socket";
inline constexpr std::string_view endPhase = "end_phase";
// Accepted by the receiver; never sent by this program.
inline constexpr std::string_view pass = "pass";
inline constexpr std::string_view placeChampion = "place_champion";
inline constexpr std::string_view placeCastle = "place_castle";
// "card_index" 1: the player redrew; 0: the hand was kept.
inline constexpr std::string_view mulliganDone = "mulligan_done";
inline constexpr std::string_view skipBattle = "skip_battle";
inline constexpr std::string_view castSpell = "cast_spell";
inline constexpr std::string_view equipItem = "equip_item";
inline constexpr std::string_view useItem = "use_item";
inline constexpr std::string_view unequipItem = "unequip_item";
inline constexpr std::string_view battleAbility = "battle_ability";
inline constexpr std::string_view activateAbility = "activate_ability";
// "card_id" lists the discarded cards' ids joined by ",".
inline constexpr std::string_view discard = "discard";
inline constexpr std::string_view castFromSocket = "cast_from_socket";
inline constexpr std::string_view demolishWall = "demolish_wall";
inline constexpr std::string_view placeTrap = "place_trap";

// In the order of the protocol's table of kinds.
inline constexpr std::array<std::string_view, 20> all = {
    summon,       move,           attack,       socket,    endPhase, pass,        placeChampion, placeCastle,
    mulliganDone, skipBattle,     castSpell,    equipItem, useItem,  unequipItem, battleAbility, activateAbility,
    discard,      castFromSocket, demolishWall, placeTrap,
};
} // namespace action_kind

// One action of one player; every field but action is optional. The plain constructor takes
// the fields by name: GameActionMessage({.action = "use_item", .unitId = id, .slotIndex = 0}).
struct GameActionFields {
    std::string action{};
    // A hand index counted from 0 (or the amount chosen for a battle ability's cost).
    std::optional<int64_t> cardIndex{};
    std::optional<MessagePosition> position{};
    std::optional<std::string> unitId{};
    std::optional<MessagePosition> to{};
    std::optional<std::string> attackerId{};
    std::optional<std::string> defenderId{};
    std::optional<std::string> attackType{};
    std::optional<int64_t> slotIndex{};
    std::optional<std::string> cardId{};
    std::optional<std::string> targetUnitId2{};
    // "player1" or "player2".
    std::optional<std::string> targetSocketOwner{};
    std::optional<std::string> targetSocketOwner2{};
    std::optional<int64_t> slotIndex2{};
    std::optional<bool> faceUp{};
    std::optional<std::vector<int64_t>> discardedCardIndices{};

    bool operator==(const GameActionFields&) const = default;
    template <typename V, typename F> static void visit(V& v, F& f) {
        v.text("action", f.action);
        v.number("card_index", f.cardIndex);
        v.position("position", f.position);
        v.text("unit_id", f.unitId);
        v.position("to", f.to);
        v.text("attacker_id", f.attackerId);
        v.text("defender_id", f.defenderId);
        v.text("attack_type", f.attackType);
        v.number("slot_index", f.slotIndex);
        v.text("card_id", f.cardId);
        v.text("target_unit_id_2", f.targetUnitId2);
        v.text("target_socket_owner", f.targetSocketOwner);
        v.text("target_socket_owner_2", f.targetSocketOwner2);
        v.number("slot_index_2", f.slotIndex2);
        v.flag("face_up", f.faceUp);
        v.numberList("discarded_card_indices", f.discardedCardIndices);
    }
};

// The targets of a cast spell, each optional; the position is written only when both the
// row and the column are given.
struct CastSpellTargets {
    std::optional<std::string> targetUnitId{};
    std::optional<int64_t> targetRow{};
    std::optional<int64_t> targetCol{};
    // The second unit of a spell that swaps two units.
    std::optional<std::string> targetUnitId2{};
    std::optional<std::string> targetSocketOwner{};
    std::optional<int64_t> targetSocketSlot{};
    std::optional<std::string> targetSocketOwner2{};
    std::optional<int64_t> targetSocketSlot2{};
    // The hand indices of the cards discarded to pay for the spell.
    std::optional<std::vector<int64_t>> discardedCardIndices{};
};

class ActionResultMessage;

class GameActionMessage final : public GameMessageOf<GameActionMessage, GameActionFields> {
public:
    static constexpr std::string_view kType = "game_action";
    explicit GameActionMessage(GameActionFields fields) : GameMessageOf(std::move(fields)) {}

    // A unit card summoned from the hand onto a cell; no card index when the summon was made
    // by tapping a board cell.
    static GameActionMessage summon(std::string cardId, std::optional<int64_t> cardIndex, int64_t row, int64_t col);
    static GameActionMessage move(std::string unitId, int64_t row, int64_t col);
    // No attack type for the plain attack.
    static GameActionMessage attack(std::string attackerId, std::string defenderId,
                                    std::optional<std::string> attackType = std::nullopt);
    static GameActionMessage socket(std::string cardId, int64_t cardIndex, int64_t slotIndex, bool faceUp);
    static GameActionMessage endPhase();
    static GameActionMessage placeChampion(int64_t row, int64_t col);
    static GameActionMessage placeCastle(int64_t row, int64_t col);
    static GameActionMessage castSpell(std::string cardId, int64_t cardIndex, CastSpellTargets targets = {});
    // The action that a result confirms: its action and the fifteen action fields; the
    // result's own keys (player, result, reason, instance id, damage, target destroyed) are
    // left behind. A refused result gives its action too.
    static GameActionMessage fromActionResult(const ActionResultMessage& result);

    // The defender id of an attack on the tile upgrade at a cell: "tile_upgrade_7_3".
    static std::string tileUpgradeDefenderId(int64_t row, int64_t col);

    // For log lines: "GameActionMessage(action: move, cardIndex: null, position: null,
    // unitId: u1, to: {row: 3, col: 4}, attackerId: null, defenderId: null)".
    std::string toString() const;

    const std::string& action() const { return fields().action; }
    const std::optional<int64_t>& cardIndex() const { return fields().cardIndex; }
    const std::optional<MessagePosition>& position() const { return fields().position; }
    const std::optional<std::string>& unitId() const { return fields().unitId; }
    const std::optional<MessagePosition>& to() const { return fields().to; }
    const std::optional<std::string>& attackerId() const { return fields().attackerId; }
    const std::optional<std::string>& defenderId() const { return fields().defenderId; }
    const std::optional<std::string>& attackType() const { return fields().attackType; }
    const std::optional<int64_t>& slotIndex() const { return fields().slotIndex; }
    const std::optional<std::string>& cardId() const { return fields().cardId; }
    const std::optional<std::string>& targetUnitId2() const { return fields().targetUnitId2; }
    const std::optional<std::string>& targetSocketOwner() const { return fields().targetSocketOwner; }
    const std::optional<std::string>& targetSocketOwner2() const { return fields().targetSocketOwner2; }
    const std::optional<int64_t>& slotIndex2() const { return fields().slotIndex2; }
    const std::optional<bool>& faceUp() const { return fields().faceUp; }
    const std::optional<std::vector<int64_t>>& discardedCardIndices() const { return fields().discardedCardIndices; }
};

// The verdict on one action, echoing it. Built by name like GameActionFields.
struct ActionResultFields {
    int64_t player = 0;
    std::string action{};
    // "success" or "invalid" (any text reads).
    std::string result{};
    std::optional<std::string> reason{};
    std::optional<int64_t> cardIndex{};
    std::optional<MessagePosition> position{};
    std::optional<std::string> unitId{};
    std::optional<MessagePosition> to{};
    std::optional<std::string> attackerId{};
    std::optional<std::string> defenderId{};
    std::optional<std::string> attackType{};
    std::optional<int64_t> slotIndex{};
    std::optional<std::string> cardId{};
    std::optional<std::string> targetUnitId2{};
    std::optional<std::string> targetSocketOwner{};
    std::optional<std::string> targetSocketOwner2{};
    std::optional<int64_t> slotIndex2{};
    // Carried for the game server; nothing here fills or reads them.
    std::optional<std::string> instanceId{};
    std::optional<int64_t> damage{};
    std::optional<bool> targetDestroyed{};
    std::optional<bool> faceUp{};
    std::optional<std::vector<int64_t>> discardedCardIndices{};

    bool operator==(const ActionResultFields&) const = default;
    template <typename V, typename F> static void visit(V& v, F& f) {
        v.number("player", f.player);
        v.text("action", f.action);
        v.text("result", f.result);
        v.text("reason", f.reason);
        v.number("card_index", f.cardIndex);
        v.position("position", f.position);
        v.text("unit_id", f.unitId);
        v.position("to", f.to);
        v.text("attacker_id", f.attackerId);
        v.text("defender_id", f.defenderId);
        v.text("attack_type", f.attackType);
        v.number("slot_index", f.slotIndex);
        v.text("card_id", f.cardId);
        v.text("target_unit_id_2", f.targetUnitId2);
        v.text("target_socket_owner", f.targetSocketOwner);
        v.text("target_socket_owner_2", f.targetSocketOwner2);
        v.number("slot_index_2", f.slotIndex2);
        v.text("instance_id", f.instanceId);
        v.number("damage", f.damage);
        v.flag("target_destroyed", f.targetDestroyed);
        v.flag("face_up", f.faceUp);
        v.numberList("discarded_card_indices", f.discardedCardIndices);
    }
};

class ActionResultMessage final : public GameMessageOf<ActionResultMessage, ActionResultFields> {
public:
    static constexpr std::string_view kType = "action_result";
    explicit ActionResultMessage(ActionResultFields fields) : GameMessageOf(std::move(fields)) {}

    int64_t player() const { return fields().player; }
    const std::string& action() const { return fields().action; }
    const std::string& result() const { return fields().result; }
    const std::optional<std::string>& reason() const { return fields().reason; }
    const std::optional<int64_t>& cardIndex() const { return fields().cardIndex; }
    const std::optional<MessagePosition>& position() const { return fields().position; }
    const std::optional<std::string>& unitId() const { return fields().unitId; }
    const std::optional<MessagePosition>& to() const { return fields().to; }
    const std::optional<std::string>& attackerId() const { return fields().attackerId; }
    const std::optional<std::string>& defenderId() const { return fields().defenderId; }
    const std::optional<std::string>& attackType() const { return fields().attackType; }
    const std::optional<int64_t>& slotIndex() const { return fields().slotIndex; }
    const std::optional<std::string>& cardId() const { return fields().cardId; }
    const std::optional<std::string>& targetUnitId2() const { return fields().targetUnitId2; }
    const std::optional<std::string>& targetSocketOwner() const { return fields().targetSocketOwner; }
    const std::optional<std::string>& targetSocketOwner2() const { return fields().targetSocketOwner2; }
    const std::optional<int64_t>& slotIndex2() const { return fields().slotIndex2; }
    const std::optional<std::string>& instanceId() const { return fields().instanceId; }
    const std::optional<int64_t>& damage() const { return fields().damage; }
    const std::optional<bool>& targetDestroyed() const { return fields().targetDestroyed; }
    const std::optional<bool>& faceUp() const { return fields().faceUp; }
    const std::optional<std::vector<int64_t>>& discardedCardIndices() const { return fields().discardedCardIndices; }
};

// --- The course of a match ---

struct PhaseChangeFields {
    // The phase's value name, such as "mainPhase".
    std::string phase{};
    int64_t currentPlayer = 0;
    std::optional<std::vector<std::string>> battleOrder{};

    bool operator==(const PhaseChangeFields&) const = default;
    template <typename V, typename F> static void visit(V& v, F& f) {
        v.text("phase", f.phase);
        v.integer("current_player", f.currentPlayer);
        v.textList("battle_order", f.battleOrder);
    }
};

class PhaseChangeMessage final : public GameMessageOf<PhaseChangeMessage, PhaseChangeFields> {
public:
    static constexpr std::string_view kType = "phase_change";
    explicit PhaseChangeMessage(PhaseChangeFields fields) : GameMessageOf(std::move(fields)) {}
    PhaseChangeMessage(std::string phase, int64_t currentPlayer,
                       std::optional<std::vector<std::string>> battleOrder = std::nullopt)
        : PhaseChangeMessage(PhaseChangeFields{std::move(phase), currentPlayer, std::move(battleOrder)}) {}

    const std::string& phase() const { return fields().phase; }
    int64_t currentPlayer() const { return fields().currentPlayer; }
    const std::optional<std::vector<std::string>>& battleOrder() const { return fields().battleOrder; }
};

struct CardDrawnFields {
    std::string cardId{};

    bool operator==(const CardDrawnFields&) const = default;
    template <typename V, typename F> static void visit(V& v, F& f) { v.text("card_id", f.cardId); }
};

class CardDrawnMessage final : public GameMessageOf<CardDrawnMessage, CardDrawnFields> {
public:
    static constexpr std::string_view kType = "card_drawn";
    explicit CardDrawnMessage(CardDrawnFields fields) : GameMessageOf(std::move(fields)) {}
    explicit CardDrawnMessage(std::string cardId) : CardDrawnMessage(CardDrawnFields{std::move(cardId)}) {}

    const std::string& cardId() const { return fields().cardId; }
};

struct OpponentDrewFields {
    int64_t handSize = 0;

    bool operator==(const OpponentDrewFields&) const = default;
    template <typename V, typename F> static void visit(V& v, F& f) { v.integer("hand_size", f.handSize); }
};

class OpponentDrewMessage final : public GameMessageOf<OpponentDrewMessage, OpponentDrewFields> {
public:
    static constexpr std::string_view kType = "opponent_drew";
    explicit OpponentDrewMessage(OpponentDrewFields fields) : GameMessageOf(std::move(fields)) {}
    explicit OpponentDrewMessage(int64_t handSize) : OpponentDrewMessage(OpponentDrewFields{handSize}) {}

    int64_t handSize() const { return fields().handSize; }
};

struct StateHashFields {
    int64_t turn = 0;
    std::string hash{};

    bool operator==(const StateHashFields&) const = default;
    template <typename V, typename F> static void visit(V& v, F& f) {
        v.integer("turn", f.turn);
        v.text("hash", f.hash);
    }
};

class StateHashMessage final : public GameMessageOf<StateHashMessage, StateHashFields> {
public:
    static constexpr std::string_view kType = "state_hash";
    explicit StateHashMessage(StateHashFields fields) : GameMessageOf(std::move(fields)) {}
    StateHashMessage(int64_t turn, std::string hash) : StateHashMessage(StateHashFields{turn, std::move(hash)}) {}

    int64_t turn() const { return fields().turn; }
    const std::string& hash() const { return fields().hash; }
};

struct GameOverFields {
    // 1 or 2 for the winning side, 0 for a draw.
    int64_t winner = 0;
    std::string reason{};

    bool operator==(const GameOverFields&) const = default;
    template <typename V, typename F> static void visit(V& v, F& f) {
        v.integer("winner", f.winner);
        v.text("reason", f.reason);
    }
};

class GameOverMessage final : public GameMessageOf<GameOverMessage, GameOverFields> {
public:
    static constexpr std::string_view kType = "game_over";
    explicit GameOverMessage(GameOverFields fields) : GameMessageOf(std::move(fields)) {}
    GameOverMessage(int64_t winner, std::string reason) : GameOverMessage(GameOverFields{winner, std::move(reason)}) {}

    int64_t winner() const { return fields().winner; }
    const std::string& reason() const { return fields().reason; }
};

struct UnitTurnFields {
    // The battle unit whose action the sender now waits for.
    std::string unitId{};

    bool operator==(const UnitTurnFields&) const = default;
    template <typename V, typename F> static void visit(V& v, F& f) { v.text("unit_id", f.unitId); }
};

class UnitTurnMessage final : public GameMessageOf<UnitTurnMessage, UnitTurnFields> {
public:
    static constexpr std::string_view kType = "unit_turn";
    explicit UnitTurnMessage(UnitTurnFields fields) : GameMessageOf(std::move(fields)) {}
    explicit UnitTurnMessage(std::string unitId) : UnitTurnMessage(UnitTurnFields{std::move(unitId)}) {}

    const std::string& unitId() const { return fields().unitId; }
};

struct BattleOrderFields {
    std::vector<std::string> unitIds{};

    bool operator==(const BattleOrderFields&) const = default;
    template <typename V, typename F> static void visit(V& v, F& f) { v.textList("unit_ids", f.unitIds); }
};

class BattleOrderMessage final : public GameMessageOf<BattleOrderMessage, BattleOrderFields> {
public:
    static constexpr std::string_view kType = "battle_order";
    explicit BattleOrderMessage(BattleOrderFields fields) : GameMessageOf(std::move(fields)) {}
    explicit BattleOrderMessage(std::vector<std::string> unitIds)
        : BattleOrderMessage(BattleOrderFields{std::move(unitIds)}) {}

    const std::vector<std::string>& unitIds() const { return fields().unitIds; }
};

// --- Keeping the link alive ---

// Ping and pong carry nothing but "type"; further keys in a received one are ignored.
struct NoFields {
    bool operator==(const NoFields&) const = default;
    template <typename V, typename F> static void visit(V&, F&) {}
};

class PingMessage final : public GameMessageOf<PingMessage, NoFields> {
public:
    static constexpr std::string_view kType = "ping";
    PingMessage() : GameMessageOf(NoFields{}) {}
    explicit PingMessage(NoFields fields) : GameMessageOf(fields) {}
};

class PongMessage final : public GameMessageOf<PongMessage, NoFields> {
public:
    static constexpr std::string_view kType = "pong";
    PongMessage() : GameMessageOf(NoFields{}) {}
    explicit PongMessage(NoFields fields) : GameMessageOf(fields) {}
};

// The kinds' shared members are compiled once, in game_message.cpp.
extern template class GameMessageOf<JoinRequest, JoinRequestFields>;
extern template class GameMessageOf<JoinAccepted, JoinAcceptedFields>;
extern template class GameMessageOf<JoinRejected, JoinRejectedFields>;
extern template class GameMessageOf<LanAnnounce, LanAnnounceFields>;
extern template class GameMessageOf<GameSetupMessage, GameSetupFields>;
extern template class GameMessageOf<PlayerReady, PlayerReadyFields>;
extern template class GameMessageOf<GameStartMessage, GameStartFields>;
extern template class GameMessageOf<GameActionMessage, GameActionFields>;
extern template class GameMessageOf<ActionResultMessage, ActionResultFields>;
extern template class GameMessageOf<PhaseChangeMessage, PhaseChangeFields>;
extern template class GameMessageOf<CardDrawnMessage, CardDrawnFields>;
extern template class GameMessageOf<OpponentDrewMessage, OpponentDrewFields>;
extern template class GameMessageOf<StateHashMessage, StateHashFields>;
extern template class GameMessageOf<GameOverMessage, GameOverFields>;
extern template class GameMessageOf<UnitTurnMessage, UnitTurnFields>;
extern template class GameMessageOf<BattleOrderMessage, BattleOrderFields>;
extern template class GameMessageOf<PingMessage, NoFields>;
extern template class GameMessageOf<PongMessage, NoFields>;

// A field of a message as the network logs print it: "null" when it is absent, a flag as
// "true"/"false", a position as "{row: 3, col: 4}".
template <typename T> std::string messageFieldText(const std::optional<T>& value) {
    if (!value) {
        return "null";
    }
    if constexpr (std::is_same_v<T, std::string>) {
        return *value;
    } else if constexpr (std::is_same_v<T, bool>) {
        return *value ? "true" : "false";
    } else {
        return std::to_string(*value);
    }
}
std::string messageFieldText(const std::optional<MessagePosition>& position);

// The class name of a message kind ("JoinRequest" for "join_request"), as log lines name what a
// program does not handle; none for a wire type that is no kind of ours.
std::optional<std::string_view> messageClassName(std::string_view type);

} // namespace zd
