#pragma once

// The program's one keyboard hook: an application event filter that sees every key event of the
// program's windows, whichever control has the focus. Handlers are asked newest first; a key event
// one of them reports handled goes no further, and for such a key the filter also takes the
// shortcut check that precedes it, so neither a focused button nor a shortcut acts on it. An
// auto-repeat release (X11 sends one before each repeated press) is no "up": the key is held.

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QKeyEvent;

namespace zd {

struct HardwareKeyEvent {
    enum class Kind { down, repeat, up };
    Kind kind = Kind::down;
    // A Qt::Key value.
    int key = 0;
    Qt::KeyboardModifiers modifiers;
    QString text;
};

class HardwareKeyboard : public QObject {
    Q_OBJECT
public:
    // True when the handler has handled the event.
    using Handler = std::function<bool(const HardwareKeyEvent&)>;
    using Handle = uint64_t;

    static HardwareKeyboard& instance();

    Handle addHandler(Handler handler);
    // A removed handler is never called again, even by a dispatch already under way.
    void removeHandler(Handle handle);
    int handlerCount() const { return static_cast<int>(m_handlers.size()); }

    // Asks the handlers, newest first, until one handles the event.
    bool dispatch(const HardwareKeyEvent& event);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    HardwareKeyboard();

    struct Entry {
        Handle handle;
        std::shared_ptr<Handler> handler;
    };
    // The key event last seen, since one event reaches the filter once for its window and once for
    // each widget it passes through.
    struct Seen {
        const QEvent* event = nullptr;
        int type = 0;
        int key = 0;
        bool autoRepeat = false;
        quint64 timestamp = 0;
        bool handled = false;

        bool sameAs(const QKeyEvent& other) const;
    };

    bool filterKey(QKeyEvent& event);

    std::vector<Entry> m_handlers;
    Handle m_next = 1;
    Seen m_seen;
    // The key press whose shortcut check the handlers answered already.
    Seen m_answeredPress;
    // The last key press, whose answer an auto-repeat release of its key gets.
    Seen m_lastPress;
};

} // namespace zd
