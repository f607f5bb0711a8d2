#include "widgets/hardware_keyboard.h"

#include <QCoreApplication>
#include <QKeyEvent>

#include <algorithm>

namespace zd {

HardwareKeyboard& HardwareKeyboard::instance() {
    static HardwareKeyboard* keyboard = new HardwareKeyboard();
    return *keyboard;
}

HardwareKeyboard::HardwareKeyboard() {
    if (QCoreApplication* app = QCoreApplication::instance()) {
        app->installEventFilter(this);
    }
}

HardwareKeyboard::Handle HardwareKeyboard::addHandler(Handler handler) {
    const Handle handle = m_next++;
    m_handlers.push_back({handle, std::make_shared<Handler>(std::move(handler))});
    return handle;
}

void HardwareKeyboard::removeHandler(Handle handle) {
    const auto found =
        std::find_if(m_handlers.begin(), m_handlers.end(), [&](const Entry& entry) { return entry.handle == handle; });
    if (found != m_handlers.end()) {
        // Emptied before it is dropped, so a dispatch that holds it calls it no more.
        *found->handler = nullptr;
        m_handlers.erase(found);
    }
}

bool HardwareKeyboard::dispatch(const HardwareKeyEvent& event) {
    // A copy: handlers may add or remove handlers while they are asked.
    const std::vector<Entry> handlers = m_handlers;
    for (auto it = handlers.rbegin(); it != handlers.rend(); ++it) {
        const std::shared_ptr<Handler>& handler = it->handler;
        if (*handler && (*handler)(event)) {
            return true;
        }
    }
    return false;
}

bool HardwareKeyboard::Seen::sameAs(const QKeyEvent& other) const {
    return event == &other && type == other.type() && key == other.key() && autoRepeat == other.isAutoRepeat() &&
           timestamp == other.timestamp();
}

namespace {

HardwareKeyEvent toHardwareEvent(const QKeyEvent& event, bool press) {
    HardwareKeyEvent out;
    out.kind = !press ? HardwareKeyEvent::Kind::up
                      : (event.isAutoRepeat() ? HardwareKeyEvent::Kind::repeat : HardwareKeyEvent::Kind::down);
    out.key = event.key();
    out.modifiers = event.modifiers();
    out.text = event.text();
    return out;
}

} // namespace

bool HardwareKeyboard::filterKey(QKeyEvent& event) {
    if (m_seen.sameAs(event)) {
        return m_seen.handled;
    }
    bool handled = false;
    switch (event.type()) {
    case QEvent::ShortcutOverride:
        // The handlers are asked here, before any shortcut or focused control sees the key; the
        // press that follows gets the same answer without asking again.
        handled = dispatch(toHardwareEvent(event, true));
        m_answeredPress = {nullptr, QEvent::KeyPress, event.key(), event.isAutoRepeat(), 0, handled};
        if (handled) {
            event.accept();
        }
        break;
    case QEvent::KeyPress:
        if (m_answeredPress.type == QEvent::KeyPress && m_answeredPress.key == event.key() &&
            m_answeredPress.autoRepeat == event.isAutoRepeat()) {
            handled = m_answeredPress.handled;
        } else {
            handled = dispatch(toHardwareEvent(event, true));
        }
        m_answeredPress = {};
        break;
    case QEvent::KeyRelease:
        m_answeredPress = {};
        if (event.isAutoRepeat()) {
            // Under X11 each auto-repeat sends a release just before its press: the key is still
            // held, so no handler hears of it; it goes where the key's last press went.
            handled = m_lastPress.key == event.key() && m_lastPress.handled;
        } else {
            handled = dispatch(toHardwareEvent(event, false));
        }
        break;
    default:
        break;
    }
    m_seen = {&event, event.type(), event.key(), event.isAutoRepeat(), event.timestamp(), handled};
    if (event.type() == QEvent::KeyPress) {
        m_lastPress = m_seen;
    }
    return handled;
}

bool HardwareKeyboard::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if ((type == QEvent::KeyPress || type == QEvent::KeyRelease || type == QEvent::ShortcutOverride) &&
        filterKey(*static_cast<QKeyEvent*>(event))) {
        return true;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace zd
