#pragma once

#include <QCoroTask>
#include <QRgb>
#include <QString>
#include <QWidget>

#include <string>
#include <vector>

class QPushButton;
class QVBoxLayout;

namespace zd {

// A question with a title, a text and a row of buttons, shown in the navigator's dialog layer
// over the page and awaited (never a nested event loop). Each button closes the dialog with its
// own result value; a dismissed dialog (a click beside it, Escape) gives the result of its
// cancel button. The texts are plain text: deck and card names are shown as typed.
class ConfirmDialog : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 420;

    struct Button {
        enum class Style {
            text,   // a flat button, its label in the colour (grey-white when the colour is 0)
            filled, // a raised button filled in the colour, its label white
        };
        QString label;
        std::string result;
        Style style = Style::text;
        QRgb color = 0;
    };

    struct Spec {
        QString title;
        QString text;
        // Left to right.
        std::vector<Button> buttons;
        // The button whose result a dismissal gives; it also holds the focus, so Enter never
        // picks a riskier answer by accident.
        size_t cancelIndex = 0;
        // The title's colour; 0 is white.
        QRgb titleColor = 0;
        // Whether a click beside the dialog or Escape dismisses it; a dialog that must be answered
        // by one of its buttons clears it.
        bool barrierDismissible = true;
    };

    explicit ConfirmDialog(Spec spec, QWidget* parent = nullptr);

    // Shows the dialog over the pages of context's navigator and answers the result of the button
    // pressed, or the cancel button's result when the dialog is dismissed or there is no
    // navigator to show it in.
    static QCoro::Task<std::string> ask(QWidget* context, Spec spec);

    // The look the navigator's other dialogs share with this one: the card behind them, their
    // 36-px pill buttons (a flat one in its text colour, a filled one with its hover fill and side
    // padding) and the row that holds them at the right under the content.
    static void paintCard(QWidget* dialog);
    static QString flatButtonCss(const QColor& text);
    static QString filledButtonCss(const QColor& fill, const QColor& hover, int padding);
    static QPushButton* pillButton(const QString& label, const QString& css, QWidget* parent);
    static void addButtonRow(QVBoxLayout* column, const std::vector<QPushButton*>& buttons);

    const Spec& spec() const { return m_spec; }
    const std::vector<QPushButton*>& buttons() const { return m_buttons; }
    // The button with that label, or nullptr.
    QPushButton* button(const QString& label) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void answer(const std::string& result);

    Spec m_spec;
    std::vector<QPushButton*> m_buttons;
};

} // namespace zd
