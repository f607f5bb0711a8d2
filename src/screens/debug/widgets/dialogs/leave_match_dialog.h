#pragma once

#include "platform/async.h"

#include <QWidget>

class QLabel;
class QPushButton;

namespace zd {

// The question before a running match is dropped: "Leave this match?" with "Leave" and "Stay".
// Escape, a click beside the dialog and "Stay" all keep the match; only "Leave" lets it go.
class LeaveMatchDialog : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 380;

    static constexpr const char* kDefaultText = "The match in progress will be lost.";

    explicit LeaveMatchDialog(QWidget* parent = nullptr);

    // Opens the dialog over the pages of context's navigator and answers whether the person chose
    // to leave; without a navigator to ask in, the match is left (nothing could ask). The line
    // under the question says what leaving costs.
    static QCoro::Task<bool> ask(QWidget* context, QString text = QString::fromLatin1(kDefaultText));

    QString text() const;
    void setText(const QString& text);

    QPushButton* leaveButton() const { return m_leave; }
    QPushButton* stayButton() const { return m_stay; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void _answer(bool leave);

    QLabel* m_text;
    QPushButton* m_leave;
    QPushButton* m_stay;
};

} // namespace zd
