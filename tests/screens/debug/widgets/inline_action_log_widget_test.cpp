#include "screens/debug/widgets/inline_action_log_widget.h"

#include "game/chain/effect_resolver.h"
#include "game/log/game_action_log.h"
#include "screens/debug/widgets/board_test_match.h"
#include "support/test_cards.h"
#include "widgets/material_icons.h"
#include "widgets/widget_test_support.h"

#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace zd {
namespace {

// The dark ground the match screen puts its panels on.
void onDarkGround(QWidget& widget) {
    // The palette is copied, changed in its Window role alone and set back, so the widget's other
    // colours stay as they were.
    QPalette dark = widget.palette();
    dark.setColor(QPalette::Window, QColor(0xFF16161D));
    widget.setPalette(dark);
    widget.setAutoFillBackground(true);
}

// Starts from default options, so a test names just the card; the result can still be chained, as
// the thumbnail cases do to add a list.
GameActionOptions withCard(CardModelPtr card) { return GameActionOptions{}.withCard(std::move(card)); }

// Owns a match and a shown 220 x 300 panel that follows the match's action log. The panel
// subscribes while that log is still empty, so whatever a test logs reaches it as a change and not
// as part of its first fill.
class InlineActionLogTest : public test::ManualFrames {
protected:
    InlineActionLogTest() {
        onDarkGround(log);
        log.resize(220, 300);
        log.setInputs(&match.ui->actionLog(), match.ui.get());
        log.show();
    }
    GameActionLog& actions() { return match.ui->actionLog(); }

    // The match is declared before the panel. Members are destroyed in reverse order, so the panel
    // goes first, while the log it listens to still exists.
    test::GridMatch match;
    InlineActionLogWidget log{nullptr, clock};
};

// The table is kept by hand: a category added to the enum is not checked until it gets a row here.
TEST(InlineActionLogEntryIcons, EachCategoryHasTheIconOfItsMeaning) {
    struct Case {
        ActionCategory category;
        char16_t icon;
    };
    const Case cases[] = {
        {ActionCategory::card, MaterialIcons::style},          {ActionCategory::spell, MaterialIcons::autoFixHigh},
        {ActionCategory::summon, MaterialIcons::personAdd},    {ActionCategory::movement, MaterialIcons::openWith},
        {ActionCategory::attack, MaterialIcons::gpsFixed},     {ActionCategory::death, MaterialIcons::close},
        {ActionCategory::effect, MaterialIcons::flashOn},      {ActionCategory::flow, MaterialIcons::waterDrop},
        {ActionCategory::socket, MaterialIcons::electricBolt}, {ActionCategory::victory, MaterialIcons::emojiEvents},
        {ActionCategory::other, MaterialIcons::info},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(toString(c.category)));
        EXPECT_EQ(InlineActionLogEntry::categoryIcon(c.category), c.icon);
    }
}

// A single card and a list of one share the message's row, the single card first: Ember, Card0.
// With a list of three the single card is left out and the list alone fills a wrapped row.
TEST(InlineActionLogEntryThumbnails, CardsBesideTheMessageOrInAWrappedRow) {
    const auto one = test::namedCard("Ember");
    const auto three = test::namedCards(3, "Card");
    struct Case {
        const char* name;
        GameActionOptions options;
        std::vector<std::string> shown;
        bool wrapped;
    };
    const Case cases[] = {
        {"no cards", {}, {}, false},
        {"one card", withCard(one), {"Ember"}, false},
        {"a card and a list of one", withCard(one).withCards({three[0]}), {"Ember", "Card0"}, false},
        {"a card and a list of three", withCard(one).withCards(three), {"Card0", "Card1", "Card2"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The entry is built straight from an action filled in by hand, so these cases need no
        // log, clock or shown panel.
        GameAction action;
        action.message = "Something happened";
        action.card = c.options.card;
        action.cards = c.options.cards;
        const InlineActionLogEntry entry(action, 200);
        std::vector<std::string> shown;
        for (const auto& thumb : entry.thumbnails()) {
            shown.push_back(thumb.card->name);
            EXPECT_EQ(thumb.box.size(), QSizeF(22, 30));
        }
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(entry.wrapsCards(), c.wrapped);
        if (c.wrapped) {
            // Qt's y grows downwards, so a larger top means the row starts lower than the message.
            EXPECT_GT(entry.thumbnails()[0].box.top(), entry.messageBox().top()) << "below the message";
        }
    }
}

TEST(CardThumbnailFallback, ShowsTheInitialOrAQuestionMark) {
    auto named = test::namedCard("Wyrm");
    // The art needs a value before its path can be set; the path then names a file that does not
    // exist, which forces the fallback.
    named->art = CardArt{};
    named->art->imagePath = "cards/art/no_such_picture.png";
    EXPECT_EQ(CardThumbnail::fallbackText(*named), "W");
    EXPECT_EQ(CardThumbnail::fallbackText(*test::namedCard("")), "?");

    // A missing picture draws the dark fallback box, never a blank.
    QImage image(22, 30, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels. Starting from transparent means the alpha check below can
    // pass only if something was painted.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    CardThumbnail::paint(painter, *named, QRectF(0, 0, 22, 30));
    painter.end();
    // Pixel (3, 3) samples the box's ground near its corner: almost opaque and darker than 90. The
    // light pixels counted next need a lightness above 110, so a ground that dark cannot supply
    // them.
    EXPECT_GT(image.pixelColor(3, 3).alpha(), 200);
    EXPECT_LT(image.pixelColor(3, 3).lightness(), 90);
    EXPECT_GT(test::countPixels(image, image.rect(), [](QColor c) { return c.lightness() > 110; }), 4) << "the letter";
}

// Ten logged entries give ten notifications, each with a higher count, and each queues a scroll of
// its own. The clock stands still meanwhile, so all ten come due together after one delay.
TEST_F(InlineActionLogTest, EachNotificationWithNewEntriesScrollsToTheEnd) {
    EXPECT_EQ(log.entryCount(), 0u);
    for (int i = 0; i < 10; ++i) {
        actions().log(ActionCategory::movement, "Knight moved " + std::to_string(i), withCard(test::namedCard("K")));
    }
    EXPECT_EQ(log.entryCount(), 10u);
    EXPECT_EQ(log.lastActionCount(), 10u);
    EXPECT_GT(log.maxScroll(), 0);
    EXPECT_EQ(log.scrollsStarted(), 0) << "each scroll waits 50 ms";
    clock.advance(InlineActionLogWidget::kScrollDelayMs);
    EXPECT_EQ(log.scrollsStarted(), 10);
    // The 20 ms on top carry the clock past the scroll's last frame, so the value has landed on
    // the maximum.
    clock.advance(InlineActionLogWidget::kScrollMs + 20);
    EXPECT_EQ(log.scrollValue(), log.maxScroll()) << "the list ends at the last entry";

    // The same count again rebuilds without scrolling.
    log.setScrollValue(0);
    // The signal is sent by hand with no new entry, so the count is still 10. Waiting 300 ms, well
    // past the 50 ms delay, gives a wrongly queued scroll time to show itself.
    emit actions().changed();
    clock.advance(300);
    EXPECT_EQ(log.scrollsStarted(), 10);
    EXPECT_EQ(log.scrollValue(), 0);
    test::saveShot(test::renderWidget(log), "inline_action_log");
}

// A frame drawn again from what the log kept is the one a log built fresh on the same entries
// and scroll position draws; a new entry or another scroll position draws anew.
TEST_F(InlineActionLogTest, AFrameFromTheKeptPixelsIsTheFreshLogsFrame) {
    for (int i = 0; i < 12; ++i) {
        actions().log(i % 2 ? ActionCategory::attack : ActionCategory::movement, "Knight moved " + std::to_string(i),
                      withCard(test::namedCard("K")));
    }
    clock.advance(InlineActionLogWidget::kScrollDelayMs + InlineActionLogWidget::kScrollMs + 20);
    // The first render fills what the log keeps; nothing changes before the second, which must
    // match it pixel for pixel.
    const QImage first = test::renderWidget(log);
    const QImage kept = test::renderWidget(log);
    EXPECT_EQ(kept, first);

    // The second panel gets the same ground, size and inputs, so a difference can come only from
    // the kept pixels. It has a delayed scroll of its own, which must finish before the two
    // positions agree.
    InlineActionLogWidget fresh{nullptr, clock};
    onDarkGround(fresh);
    fresh.resize(log.size());
    fresh.setInputs(&actions(), match.ui.get());
    fresh.show();
    clock.advance(InlineActionLogWidget::kScrollDelayMs + InlineActionLogWidget::kScrollMs + 20);
    ASSERT_EQ(fresh.scrollValue(), log.scrollValue());
    EXPECT_EQ(test::renderWidget(fresh), kept);

    log.setScrollValue(0);
    fresh.setScrollValue(0);
    const QImage top = test::renderWidget(log);
    EXPECT_NE(top, kept);
    EXPECT_EQ(top, test::renderWidget(fresh));

    // The clock is not advanced after this entry, so its scroll has not begun and the position is
    // still 0: the picture changes because of the entry, not because of scrolling.
    actions().log(ActionCategory::death, "Knight fell", withCard(test::namedCard("K")));
    EXPECT_NE(test::renderWidget(log), top) << "the count in the header moves";
}

// The person's battle log tells what the other side did to the person's hand, and that the
// person's face-down socket stayed down for want of Flow; the other side's own face-down socket
// leaves no line.
TEST_F(InlineActionLogTest, ThePersonsLogShowsTheOtherSidesDiscardAndTheirOwnSkippedSocket) {
    actions().setViewingPlayer(Player::player1);
    // The resolver reports through the game's log pointer, so that pointer is aimed at the panel's
    // log for this test and cleared afterwards.
    match.game->structuredLog = &actions();
    match.game->player1.hand = {test::namedCard("River Priestess", "unit"), test::namedCard("Lantern Squire", "unit")};
    EffectResolver resolver;
    auto effect = std::make_shared<ActivatableEffect>();
    effect->action = "discard_one_card";
    effect->owner = Player::player2;
    // The link and its effect both belong to player 2, so the discard falls on player 1's hand.
    // The first of the two cards goes, River Priestess, and the message says "You" because player
    // 1 is the viewer.
    ChainLink link;
    link.player = Player::player2;
    link.effect = effect;
    resolver.resolve(link, *match.game);
    // The 2 and 0 return in the details as "Costs 2 Flow, you had 0". The second call passes false
    // for the viewer's own socket and adds nothing, so the log holds two entries: the discard and
    // this one.
    actions().logSocketSkipped("Parry Sigil", 2, 0, true, test::namedCard("Parry Sigil", "zerith_socket"));
    actions().logSocketSkipped("Requiem Bell", 3, 1, false, test::namedCard("Requiem Bell", "zerith_socket"));
    match.game->structuredLog = nullptr;

    ASSERT_EQ(actions().actionCount(), 2u);
    EXPECT_EQ(actions().actionAt(0).message, "You discarded River Priestess");
    EXPECT_EQ(actions().actionAt(1).message, "Parry Sigil did not fire: insufficient Flow");
    EXPECT_EQ(actions().actionAt(1).details, "Costs 2 Flow, you had 0");
    EXPECT_EQ(log.entryCount(), 2u);
    const QImage shot = test::renderWidget(log);
    test::saveShot(shot, "inline_action_log_opponent_effect_and_skipped_socket");
    // Both entries are drawn: light text on the dark ground in the top half of the panel.
    const auto light = [](QColor c) { return c.lightness() > 150; };
    EXPECT_GT(test::countPixels(shot, QRect(0, 0, shot.width(), shot.height() / 2), light), 60);
}

TEST_F(InlineActionLogTest, ALogFilledBeforeItIsShownScrollsToItsEndOnce) {
    for (int i = 0; i < 30; ++i) {
        actions().log(ActionCategory::attack, "Hit " + std::to_string(i));
    }
    InlineActionLogWidget late(nullptr, clock);
    late.resize(220, 200);
    late.show();
    // The first call takes the count to 30 and queues one scroll. The second hands over the same
    // log at the same count and must queue none.
    late.setInputs(&actions(), match.ui.get());
    late.setInputs(&actions(), match.ui.get());
    EXPECT_EQ(late.lastActionCount(), 30u);
    clock.advance(400);
    EXPECT_EQ(late.scrollsStarted(), 1);
    EXPECT_EQ(late.scrollValue(), late.maxScroll());
}

TEST_F(InlineActionLogTest, AScrollThatComesDueAfterRemovalIsSkipped) {
    auto gone = std::make_unique<InlineActionLogWidget>(nullptr, clock);
    gone->resize(220, 200);
    gone->show();
    gone->setInputs(&actions(), match.ui.get());
    actions().log(ActionCategory::death, "Knight fell");
    // The panel is destroyed with a scroll still queued. The entry logged next also shows that the
    // log no longer calls the destroyed panel.
    gone.reset();
    actions().log(ActionCategory::death, "Squire fell");
    clock.advance(400); // nothing to crash into
    EXPECT_EQ(log.entryCount(), 2u);
}

TEST_F(InlineActionLogTest, ADifferentLogMovesTheSubscriptionAndKeepsTheCount) {
    actions().log(ActionCategory::card, "Drew a card");
    GameActionLog other;
    other.log(ActionCategory::flow, "Flow +1");
    other.log(ActionCategory::flow, "Flow +2");
    // Switching rebuilds the rows from the new log, giving 2, while the remembered count stays at
    // the old log's 1. The new log's next change brings it to 3.
    log.setInputs(&other, match.ui.get());
    EXPECT_EQ(log.entryCount(), 2u);
    EXPECT_EQ(log.lastActionCount(), 1u) << "the count is not reset";
    actions().log(ActionCategory::card, "Old log");
    EXPECT_EQ(log.entryCount(), 2u) << "the old log is no longer followed";
    other.log(ActionCategory::flow, "Flow +3");
    EXPECT_EQ(log.entryCount(), 3u);
    EXPECT_EQ(log.lastActionCount(), 3u);
}

TEST_F(InlineActionLogTest, TappingAThumbnailShowsTheCardInTheInfoPanel) {
    const auto ember = test::namedCard("Ember");
    actions().log(ActionCategory::spell, "Cast Ember", withCard(ember));
    // The rectangle is for the first thumbnail of the first entry, in the panel's own coordinates,
    // and is empty if there is none; hence the check before it is used.
    const auto box = log.thumbnailRect(0, 0);
    ASSERT_TRUE(box.has_value());
    // A hand card is selected beforehand so that the test can see the tap clear the selection as
    // well as set the viewed card.
    match.ui->selectedCardIndex = 0;
    QTest::mouseClick(&log, Qt::LeftButton, {}, box->center().toPoint());
    EXPECT_EQ(match.ui->viewingCard, ember);
    EXPECT_EQ(match.ui->viewingCardSource, std::optional<std::string>("Ember"));
    EXPECT_FALSE(match.ui->selectedCardIndex.has_value());
}

} // namespace
} // namespace zd
