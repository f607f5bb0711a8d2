#include "screens/story/widgets/question_overlay.h"

#include "screens/story/widgets/stage_test_assets.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace zd {
namespace {

// The scene behind the overlay: records every key and click that reaches it.
class QuestionStage : public QWidget {
public:
    QuestionStage() { resize(900, 600); }
    std::vector<int> keys;
    int clicks = 0;

protected:
    void keyPressEvent(QKeyEvent* event) override { keys.push_back(event->key()); }
    void mousePressEvent(QMouseEvent*) override { ++clicks; }
};

StoryBeat textQuestion(std::optional<std::string> hint = std::nullopt) {
    StoryBeat beat;
    beat.type = BeatType::question;
    beat.text = "What is your name, {title}?";
    beat.questionKind = "text";
    beat.questionVariable = "player_name";
    beat.questionHint = std::move(hint);
    return beat;
}

StoryBeat choiceQuestion(std::optional<std::vector<QuestionOption>> options) {
    StoryBeat beat;
    beat.type = BeatType::question;
    beat.text = "Which road, {title}?";
    beat.questionKind = "choice";
    beat.questionOptions = std::move(options);
    return beat;
}

class QuestionOverlayTest : public ::testing::Test {
protected:
    QuestionOverlay* show(StoryBeat beat) {
        overlay = new QuestionOverlay(
            std::move(beat), Json{{"title", "traveller"}},
            [this](const std::string& answer) { answers.push_back(answer); }, &stage);
        overlay->setGeometry(stage.rect());
        stage.show();
        overlay->show();
        QApplication::setActiveWindow(&stage);
        return overlay;
    }

    QuestionStage stage;
    QuestionOverlay* overlay = nullptr;
    std::vector<std::string> answers;
};

TEST_F(QuestionOverlayTest, ATextAnswerIsTrimmedAndABlankOneDoesNothing) {
    show(textQuestion());
    ASSERT_FALSE(overlay->isChoice());
    ASSERT_NE(overlay->field(), nullptr);
    QLineEdit* field = overlay->field();

    // Only blanks: nothing on Return, nothing on Confirm, and the field keeps them.
    QTest::keyClicks(field, "    ");
    QTest::keyClick(field, Qt::Key_Return);
    QTest::mouseClick(overlay->confirmButton(), Qt::LeftButton);
    EXPECT_TRUE(answers.empty());
    EXPECT_EQ(field->text(), "    ");
    // Tabs and other white space count as blanks too.
    field->setText(QStringLiteral(" \t\u00A0 "));
    QTest::keyClick(field, Qt::Key_Return);
    QTest::mouseClick(overlay->confirmButton(), Qt::LeftButton);
    EXPECT_TRUE(answers.empty());

    field->clear();
    QTest::keyClicks(field, "  Ann  ");
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_EQ(answers, std::vector<std::string>{"Ann"});
    // The field is not cleared; submitting again answers again (the controller takes the first).
    EXPECT_EQ(field->text(), "  Ann  ");
    QTest::keyClick(field, Qt::Key_Enter);
    QTest::mouseClick(overlay->confirmButton(), Qt::LeftButton);
    EXPECT_EQ(answers, (std::vector<std::string>{"Ann", "Ann", "Ann"}));
}

TEST_F(QuestionOverlayTest, TheQuestionIsSubstitutedAndTheHintDefaults) {
    show(textQuestion());
    ASSERT_NE(overlay->questionLabel(), nullptr);
    EXPECT_EQ(overlay->questionLabel()->text(), "What is your name, traveller?");
    EXPECT_EQ(overlay->field()->placeholderText(), "Enter your answer");
    EXPECT_EQ(overlay->confirmButton()->text(), "Confirm");
    delete overlay;

    show(textQuestion(std::string("Your true name")));
    EXPECT_EQ(overlay->field()->placeholderText(), "Your true name");
    delete overlay;

    // An empty question shows no text at all.
    StoryBeat bare = textQuestion();
    bare.text.reset();
    show(bare);
    EXPECT_EQ(overlay->questionLabel(), nullptr);
    // Any kind but "choice", or none, asks for text.
    delete overlay;
    StoryBeat kindless = textQuestion();
    kindless.questionKind.reset();
    show(kindless);
    EXPECT_FALSE(overlay->isChoice());
    EXPECT_NE(overlay->field(), nullptr);
}

TEST_F(QuestionOverlayTest, AChoiceHandsBackTheOptionsValueAndLabelsStayAsWritten) {
    show(choiceQuestion(std::vector<QuestionOption>{
        QuestionOption{"North, {title}", "north"},
        QuestionOption::fromJson(Json{{"label", "South"}}),
    }));
    ASSERT_TRUE(overlay->isChoice());
    EXPECT_EQ(overlay->field(), nullptr);
    EXPECT_EQ(overlay->questionLabel()->text(), "Which road, traveller?");
    const auto& buttons = overlay->optionButtons();
    ASSERT_EQ(buttons.size(), 2u);
    EXPECT_EQ(buttons[0]->text(), "North, {title}");
    EXPECT_EQ(buttons[1]->text(), "South");
    // Each button as wide as the other, filling the panel.
    EXPECT_EQ(buttons[0]->width(), buttons[1]->width());
    EXPECT_GT(buttons[0]->width(), overlay->panel()->width() - 60);
    QTest::mouseClick(buttons[0], Qt::LeftButton);
    QTest::mouseClick(buttons[1], Qt::LeftButton);
    // The value, not the label; an option given only a label answers with it.
    EXPECT_EQ(answers, (std::vector<std::string>{"north", "South"}));
}

TEST_F(QuestionOverlayTest, AChoiceWithoutOptionsOffersOneButtonThatAnswersNothing) {
    for (auto options : {std::optional<std::vector<QuestionOption>>{}, std::optional(std::vector<QuestionOption>{})}) {
        answers.clear();
        show(choiceQuestion(options));
        ASSERT_EQ(overlay->optionButtons().size(), 1u);
        EXPECT_EQ(overlay->optionButtons()[0]->text(), "Continue");
        QTest::mouseClick(overlay->optionButtons()[0], Qt::LeftButton);
        EXPECT_EQ(answers, std::vector<std::string>{""});
        delete overlay;
    }
}

TEST_F(QuestionOverlayTest, ClicksOutsideThePanelAndKeysInTheFieldReachNothingBehind) {
    show(textQuestion());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&stage));
    test::clickStageAt(stage, QPoint(10, 10));
    test::clickStageAt(stage, QPoint(890, 590));
    EXPECT_EQ(stage.clicks, 0);
    EXPECT_TRUE(answers.empty());

    QTest::keyClicks(overlay->field(), "Ann ");
    for (Qt::Key key : {Qt::Key_Space, Qt::Key_Escape, Qt::Key_Return, Qt::Key_Up, Qt::Key_F5}) {
        QTest::keyClick(overlay->field(), key);
    }
    EXPECT_TRUE(stage.keys.empty());
    // And the panel itself lets nothing through either.
    QTest::keyClick(overlay->panel(), Qt::Key_Space);
    QTest::mouseClick(overlay->panel(), Qt::LeftButton, {}, QPoint(3, 3));
    EXPECT_TRUE(stage.keys.empty());
    EXPECT_EQ(stage.clicks, 0);
}

TEST_F(QuestionOverlayTest, TheFieldTakesTheFocusWhenShownAndAgainAfterTheFirstFrame) {
    auto* elsewhere = new QPushButton("elsewhere", &stage);
    stage.show();
    QApplication::setActiveWindow(&stage);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&stage));
    elsewhere->setFocus();
    ASSERT_TRUE(elsewhere->hasFocus());

    overlay = new QuestionOverlay(
        textQuestion(), Json::object(), [](const std::string&) {}, &stage);
    overlay->setGeometry(stage.rect());
    overlay->show();
    EXPECT_TRUE(overlay->field()->hasFocus());
    // The host moves the focus while it lays the scene out, before the first frame: after that
    // frame the field takes it back.
    elsewhere->setFocus();
    ASSERT_FALSE(overlay->field()->hasFocus());
    QTest::qWait(30);
    EXPECT_TRUE(overlay->field()->hasFocus());
    // Only once: later frames leave the focus where it is.
    elsewhere->setFocus();
    overlay->repaint();
    QTest::qWait(30);
    EXPECT_FALSE(overlay->field()->hasFocus());

    // A choice question has no field to focus.
    delete overlay;
    overlay = new QuestionOverlay(
        choiceQuestion(std::nullopt), Json::object(), [](const std::string&) {}, &stage);
    overlay->setGeometry(stage.rect());
    overlay->show();
    elsewhere->setFocus();
    QTest::qWait(30);
    EXPECT_TRUE(elsewhere->hasFocus());
}

TEST_F(QuestionOverlayTest, RendersTheTextPanelWithItsAmberBorder) {
    show(textQuestion());
    QTest::keyClicks(overlay->field(), "Ann");
    QImage image(stage.size(), QImage::Format_RGB32);
    // A bright scene behind, so the cover's dimming shows.
    image.fill(QColor(0xE0, 0xE0, 0xE0));
    {
        QPainter painter(&image);
        overlay->render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
    }
    test::saveStagePng(image, "question_text.png");
    const QRect panel = overlay->panel()->geometry();
    EXPECT_EQ(panel.width(), QuestionOverlay::kPanelMaxWidth);
    EXPECT_NEAR(panel.center().x(), stage.width() / 2, 1);
    // Outside the panel: the scene darkened to 30 %.
    EXPECT_TRUE(test::stageNear(image.pixelColor(5, 5), 0xFF434343, 3)) << image.pixelColor(5, 5).name().toStdString();
    // The panel's border: amber at the middle of its left and top edges.
    EXPECT_TRUE(test::stageNear(image.pixelColor(panel.left() + 1, panel.center().y()), QuestionOverlay::kAmber, 40));
    EXPECT_TRUE(test::stageNear(image.pixelColor(panel.center().x(), panel.top() + 1), QuestionOverlay::kAmber, 40));
    // Inside, near black.
    EXPECT_LT(test::stageBrightness(image.pixelColor(panel.left() + 12, panel.top() + 12)), 3 * 0x30);
    // The Confirm button filled in amber.
    const QRect confirm(overlay->confirmButton()->mapTo(overlay, QPoint(0, 0)), overlay->confirmButton()->size());
    EXPECT_TRUE(
        test::stageNear(image.pixelColor(confirm.left() + 4, confirm.center().y()), QuestionOverlay::kAmber, 30));
}

} // namespace
} // namespace zd
