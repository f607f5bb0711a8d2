#pragma once

#include <QWidget>

#include <string>

namespace zd {

// Stands in for a screen that is not written yet: it shows the route's name, and a way
// back so the program stays usable.
class PlaceholderPage : public QWidget {
    Q_OBJECT
public:
    explicit PlaceholderPage(std::string routeName, QWidget* parent = nullptr);
    const std::string& routeName() const { return m_routeName; }

private:
    std::string m_routeName;
};

} // namespace zd
