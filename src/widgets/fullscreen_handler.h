#pragma once

#include "platform/timer_source.h"

#include <QPointer>
#include <QWidget>

#include <functional>

namespace zd {

// Wraps the whole application: F11, or Alt+Enter, anywhere in the program toggles full
// screen, and after the window enters or leaves full screen the content is repainted a
// few times while the window's final size arrives in steps.
class FullscreenHandler : public QWidget {
    Q_OBJECT
public:
    // toggle: starts the full-screen switch (the settings store's toggle) without waiting.
    // timers: where the repaints after a full-screen change are timed.
    FullscreenHandler(QWidget* child, std::function<void()> toggle, QWidget* parent = nullptr,
                      TimerSource& timers = TimerSource::real());
    ~FullscreenHandler() override;

    QWidget* child() const { return m_child; }
    bool firstFrameDrawn() const { return m_firstFrameDrawn; }
    // How many repaint requests the full-screen changes have made so far (tests).
    int frameRequests() const { return m_frameRequests; }

    // True when the key event toggles full screen (and was handled).
    bool handleKey(QKeyEvent* event);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void safeToggleFullscreen();
    void onFullScreenChanged();
    void scheduleRebuild();

    QPointer<QWidget> m_child;
    std::function<void()> m_toggle;
    TimerSource& m_timers;
    bool m_listening = false;
    bool m_firstFrameDrawn = false;
    int m_frameRequests = 0;
};

} // namespace zd
