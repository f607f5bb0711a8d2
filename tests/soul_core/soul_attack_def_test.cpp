/*
 * Checks that soul attack definitions are read from JSON with the right defaults, limits and
 * errors, and that writing them out loses nothing that matters. Small texts go through readText or
 * phaseOf, and the resulting records are compared field by field. Wrong numbers are repaired and
 * unknown kinds skipped with a log line, while a wrong kind at a text, boolean, list or object key
 * throws an error that names its path. The round trip tests share everyKind(), whose phases and
 * emitters are addressed by index, so its order must not change without changing them.
 */
#include "soul_core/soul_attack_def.h"

#include "platform/log.h"
#include "support/test_support.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>

namespace zd {
namespace {

using Json = nlohmann::ordered_json;

SoulAttackDef readText(const std::string& text) { return SoulAttackDef::fromJson(Json::parse(text)); }

// A phase given by its JSON, read inside an otherwise empty attack.
SoulPhaseDef phaseOf(const std::string& phaseText) {
    // Returned by value on purpose: the attack is a temporary that ends with this statement, and a
    // reference into its phases would be left dangling.
    return readText(R"({"phases": [)" + phaseText + "]}").phases.at(0);
}

// ordered_json keeps keys in the order they were added, so this list shows the order in which the
// writer put them.
std::vector<std::string> keysOf(const Json& object) {
    std::vector<std::string> keys;
    for (const auto& item : object.items()) {
        keys.push_back(item.key());
    }
    return keys;
}

// An attack has at least one phase after reading. With none given, a one-second placeholder stands
// in, and that is also why the total duration is 1.0.
TEST(SoulAttackDefTest, AnEmptyObjectReadsAsTheUnnamedAttackWithThePlaceholderPhase) {
    const SoulAttackDef def = readText("{}");
    EXPECT_EQ(def.id, "unknown");
    EXPECT_EQ(def.name, "Unnamed Attack");
    EXPECT_EQ(def.version, 1);
    EXPECT_FALSE(def.music);
    EXPECT_FALSE(def.boss);
    ASSERT_EQ(def.phases.size(), 1u);
    const SoulPhaseDef& phase = def.phases[0];
    EXPECT_EQ(phase.id, "empty");
    EXPECT_EQ(phase.durationSec, 1.0);
    EXPECT_EQ(phase.soulMode, "free");
    EXPECT_EQ(phase.box, (SoulRect{-160, -110, 160, 110}));
    EXPECT_FALSE(phase.carryOverBullets);
    EXPECT_TRUE(phase.emitters.empty() && phase.events.empty() && phase.notes.empty() && phase.waves.empty());
    EXPECT_EQ(def.totalDurationSec(), 1.0);
    // A null or empty list gives the same placeholder.
    EXPECT_EQ(readText(R"({"phases": null})").phases, def.phases);
    // Null, an empty list and a missing key are treated alike, so all three lead to the same
    // placeholder.
    EXPECT_EQ(readText(R"({"phases": []})").phases, def.phases);
}

TEST(SoulAttackDefTest, PhasesTakeTheirIndexAsIdAndTheirBoxKeysOneByOne) {
    // Four phases that each leave out something different: a duration below the minimum, nothing
    // at all, a box with only x and w, and a box with only h and its own resizeSec.
    const SoulAttackDef def = readText(R"({"phases": [{"id": "a", "durationSec": 0.1}, {},
        {"box": {"x": 10, "w": 100}, "resizeSec": 3}, {"box": {"resizeSec": 1.5, "h": 20}}]})");
    ASSERT_EQ(def.phases.size(), 4u);
    EXPECT_EQ(def.phases[0].id, "a");
    // 0.1 is raised to the minimum of 0.5, while a phase without a duration gets 8.
    EXPECT_EQ(def.phases[0].durationSec, 0.5);
    // The number in the default id is the zero-based position in the list, so the second phase is
    // phase_1.
    EXPECT_EQ(def.phases[1].id, "phase_1");
    EXPECT_EQ(def.phases[1].durationSec, 8.0);
    EXPECT_EQ(def.phases[1].soulMode, "heart");
    EXPECT_EQ(def.phases[2].id, "phase_2");
    // The JSON gives a centre and a size, the record holds edges. Centre 10 and width 100 give -40
    // to 60, and the missing y and h keep their default of -110 to 110.
    EXPECT_EQ(def.phases[2].box, (SoulRect{-40, -110, 60, 110}));
    EXPECT_EQ(def.phases[2].resizeSec, 0.0) << "resizeSec outside the box is ignored";
    // Only the height is given: 20 round the default centre 0 gives -10 to 10, with the default
    // width left alone.
    EXPECT_EQ(def.phases[3].box, (SoulRect{-160, -10, 160, 10}));
    EXPECT_EQ(def.phases[3].resizeSec, 1.5);
    EXPECT_EQ(def.totalDurationSec(), 0.5 + 8 + 8 + 8);
}

// One row per number rule: the JSON of a phase, the field it lands in, the value read.
TEST(SoulAttackDefTest, NumbersTakeTheirDefaultThenTheirClamp) {
    struct Row {
        const char* phase;
        std::function<double(const SoulPhaseDef&)> field;
        // A double holds each int in the table exactly, up to 2147483647, so one column serves
        // whole and fractional fields.
        double expected;
    };
    // Turns a reader of one emitter field into a reader of a phase, looking at its first emitter.
    // The reader is captured by copy because the returned function outlives this call. The wave
    // helper below works the same way.
    const auto emitter = [](auto get) {
        return [get](const SoulPhaseDef& p) { return static_cast<double>(get(p.emitters.at(0))); };
    };
    const auto wave = [](auto get) {
        return [get](const SoulPhaseDef& p) { return static_cast<double>(get(p.waves.at(0))); };
    };
    const auto count = emitter([](const SoulEmitterDef& e) { return e.count; });
    const auto gapCount = emitter([](const SoulEmitterDef& e) { return e.gapCount; });
    const auto interval = emitter([](const SoulEmitterDef& e) { return e.intervalSec; });
    // Damage is optional in a bullet and is dereferenced without a check, so each row using this
    // helper must set it in its JSON.
    const auto damage = [](const SoulPhaseDef& p) { return static_cast<double>(*p.emitters.at(0).bullet.damage); };
    // A number that is missing, null or of another kind takes the default, which is why "5" and
    // true both give a count of 1. A number that is present is cut towards zero for whole fields
    // and then clamped: 7.9 gives 7, 65 gives 64. Damage may be negative and is held to plus or
    // minus 2147483647, so 18446744073709551615 ends at the top instead of wrapping to -1. Vector
    // parts default one by one: a wave with only y keeps its x of 520.
    const std::vector<Row> rows = {
        {R"({"emitters": [{"pattern": "linear"}]})", count, 1},
        {R"({"emitters": [{"pattern": "linear", "count": null}]})", count, 1},
        {R"({"emitters": [{"pattern": "linear", "count": "5"}]})", count, 1},
        {R"({"emitters": [{"pattern": "linear", "count": true}]})", count, 1},
        {R"({"emitters": [{"pattern": "linear", "count": 0}]})", count, 1},
        {R"({"emitters": [{"pattern": "linear", "count": 65}]})", count, 64},
        {R"({"emitters": [{"pattern": "linear", "count": 100}]})", count, 64},
        {R"({"emitters": [{"pattern": "linear", "count": 7.9}]})", count, 7},
        {R"({"emitters": [{"pattern": "wall", "gapCount": -3}]})", gapCount, 0},
        {R"({"emitters": [{"pattern": "wall", "gapCount": 70}]})", gapCount, 64},
        {R"({"emitters": [{"pattern": "wall"}]})", gapCount, 1},
        {R"({"emitters": [{"pattern": "linear", "intervalSec": 0}]})", interval, 0.02},
        {R"({"emitters": [{"pattern": "linear"}]})", interval, 1},
        {R"({"emitters": [{"pattern": "linear", "bullet": {"damage": -2.7}}]})", damage, -2},
        {R"({"emitters": [{"pattern": "linear", "bullet": {"damage": 1e300}}]})", damage, 2147483647},
        {R"({"emitters": [{"pattern": "linear", "bullet": {"damage": -1e300}}]})", damage, -2147483647},
        {R"({"emitters": [{"pattern": "linear", "bullet": {"damage": 18446744073709551615}}]})", damage, 2147483647},
        {R"({"emitters": [{"pattern": "linear", "bullet": {"damage": 2147483647}}]})", damage, 2147483647},
        {R"({"emitters": [{"pattern": "linear", "bullet": {"heal": 20000}}]})",
         emitter([](const SoulEmitterDef& e) { return e.bullet.heal; }), 9999},
        {R"({"emitters": [{"pattern": "linear", "bullet": {"heal": -4}}]})",
         emitter([](const SoulEmitterDef& e) { return e.bullet.heal; }), 0},
        {R"({"waves": [{"count": 50}]})", wave([](const SoulWaveDef& w) { return w.count; }), 40},
        {R"({"waves": [{"hp": 0}]})", wave([](const SoulWaveDef& w) { return w.hp; }), 1},
        {R"({"waves": [{"hp": 100}]})", wave([](const SoulWaveDef& w) { return w.hp; }), 99},
        {R"({"waves": [{"spacingSec": 9}]})", wave([](const SoulWaveDef& w) { return w.spacingSec; }), 5},
        {R"({"waves": [{"from": {"y": 40}}]})", wave([](const SoulWaveDef& w) { return w.from.x; }), 520},
        {R"({"waves": [{"from": {"y": 40}}]})", wave([](const SoulWaveDef& w) { return w.from.y; }), 40},
        {R"({"waves": [{"velocity": "fast"}]})", wave([](const SoulWaveDef& w) { return w.velocity.x; }), -190},
        {R"({"weapon": {"cooldownSec": 0}})", [](const SoulPhaseDef& p) { return p.weapon.cooldownSec; }, 0.03},
        {R"({"weapon": {"cooldownSec": 9}})", [](const SoulPhaseDef& p) { return p.weapon.cooldownSec; }, 5},
        {R"({"rhythm": {"windowSec": 0}})", [](const SoulPhaseDef& p) { return p.rhythm.windowSec; }, 0.05},
        {R"({"rhythm": {"leadSec": 10}})", [](const SoulPhaseDef& p) { return p.rhythm.leadSec; }, 6},
        {R"({"rhythm": {"bpm": 1}})", [](const SoulPhaseDef& p) { return p.rhythm.bpm; }, 20},
        {R"({"rhythm": {"bpm": 999}})", [](const SoulPhaseDef& p) { return p.rhythm.bpm; }, 400},
        {R"({"events": [{"type": "bezierBullet", "travelSec": 0}]})",
         [](const SoulPhaseDef& p) { return p.events.at(0).travelSec; }, 0.05},
        {R"({"events": [{"type": "laser", "damage": 3.99}]})",
         [](const SoulPhaseDef& p) { return static_cast<double>(p.events.at(0).damage); }, 3},
        {R"({"durationSec": "long"})", [](const SoulPhaseDef& p) { return p.durationSec; }, 8},
    };
    for (const Row& row : rows) {
        // The row's JSON appears in the failure message, since the shared EXPECT alone would not
        // tell which rule broke.
        SCOPED_TRACE(row.phase);
        EXPECT_EQ(row.field(phaseOf(row.phase)), row.expected);
    }
}

TEST(SoulAttackDefTest, RootRecordsReadTheirKeysAndDefaults) {
    const SoulAttackDef def = readText(R"({"version": 2.5, "music": "m", "sfx": {"hit": "thud", "graze": 3},
        "soul": {"speed": 200, "shape": "star"}, "graze": {"rewardVar": "g"},
        "boss": {"character": "x"}})");
    // Whole fields drop their fraction, so 2.5 reads as 2.
    EXPECT_EQ(def.version, 2);
    EXPECT_EQ(def.music, "m");
    // The entry for graze is a number and is left out without an error. Only an sfx value that is
    // not an object at all is refused, as the table of wrong kinds shows.
    EXPECT_EQ(def.sfx, (std::map<std::string, std::string>{{"hit", "thud"}}));
    EXPECT_EQ(def.soul.speed, 200);
    EXPECT_EQ(def.soul.radius, 5);
    EXPECT_EQ(def.soul.color, 0xFFFFD966u);
    EXPECT_FALSE(def.soul.shape) << "an unknown shape is dropped";
    EXPECT_EQ(readText(R"({"soul": {"shape": "club"}})").soul.shape, "club");
    EXPECT_EQ(def.graze.radius, 14);
    EXPECT_EQ(def.graze.rewardVar, "g");
    ASSERT_TRUE(def.boss);
    // The id may come from the older-style key "character" when characterId is absent. The
    // expression and scale given here are the defaults.
    EXPECT_EQ(*def.boss, (SoulBossSpec{"x", "neutral", 0.34}));
    // A boss needs an id. With an empty one, or with an expression alone, there is no boss record,
    // and this is not an error.
    EXPECT_FALSE(readText(R"({"boss": {"characterId": ""}})").boss);
    EXPECT_FALSE(readText(R"({"boss": {"expression": "sad"}})").boss);
    // characterId wins when both keys are present, and a scale of 3 is lowered to 1.0.
    EXPECT_EQ(readText(R"({"boss": {"characterId": "a", "character": "b", "scale": 3}})").boss,
              (SoulBossSpec{"a", "neutral", 1.0}));
    // A null characterId counts as absent, so character is used. A scale of 0 is raised to 0.05,
    // which keeps the boss from vanishing.
    EXPECT_EQ(readText(R"({"boss": {"characterId": null, "character": "b", "scale": 0}})").boss,
              (SoulBossSpec{"b", "neutral", 0.05}));
}

TEST(SoulAttackDefTest, SoulModesResolveWithTheirAliasesAndFallBackToHeartWithOneLine) {
    struct Row {
        const char* mode;
        const char* expected;
        bool logged;
    };
    // "free" becomes heart and "gravity" becomes spade without a log line, because both are
    // accepted aliases. A null mode is quiet too. "Heart" and the empty text are unknown, as
    // matching is exact in letter case, so each gives heart with one line.
    const std::vector<Row> rows = {
        {R"("heart")", "heart", false}, {R"("spade")", "spade", false}, {R"("diamond")", "diamond", false},
        {R"("club")", "club", false},   {R"("free")", "heart", false},  {R"("gravity")", "spade", false},
        {R"(null)", "heart", false},    {R"("Heart")", "heart", true},  {R"("")", "heart", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.mode);
        LogCapture log;
        EXPECT_EQ(phaseOf(std::string(R"({"soulMode": )") + row.mode + "}").soulMode, row.expected);
        EXPECT_EQ(log.lines().size(), row.logged ? 1u : 0u);
    }
    LogCapture log;
    // A null pointer means that the key is absent and still resolves to a mode. An empty result is
    // kept for text that names no mode, and leaves the fallback to the caller.
    EXPECT_FALSE(SoulSuit::resolveMode(nullptr) == std::nullopt);
    // Needs a variable of its own because resolveMode takes a pointer to the JSON value.
    const Json heart = "Heart";
    EXPECT_EQ(SoulSuit::resolveMode(&heart), std::nullopt);
    EXPECT_EQ(log.lines(),
              (std::vector<std::string>{"[SoulAttackDef] soulMode \"Heart\" is not implemented (runnable: heart, "
                                        "spade, diamond, club) — falling back to heart"}));
}

TEST(SoulAttackDefTest, UnknownKindsAreSkippedWithOneLineEachAndNotesAreSortedStably) {
    LogCapture log;
    // Mixes known and unknown kinds in each list. An entry without its kind counts as the empty
    // kind, which is skipped and logged as "".
    const SoulPhaseDef phase = phaseOf(R"({"soulMode": "club",
        "emitters": [{"pattern": "zigzag"}, {"pattern": "spiral", "id": "s"}, {"id": "nameless"}],
        "events": [{"type": "flood"}, {"type": "laser"}],
        "notes": [{"lane": "left", "atSec": 2}, {"lane": "up", "atSec": 1}, {"lane": "jump", "atSec": 1},
                  {"lane": "crouch", "atSec": 1}, {"atSec": 0}]})");
    ASSERT_EQ(phase.emitters.size(), 1u);
    EXPECT_EQ(phase.emitters[0].id, "s");
    ASSERT_EQ(phase.events.size(), 1u);
    EXPECT_EQ(phase.events[0].type, "laser");
    // Sorted by time, with equal times kept in their written order: jump comes before crouch at 1
    // because it was listed first.
    EXPECT_EQ(phase.notes, (std::vector<SoulNoteDef>{{"jump", 1}, {"crouch", 1}, {"left", 2}}));
    // The lines come out as emitters, events, then notes. Note lines follow the order of the text
    // and not of time, so "up" at 1 is told before the nameless lane at 0.
    EXPECT_EQ(log.lines(), (std::vector<std::string>{
                               "[SoulAttackDef] Unknown emitter pattern \"zigzag\" — skipped",
                               "[SoulAttackDef] Unknown emitter pattern \"\" — skipped",
                               "[SoulAttackDef] Unknown event type \"flood\" — skipped",
                               "[SoulAttackDef] Unknown note lane \"up\" — skipped",
                               "[SoulAttackDef] Unknown note lane \"\" — skipped",
                           }));
}

TEST(SoulAttackDefTest, BezierPointsTakeAnyElement) {
    const SoulPhaseDef phase =
        phaseOf(R"({"events": [{"type": "bezierBullet", "points": [{"x": 3}, 7, {"y": 4, "x": 1}, "p", null]}]})");
    // An element that is not an object becomes the origin instead of being dropped, so five
    // elements give five points and the later ones keep their place on the curve. A missing
    // coordinate is 0.
    EXPECT_EQ(phase.events.at(0).points, (std::vector<SoulVec>{{3, 0}, {0, 0}, {1, 4}, {0, 0}, {0, 0}}));
}

// A value of the wrong kind at a text, boolean, list or object key rejects the definition.
TEST(SoulAttackDefTest, WrongKindsThrowNamingTheKey) {
    struct Row {
        const char* json;
        // Where the fault lies, with list positions in brackets counted from zero. An empty path
        // means the document itself.
        const char* path;
    };
    // Kinds are checked even where the value would not be used: a laser with points that are not a
    // list is refused, and so is a bad weapon in a phase that names no soul mode. In the second
    // row the first emitter is good, which shows that the index in the path is the element's own.
    const std::vector<Row> rows = {
        {R"({"phases": {"id": "p"}})", "phases"},
        {R"({"phases": [{}, {"emitters": [{"pattern": "linear"}, 7]}]})", "phases[1].emitters[1]"},
        {R"({"phases": [{"soulMode": 3}]})", "phases[0].soulMode"},
        {R"({"phases": [{"carryOverBullets": "yes"}]})", "phases[0].carryOverBullets"},
        {R"({"id": 4})", "id"},
        {R"({"music": false})", "music"},
        {R"({"sfx": ["a"]})", "sfx"},
        {R"({"soul": 1})", "soul"},
        {R"({"graze": {"rewardVar": 2}})", "graze.rewardVar"},
        {R"({"defaults": {"sprite": {}}})", "defaults.sprite"},
        {R"({"defaults": {"behavior": 1}})", "defaults.behavior"},
        {R"({"boss": "b"})", "boss"},
        {R"({"boss": {"characterId": "b", "expression": 1}})", "boss.expression"},
        {R"({"phases": [{"id": 1}]})", "phases[0].id"},
        {R"({"phases": [{"box": "big"}]})", "phases[0].box"},
        {R"({"phases": [{"dialogue": [{"text": 3}]}]})", "phases[0].dialogue[0].text"},
        {R"({"phases": [{"dialogue": {}}]})", "phases[0].dialogue"},
        {R"({"phases": [{"emitters": [{"pattern": 5}]}]})", "phases[0].emitters[0].pattern"},
        {R"({"phases": [{"emitters": [{"pattern": "wall", "bullet": []}]}]})", "phases[0].emitters[0].bullet"},
        {R"({"phases": [{"events": [{"type": "laser", "points": {}}]}]})", "phases[0].events[0].points"},
        {R"({"phases": [{"bossExpression": 2}]})", "phases[0].bossExpression"},
        {R"({"phases": [{"weapon": 2}]})", "phases[0].weapon"},
        {R"({"phases": [{"waves": [1]}]})", "phases[0].waves[0]"},
        {R"({"phases": [{"rhythm": true}]})", "phases[0].rhythm"},
        {R"({"phases": [{"notes": [{"lane": 0}]}]})", "phases[0].notes[0].lane"},
        {R"([])", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.json);
        try {
            readText(row.json);
            // Reached only if nothing was thrown. An error of a different type is not caught here
            // and fails the test by itself.
            ADD_FAILURE() << "read without an error";
        } catch (const SoulAttackDefError& error) {
            EXPECT_EQ(error.path(), row.path);
            // rfind with start position 0 can match only at the beginning, so this tests for a
            // prefix. The message starts with the quoted path, or with "document" when the path is
            // empty.
            EXPECT_EQ(std::string(error.what())
                          .rfind(*row.path ? "\"" + std::string(row.path) + "\": expected"
                                           : std::string("document: expected"),
                                 0),
                      0u)
                << error.what();
        }
    }
}

TEST(SoulAttackDefTest, ColourTextsDecodeAndEncode) {
    struct Row {
        // Held as JSON rather than text because the last rows pass a number and a null, which must
        // give the fallback as well.
        Json text;
        uint32_t expected;
    };
    const uint32_t fallback = 0xFFB39DDB;
    // Six digits get a full alpha of FF in front, while other lengths are taken as the plain
    // number: "#abc" is 0x00000ABC and is not widened to six digits. Above eight digits the low 32
    // bits remain, so 123456789A gives 3456789A. Sixteen digits still fit in 64 bits, but
    // seventeen do not and give the fallback. One leading # is allowed; a sign, a space or a
    // second # is not.
    const std::vector<Row> rows = {
        {"#FFD966", 0xFFFFD966},
        {"FFFFD966", 0xFFFFD966},
        {"#12345678", 0x12345678},
        {"#abc", 0x00000ABC},
        {"#ffd966", 0xFFFFD966},
        {"123456789A", 0x3456789A},
        {"FFFFFFFFFFFFFFFF", 0xFFFFFFFF},
        {"1FFFFFFFFFFFFFFFF", fallback},
        {"zz", fallback},
        {"#", fallback},
        {"", fallback},
        {"##FFD966", fallback},
        {"-1", fallback},
        {" FFD966", fallback},
        {12, fallback},
        {nullptr, fallback},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text.dump());
        EXPECT_EQ(soulHexColor(row.text, fallback), row.expected);
    }
    // Full alpha is left out, giving six digits; any other alpha is written, giving eight. Reading
    // adds FF to six digits only, so both forms come back as the same colour, even 0x00000ABC with
    // its zero alpha.
    EXPECT_EQ(soulColorToHex(0xFF00A6FF), "#00A6FF");
    EXPECT_EQ(soulColorToHex(0x8000A6FF), "#8000A6FF");
    EXPECT_EQ(soulColorToHex(0x00000ABC), "#00000ABC");
    EXPECT_EQ(soulColorToHex(0xFFFFFFFF), "#FFFFFF");

    // Where a colour lands: a wave falls back to its own colour, a bullet to white, and a bullet
    // without a colour takes the defaults'.
    const SoulAttackDef def = readText(R"({"defaults": {"color": "#102030"}, "phases": [{
        "waves": [{"color": "zz"}], "emitters": [{"pattern": "linear", "bullet": {"color": "zz"}},
                                                 {"pattern": "linear"}]}]})");
    const SoulPhaseDef& phase = def.phases[0];
    EXPECT_EQ(phase.waves[0].color, 0xFFB39DDBu);
    EXPECT_EQ(phase.emitters[0].bullet.color, 0xFFFFFFFFu);
    // An unreadable colour is stored as white, which counts as set, so the defaults' #102030 does
    // not replace it.
    EXPECT_EQ(phase.emitters[0].bullet.resolve(def.defaults).color, 0xFFFFFFFFu);
    // An absent colour stays unset, and that is what lets resolve() take it from the defaults on
    // the next line.
    EXPECT_FALSE(phase.emitters[1].bullet.color);
    EXPECT_EQ(phase.emitters[1].bullet.resolve(def.defaults).color, 0xFF102030u);
}

TEST(SoulAttackDefTest, ResolveTakesTheLookFromTheSpecThenTheDefaultsAndTheBehaviourFromTheSpecOnly) {
    // Speed and sprite should be inherited from this record. Behaviour, heal and bounces are set
    // here only to show that they are not.
    SoulBulletSpec defaults;
    defaults.speed = 90;
    defaults.sprite = "star";
    defaults.behavior = "homing";
    defaults.heal = 4;
    defaults.maxBounces = 9;
    SoulBulletSpec spec;
    spec.radius = 3;
    spec.lifetimeSec = 4;
    const ResolvedBullet r = spec.resolve(defaults);
    EXPECT_EQ(r.speed, 90);
    EXPECT_EQ(r.radius, 3);
    // Neither record sets damage or colour, so these two values are the built-in ones.
    EXPECT_EQ(r.damage, 2);
    EXPECT_EQ(r.color, 0xFFFFFFFFu);
    EXPECT_EQ(r.sprite, "star");
    EXPECT_EQ(r.lifetimeSec, 4);
    EXPECT_EQ(r.behavior, "none");
    // The 9 in the defaults is ignored, and the spec's own value of 3 is used.
    EXPECT_EQ(r.maxBounces, 3);
    EXPECT_EQ(r.heal, 0);
    // Resolving two empty specs must give the same values as a ResolvedBullet built by itself, so
    // the two sets of built-in values have to be changed together.
    EXPECT_EQ(SoulBulletSpec{}.resolve(SoulBulletSpec{}), ResolvedBullet{});
}

// A definition using every record and kind, holding only values that matter to each kind.
SoulAttackDef everyKind() {
    SoulAttackDef def;
    def.id = "every";
    def.name = "Every Kind";
    def.version = 3;
    def.music = "boss_theme";
    def.sfx = {{"graze", "tick"}, {"hit", "thud"}};
    def.soul.speed = 150.5;
    // An alpha other than FF makes the writer use all eight digits, which the key order test
    // checks in the text.
    def.soul.color = 0x80FF0000;
    def.soul.shape = "spade";
    def.graze.rewardVar = "graze_total";
    def.defaults.speed = 110;
    def.defaults.damage = 3;
    def.defaults.color = 0xFF00FF00;
    def.boss = SoulBossSpec{"warden", "angry", 0.5};
    // A new definition already holds the placeholder phase. Without this it would stay at index 0
    // and shift the phases that the tests look up by number.
    def.phases.clear();

    SoulPhaseDef heart;
    heart.id = "open";
    heart.durationSec = 6.5;
    heart.soulMode = "heart";
    // Built from a centre and a size, giving edges of -140 to 160 and -120 to 80. The writer turns
    // them back into centre and size, so x is written as 10.0.
    heart.box = SoulRect::fromCenter({10, -20}, 300, 200);
    heart.resizeSec = 0.5;
    heart.dialogue = {{"Dodge!", 0.5, 2}, {"Again.", 3, 1.5}};
    heart.bossExpression = "smirk";
    // The order fixes the indexes used below and in the key order test: linear is 0, aimed 1,
    // radialBurst 2, spiral 3 and wall 4.
    const char* patterns[] = {"linear", "aimed", "radialBurst", "spiral", "wall"};
    for (const char* pattern : patterns) {
        SoulEmitterDef e;
        e.pattern = pattern;
        e.id = std::string("e_") + pattern;
        e.pos = {-100.5, -80};
        e.startSec = 0.25;
        e.intervalSec = 0.4;
        e.count = 5;
        e.angleDeg = 45;
        heart.emitters.push_back(e);
    }
    // From here each emitter gets only fields that belong to its pattern or its bullet's
    // behaviour. A field that the writer leaves out would come back as its default and break the
    // comparison after a round trip.
    heart.emitters[0].spreadDeg = 30;
    heart.emitters[0].endSec = 4;
    heart.emitters[0].bullet.behavior = "homing";
    heart.emitters[0].bullet.homingTurnRateDeg = 60;
    heart.emitters[0].bullet.homingDurationSec = 1.5;
    heart.emitters[1].aimJitterDeg = 10;
    heart.emitters[1].bullet.behavior = "bounce";
    heart.emitters[1].bullet.maxBounces = 2;
    heart.emitters[2].angularVelocityDeg = 15;
    heart.emitters[2].bullet.heal = 3;
    heart.emitters[2].bullet.sprite = "leaf";
    heart.emitters[3].angularVelocityDeg = -90;
    heart.emitters[3].bullet.behavior = "wobble";
    heart.emitters[4].spanPx = 240;
    heart.emitters[4].gapAt = 0.25;
    heart.emitters[4].gapCount = 2;
    heart.emitters[4].gapDriftPerVolley = 0.1;
    // Filled by position, so it depends on the order of the fields in SoulBulletSpec. Only speed,
    // radius, damage, colour, sprite and lifetime of this bullet are written; the rest must hold
    // their defaults to read back equal.
    heart.emitters[4].bullet = {12.5, 4, 1, 0xFFABCDEF, "shard", "none", 3, 100, 2, 6, 0};
    SoulEventDef laser;
    laser.type = "laser";
    laser.atSec = 1;
    laser.from = {-150, 0};
    laser.to = {150, 10};
    laser.width = 20;
    laser.damage = 5;
    laser.color = 0xC0FF8800;
    laser.telegraphSec = 0.6;
    laser.activeSec = 0.5;
    SoulEventDef bezier;
    bezier.type = "bezierBullet";
    bezier.atSec = 2;
    bezier.points = {{0, -100}, {50, 0}, {-50, 50}, {0, 100}};
    bezier.travelSec = 1.5;
    bezier.bullet.radius = 8;
    // Two different event types in one list, so each can be checked for writing only its own keys.
    heart.events = {laser, bezier};
    def.phases.push_back(heart);

    SoulPhaseDef spade;
    spade.id = "fall";
    spade.soulMode = "spade";
    // False by default and written only when true, so this phase is the one where the key appears.
    spade.carryOverBullets = true;
    def.phases.push_back(spade);

    SoulPhaseDef diamond;
    diamond.id = "shoot";
    diamond.soulMode = "diamond";
    diamond.weapon = {0.25, 500, 5, 2, 0xFFFF0000};
    SoulWaveDef wave;
    wave.atSec = 1;
    wave.count = 3;
    wave.laneSpread = 100;
    wave.bobAmp = 20;
    wave.bobHz = 0.5;
    wave.color = 0x40112233;
    // The second wave is all defaults. Compared with the first, it shows that laneSpread, bobAmp
    // and bobHz are left out when they have nothing to say.
    diamond.waves = {wave, SoulWaveDef{}};
    def.phases.push_back(diamond);

    SoulPhaseDef club;
    club.id = "dance";
    club.soulMode = "club";
    club.rhythm = {0.2, 2, 3, 140};
    // Listed in order of time, because reading sorts the notes and any other order would not
    // compare equal.
    club.notes = {{"left", 1}, {"right", 1.5}, {"jump", 2}, {"crouch", 2.5}};
    def.phases.push_back(club);
    return def;
}

TEST(SoulAttackDefTest, WhatIsWrittenReadsBackEqualInTheWrittenKeyOrder) {
    const SoulAttackDef def = everyKind();
    const Json written = def.toJson();
    // Reads the JSON in memory first. The next line goes through text as well, so a failure there
    // alone points to the dump or the parse.
    EXPECT_EQ(SoulAttackDef::fromJson(written), def);
    EXPECT_EQ(SoulAttackDef::fromJson(Json::parse(written.dump())), def) << "through text as well";

    EXPECT_EQ(keysOf(written), (std::vector<std::string>{"id", "name", "version", "music", "sfx", "soul", "graze",
                                                         "defaults", "boss", "phases"}));
    EXPECT_EQ(keysOf(written["soul"]),
              (std::vector<std::string>{"speed", "radius", "color", "invulnSec", "gravity", "jumpVelocity", "shape"}));
    EXPECT_EQ(written["soul"]["color"], "#80FF0000");
    EXPECT_EQ(keysOf(written["boss"]), (std::vector<std::string>{"characterId", "expression", "scale"}));
    const Json& heart = written["phases"][0];
    // carryOverBullets is missing because it is false here, and weapon, waves, rhythm and notes
    // are missing because the mode is heart.
    EXPECT_EQ(keysOf(heart), (std::vector<std::string>{"id", "durationSec", "soulMode", "box", "dialogue", "emitters",
                                                       "events", "bossExpression"}));
    EXPECT_EQ(keysOf(heart["box"]), (std::vector<std::string>{"x", "y", "w", "h", "resizeSec"}));
    EXPECT_EQ(heart["box"]["x"], 10.0);
    EXPECT_EQ(keysOf(heart["dialogue"][0]), (std::vector<std::string>{"text", "atSec", "durationSec"}));
    // endSec appears because this emitter sets one; the wall emitter below has none and its key is
    // left out.
    EXPECT_EQ(keysOf(heart["emitters"][0]),
              (std::vector<std::string>{"id", "pattern", "pos", "startSec", "endSec", "intervalSec", "count",
                                        "angleDeg", "spreadDeg", "bullet"}));
    // The unset look values are not written, so after reading they are still unset and still come
    // from the attack's defaults. Written as numbers, they would hide later changes to those
    // defaults.
    EXPECT_EQ(keysOf(heart["emitters"][0]["bullet"]),
              (std::vector<std::string>{"behavior", "homingTurnRateDeg", "homingDurationSec"}));
    EXPECT_EQ(keysOf(heart["emitters"][1]["bullet"]), (std::vector<std::string>{"behavior", "maxBounces"}));
    EXPECT_EQ(keysOf(heart["emitters"][2]["bullet"]), (std::vector<std::string>{"sprite", "heal"}));
    EXPECT_EQ(keysOf(heart["emitters"][4]),
              (std::vector<std::string>{"id", "pattern", "pos", "startSec", "intervalSec", "count", "angleDeg",
                                        "spanPx", "gapAt", "gapCount", "gapDriftPerVolley", "bullet"}));
    // The behaviour "none" and a heal of 0 are left out, together with the bounce and homing
    // values that would go with other behaviours.
    EXPECT_EQ(keysOf(heart["emitters"][4]["bullet"]),
              (std::vector<std::string>{"speed", "radius", "damage", "color", "sprite", "lifetimeSec"}));
    EXPECT_EQ(keysOf(heart["events"][0]), (std::vector<std::string>{"type", "atSec", "from", "to", "width", "damage",
                                                                    "color", "telegraphSec", "activeSec"}));
    EXPECT_EQ(keysOf(heart["events"][1]), (std::vector<std::string>{"type", "atSec", "points", "travelSec", "bullet"}));
    // The lists of emitters and events are written even when empty, unlike dialogue, which is
    // missing here.
    EXPECT_EQ(keysOf(written["phases"][1]), (std::vector<std::string>{"id", "durationSec", "soulMode", "box",
                                                                      "emitters", "events", "carryOverBullets"}));
    const Json& diamond = written["phases"][2];
    EXPECT_EQ(keysOf(diamond), (std::vector<std::string>{"id", "durationSec", "soulMode", "box", "emitters", "events",
                                                         "weapon", "waves"}));
    EXPECT_EQ(keysOf(diamond["weapon"]),
              (std::vector<std::string>{"cooldownSec", "speed", "radius", "damage", "color"}));
    EXPECT_EQ(keysOf(diamond["waves"][0]),
              (std::vector<std::string>{"atSec", "count", "spacingSec", "from", "laneSpread", "velocity", "hp",
                                        "radius", "contactDamage", "color", "bobAmp", "bobHz"}));
    EXPECT_EQ(keysOf(diamond["waves"][1]), (std::vector<std::string>{"atSec", "count", "spacingSec", "from", "velocity",
                                                                     "hp", "radius", "contactDamage", "color"}));
    const Json& club = written["phases"][3];
    EXPECT_EQ(keysOf(club), (std::vector<std::string>{"id", "durationSec", "soulMode", "box", "emitters", "events",
                                                      "rhythm", "notes"}));
    EXPECT_EQ(keysOf(club["rhythm"]), (std::vector<std::string>{"windowSec", "leadSec", "missDamage", "bpm"}));
    // The time is written before the lane, although the record is filled with the lane first.
    EXPECT_EQ(keysOf(club["notes"][0]), (std::vector<std::string>{"atSec", "lane"}));
}

TEST(SoulAttackDefTest, DoublesAreWrittenWithAFractionAndIntegersWithout) {
    const std::string text = everyKind().toJson().dump();
    // The 8.0 comes from the phases that keep their default duration. The fraction keeps a
    // whole-valued double a floating-point number when the text is parsed again.
    EXPECT_NE(text.find(R"("durationSec":8.0)"), std::string::npos);
    // The comma after the digit is part of the search, so "3.0" would not match.
    EXPECT_NE(text.find(R"("version":3,)"), std::string::npos);
    EXPECT_NE(text.find(R"("count":5,)"), std::string::npos);
    EXPECT_NE(text.find(R"("pos":{"x":-100.5,"y":-80.0})"), std::string::npos);
    EXPECT_NE(text.find(R"("music":"boss_theme")"), std::string::npos);
    // An attack without music still writes the key, as null, and null reads back as no music.
    EXPECT_NE(SoulAttackDef{}.toJson().dump().find(R"("music":null)"), std::string::npos);
}

TEST(SoulAttackDefTest, ValuesOfAnotherKindAreNotWrittenAndReadBackAsDefaults) {
    // Gives a heart phase values that belong elsewhere: waves, notes and a weapon, a wall's
    // gapCount on a linear emitter, bounce and homing values without a behaviour, and a travelSec
    // on a laser.
    SoulAttackDef def = readText(R"({"phases": [{"soulMode": "heart", "waves": [{}], "notes": [{"lane": "left"}],
        "weapon": {"speed": 1}, "emitters": [{"pattern": "linear", "gapCount": 5,
        "bullet": {"maxBounces": 7, "homingTurnRateDeg": 5}}], "events": [{"type": "laser", "travelSec": 9}]}]})");
    const Json written = def.toJson();
    const Json& phase = written["phases"][0];
    EXPECT_FALSE(phase.contains("waves"));
    EXPECT_FALSE(phase.contains("weapon"));
    EXPECT_FALSE(phase.contains("notes"));
    EXPECT_FALSE(phase["emitters"][0].contains("gapCount"));
    // The bullet key itself stays, as an empty object, once its unused values are left out.
    EXPECT_EQ(phase["emitters"][0]["bullet"], Json::object());
    EXPECT_FALSE(phase["events"][0].contains("travelSec"));
    const SoulPhaseDef again = SoulAttackDef::fromJson(written).phases[0];
    EXPECT_TRUE(again.waves.empty());
    EXPECT_EQ(again.weapon, SoulWeaponSpec{});
    // The 5 was not written, so reading gives the default of 1. In the same way the bounces go
    // from 7 to 3 and travelSec from 9 to 2.
    EXPECT_EQ(again.emitters[0].gapCount, 1);
    EXPECT_EQ(again.emitters[0].bullet.maxBounces, 3);
    EXPECT_EQ(again.events[0].travelSec, 2);

    // The placeholder phase keeps its "free" text in writing and plays as heart when read back.
    const Json placeholder = SoulAttackDef{}.toJson();
    EXPECT_EQ(placeholder["phases"][0]["soulMode"], "free");
    // The placeholder gets its "free" directly and not through the reader. Once written it is an
    // ordinary phase, and the reader resolves the alias to heart.
    EXPECT_EQ(SoulAttackDef::fromJson(placeholder).phases[0].soulMode, "heart");
}

TEST(SoulAttackDefTest, BrokenSamplesAreRefusedNamingTheKey) {
    // Pairs each sample file with the path its error must name. An empty path stands for a
    // document that is not an object.
    const std::map<std::string, std::string> expected = {
        {"boss_character_number.json", "boss.characterId"},
        {"box_list.json", "phases[0].box"},
        {"carry_over_text.json", "phases[0].carryOverBullets"},
        {"emitter_number.json", "phases[0].emitters[1]"},
        {"event_bullet_text.json", "phases[0].events[0].bullet"},
        {"name_number.json", "name"},
        {"note_text.json", "phases[0].notes[0]"},
        {"phases_object.json", "phases"},
        {"soul_mode_number.json", "phases[1].soulMode"},
        {"soul_shape_bool.json", "soul.shape"},
        {"top_level_list.json", ""},
    };
    std::set<std::string> seen;
    for (const auto& entry : std::filesystem::directory_iterator(test::fixturePath("soul_attack/fail"))) {
        const std::string name = entry.path().filename().string();
        SCOPED_TRACE(name);
        seen.insert(name);
        // Stops at a sample without a row, so that expected.at(name) below cannot throw for a
        // missing key.
        ASSERT_TRUE(expected.count(name)) << "every sample has a row";
        std::ifstream file(entry.path());
        std::stringstream text;
        text << file.rdbuf();
        try {
            SoulAttackDef::fromJson(Json::parse(text.str()));
            ADD_FAILURE() << "read without an error";
        } catch (const SoulAttackDefError& error) {
            EXPECT_EQ(error.path(), expected.at(name)) << error.what();
        }
    }
    // Each file has been matched to a row, so equal counts mean that no row is without its file.
    // Adding or deleting a sample therefore needs a change to the table.
    EXPECT_EQ(seen.size(), expected.size());
}

} // namespace
} // namespace zd
