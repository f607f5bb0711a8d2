/*
 * Checks how world map JSON becomes story beats, colours, records, people and an object catalog,
 * and how bad input is turned away. Small JSON texts go through the parsers and the results are
 * compared with values written out by hand. The person and object type tests also run a folder of
 * broken samples through a shared helper. Two errors mark two layers: the beat and record parsers
 * throw CardJsonError, while the readers that take a whole text and its source name throw
 * WorldDataError. The catalog test writes its own files into a temporary asset root before it
 * loads them.
 */
#include "screens/world/world_map_models.h"

#include "data/database_test_support.h"
#include "models/card_json.h"
#include "platform/log.h"
#include "support/test_support.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <QDir>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace zd {
namespace {

// Reads in binary mode so the parser gets the bytes as they are on disk, with no line-ending
// translation. A file that can't be opened gives an empty text, not an error.
std::string worldFileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Every broken sample under the fixture folder, refused with an error that names it.
template <typename Read> void expectEveryFailRefused(const std::string& folder, Read&& read) {
    // Takes the reader as a callable so that people and object types share one check. A new broken
    // sample is picked up just by being placed in the folder.
    const QDir fails(QString::fromStdString(test::fixturePath(folder)));
    const QStringList names = fails.entryList({"*.json"}, QDir::Files, QDir::Name);
    // Without this a wrong or empty folder would run the loop zero times and pass.
    ASSERT_FALSE(names.isEmpty());
    for (const QString& name : names) {
        const std::string source = "assets/" + name.toStdString();
        try {
            // Lives only for the try block, so log output is silenced just while a sample is being
            // read.
            LogSilence quiet;
            read(worldFileText(fails.filePath(name).toStdString()), source);
            // Reached only if the read did not throw. It is a non-fatal failure, so the remaining
            // samples still run. An exception other than WorldDataError is not caught here and
            // fails the whole test.
            ADD_FAILURE() << name.toStdString() << " was read";
        } catch (const WorldDataError& error) {
            // rfind with start position 0 can match only at the beginning, so this is a
            // starts-with test: for a.json the message has to begin with "assets/a.json: ".
            EXPECT_EQ(std::string(error.what()).rfind(source + ": ", 0), 0u) << error.what();
        }
    }
}

// The expected side of one beat. Cases fill it by position, so the field order matters: a new
// field belongs at the end, with a default, or the existing rows shift. Options are compared by
// count only, not by content.
struct BeatShape {
    BeatType type;
    std::optional<std::string> speaker;
    std::optional<std::string> text;
    std::optional<std::string> setVar = std::nullopt;
    std::optional<std::string> setFlag = std::nullopt;
    std::optional<std::string> nextBeat = std::nullopt;
    std::optional<std::string> condition = std::nullopt;
    std::optional<size_t> choices = std::nullopt;
};

void expectBeats(const StoryBeatList& beats, const std::vector<BeatShape>& expected, const std::string& name) {
    // Stops before the loop on a length mismatch, since the loop indexes both lists with the same
    // i.
    ASSERT_EQ(beats.size(), expected.size()) << name;
    for (size_t i = 0; i < beats.size(); ++i) {
        const StoryBeat& beat = *beats[i];
        const BeatShape& shape = expected[i];
        EXPECT_EQ(beat.type, shape.type) << name << " beat " << i;
        EXPECT_EQ(beat.speaker, shape.speaker) << name << " beat " << i;
        EXPECT_EQ(beat.text, shape.text) << name << " beat " << i;
        EXPECT_EQ(beat.setVar, shape.setVar) << name << " beat " << i;
        EXPECT_EQ(beat.setFlag, shape.setFlag) << name << " beat " << i;
        EXPECT_EQ(beat.nextBeat, shape.nextBeat) << name << " beat " << i;
        EXPECT_EQ(beat.condition, shape.condition) << name << " beat " << i;
        // Keeps "no option list" apart from "an empty one": the first compares as nullopt, the
        // second as 0.
        EXPECT_EQ(beat.choices ? std::optional<size_t>(beat.choices->size()) : std::nullopt, shape.choices)
            << name << " beat " << i;
        EXPECT_FALSE(beat.soulAllowFail || beat.soulRetryMenu || beat.pauseGame) << name;
        // Choice beats are left out, so nothing is claimed here about their text effect.
        if (beat.type != BeatType::choice) {
            EXPECT_EQ(beat.textEffect, "typewriter") << name;
        }
    }
}

TEST(WorldMapBeatsTest, MapBeatsAndTheEffectShorthandBecomeStoryBeats) {
    const BeatType narrator = BeatType::narrator;
    struct Case {
        std::string name;
        // Selects the parser: true sends the JSON object to _beatsFromEffect, false sends the JSON
        // array to _beatsFromJson.
        bool effect;
        std::string json;
        std::vector<BeatShape> expected;
    };
    // An effect object yields one effect, chosen by key order and not by position in the text.
    // With item "herb", money 12.7 and amount 4, money wins, its fraction is dropped and amount is
    // ignored, giving "money+=12". Likewise duel beats soul and cycle, and warp beats card. With
    // "once" and an effect, two beats come out: the first carries the condition "!flag:got_c7",
    // sets got_c7 and goes to "end"; the second holds the done text, or "..." if there is none.
    const std::vector<Case> cases = {
        {"narrator lines",
         false,
         R"([{"speaker": "narrator", "text": "a"}, {"speaker": ""}, {"text": "c"}])",
         {{narrator, std::nullopt, "a"}, {narrator, std::nullopt, ""}, {narrator, std::nullopt, "c"}}},
        {"a spoken line keeps its fields",
         false,
         R"([{"speaker": "Mira", "text": "Hi", "setVar": "money+=1", "setFlag": "met", "nextBeat": "end",
              "condition": "flag:x"}])",
         {{BeatType::dialogue, "Mira", "Hi", "money+=1", "met", "end", "flag:x"}}},
        {"a choice carries no flag or variable of its own",
         false,
         R"([{"text": "Pick", "setFlag": "f", "options": [{"text": "A", "setFlag": "a"}, {}]}])",
         {{BeatType::choice, std::nullopt, "Pick", std::nullopt, std::nullopt, std::nullopt, std::nullopt, 2}}},
        {"an empty option list is still a choice",
         false,
         R"([{"options": []}])",
         {{BeatType::choice, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, 0}}},
        {"null options make a line", false, R"([{"options": null, "text": "t"}])", {{narrator, std::nullopt, "t"}}},
        {"money comes before item",
         true,
         R"({"text": "Coins!", "item": "herb", "money": 12.7, "amount": 4})",
         {{narrator, std::nullopt, "Coins!", "money+=12", std::nullopt, "end"}}},
        {"an item with its amount",
         true,
         R"({"item": "herb", "amount": 3})",
         {{narrator, std::nullopt, "", "item.herb+=3", std::nullopt, "end"}}},
        {"the keys in order",
         true,
         R"({"soul": "s1", "cycle": 2, "duel": "d1"})",
         {{narrator, std::nullopt, "", "duel.d1=1", std::nullopt, "end"}}},
        {"a warp",
         true,
         R"({"warp": "harbor", "card": "c"})",
         {{narrator, std::nullopt, "", "warp.harbor=1", std::nullopt, "end"}}},
        {"a cycle step", true, R"({"cycle": 1})", {{narrator, std::nullopt, "", "cycle+=1", std::nullopt, "end"}}},
        {"once with an effect: done once, then the done text",
         true,
         R"({"text": "Take it", "card": "c7", "once": "got_c7", "doneText": "Empty."})",
         {{narrator, std::nullopt, "Take it", "card.c7+=1", "got_c7", "end", "!flag:got_c7"},
          {narrator, std::nullopt, "Empty."}}},
        {"once with an effect and no done text",
         true,
         R"({"money": 5, "once": "m"})",
         {{narrator, std::nullopt, "", "money+=5", "m", "end", "!flag:m"}, {narrator, std::nullopt, "..."}}},
        {"once without an effect key sets nothing",
         true,
         R"({"text": "Nothing here", "once": "seen"})",
         {{narrator, std::nullopt, "Nothing here"}}},
        {"neither a text nor an effect: no beat", true, R"({"shop": [], "once": "x"})", {}},
    };
    for (const Case& c : cases) {
        const Json json = Json::parse(c.json);
        expectBeats(c.effect ? _beatsFromEffect(json) : _beatsFromJson(&json), c.expected, c.name);
    }
    // A null pointer stands for an absent beat list and gives no beats, unlike a value of the
    // wrong shape, which throws below.
    EXPECT_TRUE(_beatsFromJson(nullptr).empty());
    // Values of the wrong type are refused, not converted: money as a word, amount as a word, and
    // numbers where warp, text and once need strings.
    for (const std::string text : {R"({"money": "lots"})", R"({"item": "herb", "amount": "three"})", R"({"warp": 3})",
                                   R"({"text": 1})", R"({"once": 2})"}) {
        EXPECT_THROW(_beatsFromEffect(Json::parse(text)), CardJsonError) << text;
    }
    // One wrong shape per level: the list itself, an entry in it, the options value, and a single
    // option.
    for (const std::string text : {R"({"text": "x"})", R"([1])", R"([{"options": "a"}])", R"([{"options": [3]}])"}) {
        const Json json = Json::parse(text);
        EXPECT_THROW(_beatsFromJson(&json), CardJsonError) << text;
    }
}

TEST(WorldMapModelsTest, ColourTextsReadAsOpaqueOrWithTheirOwnAlpha) {
    const WorldColor fallback = 0xFF123456;
    // Six digits gain an opaque alpha, so "ff8800" becomes 0xFFFF8800, while eight keep their own.
    // Surrounding spaces and every "#" are dropped, which turns "#ab#cd#ef" into abcdef. "#FFF" is
    // not widened as in CSS: it is read as the plain number 0x00000FFF, with alpha zero. "+12345"
    // has six characters, but a sign is no hex digit, so the fallback is used.
    const std::vector<std::pair<std::optional<std::string>, WorldColor>> cases = {
        {std::nullopt, fallback}, {"#80FFFFFF", 0x80FFFFFF}, {"80FFFFFF", 0x80FFFFFF},  {"ff8800", 0xFFFF8800},
        {"#ff8800", 0xFFFF8800},  {" #A0B0C0 ", 0xFFA0B0C0}, {"GG0000", fallback},      {"", fallback},
        {"#", fallback},          {"#FFF", 0x00000FFF},      {"#ab#cd#ef", 0xFFABCDEF}, {"+12345", fallback},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(_hex(text, fallback), expected) << text.value_or("(absent)");
    }
}

TEST(WorldMapModelsTest, RecordsTakeTheirDefaultsAndTheRulesOfUse) {
    const Prop prop = Prop::fromJson(Json::parse(R"({"x": 1, "y": 2})"));
    EXPECT_EQ(prop, (Prop{{1, 2}, 60, 120, 0xFF3A2A1A, "stone", std::nullopt}));
    EXPECT_EQ(Hole::fromJson(Json::parse(R"({"x": 1, "y": 2})")), (Hole{{1, 2}, 120}));
    EXPECT_EQ(BgLayer::fromJson(Json::object()), (BgLayer{0xFF6F9A5A, 0.3}));
    EXPECT_EQ(ObjectDef::fromJson(Json::object()), ObjectDef{});
    EXPECT_EQ(ShopEntry::fromJson(Json::parse(R"({"price": 9.9})")), (ShopEntry{"item", "", 9}));
    const Interactable sign = Interactable::fromJson(Json::parse(R"({"x": 5, "y": 6, "dialogue": [{"text": "Hi"}]})"));
    EXPECT_EQ(sign.interactPos(), QPointF(5, 6));
    EXPECT_EQ(sign.interactR(), 44);
    EXPECT_EQ(sign.label, "Examine");
    EXPECT_EQ(sign.kind, "signpost");
    EXPECT_EQ(sign.w, 44);
    EXPECT_EQ(sign.h, 84);
    EXPECT_EQ(sign.color, 0xFFFFD76Au);
    EXPECT_EQ(sign.interactBeats().size(), 1u);
    // A position is required, so a missing x throws, whereas the optional fields fall back to
    // defaults only when absent; present with the wrong type, they throw too.
    for (const std::string text : {R"({"y": 2})", R"({"x": "1", "y": 2})", R"({"x": 1, "y": 2, "w": "wide"})",
                                   R"({"x": 1, "y": 2, "kind": 3})"}) {
        EXPECT_THROW(Prop::fromJson(Json::parse(text)), CardJsonError) << text;
    }

    // The set holds the flags already raised. Once "opened" is in it, the finished look replaces
    // the kind, and the chest counts as consumed only if consume is set as well.
    Interactable chest;
    chest.kind = "chest";
    chest.once = "opened";
    chest.finishedRender = "chest_open";
    chest.consume = true;
    const std::set<std::string> none;
    const std::set<std::string> opened{"opened"};
    EXPECT_EQ(chest.renderKind(none), "chest");
    EXPECT_EQ(chest.renderKind(opened), "chest_open");
    EXPECT_FALSE(chest.isConsumed(none));
    EXPECT_TRUE(chest.isConsumed(opened));
    chest.consume = false;
    EXPECT_FALSE(chest.isConsumed(opened));
    // An empty cycle list means no restriction, even when no cycle is known. As soon as a cycle is
    // listed, an unknown one no longer matches.
    EXPECT_TRUE(chest.activeAt(std::nullopt));
    chest.cycles = {"Dusk"};
    EXPECT_FALSE(chest.activeAt(std::nullopt));
    EXPECT_FALSE(chest.activeAt("Dawn"));
    EXPECT_TRUE(chest.activeAt("Dusk"));
}

TEST(WorldMapModelsTest, PersonFilesPlaceThePersonAndDropFarPoints) {
    const Npc mira = Npc::fromJsonText(R"({"id": "mira", "zone": "harbor", "name": "Mira", "speed": 40.5,
        "path": [{"x": 100, "y": 200, "pauseMs": 500.9, "face": "left"}, {"x": 300, "y": 200}],
        "schedule": {"Dusk": {"x": 50, "y": 60}}, "dialogue": [{"speaker": "Mira", "text": "Hello"}]})",
                                       "assets/npcs/mira.json");
    EXPECT_EQ(mira.zone, "harbor");
    EXPECT_EQ(mira.name, "Mira");
    EXPECT_EQ(mira.speed, 40.5);
    EXPECT_EQ(mira.kind, "npc");
    EXPECT_EQ(mira.pathMode, "loop");
    EXPECT_EQ(mira.color, 0xFF8A6DB0u);
    ASSERT_EQ(mira.path.size(), 2u);
    // The pause is cut to whole milliseconds, 500.9 to 500.
    EXPECT_EQ(mira.path[0], (Waypoint{{100, 200}, 500, "left", std::nullopt}));
    // With no spawn given, the person starts at the first path point. The facing checked next
    // stays at its default, although that point says "left".
    EXPECT_EQ(mira.pos, QPointF(100, 200));
    EXPECT_EQ(mira.facing, QPointF(0, 1));
    EXPECT_EQ(mira.schedule.at("Dusk"), QPointF(50, 60));
    EXPECT_EQ(mira.interactR(), 40);
    EXPECT_EQ(mira.interactBeats().size(), 1u);

    EXPECT_EQ(Npc::fromJsonText("{}", "assets/npcs/a.json").pos, QPointF(0, 0));
    EXPECT_FALSE(Npc::fromJsonText("{}", "assets/npcs/a.json").zone);
    // An explicit spawn wins over the first path point.
    EXPECT_EQ(Npc::fromJsonText(R"({"spawn": {"x": 7, "y": 8}, "path": [{"x": 1, "y": 2}]})", "n").pos, QPointF(7, 8));

    // Created after the earlier reads, so the count below covers this person only.
    LogCapture log;
    // Each far point is dropped alone and the person is still read. Losing the spawn makes the
    // position fall back to the first path point, (1, 2). The spawn, the second path point and the
    // Dawn place account for the three log lines.
    const Npc far =
        Npc::fromJsonText(R"({"spawn": {"x": 1e300, "y": 8}, "path": [{"x": 1, "y": 2}, {"x": 5, "y": -9e9}],
        "schedule": {"Dawn": {"x": 3e7, "y": 1}}})",
                          "assets/npcs/far.json");
    EXPECT_EQ(far.pos, QPointF(1, 2));
    EXPECT_EQ(far.path.size(), 1u);
    EXPECT_TRUE(far.schedule.empty());
    EXPECT_EQ(log.lines().size(), 3u);

    expectEveryFailRefused("world_npc/fail",
                           [](const std::string& text, const std::string& source) { Npc::fromJsonText(text, source); });
}

TEST(WorldMapModelsTest, ObjectTypeFilesAreReadOrRefusedNamingTheFile) {
    const ObjectDef crate = ObjectDef::fromJsonText(
        R"({"id": "crate", "render": "crate", "w": 80, "h": 64, "color": "#FF996633", "interactR": 30, "blocks": true,
            "sprite": {"sheet": "assets/sprites/crate.png", "frames": 4}})",
        "assets/objects/crate.json");
    EXPECT_EQ(crate.id, "crate");
    EXPECT_EQ(crate.render, "crate");
    EXPECT_EQ(crate.w, 80);
    EXPECT_EQ(crate.color, 0xFF996633u);
    EXPECT_TRUE(crate.blocks);
    ASSERT_TRUE(crate.sprite);
    EXPECT_EQ(crate.sprite->frames, 4);
    EXPECT_THROW(ObjectDef::fromJsonText(std::string(kMaxWorldFileBytes + 1, ' '), "big"), WorldDataError);
    expectEveryFailRefused("world_object/fail", [](const std::string& text, const std::string& source) {
        ObjectDef::fromJsonText(text, source);
    });
}

TEST(WorldMapModelsTest, TheObjectCatalogKeepsTheFirstFileOfAnIdAndSkipsBrokenOnes) {
    test::TempAssetRoot assets;
    // The a_ to d_ prefixes fix which file comes first, and with it which crate is kept: width 10,
    // not 20.
    assets.write("assets/objects/a_crate.json", R"({"id": "crate", "w": 10})");
    assets.write("assets/objects/b_crate.json", R"({"id": "crate", "w": 20})");
    // Shares the id "sign" with d_sign.json. A file that fails to read does not claim its id, so
    // the later one is still accepted, with the default width of 60.
    assets.write("assets/objects/c_broken.json", R"({"id": "sign", "w": "wide"})");
    assets.write("assets/objects/notes.txt", "not an object type");
    assets.write("assets/objects/d_sign.json", R"({"id": "sign"})");
    LogCapture log;
    const ObjectCatalog catalog = test::runTask(loadObjectCatalog());
    ASSERT_EQ(catalog.size(), 2u);
    EXPECT_EQ(catalog.at("crate").w, 10);
    EXPECT_EQ(catalog.at("sign").w, 60);
    // Two lines for two skipped files: the duplicate and the broken one. notes.txt is passed over
    // without a warning.
    ASSERT_EQ(log.lines().size(), 2u);
    EXPECT_EQ(log.lines()[0], "[WorldData] Warning: skipped object type assets/objects/b_crate.json: its id crate is "
                              "already used by assets/objects/a_crate.json; the first is kept");
    EXPECT_NE(log.lines()[1].find("assets/objects/c_broken.json: "), std::string::npos) << log.lines()[1];
}

} // namespace
} // namespace zd
