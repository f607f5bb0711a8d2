#pragma once

#include "screens/deck_builder/models/deck_panel_rules.h"

#include <QWidget>

#include <functional>
#include <string>
#include <vector>

class QLabel;
class QVBoxLayout;

namespace zd {

class DeckCardEntry;
class PanelBox;

// One type's group of the deck list: a header band tinted with the type colour (its icon, its
// label and "(" + the copies + ")"), then one row per card in the group's order. Given a new
// group in place, it keeps its rows and gives them the new cards.
class CardTypeGroup : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        std::function<void(const std::string& cardId)> removeOne;
        std::function<void(const std::string& cardId)> removeAll;
        std::function<void(const CardModelPtr& card)> preview;
    };

    CardTypeGroup(Actions actions, QWidget* parent = nullptr);

    void setGroup(const DeckTypeGroup& group);
    const std::string& type() const { return m_type; }
    QWidget* header() const { return m_header; }
    QLabel* labelText() const { return m_label; }
    QLabel* countText() const { return m_count; }
    // The rows shown, in order.
    std::vector<DeckCardEntry*> entries() const;

    static std::string getTypeLabel(const std::string& type) { return deckTypeLabel(type); }
    static char16_t getTypeIcon(const std::string& type);
    static QRgb getTypeColor(const std::string& type) { return deckTypeColor(type); }

private:
    Actions m_actions;
    std::string m_type;
    PanelBox* m_header = nullptr;
    QLabel* m_icon = nullptr;
    QLabel* m_label = nullptr;
    QLabel* m_count = nullptr;
    QVBoxLayout* m_rows = nullptr;
    std::vector<DeckCardEntry*> m_entries;
    size_t m_shown = 0;
};

} // namespace zd
