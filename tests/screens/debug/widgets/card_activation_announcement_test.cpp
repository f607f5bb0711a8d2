/*
 * Checks the announcement shown while a card is activated: its animation curve, its label, colour
 * and target chip for each kind of card, its completion callback and its painted look. The curve,
 * labels and chip are read straight from the class without showing a widget. The overlay tests run
 * on the manual frame clock, so time moves only when a test advances it, and an advance has to
 * come before the state or picture that depends on it is checked. The painted tests put the
 * overlay over a white host that counts the mouse presses reaching it.
 */
#include "screens/debug/widgets/card_activation_announcement.h"

#include "support/test_cards.h"
#include "widgets/widget_test_support.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace zd {
namespace {

using namespace std::chrono_literals;

// The type is always summon here; a test of another kind overwrites it in the returned value. The
// stats are set before hp, since they are optional and have to exist first.
CardActivationDisplayInfo summonInfo(bool visible, std::optional<Position> target) {
    auto card = test::namedCard("Ashen Sentinel", "unit");
    card->cost = 3;
    card->stats = CardStats{};
    card->stats->hp = 12;
    return CardActivationDisplayInfo{card, CardActivationType::summon, visible, target};
}

TEST(CardActivationTimeline, RisesStandsAndFades) {
    // The expected frame at one moment. A value of -1 marks a part that is not checked in that
    // row, used where the curve is between its known points.
    struct Row {
        double ms;
        double scale;
        double opacity;
        double slide;
    };
    // At the normal 3000 ms: fully opaque from 375 ms, standing until 2437.5 ms.
    const std::vector<Row> rows{
        {0, 0.5, 0, 0.3},    {187.5, -1, 0.5, -1}, {375, -1, 1, -1},       {450, 1.0, 1, 0},     {1500, 1.0, 1, 0},
        {2437.5, 1.0, 1, 0}, {2550, 1.0, -1, 0},   {2718.75, -1, 0.5, -1}, {3000, 0.8, 0, -0.2},
    };
    for (const Row& row : rows) {
        // The curve takes a fraction of the whole display time, not milliseconds: 375 ms is 0.125
        // and 2437.5 ms is 0.8125. The fade fills the remaining 562.5 ms, so 2718.75 ms is its
        // middle and the opacity there is 0.5.
        const auto f = CardActivationAnnouncement::frameAt(row.ms / 3000);
        if (row.scale >= 0) {
            EXPECT_NEAR(f.scale, row.scale, 1e-9) << row.ms;
        }
        if (row.opacity >= 0) {
            EXPECT_NEAR(f.opacity, row.opacity, 1e-9) << row.ms;
        }
        // The slide really goes below zero, to -0.2 at the end, so the cut-off for unchecked rows
        // is -0.5 and not 0 as for the other two.
        if (row.slide >= -0.5) {
            EXPECT_NEAR(f.slide, row.slide, 1e-9) << row.ms;
        }
    }
    // The grow-in overshoots a little before it settles.
    double peak = 0;
    // Samples every 5 ms up to 450 ms, where the scale has settled at 1. The divisor is a double
    // because whole-number division would give 0 for each sample.
    for (int ms = 0; ms <= 450; ms += 5) {
        peak = std::max(peak, CardActivationAnnouncement::frameAt(ms / 3000.0).scale);
    }
    EXPECT_GT(peak, 1.0);
    EXPECT_LT(peak, 1.15);
}

TEST(CardActivationKinds, EachKindHasItsLabelAndColour) {
    const std::vector<std::tuple<CardActivationType, QString, QRgb>> rows{
        {CardActivationType::summon, "SUMMONING", 0xFF4CAF50}, {CardActivationType::spell, "CASTING", 0xFF2196F3},
        {CardActivationType::trap, "TRAP!", 0xFF9C27B0},       {CardActivationType::equipment, "EQUIPPING", 0xFF009688},
        {CardActivationType::socket, "SOCKETING", 0xFFFFC107},
    };
    for (const auto& [type, label, colour] : rows) {
        EXPECT_EQ(CardActivationAnnouncement::typeLabel(type), label);
        EXPECT_EQ(CardActivationAnnouncement::typeColor(type).rgba(), colour) << label.toStdString();
    }
}

// The chip needs all three: a summon, visibility and a target. The numbers appear as stored,
// without adding one, so Position(3, 7) reads "Row 3, Col 7".
TEST(CardActivationChip, OnlyForASummonOntoASeenCell) {
    const auto chip = [](CardActivationType type, bool visible, std::optional<Position> target) {
        CardActivationDisplayInfo info = summonInfo(visible, target);
        info.type = type;
        return CardActivationAnnouncement(info, "Kael", 3000ms, {}).targetChipText();
    };
    EXPECT_EQ(chip(CardActivationType::summon, true, Position(3, 7)), QString("Row 3, Col 7"));
    EXPECT_EQ(chip(CardActivationType::summon, false, std::nullopt), std::nullopt);
    EXPECT_EQ(chip(CardActivationType::summon, true, std::nullopt), std::nullopt);
    for (const auto type : {CardActivationType::spell, CardActivationType::trap, CardActivationType::equipment,
                            CardActivationType::socket}) {
        EXPECT_EQ(chip(type, true, Position(3, 7)), std::nullopt)
            << CardActivationAnnouncement::typeLabel(type).toStdString();
    }
}

class CardActivationOverlayTest : public test::ManualFrames {};

TEST_F(CardActivationOverlayTest, CompletesExactlyOnce) {
    struct Case {
        std::string name;
        std::chrono::milliseconds duration;
        int64_t runMs;
        bool remove;
        bool throws;
        // The number of calls expected after runMs, before the overlay is removed or given more
        // time.
        int expectedBeforeRemoval;
    };
    const std::vector<Case> cases{
        {"runs to its end", 3000ms, 3020, false, false, 1},
        {"a shorter display ends at its own time", 1500ms, 1520, false, false, 1},
        {"not before its end", 1500ms, 1400, false, false, 0},
        {"removed early", 3000ms, 1000, true, false, 0},
        {"removed after its end", 3000ms, 3020, true, false, 1},
        {"a throwing callback", 3000ms, 1000, true, true, 0},
    };
    for (const Case& c : cases) {
        int calls = 0;
        auto overlay =
            std::make_unique<CardActivationAnnouncement>(summonInfo(true, Position(1, 1)), "Kael", c.duration, [&] {
                // Counted before the throw, so a call that fails still counts as the one call.
                ++calls;
                if (c.throws) {
                    throw std::runtime_error("failed");
                }
            });
        // The runs that should finish go 20 ms past the end, so that a frame falls after it.
        clock.advance(c.runMs);
        EXPECT_EQ(calls, c.expectedBeforeRemoval) << c.name;
        if (c.remove) {
            // Removal before the end has to make the call at once, and removal after it must not
            // make a second. In the throwing case the call comes from within the destruction, and
            // an exception leaving a destructor would end the whole test program.
            overlay.reset();
            EXPECT_EQ(calls, 1) << c.name;
        }
        // The extra 3000 ms carries the 1400 ms case past its end and would bring out a repeated
        // call in the others. The expected total comes to 1 in each case.
        clock.advance(3000);
        EXPECT_EQ(calls, c.remove ? 1 : std::max(1, c.expectedBeforeRemoval)) << c.name;
    }
}

// A background that counts the presses that reach it.
class PressCounter : public QWidget {
public:
    int presses = 0;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::white);
    }
    void mousePressEvent(QMouseEvent* event) override {
        ++presses;
        event->accept();
    }
};

TEST_F(CardActivationOverlayTest, DimsTheScreenAndHoldsThePointer) {
    PressCounter host;
    host.resize(900, 700);
    // The host owns the overlay as its child and deletes it, so the raw pointer is never deleted
    // here.
    auto* overlay = new CardActivationAnnouncement(summonInfo(true, Position(3, 7)), "Kael", 3000ms, {}, false, &host);
    overlay->setGeometry(host.rect());
    host.show();
    // At 1000 ms the card stands still, between 450 and 2437.5 ms, at full scale and with no
    // slide. Only then does the resting rectangle match what is painted, which the pixel probes
    // below depend on.
    clock.advance(1000);
    QCoreApplication::processEvents();
    const QImage image = test::renderWidget(host);
    test::saveShot(image, "card_activation_1s");

    // White under black at 54 %: about 117 in every channel.
    const QColor corner = image.pixelColor(5, 5);
    EXPECT_NEAR(corner.red(), 117, 3);
    EXPECT_NEAR(corner.blue(), 117, 3);
    const QRectF card = overlay->restingCardRect();
    EXPECT_LE(card.width(), CardActivationAnnouncement::kMaxCardWidth);
    // Two pixels inside the left edge, halfway down, lies on the border, which takes the summon
    // green 4CAF50: red 76, green 175. Twelve pixels in from the corner is already the dark fill.
    const QColor border = image.pixelColor(static_cast<int>(card.left() + 2), static_cast<int>(card.center().y()));
    EXPECT_GT(border.green(), 150);
    EXPECT_LT(border.red(), 110);
    const QColor fill = image.pixelColor(static_cast<int>(card.left() + 12), static_cast<int>(card.top() + 12));
    EXPECT_LT(fill.red(), 60);

    // Qt passes a press that a child ignores on to its parent, so a count of 0 means the overlay
    // kept it.
    QTest::mouseClick(overlay, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(host.presses, 0);
}

TEST_F(CardActivationOverlayTest, AHiddenTrapShowsTheCardBack) {
    PressCounter host;
    host.resize(900, 700);
    // The card is null, so the overlay has to be painted without reading one.
    CardActivationDisplayInfo info{nullptr, CardActivationType::trap, false, std::nullopt};
    auto* overlay = new CardActivationAnnouncement(info, "Vela", 3000ms, {}, true, &host);
    overlay->setGeometry(host.rect());
    host.show();
    clock.advance(1000);
    QCoreApplication::processEvents();
    const QImage image = test::renderWidget(host);
    test::saveShot(image, "card_activation_hidden_trap");
    const QRectF card = overlay->restingCardRect();
    const QColor border = image.pixelColor(static_cast<int>(card.left() + 2), static_cast<int>(card.center().y()));
    // The trap colour 9C27B0 has red 156, green 39 and blue 176; the limits leave room for
    // blending.
    EXPECT_GT(border.red(), 120);
    EXPECT_GT(border.blue(), 140);
    EXPECT_LT(border.green(), 80);
    // The back fills the preview's middle: not the navy of the card around it.
    const QColor back = image.pixelColor(static_cast<int>(card.center().x()), static_cast<int>(card.bottom() - 130));
    // rgb() drops the alpha on both sides, so only the colours themselves are compared.
    EXPECT_NE(back.rgb(), QColor::fromRgba(CardActivationAnnouncement::kCardFill).rgb());
}

} // namespace
} // namespace zd
