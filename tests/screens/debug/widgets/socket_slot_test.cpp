/*
 * Drives a SocketSlot through card changes, taps and painting, and checks its state, the callbacks
 * it fires and the pixels it draws. Most tests start from the inputs of localInputs, alter a few
 * fields and hand them to the constructor or to setInputs, where a change of card starts a flash
 * or the severance run. Time-dependent tests move a manual clock, so a step such as 450 ms lands
 * at a known point of a run. Picture tests put slots on a Backdrop of known colour, render the
 * host and compare sampled pixels with colours mixed by over.
 */
#include "screens/debug/widgets/socket_slot.h"

#include "platform/asset_bundle.h"
#include "platform/files.h"
#include "support/test_socket_cards.h"
#include "vfx/overlay_paint.h"
#include "widgets/art_loader.h"
#include "widgets/widget_test_support.h"

#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zd {
namespace {

using overlay_paint::atOpacity;
using test::costedCard;
using test::socketCard;
using test::socketed;

// The common starting point: the viewer's own slot in its owner's turn, with 5 Flow and a 50 x 70
// tile. Pass std::nullopt for an empty slot. The pixel offsets and heights in the tests below are
// worked out from this size, so a change here moves them too.
SocketSlotInputs localInputs(std::optional<SocketedCard> card) {
    SocketSlotInputs inputs;
    inputs.socketedCard = std::move(card);
    inputs.isOwnersTurn = true;
    inputs.currentFlow = 5;
    inputs.width = 50;
    inputs.height = 70;
    return inputs;
}

// ---- the lifecycle, on the manual frame clock ----

class SocketSlotLifecycle : public test::ManualFrames {
protected:
    // The flag sets the two cards apart in what the slot makes of them: ward gets the armed look
    // with a toggle under its tile, well the continuous look with the all_inclusive icon once it
    // is face up.
    std::shared_ptr<CardModel> ward = socketCard("ward", true);
    std::shared_ptr<CardModel> well = socketCard("well", false);
};

TEST_F(SocketSlotLifecycle, ATileMadeWithACardDoesNotFlash) {
    SocketSlot slot(localInputs(socketed(ward)));
    // A flash lasts 600 ms, so one begun by the constructor would still be under way after 50 ms
    // and flashValue would be below its resting 1.0.
    clock.advance(50);
    EXPECT_DOUBLE_EQ(slot.flashValue(), 1.0);
    EXPECT_EQ(slot.lastCardId(), "ward");
    EXPECT_FALSE(slot.isDestroying());
}

// An opaque, evenly coloured host. The tiles are translucent, so their expected pixels can only be
// computed when the colour beneath them is known.
class Backdrop : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), QColor(0xFF202020)); }
};

TEST_F(SocketSlotLifecycle, RemovalPlaysTheSeveranceThenShowsTheEmptySlot) {
    Backdrop host;
    host.resize(70, 110);
    // The host is the slot's Qt parent and deletes it, so the test never does.
    auto* slot = new SocketSlot(localInputs(socketed(ward)), &host);
    slot->move(10, 10);
    host.show();
    // Taking the card away starts the run. The remembered card id is dropped at once, while
    // isDestroying stays true until the run has ended.
    slot->setInputs(localInputs(std::nullopt));
    EXPECT_TRUE(slot->isDestroying());
    EXPECT_EQ(slot->lastCardId(), std::nullopt);
    // The severance view is the tile alone: no toggle or gap under it.
    EXPECT_EQ(slot->height(), 70);
    // About the middle of the run. The wide limits of 0.3 and 0.7 check the progress without tying
    // the test to an exact duration or curve.
    clock.advance(450);
    EXPECT_TRUE(slot->isDestroying());
    EXPECT_GT(slot->destructionProgress(), 0.3);
    EXPECT_LT(slot->destructionProgress(), 0.7);
    // Midway the view has swollen past the tile's edges: its violet frame lies left of the slot.
    const QImage shot = test::renderWidget(host);
    test::saveShot(shot.scaled(shot.size() * 4), "socket_slot_severance_x4");
    // One pixel left of the slot at mid height, which is plain backdrop when nothing is drawn
    // beyond the slot. Its blue is then 0x20, or 32, so the check asks for more than 72.
    const QColor frame = shot.pixelColor(slot->x() - 1, slot->y() + 35);
    EXPECT_GT(frame.blue(), 0x20 + 40) << frame.name().toStdString();
    // The backdrop is a neutral grey with equal green and blue. More blue than green inside the
    // slot therefore means the severance view has tinted this spot.
    const QColor backdrop = shot.pixelColor(slot->x() + 4, slot->y() + 8);
    EXPECT_GT(backdrop.blue(), backdrop.green()) << backdrop.name().toStdString();
    // 450 + 460 = 910 ms since the removal, which is past the end of the run. The slot then takes
    // the look of an empty one, with its add icon.
    clock.advance(460);
    EXPECT_FALSE(slot->isDestroying());
    EXPECT_EQ(slot->look().state.icon, "add");
}

TEST_F(SocketSlotLifecycle, ASecondEmptyRebuildDoesNotRestartTheRun) {
    SocketSlot slot(localInputs(socketed(ward)));
    slot.setInputs(localInputs(std::nullopt));
    clock.advance(300);
    // The clock stands still between this reading and the next, so equal progress is accepted. A
    // restarted run would fall back below it.
    const double before = slot.destructionProgress();
    slot.setInputs(localInputs(std::nullopt));
    EXPECT_GE(slot.destructionProgress(), before);
    // The time counts from the first removal: 300 + 610 = 910 ms, the same total that ends the run
    // in the test above.
    clock.advance(610);
    EXPECT_FALSE(slot.isDestroying());
}

TEST_F(SocketSlotLifecycle, ACardArrivingDuringTheRunShowsWhenItEnds) {
    SocketSlot slot(localInputs(socketed(ward)));
    slot.setInputs(localInputs(std::nullopt));
    clock.advance(500);
    // The new card is taken in at once, as lastCardId shows, but the severance view stays up until
    // the run is over. The flash does not wait for that: it starts now, hidden behind the run, and
    // only its tail is seen.
    slot.setInputs(localInputs(socketed(well, {.faceUp = true})));
    EXPECT_TRUE(slot.isDestroying());
    EXPECT_EQ(slot.lastCardId(), "well");
    clock.advance(410);
    EXPECT_FALSE(slot.isDestroying());
    EXPECT_EQ(slot.look().state.icon, "all_inclusive");
    // What remains of its flash: 400 of 600 ms have run.
    EXPECT_GT(slot.flashStrength(), 0.01);
    // 410 + 200 = 610 ms since the card arrived, just past the 600 ms flash. Had the flash begun
    // only when the run ended, it would still be strong here.
    clock.advance(200);
    EXPECT_LE(slot.flashStrength(), 0.01);
}

TEST_F(SocketSlotLifecycle, SameCardNoFlashNewCardFlashesWithoutSeverance) {
    SocketSlot slot(localInputs(socketed(ward)));
    // The card id decides about the flash. Here only the enabled flag differs, so the slot is
    // rebuilt without one.
    slot.setInputs(localInputs(socketed(ward, {.enabled = false})));
    clock.advance(20);
    EXPECT_DOUBLE_EQ(slot.flashValue(), 1.0);

    // One card directly replaced by another is no removal. The severance needs an empty state in
    // between, so only the flash runs.
    slot.setInputs(localInputs(socketed(well)));
    EXPECT_FALSE(slot.isDestroying());
    clock.advance(20);
    EXPECT_LT(slot.flashValue(), 1.0);
    // The two readings move in opposite directions: flashValue climbs to 1.0 as the flash runs,
    // while flashStrength starts high and fades towards 0.
    EXPECT_GT(slot.flashStrength(), 0.5);
    clock.advance(600);
    EXPECT_DOUBLE_EQ(slot.flashValue(), 1.0);
}

TEST_F(SocketSlotLifecycle, TheSameCardSocketedAgainAfterLeavingFlashes) {
    SocketSlot slot(localInputs(socketed(ward)));
    slot.setInputs(localInputs(std::nullopt));
    // Long enough for the severance to finish, so that the card comes back to an empty slot at
    // rest. The removal cleared the remembered id, and that is why the same card counts as new
    // below.
    clock.advance(1000);
    slot.setInputs(localInputs(socketed(ward)));
    clock.advance(20);
    EXPECT_GT(slot.flashStrength(), 0.5);
}

// ---- size, taps ----

TEST(SocketSlot, WhatLiesUnderTheTile) {
    const auto ward = socketCard("ward", true);
    // The height under the tile and the toggle are separate matters. A compact tile 44 wide still
    // keeps the 18 px strip, giving 88 in all, but leaves it blank; outside the owner's turn the
    // strip goes too and the slot is 70 high.
    const struct {
        const char* what;
        double width;
        bool ownersTurn;
        int height;
        bool toggle;
    } rows[] = {
        {"toggle", 50, true, 70 + 18, true},
        {"compact: the gap", 44, true, 70 + 18, false},
        {"no toggle due", 50, false, 70, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        SocketSlotInputs inputs = localInputs(socketed(ward));
        inputs.width = row.width;
        inputs.isOwnersTurn = row.ownersTurn;
        SocketSlot slot(inputs);
        EXPECT_EQ(slot.height(), row.height);
        // An empty toggleRect is how the slot reports that it has no toggle.
        EXPECT_EQ(!slot.toggleRect().isEmpty(), row.toggle);
    }
}

// Collects callback names in the order they fire. The rect is filled by onSelectForCast alone, so
// it also tells whether that callback ran. The hooks hold a reference to the log, so it has to
// outlive the slot; the tests declare it before the host for that reason.
struct TapLog {
    std::vector<std::string> calls;
    std::optional<QRect> rect;
};

// Returns the inputs with callbacks that write to the log. With opponentHooks the own-side actions
// stay unset and onCardTap is the sole callback, so a tap on the other side's slot has nothing
// else to call.
SocketSlotInputs withRecordingHooks(SocketSlotInputs inputs, TapLog& log, bool opponentHooks = false) {
    inputs.onCardTap = [&log] { log.calls.push_back("onCardTap"); };
    if (!opponentHooks) {
        inputs.onTap = [&log] { log.calls.push_back("onTap"); };
        inputs.onSelectForCast = [&log](const QRect& rect) {
            log.calls.push_back("onSelectForCast");
            log.rect = rect;
        };
        inputs.onToggleEnabled = [&log] { log.calls.push_back("onToggleEnabled"); };
    }
    return inputs;
}

TEST(SocketSlot, TapsCallTheirCallbacks) {
    const auto unit = costedCard("pikeman", "unit", 9); // beyond the Flow: selected all the same
    const auto ward = socketCard("ward", true);
    // The expected list is compared as a whole, so a click that fires a second callback fails just
    // like one that fires the wrong one. An empty list means the tap must do nothing.
    const struct {
        const char* what;
        std::optional<SocketedCard> card;
        bool opponent;
        bool onToggle;
        std::vector<std::string> calls;
    } rows[] = {
        {"empty local slot", std::nullopt, false, false, {"onTap"}},
        {"empty opponent slot", std::nullopt, true, false, {}},
        {"opponent face-down", socketed(ward), true, false, {}},
        {"opponent face-up", socketed(ward, {.faceUp = true}), true, false, {"onCardTap"}},
        {"own face-down unit", socketed(unit), false, false, {"onSelectForCast"}},
        {"own armed one-shot", socketed(ward), false, false, {"onCardTap"}},
        {"own armed one-shot, the toggle", socketed(ward), false, true, {"onToggleEnabled"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        TapLog log;
        SocketSlotInputs inputs = localInputs(row.card);
        inputs.isOpponent = row.opponent;
        QWidget host;
        host.resize(200, 200);
        auto* slot = new SocketSlot(withRecordingHooks(inputs, log, row.opponent), &host);
        slot->move(30, 40);
        host.show();
        // Both points are in slot coordinates. (10, 30) lies within the 70 high tile, while the
        // toggle is in the strip below it, so the two clicks cannot hit the same area.
        const QPoint at = row.onToggle ? slot->toggleRect().center().toPoint() : QPoint(10, 30);
        QTest::mouseClick(slot, Qt::LeftButton, {}, at);
        EXPECT_EQ(log.calls, row.calls);
        if (log.rect) {
            // The whole slot, the tile and the gap or toggle under it, on the screen.
            EXPECT_EQ(*log.rect, QRect(slot->mapToGlobal(QPoint(0, 0)), slot->size()));
        }
    }
}

TEST(SocketSlot, TheSeveranceViewTakesNoTap) {
    // This test is outside the fixture, so it sets up its own manual clock. The Ticker is a shared
    // instance and goes on using the clock until told otherwise.
    test::ManualClock frames;
    Ticker::instance().useTimeSource(frames, [&frames] { return frames.now(); });
    TapLog log;
    QWidget host;
    auto* slot = new SocketSlot(withRecordingHooks(localInputs(socketed(socketCard("ward", true))), log), &host);
    host.show();
    // The new inputs carry the same hooks, onTap included. The silence after the first click thus
    // comes from the running severance and not from an unset callback.
    slot->setInputs(withRecordingHooks(localInputs(std::nullopt), log));
    QTest::mouseClick(slot, Qt::LeftButton, {}, QPoint(10, 30));
    EXPECT_TRUE(log.calls.empty());
    // Outlasts the run, after which the very same click reaches the empty slot and calls onTap.
    frames.advance(1000);
    QTest::mouseClick(slot, Qt::LeftButton, {}, QPoint(10, 30));
    EXPECT_EQ(log.calls, std::vector<std::string>{"onTap"});
    // Gives the shared Ticker its real time back before the local clock goes out of scope; its
    // time source refers to that clock.
    Ticker::instance().useRealTime();
}

// ---- the picture ----

QColor over(QColor top, QColor below) {
    // Ordinary source-over mixing, channel by channel, with below taken as opaque. For 0x80FF6F00
    // on 0xFF202020 the alpha is 128 / 255, about 0.502, so red is 128 + 15.9, rounded to 144,
    // green 72 and blue 16.
    const double a = top.alphaF();
    return QColor(static_cast<int>(std::lround(top.red() * a + below.red() * (1 - a))),
                  static_cast<int>(std::lround(top.green() * a + below.green() * (1 - a))),
                  static_cast<int>(std::lround(top.blue() * a + below.blue() * (1 - a))));
}

// Compares channel by channel, since the painter may round its blending differently from over. The
// colour name is printed on failure because the channels alone are hard to read.
void expectNear(QColor actual, QColor expected, int tolerance = 3) {
    EXPECT_NEAR(actual.red(), expected.red(), tolerance) << actual.name().toStdString();
    EXPECT_NEAR(actual.green(), expected.green(), tolerance) << actual.name().toStdString();
    EXPECT_NEAR(actual.blue(), expected.blue(), tolerance) << actual.name().toStdString();
}

TEST(SocketSlot, RenderedTilesInFourStates) {
    const QColor background(0xFF202020);
    const auto ward = socketCard("ward", true);
    const auto well = socketCard("well", false);

    Backdrop host;
    host.resize(4 * 70 + 10, 110);
    std::vector<SocketSlot*> tiles;
    // Puts the slots side by side in the order of the calls. They start at x 10, 80, 150 and 220,
    // and the same order gives their slotIndex and their position in tiles, which the pixel checks
    // use.
    const auto place = [&](SocketSlotInputs inputs) {
        inputs.slotIndex = static_cast<int64_t>(tiles.size());
        auto* slot = new SocketSlot(std::move(inputs), &host);
        slot->move(10 + 70 * static_cast<int>(tiles.size()), 10);
        tiles.push_back(slot);
        return slot;
    };
    SocketSlotInputs empty = localInputs(std::nullopt);
    empty.onTap = [] {};
    SocketSlotInputs hidden = localInputs(socketed(ward));
    hidden.isOpponent = true;
    hidden.foePalette = true;
    hidden.isOwnersTurn = false;
    SocketSlotInputs armed = localInputs(socketed(ward));
    SocketSlotInputs continuous = localInputs(socketed(well, {.faceUp = true}));
    place(empty);
    place(hidden);
    place(armed);
    place(continuous);
    host.show();
    // Lets the events queued by showing the host run before the picture is taken.
    QCoreApplication::processEvents();
    const QImage shot = test::renderWidget(host);
    test::saveShot(shot, "socket_slot_states");
    test::saveShot(shot.scaled(shot.size() * 4), "socket_slot_states_x4");

    // Reads a pixel by slot number and by coordinates within that slot; fractions are cut off.
    const auto at = [&](int slot, double x, double y) {
        return shot.pixelColor(tiles[slot]->pos() + QPoint(static_cast<int>(x), static_cast<int>(y)));
    };
    // Fill, left of the centre at mid height, clear of the icons and labels.
    // (The empty slot's cyan glow shows through its faint blue fill.)
    const QColor emptyFill = at(0, 6, 35);
    EXPECT_GT(emptyFill.blue(), emptyFill.red() + 40);
    EXPECT_GT(emptyFill.blue(), background.blue() + 30);
    // 0x99 is an alpha of 0.6, so the hidden card's fill comes to 66 * 0.6 + 32 * 0.4 = 52 in
    // every channel.
    expectNear(at(1, 6, 35), over(QColor::fromRgba(0x99424242), background));
    expectNear(at(2, 6, 35), over(QColor::fromRgba(0x80FF6F00), background));
    expectNear(at(3, 6, 35), over(QColor::fromRgba(0x99006064), background));
    // The empty slot's cyan border.
    const QColor border = at(0, 0, 35);
    EXPECT_GT(border.green(), 120);
    EXPECT_GT(border.blue(), 120);
    // Status dots at the top right (inside the 1 px border): none on the hidden card, amber, cyan.
    const double dotX = 50 - 1 - 2 - 5;
    const double dotY = 1 + 2 + 5;
    // The hidden card must show its bare fill here, the same colour as at the left of the tile.
    expectNear(at(1, dotX, dotY), over(QColor::fromRgba(0x99424242), background));
    // The dots are opaque, so their colours are compared directly, without mixing in the fill
    // beneath.
    expectNear(at(2, dotX, dotY), QColor(0xFFFFC107), 6);
    expectNear(at(3, dotX, dotY), QColor(0xFF00BCD4), 6);
    // The hidden card's marker box at the top left is dark.
    EXPECT_LT(at(1, 4, 4).lightness(), over(QColor::fromRgba(0x99424242), background).lightness());
    // The armed socket's toggle under its tile: amber, left of the icon; the others have none.
    const QPointF toggle = tiles[2]->toggleRect().center();
    const QColor amber = at(2, toggle.x() - 5, toggle.y());
    EXPECT_GT(amber.red(), 200);
    EXPECT_GT(amber.green(), 130);
    EXPECT_LT(amber.blue(), 120);
    EXPECT_EQ(tiles[3]->height(), 70);
    // Slot 3 ends at y 70, so the same offset lies below it and must show the untouched backdrop.
    expectNear(at(3, toggle.x() - 5, toggle.y()), background, 1);
}

// The tile keeps its picture between frames: a rebuild that changes what it shows paints the new
// look at once, one that changes nothing paints the same pixels, and a new size draws it anew.
TEST_F(SocketSlotLifecycle, AKeptTilePictureFollowsEveryChangeOfLook) {
    Backdrop host;
    host.resize(90, 110);
    auto* slot = new SocketSlot(localInputs(std::nullopt), &host);
    slot->move(10, 10);
    host.show();
    QCoreApplication::processEvents();
    // Samples the same clear spot of the fill as the test above, relative to wherever the slot
    // stands.
    const auto fillAt = [&](const QImage& shot) { return shot.pixelColor(slot->pos() + QPoint(6, 35)); };
    const QImage empty = test::renderWidget(host);

    // Each new card's flash is over before the tile is looked at.
    slot->setInputs(localInputs(socketed(ward)));
    clock.advance(1000);
    const QImage armed = test::renderWidget(host);
    expectNear(fillAt(armed), over(QColor::fromRgba(0x80FF6F00), QColor(0xFF202020)));
    slot->setInputs(localInputs(socketed(ward)));
    // Compares the complete images, so a single differing pixel anywhere on the host fails.
    EXPECT_EQ(test::renderWidget(host), armed) << "the same look again";

    slot->setInputs(localInputs(socketed(well, {.faceUp = true})));
    clock.advance(1000);
    expectNear(fillAt(test::renderWidget(host)), over(QColor::fromRgba(0x99006064), QColor(0xFF202020)));

    SocketSlotInputs wide = localInputs(socketed(well, {.faceUp = true}));
    wide.width = 60;
    // The card is the same, so no flash starts and the clock need not move before the next
    // picture.
    slot->setInputs(wide);
    EXPECT_EQ(slot->width(), 60);
    // x 55 was outside the old 50 px tile and is inside the new 60 px one. The first picture shows
    // backdrop there, so an equal pixel would mean the tile still ends at its old width.
    EXPECT_NE(test::renderWidget(host).pixelColor(slot->pos() + QPoint(55, 35)),
              empty.pixelColor(slot->pos() + QPoint(55, 35)))
        << "the tile is drawn across its new width";
}

// The owner's face-down trigger carries the Flow it pays when it fires at its lower right, red
// while the owner's Flow falls short of it, and says so in its tooltip; the opponent's hidden card
// and a free or continuous one carry none.
TEST(SocketSlot, AFaceDownTriggerShowsWhatItPaysWhenItFires) {
    const QColor background(0xFF202020);
    // The third argument is the card's cost. A cost alone is not enough for a badge: well costs 2
    // as well but is continuous, and the free card is a trigger with nothing to pay.
    const auto ward = socketCard("Parry Sigil", true, 2);
    const auto well = socketCard("well", false, 2);
    const auto freeWard = socketCard("free", true, 0);
    // A cost of std::nullopt means that no badge is expected. A badge is short when the Flow is
    // below the cost: 2 against a Flow of 5 can be paid, 2 against 1 cannot.
    struct Row {
        const char* what;
        std::shared_ptr<CardModel> card;
        bool opponent;
        int64_t flow;
        std::optional<int64_t> cost;
        bool isShort;
        QString tip;
    };
    const Row rows[] = {
        {"affordable", ward, false, 5, 2, false, "Pays 2 Flow when it fires, or stays down"},
        {"short", ward, false, 1, 2, true, "Pays 2 Flow when it fires, or stays down (you have 1)"},
        {"the opponent's", ward, true, 1, std::nullopt, false, ""},
        {"continuous", well, false, 1, std::nullopt, false, ""},
        {"free", freeWard, false, 0, std::nullopt, false, ""},
    };
    Backdrop host;
    host.resize(5 * 70 + 10, 110);
    std::vector<SocketSlot*> tiles;
    for (const Row& row : rows) {
        SocketSlotInputs inputs = localInputs(socketed(row.card));
        inputs.isOpponent = row.opponent;
        inputs.currentFlow = row.flow;
        inputs.slotIndex = static_cast<int64_t>(tiles.size());
        auto* slot = new SocketSlot(inputs, &host);
        slot->move(10 + 70 * static_cast<int>(tiles.size()), 10);
        tiles.push_back(slot);
        SCOPED_TRACE(row.what);
        // Look and tooltip are read before the host is shown, so they have to be ready once the
        // slot is constructed.
        EXPECT_EQ(slot->look().fireCost, row.cost);
        EXPECT_EQ(slot->look().fireCostShort, row.isShort);
        EXPECT_EQ(slot->toolTip(), row.tip);
    }
    host.show();
    QCoreApplication::processEvents();
    const QImage shot = test::renderWidget(host);
    test::saveShot(shot.scaled(shot.size() * 4), "socket_slot_fire_cost_x4");
    // Inside the badge, left of its figure: dark while affordable, red when short.
    const auto badge = [&](int slot) { return shot.pixelColor(tiles[slot]->pos() + QPoint(50 - 1 - 2 - 12, 70 - 4)); };
    // The sampled point is x 50 - 1 - 2 - 12 = 35 and y 70 - 4 = 66 within the tile.
    EXPECT_LT(badge(0).lightness(), 60);
    EXPECT_GT(badge(1).red(), 150);
    EXPECT_LT(badge(1).green(), 90);
    EXPECT_LT(badge(2).red(), 150) << "the opponent's hidden card shows no cost";
}

// The card's art fills the tile at 60 %, at 30 % when the owner looks at a face-down card, and not
// at all on a tile narrower than 40.
TEST(SocketSlot, ArtOpacityByWhoLooks) {
    QTemporaryDir assets;
    const QString file = assets.path() + "/assets/card_art/ward.png";
    // The temporary directory starts out empty, so the folders below it must exist before the
    // picture can be saved.
    QDir().mkpath(QFileInfo(file).path());
    QImage picture(20, 28, QImage::Format_ARGB32);
    // One flat colour gives the same expected pixel however the picture is scaled or cropped to
    // the tile.
    picture.fill(Qt::red);
    ASSERT_TRUE(picture.save(file));
    // The root and the art cache are shared by the whole process. The cache is emptied so that the
    // picture is looked up under the new root.
    AssetBundle::setInstanceRoot(assets.path().toStdString());
    clearArtCache();
    auto ward = socketCard("ward", true);
    // The art is optional and must be given a value before its path can be set. The path is
    // relative to the instance root set above.
    ward->art = CardArt{};
    ward->art->imagePath = "assets/card_art/ward.png";

    const struct {
        const char* what;
        bool opponent;
        bool faceUp;
        double width;
        double opacity; // of the art over the tile's fill
    } rows[] = {
        {"opponent, face-up", true, true, 50, 0.6},
        {"owner, face-down", false, false, 50, 0.3},
        {"owner, face-down, 39 wide", false, false, 39, 0.0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        SocketSlotInputs inputs = localInputs(socketed(ward, {.faceUp = row.faceUp}));
        inputs.isOpponent = row.opponent;
        inputs.isOwnersTurn = false;
        inputs.width = row.width;
        Backdrop host;
        host.resize(80, 100);
        auto* slot = new SocketSlot(inputs, &host);
        slot->move(10, 10);
        host.show();
        const QImage shot = test::renderWidget(host);
        test::saveShot(shot.scaled(shot.size() * 4), std::string("socket_slot_art_") + (row.opponent ? "seen" : "own") +
                                                         std::to_string(static_cast<int>(row.width)) + "_x4");
        // The fill comes from the slot's own look, so this test judges the art layer alone. Red at
        // the row's opacity is then laid over fill and backdrop; at 0.0 the bare fill remains, and
        // at 0.6 the red channel is 153 plus 0.4 of the fill's.
        const QColor fill = over(slot->look().fill, QColor(0xFF202020));
        const QColor expected = over(atOpacity(Qt::red, row.opacity), fill);
        expectNear(shot.pixelColor(slot->x() + 5, slot->y() + 35), expected, 4);
    }
    // Undoes the shared settings. Otherwise later tests would look for their assets in a temporary
    // directory that is deleted at the end of this one, or find this red picture in the cache.
    AssetBundle::setInstanceRoot(executableFolder());
    clearArtCache();
}

} // namespace
} // namespace zd
