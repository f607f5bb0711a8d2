/*
 * Pins down which fields each StoryGameEvent factory fills in and which it leaves empty, by
 * rendering a whole event as one string and comparing it with a literal. The string joins the
 * event's own toString() with the phase and data fields, so a field set by mistake shows up as a
 * text difference. A second test builds a threshold event by hand to see its value printed, then
 * runs a custom event through TriggerMatcher against a trigger carrying the same name.
 */
#include "game/story/story_game_event.h"

#include "game/story/trigger_matcher.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace zd {
namespace {

// Every field of an event in one line, data included, so that a row states the whole event.
std::string wholeEvent(const StoryGameEvent& event) {
    // toString() stops at value, so phase and data are appended here. An empty phase prints as
    // null but absent data prints as none, which keeps an event without data apart from one whose
    // data holds nulls, such as {"targetUnitId":null}.
    return event.toString() + " phase: " + (event.phase ? std::string(toString(*event.phase)) : "null") +
           " data: " + (event.data ? event.data->dump() : "none");
}

TEST(StoryGameEventTest, EachFactorySetsItsFieldsAndNoOthers) {
    const auto p1 = Player::player1;
    const auto p2 = Player::player2;
    // Tail shared by events that set nothing but their type; it starts right after the type name,
    // at the comma.
    const std::string none = ", turn: null, player: null, unitId: null, cardId: null, value: null)";
    struct Row {
        StoryGameEvent event;
        std::string expected;
    };
    // unitDeath and unitKill both put the victim in unitId but differ in player: when player1's
    // knight kills player2's grunt, unitDeath reports player2 and unitKill reports player1. The
    // other details go into data. Since data is compared as dumped text, the order in which a
    // factory adds its keys matters too.
    const std::vector<Row> rows = {
        {StoryGameEvent::turnStart(p1, 3),
         "StoryGameEvent(type: turnStart, turn: 3, player: player1, unitId: null, cardId: null, value: null) "
         "phase: null data: none"},
        {StoryGameEvent::phaseChange(GamePhase::battlePhase, p2),
         "StoryGameEvent(type: phaseChange, turn: null, player: player2, unitId: null, cardId: null, value: null) "
         "phase: battlePhase data: none"},
        {StoryGameEvent::zerithPhaseStart(true),
         "StoryGameEvent(type: sunPhaseStart" + none + " phase: null data: none"},
        {StoryGameEvent::zerithPhaseStart(false),
         "StoryGameEvent(type: moonPhaseStart" + none + " phase: null data: none"},
        {StoryGameEvent::unitSummoned("wolf", p2, "wolf"),
         "StoryGameEvent(type: unitSummoned, turn: null, player: player2, unitId: wolf, cardId: wolf, value: null) "
         "phase: null data: none"},
        {StoryGameEvent::spellCast("fireball", p1),
         "StoryGameEvent(type: spellCast, turn: null, player: player1, unitId: null, cardId: fireball, value: null) "
         "phase: null data: {\"targetUnitId\":null}"},
        {StoryGameEvent::attackDeclared(p1, "knight", p2, "grunt"),
         "StoryGameEvent(type: attackDeclared, turn: null, player: player1, unitId: knight, cardId: null, value: "
         "null) phase: null data: {\"targetUnitId\":\"grunt\",\"targetOwner\":\"player2\"}"},
        {StoryGameEvent::unitDeath(p1, std::string("knight"), p2, "grunt"),
         "StoryGameEvent(type: unitDeath, turn: null, player: player2, unitId: grunt, cardId: null, value: null) "
         "phase: null data: {\"killerUnitId\":\"knight\",\"killerOwner\":\"player1\"}"},
        {StoryGameEvent::unitDeath(std::nullopt, std::nullopt, p2, "grunt"),
         "StoryGameEvent(type: unitDeath, turn: null, player: player2, unitId: grunt, cardId: null, value: null) "
         "phase: null data: {\"killerUnitId\":null,\"killerOwner\":null}"},
        {StoryGameEvent::unitKill(p1, std::string("knight"), p2, "grunt"),
         "StoryGameEvent(type: unitKill, turn: null, player: player1, unitId: grunt, cardId: null, value: null) "
         "phase: null data: {\"killerUnitId\":\"knight\",\"victimOwner\":\"player2\"}"},
        {StoryGameEvent::firstBlood(p2, std::string("archer"), p1, "squire"),
         "StoryGameEvent(type: firstBlood, turn: null, player: player1, unitId: squire, cardId: null, value: null) "
         "phase: null data: {\"killerUnitId\":\"archer\",\"killerOwner\":\"player2\"}"},
        {StoryGameEvent::setupChampion(p1),
         "StoryGameEvent(type: setupChampion, turn: null, player: player1, unitId: null, cardId: null, value: null) "
         "phase: null data: none"},
        {StoryGameEvent::setupCastle(p2),
         "StoryGameEvent(type: setupCastle, turn: null, player: player2, unitId: null, cardId: null, value: null) "
         "phase: null data: none"},
        {StoryGameEvent::custom("gate"),
         "StoryGameEvent(type: custom, turn: null, player: null, unitId: null, cardId: gate, value: null) "
         "phase: null data: {\"event\":\"gate\"}"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(wholeEvent(row.event), row.expected);
    }
}

TEST(StoryGameEventTest, ThresholdEventsPrintTheirValueAndACustomEventMatchesItsName) {
    StoryGameEvent low;
    low.type = TriggerType::championHpBelow;
    low.player = Player::player2;
    low.value = 4;
    // The threshold goes into data and must stay out of the expected text below, which shows only
    // the value 4.
    low.data = Json{{"threshold", 5}};
    EXPECT_EQ(
        low.toString(),
        "StoryGameEvent(type: championHpBelow, turn: null, player: player2, unitId: null, cardId: null, value: 4)");

    StoryTrigger gate;
    gate.type = TriggerType::custom;
    // A custom trigger carries its name in cardId, the same field that custom("gate") fills in the
    // table above.
    gate.cardId = "gate";
    EXPECT_TRUE(TriggerMatcher::matches(gate, StoryGameEvent::custom("gate")));
}

} // namespace
} // namespace zd
