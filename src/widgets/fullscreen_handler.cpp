#include "widgets/fullscreen_handler.h"

#include "platform/log.h"
#include "widgets/window_placement.h"

#include <QApplication>
#include <QKeyEvent>

#include <exception>

namespace zd {

FullscreenHandler::FullscreenHandler(QWidget* child, std::function<void()> toggle, QWidget* parent, TimerSource& timers)
    : QWidget(parent), m_child(child), m_toggle(std::move(toggle)), m_timers(timers) {
    if (m_child) {
        m_child->setParent(this);
    }
    // An application-wide filter sees every key of the program, whatever has the focus.
    qApp->installEventFilter(this);
    connect(&WindowManager::instance(), &WindowManager::enteredFullScreen, this,
            &FullscreenHandler::onFullScreenChanged);
    connect(&WindowManager::instance(), &WindowManager::leftFullScreen, this, &FullscreenHandler::onFullScreenChanged);
    m_listening = true;
}

FullscreenHandler::~FullscreenHandler() {
    if (m_listening) {
        qApp->removeEventFilter(this);
    }
}

bool FullscreenHandler::handleKey(QKeyEvent* event) {
    if (event->type() != QEvent::KeyPress || event->isAutoRepeat()) {
        return false;
    }
    const bool f11 = event->key() == Qt::Key_F11;
    // The keypad's Enter is another key and does not count.
    const bool altEnter = event->key() == Qt::Key_Return && event->modifiers().testFlag(Qt::AltModifier);
    if (!f11 && !altEnter) {
        return false;
    }
    safeToggleFullscreen();
    return true;
}

bool FullscreenHandler::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && watched->isWidgetType()) {
        // Each key event travels up the parent chain; act on it once, at the widget that
        // received it first.
        auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() == Qt::Key_F11 || key->key() == Qt::Key_Return) && handleKey(key)) {
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void FullscreenHandler::safeToggleFullscreen() {
    try {
        if (m_toggle) {
            m_toggle();
        }
    } catch (const std::exception& e) {
        logLine(std::string("[FullscreenHandler] ERROR toggling fullscreen: ") + e.what());
        logLine("[FullscreenHandler] Stack trace: (not available)");
    }
}

void FullscreenHandler::onFullScreenChanged() {
    if (m_firstFrameDrawn) {
        scheduleRebuild();
    }
}

void FullscreenHandler::scheduleRebuild() {
    for (int ms : {100, 300, 500}) {
        // The timers belong to this widget, so none fires after it is gone.
        m_timers.singleShot(ms, this, [this] {
            ++m_frameRequests;
            if (m_child) {
                m_child->update();
            }
            update();
        });
    }
}

void FullscreenHandler::resizeEvent(QResizeEvent*) {
    if (m_child) {
        m_child->setGeometry(rect());
    }
}

void FullscreenHandler::paintEvent(QPaintEvent*) { m_firstFrameDrawn = true; }

} // namespace zd
