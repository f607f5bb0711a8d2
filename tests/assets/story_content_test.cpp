// The story as it ships: the episode manifest, the variable catalogue and every episode file,
// read through the same loaders the game uses and checked against what the story player can
// show and do (places, characters, pictures, soul attacks, battles, opponents, cards, highlight
// targets, variables, flags and actions), then the first chapter played through its opening.

#include <QCoreApplication>
#include <QRegularExpression>
#include <QString>

#include "game/ai/ai_personality_manager.h"
#include "game/sim/headless_match.h"
#include "game/story/story_action.h"
#include "game/story/story_controller.h"
#include "game/story/story_state.h"
#include "game/story/story_variables.h"
#include "platform/asset_bundle.h"
#include "platform/files.h"
#include "platform/log.h"
#include "screens/debug/scenarios/scenario_definitions.h"
#include "screens/story/widgets/character_sprite.h"
#include "screens/story/widgets/choice_panel.h"
#include "services/soul_attack_library.h"
#include "services/story_loader_service.h"
#include "support/story_test_host.h"
#include "support/test_support.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace zd {
namespace {

// Kept out of the manifest so that players never see it, but read by the loader's fallback and
// by developers.
constexpr const char* kProvingGround = "ep_00_test";

// The fewest spoken or narrated lines each shipped episode holds.
const std::map<std::string, std::size_t> kStoryContentMinimumLines = {
    {"ep_demo_tutorial", 45}, {"ep_01_awakening", 60}, {"ep_02_fools_gambit", 55}, {"ep_03_ciphers_lesson", 55}};

// The places the background layer draws.
const std::set<std::string> kStoryContentPlaces = {"academy_entrance",
                                                   "training_grounds",
                                                   "headmistress_chamber",
                                                   "battle_arena",
                                                   "library",
                                                   "courtyard",
                                                   "starfield",
                                                   "void",
                                                   "throne_room",
                                                   "crystal_chamber"};

// The story's cast; narrator and player have no picture on stage.
const std::set<std::string> kStoryContentCast = {"eris", "empress", "fool", "magician"};

// The screen areas the story player routes a tutorial highlight to.
const std::set<std::string> kStoryContentHighlightTargets = {
    "endTurnButton", "playerFlow", "infoPanel", "gameBoard", "playerPanel", "handArea", "actionPanel", "clearPanels"};

// Trigger types that no part of a story battle ever produces: a beat bound to one never fires.
const std::set<TriggerType> kStoryContentSilentTriggers = {
    TriggerType::sceneStart, TriggerType::battleStart,  TriggerType::turnEnd,
    TriggerType::cardPlayed, TriggerType::damageDealt,  TriggerType::cycleStart,
    TriggerType::unitMoved,  TriggerType::itemEquipped, TriggerType::socketActivated};

// Every beat of an episode with where it stands, in playing order: a scene's beats, its
// pre-battle beats, its battle beats' beats, then the victory and the defeat beats.
struct StoryContentBeat {
    // Both pointers refer into the episode that was walked and own nothing, so an entry is valid
    // only while that episode is loaded.
    const StoryScene* scene;
    const StoryBeat* beat;
    // A label for failure messages, made of episode, scene, part and index. The test of placement
    // waits also searches it for the part, so its format matters beyond the messages.
    std::string where;
};

// Flattens an episode into one list, so that the tests need a single loop to see the beats of all
// parts. A choice's options are not beats and stay inside their beat; the tests that need them
// loop over them separately.
std::vector<StoryContentBeat> storyContentBeats(const StoryEpisode& episode) {
    std::vector<StoryContentBeat> out;
    for (const StoryScene& scene : episode.scenes) {
        // The index starts again at 0 for each list, so the third beat of a scene's opening list
        // ends in "beats[2]".
        const auto add = [&](const StoryBeatList& list, const std::string& part) {
            int index = 0;
            for (const auto& beat : list) {
                out.push_back({&scene, beat.get(),
                               episode.id + "/" + scene.id + "/" + part + "[" + std::to_string(index++) + "]"});
            }
        };
        add(scene.beats, "beats");
        add(scene.preBattleBeats, "preBattleBeats");
        for (const auto& battleBeat : scene.battleBeats) {
            // The beat's id becomes part of the path, giving "/battleBeats/", the id and then the
            // index.
            add(battleBeat->beats, "battleBeats/" + battleBeat->id);
        }
        if (scene.postBattleBeats) {
            add(scene.postBattleBeats->victory, "victory");
            add(scene.postBattleBeats->defeat, "defeat");
        }
    }
    return out;
}

// Shared by the length limit and the line count, so both agree on what a line is. Illustration
// captions, questions and choices do not count, nor does a dialogue beat with empty text.
bool storyContentIsLine(const StoryBeat& beat) {
    return (beat.type == BeatType::dialogue || beat.type == BeatType::narrator) && beat.text && !beat.text->empty();
}

// Reads the ids straight from the manifest, in file order, without going through the loader. A
// missing manifest records a failure and returns an empty list; text that is not valid JSON, or
// has no "episodes", throws.
std::vector<std::string> storyContentManifest() {
    const auto text = AssetBundle::instance().loadString(StoryLoaderService::kManifest);
    EXPECT_TRUE(text) << StoryLoaderService::kManifest;
    std::vector<std::string> ids;
    if (text) {
        const Json manifest = Json::parse(*text);
        for (const Json& id : manifest.at("episodes")) {
            ids.push_back(id.get<std::string>());
        }
    }
    return ids;
}

// What a condition names: {"flag", name} or {"var", name}; empty when it is no form the story
// controller reads (such a text always holds, which in a script is a slip).
std::pair<std::string, std::string> storyContentConditionName(const std::string& condition) {
    // The negation is dropped, because a misspelt name is wrong either way: "!flag:named" and
    // "flag:named" both give {"flag", "named"}. A prefix with nothing after it gives the empty
    // pair.
    for (const char* prefix : {"!flag:", "flag:"}) {
        if (condition.rfind(prefix, 0) == 0) {
            const std::string name = condition.substr(std::string(prefix).size());
            return name.empty() ? std::pair<std::string, std::string>{}
                                : std::pair<std::string, std::string>{"flag", name};
        }
    }
    for (const char* prefix : {"!var:", "var:"}) {
        if (condition.rfind(prefix, 0) == 0) {
            // Uses the story's own expression for variable conditions, so the whole comparison has
            // to match, not just the name. The first capture is the variable's name.
            const QRegularExpressionMatch match =
                varCondRe().match(QString::fromStdString(condition.substr(std::string(prefix).size())));
            if (!match.hasMatch()) {
                return {};
            }
            return {"var", match.captured(1).toStdString()};
        }
    }
    return {};
}

// Runs the game's own parser against a fresh state, since an assignment may need a variable's
// current value. Only the name is kept; an empty result means that the expression does not parse.
std::string storyContentSetVarName(const std::string& expression) {
    const StoryState state = StoryState::initial();
    const auto parsed = parseSetVar(expression, state.varLookup());
    return parsed ? parsed->first : std::string();
}

// Whether an action name is one of the action kinds exactly (snake case or any letter case
// allowed, as the executor reads it), not a name the executor would only log and ignore.
bool storyContentIsActionType(const std::string& name) {
    std::string folded;
    for (char c : name) {
        // Dropping underscores and case makes "set_flow" and "setFlow" both fold to "setflow",
        // which is then compared with the enum names in lower case. The cast matters because
        // tolower is undefined for negative char values.
        if (c != '_') {
            folded += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
    }
    // The loop relies on the action types being numbered from 0 without gaps and on
    // preventUnitDeath being the last. A type added after it would be refused here until this
    // bound is moved.
    for (int i = 0; i <= static_cast<int>(StoryActionType::preventUnitDeath); ++i) {
        std::string value(toString(static_cast<StoryActionType>(i)));
        std::transform(value.begin(), value.end(), value.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (value == folded) {
            return true;
        }
    }
    return false;
}

// Loads the shipped story once for the whole suite and shares it among the tests through static
// pointers. The tests treat the loaded episodes as read-only, so their order does not matter.
class StoryContentTest : public ::testing::Test {
protected:
    // The order counts: the bundle's root comes first because the loads read through it, the
    // resets drop what other suites left behind, and the log capture starts before the first load
    // so that warnings from all of them are caught. The battle scenarios are loaded here too,
    // since several tests look them up by id.
    static void SetUpTestSuite() {
        AssetBundle::setInstanceRoot(executableFolder());
        StoryLoaderService::resetForTesting();
        StoryVariablesCatalog::resetForTesting();
        LogCapture log;
        s_manifest = new std::vector<std::string>(storyContentManifest());
        s_episodes = new std::vector<StoryLoaderService::EpisodePtr>();
        for (const std::string& id : *s_manifest) {
            // An episode that fails to load still takes its place as an empty pointer, so index i
            // here matches index i of the manifest.
            s_episodes->push_back(test::runTask(StoryLoaderService::instance().loadEpisode(id)));
        }
        s_provingGround = new StoryLoaderService::EpisodePtr(
            test::runTask(StoryLoaderService::instance().loadEpisode(kProvingGround)));
        test::runTask(StoryVariablesCatalog::instance().ensureLoaded());
        test::runTask(ScenarioLibrary::loadJsonBattles());
        // The lines are copied because the capture ends with this function, while the loading test
        // reads them later.
        s_loadLines = new std::vector<std::string>(log.lines());
    }
    // Frees the shared data, then resets the three static catalogues, so that a later suite in the
    // same process loads its own.
    static void TearDownTestSuite() {
        delete s_manifest;
        delete s_episodes;
        delete s_provingGround;
        delete s_loadLines;
        StoryLoaderService::resetForTesting();
        StoryVariablesCatalog::resetForTesting();
        ScenarioLibrary::resetForTesting();
    }

    // The manifest's episodes, then the proving ground; those that did not load are left out
    // (the loading test reports them).
    static std::vector<const StoryEpisode*> everyEpisode() {
        // The raw pointers borrow from the shared lists and are valid until the suite is torn
        // down. The proving ground comes last, which the flag test needs: by then the flags of all
        // the shipped episodes have been gathered.
        std::vector<const StoryEpisode*> out;
        for (const auto& episode : *s_episodes) {
            if (episode) {
                out.push_back(episode.get());
            }
        }
        if (*s_provingGround) {
            out.push_back(s_provingGround->get());
        }
        return out;
    }

    // Held by pointer, so that nothing is built before the suite's set-up has pointed the bundle
    // at the assets.
    static std::vector<std::string>* s_manifest;
    static std::vector<StoryLoaderService::EpisodePtr>* s_episodes;
    static StoryLoaderService::EpisodePtr* s_provingGround;
    static std::vector<std::string>* s_loadLines;
};

std::vector<std::string>* StoryContentTest::s_manifest = nullptr;
std::vector<StoryLoaderService::EpisodePtr>* StoryContentTest::s_episodes = nullptr;
StoryLoaderService::EpisodePtr* StoryContentTest::s_provingGround = nullptr;
std::vector<std::string>* StoryContentTest::s_loadLines = nullptr;

TEST_F(StoryContentTest, EveryEpisodeAndTheCatalogueLoadWithoutAWarning) {
    // An empty manifest would let the loops below pass without checking anything.
    ASSERT_FALSE(s_manifest->empty());
    EXPECT_EQ(std::find(s_manifest->begin(), s_manifest->end(), kProvingGround), s_manifest->end())
        << "the proving ground is for developers and stays out of the episode list";
    // Walks the manifest and the loaded episodes in step. The assertion stops at the first missing
    // episode, before its id is read through an empty pointer.
    for (std::size_t i = 0; i < s_manifest->size(); ++i) {
        ASSERT_TRUE((*s_episodes)[i]) << (*s_manifest)[i] << " does not load";
        EXPECT_EQ((*s_episodes)[i]->id, (*s_manifest)[i]) << "the id inside the file differs from its file name";
    }
    ASSERT_TRUE(*s_provingGround);
    EXPECT_EQ((*s_provingGround)->id, kProvingGround);
    // A loader can recover from a bad entry and still return an episode, so the captured log is
    // searched as well as the results.
    for (const std::string& line : *s_loadLines) {
        EXPECT_EQ(line.find("WARNING"), std::string::npos) << line;
        EXPECT_EQ(line.find("Error"), std::string::npos) << line;
        EXPECT_EQ(line.find("load failed"), std::string::npos) << line;
    }

    // The list the episode screen shows: the manifest's episodes, in order, the demo keeping
    // the prologue and the first chapter.
    const auto all = test::runTask(StoryLoaderService::instance().getAllEpisodes());
    std::vector<std::string> listed;
    std::vector<std::string> demo;
    for (const auto& episode : *all) {
        listed.push_back(episode->id);
        if (episode->isDemoContent) {
            demo.push_back(episode->id);
        }
    }
    // Comparing the vectors checks the order too, not just that the same ids are present.
    EXPECT_EQ(listed, *s_manifest);
    EXPECT_EQ(demo, (std::vector<std::string>{"ep_demo_tutorial", "ep_01_awakening"}));
    for (std::size_t i = 0; i < all->size(); ++i) {
        // Each episode's own order must equal its place in the list counted from 0, so inserting a
        // chapter means renumbering those after it.
        EXPECT_EQ((*all)[i]->order, static_cast<int64_t>(i)) << (*all)[i]->id;
    }

    // The variables every script reads, with their defaults and bounds.
    const StoryVariablesCatalog& catalogue = StoryVariablesCatalog::instance();
    const Json defaults = catalogue.defaults();
    // An undeclared variable yields a null value here, so it fails the comparison instead of
    // throwing.
    EXPECT_EQ(defaults.value("player_name", Json()), Json("Wanderer"));
    EXPECT_EQ(defaults.value("player_gender", Json()), Json("unspecified"));
    for (const char* id : {"courage", "trust_eris", "trust_zephyr"}) {
        EXPECT_EQ(defaults.value(id, Json()), Json(0)) << id;
        // One value below and one above show both bounds of the range 0 to 10: -3 becomes 0 and 14
        // becomes 10.
        EXPECT_EQ(toDouble(catalogue.clamp(id, int64_t{-3})), 0.0) << id;
        EXPECT_EQ(toDouble(catalogue.clamp(id, int64_t{14})), 10.0) << id;
    }
    EXPECT_EQ(toDouble(catalogue.clamp("cipher_insight", int64_t{9})), 5.0);
    for (const char* id : {"soul_shards", "greywater_wins"}) {
        EXPECT_EQ(defaults.value(id, Json()), Json(0)) << id;
        EXPECT_EQ(toDouble(catalogue.clamp(id, int64_t{-1})), 0.0) << id;
        // These two are counters: they stop at 0 from below, but 500 passes through unchanged, so
        // an upper bound under 500 would fail here.
        EXPECT_EQ(toDouble(catalogue.clamp(id, int64_t{500})), 500.0) << id;
    }
}

// Everything a beat or scene names must be something the story player can show or reach.
TEST_F(StoryContentTest, EverythingAnEpisodeNamesExists) {
    std::string cardError;
    // The cards come from the set that the headless match loads, so a forced starting hand is
    // checked against real card ids.
    const auto cards = HeadlessCardSet::load(AssetBundle::instance(), &cardError);
    ASSERT_TRUE(cards) << cardError;
    std::set<std::string> cardIds;
    for (const auto& card : cards->all()) {
        cardIds.insert(card->id);
    }

    for (const StoryEpisode* episode : everyEpisode()) {
        // Declared outside the scene loop, so a battle beat's id must be unique in the whole
        // episode and not just in its scene.
        std::set<std::string> battleBeatIds;
        for (const StoryScene& scene : episode->scenes) {
            const std::string where = episode->id + "/" + scene.id;
            if (scene.background) {
                EXPECT_TRUE(kStoryContentPlaces.count(*scene.background)) << where << ": " << *scene.background;
            }
            if (scene.type == SceneType::battle) {
                // Ends the test rather than going on, because the set-up is dereferenced on the
                // next line.
                ASSERT_TRUE(scene.battleConfig) << where << " is a battle without its set-up";
                const BattleConfig& config = *scene.battleConfig;
                const std::string personality = AIPersonalityManager::mapOpponentToPersonalityId(config.opponent);
                // Checks only that the mapped personality has a file. An unknown opponent maps to
                // a fallback that may well have one, so the test of battles and opponents below
                // checks the name itself.
                EXPECT_TRUE(AssetBundle::instance().exists("assets/ai_personalities/" + personality + ".json"))
                    << where << ": " << config.opponent << " -> " << personality;
                if (config.battleId) {
                    EXPECT_TRUE(ScenarioLibrary::getById(*config.battleId)) << where << ": " << *config.battleId;
                }
                // A battle without a forced hand yields an empty list and checks nothing.
                for (const std::string& card : config.forceStartingHand.value_or(std::vector<std::string>{})) {
                    EXPECT_TRUE(cardIds.count(card)) << where << ": " << card;
                }
                for (const auto& battleBeat : scene.battleBeats) {
                    EXPECT_TRUE(battleBeatIds.insert(battleBeat->id).second)
                        << where << ": the battle beat id " << battleBeat->id
                        << " is used twice, so one would count as fired when the other fires";
                    EXPECT_FALSE(kStoryContentSilentTriggers.count(battleBeat->trigger.type))
                        << where << "/" << battleBeat->id << " waits for " << toString(battleBeat->trigger.type)
                        << ", which no story battle produces";
                }
            } else {
                // Only the battle branch above looks at these lists, so on any other scene they
                // have to be absent.
                EXPECT_TRUE(scene.battleBeats.empty() && scene.preBattleBeats.empty() && !scene.postBattleBeats)
                    << where << " is a dialogue scene carrying battle beats";
            }
        }

        for (const StoryContentBeat& entry : storyContentBeats(*episode)) {
            const StoryBeat& beat = *entry.beat;
            if (beat.background) {
                EXPECT_TRUE(kStoryContentPlaces.count(*beat.background)) << entry.where << ": " << *beat.background;
            }
            // A beat may name a speaker, a character or both. Each one named must belong to the
            // cast, and if the beat also has an expression, each must have that expression.
            for (const auto* character : {&beat.speaker, &beat.character}) {
                if (!*character) {
                    continue;
                }
                EXPECT_TRUE(kStoryContentCast.count(**character)) << entry.where << ": " << **character;
                if (beat.expression) {
                    const CharacterMetadata metadata =
                        CharacterMetadata::getMetadata(QString::fromStdString(**character));
                    EXPECT_TRUE(metadata.expressions.contains(QString::fromStdString(*beat.expression)))
                        << entry.where << ": " << **character << " has no expression " << *beat.expression;
                }
            }
            if (beat.illustrationPath) {
                EXPECT_TRUE(AssetBundle::instance().exists("assets/story/illustrations/" + *beat.illustrationPath))
                    << entry.where << ": " << *beat.illustrationPath;
            }
            if (beat.type == BeatType::tutorialHighlight) {
                ASSERT_TRUE(beat.target) << entry.where;
                EXPECT_TRUE(kStoryContentHighlightTargets.count(*beat.target)) << entry.where << ": " << *beat.target;
            }
            if (beat.type == BeatType::action) {
                ASSERT_TRUE(beat.action) << entry.where;
                EXPECT_TRUE(storyContentIsActionType(*beat.action)) << entry.where << ": " << *beat.action;
                // A known action name is not enough: the parameters have to convert too, and a
                // beat that cannot become an action throws here.
                EXPECT_NO_THROW(StoryAction::fromBeat(beat)) << entry.where;
            }
            if (beat.type == BeatType::waitForAction) {
                // The match reports only the two placements; a wait for anything else never ends.
                ASSERT_TRUE(beat.waitAction) << entry.where;
                EXPECT_TRUE(*beat.waitAction == "placeChampion" || *beat.waitAction == "placeCastle")
                    << entry.where << ": " << *beat.waitAction;
                // The label holds "/battleBeats/" only for beats of a battle beat. A pre-battle
                // beat reads "/preBattleBeats[0]", which does not contain that text.
                EXPECT_TRUE(entry.where.find("/battleBeats/") != std::string::npos)
                    << entry.where << ": a wait for a placement outside a battle beat never ends";
            }
            if (beat.type == BeatType::soulAttack) {
                EXPECT_TRUE(beat.soulAttackId && !beat.soulAttackId->empty()) << entry.where;
            }
            if (beat.type == BeatType::question) {
                EXPECT_TRUE(beat.questionVariable) << entry.where;
            }
            if (beat.type == BeatType::choice) {
                EXPECT_TRUE(beat.choices && !beat.choices->empty()) << entry.where;
            }
            if (storyContentIsLine(beat)) {
                // The length is taken from the QString, in UTF-16 units, so a dash or an accented
                // letter counts as one and not as its two or three UTF-8 bytes.
                EXPECT_LE(QString::fromStdString(*beat.text).size(), 140) << entry.where << ": " << *beat.text;
            }
        }
    }
}

// Each soul attack an episode starts reads through the soul attack library.
TEST_F(StoryContentTest, EverySoulAttackLoadsThroughTheLibrary) {
    // Gathered into a set first, so an attack used in several episodes is loaded and reported
    // once.
    std::set<std::string> ids;
    for (const StoryEpisode* episode : everyEpisode()) {
        for (const StoryContentBeat& entry : storyContentBeats(*episode)) {
            if (entry.beat->type == BeatType::soulAttack && entry.beat->soulAttackId) {
                ids.insert(*entry.beat->soulAttackId);
            }
        }
    }
    // If the beats stopped naming soul attacks, the loop below would have nothing to load and
    // would pass unnoticed.
    ASSERT_FALSE(ids.empty());
    // Cleared before, so that these loads do not rest on an earlier test's results, and after, so
    // that they leave none behind.
    SoulAttackLibrary::clearCache();
    for (const std::string& id : ids) {
        EXPECT_TRUE(test::runTask(SoulAttackLibrary::load(id))) << id;
    }
    SoulAttackLibrary::clearCache();
}

// Every variable a script sets or reads is declared, every flag it reads is set somewhere a
// player can reach first: by a beat or choice of this or an earlier episode, or by the win or
// loss of a battle scenario the story fights (a flag read before the beat that sets it serves
// the replay). So a misspelt name shows up here instead of as a line that never plays.
TEST_F(StoryContentTest, EveryConditionAndAssignmentNamesAKnownVariableOrFlag) {
    const auto& declared = StoryVariablesCatalog::instance().definitions();
    ASSERT_FALSE(declared.empty());
    // Two failures are kept apart: an expression that does not parse has no name to look up, so
    // the declaration is checked only when there is one. For "courage += 1" the name looked up is
    // courage.
    const auto checkAssignment = [&](const std::string& expression, const std::string& where) {
        const std::string name = storyContentSetVarName(expression);
        EXPECT_FALSE(name.empty()) << where << ": \"" << expression << "\" does not parse";
        if (!name.empty()) {
            EXPECT_TRUE(declared.contains(name)) << where << ": " << name << " is not declared";
        }
    };

    // Lives outside the episode loop and grows with it. Each episode first adds its own flags and
    // is then checked, so it may read flags of its own and of earlier episodes, while a flag that
    // only a later one sets is reported.
    std::set<std::string> flagsSet;
    for (const StoryEpisode* episode : everyEpisode()) {
        for (const StoryContentBeat& entry : storyContentBeats(*episode)) {
            if (entry.beat->setFlag) {
                flagsSet.insert(*entry.beat->setFlag);
            }
            for (const auto& choice : entry.beat->choices.value_or(StoryChoiceList{})) {
                if (choice->setFlag) {
                    flagsSet.insert(*choice->setFlag);
                }
            }
        }
        // Battles set flags and variables through their scenario and not through beats, so the
        // outcomes of each named scenario are gathered as well. A scene without a scenario, or
        // whose scenario has no story part, adds nothing.
        for (const StoryScene& scene : episode->scenes) {
            if (!scene.battleConfig || !scene.battleConfig->battleId) {
                continue;
            }
            const auto scenario = ScenarioLibrary::getById(*scene.battleConfig->battleId);
            if (!scenario || !scenario->story) {
                continue;
            }
            // The flags of both outcomes count as reachable, since a player can win or lose.
            flagsSet.insert(scenario->story->onWinFlags.begin(), scenario->story->onWinFlags.end());
            flagsSet.insert(scenario->story->onLoseFlags.begin(), scenario->story->onLoseFlags.end());
            for (const auto* list : {&scenario->story->onWinVars, &scenario->story->onLoseVars}) {
                for (const std::string& expression : *list) {
                    checkAssignment(expression, *scene.battleConfig->battleId);
                }
            }
        }

        // Called only after the episode's beats and battles have added their flags, which is why
        // the checks need a second pass over the beats.
        const auto checkCondition = [&](const std::string& condition, const std::string& where) {
            const auto [kind, name] = storyContentConditionName(condition);
            if (kind.empty()) {
                ADD_FAILURE() << where << ": \"" << condition << "\" is no condition form the story reads";
            } else if (kind == "flag") {
                EXPECT_TRUE(flagsSet.count(name)) << where << ": nothing sets the flag " << name;
            } else {
                EXPECT_TRUE(declared.contains(name)) << where << ": " << name << " is not declared";
            }
        };
        for (const StoryContentBeat& entry : storyContentBeats(*episode)) {
            const StoryBeat& beat = *entry.beat;
            if (beat.condition) {
                checkCondition(*beat.condition, entry.where);
            }
            if (beat.setVar) {
                checkAssignment(*beat.setVar, entry.where);
            }
            for (const auto& choice : beat.choices.value_or(StoryChoiceList{})) {
                if (choice->condition) {
                    checkCondition(*choice->condition, entry.where + " \"" + choice->text + "\"");
                }
                if (choice->setVar) {
                    checkAssignment(*choice->setVar, entry.where + " \"" + choice->text + "\"");
                }
            }
            // The answer to a question and the result of a soul attack are written to variables
            // without an assignment expression, so their names are checked directly.
            if (beat.questionVariable) {
                EXPECT_TRUE(declared.contains(*beat.questionVariable)) << entry.where << ": " << *beat.questionVariable;
            }
            if (beat.soulResultVariable) {
                EXPECT_TRUE(declared.contains(*beat.soulResultVariable)) << entry.where;
            }
        }
    }
}

// Whether the battle of a scene runs the placement set-up, where setupChampion and setupCastle
// come and a briefing can stand.
bool storyContentPlacesByHand(const StoryScene& scene) {
    // Needs a scene with a battle set-up, as the optional is dereferenced unchecked; the caller
    // skips scenes without one.
    const BattleConfig& config = *scene.battleConfig;
    // The scene's own setting wins. Without it the scenario decides, and a battle with no
    // scenario, or with an id the library does not know, is taken to have the placement.
    if (config.skipSetup) {
        return false;
    }
    if (config.battleId) {
        if (const auto scenario = ScenarioLibrary::getById(*config.battleId)) {
            return !scenario->skipSetup;
        }
    }
    return true;
}

// Who a story battle's opponent is, who the match makes it, and what its beats wait for: each
// opponent is one the personality table knows (the Fool's personality is also what an unknown
// name falls back to, so only the Fool's own names may give it), and plays its deck's own
// personality; a briefing is ended by the story before the placement it waits for; and every
// trigger is one the match of that battle can raise.
TEST_F(StoryContentTest, EveryBattleHasItsOwnOpponentAnEndToItsBriefingAndTriggersItsMatchRaises) {
    // An empty name stands in for an unknown opponent, so the fallback is asked of the table
    // instead of being written out here.
    const std::string fallback = AIPersonalityManager::mapOpponentToPersonalityId("");
    for (const StoryEpisode* episode : everyEpisode()) {
        for (const StoryScene& scene : episode->scenes) {
            if (scene.type != SceneType::battle || !scene.battleConfig) {
                continue;
            }
            const std::string where = episode->id + "/" + scene.id;
            const BattleConfig& config = *scene.battleConfig;
            std::string lower = config.opponent;
            std::transform(lower.begin(), lower.end(), lower.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
            const std::string personality = AIPersonalityManager::mapOpponentToPersonalityId(config.opponent);
            // Getting the fallback personality is allowed only for the two names that mean it. A
            // misspelt opponent gets it too, but its name is neither of these, so it fails.
            EXPECT_TRUE(personality != fallback || lower == "fool" || lower == "the_fool")
                << where << ": the opponent \"" << config.opponent << "\" is unknown and falls back to " << fallback;
            const auto scenario = config.battleId ? ScenarioLibrary::getById(*config.battleId) : std::nullopt;
            if (scenario && scenario->story && scenario->story->aiDeckId) {
                const auto deck =
                    AssetBundle::instance().loadString("assets/ai_decks/" + *scenario->story->aiDeckId + ".json");
                ASSERT_TRUE(deck) << where << ": " << *scenario->story->aiDeckId;
                // A deck file without a personality gives an empty string, which then fails the
                // comparison.
                EXPECT_EQ(personality, Json::parse(*deck).value("personality", std::string()))
                    << where << ": " << config.opponent << " plays another personality than its deck's";
            }

            // Worked out once and used twice: for the briefing, and for the triggers that need a
            // placement.
            const bool placesByHand = storyContentPlacesByHand(scene);
            // A scenario of its own board opens in its main phase with everyone placed: the
            // story that waits for a set-up there would wait for ever.
            if (scenario && !scenario->pvpStandard && scenario->skipSetup) {
                EXPECT_TRUE(config.skipSetup) << where << ": the story waits for a set-up its scenario never has";
            }
            if (config.briefing && placesByHand) {
                // The beat that setupChampion plays ends the briefing before it waits for the
                // champion's placement.
                bool ended = false;
                // Looks at the beats of setupChampion in order and stops at the first wait. An
                // action placed after that wait does not count, because playback would already be
                // held there. The break leaves only the inner loop, so if several battle beats
                // share the trigger, one that ends the briefing is enough.
                for (const auto& battleBeat : scene.battleBeats) {
                    if (battleBeat->trigger.type != TriggerType::setupChampion) {
                        continue;
                    }
                    for (const auto& beat : battleBeat->beats) {
                        if (beat->type == BeatType::waitForAction) {
                            break;
                        }
                        ended = ended || (beat->type == BeatType::action && beat->action &&
                                          *beat->action == "beginChampionPlacement");
                    }
                }
                EXPECT_TRUE(ended) << where << ": nothing ends its briefing before the placement";
            }

            bool storySetsOpponentFlow = false;
            for (const StoryContentBeat& entry : storyContentBeats(*episode)) {
                const StoryBeat& beat = *entry.beat;
                // Comparing scene pointers works because the entries point into this same episode,
                // and it limits the search to this battle's own beats. The parameters must be an
                // object before "player" is read, since value() throws on any other JSON type.
                if (entry.scene == &scene && beat.type == BeatType::action && beat.action &&
                    (*beat.action == "setFlow" || *beat.action == "addFlow") && beat.actionParams &&
                    beat.actionParams->is_object() && beat.actionParams->value("player", std::string()) == "opponent") {
                    storySetsOpponentFlow = true;
                }
            }
            for (const auto& battleBeat : scene.battleBeats) {
                const StoryTrigger& trigger = battleBeat->trigger;
                const std::string beatWhere = where + "/" + battleBeat->id;
                if (trigger.type == TriggerType::setupChampion || trigger.type == TriggerType::setupCastle) {
                    EXPECT_TRUE(placesByHand) << beatWhere << ": the battle starts with its champions placed";
                }
                if (trigger.type == TriggerType::playerFlowBelow) {
                    // The match reports the person's Flow; the opponent's only when the story sets it.
                    EXPECT_TRUE(trigger.player.value_or("player") == "player" || storySetsOpponentFlow)
                        << beatWhere << ": nothing reports the opponent's Flow";
                }
            }
        }
    }
}

// A reply (a conditioned beat right after a choice or a question) answers what was asked in its
// own episode: it tests nothing that an earlier episode also sets, which a player coming from
// there would carry in and hear answered.
TEST_F(StoryContentTest, NoReplyTestsWhatAnEarlierEpisodeSets) {
    // Holds what the episodes before the current one set. The current episode's names are merged
    // in only after its replies are checked, so a name that it alone sets is allowed, while one
    // that an earlier episode sets too is refused.
    std::set<std::string> setBefore;
    // Only the manifest's episodes are walked, in playing order; the proving ground is no part of
    // the campaign that a player carries state through.
    for (const auto& episode : *s_episodes) {
        ASSERT_TRUE(episode);
        std::set<std::string> setHere;
        const auto addAssignment = [&](const std::string& expression) {
            // An expression that does not parse is skipped here, as the test of conditions and
            // assignments reports it.
            if (const std::string name = storyContentSetVarName(expression); !name.empty()) {
                // The prefix keeps a flag and a variable of the same name apart, and matches the
                // key built from a condition's kind and name further down.
                setHere.insert("var:" + name);
            }
        };
        for (const StoryContentBeat& entry : storyContentBeats(*episode)) {
            const StoryBeat& beat = *entry.beat;
            if (beat.setVar) {
                addAssignment(*beat.setVar);
            }
            if (beat.setFlag) {
                setHere.insert("flag:" + *beat.setFlag);
            }
            for (const std::optional<std::string>* name : {&beat.questionVariable, &beat.soulResultVariable}) {
                if (*name) {
                    setHere.insert("var:" + **name);
                }
            }
            for (const auto& choice : beat.choices.value_or(StoryChoiceList{})) {
                if (choice->setVar) {
                    addAssignment(*choice->setVar);
                }
                if (choice->setFlag) {
                    setHere.insert("flag:" + *choice->setFlag);
                }
            }
        }
        for (const StoryScene& scene : episode->scenes) {
            const auto scenario = scene.battleConfig && scene.battleConfig->battleId
                                      ? ScenarioLibrary::getById(*scene.battleConfig->battleId)
                                      : std::nullopt;
            if (scenario && scenario->story) {
                // What a win sets and what a loss sets both count, because the player may arrive
                // from either.
                for (const auto* list : {&scenario->story->onWinVars, &scenario->story->onLoseVars}) {
                    for (const std::string& expression : *list) {
                        addAssignment(expression);
                    }
                }
                for (const auto* list : {&scenario->story->onWinFlags, &scenario->story->onLoseFlags}) {
                    for (const std::string& flag : *list) {
                        setHere.insert("flag:" + flag);
                    }
                }
            }
        }

        std::vector<StoryContentBeat> beats = storyContentBeats(*episode);
        for (std::size_t i = 0; i < beats.size(); ++i) {
            const BeatType type = beats[i].beat->type;
            if (type != BeatType::choice && type != BeatType::question) {
                continue;
            }
            // The replies are the unbroken run of conditioned beats after the question; the first
            // beat without a condition ends it. With a choice at index 4, conditions on 5 and 6
            // and none on 7, beats 5 and 6 are checked.
            for (std::size_t j = i + 1; j < beats.size() && beats[j].beat->condition; ++j) {
                const auto [kind, name] = storyContentConditionName(*beats[j].beat->condition);
                if (!kind.empty()) {
                    EXPECT_FALSE(setBefore.count(kind + ":" + name))
                        << beats[j].where << " answers the question with " << kind << " " << name
                        << ", which an earlier episode also sets";
                }
            }
        }
        setBefore.insert(setHere.begin(), setHere.end());
    }
}

// What every chapter of the campaign carries: a battle with its aftermath either way, a choice,
// and enough to read.
TEST_F(StoryContentTest, EachShippedEpisodeHasABattleAChoiceAndItsLines) {
    for (const auto& episode : *s_episodes) {
        ASSERT_TRUE(episode);
        bool battle = false;
        bool choice = false;
        std::size_t lines = 0;
        for (const StoryScene& scene : episode->scenes) {
            // Both aftermaths must hold at least one beat, and in the same scene; a victory in one
            // battle and a defeat in another do not add up.
            if (scene.type == SceneType::battle && scene.postBattleBeats && !scene.postBattleBeats->victory.empty() &&
                !scene.postBattleBeats->defeat.empty()) {
                battle = true;
            }
        }
        for (const StoryContentBeat& entry : storyContentBeats(*episode)) {
            // A question that offers options counts as a choice, one answered by typing does not.
            // A question without a kind compares unequal to "choice" and does not count either.
            choice = choice || entry.beat->type == BeatType::choice ||
                     (entry.beat->type == BeatType::question && entry.beat->questionKind == "choice");
            lines += storyContentIsLine(*entry.beat) ? 1 : 0;
        }
        EXPECT_TRUE(battle) << episode->id << " has no battle with victory and defeat beats";
        EXPECT_TRUE(choice) << episode->id << " offers no choice";
        const auto minimum = kStoryContentMinimumLines.find(episode->id);
        // A new chapter needs an entry in the table of minimum lines, or it fails here before its
        // lines are compared.
        ASSERT_NE(minimum, kStoryContentMinimumLines.end()) << episode->id;
        EXPECT_GE(lines, minimum->second) << episode->id;
    }
}

// The proving ground reaches every beat kind, every question kind and every action kind, and
// its scenario battle has a beat for every trigger a story battle produces.
TEST_F(StoryContentTest, TheProvingGroundCoversTheScriptLanguage) {
    ASSERT_TRUE(*s_provingGround);
    const StoryEpisode& episode = **s_provingGround;
    std::set<BeatType> kinds;
    std::set<std::string> questionKinds;
    std::set<std::string> actions;
    bool autoAdvance = false;
    std::set<std::string> operators;
    for (const StoryContentBeat& entry : storyContentBeats(episode)) {
        kinds.insert(entry.beat->type);
        if (entry.beat->type == BeatType::question) {
            // Anything but "choice", a missing kind included, is counted as "text", so the set can
            // hold these two names at most.
            questionKinds.insert(entry.beat->questionKind.value_or("text") == "choice" ? "choice" : "text");
        }
        if (entry.beat->action) {
            std::string folded;
            for (char c : *entry.beat->action) {
                folded += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            }
            actions.insert(folded);
        }
        autoAdvance = autoAdvance || entry.beat->autoAdvanceMs.value_or(0) > 0;
        if (entry.beat->setVar) {
            // The two compound operators are looked for first, since both contain "=". The plain
            // one is recorded only when neither is found: "courage += 1" adds "+=" and not "=".
            for (const char* op : {"+=", "-="}) {
                if (entry.beat->setVar->find(op) != std::string::npos) {
                    operators.insert(op);
                }
            }
            if (entry.beat->setVar->find("+=") == std::string::npos &&
                entry.beat->setVar->find("-=") == std::string::npos) {
                operators.insert("=");
            }
        }
    }
    // An exact count: a beat kind that the proving ground starts or stops using changes it. The
    // same holds for the 33 actions below.
    EXPECT_EQ(kinds.size(), 17u);
    EXPECT_EQ(questionKinds, (std::set<std::string>{"choice", "text"}));
    EXPECT_EQ(actions.size(), 33u);
    EXPECT_TRUE(autoAdvance);
    EXPECT_EQ(operators, (std::set<std::string>{"=", "+=", "-="}));

    std::vector<const StoryScene*> battles;
    for (const StoryScene& scene : episode.scenes) {
        if (scene.type == SceneType::battle) {
            battles.push_back(&scene);
        }
    }
    // The two battles have fixed roles by position: the first runs a scenario, covers the triggers
    // and can be won by the script; the second has no scenario and is lost by it.
    ASSERT_EQ(battles.size(), 2u);
    ASSERT_TRUE(battles[0]->battleConfig->battleId);
    const auto scenario = ScenarioLibrary::getById(*battles[0]->battleConfig->battleId);
    ASSERT_TRUE(scenario);
    EXPECT_FALSE(scenario->skipSetup) << "the set-up triggers need the placement set-up";
    // Collects the event names that the scenario's own triggers send, so that a custom battle beat
    // can be matched with a sender.
    std::set<std::string> emitted;
    for (const auto& trigger : scenario->battleTriggers) {
        for (const BattleTriggerAction& action : trigger.actions) {
            if (action.type == "emit_event" && action.str("name")) {
                emitted.insert(*action.str("name"));
            }
        }
    }
    std::set<TriggerType> triggers;
    bool wins = false;
    for (const auto& battleBeat : battles[0]->battleBeats) {
        triggers.insert(battleBeat->trigger.type);
        if (battleBeat->trigger.type == TriggerType::custom) {
            // For a custom trigger the cardId field carries the name of the awaited event, not a
            // card.
            EXPECT_TRUE(battleBeat->trigger.cardId && emitted.count(*battleBeat->trigger.cardId))
                << battleBeat->id << " waits for an event its scenario does not send";
        }
        for (const auto& beat : battleBeat->beats) {
            wins = wins || beat->action == "winBattle";
        }
    }
    // Nine of the 26 trigger types are silent, so 17 different ones are expected. The test of
    // names above already refuses silent triggers, so reaching 17 means that each of the others
    // has a beat.
    EXPECT_EQ(triggers.size(), 26u - kStoryContentSilentTriggers.size());
    EXPECT_TRUE(wins);
    EXPECT_FALSE(battles[1]->battleConfig->battleId);
    bool loses = false;
    for (const auto& battleBeat : battles[1]->battleBeats) {
        for (const auto& beat : battleBeat->beats) {
            loses = loses || beat->action == "loseBattle";
        }
    }
    EXPECT_TRUE(loses);
}

// The opening of the first chapter as a player meets it, then again on a replay.
struct StoryContentOpening {
    std::vector<std::string> shown;      // each line, with its variables put in
    std::vector<std::string> typewriter; // the lines revealed letter by letter
    std::vector<std::string> offered;    // the choice's options on offer
};

// Plays an episode the way a reader would, pressing on at each line until the first choice, and
// records what was shown on the way. The choice is not answered: playback is stopped there, so the
// controller's state afterwards is the state at that choice. The controller needs its episode,
// starting state and host before the call.
StoryContentOpening playStoryContentOpening(test::HeldStoryController& controller, test::StoryTestHost& host) {
    StoryContentOpening opening;
    auto run = test::startStory(controller);
    // The step limit makes a script that gets stuck fail the checks below instead of hanging the
    // test.
    for (int step = 0; step < 200 && !run->done; ++step) {
        test::settleStory();
        const StoryBeatPtr beat = controller.currentBeat();
        // Between inputs there may be no beat, or one still at work. Such a step only gives
        // playback another chance to move on, and still counts towards the limit.
        if (!beat || !controller.isWaitingForInput) {
            continue;
        }
        if (beat->type == BeatType::choice) {
            // Asks the panel's own filter which options the current flags leave visible, so the
            // result lists what the player could pick and not all that the script holds.
            const std::vector<int> indices =
                ChoicePanel::visibleChoiceIndices(*beat->choices, controller.storyState.flags);
            for (int index : indices) {
                opening.offered.push_back(
                    substituteVars((*beat->choices)[index]->text, controller.storyState.variables));
            }
            break;
        }
        // An illustration's text belongs to the picture and is left out, so the first entry is the
        // first real line.
        if (beat->text && beat->type != BeatType::illustration) {
            const std::string line = substituteVars(*beat->text, controller.storyState.variables);
            opening.shown.push_back(line);
            if (beat->textEffect == "typewriter") {
                opening.typewriter.push_back(line);
            }
        }
        controller.advanceDialogue();
    }
    EXPECT_FALSE(opening.offered.empty()) << "playback never reached the choice";
    // Playback is still waiting at the choice. Stopping it and then settling lets the run finish
    // before the caller disposes of the controller.
    controller.stopPlayback();
    test::settleStory();
    EXPECT_TRUE(run->done);
    (void)host;
    return opening;
}

TEST_F(StoryContentTest, TheFirstChapterGreetsANewcomerAndWelcomesThemBack) {
    // An episode that did not load is an empty pointer in this list, so the pointer is tested
    // before its id is read.
    const auto episode = std::find_if(s_episodes->begin(), s_episodes->end(),
                                      [](const auto& each) { return each && each->id == "ep_01_awakening"; });
    ASSERT_NE(episode, s_episodes->end());

    // Carried from the first pass into the second. It is the only thing that differs between the
    // two plays, so it alone decides whether the newcomer's opening or the replay's is shown.
    StoryState state = StoryState::initial();
    for (int play = 0; play < 2; ++play) {
        // Controller and host are new for each play, so the recorded calls belong to that play
        // only and nothing but the saved state crosses over.
        test::HeldStoryController controller;
        controller.holdWaits = false;
        test::StoryTestHost host;
        host.install(controller);
        host.questionAnswer = "Ann";
        // Set before the episode is loaded and started, because the opening's conditions are
        // tested against this state.
        controller.storyState = state;
        controller.loadEpisode(*episode);
        const StoryContentOpening opening = playStoryContentOpening(controller, host);
        ASSERT_FALSE(opening.shown.empty());
        if (play == 0) {
            // The newcomer sees exactly one line letter by letter, and it must be the very first
            // one shown.
            ASSERT_EQ(opening.typewriter.size(), 1u);
            const std::string& first = opening.typewriter.front();
            EXPECT_EQ(opening.shown.front(), first);
            // Counts letters and not characters, so spaces and punctuation cannot fill up a short
            // first line.
            EXPECT_GE(std::count_if(first.begin(), first.end(), [](unsigned char c) { return std::isalpha(c); }), 40);
            EXPECT_EQ(std::find(opening.shown.begin(), opening.shown.end(), "Welcome back, Ann."), opening.shown.end());
        } else {
            EXPECT_EQ(opening.shown.front(), "Welcome back, Ann.");
            EXPECT_TRUE(opening.typewriter.empty());
        }
        // The name is asked for in both plays, so a returning player gets the question again after
        // being greeted by the old name.
        EXPECT_NE(std::find(host.calls.begin(), host.calls.end(), "question(player_name)"), host.calls.end());
        // Named by now, so the option for someone without a name is not on offer.
        EXPECT_EQ(opening.offered,
                  (std::vector<std::string>{"Go with Zephyr to the trial.", "Ask Eris what's behind the wall."}));
        // The flag and the variable must both be set, as the script reads them separately: the
        // flag drives conditions and the variable is put into the lines.
        EXPECT_TRUE(controller.storyState.flags.contains("named"));
        EXPECT_EQ(controller.storyState.variables.get().value("player_name", Json()), Json("Ann"));
        // Copied out before the controller is disposed of, so the second play starts with the
        // flags and the name from the first.
        state = controller.storyState;
        controller.dispose();
    }
}

} // namespace
} // namespace zd
