#pragma once

#include <QMetaObject>

#include <functional>

class QWidget;

namespace zd {

// Full-screen awareness for a screen: a member of the screen that rebuilds its host on every
// notification of the UISettings store (not only on full-screen changes, since the window's
// size and the layout follow any of them). It listens from construction until destruction; the
// host's rebuild runs only while the host lives.
class FullscreenAwareMixin {
public:
    // rebuild is what the host does to redraw itself with fresh values; when empty the host is
    // repainted.
    FullscreenAwareMixin(QWidget* host, std::function<void()> rebuild = {});
    ~FullscreenAwareMixin();

    FullscreenAwareMixin(const FullscreenAwareMixin&) = delete;
    FullscreenAwareMixin& operator=(const FullscreenAwareMixin&) = delete;

private:
    void onFullscreenChanged();

    QWidget* m_host;
    std::function<void()> m_rebuild;
    QMetaObject::Connection m_connection;
};

} // namespace zd
