#pragma once

#include <QWidget>

namespace zd {

// Takes a widget off screen now and deletes it on a later event-loop step. A rebuild may run
// inside an event that Qt is still delivering to the old widget or to its ancestors (an enter or
// leave, a press on one of its buttons); Qt keeps plain pointers to those widgets until the
// delivery ends, so deleting them at once leaves it reading freed memory.
// Leaving the parent also keeps the old widget out of the parent's child lists meanwhile.
inline void retireWidget(QWidget* widget) {
    if (widget == nullptr) {
        return;
    }
    widget->hide();
    widget->setParent(nullptr);
    widget->deleteLater();
}

} // namespace zd
