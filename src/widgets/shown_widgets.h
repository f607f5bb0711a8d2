#pragma once

#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace zd {

// What an overlay shows of a controller's events, one child widget per shown event: the events in
// the order they came (a repeated id replaces its event in place), and the widgets made for them.
// The overlay owns the widgets through Qt's parent; this only forgets and deletes those whose
// event has left.
template <typename Event, typename Widget> class ShownWidgets {
public:
    using Entries = std::vector<std::pair<std::string, Event>>;

    const Entries& entries() const { return m_entries; }

    void setEntries(Entries entries) { m_entries = std::move(entries); }

    // Adds the event, or replaces the one shown under the same id.
    void put(const std::string& id, const Event& event) {
        if (auto found = find(id); found != m_entries.end()) {
            found->second = event;
        } else {
            m_entries.emplace_back(id, event);
        }
    }

    // False when nothing was shown under the id.
    bool remove(const std::string& id) {
        const auto found = find(id);
        if (found == m_entries.end()) {
            return false;
        }
        m_entries.erase(found);
        return true;
    }

    Widget* widgetFor(const std::string& id) const {
        const auto found = m_widgets.find(id);
        return found != m_widgets.end() ? found->second : nullptr;
    }

    void setWidget(const std::string& id, Widget* widget) { m_widgets[id] = widget; }

    const std::map<std::string, Widget*>& widgets() const { return m_widgets; }

    // Deletes at once the widgets of events no longer shown (they do not finish their animation).
    void dropUnshown() {
        for (auto it = m_widgets.begin(); it != m_widgets.end();) {
            if (find(it->first) != m_entries.end()) {
                ++it;
            } else {
                delete it->second;
                it = m_widgets.erase(it);
            }
        }
    }

    // Stacks the widgets in the order their events came, so later ones lie over earlier ones.
    void raiseInOrder() const {
        for (const auto& entry : m_entries) {
            if (Widget* widget = widgetFor(entry.first)) {
                widget->raise();
            }
        }
    }

private:
    typename Entries::iterator find(const std::string& id) {
        return std::find_if(m_entries.begin(), m_entries.end(), [&](const auto& entry) { return entry.first == id; });
    }

    Entries m_entries;
    std::map<std::string, Widget*> m_widgets;
};

} // namespace zd
