// The layer over the world view: which of its parts show in which state of the map, that they
// stay the same widgets from one change to the next, what presses on them do, and how the map
// looks with them (pictures written for a person to look at).

#include "screens/world/world_map_overlays.h"

#include "platform/preferences.h"
#include "screens/story/widgets/choice_panel.h"
#include "screens/story/widgets/dialogue_box.h"
#include "screens/world/world_acquisition.h"
#include "screens/world/world_hud.h"
#include "screens/world/world_map_test_screen_state.h"
#include "support/recording_world_map_host.h"
#include "widgets/widget_test_support.h"

#include <QLinearGradient>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace zd {
namespace {

// A still picture of a map in place of the world painter: sky, horizon and ground. It counts
// the presses that reach it, as the world view's tap detector would.
class OverlaysMapStandIn : public QWidget {
public:
    // Stays public so that a test can set it back between two steps.
    int presses = 0;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // Multiplied before the division, so whole numbers lose less than a pixel: 540 * 3 / 10 is
        // 162, where the sky ends and the ground begins.
        const int horizon = height() * 3 / 10;
        QLinearGradient sky(0, 0, 0, horizon);
        sky.setColorAt(0, QColor(0x5E, 0x8F, 0xC8));
        sky.setColorAt(1, QColor(0xC9, 0xDD, 0xE8));
        painter.fillRect(QRect(0, 0, width(), horizon), sky);
        QLinearGradient ground(0, horizon, 0, height());
        ground.setColorAt(0, QColor(0x7F, 0xA8, 0x6A));
        ground.setColorAt(1, QColor(0x3F, 0x5D, 0x3A));
        painter.fillRect(QRect(0, horizon, width(), height() - horizon), ground);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0x3D, 0x6F, 0xD0));
        // On the 960 by 540 view this box runs from x 461 and y 324, 38 wide and 92 high, which
        // centres it on x 480.
        painter.drawRoundedRect(QRect(width() / 2 - 19, height() * 6 / 10, 38, 92), 8, 8);
    }
    void mousePressEvent(QMouseEvent*) override { ++presses; }
};

// Without an effect the text is complete at once; with "typewriter" the letters come as the clock
// moves on. The beat is filled in before it is wrapped, since the returned pointer is to const.
StoryBeatPtr lineBeat(std::string text, std::optional<std::string> effect = std::nullopt) {
    StoryBeat beat;
    beat.type = BeatType::dialogue;
    beat.speaker = "eris";
    beat.text = std::move(text);
    beat.textEffect = std::move(effect);
    return std::make_shared<const StoryBeat>(std::move(beat));
}

StoryBeatPtr choiceBeat(std::string prompt, std::vector<std::string> options) {
    StoryBeat beat;
    beat.type = BeatType::choice;
    beat.text = std::move(prompt);
    StoryChoiceList choices;
    // The strings are taken by plain reference so that each can be moved out of the list, which
    // this function owns as a copy.
    for (std::string& text : options) {
        StoryChoice choice;
        choice.text = std::move(text);
        choices.add(std::move(choice));
    }
    beat.choices = std::move(choices);
    return std::make_shared<const StoryBeat>(std::move(beat));
}

// Builds the layer over a 960 by 540 map picture and drives it through the hub's fields. The
// helpers write those fields and send no signal, so a test emits hub->changed() after them before
// it looks at the parts.
class WorldMapOverlaysTest : public test::ManualFrames {
protected:
    WorldMapOverlaysTest() {
        // Preferences are shared by the whole process; they are reset here and again at the end so
        // that no test sees what another one left.
        Preferences::resetInstance();
        hub = std::make_unique<WorldMapTestScreenState>(host, clock);
        hub->playSpot = [](const std::string&) {};
        // The click points and the edge sums in the tests count on this size.
        view.resize(960, 540);
        overlays = new WorldMapOverlays(*hub, &view, &clock);
        // A child counts as visible only when its window is shown, and the window handle that
        // clickAt uses exists only from then on.
        view.show();
    }
    ~WorldMapOverlaysTest() override {
        // Deleted while the hub it was built on still exists. A deleted widget also leaves its
        // parent's list, so the view cannot delete it a second time.
        delete overlays;
        hub.reset();
        Preferences::resetInstance();
    }

    void withZone() {
        hub->_zone = std::make_shared<const Zone>(Zone::fromJson(
            Json{{"name", "Glass Meadow"},
                 {"planet", "Eris"},
                 {"currency", {{"symbol", "✦"}, {"decimals", 2}}},
                 {"calendar", {{"weekdays", {"Solday", "Lunday"}}, {"months", {"Frost"}}, {"monthDays", {30}}}},
                 {"cycles", Json::array({{{"name", "Morning"}}, {{"name", "Dusk"}}})}},
            {}));
        // With the two decimals of the currency above, this amount is shown as 12.50.
        hub->_wallet.set("credits", 12.5);
        hub->_activeDeck = "Ember Road";
    }
    void withNearby() {
        auto npc = std::make_shared<Npc>();
        npc->name = "Mira";
        hub->_nearby = npc;
    }
    // Replaces the whole list, so the index has to go back to 0: an index left over from a longer
    // story would point past the single beat.
    void openBeat(StoryBeatPtr beat) {
        hub->_beats = {std::move(beat)};
        hub->_beatIndex = 0;
    }
    // Searches all descendants by object name and gives null when none matches.
    QWidget* part(const char* key) const { return overlays->findChild<QWidget*>(key); }
    // Reads each part through the pointer unchecked, so all six must exist even while hidden. The
    // whole map is returned so that one comparison covers the hidden parts too.
    std::map<std::string, bool> shown() const {
        std::map<std::string, bool> result;
        for (const char* key : {"w_status", "w_prompt", "w_dlg_barrier", "w_dlg_box", "w_acq", "w_hud"}) {
            result[key] = part(key)->isVisible();
        }
        return result;
    }
    // A click through the window, found by the window system as a pointer's would be.
    void clickAt(QPoint at) { QTest::mouseClick(view.windowHandle(), Qt::LeftButton, {}, at); }

    // Declared before the hub that is built from it, so it is destroyed after the hub.
    test::RecordingWorldMapHost host;
    std::unique_ptr<WorldMapTestScreenState> hub;
    OverlaysMapStandIn view;
    WorldMapOverlays* overlays = nullptr;
};

// All cases run on one layer, one after the other, so each also checks the change from the state
// before it.
TEST_F(WorldMapOverlaysTest, EachPartShowsOnlyInItsState) {
    struct Case {
        const char* name;
        std::function<void()> setup;
        // The parts that must be visible; those not listed must be hidden.
        std::vector<const char*> visible;
    };
    const std::vector<Case> cases = {
        {"nothing loaded", [] {}, {"w_hud"}},
        {"a zone", [this] { withZone(); }, {"w_status", "w_hud"}},
        {"a zone and something faced",
         [this] {
             withZone();
             withNearby();
         },
         {"w_status", "w_prompt", "w_hud"}},
        {"a line",
         [this] {
             withZone();
             withNearby();
             // The beat outranks the rest: the status bar, the prompt and the buttons hide
             // although the zone and the person are still set.
             openBeat(lineBeat("Hello."));
         },
         {"w_dlg_barrier", "w_dlg_box"}},
        {"a choice",
         [this] {
             withZone();
             withNearby();
             openBeat(choiceBeat("Well?", {"Yes", "No"}));
         },
         {"w_dlg_barrier", "w_dlg_box"}},
        {"an open menu hides only the buttons",
         [this] {
             withZone();
             withNearby();
             hub->_showMenu = true;
         },
         {"w_status", "w_prompt"}},
        {"an open shop too",
         [this] {
             withZone();
             // An empty list is still an open shop: what hides the buttons is that a value is set,
             // not how many entries it has.
             hub->_shop = std::vector<ShopEntry>{};
         },
         {"w_status"}},
        {"gains", [this] { hub->_notifyGain(1, "Moonleaf", nullptr, std::string("🌿")); }, {"w_acq", "w_hud"}},
    };
    for (const Case& c : cases) {
        // Takes back what earlier cases set. The wallet and the deck stay, which does no harm, as
        // the status bar is hidden without a zone. The beat index needs no reset because openBeat
        // sets it.
        hub->_zone.reset();
        hub->_nearby.reset();
        hub->_beats.clear();
        hub->_showMenu = false;
        hub->_shop.reset();
        hub->_acquisitions.clear();
        c.setup();
        // Clearing and setup share this one signal, so the layer goes straight from one case's
        // state to the next.
        emit hub->changed();
        // Taken only for its keys: every value is turned off and the listed ones on again. A
        // misspelt name in a case would add a seventh key and fail the comparison.
        std::map<std::string, bool> expected = shown();
        for (auto& [key, on] : expected) {
            on = false;
        }
        for (const char* key : c.visible) {
            expected[key] = true;
        }
        EXPECT_EQ(shown(), expected) << c.name;
    }
}

TEST_F(WorldMapOverlaysTest, PartsAreFedAgainNotMadeAgain) {
    withZone();
    withNearby();
    emit hub->changed();
    QWidget* status = part("w_status");
    QWidget* prompt = part("w_prompt");
    EXPECT_EQ(overlays->prompt()->text(), QString::fromUtf8("Space / tap — Talk to Mira"));
    EXPECT_EQ(status, overlays->statusBar());
    // Only the end is compared, which leaves open how the symbol and the amount are joined.
    EXPECT_TRUE(QString::fromStdString(*hub->_moneyDisplay()).endsWith("12.50"));

    openBeat(lineBeat("One."));
    emit hub->changed();
    DialogueBox* box = overlays->dialogueBox();
    ASSERT_NE(box, nullptr);
    openBeat(lineBeat("Two."));
    emit hub->changed();
    // The same box now holds the new beat. Its text is complete without the clock moving, as the
    // beat has no effect.
    EXPECT_EQ(overlays->dialogueBox(), box);
    EXPECT_EQ(box->displayedText(), "Two.");

    hub->_beats.clear();
    auto sign = std::make_shared<Interactable>();
    // An empty label leaves the verb alone, with no space after it.
    sign->label = "";
    hub->_nearby = sign;
    emit hub->changed();
    // Both parts were hidden during the dialogue, so equal pointers show that hiding does not
    // destroy them.
    EXPECT_EQ(part("w_status"), status);
    EXPECT_EQ(part("w_prompt"), prompt);
    EXPECT_EQ(overlays->prompt()->text(), QString::fromUtf8("Space / tap — Examine"));
}

TEST_F(WorldMapOverlaysTest, PressesOnALineAdvanceAndOnAChoiceOnlyTheButtonsCount) {
    withZone();
    hub->_beats.add(*lineBeat("First."));
    hub->_beats.add(*choiceBeat("Well?", {"Yes", "No"}));
    // Gives the answer a beat to go on to, so that the index can be seen to reach 2.
    StoryBeat after;
    after.text = "After.";
    hub->_beats.add(after);
    hub->_beatIndex = 0;
    emit hub->changed();
    // Above the box, on the barrier: the line is passed.
    clickAt(QPoint(480, 100));
    EXPECT_EQ(hub->_beatIndex, 1);
    // w_dlg_box is visible for a line and for a choice alike, so the panel and the box are asked
    // for separately here.
    ASSERT_NE(overlays->choicePanel(), nullptr);
    EXPECT_TRUE(overlays->choicePanel()->isVisible());
    EXPECT_FALSE(overlays->dialogueBox()->isVisible());
    // Outside the panel a press does nothing, and never reaches the map.
    clickAt(QPoint(480, 100));
    clickAt(QPoint(20, 20));
    EXPECT_EQ(hub->_beatIndex, 1);
    // Covers all three presses so far, including the one that passed the line.
    EXPECT_EQ(view.presses, 0);
    // The second option, "No". The click goes to the button itself, so its position is in the
    // button's own coordinates and not the window's.
    ChoiceButton* no = overlays->choicePanel()->buttons().at(1);
    QTest::mouseClick(no, Qt::LeftButton, {}, no->rect().center());
    EXPECT_EQ(hub->_beatIndex, 2);
}

TEST_F(WorldMapOverlaysTest, WithoutADialoguePressesReachTheMapExceptOnTheParts) {
    withZone();
    withNearby();
    emit hub->changed();
    clickAt(QPoint(300, 300));
    EXPECT_EQ(view.presses, 1);
    // The status bar lets presses through to the map as well.
    clickAt(overlays->statusBar()->geometry().center());
    EXPECT_EQ(view.presses, 2);
    // Set back to 1 so that the next check shows the button's press adding nothing, and the last
    // one shows the toast column's press adding one.
    view.presses = 1;
    WorldHudButtons* hud = overlays->hudButtons();
    // QRect's right and bottom name the last pixel inside, one less than left plus width or top
    // plus height, hence the - 1.
    EXPECT_EQ(hud->geometry().right(), 960 - WorldMapOverlays::kHudRight - 1);
    EXPECT_EQ(hud->geometry().bottom(), 540 - WorldMapOverlays::kHudBottom - 1);
    // A button's geometry is relative to the row of buttons, so the row's position is added to get
    // a point of the window.
    const QPoint cards = hud->buttons().at(1)->geometry().center() + hud->pos();
    clickAt(cards);
    EXPECT_TRUE(hub->_showCards);
    EXPECT_EQ(view.presses, 1);
    // The test sends no signal here: the press itself has to bring the layer up to date.
    EXPECT_FALSE(hud->isVisible());
    // The toast column lets presses through.
    hub->_showCards = false;
    hub->_notifyGain(1, "Moonleaf");
    const QRect column = overlays->toastColumn()->geometry();
    clickAt(column.center());
    EXPECT_EQ(view.presses, 2);
}

// _notifyGain updates the layer without a signal from the test. The two gains start 1000 ms apart,
// so that the first can end while the second still runs.
TEST_F(WorldMapOverlaysTest, AToastThatEndsLeavesTheList) {
    hub->_notifyGain(1, "Moonleaf");
    clock.advance(1000);
    hub->_notifyGain(2, "Ember", nullptr, std::string("🔥"));
    ASSERT_EQ(overlays->toasts().size(), 2u);
    AcquisitionToast* second = overlays->toasts().at(1);
    // The clock now stands 100 ms past the first toast's end and 900 ms before the second's, so
    // the last step of 1000 ms ends the second as well.
    clock.advance(AcquisitionToast::kDurationMs - 900);
    ASSERT_EQ(hub->_acquisitions.size(), 1u);
    // Ids count from 0, and toasts() is looked up by id, not by place: the second toast is still
    // at(1) when it is the only one left.
    EXPECT_EQ(hub->_acquisitions[0].id, 1);
    ASSERT_EQ(overlays->toasts().size(), 1u);
    EXPECT_EQ(overlays->toasts().at(1), second);
    // The remaining toast has moved up to the top of the column.
    EXPECT_EQ(second->y(), 0);
    clock.advance(1000);
    EXPECT_TRUE(hub->_acquisitions.empty());
    EXPECT_FALSE(part("w_acq")->isVisible());
}

TEST_F(WorldMapOverlaysTest, PicturesOfTheMapWithItsOverlays) {
    // Bare sky does not count as dark: its darker end has a lightness of (94 + 200) / 2 = 147,
    // well over 90. That is what lets the later pictures expect no dark pixel where the status bar
    // was.
    auto darkPanel = [](QColor c) { return c.lightness() < 90; };
    auto amber = [](QColor c) { return c.red() > 200 && c.green() > 160 && c.blue() < 120; };

    // The status bar and the prompt.
    withZone();
    withNearby();
    emit hub->changed();
    const QImage map = test::renderWidget(view);
    test::saveShot(map, "world_overlays_status_prompt");
    const QRect status = overlays->statusBar()->geometry();
    EXPECT_EQ(status.top(), WorldMapOverlays::kStatusTop);
    // QRect::center rounds down: a bar 200 wide at x 380 has its centre at 479, so one pixel is
    // allowed.
    EXPECT_NEAR(status.center().x(), 480, 1);
    EXPECT_GT(test::countPixels(map, status, darkPanel), status.width() * status.height() / 3);
    const QRect prompt = overlays->prompt()->geometry();
    EXPECT_EQ(prompt.bottom(), 540 - WorldMapOverlays::kPromptBottom - 1);
    EXPECT_GT(test::countPixels(map, prompt, amber), 60);

    // A line typing: no status bar.
    openBeat(lineBeat("The wind carries a song over the glass meadow tonight.", "typewriter"));
    emit hub->changed();
    clock.advance(600);
    const QImage line = test::renderWidget(view);
    test::saveShot(line, "world_overlays_typed_line");
    // The rectangle kept from the first picture, where only sky may be left now.
    EXPECT_EQ(test::countPixels(line, status, darkPanel), 0);
    EXPECT_GT(overlays->dialogueBox()->lettersShown(), 5);
    const QRect box = overlays->dialogueSlot()->geometry();
    // The slot has to reach y 500 or lower, within 40 of the view's bottom edge.
    EXPECT_EQ(box.bottom() >= 540 - 40, true);
    EXPECT_GT(test::countPixels(line, box, darkPanel), box.width() * box.height() / 4);

    // A choice.
    openBeat(choiceBeat("Will you help the keeper?", {"Gladly.", "Not now.", "Who is asking?"}));
    emit hub->changed();
    clock.advance(200);
    const QImage choice = test::renderWidget(view);
    test::saveShot(choice, "world_overlays_choice");
    ASSERT_EQ(overlays->choicePanel()->buttons().size(), 3u);
    EXPECT_EQ(test::countPixels(choice, status, darkPanel), 0);
    EXPECT_FALSE(part("w_hud")->isVisible());

    // Three gains over the map.
    hub->_beats.clear();
    hub->_nearby.reset();
    hub->_notifyGain(1, "Health Potion", nullptr, std::string("🧪"));
    hub->_notifyGain(25, "25.00", nullptr, std::string("✦"), std::string("EARNED"), false);
    hub->_notifyGain(3, "Moonleaf", nullptr, std::string("🌿"));
    clock.advance(600);
    const QImage toasts = test::renderWidget(view);
    test::saveShot(toasts, "world_overlays_three_toasts");
    ASSERT_EQ(overlays->toasts().size(), 3u);
    // Lets the first panel stand anywhere from y 0 down; each later one must begin below the one
    // before it.
    int previousBottom = -1;
    for (const Acquisition& gain : hub->_acquisitions) {
        const AcquisitionToast* toast = overlays->toasts().at(gain.id);
        // The toast's rectangle is moved from the column's coordinates to the view's and then
        // shrunk by this margin on each side, which leaves the panel alone.
        const int room = AcquisitionToast::kMargin;
        const QRect at =
            toast->geometry().translated(overlays->toastColumn()->pos()).adjusted(room, room, -room, -room);
        EXPECT_GT(at.top(), previousBottom);
        previousBottom = at.bottom();
        EXPECT_GT(test::countPixels(toasts, at, darkPanel), 200) << gain.name;
    }
    // The panels (inside the room each toast keeps for its shadow) stand 56 from the top, 8 apart.
    EXPECT_EQ(overlays->toastColumn()->y() + AcquisitionToast::kMargin, WorldMapOverlays::kToastTop);
    const AcquisitionToast* first = overlays->toasts().at(hub->_acquisitions[0].id);
    const AcquisitionToast* second = overlays->toasts().at(hub->_acquisitions[1].id);
    // bottom() + 1 is the first row below the first toast; less the margin, it is where that panel
    // ends. For a toast at y 0 with height h and margin m, the second panel begins at h - m + 8.
    EXPECT_EQ(second->y() + AcquisitionToast::kMargin,
              first->geometry().bottom() + 1 - AcquisitionToast::kMargin + WorldMapOverlays::kToastGap);
}

} // namespace
} // namespace zd
