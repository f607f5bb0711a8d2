#pragma once

#include "game/story/story_beat.h"
#include "models/json_value.h"

#include <QRgb>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;

namespace zd {

// Asks the question of a question beat over the whole scene and hands the answer to onSubmit: the
// chosen option's value, or the typed line with the blanks at both ends trimmed. A blank answer
// does nothing. The cover beneath the panel takes every click, and keys typed into the field stay
// in the overlay, so nothing behind it reacts while it is shown. The overlay stores nothing: the
// host passes the answer on and removes it.
class QuestionOverlay : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPanelMaxWidth = 520;
    static constexpr QRgb kAmber = 0xFFFFA000;
    static constexpr QRgb kFocusAmber = 0xFFFFCA28;

    using SubmitCallback = std::function<void(const std::string& answer)>;

    QuestionOverlay(StoryBeat beat, const Json& variables, SubmitCallback onSubmit, QWidget* parent = nullptr);

    // A choice question: the beat's kind is "choice"; any other kind, or none, asks for text.
    bool isChoice() const { return m_isChoice; }
    const StoryBeat& beat() const { return m_beat; }

    QWidget* panel() const { return m_panel; }
    // The question as shown (its variables put in); null when the question is empty.
    QLabel* questionLabel() const { return m_question; }
    // A choice question's buttons, in the options' order (one "Continue" when it has none).
    const std::vector<QPushButton*>& optionButtons() const { return m_options; }
    // A text question's field and button; null for a choice question.
    QLineEdit* field() const { return m_field; }
    QPushButton* confirmButton() const { return m_confirm; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void submitText();
    void submit(const std::string& answer);
    void placePanel();

    StoryBeat m_beat;
    SubmitCallback m_onSubmit;
    bool m_isChoice = false;
    bool m_painted = false;
    QWidget* m_panel = nullptr;
    QLabel* m_question = nullptr;
    std::vector<QPushButton*> m_options;
    QLineEdit* m_field = nullptr;
    QPushButton* m_confirm = nullptr;
};

} // namespace zd
