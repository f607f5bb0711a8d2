/*
 * Drives the layout panel through its sliders, chips, switch and buttons and compares three
 * places: the panel's own widgets, the UISettings store and the preferences file. Changes reach
 * the store at once, while the file is written only by save or on closing with unsaved changes.
 * The fixture's close callback counts the closes and deletes the overlay later, so a test has to
 * call settle before it looks at the file or at the overlay pointer.
 */
#include "screens/debug/widgets/ui_settings_overlay.h"

#include "config/app_mode_config.h"
#include "config/ui_settings.h"
#include "navigation/navigator.h"
#include "platform/preferences.h"
#include "screens/settings/ui_settings_screen.h"
#include "support/test_support.h"
#include "widgets/material_colors.h"
#include "widgets/toggle_switch.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace zd {
namespace {

// The layout panel over a 1280 x 800 navigator page, on a fresh data folder. Writes are read on
// the preferences file, which exists only once something was saved.
class LayoutOverlayTest : public ::testing::Test {
public:
    void SetUp() override {
        AppModeConfig::initialize("debug");
        // The store is dropped before the overlay is built, so the panel opens on default values
        // and not on those of the previous test or case.
        UISettings::resetInstance();
        closes = 0;
        prefsFile = QString::fromStdString(Preferences::instance().filePath());
        // The file's existence is the sign of a write, so one left by an earlier case has to go
        // first.
        QFile::remove(prefsFile);
        navigator = std::make_unique<Navigator>();
        navigator->resize(1280, 800);
        auto* page = new QWidget;
        navigator->push(page, "/match");
        overlay = new UISettingsOverlay([this] { close(); }, page);
        overlay->setGeometry(0, 0, 1280, 800);
        navigator->show();
        QCoreApplication::processEvents();
    }
    void TearDown() override {
        // The widgets go first and their pending deletions are carried out before the settings
        // store they show is dropped.
        navigator.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        UISettings::resetInstance();
    }
    // What the match screen does on the panel's close: removes it.
    void close() {
        ++closes;
        if (overlay) {
            // Deferred, because the call comes from inside the overlay's own event handling;
            // deleting it on the spot would destroy the object whose code is still running.
            overlay->deleteLater();
        }
    }
    void settle() {
        // Deferred deletions are asked for by name, as processEvents cannot be relied on to carry
        // them out when no event loop runs. The rounds after it let steps run that were themselves
        // posted by earlier steps.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::processEvents();
        }
    }
    bool written() const { return QFile::exists(prefsFile); }
    template <typename T> T* find(const QString& name) const { return navigator->findChild<T*>(name); }
    QString badge(const QString& label) const { return find<QLabel>("value:" + label)->text(); }
    bool selected(const QString& chip) const {
        return find<QPushButton>("chip:" + chip)->property("selected").toBool();
    }
    // False both for a hidden slider and for one that does not exist, so a check for false means
    // something only beside a check for true under the same name.
    bool shown(const QString& slider) const {
        auto* s = find<QSlider>("slider:" + slider);
        return s && s->isVisibleTo(navigator.get());
    }
    void click(QWidget* widget) {
        // A failed assertion leaves this helper only; the calling test goes on.
        ASSERT_NE(widget, nullptr);
        QTest::mouseClick(widget, Qt::LeftButton);
        QCoreApplication::processEvents();
    }
    void closeByBackdrop() {
        // The point lies on the backdrop, left of the panel at the right side.
        QTest::mouseClick(overlay, Qt::LeftButton, {}, QPoint(300, 400));
        settle();
    }

    test::TempDataFolder data;
    std::unique_ptr<Navigator> navigator;
    // Becomes null when the overlay is really deleted, which is how the tests see that a close
    // removed it.
    QPointer<UISettingsOverlay> overlay;
    QString prefsFile;
    int closes = 0;
};

TEST_F(LayoutOverlayTest, ShowsTheValuesAndPresetsAsTheStoreHoldsThem) {
    EXPECT_EQ(badge("Info Panel"), "17.5%");
    EXPECT_EQ(badge("Game Board"), "50.0%");
    EXPECT_EQ(badge("Action Panel"), "200px");
    EXPECT_EQ(badge("Hand Area"), "16.0%");
    EXPECT_TRUE(selected("Balanced"));
    EXPECT_FALSE(shown("Board Width")) << "the aspect lock starts on";

    click(find<QPushButton>("chip:Board Focus"));
    UISettings& s = UISettings::instance();
    EXPECT_EQ(s.preset(), UIPreset::boardFocus);
    EXPECT_TRUE(s.lockAspectRatio());
    EXPECT_TRUE(selected("Board Focus"));
    EXPECT_FALSE(selected("Balanced"));
    EXPECT_FALSE(shown("Board Width"));
    EXPECT_FALSE(shown("Board Height"));
    EXPECT_EQ(badge("Action Panel"), "160px");

    // A slider moves the values and makes the preset custom; the custom chip itself does nothing.
    find<QSlider>("slider:Game Board")->setValue(6000);
    // The sliders count in hundredths of a percent, so 6000 stands for 60%. The board's share of
    // the row is set together with the other panels, so it is checked against the store's own
    // value and not against 60.
    EXPECT_LT(s.boardPercent(), 70);
    EXPECT_DOUBLE_EQ(s.boardWidthPercent(), 60) << "the lock moves the board's own size to the slider's value";
    EXPECT_DOUBLE_EQ(s.boardHeightPercent(), 60);
    EXPECT_EQ(badge("Game Board"), UISettingsScreen::valueText(s.boardPercent(), "%"));
    EXPECT_EQ(s.preset(), UIPreset::custom);
    EXPECT_TRUE(selected("Custom"));
    click(find<QPushButton>("chip:Custom"));
    EXPECT_EQ(s.preset(), UIPreset::custom);
    click(find<QPushButton>("chip:Balanced"));
    EXPECT_EQ(s.preset(), UIPreset::balanced);
    // Starts from Balanced, so a chip that did choose Custom would show here; the click above,
    // made with Custom already chosen, could not tell.
    click(find<QPushButton>("chip:Custom"));
    EXPECT_EQ(s.preset(), UIPreset::balanced) << "no click chooses Custom";

    click(find<ToggleSwitch>("lockSwitch"));
    EXPECT_FALSE(s.lockAspectRatio());
    EXPECT_TRUE(shown("Board Width"));
    EXPECT_TRUE(shown("Board Height"));
    find<QSlider>("slider:Board Height")->setValue(7000);
    EXPECT_NEAR(s.boardHeightPercent(), 70, 1e-9);
    EXPECT_EQ(badge("Board Height"), "70.0%");
}

TEST_F(LayoutOverlayTest, WritesOnCloseOnlyAfterAChangeThatWasNotSaved) {
    struct Case {
        const char* name;
        std::function<void(LayoutOverlayTest&)> act;
        bool writtenOnClose;
    };
    // Each case acts on a newly opened panel and states whether closing it has to write the file.
    const Case cases[] = {
        {"open and close", [](LayoutOverlayTest&) {}, false},
        {"a slider move", [](LayoutOverlayTest& t) { t.find<QSlider>("slider:Hand Area")->setValue(2500); }, true},
        {"a preset", [](LayoutOverlayTest& t) { t.click(t.find<QPushButton>("chip:Competitive")); }, true},
        {"a change made elsewhere", [](LayoutOverlayTest&) { UISettings::instance().setActionPanelWidth(150); }, true},
        {"a move, then Save",
         [](LayoutOverlayTest& t) {
             t.find<QSlider>("slider:Hand Area")->setValue(2500);
             test::runTask(t.overlay->save());
             ASSERT_TRUE(t.written()) << "Save writes";
             EXPECT_EQ(t.navigator->snackBarText(), "Settings saved");
             // Takes the saved file away again, so that a second write on closing would show as a
             // new file.
             QFile::remove(t.prefsFile);
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The framework sets the fixture up once per test, so each case tears it down and builds
        // it again by hand; this also brings the close count back to 0.
        TearDown();
        SetUp();
        c.act(*this);
        EXPECT_FALSE(written()) << "nothing is written before the panel closes";
        closeByBackdrop();
        EXPECT_EQ(closes, 1);
        EXPECT_TRUE(overlay.isNull());
        EXPECT_EQ(written(), c.writtenOnClose);
    }
}

TEST_F(LayoutOverlayTest, ResetThenCloseWritesTheBalancedValues) {
    find<QSlider>("slider:Game Area")->setValue(7000);
    UISettings::instance().setInfoPanelPercent(22);
    click(find<QWidget>("resetButton"));
    EXPECT_EQ(navigator->snackBarText(), "Reset to defaults");
    EXPECT_EQ(navigator->snackBarColor().rgb(), QColor::fromRgba(MaterialColors::grey.shade(800)).rgb());
    EXPECT_FALSE(written()) << "reset alone writes nothing";
    // The reset leaves the store at its defaults but still counts as unsaved, which is what makes
    // the close below write.
    EXPECT_TRUE(overlay->hasChanges());
    click(find<QWidget>("closeButton"));
    settle();
    ASSERT_TRUE(written());
    // Drops the values held in memory, so the checks read what reached the file: 84 and 17.5 in
    // place of the 70 and 22 set above.
    Preferences::resetInstance();
    Preferences& prefs = Preferences::instance();
    EXPECT_EQ(prefs.getDouble("ui_game_area_percent"), std::optional<double>(84));
    EXPECT_EQ(prefs.getDouble("ui_info_panel_percent"), std::optional<double>(17.5));
    EXPECT_EQ(prefs.getInt("ui_preset"), std::optional<int64_t>(static_cast<int64_t>(UIPreset::balanced)));
}

TEST_F(LayoutOverlayTest, AFailedSaveSaysSoAndClosingTriesAgain) {
    find<QSlider>("slider:Game Area")->setValue(7000);
    // A folder where the file should be makes every write fail.
    ASSERT_TRUE(QDir().mkpath(prefsFile));
    test::runTask(overlay->save());
    EXPECT_EQ(navigator->snackBarText(), "Could not save settings");
    EXPECT_EQ(navigator->snackBarColor().rgb(), QColor::fromRgba(MaterialColors::red.shade(700)).rgb());
    // A failed save must not clear the mark for unsaved changes, or the close would have no reason
    // to write again.
    EXPECT_TRUE(overlay->hasChanges());
    // The folder has to go before the close, or the second write would fail as the first did.
    ASSERT_TRUE(QDir(prefsFile).removeRecursively());
    closeByBackdrop();
    ASSERT_TRUE(written());
    Preferences::resetInstance();
    EXPECT_EQ(Preferences::instance().getDouble("ui_game_area_percent"), std::optional<double>(70));
}

} // namespace
} // namespace zd
