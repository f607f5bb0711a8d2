#include "widgets/fullscreen_aware_mixin.h"

#include "config/ui_settings.h"

#include <QObject>
#include <QWidget>

namespace zd {

FullscreenAwareMixin::FullscreenAwareMixin(QWidget* host, std::function<void()> rebuild)
    : m_host(host), m_rebuild(std::move(rebuild)) {
    // The host is the connection's context, so a destroyed host is never called.
    m_connection =
        QObject::connect(&UISettings::instance(), &UISettings::changed, host, [this] { onFullscreenChanged(); });
}

FullscreenAwareMixin::~FullscreenAwareMixin() { QObject::disconnect(m_connection); }

void FullscreenAwareMixin::onFullscreenChanged() {
    if (m_rebuild) {
        m_rebuild();
    } else if (m_host) {
        m_host->update();
    }
}

} // namespace zd
