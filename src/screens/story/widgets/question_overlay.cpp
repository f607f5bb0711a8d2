/*
 * Lays a dark veil over its area with a question panel in the middle, holding either a column of
 * answer buttons or a text field with a confirm button. The constructor picks the form from the
 * beat and builds it once; afterwards only the panel's place changes, on resize and on show. Both
 * forms end in the same submit step, which hands the answer to the callback given at construction.
 * The overlay does not close itself, and it accepts the key, mouse and wheel events that reach it.
 */
#include "screens/story/widgets/question_overlay.h"

#include "game/story/story_variables.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <nlohmann/json.hpp>

#include <algorithm>

namespace zd {

namespace {

constexpr int kQuestionPanelPadding = 24;
constexpr int kQuestionPanelMargin = 24;
constexpr double kQuestionPanelRadius = 16.0;

// The panel behind the question: black at 90 % with a 2 px amber border.
class QuestionPanel : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The 2 px pen is centred on the path, so the box is drawn 1 px inside the widget, or half
        // of the border would be cut off.
        const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
        painter.setPen(QPen(QColor::fromRgba(QuestionOverlay::kAmber), 2));
        painter.setBrush(QColor::fromRgbF(0, 0, 0, 0.9));
        painter.drawRoundedRect(box, kQuestionPanelRadius - 1, kQuestionPanelRadius - 1);
    }
};

QString questionCss(QRgb color) { return QColor::fromRgba(color).name(QColor::HexRgb); }

std::string questionTrimmed(const std::string& text) {
    // Blanks as QString::trimmed knows them (spaces, tabs, line breaks and the other white space
    // of Unicode).
    return QString::fromStdString(text).trimmed().toStdString();
}

} // namespace

// The variables are read only while the texts are built and are not kept, so a later change to
// them does not alter the question on show.
QuestionOverlay::QuestionOverlay(StoryBeat beat, const Json& variables, SubmitCallback onSubmit, QWidget* parent)
    : QWidget(parent), m_beat(std::move(beat)), m_onSubmit(std::move(onSubmit)) {
    // Any other kind, or none at all, gives the text field.
    m_isChoice = m_beat.questionKind && *m_beat.questionKind == "choice";
    setFocusPolicy(Qt::StrongFocus);

    m_panel = new QuestionPanel(this);
    auto* column = new QVBoxLayout(m_panel);
    column->setContentsMargins(kQuestionPanelPadding, kQuestionPanelPadding, kQuestionPanelPadding,
                               kQuestionPanelPadding);
    column->setSpacing(12);

    // Variables are filled in before the test for empty text, so a question that comes out empty
    // gets no label, though the space below stays.
    const std::string question = substituteVars(m_beat.text.value_or(""), variables);
    if (!question.empty()) {
        m_question = new QLabel(QString::fromStdString(question), m_panel);
        // Without this the label might take markup-like characters in the text or in a variable's
        // value for rich text.
        m_question->setTextFormat(Qt::PlainText);
        m_question->setWordWrap(true);
        m_question->setAlignment(Qt::AlignCenter);
        m_question->setStyleSheet(QStringLiteral("color: white; font-size: 18px; background: transparent;"));
        column->addWidget(m_question);
    }
    column->addSpacing(20);

    const QString amber = questionCss(kAmber);
    if (m_isChoice) {
        // A copy, so the button added below for an empty list does not change the beat.
        std::vector<QuestionOption> options = m_beat.questionOptions.value_or(std::vector<QuestionOption>{});
        // A choice question without options still lets the story go on: one button that answers
        // nothing, as a fast-forward would.
        if (options.empty()) {
            options.push_back(QuestionOption{"Continue", ""});
        }
        for (const QuestionOption& option : options) {
            auto* button = new QPushButton(QString::fromStdString(option.label), m_panel);
            button->setCursor(Qt::PointingHandCursor);
            button->setStyleSheet(
                QStringLiteral("QPushButton { color: white; background: transparent; border: 2px solid %1;"
                               " border-radius: 8px; padding: 12px 16px; font-size: 16px; }"
                               "QPushButton:hover, QPushButton:focus { background: rgba(255, 160, 0, 40); }"
                               "QPushButton:pressed { background: rgba(255, 160, 0, 80); }")
                    .arg(amber));
            // The button keeps its own copy, because the list of options is local and gone by the
            // time of a click. The value goes straight to submit(), so an empty one is a valid
            // answer here, unlike in the text field.
            const std::string value = option.value;
            connect(button, &QPushButton::clicked, this, [this, value] { submit(value); });
            column->addWidget(button);
            m_options.push_back(button);
        }
    } else {
        // Created only in this form; the code that submits or sets the focus tests the pointer
        // first.
        m_field = new QLineEdit(m_panel);
        m_field->setPlaceholderText(QString::fromStdString(m_beat.questionHint.value_or("Enter your answer")));
        // A screen reader (and a person who cannot see the grey hint) hears what the field asks for.
        m_field->setAccessibleName(m_field->placeholderText());
        // The focused border is 1 px thicker and the padding 1 px smaller, so the text does not
        // jump: 1 + 11 = 2 + 10 from top to bottom and 1 + 13 = 2 + 12 at the sides.
        m_field->setStyleSheet(QStringLiteral("QLineEdit { color: white; background: rgba(255, 255, 255, 12);"
                                              " border: 1px solid %1; border-radius: 8px; padding: 11px 13px;"
                                              " font-size: 16px; }"
                                              "QLineEdit:focus { border: 2px solid %2; padding: 10px 12px; }")
                                   .arg(amber, questionCss(kFocusAmber)));
        QPalette palette = m_field->palette();
        // White at 110 of 255, about 43 %, keeps the hint paler than typed text.
        palette.setColor(QPalette::PlaceholderText, QColor(255, 255, 255, 110));
        m_field->setPalette(palette);
        // Enter and the Confirm button share one slot, so the same trimming and the same refusal
        // of blank text hold for both.
        connect(m_field, &QLineEdit::returnPressed, this, &QuestionOverlay::submitText);
        column->addWidget(m_field);

        m_confirm = new QPushButton(QStringLiteral("Confirm"), m_panel);
        m_confirm->setCursor(Qt::PointingHandCursor);
        m_confirm->setStyleSheet(
            QStringLiteral("QPushButton { color: black; background: %1; border: none; border-radius: 8px;"
                           " padding: 10px 22px; font-size: 15px; font-weight: 600; }"
                           "QPushButton:hover, QPushButton:focus { background: %2; }")
                .arg(amber, questionCss(kFocusAmber)));
        connect(m_confirm, &QPushButton::clicked, this, &QuestionOverlay::submitText);
        auto* row = new QHBoxLayout;
        row->addStretch(1);
        row->addWidget(m_confirm);
        column->addLayout(row);
    }
    placePanel();
}

// Sends the text without the blanks around it, so "  Eris " answers "Eris". Text of blanks alone
// is not sent, and the question stays open.
void QuestionOverlay::submitText() {
    if (!m_field) {
        return;
    }
    const std::string answer = questionTrimmed(m_field->text().toStdString());
    if (answer.empty()) {
        return;
    }
    // The field keeps its text: the host removes the overlay once it has the answer.
    submit(answer);
}

// The callback is the last step here and in submitText(), so neither touches the overlay once the
// host has the answer.
void QuestionOverlay::submit(const std::string& answer) {
    if (m_onSubmit) {
        m_onSubmit(answer);
    }
}

// Keeps a margin of 24 at each side: an overlay 300 wide leaves at most 252 for the panel, and one
// narrower than 48 leaves 0. The layout must already be filled, since the height is taken from it.
void QuestionOverlay::placePanel() {
    const int width = std::max(0, std::min(kPanelMaxWidth, this->width() - 2 * kQuestionPanelMargin));
    // The question wraps, so the height has to be asked for the chosen width; the plain size hint
    // would not know how many lines that width needs.
    const int height = m_panel->layout()->hasHeightForWidth() ? m_panel->layout()->totalHeightForWidth(width)
                                                              : m_panel->layout()->totalSizeHint().height();
    // A panel taller than the overlay starts at 0 and runs over at the bottom, so the question's
    // first lines stay in view: 500 in 400 would otherwise start at -50.
    m_panel->setGeometry((this->width() - width) / 2, std::max(0, (this->height() - height) / 2), width, height);
}

void QuestionOverlay::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placePanel();
}

void QuestionOverlay::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Placed again because the sizes the layout reports can change once the widgets are styled for
    // showing.
    placePanel();
    if (m_field) {
        m_field->setFocus(Qt::OtherFocusReason);
    }
}

void QuestionOverlay::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor::fromRgbF(0, 0, 0, 0.7));
    // The flag limits this to the first paint; later paints must not pull the focus back to the
    // field.
    if (!m_painted) {
        m_painted = true;
        // Once more after the first frame, so the player can type at once even when the host
        // moved the focus while it laid the scene out.
        QTimer::singleShot(0, this, [this] {
            if (!m_isChoice && m_field) {
                m_field->setFocus(Qt::OtherFocusReason);
            }
        });
    }
}

// Nothing typed or clicked here goes on to the scene behind.
void QuestionOverlay::keyPressEvent(QKeyEvent* event) { event->accept(); }
// Keys the field or a button ignores come up to this widget from Qt; accepting them ends their way
// here.
void QuestionOverlay::keyReleaseEvent(QKeyEvent* event) { event->accept(); }
void QuestionOverlay::mousePressEvent(QMouseEvent* event) { event->accept(); }
void QuestionOverlay::mouseReleaseEvent(QMouseEvent* event) { event->accept(); }
void QuestionOverlay::mouseDoubleClickEvent(QMouseEvent* event) { event->accept(); }
// The same goes for the wheel: left unaccepted, it would be passed on to the parent.
void QuestionOverlay::wheelEvent(QWheelEvent* event) { event->accept(); }

} // namespace zd
