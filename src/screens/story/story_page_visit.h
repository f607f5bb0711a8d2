#pragma once

#include "platform/lifetime.h"

#include <QCoroTask>

#include <any>
#include <functional>
#include <optional>
#include <string>

class QWidget;

namespace zd {

// Shows the page that make builds over from's page, under the route's name, and waits until it
// closes: its result, or none when from has no navigator to show it in (then nothing is built) or
// when alive, from's life, ended meanwhile.
QCoro::Task<std::optional<std::any>> visitStoryPage(QWidget* from, LifeGuard alive, std::function<QWidget*()> make,
                                                    std::string route);

} // namespace zd
