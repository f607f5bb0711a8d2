#pragma once

// Every snack bar a navigator shows, with the page on top at that moment, caught as the bar
// shows: a message that goes with its page (a page covered at once by the next) is still seen.

#include "navigation/navigator.h"

#include <QChildEvent>
#include <QEvent>
#include <QLabel>
#include <QObject>
#include <QPointer>
#include <QString>

#include <vector>

namespace zd::test {

class ShownSnackBars : public QObject {
public:
    struct Shown {
        QString text;
        QPointer<QWidget> page;
    };

    explicit ShownSnackBars(Navigator& navigator) : m_navigator(navigator) {
        navigator.installEventFilter(this);
        for (QObject* child : navigator.children()) {
            child->installEventFilter(this);
        }
    }
    const std::vector<Shown>& shown() const { return m_shown; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == &m_navigator && event->type() == QEvent::ChildAdded) {
            static_cast<QChildEvent*>(event)->child()->installEventFilter(this);
        } else if (event->type() == QEvent::Show && watched->objectName() == QStringLiteral("SnackBar")) {
            if (auto* bar = qobject_cast<QLabel*>(watched)) {
                m_shown.push_back({bar->text(), m_navigator.currentPage()});
            }
        }
        return false;
    }

private:
    Navigator& m_navigator;
    std::vector<Shown> m_shown;
};

} // namespace zd::test
