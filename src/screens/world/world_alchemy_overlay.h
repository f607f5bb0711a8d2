#pragma once

// The world map's alchemy panel: over a dimmed backdrop (a press on it closes), a panel with the
// materials on hand and two tabs, one to break owned cards down into materials, one to craft the
// learnt recipes. It holds no world state: the host hands it the cards, materials and recipes on
// every rebuild and it keeps only the selected tab (and its tiles) from one rebuild to the next.
// Card, material and recipe names are shown as plain text.

#include "game/story/insertion_ordered.h"
#include "screens/world/world_alchemy.h"
#include "screens/world/world_card_grid_overlay.h"

#include <QColor>
#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

class QLabel;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace zd {

class CardTile;
class FlowLayout;

// One rounded chip of the panel: an emoji and a text on one line, in the given colours.
class WorldAlchemyChip : public QWidget {
    Q_OBJECT
public:
    WorldAlchemyChip(QString icon, QString text, QColor textColor, QColor fill, QColor border,
                     QWidget* parent = nullptr);
    // The chip's whole reading: the icon, a blank and the text.
    QString fullText() const { return m_icon + QLatin1Char(' ') + m_text; }
    const QString& icon() const { return m_icon; }
    const QString& text() const { return m_text; }
    QColor textColor() const { return m_textColor; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_icon;
    QString m_text;
    QColor m_textColor;
    QColor m_fill;
    QColor m_border;
};

class WorldAlchemyOverlay : public WorldCardGridOverlay {
    Q_OBJECT
public:
    static constexpr int kMaxWidth = 860;
    static constexpr int kMaxHeight = 640;
    // The text of a cost chip that is not covered.
    static constexpr QRgb kShortColor = 0xFFFF5252;

    struct Inputs {
        std::vector<CollectedCard> cards;
        InsertionOrderedMap<int64_t> materials;
        std::vector<RecipeView> recipes;
        std::function<void(const CardModelPtr&)> onDisenchant;
        std::function<void(const CardModelPtr&)> onInspect;
        std::function<void(const AlchemyRecipe&)> onCraft;
        std::function<void()> onClose;
    };

    explicit WorldAlchemyOverlay(Inputs inputs, QWidget* parent = nullptr);
    // What the host holds now; the selected tab stays.
    void setInputs(Inputs inputs);
    // The panel shown again after it was closed: it starts on the Disenchant tab.
    void reopen();

    // 0 for Disenchant, 1 for Craft.
    int tab() const { return m_tab; }
    void setTab(int tab);

    // "Craft (n)" for n recipes.
    static QString craftTabText(std::size_t recipes);
    // A cost chip's text: "{name}  {have}/{need}", the name else the id.
    static QString costText(const std::string& id, int64_t have, int64_t need);
    // The output chip's reading: the icon (else the card sign), a blank, the name, " ×" and the amount.
    static QString outputText(const RecipeView& view);

    QPushButton* tabButton(int tab) const { return m_tabButtons[tab == 0 ? 0 : 1]; }
    QPushButton* closeButton() const { return m_close; }
    // The chips of the materials bar, in table order; none when nothing is held.
    const std::vector<WorldAlchemyChip*>& materialChips() const { return m_materialChips; }
    QLabel* noMaterialsLabel() const { return m_noMaterials; }
    // Disenchant tab: the tiles and badges of the grid, and a banner over each tile.
    QLabel* banner(std::size_t index) const { return index < m_banners.size() ? m_banners[index] : nullptr; }
    QLabel* noCardsLabel() const { return m_noCards; }
    QLabel* disenchantHint() const { return m_hint; }
    // Craft tab: per recipe, its Craft button and its cost chips and output chip.
    struct RecipeCard {
        QWidget* card = nullptr;
        QLabel* name = nullptr;
        QLabel* description = nullptr;
        QPushButton* craft = nullptr;
        std::vector<WorldAlchemyChip*> costs;
        WorldAlchemyChip* output = nullptr;
    };
    const std::vector<RecipeCard>& recipeCards() const { return m_recipeCards; }
    QLabel* noRecipesLabel() const { return m_noRecipes; }

protected:
    // A tap disenchants the card; a right click or a long press inspects it.
    void tileTapped(std::size_t index, bool secondary) override;
    void backdropPressed() override;
    void tileAdded() override;
    void tileRemoved() override;
    void tilePlaced(std::size_t index, const QRect& box) override;

private:
    QWidget* buildHeader();
    QWidget* buildDisenchantTab();
    QWidget* buildCraftTab();
    void syncMaterials();
    void syncTabs();
    void syncTiles();
    void syncRecipes();

    Inputs m_inputs;
    int m_tab = 0;
    QPushButton* m_close = nullptr;
    QWidget* m_materialsBar = nullptr;
    FlowLayout* m_materialsFlow = nullptr;
    std::vector<WorldAlchemyChip*> m_materialChips;
    QLabel* m_noMaterials = nullptr;
    QPushButton* m_tabButtons[2] = {nullptr, nullptr};
    QStackedWidget* m_pages = nullptr;
    // Disenchant tab.
    QLabel* m_noCards = nullptr;
    QLabel* m_hint = nullptr;
    std::vector<QLabel*> m_banners;
    // Craft tab.
    // The empty text with its second line.
    QWidget* m_noRecipesBox = nullptr;
    QLabel* m_noRecipes = nullptr;
    QScrollArea* m_recipeScroll = nullptr;
    QWidget* m_recipeList = nullptr;
    QVBoxLayout* m_recipeColumn = nullptr;
    std::vector<RecipeCard> m_recipeCards;
};

} // namespace zd
