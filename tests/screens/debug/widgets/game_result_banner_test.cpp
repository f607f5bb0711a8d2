/*
 * Checks the end-of-match banner in two ways: its static text and colour functions are called
 * directly, and a live banner is built in a host widget and read back through its labels, buttons
 * and pixels. Inputs go in through make() or setInputs(); results come out through the part
 * currently shown, the callbacks in the inputs and showMessage, whose calls the fixture records. A
 * change in what is visible replaces the shown part, so widgets have to be looked up again after
 * setInputs().
 */
#include "screens/debug/widgets/game_result_banner.h"

#include "widgets/material_icons.h"
#include "widgets/widget_test_support.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zd {
namespace {

struct Message {
    QString text;
    int durationMs;
    QColor background;
};

GameResultBannerInputs victory() {
    GameResultBannerInputs inputs;
    inputs.resultType = GameResultType::victory;
    inputs.winnerName = "Kael";
    inputs.reason = "Champion defeated";
    inputs.turnCount = 14;
    return inputs;
}

// Searches under the part shown at this moment. A missing part, a missing label and an empty label
// give the same empty string, so a comparison with "" means that no text is shown, not that the
// label exists.
QString labelText(const GameResultBanner& banner, const char* name) {
    const auto* label = banner.shownPart() ? banner.shownPart()->findChild<QLabel*>(name) : nullptr;
    return label ? label->text() : QString();
}

TEST(GameResultOutcome, TitlesChipsAndColours) {
    struct Row {
        GameResultType type;
        std::optional<std::string> winner;
        std::optional<int> countdown;
        QString title;
        QString chip;
        QRgb colour;
    };
    // A countdown of 1 adds the suffix "1s" to the chip, while 0 gives the bare chip, just as no
    // countdown does. A winner's name does not reach the title of a defeat or a draw. Colours are
    // QRgb values, 0xAARRGGBB, so the leading FF demands full opacity.
    const std::vector<Row> rows{
        {GameResultType::victory, "Kael", std::nullopt, "Kael WINS!", "VICTORY", 0xFF4CAF50},
        {GameResultType::victory, std::nullopt, 7, "VICTORY!", "VICTORY \u00B7 7s", 0xFF4CAF50},
        {GameResultType::defeat, "Vela", 0, "DEFEAT", "DEFEAT", 0xFFF44336},
        {GameResultType::scenarioComplete, std::nullopt, std::nullopt, "SCENARIO COMPLETE", "COMPLETE", 0xFF4CAF50},
        {GameResultType::draw, "Draw", 1, "DRAW", "DRAW \u00B7 1s", 0xFFFF9800},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(GameResultBanner::title(row.type, row.winner), row.title);
        EXPECT_EQ(GameResultBanner::chipLabel(row.type, row.countdown), row.chip);
        EXPECT_EQ(GameResultBanner::color(row.type).rgba(), row.colour) << row.title.toStdString();
    }
    EXPECT_EQ(GameResultBanner::signedChange(0), "+0");
    EXPECT_EQ(GameResultBanner::signedChange(25), "+25");
    EXPECT_EQ(GameResultBanner::signedChange(-12), "-12");
}

TEST(GameResultLog, TextWithAFixedTime) {
    // The last QTime argument is 45 milliseconds. The second argument of logTimestamp adds three
    // zero-padded digits below the millisecond: 7 turns .045 into .045007, and 0 leaves the digits
    // out instead of writing 000.
    const QDateTime at(QDate(2026, 12, 17), QTime(1, 2, 3, 45));
    EXPECT_EQ(GameResultBanner::logTimestamp(at, 0), "2026-12-17T01:02:03.045");
    EXPECT_EQ(GameResultBanner::logTimestamp(at, 7), "2026-12-17T01:02:03.045007");
    EXPECT_EQ(GameResultBanner::logTimestamp(at, 999), "2026-12-17T01:02:03.045999");

    const QString text = GameResultBanner::battleLogText({"Turn 1: Kael summons", "Turn 2: Vela casts", "Game over"},
                                                         "Kael", "Champion defeated", 3, "2026-12-17T01:02:03.045");
    EXPECT_TRUE(text.endsWith('\n'));
    // Without chopped(1) the closing newline would give an extra empty entry. Seven lines up to
    // the first blank one, three log entries, a blank line and the closing count make the twelve
    // expected.
    const QStringList lines = text.chopped(1).split('\n');
    const QStringList expected{"=== ZERITH DROMEN \u2014 AI vs AI Battle Log ===",
                               "Winner: Kael",
                               "Reason: Champion defeated",
                               "Total Turns: 3",
                               "Generated: 2026-12-17T01:02:03.045",
                               QString(50, '='),
                               "",
                               "Turn 1: Kael summons",
                               "Turn 2: Vela casts",
                               "Game over",
                               "",
                               "=== END OF LOG (3 lines) ==="};
    EXPECT_EQ(lines, expected);
    // Without winner and reason those two lines are left out.
    const QStringList bare = GameResultBanner::battleLogText({"x"}, std::nullopt, std::nullopt, 1, "t").split('\n');
    EXPECT_EQ(bare.at(1), "Total Turns: 1");
}

class GameResultBannerTest : public ::testing::Test {
protected:
    // Takes the inputs by value, so the caller's copy can be changed and passed to setInputs()
    // later. Processing events after show() lets pending layout and show events run before a test
    // reads geometry or clicks.
    GameResultBanner& make(GameResultBannerInputs inputs) {
        host = std::make_unique<QWidget>();
        host->resize(1100, 760);
        banner = new GameResultBanner(std::move(inputs), host.get());
        banner->showMessage = [this](const QString& text, int ms, const QColor& colour) {
            messages.push_back({text, ms, colour});
        };
        banner->resize(1100, 760);
        host->show();
        QCoreApplication::processEvents();
        return *banner;
    }
    // Deleting the host also deletes the banner, its child, so the raw pointer is dead from here
    // on. Objects waiting on deleteLater() are then removed before the next test begins.
    void TearDown() override {
        host.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    std::unique_ptr<QWidget> host;
    GameResultBanner* banner = nullptr;
    std::vector<Message> messages;
};

TEST_F(GameResultBannerTest, ShowsTheSectionsItIsGiven) {
    GameResultBannerInputs inputs = victory();
    inputs.turnCount = 1;
    make(inputs);
    EXPECT_EQ(labelText(*banner, "title"), "Kael WINS!");
    EXPECT_EQ(labelText(*banner, "reason"), "Champion defeated");
    EXPECT_EQ(labelText(*banner, "turns"), "Completed in 1 turn");
    EXPECT_EQ(labelText(*banner, "elo"), "");
    EXPECT_EQ(labelText(*banner, "hint"), "Click minimize to inspect the game state");
    EXPECT_EQ(banner->button("RESTART"), nullptr);
    EXPECT_EQ(banner->button("BACK"), nullptr);
    EXPECT_EQ(banner->button("COPY BATTLE LOGS"), nullptr);

    struct EloRow {
        int64_t change;
        QString text;
        bool rising;
    };
    // A change of 0 counts as rising and gets the upward icon. The first pass also shows that
    // setInputs() can add a section that was absent before.
    for (const EloRow& row : {EloRow{0, "(+0)", true}, EloRow{-12, "(-12)", false}}) {
        inputs.eloInfo = EloChangeInfo{1500, row.change};
        banner->setInputs(inputs);
        EXPECT_EQ(labelText(*banner, "elo"), "ELO: 1500");
        EXPECT_EQ(labelText(*banner, "eloChange"), row.text);
        EXPECT_EQ(labelText(*banner, "eloTrend"),
                  QString(QChar(row.rising ? MaterialIcons::trendingUp : MaterialIcons::trendingDown)));
    }
}

TEST_F(GameResultBannerTest, CountdownAndTheButtonsCallBack) {
    int restarts = 0;
    int backs = 0;
    int cancels = 0;
    GameResultBannerInputs inputs = victory();
    inputs.onRestart = [&] { ++restarts; };
    inputs.onBack = [&] { ++backs; };
    inputs.onCancelCountdown = [&] { ++cancels; };
    inputs.countdownSeconds = 7;
    make(inputs);
    EXPECT_EQ(labelText(*banner, "countdown"), "New game in 7s...");
    const auto* bar = banner->shownPart()->findChild<QProgressBar*>("countdownBar");
    ASSERT_NE(bar, nullptr);
    // Compares a ratio, so the bar's own scale does not matter. Seven seconds give 70 percent,
    // which makes ten seconds a full bar.
    EXPECT_EQ(bar->value() * 100 / bar->maximum(), 70);
    EXPECT_EQ(bar->width(), 200);
    EXPECT_EQ(labelText(*banner, "hint"), "");
    for (const auto& [label, count] :
         {std::pair<QString, int*>{"RESTART", &restarts}, {"BACK", &backs}, {"CANCEL", &cancels}}) {
        QPushButton* button = banner->button(label);
        ASSERT_NE(button, nullptr) << label.toStdString();
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_EQ(*count, 1) << label.toStdString();
    }
    // A countdown of 0 is no countdown.
    inputs.countdownSeconds = 0;
    // The callbacks stay set, so it is the countdown alone that hides or brings back the hint.
    banner->setInputs(inputs);
    EXPECT_EQ(labelText(*banner, "countdown"), "");
    EXPECT_NE(labelText(*banner, "hint"), "");
}

TEST_F(GameResultBannerTest, CopiesTheLogForASpectator) {
    GameResultBannerInputs inputs = victory();
    inputs.turnCount = 3;
    inputs.isSpectator = true;
    inputs.battleLogs = std::vector<std::string>{"one", "two", "three"};
    make(inputs);
    QGuiApplication::clipboard()->setText("kept");
    QPushButton* copy = banner->button("COPY BATTLE LOGS");
    ASSERT_NE(copy, nullptr);
    QTest::mouseClick(copy, Qt::LeftButton);
    const QStringList lines = QGuiApplication::clipboard()->text().chopped(1).split('\n');
    // Nine fixed lines plus three entries. The assertion ends the test on any other size, because
    // at(4) below needs at least five lines.
    ASSERT_EQ(lines.size(), 12);
    EXPECT_EQ(lines.front(), "=== ZERITH DROMEN \u2014 AI vs AI Battle Log ===");
    EXPECT_TRUE(lines.at(4).startsWith("Generated: "));
    EXPECT_EQ(lines.back(), "=== END OF LOG (3 lines) ===");
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, "Copied 3 log lines to clipboard!");
    EXPECT_EQ(messages[0].durationMs, 2000);
    EXPECT_EQ(messages[0].background.rgba(), 0xFF00796B);

    // An empty list is still a list: the button stays, but a click leaves the clipboard alone and
    // shows a message for 4000 ms instead of 2000.
    inputs.battleLogs = std::vector<std::string>{};
    banner->setInputs(inputs);
    QGuiApplication::clipboard()->setText("kept");
    ASSERT_NE(banner->button("COPY BATTLE LOGS"), nullptr);
    QTest::mouseClick(banner->button("COPY BATTLE LOGS"), Qt::LeftButton);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "kept");
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[1].text, "No battle logs to copy.");
    EXPECT_EQ(messages[1].durationMs, 4000);

    // Not a spectator: no copy button, even with a log.
    inputs.isSpectator = false;
    // The list is still the empty one that gave a spectator the button a moment ago, so
    // isSpectator alone makes the difference.
    banner->setInputs(inputs);
    EXPECT_EQ(banner->button("COPY BATTLE LOGS"), nullptr);
}

TEST_F(GameResultBannerTest, RebuildsOnlyWhenWhatItShowsChanges) {
    GameResultBannerInputs inputs = victory();
    make(inputs);
    const QWidget* part = banner->shownPart();
    int toggles = 0;
    // A callback cannot be seen on the banner, so setting one must keep the part, which the
    // unchanged pointer proves. The reason is visible text, so changing it must give a new part.
    inputs.onToggleMinimize = [&] { ++toggles; };
    banner->setInputs(inputs);
    EXPECT_EQ(banner->shownPart(), part);
    inputs.reason = "Castle fell";
    banner->setInputs(inputs);
    EXPECT_NE(banner->shownPart(), part);
}

TEST_F(GameResultBannerTest, RendersTheVictoryBannerAndTheChip) {
    int toggles = 0;
    GameResultBannerInputs inputs = victory();
    inputs.onRestart = [] {};
    inputs.onBack = [] {};
    inputs.countdownSeconds = 7;
    inputs.eloInfo = EloChangeInfo{1512, 12};
    inputs.onToggleMinimize = [&] { ++toggles; };
    make(inputs);
    QImage image = test::renderWidget(*host, false);
    test::saveShot(image, "game_result_victory");
    const QRect card = banner->shownPart()->geometry();
    EXPECT_LE(card.bottom(), 760);
    const QColor inside = image.pixelColor(card.left() + 8, card.center().y());
    EXPECT_GT(inside.green(), inside.red());
    EXPECT_GT(inside.green(), inside.blue());
    // The dimmed screen around the card.
    EXPECT_LT(image.pixelColor(4, 4).alpha(), 255);
    EXPECT_GT(image.pixelColor(4, 4).alpha(), 80);

    inputs.isMinimized = true;
    banner->setInputs(inputs);
    QCoreApplication::processEvents();
    image = test::renderWidget(*host, false);
    test::saveShot(image, "game_result_chip");
    const QRect chip = banner->shownPart()->geometry();
    EXPECT_EQ(chip.top(), 8);
    // QRect::right() is left + width - 1, hence the added 1. The chip's true right edge lies at
    // 892, which is 208 pixels in from the side of the host.
    EXPECT_EQ(chip.right() + 1, 1100 - 208);
    EXPECT_EQ(banner->shownPart()->accessibleName(), "VICTORY \u00B7 7s");
    // The banner is as large as the host, but the mask cuts it down to the chip, so clicks
    // elsewhere go to whatever lies beneath.
    EXPECT_EQ(banner->mask().boundingRect(), chip);
    const QColor pill = image.pixelColor(chip.left() + 8, chip.center().y());
    EXPECT_GT(pill.green(), 140);
    EXPECT_EQ(image.pixelColor(4, 4).alpha(), 0);
    QTest::mouseClick(banner->shownPart(), Qt::LeftButton);
    EXPECT_EQ(toggles, 1);
}

} // namespace
} // namespace zd
