/*
 * Checks the scenario browser in two layers. The first tests call the free functions for tags,
 * looks, filtering, sections and phase labels on definitions built in memory, and once on the real
 * library. The fixture tests then mount the screen in a Navigator, drive it with clicks and key
 * presses, and read back its counter, rows, log lines and pixels. The layers share process-wide
 * state: the scenario library, the raw launch values and the launch page factory, which the
 * fixture puts back after each test. A test changes that state before it calls open(), and waits
 * for reloaded() before it counts on the JSON battle.
 */
#include "screens/debug/scenario_test_screen.h"

#include "config/launch_config.h"
#include "data/database_test_support.h"
#include "navigation/navigator.h"
#include "platform/log_tap.h"
#include "screens/debug/scenario_gameplay_screen.h"
#include "screens/debug/scenario_tags.h"
#include "screens/my_app.h"
#include "support/test_support.h"
#include "support/ui_driver.h"
#include "widgets/material_colors.h"
#include "widgets/material_icons.h"
#include "widgets/widget_test_support.h"

#include <QAbstractItemModel>
#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace zd::scenario_browser_test {
namespace {

using namespace MaterialColors;

// Leaves the fields it does not set at their defaults, which the tag rules read as a plain main
// phase scenario. Tests count on that: a tag beyond "Main Phase" comes from a change the test made
// itself.
ScenarioDefinition made(const std::string& id, const std::string& category = "General") {
    ScenarioDefinition scenario;
    scenario.id = id;
    scenario.name = "Scenario " + id;
    scenario.description = "A plain test battle.";
    scenario.category = category;
    return scenario;
}

// Turns tags into labels in the order given, so a comparison checks the order of the tags and the
// label texts together.
std::vector<std::string> tagLabels(const std::vector<ScenarioTag>& tags) {
    std::vector<std::string> labels;
    for (ScenarioTag tag : tags) {
        labels.push_back(scenarioTagLook(tag).label);
    }
    return labels;
}

// The pointers lead into the list that was filtered, so that list has to outlive the result.
// Copying the ids out keeps the order and makes a failed comparison readable.
std::vector<std::string> idsOf(const std::vector<const ScenarioDefinition*>& shown) {
    std::vector<std::string> ids;
    for (const ScenarioDefinition* scenario : shown) {
        ids.push_back(scenario->id);
    }
    return ids;
}

TEST(ScenarioTagsTest, TagsFollowTheRulesInOrder) {
    struct Row {
        const char* what;
        std::function<void(ScenarioDefinition&)> change;
        std::vector<std::string> tags;
    };
    // The hand rows pin down what counts as an item: "item_sword" does, while "spell_item_" does
    // not, although it contains "item_". Only playerHandCardIds is looked at; the same card in
    // aiHandCardIds adds no tag.
    const std::vector<Row> rows = {
        {"plain main phase", [](ScenarioDefinition&) {}, {"Main Phase"}},
        {"battle start", [](ScenarioDefinition& s) { s.startPhase = GamePhase::battlePhase; }, {"Battle Phase"}},
        {"pre-combat is not battle", [](ScenarioDefinition& s) { s.startPhase = GamePhase::preCombatPhase; },
         {"Main Phase"}},
        {"aiEnabled without settings",
         [](ScenarioDefinition& s) { s.aiEnabled = true; },
         {"Main Phase", "AI Active"}},
        {"settings naming a personality",
         [](ScenarioDefinition& s) {
             // The settings are optional, so they have to be given a value before a field is
             // written through the arrow.
             s.aiSettings = ScenarioAISettings{};
             s.aiSettings->player2PersonalityId = "arcana_07_the_chariot";
         },
         {"Main Phase", "AI Active"}},
        {"settings that neither script nor name, aiEnabled ignored",
         [](ScenarioDefinition& s) {
             // Once settings are present they alone decide. These name no personality and use no
             // script, so aiEnabled being true no longer yields "AI Active".
             s.aiEnabled = true;
             s.aiSettings = ScenarioAISettings{};
         },
         {"Main Phase"}},
        {"scripted wins over a personality",
         [](ScenarioDefinition& s) {
             // Both conditions hold here, yet only "Scripted AI" is expected: the two AI tags
             // exclude each other and the script is asked first.
             s.aiSettings = ScenarioAISettings{};
             s.aiSettings->useScriptedAI = true;
             s.aiSettings->player2PersonalityId = "arcana_07_the_chariot";
         },
         {"Main Phase", "Scripted AI"}},
        {"an equipped unit",
         [](ScenarioDefinition& s) {
             // One unit earns two tags: its equipped item gives "Has Items" and its presence on
             // the board gives "Has Units".
             ScenarioUnit unit;
             unit.cardId = "unit_white_001";
             unit.equippedItemIds = {"item_001"};
             s.boardUnits.push_back(unit);
         },
         {"Main Phase", "Has Items", "Has Units"}},
        {"an item in player 1's hand",
         [](ScenarioDefinition& s) { s.playerHandCardIds = {"unit_white_001", "item_sword"}; },
         {"Main Phase", "Has Items"}},
        {"an item only in player 2's hand", [](ScenarioDefinition& s) { s.aiHandCardIds = {"item_sword"}; },
         {"Main Phase"}},
        {"a hand card merely naming items", [](ScenarioDefinition& s) { s.playerHandCardIds = {"spell_item_"}; },
         {"Main Phase"}},
        {"sockets, units and a sandbox, in that order",
         [](ScenarioDefinition& s) {
             // The fields are set in a different order from the expected tags, which shows that
             // the order comes from the rules and not from how the scenario was put together.
             s.neverComplete = true;
             s.socketedCards.push_back(ScenarioSocketCard{});
             s.boardUnits.push_back(ScenarioUnit{});
             s.startPhase = GamePhase::battlePhase;
         },
         {"Battle Phase", "Has Sockets", "Has Units", "Sandbox"}},
    };
    for (const Row& row : rows) {
        // Each row starts from a fresh scenario, so a change cannot leak into the next row.
        ScenarioDefinition scenario = made("x");
        row.change(scenario);
        EXPECT_EQ(tagLabels(getScenarioTags(scenario)), row.tags) << row.what;
    }
}

TEST(ScenarioTagsTest, LooksOfTagsAndCategories) {
    EXPECT_EQ(scenarioTagLook(ScenarioTag::hasItems).icon, MaterialIcons::backpack);
    EXPECT_EQ(scenarioTagLook(ScenarioTag::hasUnits).icon, MaterialIcons::groups);
    EXPECT_EQ(scenarioTagLook(ScenarioTag::sandbox).color, teal.primary());
    struct Row {
        std::string category;
        char16_t icon;
        QRgb color;
    };
    const Row rows[] = {
        {"Multi-Attack", MaterialIcons::flashOn, orange.primary()},
        {"Combat", MaterialIcons::sportsMartialArts, red.primary()},
        {"Spells", MaterialIcons::autoFixHigh, purple.primary()},
        {"Movement", MaterialIcons::directionsWalk, blue.primary()},
        {"Item System", MaterialIcons::backpack, brown.primary()},
        {"Scripted AI", MaterialIcons::smartToy, cyan.primary()},
        {"Sockets", MaterialIcons::stars, deepPurple.primary()},
        {"Battle Abilities", MaterialIcons::bolt, amber.primary()},
        // Exact and case-sensitive: everything else is teal with the flask.
        {"sockets", MaterialIcons::science, teal.primary()},
        {"Combat ", MaterialIcons::science, teal.primary()},
        {"Gold System", MaterialIcons::science, teal.primary()},
        {"General", MaterialIcons::science, teal.primary()},
    };
    for (const Row& row : rows) {
        const ScenarioLook look = scenarioCategoryLook(row.category);
        EXPECT_EQ(look.icon, row.icon) << row.category;
        EXPECT_EQ(look.color, row.color) << row.category;
        // The label echoes the category even when icon and colour fall back, so "Combat " keeps
        // its trailing blank.
        EXPECT_EQ(look.label, row.category);
    }
}

TEST(ScenarioTagsTest, FilterSearchesCategoryAndEveryTag) {
    std::vector<ScenarioDefinition> list;
    // The four entries are worded so that each query has one possible cause. Only the first has a
    // blank in its name or description, and "zeta" occurs in one id and nowhere else.
    list.push_back(made("gold_basic_kill", "Gold System"));
    list.back().name = "Gold Bounty";
    list.back().description = "Kill for coins.";
    list.push_back(made("zeta_only_in_id", "Combat"));
    list.back().name = "Plain";
    list.back().description = "Nothing";
    list.back().startPhase = GamePhase::battlePhase;
    list.push_back(made("nospace", "Combat"));
    list.back().name = "Compact";
    list.back().description = "Tight";
    list.back().aiSettings = ScenarioAISettings{};
    list.back().aiSettings->useScriptedAI = true;
    // Shares the category "Gold System" with the first entry but has neither "gold" nor a blank in
    // its id, name or description. The searches for "gold" and for one blank must miss it, which
    // proves that the text search does not look at the category.
    list.push_back(made("ai_one", "Gold System"));
    list.back().name = "Thinker";
    list.back().description = "Smart";
    list.back().aiEnabled = true;

    struct Row {
        const char* what;
        ScenarioFilter filter;
        std::vector<std::string> ids;
    };
    // The last row combines all three filters. "Gold System" leaves gold_basic_kill and ai_one,
    // the AI tag leaves ai_one, and the letter "o" is found only in its id, as "Thinker" and
    // "Smart" have none. The two rows with a pair of tags come out empty because the tags of each
    // pair exclude each other and a scenario must carry all the chosen tags.
    const std::vector<Row> rows = {
        {"no filter", {}, {"gold_basic_kill", "zeta_only_in_id", "nospace", "ai_one"}},
        {"small letters", {"gold", {}, {}}, {"gold_basic_kill"}},
        {"capitals find the same", {"GOLD", {}, {}}, {"gold_basic_kill"}},
        {"a word only in an id", {"zeta", {}, {}}, {"zeta_only_in_id"}},
        {"one blank is not ignored", {" ", {}, {}}, {"gold_basic_kill"}},
        {"not trimmed", {" gold", {}, {}}, {}},
        {"one text, not words", {"kill gold", {}, {}}, {}},
        {"exact category", {"", std::string("Combat"), {}}, {"zeta_only_in_id", "nospace"}},
        {"category is case-sensitive", {"", std::string("combat"), {}}, {}},
        {"a tag", {"", {}, {ScenarioTag::battlePhase}}, {"zeta_only_in_id"}},
        {"battle and main phase", {"", {}, {ScenarioTag::battlePhase, ScenarioTag::mainPhase}}, {}},
        {"AI active and scripted", {"", {}, {ScenarioTag::aiActive, ScenarioTag::scriptedAI}}, {}},
        {"all three together", {"o", std::string("Gold System"), {ScenarioTag::aiActive}}, {"ai_one"}},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(idsOf(filterScenarios(list, row.filter)), row.ids) << row.what;
    }
    // A search of one blank already counts as active, in line with the filter, which does not trim
    // the text either.
    EXPECT_FALSE(ScenarioFilter{}.isActive());
    EXPECT_TRUE((ScenarioFilter{" ", {}, {}}).isActive());
}

TEST(ScenarioTagsTest, SectionsKeepListOrderAndShowTheLastCreatedFirst) {
    // Categories first appear as Alpha, Beta, Gamma, so the sections come out as Gamma, Beta,
    // Alpha. Inside a section the list order stays: b1 before b2, though other categories stand
    // between them.
    std::vector<ScenarioDefinition> list = {made("a1", "Alpha"), made("b1", "Beta"), made("a2", "Alpha"),
                                            made("c1", "Gamma"), made("b2", "Beta")};
    // The sections still point into the list, which is why it is a named variable and not a
    // temporary.
    const std::vector<ScenarioSection> sections = groupScenarioSections(filterScenarios(list, {}));
    ASSERT_EQ(sections.size(), 3u);
    EXPECT_EQ(sections[0].category, "Gamma");
    EXPECT_EQ(sections[1].category, "Beta");
    EXPECT_EQ(sections[2].category, "Alpha");
    EXPECT_EQ(idsOf(sections[1].scenarios), (std::vector<std::string>{"b1", "b2"}));
    EXPECT_EQ(idsOf(sections[2].scenarios), (std::vector<std::string>{"a1", "a2"}));
    EXPECT_TRUE(groupScenarioSections({}).empty());
}

TEST(ScenarioTagsTest, RealLibraryCarriesOnePhaseTagAndAtMostOneAiTag) {
    // Drops overrides of the library so that the real scenarios are examined, whichever test ran
    // before.
    ScenarioLibrary::resetForTesting();
    // The handle is kept for the whole test, since the filter results and sections below point
    // into this list.
    const ScenarioLibrary::ScenarioList library = ScenarioLibrary::scenarios();
    ASSERT_FALSE(library->empty());
    std::map<std::string, int> counts;
    for (const ScenarioDefinition& scenario : *library) {
        const std::vector<ScenarioTag> tags = getScenarioTags(scenario);
        const auto has = [&](ScenarioTag tag) { return std::count(tags.begin(), tags.end(), tag); };
        EXPECT_EQ(has(ScenarioTag::battlePhase) + has(ScenarioTag::mainPhase), 1) << scenario.id;
        EXPECT_LE(has(ScenarioTag::aiActive) + has(ScenarioTag::scriptedAI), 1) << scenario.id;
        // Sorting compares the enum values, so the order in which ScenarioTag declares its values
        // is also the order in which tags are listed. Moving a value there changes both.
        EXPECT_TRUE(std::is_sorted(tags.begin(), tags.end())) << scenario.id;
        for (ScenarioTag tag : tags) {
            ++counts[scenarioTagLook(tag).label];
        }
    }
    EXPECT_GT(counts["Sandbox"], 0);
    EXPECT_GT(counts["Scripted AI"], 0);
    EXPECT_GT(counts["Battle Phase"], 0);
    EXPECT_GT(counts["Main Phase"], 0);
    // Every scenario is found by its own id in capitals, and the tag filter agrees with the tags.
    for (const ScenarioDefinition& scenario : *library) {
        // Converts the id to capitals through QString; the search must ignore case to find it
        // again.
        const auto shown = filterScenarios(*library, {QString::fromStdString(scenario.id).toUpper().toStdString(), {}, {}});
        // Compares addresses, not ids: the filter has to return pointers into the very list it was
        // given, not to copies.
        EXPECT_NE(std::find(shown.begin(), shown.end(), &scenario), shown.end()) << scenario.id;
    }
    const auto battle = filterScenarios(*library, {"", {}, {ScenarioTag::battlePhase}});
    // The count of labels equals the count of scenarios only because the loop above showed that a
    // scenario carries at most one phase tag.
    EXPECT_EQ(static_cast<int>(battle.size()), counts["Battle Phase"]);
    const auto sections = groupScenarioSections(filterScenarios(*library, {}));
    ASSERT_FALSE(sections.empty());
    // Sections run backwards, so the first one shown belongs to the last category the library
    // names.
    EXPECT_EQ(sections.front().category, ScenarioLibrary::categories().back());
    ScenarioLibrary::resetForTesting();
}

TEST(ScenarioPlayRulesTest, PhaseLabelsAndDayNight) {
    // The last three phases have no wording of their own and are shown by their enum names.
    const std::pair<GamePhase, const char*> labels[] = {
        {GamePhase::mulligan, "Mulligan"},
        {GamePhase::setup, "Setup"},
        {GamePhase::drawPhase, "Draw Phase"},
        {GamePhase::mainPhase, "Main Phase"},
        {GamePhase::battlePhase, "Battle Phase"},
        {GamePhase::endPhase, "End Phase"},
        {GamePhase::gameOver, "Game Over"},
        {GamePhase::standbyPhase, "standbyPhase"},
        {GamePhase::preCombatPhase, "preCombatPhase"},
        {GamePhase::postCombatPhase, "postCombatPhase"},
    };
    for (const auto& [phase, label] : labels) {
        EXPECT_EQ(scenarioPhaseLabel(phase), QString::fromUtf8(label));
    }
    // Day and night change every three turns, starting with the sun: 1 to 3 are sun, 4 to 6 moon,
    // 7 starts the next sun and 10 the next moon. The turns chosen sit at the edges of those
    // blocks.
    const std::pair<int, const char*> turns[] = {{1, "☀️ SUN"},  {3, "☀️ SUN"},  {4, "🌙 MOON"},
                                                 {6, "🌙 MOON"}, {7, "☀️ SUN"}, {10, "🌙 MOON"}};
    for (const auto& [turn, text] : turns) {
        EXPECT_EQ(scenarioDayNightText(turn), QString::fromUtf8(text)) << turn;
    }
}

// --- The screen ---

class ScenarioTestScreenTest : public test::ManualFrames {
protected:
    // Sets up three built-in scenarios and one JSON battle in a temporary asset folder. The reset
    // comes first so that the overrides start from a clean library. Tests may still replace either
    // source, as long as they do so before open().
    ScenarioTestScreenTest() {
        ScenarioLibrary::resetForTesting();
        ScenarioDefinition gold = made("gold_basic_kill", "Gold System");
        gold.name = "Gold Bounty";
        gold.description = "Kill a unit and collect the bounty; the long text runs on past two lines of the card so "
                           "that it has to be cut with an ellipsis at the end of the second line of the card.";
        // The three built-ins differ in their tags so that one chip can single one out: only
        // "First Blood" starts in the battle phase and only socket_combo has a socket.
        gold.neverComplete = true;
        gold.boardUnits.push_back(ScenarioUnit{});
        ScenarioDefinition combat = made("combat_first", "Combat");
        combat.startPhase = GamePhase::battlePhase;
        combat.name = "First Blood";
        ScenarioDefinition socket = made("socket_combo", "Sockets");
        socket.socketedCards.push_back(ScenarioSocketCard{});
        ScenarioLibrary::setBuiltInScenariosForTesting({gold, combat, socket});
        assets.write("assets/battles/json_one.json",
                     R"({"id": "json_one", "name": "Json Battle", "category": "Custom", "description": "From a file"})");
    }
    ~ScenarioTestScreenTest() override {
        // The navigator goes first, while the state its pages were opened with still stands. The
        // factory has to be cleared too: tests install lambdas that refer to their own local
        // variables, and those are gone by now.
        navigator.reset();
        ScenarioTestScreen::setLaunchPageFactoryForTesting({});
        LaunchConfig::setRawValuesForTesting({});
        ScenarioLibrary::resetForTesting();
    }

    // Puts the browser on top of a menu page, so there is a route below it as in normal use. The
    // transition is finished by hand so that currentPage() is the browser at once. It returns void
    // because the ASSERT macros of GoogleTest require that.
    void open() {
        navigator = std::make_unique<Navigator>();
        navigator->resize(1280, 800);
        navigator->setRoutes({{"/main-menu", [] { return new QLabel("menu"); }},
                              {"/scenario-test", [] { return new ScenarioTestScreen(); }}});
        navigator->pushNamed("/main-menu");
        navigator->pushNamed("/scenario-test");
        navigator->finishTransition();
        navigator->show();
        screen = qobject_cast<ScenarioTestScreen*>(navigator->currentPage());
        ASSERT_NE(screen, nullptr);
    }
    // Gives false when the reload has not ended within five seconds, so callers wrap it in
    // ASSERT_TRUE instead of going on with half the rows.
    bool reloaded() {
        return test::spinUntil([this] { return screen->jsonBattlesReloaded(); }, std::chrono::seconds(5));
    }
    // Writes a picture next to the test program for viewing by eye. The result of save() is not
    // checked, so a picture that cannot be written does not fail the test.
    void savePng(const QString& name) {
        const QString folder = QCoreApplication::applicationDirPath() + "/test_output/scenario_test_screen";
        QDir().mkpath(folder);
        test::grabWindow(navigator.get()).save(QDir(folder).filePath(name + ".png"));
    }
    // Finds a child by type and object name. The names are therefore part of what the screen must
    // keep; findChild() gives null when the name or the type does not match.
    template <typename T>
    T* named(const char* name) const {
        return screen->findChild<T*>(QString::fromUtf8(name));
    }
    // Flattens the model into pairs of row kind and shown text, so that headers and cards can be
    // checked in one sequence.
    std::vector<std::pair<QString, QString>> rows() const {
        std::vector<std::pair<QString, QString>> out;
        QAbstractItemModel* model = screen->rowsModel();
        for (int i = 0; i < model->rowCount(); ++i) {
            const QModelIndex index = model->index(i, 0);
            out.emplace_back(index.data(ScenarioRows::kindRole).toString(), index.data().toString());
        }
        return out;
    }

    test::TempAssetRoot assets;
    std::unique_ptr<Navigator> navigator;
    // Borrowed from the navigator and set anew by each open(). It must not be used between
    // navigator.reset() and the next open().
    ScenarioTestScreen* screen = nullptr;
};

TEST_F(ScenarioTestScreenTest, TheRouteOpensTheBrowser) {
    const auto routes = MyApp::routeTable();
    ASSERT_EQ(routes.count("/scenario-test"), 1u);
    // No navigator takes this page over, so the test owns it and deletes it.
    std::unique_ptr<QWidget> page(routes.at("/scenario-test")());
    EXPECT_NE(qobject_cast<ScenarioTestScreen*>(page.get()), nullptr);
}

TEST_F(ScenarioTestScreenTest, CounterCountsTheJsonBattlesOnceLoadedAndSectionsRunBackwards) {
    open();
    // Before the first frame's reload only the built-in scenarios are in.
    EXPECT_EQ(screen->counterText(), "3 of 3 scenarios");
    ASSERT_TRUE(reloaded());
    EXPECT_EQ(screen->counterText(), "4 of 4 scenarios");
    const auto shown = rows();
    // Four categories with one scenario each make four headers and four cards. The JSON battle
    // joined last, so "Custom" leads, and "Gold System", the first to be defined, has its header
    // at row 6.
    ASSERT_EQ(shown.size(), 8u);
    EXPECT_EQ(shown[0], (std::pair<QString, QString>{"header", "Custom"}));
    EXPECT_EQ(shown[1], (std::pair<QString, QString>{"card", "Json Battle"}));
    EXPECT_EQ(shown[6], (std::pair<QString, QString>{"header", "Gold System"}));
    EXPECT_EQ(named<QPushButton>("categoryChip_Custom") != nullptr, true);
    // isVisibleTo() asks whether the button would show if the screen did, so the answer does not
    // depend on the state of the window.
    EXPECT_FALSE(named<QToolButton>("clearFiltersButton")->isVisibleTo(screen));
    EXPECT_FALSE(named<QPushButton>("counterClearButton")->isVisibleTo(screen));
}

TEST_F(ScenarioTestScreenTest, SearchChipsAndTagsNarrowAndClearFiltersRestores) {
    open();
    ASSERT_TRUE(reloaded());
    auto* field = named<QLineEdit>("searchField");
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->placeholderText(), "Search scenarios...");
    EXPECT_FALSE(named<QToolButton>("searchClearButton")->isVisibleTo(screen));
    QTest::keyClicks(field, "GOLD");
    EXPECT_EQ(screen->counterText(), "1 of 4 scenarios");
    EXPECT_TRUE(named<QToolButton>("searchClearButton")->isVisibleTo(screen));
    EXPECT_TRUE(named<QToolButton>("clearFiltersButton")->isVisibleTo(screen));
    named<QToolButton>("searchClearButton")->click();
    EXPECT_EQ(field->text(), "");
    EXPECT_EQ(screen->counterText(), "4 of 4 scenarios");

    // Tapping the selected chip again returns to "All".
    named<QPushButton>("categoryChip_Combat")->click();
    EXPECT_EQ(screen->filter().category, std::optional<std::string>("Combat"));
    EXPECT_EQ(screen->counterText(), "1 of 4 scenarios");
    named<QPushButton>("categoryChip_Combat")->click();
    EXPECT_FALSE(screen->filter().category);
    named<QPushButton>("categoryChip_Sockets")->click();
    named<QPushButton>("categoryChip_All")->click();
    EXPECT_FALSE(screen->filter().category);

    named<QPushButton>("tagChip_Battle Phase")->click();
    EXPECT_EQ(screen->counterText(), "1 of 4 scenarios");
    // Adds a second tag instead of replacing the first. A scenario must match both, and none has
    // two phase tags, so the count drops to 0.
    named<QPushButton>("tagChip_Main Phase")->click();
    EXPECT_EQ(screen->counterText(), "0 of 4 scenarios");
    ASSERT_TRUE(screen->isEmptyStateShown());
    EXPECT_EQ(screen->emptyTitle(), "No matching scenarios");
    EXPECT_EQ(named<QLabel>("emptyHint")->text(), "Try adjusting your search or filters");
    ASSERT_TRUE(named<QPushButton>("emptyClearButton")->isVisibleTo(screen));
    savePng("no_match");
    named<QPushButton>("emptyClearButton")->click();
    EXPECT_FALSE(screen->filter().isActive());
    EXPECT_FALSE(screen->isEmptyStateShown());
    EXPECT_EQ(screen->counterText(), "4 of 4 scenarios");
}

TEST_F(ScenarioTestScreenTest, NoScenariosAtAllReadsNoScenariosDefined) {
    ScenarioLibrary::setBuiltInScenariosForTesting({});
    // Overwrites the fixture's battle with text that does not parse. The reload must still finish
    // and simply add nothing.
    assets.write("assets/battles/json_one.json", "not json");
    open();
    ASSERT_TRUE(reloaded());
    ASSERT_TRUE(screen->isEmptyStateShown());
    EXPECT_EQ(screen->emptyTitle(), "No scenarios defined");
    EXPECT_EQ(named<QLabel>("emptyHint")->text(), "Add scenarios in scenario_definitions");
    // There is no filter to clear here, so the button that the empty state offers after a failed
    // search stays hidden.
    EXPECT_FALSE(named<QPushButton>("emptyClearButton")->isVisibleTo(screen));
}

TEST_F(ScenarioTestScreenTest, TappingACardLaunchesItAndBackKeepsTheFilters) {
    std::vector<std::string> launched;
    // Stands in for the real match page, so the test sees which scenario was launched without
    // starting a battle.
    ScenarioTestScreen::setLaunchPageFactoryForTesting([&](const ScenarioDefinition& scenario) {
        launched.push_back(scenario.id);
        return new QLabel("match");
    });
    open();
    ASSERT_TRUE(reloaded());
    named<QPushButton>("tagChip_Has Sockets")->click();
    QListView* list = screen->listView();
    // With only socket_combo left, row 0 is the "Sockets" header and row 1 its card.
    ASSERT_EQ(screen->rowsModel()->rowCount(), 2);
    const QRect card = list->visualRect(screen->rowsModel()->index(1, 0));
    // visualRect() is given in viewport coordinates, so the click has to go to the viewport and
    // not to the list itself.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, card.center());
    EXPECT_EQ(launched, (std::vector<std::string>{"socket_combo"}));
    navigator->finishTransition();
    EXPECT_EQ(navigator->routeNames().size(), 3u);
    navigator->pop();
    navigator->finishTransition();
    // It is the same screen object as before the launch, not a rebuilt one, which is why the tag
    // filter is still in force.
    EXPECT_EQ(navigator->currentPage(), screen);
    EXPECT_EQ(screen->counterText(), "1 of 4 scenarios");
    // A header is no card: tapping it launches nothing.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(screen->rowsModel()->index(0, 0)).center());
    EXPECT_EQ(launched.size(), 1u);
}

TEST_F(ScenarioTestScreenTest, AutoLaunchAfterTheReloadWithAKnownAndAnUnknownId) {
    std::vector<std::string> launched;
    ScenarioTestScreen::setLaunchPageFactoryForTesting([&](const ScenarioDefinition& scenario) {
        launched.push_back(scenario.id);
        return new QLabel("match");
    });
    std::vector<std::string> lines;
    // Listens before open(), since the message about the automatic launch is written during the
    // reload.
    LogTap tap([&](std::string_view line) { lines.emplace_back(line); });

    LaunchConfig::RawValues known;
    known.scenarioId = "json_one"; // a JSON battle: only there after the reload
    LaunchConfig::setRawValuesForTesting(known);
    open();
    ASSERT_TRUE(reloaded());
    EXPECT_EQ(launched, (std::vector<std::string>{"json_one"}));
    EXPECT_NE(std::find(lines.begin(), lines.end(), "[GameClient] Auto-launching scenario \"json_one\" (Json Battle)"),
              lines.end());

    navigator.reset();
    // Without this, lines from the first run would still be there for the second search. The
    // launched ids are kept on purpose: their number staying at 1 shows that the unknown id
    // started nothing.
    lines.clear();
    LaunchConfig::RawValues unknown;
    unknown.scenarioId = "no_such";
    LaunchConfig::setRawValuesForTesting(unknown);
    open();
    ASSERT_TRUE(reloaded());
    EXPECT_EQ(launched.size(), 1u);
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "[GameClient] WARNING: SCENARIO_ID=\"no_such\" not found in ScenarioLibrary (4 scenarios "
                        "registered) — staying on selection screen"),
              lines.end());
    EXPECT_EQ(navigator->currentPage(), screen);
}

TEST_F(ScenarioTestScreenTest, HelpDialogListsItsLinesAndGotItCloses) {
    open();
    screen->_showHelpDialog();
    ASSERT_EQ(navigator->dialogCount(), 1);
    QWidget* dialog = navigator->findChild<QWidget*>("scenarioHelpDialog");
    ASSERT_NE(dialog, nullptr);
    QStringList texts;
    for (QLabel* label : dialog->findChildren<QLabel*>()) {
        texts << label->text();
    }
    // These are compared with the first labels by position, so the order in which the dialog
    // creates its labels matters. The tag labels that follow are only sampled.
    const QStringList expected = {"About Scenarios",
                                  "Scenarios are pre-configured game states for testing specific mechanics.",
                                  "Search & Filter:",
                                  "• Use the search bar to find scenarios by name or description",
                                  "• Filter by category (exclusive) or tags (multiple)",
                                  "• Tag filters use AND logic (must match all)",
                                  "Tags:"};
    for (int i = 0; i < expected.size(); ++i) {
        // value() gives an empty string past the end, so a dialog with too few labels fails the
        // comparison instead of reading out of range.
        EXPECT_EQ(texts.value(i), expected[i]);
    }
    EXPECT_TRUE(texts.contains("Has Sockets"));
    EXPECT_EQ(texts.back(), "Edit files in scenarios/definitions/ to add new test scenarios.");
    savePng("help_dialog");
    dialog->findChild<QPushButton*>("gotItButton")->click();
    // The dialog may need some time to go away. The outcome of the wait is left to the check
    // below, which also reports the count.
    test::spinUntil([&] { return navigator->dialogCount() == 0; }, std::chrono::seconds(2));
    EXPECT_EQ(navigator->dialogCount(), 0);
}

TEST_F(ScenarioTestScreenTest, RenderedBrowserShowsHeaderColoursAndGreenPlayIcons) {
    open();
    ASSERT_TRUE(reloaded());
    QCoreApplication::processEvents();
    const QImage image = test::grabWindow(navigator.get());
    savePng("browser_1280x800");
    // The pixel search uses widget coordinates as image coordinates, which only works when the
    // picture has exactly the size of the window.
    ASSERT_EQ(image.size(), QSize(1280, 800));
    QListView* list = screen->listView();
    const QPoint origin = list->viewport()->mapTo(navigator.get(), QPoint(0, 0));
    // Counts the pixels in an area that are close to a colour. The area comes in viewport
    // coordinates and, being a copy, can be moved to window coordinates here.
    const auto countNear = [&](QRect area, QRgb want) {
        int hits = 0;
        const QColor target = QColor::fromRgba(want);
        area.translate(origin);
        for (int y = area.top(); y <= area.bottom(); ++y) {
            for (int x = area.left(); x <= area.right(); ++x) {
                const QColor pixel = image.pixelColor(x, y);
                // Each channel may differ by up to 29, which lets in slightly blended edge pixels:
                // for a target of 100, values from 71 to 129 count.
                if (std::abs(pixel.red() - target.red()) < 30 && std::abs(pixel.green() - target.green()) < 30 &&
                    std::abs(pixel.blue() - target.blue()) < 30) {
                    ++hits;
                }
            }
        }
        return hits;
    };
    // The rows, top down: Custom, its card, Sockets, its card, Combat, ...
    const QRect combatHeader = list->visualRect(screen->rowsModel()->index(4, 0));
    EXPECT_GT(countNear(combatHeader, red.primary()), 40);
    const QRect socketsHeader = list->visualRect(screen->rowsModel()->index(2, 0));
    EXPECT_GT(countNear(socketsHeader, deepPurple.primary()), 40);
    const QRect card = list->visualRect(screen->rowsModel()->index(1, 0));
    // The strip of 80 pixels at the right end of the card, where the play icon is drawn.
    const QRect playArea(card.right() - 80, card.top(), 80, card.height());
    EXPECT_GT(countNear(playArea, green.shade(400)), 40);
    // The card's left part holds no green.
    EXPECT_EQ(countNear(QRect(card.left(), card.top(), 200, card.height()), green.shade(400)), 0);
}

} // namespace
} // namespace zd::scenario_browser_test
