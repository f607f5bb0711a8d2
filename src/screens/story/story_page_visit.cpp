/*
 * Builds a page, pushes it on the navigator found from the given widget, and suspends until its
 * result arrives.
 */
#include "screens/story/story_page_visit.h"

#include "navigation/navigator.h"

namespace zd {

QCoro::Task<std::optional<std::any>> visitStoryPage(QWidget* from, LifeGuard alive, std::function<QWidget*()> make,
                                                    std::string route) {
    Navigator* navigator = Navigator::of(from);
    if (navigator == nullptr) {
        co_return std::nullopt;
    }
    QCoro::Task<std::any> shown = navigator->pushForResult(make(), route);
    std::any result = co_await std::move(shown);
    // The caller may have gone during the wait, so its life is checked after resuming, before the
    // result is handed on.
    if (!alive) {
        co_return std::nullopt;
    }
    co_return std::optional<std::any>(std::move(result));
}

} // namespace zd
