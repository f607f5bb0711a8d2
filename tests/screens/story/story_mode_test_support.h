#pragma once

// The episode list's tests: the list over five fixture episodes (four of them demo content) in a
// throwaway assets folder with the shipped English texts, the real progress service over a fresh
// local data folder, the management log recorded, and no launch values unless a test sets them.

#include "config/app_mode_config.h"
#include "config/launch_config.h"
#include "game/story/story_variables.h"
#include "platform/files.h"
#include "platform/localization.h"
#include "screens/story/story_gameplay_test_support.h"
#include "screens/story/story_mode_screen.h"
#include "support/recorded_management_log.h"
#include "support/ui_driver.h"
#include "widgets/bottom_sheet.h"

#include <QPushButton>
#include <QScrollArea>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <string>
#include <vector>

namespace zd::test {

class StoryModeFixture : public StoryGameplayFixture {
public:
    StoryModeFixture() : managementLog(clock) {
        AppModeConfig::initialize("debug");
        StoryModeScreen::resetDevAutoLaunchForTesting();
        StoryVariablesCatalog::resetForTesting();
        setLaunch("", "", "");
        QFile texts(QString::fromStdString(executableFolder() + "/assets/i18n/en.json"));
        EXPECT_TRUE(texts.open(QIODevice::ReadOnly));
        assets.write("assets/i18n/en.json", texts.readAll().toStdString());
        Localization::instance().initialize("en");
        assets.write(
            "assets/story/world/variables.json",
            R"({"variables": [{"id": "courage", "type": "integer", "defaultValue": 0, "min": 0, "max": 10}]})");
        writeListEpisodes();
    }
    ~StoryModeFixture() override {
        navigator.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        AppModeConfig::initialize("debug");
        LaunchConfig::setRawValuesForTesting({});
        StoryModeScreen::resetDevAutoLaunchForTesting();
        StoryVariablesCatalog::resetForTesting();
    }

    static void setLaunch(const std::string& slot, const std::string& flags, const std::string& vars) {
        LaunchConfig::RawValues values;
        values.storySaveSlot = slot;
        values.launchFlags = flags;
        values.launchVars = vars;
        LaunchConfig::setRawValuesForTesting(values);
    }

    // The manifest and its episodes: a tutorial, the awakening (still playable as the story
    // player's fixture), two more demo chapters and one chapter of the full game.
    void writeListEpisodes(bool withDemoContent = true) {
        Json awakening = Json::parse(fixtureText("story/awakening_episode.json"));
        awakening["description"] = "The bells of the academy ring you awake: find your number before the first duel.";
        awakening["order"] = 2;
        awakening["isDemoContent"] = withDemoContent;
        // Its battle is a quick standard story battle, as the story player's fixture makes it: one
        // without a battleConfig would end before the player could be looked at.
        for (Json& scene : awakening.at("scenes")) {
            if (scene.value("type", "") == "battle" && !scene.contains("battleConfig")) {
                scene["battleConfig"] = Json::parse(kQuickBattle);
            }
        }
        assets.write("assets/story/episodes/ep_01_awakening.json", awakening.dump());
        const char* scenes = R"([{"id": "one", "type": "dialogue", "beats": [{"type": "narrator", "text": "Hm."}]}])";
        struct Entry {
            const char* id;
            const char* title;
            const char* description;
            int order;
            bool demo;
        };
        const std::vector<Entry> entries = {
            {"ep_demo_tutorial", "First Steps",
             "Learn to play your cards at the academy gate, where an old guide teaches the newcomers how a duel "
             "is fought, how Flow is gathered, and why a castle must never be left without a guard at night.",
             1, withDemoContent},
            {"ep_02_fools_gambit", "The Fool's Gambit", "A wager in the courtyard.", 3, withDemoContent},
            {"ep_03_ciphers_lesson", "The Cipher's Lesson", "Numbers hide in the library.", 4, withDemoContent},
            {"ep_04_sealed_door", "The Sealed Door", "Only the full game opens it.", 5, false},
        };
        for (const Entry& entry : entries) {
            Json json = Json::object();
            json["id"] = entry.id;
            json["title"] = entry.title;
            json["description"] = entry.description;
            json["order"] = entry.order;
            json["isDemoContent"] = entry.demo;
            json["scenes"] = Json::parse(scenes);
            assets.write(std::string("assets/story/episodes/") + entry.id + ".json", json.dump());
        }
        assets.write("assets/story/episodes/manifest.json",
                     R"({"episodes": ["ep_demo_tutorial", "ep_01_awakening", "ep_02_fools_gambit",
                                     "ep_03_ciphers_lesson", "ep_04_sealed_door"]})");
    }

    static EpisodeProgress record(const std::string& id, EpisodeStatus status, int64_t playCount = 0) {
        EpisodeProgress progress;
        progress.episodeId = id;
        progress.status = status;
        progress.playCount = playCount;
        return progress;
    }
    // Every status once: the tutorial without a record, the awakening completed twice, the
    // gambit in progress, the lesson locked.
    static StoryState everyStatus() {
        return StoryState{}
            .withEpisodeProgress(record("ep_01_awakening", EpisodeStatus::completed, 2))
            .withEpisodeProgress(record("ep_02_fools_gambit", EpisodeStatus::inProgress, 1))
            .withEpisodeProgress(record("ep_03_ciphers_lesson", EpisodeStatus::locked));
    }
    // The state made current on a profile and saved.
    static void useState(StorySaveProfile profile, const StoryState& state) {
        runTask(StoryProgressService::instance().useProfile(profile));
        runTask(StoryProgressService::instance().replaceState(state));
    }

    // The list as the main menu opens it, above a main menu, loaded.
    StoryModeScreen* openList(StoryModeScreen::Profile profile = StoryModeScreen::Profile::demo,
                              QSize size = QSize(1280, 720)) {
        navigator = std::make_unique<Navigator>();
        navigator->resize(size);
        navigator->setRoutes({{"/main-menu", [] { return new QLabel("menu"); }}});
        navigator->pushNamed("/main-menu");
        navigator->show();
        list = new StoryModeScreen(profile);
        navigator->push(list, StoryModeScreen::kRouteName);
        runTask(list->loaded());
        settle(10);
        return list;
    }
    QImage grab() { return grabWindow(navigator.get()).convertToFormat(QImage::Format_RGB32); }
    QPoint inWindow(QWidget* widget, QPoint local) const { return widget->mapTo(navigator.get(), local); }
    BottomSheet* sheet() const { return navigator->findChild<BottomSheet*>(); }
    EpisodeOptionEntry* sheetEntry(const QString& title) const {
        for (auto* entry : navigator->findChildren<EpisodeOptionEntry*>()) {
            if (entry->text() == title && entry->isVisible()) {
                return entry;
            }
        }
        return nullptr;
    }
    std::vector<QString> sheetEntries() const {
        std::vector<QString> titles;
        if (BottomSheet* shown = sheet()) {
            for (auto* entry : shown->findChildren<EpisodeOptionEntry*>()) {
                titles.push_back(entry->text() + " / " + entry->subtitle());
            }
        }
        return titles;
    }
    StoryGameplayScreen* player() const { return dynamic_cast<StoryGameplayScreen*>(navigator->currentPage()); }
    static std::filesystem::path savesFolder() { return std::filesystem::path(storySavesDir()); }

    RecordedManagementLog managementLog;
    QPointer<StoryModeScreen> list;
};

} // namespace zd::test
