#pragma once

#include <QCoroTask>
#include <QWidget>

#include <optional>
#include <string>

class QLineEdit;
class QPushButton;

namespace zd {

// "Save Deck": a name field filled with the deck's name and focused, a note that a deck of the
// same name is overwritten, "Cancel" and "Save". Save (or Enter in the field) answers the name
// without its surrounding white space, and does nothing while that is empty; Cancel, Escape or a
// click beside the dialog answer nothing.
class SaveDeckDialog : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 420;

    explicit SaveDeckDialog(const QString& initialName, QWidget* parent = nullptr);

    // Shows the dialog over context's pages and answers the name, or nothing.
    static QCoro::Task<std::optional<std::string>> ask(QWidget* context, const std::string& initialName);

    QLineEdit* nameField() const { return m_field; }
    QPushButton* saveButton() const { return m_save; }
    QPushButton* cancelButton() const { return m_cancel; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void save();
    void cancel();

    QLineEdit* m_field = nullptr;
    QPushButton* m_save = nullptr;
    QPushButton* m_cancel = nullptr;
};

} // namespace zd
