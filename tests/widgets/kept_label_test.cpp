#include "widgets/kept_label.h"

#include "widgets/widget_test_support.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPixmap>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace zd {
namespace {

// A label on a ground with a gradient whose top colour can change: a KeptLabel, or a plain QLabel
// set up alike to give the pixels a fresh paint makes.
class LabelGround : public QWidget {
public:
    explicit LabelGround(bool kept) {
        resize(180, 64);
        label = kept ? new KeptLabel(this) : new QLabel(this);
        label->setGeometry(12, 14, 130, 30);
        label->setText(QStringLiteral("100 cards"));
        QFont font;
        font.setPixelSize(14);
        label->setFont(font);
        // The disabled text keeps the style's own colour.
        QPalette palette = label->palette();
        palette.setColor(QPalette::Active, QPalette::WindowText, QColor(240, 200, 80));
        palette.setColor(QPalette::Inactive, QPalette::WindowText, QColor(240, 200, 80));
        label->setPalette(palette);
    }
    QColor top{30, 90, 20};
    QLabel* label = nullptr;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        QLinearGradient wash(0, 0, 0, height());
        wash.setColorAt(0, top);
        wash.setColorAt(1, QColor(10, 10, 40));
        painter.fillRect(rect(), wash);
    }
};

struct LabelTwins {
    LabelGround kept{true};
    LabelGround plain{false};

    const KeptLabel& keptLabel() const { return static_cast<const KeptLabel&>(*kept.label); }
    void change(const std::function<void(QLabel&, LabelGround&)>& step) {
        step(*kept.label, kept);
        step(*plain.label, plain);
    }
    // Both drawn; the kept one must show what the plain one paints.
    QImage drawn() {
        const QImage image = test::renderWidget(kept);
        EXPECT_EQ(image, test::renderWidget(plain)) << "the kept label's pixels are a fresh paint's";
        return image;
    }
};

TEST(KeptLabel, AnUnchangedLabelOverTheSameGroundCopiesItsFreshPixelsBack) {
    LabelTwins twins;
    const QImage first = twins.drawn();
    EXPECT_EQ(twins.keptLabel().replays(), 0);
    const QImage again = twins.drawn();
    EXPECT_EQ(twins.keptLabel().replays(), 1);
    EXPECT_EQ(again, first);
    test::saveShot(again, "kept_label_replay");
}

using LabelChange = std::function<void(QLabel&, LabelGround&)>;

// Everything the label's paint and its size hints read.
std::vector<std::pair<std::string, LabelChange>> labelChanges() {
    const auto pixmap = [] {
        QPixmap picture(12, 12);
        picture.fill(QColor(20, 200, 220));
        return picture;
    }();
    std::vector<std::pair<std::string, LabelChange>> changes{
        {"text", [](QLabel& label, LabelGround&) { label.setText(QStringLiteral("101 cards")); }},
        {"text colour",
         [](QLabel& label, LabelGround&) {
             QPalette palette = label.palette();
             palette.setColor(QPalette::WindowText, QColor(220, 60, 60));
             label.setPalette(palette);
         }},
        {"font",
         [](QLabel& label, LabelGround&) {
             QFont font = label.font();
             font.setBold(true);
             label.setFont(font);
         }},
        {"alignment", [](QLabel& label, LabelGround&) { label.setAlignment(Qt::AlignRight | Qt::AlignVCenter); }},
        {"size", [](QLabel& label, LabelGround&) { label.resize(110, 26); }},
        {"margin", [](QLabel& label, LabelGround&) { label.setMargin(3); }},
        {"indent", [](QLabel& label, LabelGround&) { label.setIndent(9); }},
        {"enabled", [](QLabel& label, LabelGround&) { label.setEnabled(false); }},
        {"style sheet", [](QLabel& label, LabelGround&) { label.setStyleSheet(QStringLiteral("color: #64B5F6;")); }},
        {"frame", [](QLabel& label, LabelGround&) { label.setFrameStyle(QFrame::Box | QFrame::Plain); }},
        {"picture", [pixmap](QLabel& label, LabelGround&) { label.setPixmap(pixmap); }},
        {"ground", [](QLabel&, LabelGround& ground) { ground.top = QColor(200, 20, 20); }},
        {"parent's style sheet",
         [](QLabel&, LabelGround& ground) { ground.setStyleSheet(QStringLiteral("QLabel { color: #81C784; }")); }},
    };
    return changes;
}

// Each change paints the label anew, and the next paint after it copies the new frame.
TEST(KeptLabel, EachChangeOfWhatItShowsOrWhatLiesUnderItPaintsAgain) {
    for (const auto& [name, step] : labelChanges()) {
        SCOPED_TRACE(name);
        LabelTwins twins;
        const QImage before = twins.drawn();
        twins.drawn();
        ASSERT_EQ(twins.keptLabel().replays(), 1);
        twins.change(step);
        EXPECT_NE(twins.drawn(), before) << "the change shows";
        EXPECT_EQ(twins.keptLabel().replays(), 1) << "painted anew";
        twins.drawn();
        EXPECT_EQ(twins.keptLabel().replays(), 2) << "the new frame is kept";
    }
}

// The size hints a layout asks for are QLabel's own for the label as it is, however its texts, looks
// and style sheets (its own or a parent's) come and go.
TEST(KeptLabel, ItsSizeHintsAreTheLabelsOwnThroughEveryChange) {
    auto changes = labelChanges();
    changes.emplace_back("wider text", [](QLabel& label, LabelGround&) {
        label.setText(QStringLiteral("100 / 60-100 cards"));
    });
    changes.emplace_back("own style sheet with padding", [](QLabel& label, LabelGround&) {
        label.setStyleSheet(QStringLiteral("QLabel { background: #388E3C; border-radius: 12px; padding: 4px 12px; }"));
    });
    changes.emplace_back("parent's style sheet with a font and padding", [](QLabel&, LabelGround& ground) {
        ground.setStyleSheet(QStringLiteral("QLabel { font-size: 22px; padding: 6px; }"));
    });
    changes.emplace_back("word wrap", [](QLabel& label, LabelGround&) {
        label.setWordWrap(true);
        label.setText(QStringLiteral("Deck cannot exceed 100 cards (currently 101)"));
    });
    changes.emplace_back("size policy", [](QLabel& label, LabelGround&) {
        label.setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    });
    const auto expectSame = [](LabelTwins& twins) {
        EXPECT_EQ(twins.kept.label->sizeHint(), twins.plain.label->sizeHint());
        EXPECT_EQ(twins.kept.label->minimumSizeHint(), twins.plain.label->minimumSizeHint());
    };
    for (const auto& [name, step] : changes) {
        SCOPED_TRACE(name);
        LabelTwins twins;
        twins.kept.label->setTextFormat(Qt::PlainText);
        twins.plain.label->setTextFormat(Qt::PlainText);
        expectSame(twins);
        twins.change(step);
        expectSame(twins);
        // Back and forth between two texts, the second time from the kept hints.
        for (const QString& text :
             {QStringLiteral("101 cards"), QStringLiteral("100 cards"), QStringLiteral("101 cards")}) {
            twins.change([&text](QLabel& label, LabelGround&) { label.setText(text); });
            expectSame(twins);
        }
    }
}

// The selection of a selectable label is no input of the key: such a label always paints.
TEST(KeptLabel, ASelectableLabelAlwaysPaints) {
    LabelTwins twins;
    twins.change([](QLabel& label, LabelGround&) { label.setTextInteractionFlags(Qt::TextSelectableByMouse); });
    twins.drawn();
    twins.change([](QLabel& label, LabelGround&) { label.setSelection(0, 3); });
    twins.drawn();
    EXPECT_EQ(twins.keptLabel().replays(), 0);
}

} // namespace
} // namespace zd
