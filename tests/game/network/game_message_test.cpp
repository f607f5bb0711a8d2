#include "game/network/game_message.h"

#include "platform/files.h"
#include "support/hostile_json.h"
#include "support/test_support.h"

#include <QDir>

#include <gtest/gtest.h>

#include <limits>

namespace zd {
namespace {

constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();

std::vector<std::string> keysOf(const Json& object) {
    std::vector<std::string> keys;
    for (const auto& [key, value] : object.items()) {
        keys.push_back(key);
    }
    return keys;
}

// The message of a text that must read; fails the test with the error otherwise.
std::unique_ptr<GameMessage> readOk(const std::string& text) {
    std::string error;
    auto message = GameMessage::decode(text, &error);
    EXPECT_TRUE(message) << error;
    return message;
}

// The error of a text that must be refused; "" when it was read.
std::string readError(const std::string& text) {
    std::string error;
    const auto message = GameMessage::decode(text, &error);
    if (message) {
        ADD_FAILURE() << "read as " << message->encode();
        return "";
    }
    EXPECT_FALSE(error.empty());
    return error;
}

Json sampleAvatar() {
    return Json::parse(R"({"body": "tall", "layers": [{"id": "hair_03", "tint": null}, 2.5, true], "extra": {}})");
}

// --- Every kind, written and read back ---

struct RoundTripCase {
    std::string name;
    std::shared_ptr<const GameMessage> message;
    std::vector<std::string> keys;
};

std::vector<RoundTripCase> roundTripCases() {
    const auto make = [](auto message) -> std::shared_ptr<const GameMessage> {
        return std::make_shared<decltype(message)>(std::move(message));
    };
    return {
        {"join_request full",
         make(JoinRequest("Ana", "1.0.0", "tok-1", "room-7")),
         {"type", "player_name", "version", "token", "room_id"}},
        {"join_request minimal", make(JoinRequest("Ana", "0.1.0")), {"type", "player_name", "version"}},
        {"join_accepted", make(JoinAccepted(2, "room-7")), {"type", "player_number", "room_id"}},
        {"join_accepted from a LAN host",
         make(JoinAccepted(2, "room-7", "Aster")),
         {"type", "player_number", "room_id", "host_name"}},
        {"join_rejected", make(JoinRejected("Game is full")), {"type", "reason"}},
        {"lan_announce",
         make(LanAnnounce("Ana", 41235, "0.1.0", 1, 2, "room-7")),
         {"type", "host_name", "port", "version", "player_count", "max_players", "room_id"}},
        {"game_setup", make(GameSetupMessage("setup")), {"type", "phase"}},
        {"player_ready full",
         make(PlayerReady("hero_jack_clubs", "castle_stone", {"unit_b", "unit_a", "unit_b"}, "relic_moon",
                          sampleAvatar())),
         {"type", "champion_id", "castle_id", "deck_card_ids", "relic_id", "avatar"}},
        {"player_ready minimal",
         make(PlayerReady("hero_jack_clubs", "", {})),
         {"type", "champion_id", "castle_id", "deck_card_ids"}},
        {"game_start full",
         make(GameStartMessage({.yourPlayer = 2,
                                .p1Champion = "hero_jack_clubs",
                                .p2Champion = "hero_queen_hearts",
                                .p1Castle = "castle_stone",
                                .p2Castle = "",
                                .p1HandSize = 5,
                                .p2HandSize = 6,
                                .yourHand = std::vector<std::string>{"c3", "c1"},
                                .seed = 4294967295,
                                .p1Deck = std::vector<std::string>{"c9", "c2", "c9"},
                                .p2Deck = std::vector<std::string>{},
                                .p1Relic = "relic_sun",
                                .p2Relic = "relic_moon",
                                .p1Avatar = sampleAvatar(),
                                .p2Avatar = Json::object()})),
         {"type", "your_player", "p1_champion", "p2_champion", "p1_castle", "p2_castle", "p1_hand_size", "p2_hand_size",
          "your_hand", "seed", "p1_deck", "p2_deck", "p1_relic", "p2_relic", "p1_avatar", "p2_avatar"}},
        {"game_start minimal",
         make(GameStartMessage({.yourPlayer = 1,
                                .p1Champion = "hero_jack_clubs",
                                .p2Champion = "hero_queen_hearts",
                                .p1Castle = "",
                                .p2Castle = "",
                                .p1HandSize = 5,
                                .p2HandSize = 5})),
         {"type", "your_player", "p1_champion", "p2_champion", "p1_castle", "p2_castle", "p1_hand_size",
          "p2_hand_size"}},
        {"game_start at the ends of 64 bits",
         make(GameStartMessage({.yourPlayer = kMin,
                                .p1Champion = "a",
                                .p2Champion = "b",
                                .p1HandSize = kMax,
                                .p2HandSize = -1,
                                .seed = kMax})),
         {"type", "your_player", "p1_champion", "p2_champion", "p1_castle", "p2_castle", "p1_hand_size", "p2_hand_size",
          "seed"}},
        {"game_action full",
         make(GameActionMessage({.action = "cast_from_socket",
                                 .cardIndex = -1,
                                 .position = messagePosition(7, 3),
                                 .unitId = "u1",
                                 .to = messagePosition(0, 14),
                                 .attackerId = "u2",
                                 .defenderId = "tile_upgrade_7_3",
                                 .attackType = "fire",
                                 .slotIndex = kMax,
                                 .cardId = "spell_swap",
                                 .targetUnitId2 = "u3",
                                 .targetSocketOwner = "player1",
                                 .targetSocketOwner2 = "player2",
                                 .slotIndex2 = kMin,
                                 .faceUp = false,
                                 .discardedCardIndices = std::vector<int64_t>{4, 0, 4}})),
         {"type", "action", "card_index", "position", "unit_id", "to", "attacker_id", "defender_id", "attack_type",
          "slot_index", "card_id", "target_unit_id_2", "target_socket_owner", "target_socket_owner_2", "slot_index_2",
          "face_up", "discarded_card_indices"}},
        {"game_action minimal", make(GameActionMessage::endPhase()), {"type", "action"}},
        {"action_result full",
         make(ActionResultMessage({.player = 2,
                                   .action = "attack",
                                   .result = "success",
                                   .reason = "",
                                   .cardIndex = 0,
                                   .position = messagePosition(1, 7),
                                   .unitId = "u1",
                                   .to = messagePosition(2, 7),
                                   .attackerId = "u1",
                                   .defenderId = "u9",
                                   .attackType = "ice",
                                   .slotIndex = 1,
                                   .cardId = "card",
                                   .targetUnitId2 = "u4",
                                   .targetSocketOwner = "player2",
                                   .targetSocketOwner2 = "player1",
                                   .slotIndex2 = 2,
                                   .instanceId = "inst-5",
                                   .damage = kMin,
                                   .targetDestroyed = true,
                                   .faceUp = true,
                                   .discardedCardIndices = std::vector<int64_t>{}})),
         {"type",
          "player",
          "action",
          "result",
          "reason",
          "card_index",
          "position",
          "unit_id",
          "to",
          "attacker_id",
          "defender_id",
          "attack_type",
          "slot_index",
          "card_id",
          "target_unit_id_2",
          "target_socket_owner",
          "target_socket_owner_2",
          "slot_index_2",
          "instance_id",
          "damage",
          "target_destroyed",
          "face_up",
          "discarded_card_indices"}},
        {"action_result minimal",
         make(ActionResultMessage({.player = 1, .action = "move", .result = "invalid"})),
         {"type", "player", "action", "result"}},
        {"phase_change full",
         make(PhaseChangeMessage("battlePhase", 2, std::vector<std::string>{"u2", "u1"})),
         {"type", "phase", "current_player", "battle_order"}},
        {"phase_change minimal", make(PhaseChangeMessage("mainPhase", 1)), {"type", "phase", "current_player"}},
        {"card_drawn", make(CardDrawnMessage("unit_white_014")), {"type", "card_id"}},
        {"opponent_drew", make(OpponentDrewMessage(kMax)), {"type", "hand_size"}},
        {"state_hash", make(StateHashMessage(12, "9f86d081")), {"type", "turn", "hash"}},
        {"game_over", make(GameOverMessage(0, "Game over")), {"type", "winner", "reason"}},
        {"unit_turn", make(UnitTurnMessage("u7")), {"type", "unit_id"}},
        {"battle_order full", make(BattleOrderMessage({"u3", "u1", "u2"})), {"type", "unit_ids"}},
        {"battle_order empty", make(BattleOrderMessage(std::vector<std::string>{})), {"type", "unit_ids"}},
        {"ping", make(PingMessage()), {"type"}},
        {"pong", make(PongMessage()), {"type"}},
    };
}

TEST(GameMessageRoundTrip, EveryKindReadsBackWithEqualFieldsAndKeysInOrder) {
    for (const auto& c : roundTripCases()) {
        SCOPED_TRACE(c.name);
        const Json json = c.message->toJson();
        EXPECT_EQ(keysOf(json), c.keys);
        EXPECT_EQ(json["type"], std::string(c.message->type()));
        const std::string text = c.message->encode();
        EXPECT_EQ(text, json.dump()) << "compact, with nothing but the message";
        const auto read = readOk(text);
        ASSERT_TRUE(read);
        EXPECT_EQ(read->type(), c.message->type());
        EXPECT_TRUE(read->sameAs(*c.message));
        EXPECT_EQ(read->encode(), text);
        // Also read straight from the object, as a receiver holding a decoded frame does.
        EXPECT_TRUE(GameMessage::fromJson(json)->sameAs(*c.message));
    }
}

TEST(GameMessageRoundTrip, NumbersAreWrittenAsIntegersAndListsInTheirOrder) {
    const auto start = GameStartMessage({.yourPlayer = 2,
                                         .p1Champion = "a",
                                         .p2Champion = "b",
                                         .p1HandSize = 5,
                                         .p2HandSize = 5,
                                         .seed = 4294967295,
                                         .p1Deck = std::vector<std::string>{"c9", "c2", "c9"}});
    EXPECT_EQ(start.encode(), R"({"type":"game_start","your_player":2,"p1_champion":"a","p2_champion":"b",)"
                              R"("p1_castle":"","p2_castle":"","p1_hand_size":5,"p2_hand_size":5,)"
                              R"("seed":4294967295,"p1_deck":["c9","c2","c9"]})");
    const auto read = readOk(start.encode());
    ASSERT_TRUE(read);
    const auto* asStart = read->as<GameStartMessage>();
    ASSERT_NE(asStart, nullptr);
    EXPECT_EQ(asStart->seed(), 4294967295);
    EXPECT_EQ(asStart->p1Deck(), (std::vector<std::string>{"c9", "c2", "c9"}));
    EXPECT_EQ(read->as<GameActionMessage>(), nullptr);
}

TEST(GameMessageRoundTrip, DifferentKindsOrFieldsAreNotTheSame) {
    EXPECT_FALSE(PingMessage().sameAs(PongMessage()));
    EXPECT_TRUE(PingMessage().sameAs(PingMessage()));
    EXPECT_FALSE(UnitTurnMessage("u1").sameAs(CardDrawnMessage("u1")));
    EXPECT_FALSE(GameOverMessage(1, "x").sameAs(GameOverMessage(2, "x")));
    EXPECT_EQ(GameActionMessage::move("u1", 3, 4), GameActionMessage::move("u1", 3, 4));
    EXPECT_NE(GameActionMessage::move("u1", 3, 4), GameActionMessage::move("u1", 4, 3));
}

// --- What reads ---

TEST(GameMessageReading, PingAndPongIgnoreFurtherKeys) {
    const auto pong = readOk(R"({"type": "pong", "time": 12, "nested": {"a": [1]}})");
    ASSERT_TRUE(pong);
    EXPECT_NE(pong->as<PongMessage>(), nullptr);
    EXPECT_EQ(pong->encode(), R"({"type":"pong"})");
    const auto ping = readOk(R"({"type": "ping", "seq": "x"})");
    ASSERT_TRUE(ping);
    EXPECT_NE(ping->as<PingMessage>(), nullptr);
}

TEST(GameMessageReading, NumberKeysTruncateTowardZeroAndOptionalKeysMayBeMissingOrNull) {
    const auto start = readOk(R"({"type": "game_start", "your_player": 2.0, "p1_champion": "a", "p2_champion": "b",
                                  "p1_castle": "", "p2_castle": "", "p1_hand_size": 5.9, "p2_hand_size": -2.7,
                                  "your_hand": null, "p1_relic": null})");
    ASSERT_TRUE(start);
    const auto& message = *start->as<GameStartMessage>();
    EXPECT_EQ(message.yourPlayer(), 2);
    EXPECT_EQ(message.p1HandSize(), 5);
    EXPECT_EQ(message.p2HandSize(), -2);
    EXPECT_EQ(message.seed(), std::nullopt) << "no seed reads; the client refuses to start later";
    EXPECT_EQ(message.yourHand(), std::nullopt);
    EXPECT_EQ(message.p1Relic(), std::nullopt);
    EXPECT_EQ(keysOf(message.toJson()).size(), 8u) << "null keys are not written back";
}

TEST(GameMessageReading, ValuesAreNotJudgedBeyondTheirType) {
    const auto over = readOk(R"({"type": "game_over", "winner": 7, "reason": ""})");
    ASSERT_TRUE(over);
    EXPECT_EQ(over->as<GameOverMessage>()->winner(), 7);
    const auto result = readOk(R"({"type": "action_result", "player": 3, "action": "fly", "result": "maybe",
                                   "card_index": -4, "instance_id": "i", "damage": 2.5})");
    ASSERT_TRUE(result);
    const auto& r = *result->as<ActionResultMessage>();
    EXPECT_EQ(r.result(), "maybe");
    EXPECT_EQ(r.action(), "fly");
    EXPECT_EQ(r.cardIndex(), -4);
    EXPECT_EQ(r.damage(), 2);
}

TEST(GameMessageReading, PositionsTruncateAndKeepFurtherEntriesAfterRowAndColumn) {
    const auto read = readOk(R"({"type": "game_action", "action": "move", "unit_id": "u1",
                                 "position": {"row": 2.9, "col": 4}, "to": {"col": -2.7, "layer": 1, "row": 0}})");
    ASSERT_TRUE(read);
    const auto& action = *read->as<GameActionMessage>();
    ASSERT_TRUE(action.position());
    EXPECT_EQ(*action.position(), messagePosition(2, 4));
    ASSERT_TRUE(action.to());
    EXPECT_EQ(*action.to()->find("row"), 0);
    EXPECT_EQ(*action.to()->find("col"), -2);
    EXPECT_EQ(*action.to()->find("layer"), 1);
    // Written back as a position is always written: "row", then "col", then the rest.
    EXPECT_EQ(action.encode(), R"({"type":"game_action","action":"move","position":{"row":2,"col":4},)"
                               R"("unit_id":"u1","to":{"row":0,"col":-2,"layer":1}})");
}

// --- What is refused ---

struct RefusedCase {
    std::string name;
    std::string text;
    std::string error;
};

// A game_start that reads, to which one key at a time is added.
const std::string kValidStart = R"({"type": "game_start", "your_player": 1, "p1_champion": "a", "p2_champion": "b",
    "p1_castle": "", "p2_castle": "", "p1_hand_size": 5, "p2_hand_size": 5})";
const std::string kValidAction = R"({"type": "game_action", "action": "summon", "card_id": "unit_white_014"})";

std::vector<RefusedCase> refusedCases() {
    const auto start = [](const std::string& key, const std::string& value) {
        return test::withTopLevelKey(kValidStart, key, value);
    };
    const auto action = [](const std::string& key, const std::string& value) {
        return test::withTopLevelKey(kValidAction, key, value);
    };
    const std::string deepAvatar = std::string(70, '[') + std::string(70, ']');
    return {
        {"an empty object", "{}", "Unknown message type: null"},
        {"a null type", R"({"type": null})", "Unknown message type: null"},
        {"a type in the wrong case", R"({"type": "Ping"})", "Unknown message type: Ping"},
        {"a type that is not a text", R"({"type": 7})", "\"type\": expected string, found number"},
        {"an integer written with a fraction", R"({"type": "game_over", "winner": 1.0, "reason": "x"})",
         "game_over: \"winner\": expected an integer, found 1.0"},
        {"an integer written with an exponent", R"({"type": "join_accepted", "player_number": 1e0, "room_id": "r"})",
         "join_accepted: \"player_number\": expected an integer"},
        {"an integer written as a text", R"({"type": "phase_change", "phase": "mainPhase", "current_player": "1"})",
         "phase_change: \"current_player\": expected an integer, found string"},
        {"an integer past 64 bits", R"({"type": "opponent_drew", "hand_size": 9223372036854775808})",
         "opponent_drew: \"hand_size\": number is outside the signed 64-bit range"},
        {"a number written as a text", start("seed", "\"42\""), "game_start: \"seed\": expected number, found string"},
        {"a number one past 64 bits", start("seed", "9223372036854775808"),
         "game_start: \"seed\": number is outside the signed 64-bit range"},
        {"a number past unsigned 64 bits", start("seed", "18446744073709551616"),
         "\"seed\": number is outside the signed 64-bit range"},
        {"a fraction far below 64 bits", action("card_index", "-1e19"),
         "\"card_index\": number is outside the signed 64-bit range"},
        {"a required key missing", R"({"type": "join_rejected"})",
         "join_rejected: \"reason\": required key is missing or null"},
        {"a required key null", R"({"type": "unit_turn", "unit_id": null})",
         "unit_turn: \"unit_id\": required key is missing or null"},
        {"a required text given a number", R"({"type": "join_request", "player_name": 5, "version": "1"})",
         "join_request: \"player_name\": expected string, found number"},
        {"a text list holding a number", R"({"type": "battle_order", "unit_ids": ["u1", 2]})",
         "battle_order: \"unit_ids[1]\": expected string, found number"},
        {"a text list holding null",
         R"({"type": "player_ready", "champion_id": "c", "castle_id": "k", "deck_card_ids": ["a", null]})",
         "\"deck_card_ids[1]\": expected string, found null"},
        {"a text list that is a text", R"({"type": "battle_order", "unit_ids": "u1"})",
         "\"unit_ids\": expected array, found string"},
        {"an optional key of the wrong type", start("p2_relic", "5"), "\"p2_relic\": expected string, found number"},
        {"a position holding a text", action("position", R"({"row": "2", "col": 4})"),
         "game_action: \"position.row\": expected number, found string"},
        {"a position that is an array", action("to", "[3, 4]"), "\"to\": expected object, found array"},
        {"a position entry beyond row and col that is not a number",
         action("position", R"({"row": 1, "col": 2, "layer": "top"})"), "\"position.layer\": expected number"},
        {"a discarded index that is a text", action("discarded_card_indices", R"([1, "2"])"),
         "\"discarded_card_indices[1]\": expected number, found string"},
        {"discarded indices that are not a list", action("discarded_card_indices", "3"),
         "\"discarded_card_indices\": expected array, found number"},
        {"a flag written as a number", action("face_up", "1"), "\"face_up\": expected true or false, found number"},
        {"an action result's position holding null",
         R"({"type": "action_result", "player": 1, "action": "move", "result": "success", "to": {"row": 1, "col": null}})",
         "action_result: \"to.col\": expected number, found null"},
        {"an object key holding an array",
         R"({"type": "player_ready", "champion_id": "c", "castle_id": "k", "deck_card_ids": [], "avatar": []})",
         "\"avatar\": expected object, found array"},
        {"a game action without its action", R"({"type": "game_action", "card_id": "x"})",
         "game_action: \"action\": required key is missing or null"},
        {"text that is not UTF-8", "{\"type\": \"join_request\", \"player_name\": \"Ana\xff\", \"version\": \"1\"}",
         "not valid JSON"},
        {"very deep nesting inside the avatar",
         R"({"type": "player_ready", "champion_id": "c", "castle_id": "k", "deck_card_ids": [], "avatar": {"a": )" +
             deepAvatar + "}}",
         "JSON nests deeper than 64 levels"},
        {"a top level that is an array", R"([{"type": "ping"}])", "a message must be a JSON object, found array"},
        {"a top level that is a text", R"("ping")", "a message must be a JSON object, found string"},
        {"a top level that is a number", "7", "a message must be a JSON object, found number"},
        {"no text at all", "", "not valid JSON"},
    };
}

TEST(GameMessageRefusal, EachBrokenMessageGivesItsErrorAndNoMessage) {
    for (const auto& c : refusedCases()) {
        SCOPED_TRACE(c.name);
        const std::string error = readError(c.text);
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
}

TEST(GameMessageRefusal, HostileTextsAreRefusedWithTheirError) {
    auto cases = test::commonHostileCases(kValidAction, "a message must be a JSON object");
    const QDir fails(QString::fromStdString(test::fixturePath("game_message/fail")));
    for (const auto& name : fails.entryList({"*.json"}, QDir::Files, QDir::Name)) {
        cases.push_back({name.toStdString(), *readWholeFile(fails.filePath(name).toStdString()), ""});
    }
    test::expectHostileCases(cases, [](const std::string& text) -> std::optional<std::string> {
        std::string error;
        if (GameMessage::decode(text, &error)) {
            return std::nullopt;
        }
        return error;
    });
}

TEST(GameMessageRefusal, FromJsonThrowsAFormatErrorForTheTypeAndATypeErrorForAValue) {
    EXPECT_THROW(GameMessage::fromJson(Json::object()), GameMessageFormatError);
    EXPECT_THROW(GameMessage::fromJson(Json::parse(R"({"type": "game_setup"})")), GameMessageTypeError);
    EXPECT_THROW(GameMessage::fromJson(Json::parse(R"({"type": true})")), GameMessageTypeError);
    EXPECT_THROW(GameMessage::fromJson(Json::array()), GameMessageTypeError);
    std::string error;
    EXPECT_EQ(GameMessage::tryFromJson(Json::parse(R"({"type": "Ping"})"), &error), nullptr);
    EXPECT_EQ(error, "Unknown message type: Ping");
}

TEST(GameMessageRefusal, ErrorsQuoteThePeersTextSafeForALogLine) {
    const std::string forged = readError(R"({"type": "x\n[LanHost] Player joined: \u0007"})");
    EXPECT_EQ(forged, "Unknown message type: x\\n[LanHost] Player joined: \\u0007");

    const std::string huge = readError(R"({"type": ")" + std::string(100000, 'a') + "\"}");
    EXPECT_LT(huge.size(), 300u);
    EXPECT_EQ(huge.rfind("Unknown message type: aaaa", 0), 0u);
    EXPECT_EQ(huge.substr(huge.size() - 3), "...");

    // A long text of two-byte characters is cut between characters, never inside one.
    std::string accents;
    for (int i = 0; i < 500; ++i) {
        accents += "\xc3\xa9";
    }
    const std::string cut = readError(R"({"type": ")" + accents + "\"}");
    const std::string body = cut.substr(0, cut.size() - 3);
    EXPECT_NO_THROW((void)Json(body).dump()) << "the cut text is still valid UTF-8";
    EXPECT_EQ((body.size() - std::string("Unknown message type: ").size()) % 2, 0u);
}

// --- Writing never fails ---

TEST(GameMessageWriting, TextThatIsNotUtf8IsWrittenWithReplacementCharacters) {
    const JoinRequest request("Ana\xff", "0.1.0");
    std::string text;
    EXPECT_NO_THROW(text = request.encode());
    EXPECT_EQ(text, "{\"type\":\"join_request\",\"player_name\":\"Ana\xef\xbf\xbd\",\"version\":\"0.1.0\"}");
    const auto read = readOk(text);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->as<JoinRequest>()->playerName(), "Ana\xef\xbf\xbd");
}

// --- Game actions ---

TEST(GameActionFactories, EachWritesExactlyItsKeysInOrder) {
    const struct {
        std::string name;
        GameActionMessage message;
        std::string text;
    } cases[] = {
        {"end phase", GameActionMessage::endPhase(), R"({"type":"game_action","action":"end_phase"})"},
        {"summon from a board tap", GameActionMessage::summon("unit_white_014", std::nullopt, 12, 7),
         R"({"type":"game_action","action":"summon","position":{"row":12,"col":7},"card_id":"unit_white_014"})"},
        {"summon from the hand", GameActionMessage::summon("unit_white_014", 3, 12, 7),
         R"({"type":"game_action","action":"summon","card_index":3,"position":{"row":12,"col":7},)"
         R"("card_id":"unit_white_014"})"},
        {"move", GameActionMessage::move("u1", 3, 4),
         R"({"type":"game_action","action":"move","unit_id":"u1","to":{"row":3,"col":4}})"},
        {"plain attack", GameActionMessage::attack("u1", "u2"),
         R"({"type":"game_action","action":"attack","attacker_id":"u1","defender_id":"u2"})"},
        {"attack with a manifest", GameActionMessage::attack("u1", "u2", "fire"),
         R"({"type":"game_action","action":"attack","attacker_id":"u1","defender_id":"u2","attack_type":"fire"})"},
        {"attack on a tile upgrade", GameActionMessage::attack("u1", GameActionMessage::tileUpgradeDefenderId(7, 3)),
         R"({"type":"game_action","action":"attack","attacker_id":"u1","defender_id":"tile_upgrade_7_3"})"},
        {"socket", GameActionMessage::socket("trap_x", 2, 1, false),
         R"({"type":"game_action","action":"socket","card_index":2,"slot_index":1,"card_id":"trap_x","face_up":false})"},
        {"turning a socketed card face up", GameActionMessage::socket("trap_x", -1, 0, true),
         R"({"type":"game_action","action":"socket","card_index":-1,"slot_index":0,"card_id":"trap_x","face_up":true})"},
        {"place champion", GameActionMessage::placeChampion(13, 7),
         R"({"type":"game_action","action":"place_champion","position":{"row":13,"col":7},"card_id":"champion"})"},
        {"place castle", GameActionMessage::placeCastle(14, 7),
         R"({"type":"game_action","action":"place_castle","position":{"row":14,"col":7},"card_id":"castle"})"},
        {"spell without targets", GameActionMessage::castSpell("spell_heal", 0),
         R"({"type":"game_action","action":"cast_spell","card_index":0,"card_id":"spell_heal"})"},
        {"spell with a target row and no column", GameActionMessage::castSpell("spell_bolt", 1, {.targetRow = 4}),
         R"({"type":"game_action","action":"cast_spell","card_index":1,"card_id":"spell_bolt"})"},
        {"spell with a target column and no row", GameActionMessage::castSpell("spell_bolt", 1, {.targetCol = 4}),
         R"({"type":"game_action","action":"cast_spell","card_index":1,"card_id":"spell_bolt"})"},
        {"a kind without a factory", GameActionMessage({.action = "use_item", .unitId = "u1", .slotIndex = 0}),
         R"({"type":"game_action","action":"use_item","unit_id":"u1","slot_index":0})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.message.encode(), c.text);
    }
}

TEST(GameActionFactories, CastSpellPutsEachTargetInItsField) {
    const auto spell = GameActionMessage::castSpell("spell_swap", 2,
                                                    {.targetUnitId = "u1",
                                                     .targetRow = 5,
                                                     .targetCol = 6,
                                                     .targetUnitId2 = "u2",
                                                     .targetSocketOwner = "player2",
                                                     .targetSocketSlot = 1,
                                                     .targetSocketOwner2 = "player1",
                                                     .targetSocketSlot2 = 3,
                                                     .discardedCardIndices = std::vector<int64_t>{4, 0}});
    const GameActionFields expected{.action = "cast_spell",
                                    .cardIndex = 2,
                                    .position = messagePosition(5, 6),
                                    .unitId = "u1",
                                    .slotIndex = 1,
                                    .cardId = "spell_swap",
                                    .targetUnitId2 = "u2",
                                    .targetSocketOwner = "player2",
                                    .targetSocketOwner2 = "player1",
                                    .slotIndex2 = 3,
                                    .discardedCardIndices = std::vector<int64_t>{4, 0}};
    EXPECT_EQ(spell.fields(), expected);
}

TEST(GameActionFromResult, CopiesTheActionAndItsFieldsButNotTheVerdict) {
    const auto full = readOk(R"({"type": "action_result", "player": 2, "action": "cast_from_socket",
        "result": "success", "reason": "r", "card_index": 1, "position": {"row": 2, "col": 3}, "unit_id": "u1",
        "to": {"row": 4, "col": 5}, "attacker_id": "a", "defender_id": "d", "attack_type": "fire", "slot_index": 6,
        "card_id": "c", "target_unit_id_2": "u2", "target_socket_owner": "player1",
        "target_socket_owner_2": "player2", "slot_index_2": 7, "instance_id": "i", "damage": 9,
        "target_destroyed": true, "face_up": false, "discarded_card_indices": [3, 1]})");
    ASSERT_TRUE(full);
    const auto action = GameActionMessage::fromActionResult(*full->as<ActionResultMessage>());
    EXPECT_EQ(action.fields(), (GameActionFields{.action = "cast_from_socket",
                                                 .cardIndex = 1,
                                                 .position = messagePosition(2, 3),
                                                 .unitId = "u1",
                                                 .to = messagePosition(4, 5),
                                                 .attackerId = "a",
                                                 .defenderId = "d",
                                                 .attackType = "fire",
                                                 .slotIndex = 6,
                                                 .cardId = "c",
                                                 .targetUnitId2 = "u2",
                                                 .targetSocketOwner = "player1",
                                                 .targetSocketOwner2 = "player2",
                                                 .slotIndex2 = 7,
                                                 .faceUp = false,
                                                 .discardedCardIndices = std::vector<int64_t>{3, 1}}));

    const ActionResultMessage refused(
        {.player = 1, .action = "move", .result = "invalid", .reason = "Not your turn", .unitId = "u5"});
    EXPECT_EQ(GameActionMessage::fromActionResult(refused).encode(),
              R"({"type":"game_action","action":"move","unit_id":"u5"})");
}

TEST(GameActionText, PrintsTheMainFieldsWithNullForEmptyOnes) {
    EXPECT_EQ(GameActionMessage::move("unit_7", 3, 4).toString(),
              "GameActionMessage(action: move, cardIndex: null, position: null, unitId: unit_7, "
              "to: {row: 3, col: 4}, attackerId: null, defenderId: null)");
    EXPECT_EQ(GameActionMessage::summon("c", 0, 12, 7).toString(),
              "GameActionMessage(action: summon, cardIndex: 0, position: {row: 12, col: 7}, unitId: null, "
              "to: null, attackerId: null, defenderId: null)");
    EXPECT_EQ(GameActionMessage::attack("a", "d", "fire").toString(),
              "GameActionMessage(action: attack, cardIndex: null, position: null, unitId: null, to: null, "
              "attackerId: a, defenderId: d)");
}

} // namespace
} // namespace zd
