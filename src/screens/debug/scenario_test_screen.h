#pragma once

#include "screens/debug/scenario_tags.h"
#include "screens/debug/scenarios/scenario_definitions.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QAbstractItemModel;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class QStackedWidget;
class QToolButton;

namespace zd {

class FullscreenAwareMixin;
class ScenarioRowsModel;

// The list's rows: a header per section, then a card per scenario.
namespace ScenarioRows {
inline constexpr int kindRole = 0x0100;       // "header" or "card"
inline constexpr int scenarioIdRole = 0x0101; // a card's scenario id
inline constexpr int countRole = 0x0102;      // a header's number of scenarios
} // namespace ScenarioRows

// The developer screen that lists every test battle, narrows the list by a search text, one
// category and any number of tags, and plays the chosen one in the scenario match screen. The
// list is a model and a view: only the rows scrolled into sight are ever painted, so the whole
// library never becomes a widget per scenario.
//
// After its first frame the screen reads the JSON battles again and shows them; a launch setting
// may then name a scenario to open at once.
class ScenarioTestScreen : public QWidget {
    Q_OBJECT
public:
    explicit ScenarioTestScreen(QWidget* parent = nullptr);
    ~ScenarioTestScreen() override;

    // --- What the screen shows (tests read these) ---
    const ScenarioFilter& filter() const { return m_filter; }
    const std::vector<const ScenarioDefinition*>& shownScenarios() const { return m_shown; }
    const std::vector<ScenarioSection>& sections() const { return m_sections; }
    size_t totalScenarioCount() const;
    QString counterText() const;
    bool isEmptyStateShown() const;
    QString emptyTitle() const;
    bool jsonBattlesReloaded() const { return m_reloaded; }
    QListView* listView() const { return m_list; }
    QAbstractItemModel* rowsModel() const;

    // --- What the controls do ---
    void setSearchText(const QString& text);
    // A tap on a category chip: selects it, or selects none when it is the selected one.
    void tapCategory(const std::optional<std::string>& category);
    void toggleTag(ScenarioTag tag);
    void _clearFilters();
    void _showHelpDialog();
    void _launchScenario(const ScenarioDefinition& scenario);

    // Tests: what a launch pushes in place of the match screen (empty brings it back).
    using LaunchPageFactory = std::function<QWidget*(const ScenarioDefinition&)>;
    static void setLaunchPageFactoryForTesting(LaunchPageFactory factory);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void _rebuild();
    void _rebuildChips();
    void _afterFirstFrame();
    void _autoLaunch();

    std::unique_ptr<FullscreenAwareMixin> m_fullscreen;
    ScenarioFilter m_filter;
    ScenarioLibrary::ScenarioList m_library;
    std::vector<const ScenarioDefinition*> m_shown;
    std::vector<ScenarioSection> m_sections;
    bool m_reloaded = false;

    QToolButton* m_clearFiltersButton = nullptr;
    QLineEdit* m_search = nullptr;
    QToolButton* m_searchClear = nullptr;
    QHBoxLayout* m_categoryRow = nullptr;
    QHBoxLayout* m_tagRow = nullptr;
    QLabel* m_counter = nullptr;
    QPushButton* m_counterClear = nullptr;
    QStackedWidget* m_body = nullptr;
    QListView* m_list = nullptr;
    ScenarioRowsModel* m_model = nullptr;
    QObject* m_delegate = nullptr;
    // What the chips were last made for.
    bool m_chipsBuilt = false;
    std::vector<std::string> m_chipCategories;
    std::optional<std::string> m_chipCategory;
    std::set<ScenarioTag> m_chipTags;
    QLabel* m_emptyIcon = nullptr;
    QLabel* m_emptyTitle = nullptr;
    QLabel* m_emptyHint = nullptr;
    QPushButton* m_emptyClear = nullptr;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace zd
