/*
 * Checks the soul attack debug screen twice over: its static parsing and text rules without a
 * window, and the whole screen driven through a real Navigator. The fixture writes attack files to
 * a temporary folder, points the process-wide asset root there and opens the screen on top of a
 * menu route. Tests wait for the scan with loaded(), click by accessible name, then push the
 * manual clock forward with play() so that the overlay runs and hands its result back to the
 * screen. Reading attacks before loaded() succeeds would race with the scan, and a run makes no
 * progress unless play() moves the clock.
 */
#include "screens/debug/soul_attack_test_screen.h"

#include "navigation/navigator.h"
#include "platform/asset_bundle.h"
#include "platform/files.h"
#include "screens/my_app.h"
#include "screens/soul/soul_attack_launcher.h"
#include "screens/soul/soul_attack_overlay.h"
#include "services/soul_attack_library.h"
#include "support/test_support.h"
#include "support/ui_driver.h"
#include "widgets/widget_test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>

namespace zd::soul_test_screen_test {
namespace {

// Two phases of 14.8 s (heart, then spade), and one short phase.
const char* kTwoPhases = R"({"id": "warden_trial", "name": "The Warden's Trial", "phases": [
    {"id": "a", "soulMode": "heart", "durationSec": 14.8},
    {"id": "b", "soulMode": "spade", "durationSec": 14.8}]})";
// At 0.3 s this attack ends by itself well within play(2000), which makes it the one to launch
// when a test needs a finished run.
const char* kShort = R"({"id": "quick", "name": "Quick Drill", "phases": [
    {"id": "a", "soulMode": "diamond", "durationSec": 0.3}]})";

// Holds a navigator with two pages, the menu below and the screen on top, so that going back has
// somewhere to land. Frame time comes from the inherited clock, while file scanning is waited for
// in real time.
class SoulAttackTestScreenTest : public test::ManualFrames {
protected:
    // The order matters: the root and the files must be in place before the route is pushed,
    // because the screen scans without being asked. One file sits in a subfolder to show that the
    // scan descends, and one is cut off in the middle of its JSON to show that a bad file doesn't
    // spoil the rest.
    SoulAttackTestScreenTest() {
        AssetBundle::setInstanceRoot(m_root.path().toStdString());
        write("assets/soul_attacks/warden_trial.json", kTwoPhases);
        write("assets/soul_attacks/sandbox/quick.json", kShort);
        write("assets/soul_attacks/broken.json", "{\"name\": ");
        navigator = std::make_unique<Navigator>();
        navigator->resize(1280, 720);
        navigator->setRoutes({{"/main-menu", [] { return new QLabel("menu"); }},
                              {"/soul-attack-test", [] { return new SoulAttackTestScreen(); }}});
        navigator->pushNamed("/main-menu");
        navigator->pushNamed("/soul-attack-test");
        navigator->show();
        // Borrowed from the navigator, which owns the page. The cast gives null if another page is
        // on top.
        screen = qobject_cast<SoulAttackTestScreen*>(navigator->currentPage());
    }
    // Widgets go first, while the root they loaded from is still set. The cache and the root
    // outlive a single test, so both are put back here; otherwise the next test could see these
    // attacks or look in a deleted folder. The temporary folder itself disappears later, when
    // m_root is destroyed after this body.
    ~SoulAttackTestScreenTest() override {
        navigator.reset();
        SoulAttackLibrary::clearCache();
        AssetBundle::setInstanceRoot(executableFolder());
    }

    // Creates missing parent folders and replaces an existing file. ASSERT_TRUE returns from this
    // function alone, so after a failed open the constructor carries on and the failure is merely
    // recorded.
    void write(const std::string& relative, const std::string& text) {
        const QString path = m_root.filePath(QString::fromStdString(relative));
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text.data(), static_cast<qint64>(text.size()));
    }
    // Waits at most 5 s of real time, since the manual clock has no part in the scan. It returns
    // at once when isLoading() is already false, so after a rescan it relies on the click having
    // set that flag.
    bool loaded() {
        return test::spinUntil([this] { return !screen->isLoading(); }, std::chrono::seconds(5));
    }
    // Moves time in 10 ms steps and handles events after each, so animations and the simulation
    // see a series of small frames instead of one jump. play(700) makes 70 steps; a length that
    // isn't a multiple of 10 is rounded up, so 15 would advance 20.
    void play(int ms) {
        for (int t = 0; t < ms; t += 10) {
            clock.advance(10);
            QCoreApplication::processEvents();
        }
        // The condition is never true, so this waits out its 5 ms, giving work queued by the last
        // frame a chance to finish before the caller looks at the outcome.
        test::spinUntil([] { return false; }, std::chrono::milliseconds(5));
    }
    // Looks among shown widgets only and takes the first match. The result is null when nothing
    // matches or the match isn't a line edit, so check it before use where the field may be
    // absent.
    QLineEdit* field(const char* name) const {
        const auto found = test::shownWidgetsNamed(name);
        return found.empty() ? nullptr : qobject_cast<QLineEdit*>(found.front());
    }
    // Null when no attack is running; tests use that to tell that a launch did nothing.
    SoulAttackOverlay* layer() const { return navigator->findChild<SoulAttackOverlay*>(); }
    // The picture is for people to look at and isn't compared with anything. It lands beside the
    // test program, outside the temporary folder, so it survives the test.
    void savePng(const QString& name) {
        const QString folder = QCoreApplication::applicationDirPath() + "/test_output/soul_attack_test_screen";
        QDir().mkpath(folder);
        test::grabWindow(navigator.get()).save(QDir(folder).filePath(name + ".png"));
    }
    // Gives an empty string while there is no result card, so a missing card fails the startsWith
    // checks instead of crashing.
    QString resultText() const {
        const auto* text = screen->findChild<QLabel*>("resultText");
        return text ? text->text() : QString();
    }

    // Declared before the navigator so that it is destroyed after it.
    QTemporaryDir m_root;
    std::unique_ptr<Navigator> navigator;
    SoulAttackTestScreen* screen = nullptr;
};

// Surrounding spaces are dropped and numbers beyond 64 bits stick at the nearest limit instead of
// failing. The start HP then goes into 1 to 999: 5000 gives 999 and -5 gives 1. Text that is no
// integer gives 20, which differs from a typed 0, since that gives 1. Digits outside ASCII count
// as no integer.
TEST(SoulAttackTestScreenRules, NumbersAreAnOptionalSignAndDigits) {
    struct Row {
        QString text;
        std::optional<int64_t> value;
        int64_t startHp;
    };
    const Row rows[] = {
        {" 42 ", 42, 42},
        {"0", 0, 1},
        {"-5", -5, 1},
        {"+7", 7, 7},
        {"5000", 5000, 999},
        {"99999999999999999999", INT64_MAX, 999},
        {"-99999999999999999999", INT64_MIN, 1},
        {"9223372036854775807", INT64_MAX, 999},
        {"-9223372036854775808", INT64_MIN, 1},
        {"abc", std::nullopt, 20},
        {"", std::nullopt, 20},
        {"-", std::nullopt, 20},
        {"1 2", std::nullopt, 20},
        {"4.5", std::nullopt, 20},
        {"0x10", std::nullopt, 20},
        {"١٢", std::nullopt, 20},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(SoulAttackTestScreen::parseInteger(row.text), row.value) << row.text.toStdString();
        EXPECT_EQ(SoulAttackTestScreen::startHpFrom(row.text), row.startHp) << row.text.toStdString();
    }
    // The seed falls back to 0 instead of 20 and has no lower limit, so a negative one is kept.
    EXPECT_EQ(SoulAttackTestScreen::seedFrom("abc"), 0);
    EXPECT_EQ(SoulAttackTestScreen::seedFrom(" -3 "), -3);
}

TEST(SoulAttackTestScreenRules, TheTileNamesPhasesLengthAndModes) {
    SoulAttackDef def;
    def.id = "one";
    def.phases = {SoulPhaseDef::placeholder()};
    def.phases[0].soulMode = "club";
    def.phases[0].durationSec = 29.6;
    EXPECT_EQ(SoulAttackTestScreen::tileSubtitle(def), "one · 1 phase · 30s · modes: club");
    // The phases become club, heart, club: three are counted, but club is named once. The expected
    // length comes from the definition's own total, so this checks the rounding and not the sum.
    def.phases.push_back(def.phases[0]);
    def.phases.push_back(def.phases[0]);
    def.phases[1].soulMode = "heart";
    EXPECT_EQ(SoulAttackTestScreen::tileSubtitle(def).toStdString(),
              "one · 3 phases · " + std::to_string(static_cast<int>(std::round(def.totalDurationSec()))) +
                  "s · modes: club/heart");
}

// A revive outranks the outcome: survived with 1 and died with 2 share the same gold, and the
// outcome's own colour shows only at 0 revives.
TEST(SoulAttackTestScreenRules, TheCardsColourFollowsTheOutcomeAndARevive) {
    struct Row {
        SoulOutcome outcome;
        int64_t revives;
        QRgb color;
    };
    const Row rows[] = {
        {SoulOutcome::survived, 1, 0xFFE8C97A}, {SoulOutcome::died, 2, 0xFFE8C97A},
        {SoulOutcome::survived, 0, 0xFF69F0AE}, {SoulOutcome::died, 0, 0xFFFF5252},
        {SoulOutcome::aborted, 0, 0xFFFFAB40},
    };
    for (const Row& row : rows) {
        SoulAttackResult result;
        result.outcome = row.outcome;
        result.revives = row.revives;
        EXPECT_EQ(SoulAttackTestScreen::resultColor(result).rgba(), row.color);
    }
    // The values are matched to members by position, so reordering the struct's integer members
    // would change this test's meaning without a compile error. The time 9.26 is shown with one
    // decimal, as 9.3.
    SoulAttackResult result{SoulOutcome::died, 3, 12, 4, 0, 0, 0, 9.26};
    EXPECT_EQ(SoulAttackTestScreen::resultText(result, "warden_trial"),
              "DIED — warden_trial\nhits: 3 · damage: 12 · graze: 4 · hp left: 0 · time: 9.3s");
}

TEST_F(SoulAttackTestScreenTest, TheRouteTableOpensTheScreen) {
    // The fixture registers its own route, so the application's table is tried separately here.
    // The factory returns a page without an owner, and the unique_ptr deletes it.
    std::unique_ptr<QWidget> page(MyApp::routeTable().at("/soul-attack-test")());
    EXPECT_NE(qobject_cast<SoulAttackTestScreen*>(page.get()), nullptr);
}

TEST_F(SoulAttackTestScreenTest, ListsTheAttacksThatLoadAsTiles) {
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(loaded());
    ASSERT_EQ(screen->attacks().size(), 2U) << "the broken file is left out";
    const auto* tile = screen->findChild<QWidget*>("tile:warden_trial");
    ASSERT_NE(tile, nullptr);
    EXPECT_EQ(tile->findChild<QLabel*>("subtitle")->text(), "warden_trial · 2 phases · 30s · modes: heart/spade");
    EXPECT_EQ(tile->findChild<QLabel*>("title")->text(), "The Warden's Trial");
    EXPECT_NE(test::clickableNamed("Launch Quick Drill"), nullptr);
    ASSERT_NE(field("Start HP"), nullptr);
    EXPECT_EQ(field("Start HP")->text(), "20");
    EXPECT_EQ(field("Seed")->text(), "0");

    const QImage image = test::grabWindow(navigator.get());
    savePng("soul_test_list");
    // The gold sparkle at the start of the first tile.
    const QRect sparkleArea =
        tile->findChildren<QLabel*>().front()->geometry().translated(tile->mapTo(navigator.get(), QPoint()));
    // Counts pixels near the gold tone instead of looking at one spot, because the glyph's exact
    // shape depends on the font and its edges are blended.
    int gold = 0;
    for (int y = sparkleArea.top(); y <= sparkleArea.bottom(); ++y) {
        for (int x = sparkleArea.left(); x <= sparkleArea.right(); ++x) {
            gold += test::colorDistance(image.pixelColor(x, y), QColor(0xE8, 0xC9, 0x7A)) < 40 ? 1 : 0;
        }
    }
    EXPECT_GT(gold, 10) << "gold sparkle pixels on the tile";
}

// Follows one run from the text fields to the result card: " 5000 " is trimmed and limited to 999,
// and the value must arrive as both the current and the maximum HP.
TEST_F(SoulAttackTestScreenTest, ALaunchRunsWithTheFieldsAndEscapeGivesAnOrangeCard) {
    ASSERT_TRUE(loaded());
    field("Start HP")->setText(" 5000 ");
    field("Seed")->setText("7");
    ASSERT_TRUE(test::clickNamed("Launch The Warden's Trial"));
    EXPECT_TRUE(screen->isRunning());
    EXPECT_TRUE(SoulAttackLauncher::overlayActive());
    ASSERT_NE(layer(), nullptr);
    EXPECT_EQ(layer()->sim()->hp, 999);
    EXPECT_EQ(layer()->sim()->maxHp, 999);
    // While it runs, another launch does nothing.
    const SoulAttackOverlay* first = layer();
    EXPECT_EQ(test::clickableNamed("Launch Quick Drill"), nullptr) << "disabled, and covered by the layer";
    EXPECT_EQ(navigator->findChildren<SoulAttackOverlay*>().size(), 1);
    EXPECT_EQ(layer(), first);

    // Both waits total 1.4 s, far short of the attack's 29.6 s, so the run can't have ended by
    // itself and the aborted outcome must come from Escape. The second wait lets the overlay close
    // and deliver its result.
    play(700);
    QTest::keyClick(navigator.get(), Qt::Key_Escape);
    play(700);
    ASSERT_FALSE(screen->isRunning());
    ASSERT_TRUE(screen->lastResult().has_value());
    EXPECT_EQ(screen->lastResult()->outcome, SoulOutcome::aborted);
    EXPECT_TRUE(resultText().startsWith("ABORTED — warden_trial\nhits: 0")) << resultText().toStdString();
    EXPECT_EQ(navigator->currentRouteName(), "/soul-attack-test") << "Escape only ended the run";

    const auto* card = screen->findChild<QWidget*>("resultCard");
    ASSERT_NE(card, nullptr);
    const QImage image = test::grabWindow(navigator.get());
    savePng("soul_test_aborted");
    // One pixel below the middle of the card's top side, where its outline is drawn. The wide
    // tolerance of 90 allows for blending with the background.
    const QPoint edge = card->mapTo(navigator.get(), QPoint(card->width() / 2, 1));
    EXPECT_LT(test::colorDistance(image.pixelColor(edge), QColor(0xFF, 0xAB, 0x40)), 90)
        << test::describePixel(image, edge);
}

TEST_F(SoulAttackTestScreenTest, ASurvivingRunGivesAGreenCardAndReplayRunsItAgain) {
    ASSERT_TRUE(loaded());
    field("Start HP")->setText("abc");
    ASSERT_TRUE(test::clickNamed("Launch Quick Drill"));
    EXPECT_EQ(layer()->sim()->hp, 20) << "no integer: 20";
    play(2000);
    ASSERT_TRUE(screen->lastResult().has_value());
    EXPECT_EQ(screen->lastResult()->outcome, SoulOutcome::survived);
    EXPECT_TRUE(resultText().startsWith("SURVIVED — quick")) << resultText().toStdString();
    const auto* card = screen->findChild<QWidget*>("resultCard");
    ASSERT_NE(card, nullptr);
    const QImage image = test::grabWindow(navigator.get());
    savePng("soul_test_survived");
    const QPoint edge = card->mapTo(navigator.get(), QPoint(card->width() / 2, 1));
    EXPECT_LT(test::colorDistance(image.pixelColor(edge), QColor(0x69, 0xF0, 0xAE)), 90)
        << test::describePixel(image, edge);

    ASSERT_TRUE(test::clickNamed("Replay"));
    EXPECT_TRUE(screen->isRunning());
    ASSERT_NE(layer(), nullptr);
    play(2000);
    EXPECT_FALSE(screen->isRunning());

    // After a rescan that took the attack's file away, Replay finds nothing to run.
    QFile::remove(m_root.filePath("assets/soul_attacks/sandbox/quick.json"));
    // The old result card and its Replay button outlast the rescan, so the click below succeeds
    // although the attack is gone from the list. One attack is left, the two-phase one.
    ASSERT_TRUE(test::clickNamed("Rescan assets"));
    ASSERT_TRUE(loaded());
    EXPECT_EQ(screen->attacks().size(), 1U);
    ASSERT_TRUE(test::clickNamed("Replay"));
    EXPECT_FALSE(screen->isRunning());
    EXPECT_EQ(layer(), nullptr);
}

// Removes the whole folder, not just the files, so a missing directory must lead to the empty
// message and not to an endless load.
TEST_F(SoulAttackTestScreenTest, AnEmptyFolderSaysSoAndBackReturnsToTheMenu) {
    QDir(m_root.filePath("assets/soul_attacks")).removeRecursively();
    ASSERT_TRUE(test::clickNamed("Rescan assets"));
    ASSERT_TRUE(loaded());
    const auto* none = screen->findChild<QLabel*>("emptyList");
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->text(), "No soul attacks found in assets/soul_attacks/");
    ASSERT_TRUE(test::clickNamed("Back to main menu"));
    test::spinUntil([] { return false; }, std::chrono::milliseconds(5));
    EXPECT_EQ(navigator->currentRouteName(), "/main-menu");
}

TEST_F(SoulAttackTestScreenTest, AResultForAClosedScreenIsDropped) {
    ASSERT_TRUE(loaded());
    ASSERT_TRUE(test::clickNamed("Launch Quick Drill"));
    // Closes the page in the middle of the run. From here on the screen pointer may dangle, so the
    // checks ask the launcher and the navigator instead. The 2000 ms are more than the 0.3 s
    // attack needs, so a late result would have arrived by then.
    navigator->pop();
    play(2000);
    EXPECT_FALSE(SoulAttackLauncher::overlayActive());
    EXPECT_EQ(navigator->currentRouteName(), "/main-menu");
}

} // namespace
} // namespace zd::soul_test_screen_test
