/*
 * Follows the avatar service from its empty state through initialize and saving, including a
 * stored loadout that does not read and a store that cannot be written. The service and
 * Preferences are both shared by the whole process, so the tests drop the instances to imitate a
 * new start. The loadout travels as JSON text under the key avatar_loadout, and an unreadable one
 * moves to avatar_loadout_unreadable.
 */
#include "screens/avatar_builder/services/avatar_service.h"

#include "data/database_test_support.h"
#include "platform/log.h"
#include "platform/preferences.h"
#include "support/test_support.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace zd {
namespace {

class AvatarServiceTest : public ::testing::Test {
protected:
    // The data folder and the asset root are members, so they exist before this body runs and
    // outlive the destructor's body. The service is therefore dropped while both are still in
    // place.
    AvatarServiceTest() {
        AvatarService::resetInstance();
        assets.copyFixture("avatar/assets");
    }
    ~AvatarServiceTest() override { AvatarService::resetInstance(); }

    test::TempDataFolder data;
    test::TempAssetRoot assets;
};

TEST_F(AvatarServiceTest, BeforeInitializeEverythingIsEmpty) {
    AvatarService& service = AvatarService::instance();
    EXPECT_FALSE(service.isInitialized());
    EXPECT_FALSE(service.hasActiveAvatar());
    EXPECT_TRUE(service.getItemsForSlot(AvatarSlot::hair).empty());
    EXPECT_EQ(*service.config(), AvatarConfig());
}

TEST_F(AvatarServiceTest, InitializeReadsConfigItemsAndTheSavedLoadoutOnce) {
    // Has to be stored before initialize, which is where the service reads it.
    Preferences::instance().setString("avatar_loadout", R"({"equipped": {"hair": "hair_red"}})");
    AvatarService& service = AvatarService::instance();
    test::runTask(service.initialize());
    EXPECT_TRUE(service.isInitialized());
    EXPECT_EQ(service.itemRegistry()->size(), 6u);
    EXPECT_EQ(service.config()->getDefaultZOrder(AvatarSlot::hat), 90);
    ASSERT_TRUE(service.loadout());
    EXPECT_TRUE(service.hasActiveAvatar());
    const auto faces = service.getItemsForSlot(AvatarSlot::face);
    ASSERT_EQ(faces.size(), 2u);
    EXPECT_EQ(faces[0]->id, "veil_yellow");
    EXPECT_EQ(faces[1]->id, "lost_picture");

    // Held to compare the pointer, not the content: a second reading of the file would make a new
    // object and fail the check even with equal values.
    const AvatarConfigPtr config = service.config();
    ASSERT_TRUE(test::runTask(service.saveLoadout(std::make_shared<const AvatarLoadout>())));
    test::runTask(service.initialize());
    EXPECT_EQ(service.config(), config) << "a second initialize changes nothing";
    EXPECT_FALSE(service.hasActiveAvatar()) << "a loadout of nothing is no avatar";
    // Saving an empty loadout stores its JSON and does not remove the key, so loadout() can be set
    // while hasActiveAvatar() is false.
    EXPECT_EQ(Preferences::instance().getString("avatar_loadout"), AvatarLoadout().toJsonString());
}

// Each stored loadout that does not read: none, told with the reason, and kept aside so the next
// start neither reads nor tells it again.
TEST_F(AvatarServiceTest, AnUnreadableStoredLoadoutIsToldAndKeptAside) {
    // Three ways to fail: no JSON at all, an item id that is a number, and a list where an object
    // belongs. The fixture files add more.
    std::vector<std::string> texts = {"{not json", R"({"equipped": {"hair": 3}})", "[]"};
    const QDir folder(QString::fromStdString(test::fixturePath("avatar_loadout/fail")));
    ASSERT_FALSE(folder.entryList(QDir::Files).isEmpty());
    for (const QString& name : folder.entryList(QDir::Files)) {
        QFile in(folder.filePath(name));
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        texts.push_back(in.readAll().toStdString());
    }
    for (const std::string& text : texts) {
        SCOPED_TRACE(text.substr(0, 60));
        // initialize does its work once per instance, so each text needs a new service.
        AvatarService::resetInstance();
        Preferences::instance().setString("avatar_loadout", text);
        LogCapture log;
        test::runTask(AvatarService::instance().initialize());
        EXPECT_FALSE(AvatarService::instance().loadout());
        EXPECT_TRUE(log.contains("[AvatarService] Avatar loadout not loaded, starting without an avatar: "));
        EXPECT_TRUE(log.contains("; kept as avatar_loadout_unreadable"));
        EXPECT_FALSE(Preferences::instance().containsKey("avatar_loadout"));
        // The text is kept unchanged, and each round replaces what the round before set aside.
        EXPECT_EQ(Preferences::instance().getString("avatar_loadout_unreadable"), text);
        // Cleared so that the check after the second start sees only the lines of that start.
        // Lines from other sources are allowed there.
        log.clear();
        AvatarService::resetInstance();
        test::runTask(AvatarService::instance().initialize());
        EXPECT_TRUE(log.lines().empty() || !log.contains("[AvatarService]"));
    }
    // A value of another kind is told too.
    AvatarService::resetInstance();
    // The last round left avatar_loadout absent, so this number is the only value under the key.
    Preferences::instance().setInt("avatar_loadout", 3);
    LogCapture log;
    test::runTask(AvatarService::instance().initialize());
    EXPECT_TRUE(log.contains("[AvatarService] Avatar loadout not loaded, starting without an avatar: avatar_loadout: "
                             "the value is not a text"));
    EXPECT_FALSE(Preferences::instance().containsKey("avatar_loadout"));
}

TEST(AvatarServiceStore, AFailedSaveAnswersFalseAndKeepsTheLoadoutLastSaved) {
    AvatarService::resetInstance();
    test::TempDataFolder data;
    // The store's folder is a regular file: nothing can be written below it.
    const std::string blocked = data.path() + "/blocked";
    {
        QFile file(QString::fromStdString(blocked));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x");
    }
    // This one service lives through both saves; only the store beneath it is exchanged. That is
    // how it can still hold the first loadout after the second save fails.
    AvatarService& service = AvatarService::instance();
    Preferences::resetInstance();
    auto saved = std::make_shared<const AvatarLoadout>(AvatarLoadout().withEquipped(AvatarSlot::hat, "crown"));
    ASSERT_TRUE(test::runTask(service.saveLoadout(saved)));
    {
        // Proves the premise with a store of its own. If writes worked here, the failed save below
        // would prove nothing about the service.
        Preferences blockedStore(blocked + "/preferences.json");
        EXPECT_FALSE(blockedStore.setString("probe", "1")) << "the fixture must make writes fail";
    }
    // The running Preferences instance belongs to the good folder, so it is dropped along with the
    // change; the next use then opens a store under the blocked path.
    setLocalDataFolderOverride(blocked);
    Preferences::resetInstance();
    auto attempt = std::make_shared<const AvatarLoadout>(saved->withEquipped(AvatarSlot::hair, "wig"));
    EXPECT_FALSE(test::runTask(service.saveLoadout(attempt)));
    // Compares pointers: the service must still hold the very object of the successful save, not
    // the attempt.
    EXPECT_EQ(service.loadout(), saved);
    EXPECT_FALSE(Preferences::instance().containsKey("avatar_loadout"))
        << "the store gives back what it held, so no later write carries the failed loadout";
    // Puts the good folder back and drops both instances, so that nothing tied to the blocked path
    // reaches a later test.
    setLocalDataFolderOverride(data.path());
    Preferences::resetInstance();
    AvatarService::resetInstance();
}

} // namespace
} // namespace zd
