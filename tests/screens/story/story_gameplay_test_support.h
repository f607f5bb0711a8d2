#pragma once

// The story player's tests: the page over the fixture episodes and soul attacks in a throwaway
// assets folder, the real progress service over a fresh local data folder (its autosave delay on
// the test's manual clock, which also drives the frame ticker), pushed in a real navigator above a
// main menu and a stand-in for the page that opened it.

#include "data/database_test_support.h"
#include "game/story/player_vitals.h"
#include "navigation/navigator.h"
#include "platform/asset_bundle.h"
#include "platform/async.h"
#include "platform/files.h"
#include "platform/log.h"
#include "screens/story/story_gameplay_screen.h"
#include "screens/story/widgets/dialogue_box.h"
#include "screens/story/widgets/dialogue_overlay.h"
#include "services/card_loader_service.h"
#include "services/soul_attack_library.h"
#include "services/story_loader_service.h"
#include "services/story_progress_service.h"
#include "services/story_save_io.h"
#include "services/story_save_service.h"
#include "support/test_support.h"
#include "widgets/confirm_dialog.h"
#include "widgets/widget_test_support.h"

#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

namespace zd::test {

class StoryGameplayFixture : public ManualFrames {
public:
    StoryGameplayFixture() {
        // Every battle deals and decides from one seed, so a test plays the same match each run.
        StoryGameplayScreen::setBattleSeedForTesting(kBattleSeed);
        StoryProgressService::resetInstance();
        StoryProgressService::instance().setTimerSource(clock);
        StoryLoaderService::resetForTesting();
        SoulAttackLibrary::clearCache();
        for (const char* name : {"battle_episode", "crossroads_episode", "awakening_episode", "stage_episode"}) {
            Json json = Json::parse(fixtureText("story/" + std::string(name) + ".json"));
            // Their battles are quick standard story battles.
            for (Json& scene : json.at("scenes")) {
                if (scene.value("type", "") == "battle" && !scene.contains("battleConfig")) {
                    scene["battleConfig"] = Json::parse(kQuickBattle);
                }
            }
            assets.write("assets/story/episodes/" + json.at("id").get<std::string>() + ".json", json.dump(2));
        }
        fillCardTable();
        for (const char* id :
             {"story_quick_escape", "story_falling_star", "story_close_call", "story_close_fall", "story_heavy_blow"}) {
            assets.write("assets/soul_attacks/" + std::string(id) + ".json",
                         fixtureText("story/soul_attacks/" + std::string(id) + ".json"));
        }
        assets.write("assets/story/backgrounds/fixture_hall.svg", fixtureText("story/fixture_hall.svg"));
    }
    ~StoryGameplayFixture() override {
        navigator.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        StoryProgressService::resetInstance();
        StoryLoaderService::resetForTesting();
        SoulAttackLibrary::clearCache();
        StoryGameplayScreen::setBattleSeedForTesting(std::nullopt);
    }

    static constexpr uint32_t kBattleSeed = 1;

    // A standard story battle that starts at once: no mulligan, no placement.
    static constexpr const char* kQuickBattle =
        R"({"opponent": "fool", "skipSetup": true, "disableFeatures": ["mulligan"]})";

    // The card table holds the shipped cards, the pool every story battle is dealt from.
    static void fillCardTable() {
        const AssetBundle shipped(executableFolder());
        std::map<std::string, std::string> texts;
        for (const std::string& path : shipped.list("assets/cards/")) {
            if (path.ends_with(".json")) {
                if (const std::optional<std::string> text = shipped.loadString(path)) {
                    texts[path] = *text;
                }
            }
        }
        CardLoaderService loader(DatabaseHelper::instance());
        EXPECT_GT(runTask(loader.loadCardsFromJsonStrings(std::move(texts))), 100);
    }

    static std::string fixtureText(const std::string& relative) {
        QFile file(QString::fromStdString(fixturePath(relative)));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << relative;
        return file.readAll().toStdString();
    }

    // An episode written into the assets folder.
    void writeEpisode(const std::string& id, const std::string& scenesJson, const std::string& title = "Test") {
        assets.write("assets/story/episodes/" + id + ".json",
                     R"({"id": ")" + id + R"(", "title": ")" + title + R"(", "scenes": )" + scenesJson + "}");
    }

    // The navigator's routes: the main menu, the page that opens the player, then the player.
    StoryGameplayScreen* open(const std::string& episodeId, bool skipDialogue = false, QSize size = QSize(1280, 720)) {
        navigator = std::make_unique<Navigator>();
        navigator->resize(size);
        navigator->setRoutes({{"/main-menu", [] { return new QLabel("menu"); }}});
        navigator->pushNamed("/main-menu");
        opener = new QLabel("story home");
        navigator->push(opener, "/story-home");
        navigator->show();
        screen = new StoryGameplayScreen(episodeId, skipDialogue, nullptr, clock);
        navigator->push(screen, StoryGameplayScreen::kRouteName);
        return screen;
    }
    void waitLoaded() {
        ASSERT_TRUE(spinUntil([&] { return screen && !screen->isLoading(); }, std::chrono::seconds(30)));
    }
    // Until the controller waits for the player to advance a line.
    bool waitForLine() {
        return spinUntil([&] { return screen && screen->storyController().isAdvancePending(); },
                         std::chrono::seconds(10));
    }
    // Until the battle's match has loaded and its view shows.
    bool waitForBattleView() {
        return spinUntil([&] { return screen && screen->view() == StoryGameplayScreen::View::battle; },
                         std::chrono::seconds(30));
    }
    DialogueBox* dialogueBox() const { return screen ? screen->dialogueOverlay()->dialogueBox() : nullptr; }
    ConfirmDialog* dialog() const { return navigator->findChild<ConfirmDialog*>(); }

    // Frames of 10 ms for the time given, the event loop turned after each.
    void play(int ms) {
        for (int t = 0; t < ms; t += 10) {
            clock.advance(10);
            QCoreApplication::processEvents();
        }
    }
    void settle(int ms = 5) {
        spinUntil([] { return false; }, std::chrono::milliseconds(ms));
    }

    static std::optional<StoryState> autosave(const std::string& name = "story_autosave.json") {
        const std::optional<std::string> text = readStorySaveNow(name);
        return text ? std::optional(StorySaveService::decodeState(*text)) : std::nullopt;
    }
    static std::optional<std::string> autosaveText(const std::string& name = "story_autosave.json") {
        return readStorySaveNow(name);
    }

    TempDatabase database;
    TempAssetRoot assets;
    std::unique_ptr<Navigator> navigator;
    QPointer<QWidget> opener;
    QPointer<StoryGameplayScreen> screen;
};

} // namespace zd::test
