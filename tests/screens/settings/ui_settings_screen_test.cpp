/*
 * Opens a layout editor over a label page, drives it with real clicks and slider values, and
 * compares three places that must agree: the UISettings singleton, the editor's widgets and the
 * preferences file. A change goes from widget to singleton at once, but reaches the file only when
 * it is saved or when the editor is left with unsaved changes. Settings and preferences are
 * process-wide, so the order of resetting them, removing the file and opening a new navigator
 * decides what a test really measures. Two tests go further and check the preview's geometry and
 * its rendered pixels.
 */
#include "screens/settings/ui_settings_screen.h"

#include "config/app_mode_config.h"
#include "config/ui_settings.h"
#include "navigation/navigator.h"
#include "platform/preferences.h"
#include "support/manual_clock.h"
#include "support/recorded_management_log.h"
#include "support/test_support.h"
#include "support/ui_driver.h"
#include "widgets/material_colors.h"
#include "widgets/toggle_switch.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace zd {
namespace {

// The layout editor pushed over a label page of a shown 1280 x 720 navigator, over a fresh data
// folder. "Writes" are read on the preferences file: it exists only once something was saved.
class UISettingsScreenTest : public ::testing::Test {
public:
    void SetUp() override {
        AppModeConfig::initialize("debug");
        UISettings::resetInstance();
        log = std::make_unique<test::RecordedManagementLog>(clock);
        // The fixture's members, the temporary data folder included, are constructed before SetUp
        // runs. The path is kept so that tests can remove the file, or put something else in its
        // place, without asking Preferences again.
        prefsFile = QString::fromStdString(Preferences::instance().filePath());
        QFile::remove(prefsFile);
    }
    void TearDown() override {
        // The window goes first, and objects queued with deleteLater() are then destroyed while
        // the log and the settings still exist. A plain processEvents() outside an event loop does
        // not deliver deferred deletions, so they are sent explicitly.
        navigator.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        log.reset();
        UISettings::resetInstance();
    }

    // Builds a new navigator each time, replacing the one from an earlier call. The label page
    // lies beneath so that a later pop has a page to return to. The result is null if the page on
    // top is not the editor.
    UISettingsScreen* open() {
        navigator = std::make_unique<Navigator>();
        navigator->setRoutes({{"/settings", [] { return new QLabel("settings"); }}});
        navigator->resize(1280, 720);
        navigator->pushNamed("/settings");
        navigator->push(new UISettingsScreen(), "");
        navigator->show();
        QCoreApplication::processEvents();
        return qobject_cast<UISettingsScreen*>(navigator->currentPage());
    }
    // Pops the editor and lets its save on close run.
    void leave() {
        navigator->pop();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
    bool written() const { return QFile::exists(prefsFile); }
    // Widgets are found by object name, a prefix plus the visible label, as in "chip:Balanced" or
    // "slider:Info Panel". findChild() gives null for an unknown name, and badge() dereferences
    // its result directly, so its label has to exist.
    QPushButton* chip(const QString& label) const { return navigator->findChild<QPushButton*>("chip:" + label); }
    QSlider* slider(const QString& label) const { return navigator->findChild<QSlider*>("slider:" + label); }
    QString badge(const QString& label) const { return navigator->findChild<QLabel*>("value:" + label)->text(); }
    // isVisibleTo() asks whether the slider or a parent below the navigator was hidden, whatever
    // the state of the window itself. An absent slider counts as not shown, so the test holds
    // whether the rows are hidden or not created.
    bool sliderShown(const QString& label) const {
        QSlider* s = slider(label);
        return s != nullptr && s->isVisibleTo(navigator.get());
    }
    void press(const char* button) {
        QTest::mouseClick(navigator->findChild<QToolButton*>(button), Qt::LeftButton);
        QCoreApplication::processEvents();
    }
    // Returns a copy of the first panel with that label. If there is none, the failure is recorded
    // without stopping the test, and a default panel lets the remaining checks run.
    static LayoutPreview::Panel panel(const std::vector<LayoutPreview::Panel>& panels, const QString& label) {
        for (const auto& p : panels) {
            if (p.label == label) {
                return p;
            }
        }
        ADD_FAILURE() << "no panel " << label.toStdString();
        return {};
    }

    // Members are destroyed in reverse order. The clock is declared before the log that is built
    // on it, and so outlives it.
    test::ManualClock clock;
    test::TempDataFolder data;
    std::unique_ptr<test::RecordedManagementLog> log;
    std::unique_ptr<Navigator> navigator;
    QString prefsFile;
};

TEST_F(UISettingsScreenTest, PreviewAtTheDefaultsSplitsAndLabelsAsTheValues) {
    UISettingsScreen* screen = open();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(log->count("UI Settings screen opened"), 1);
    const auto panels = LayoutPreview::panelsFor(QSizeF(500, 400), UISettings::instance());
    const auto info = panel(panels, "Info");
    const auto board = panel(panels, "Board");
    const auto players = panel(panels, "Players");
    // A 200 px action panel is drawn 40 wide in this 500-wide box, a fifth of its real width.
    EXPECT_DOUBLE_EQ(panel(panels, "Actions").rect.width(), 40);
    // 175 : 500 : 175
    EXPECT_NEAR(board.rect.width() / info.rect.width(), 500.0 / 175, 1e-9);
    EXPECT_NEAR(players.rect.width(), info.rect.width(), 1e-9);
    // The top row is H x 84 % less 2, H being the box less its border and padding.
    EXPECT_NEAR(board.rect.height(), (400 - 12) * 0.84 - 2, 1e-9);
    // The preview rounds to whole percents while the badge keeps one decimal, so the same 17.5
    // reads 18% here and 17.5% further down.
    EXPECT_EQ(info.text, "Info\n18%");
    EXPECT_EQ(board.text, "Board\n50%");
    EXPECT_EQ(players.text, "Players\n18%");
    EXPECT_EQ(panel(panels, "Hand").text, "Hand - 16%");
    EXPECT_EQ(panel(panels, "Actions").text, "Actions\n200px");
    EXPECT_EQ(badge("Info Panel"), "17.5%");
    EXPECT_EQ(badge("Action Panel"), "200px");
    EXPECT_TRUE(chip("Balanced")->property("selected").toBool());
}

TEST_F(UISettingsScreenTest, LeavingWritesOnlyAfterAChangeThatWasNotSaved) {
    // Each action gets the fixture by reference and calls its helpers from a lambda. That compiles
    // because the fixture's members are public; protected ones could not be reached through a
    // reference to the base class.
    struct Case {
        const char* name;
        std::function<void(UISettingsScreenTest&)> act;
        bool writtenOnLeave;
    };
    // Slider positions are hundredths of the shown unit, so 3000 asks for 30 %. The last two rows
    // click chips that must leave the values as they were, and so must not cause a write.
    const Case cases[] = {
        {"no change", [](UISettingsScreenTest&) {}, false},
        {"preset chosen, not saved",
         [](UISettingsScreenTest& t) { QTest::mouseClick(t.chip("Board Focus"), Qt::LeftButton); }, true},
        {"slider moved", [](UISettingsScreenTest& t) { t.slider("Hand Area")->setValue(3000); }, true},
        {"the chosen chip tapped again",
         [](UISettingsScreenTest& t) { QTest::mouseClick(t.chip("Balanced"), Qt::LeftButton); }, false},
        {"the custom chip tapped", [](UISettingsScreenTest& t) { QTest::mouseClick(t.chip("Custom"), Qt::LeftButton); },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row needs default settings and no file, or a change made by the row before would
        // decide its outcome.
        UISettings::resetInstance();
        QFile::remove(prefsFile);
        UISettingsScreen* screen = open();
        ASSERT_NE(screen, nullptr);
        c.act(*this);
        // The flag is read before leaving, because the editor may be gone afterwards. The same
        // expectation then applies to the file: unsaved changes and a write on leaving go
        // together.
        EXPECT_EQ(screen->hasUnsavedChanges(), c.writtenOnLeave);
        leave();
        EXPECT_EQ(written(), c.writtenOnLeave);
        // Closes this row's window before the next row replaces the settings instance it was
        // showing.
        navigator.reset();
    }
    // What was stored on leaving is the preset's values.
    UISettings::resetInstance();
    QFile::remove(prefsFile);
    open();
    QTest::mouseClick(chip("Board Focus"), Qt::LeftButton);
    leave();
    // The preset is stored as the enum's integer, so renumbering UIPreset would change the meaning
    // of files already saved.
    EXPECT_EQ(Preferences::instance().getInt("ui_preset"),
              std::optional<int64_t>(static_cast<int>(UIPreset::boardFocus)));
}

TEST_F(UISettingsScreenTest, SaveShowsItsBarAndLeavingAfterwardsWritesNothingMore) {
    UISettingsScreen* screen = open();
    slider("Info Panel")->setValue(2000);
    // Moving a single slider leaves the preset: the selection jumps from Balanced to Custom, and
    // position 2000 is shown as 20.0%.
    EXPECT_TRUE(chip("Custom")->property("selected").toBool());
    EXPECT_EQ(badge("Info Panel"), "20.0%");
    test::runTask(screen->saveSettings());
    EXPECT_FALSE(screen->hasUnsavedChanges());
    EXPECT_EQ(navigator->snackBarText(), "Settings saved");
    // rgb() drops the alpha channel, so only the three colour channels are compared.
    EXPECT_EQ(navigator->snackBarColor().rgb(), QColor::fromRgba(MaterialColors::grey.shade(800)).rgb());
    ASSERT_TRUE(written());
    // With the saved file removed, a second write on leaving would show up as a new file.
    QFile::remove(prefsFile);
    leave();
    EXPECT_FALSE(written());
}

TEST_F(UISettingsScreenTest, AFailedSaveIsReportedAndRetriedOnLeaving) {
    UISettingsScreen* screen = open();
    slider("Game Area")->setValue(7000);
    // A folder where the file should be makes every write fail.
    ASSERT_TRUE(QDir().mkpath(prefsFile));
    test::runTask(screen->saveSettings());
    EXPECT_EQ(navigator->snackBarText(), "Could not save settings");
    EXPECT_EQ(navigator->snackBarColor().rgb(), QColor::fromRgba(MaterialColors::red.shade(700)).rgb());
    // A failed save has to keep the change marked as unsaved, since that mark is what makes
    // leaving try again.
    EXPECT_TRUE(screen->hasUnsavedChanges());
    // The folder must be cleared away before leaving, or the retry would fail in the same way.
    ASSERT_TRUE(QDir(prefsFile).removeRecursively());
    leave();
    ASSERT_TRUE(written());
    // Dropping the instance makes the check read the value back from the written file and not from
    // memory. Position 7000 comes back as 70.
    Preferences::resetInstance();
    EXPECT_EQ(Preferences::instance().getDouble("ui_game_area_percent"), std::optional<double>(70));
}

// Tapping the selected Balanced chip marks nothing, as the table above shows, but the reset button
// counts as a change even at the defaults.
TEST_F(UISettingsScreenTest, ResetSelectsBalancedAndMarksAChangeEvenWhenNothingDiffered) {
    UISettingsScreen* screen = open();
    EXPECT_FALSE(screen->hasUnsavedChanges());
    press("resetButton");
    EXPECT_EQ(navigator->snackBarText(), "Reset to default layout");
    EXPECT_EQ(navigator->snackBarColor().rgb(), QColor::fromRgba(MaterialColors::grey.shade(800)).rgb());
    EXPECT_TRUE(screen->hasUnsavedChanges());
    EXPECT_TRUE(chip("Balanced")->property("selected").toBool());
    EXPECT_EQ(navigator->findChild<QLabel*>("presetDescription")->text(), "Default balanced layout");
}

TEST_F(UISettingsScreenTest, AspectLockShowsTheBoardSizeSlidersOnlyWhileOff) {
    UISettingsScreen* screen = open();
    EXPECT_FALSE(sliderShown("Board Width"));
    EXPECT_FALSE(sliderShown("Board Height"));
    auto* lock = navigator->findChild<ToggleSwitch*>("lockSwitch");
    QTest::mouseClick(lock, Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_FALSE(UISettings::instance().lockAspectRatio());
    EXPECT_TRUE(sliderShown("Board Width"));
    EXPECT_TRUE(sliderShown("Board Height"));

    // Unlocked, the board slider shows the board percent it drives, and so does the preview.
    slider("Game Board")->setValue(6000);
    EXPECT_NEAR(UISettings::instance().boardPercent(), 60, 1e-9);
    EXPECT_EQ(badge("Game Board"), "60.0%");
    EXPECT_EQ(panel(screen->preview()->panels(), "Board").text, "Board\n60%");

    // Locking again hides the size sliders and sets the board width back to the board percent.
    QTest::mouseClick(lock, Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_FALSE(sliderShown("Board Width"));
    EXPECT_DOUBLE_EQ(UISettings::instance().boardWidthPercent(), UISettings::instance().boardPercent());
}

TEST_F(UISettingsScreenTest, ValueTexts) {
    EXPECT_EQ(UISettingsScreen::valueText(17.5, "%"), "17.5%");
    EXPECT_EQ(UISettingsScreen::valueText(200, "px"), "200px");
    EXPECT_EQ(UISettingsScreen::valueText(120.6, "px"), "121px");
    // Rounds once, from the full value: 17.5 goes up to 18 and 16.49 down to 16. Rounding 16.49 to
    // one decimal first would give 16.5 and then 17.
    EXPECT_EQ(UISettingsScreen::roundedText(17.5), "18");
    EXPECT_EQ(UISettingsScreen::roundedText(16.49), "16");
}

TEST_F(UISettingsScreenTest, RendersEachPreviewPanelInItsColour) {
    UISettingsScreen* screen = open();
    const QImage image = navigator->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QString folder = QCoreApplication::applicationDirPath() + "/test_output/settings";
    QDir().mkpath(folder);
    // Saved before the colour checks, so the picture is there to look at when one of them fails.
    image.save(QDir(folder).filePath("ui_settings_screen.png"));
    EXPECT_EQ(image.pixelColor(640, 4).rgb(), QColor::fromRgba(MaterialColors::grey.shade(800)).rgb());
    LayoutPreview* preview = screen->preview();
    // Panel rectangles are relative to the preview, while the image covers the whole navigator, so
    // each sample point is shifted by the preview's position.
    const QPoint origin = preview->mapTo(navigator.get(), QPoint(0, 0));
    // The expected colour is the panel's own at 60 % over black: a channel of 200 becomes 120. The
    // tolerance of 3 below absorbs rounding in the painting.
    const auto tint = [](QRgb c) {
        return QColor(qRound(qRed(c) * 0.6), qRound(qGreen(c) * 0.6), qRound(qBlue(c) * 0.6));
    };
    for (const auto& p : preview->panels()) {
        SCOPED_TRACE(p.label.toStdString());
        // A spot inside the panel, off its centred text.
        const QPoint spot = origin + QPoint(qRound(p.rect.left() + 4), qRound(p.rect.top() + 6));
        const QColor seen = image.pixelColor(spot);
        const QColor want = tint(p.color);
        EXPECT_NEAR(seen.red(), want.red(), 3);
        EXPECT_NEAR(seen.green(), want.green(), 3);
        EXPECT_NEAR(seen.blue(), want.blue(), 3);
    }
}

// A QSlider may answer a click on its groove with a page step. These sliders must instead jump to
// the clicked spot, so the fractions lie far enough from the defaults to tell the two apart.
TEST_F(UISettingsScreenTest, APressOnALayoutTrackSetsTheValueUnderThePointer) {
    ASSERT_NE(open(), nullptr);
    struct Case {
        const char* slider;
        double fraction;
        double expected; // min + fraction × (max − min); a page step would move 10 % of the range
        double (UISettings::*read)() const;
    };
    const Case cases[] = {
        {"Info Panel", 0.5, 16.5, &UISettings::infoPanelPercent},
        {"Action Panel", 0.9, 282, &UISettings::actionPanelWidth},
        {"Game Area", 0.2, 65, &UISettings::gameAreaPercent},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.slider);
        QSlider* s = slider(c.slider);
        ASSERT_NE(s, nullptr);
        QTest::mouseClick(s, Qt::LeftButton, {}, test::sliderTrackPoint(*s, c.fraction));
        QCoreApplication::processEvents();
        // One pixel of the track is worth at most a few hundredths of the range here.
        const double pixel = (s->maximum() - s->minimum()) / 100.0 / std::max(1, s->width() - 16);
        // The tolerance is two pixels of track plus a little over one slider step, which is 0.01
        // of the shown unit.
        EXPECT_NEAR((UISettings::instance().*c.read)(), c.expected, 2 * pixel + 0.011);
    }
}

} // namespace
} // namespace zd
