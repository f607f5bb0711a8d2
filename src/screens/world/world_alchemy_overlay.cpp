/*
 * Builds the alchemy panel, with a bar of held materials above two tabs, one that breaks cards
 * down and one that crafts recipes. The widgets are made once in the constructor; after that
 * setInputs stores the host's data in m_inputs and the sync methods bring each part in line with
 * it. Clicks change no data here: they call the host's functions, which may answer with a new
 * setInputs while the click is still running. That is why handlers copy what they need out of
 * m_inputs before calling, and why recipe cards and banners are retired instead of deleted on the
 * spot.
 */
#include "screens/world/world_alchemy_overlay.h"

#include "screens/deck_builder/widgets/card_browser/card_tile.h"
#include "widgets/emoji_font.h"
#include "widgets/flow_layout.h"
#include "widgets/material_colors.h"
#include "widgets/material_icons.h"
#include "widgets/tile_grid_shape.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace zd {

namespace {

using namespace MaterialColors;

// The panel's accent: the tab underline, its border and the banners.
QColor alchemyAccent() { return QColor::fromRgba(purple.shade(300)); }

QFrame* alchemyDivider(QWidget* parent) {
    auto* divider = new QFrame(parent);
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background: rgba(206, 147, 216, 60); border: none;"));
    return divider;
}

// Removes a widget the host's rebuild no longer needs; it may be the one whose click is still
// being delivered, so it goes once the event is done.
void alchemyRetire(QWidget* widget) {
    // Hidden and taken from its parent at once, the widget no longer shows in the panel or its
    // layouts, while the object itself lives on until the event loop runs again.
    widget->hide();
    widget->setParent(nullptr);
    widget->deleteLater();
}

} // namespace

// ---- WorldAlchemyChip

WorldAlchemyChip::WorldAlchemyChip(QString icon, QString text, QColor textColor, QColor fill, QColor border,
                                   QWidget* parent)
    : QWidget(parent), m_icon(std::move(icon)), m_text(std::move(text)), m_textColor(textColor), m_fill(fill),
      m_border(border) {
    // The chip paints its own text, so this name is what assistive tools can read.
    setAccessibleName(fullText());
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// The paddings must match those in paintEvent. With an icon 20 wide and a text 90 wide the hint is
// 10 + 20 + 6 + 90 + 12 = 138; paintEvent then starts the text at 36 and gives it 138 - 20 - 22 =
// 96, enough for the 90.
QSize WorldAlchemyChip::sizeHint() const {
    const QFontMetrics text(worldOverlayFont(13));
    const QFontMetrics icon(emojiFont(15));
    return {10 + icon.horizontalAdvance(m_icon) + 6 + text.horizontalAdvance(m_text) + 12,
            std::max(text.height(), icon.height()) + 8};
}

void WorldAlchemyChip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset puts the 1 px border on whole pixels, so it stays sharp and is not cut
    // at the widget's edge.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    // A radius of half the height makes the ends full half circles at any text size.
    shape.addRoundedRect(box, box.height() / 2, box.height() / 2);
    painter.fillPath(shape, m_fill);
    painter.setPen(QPen(m_border, 1));
    painter.drawPath(shape);
    painter.setFont(emojiFont(15));
    const int iconWidth = QFontMetrics(painter.font()).horizontalAdvance(m_icon);
    painter.drawText(QRect(10, 0, iconWidth, height()), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, m_icon);
    painter.setFont(worldOverlayFont(13));
    painter.setPen(m_textColor);
    painter.drawText(QRect(10 + iconWidth + 6, 0, width() - iconWidth - 22, height()),
                     Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, m_text);
}

QString WorldAlchemyOverlay::craftTabText(std::size_t recipes) {
    return QStringLiteral("Craft (") + QString::number(recipes) + QLatin1Char(')');
}

// Holding 2 of 5 arcane_dust reads "Arcane Dust  2/5". The held amount is not capped, so 7 of 5
// reads "7/5".
QString WorldAlchemyOverlay::costText(const std::string& id, int64_t have, int64_t need) {
    return QString::fromStdString(alchemyMaterialName(id)) + QStringLiteral("  ") + QString::number(have) +
           QLatin1Char('/') + QString::number(need);
}

// A product without an icon gets the playing-card sign. syncRecipes puts the output chip together
// from the same parts with the same fallback, so a change to one needs the same change in the
// other.
QString WorldAlchemyOverlay::outputText(const RecipeView& view) {
    const QString icon = view.outputIcon ? QString::fromStdString(*view.outputIcon) : QStringLiteral("\U0001F0CF");
    return icon + QLatin1Char(' ') + QString::fromStdString(view.outputName) + QStringLiteral(" \u00D7") +
           QString::number(view.recipe.output.amount);
}

WorldAlchemyOverlay::WorldAlchemyOverlay(Inputs inputs, QWidget* parent)
    : WorldCardGridOverlay({.panelName = QStringLiteral("AlchemyPanel"),
                            .fill = QColor(0x18, 0x14, 0x20, 248),
                            .border = alchemyAccent(),
                            .maxSize = QSize(kMaxWidth, kMaxHeight)},
                           parent),
      m_inputs(std::move(inputs)) {
    setObjectName("WorldAlchemyOverlay");
    auto* column = new QVBoxLayout(m_panel);
    column->setContentsMargins(18, 14, 18, 16);
    column->setSpacing(10);
    column->addWidget(buildHeader());
    column->addWidget(alchemyDivider(m_panel));

    // The bar and the notice below it share one place in the column; syncMaterials shows one and
    // hides the other.
    m_materialsBar = new QWidget(m_panel);
    m_materialsBar->setObjectName("AlchemyMaterials");
    m_materialsFlow = new FlowLayout(m_materialsBar, 8, 6);
    m_materialsFlow->setContentsMargins(0, 0, 0, 0);
    m_noMaterials = worldOverlayLabel(QStringLiteral("No materials yet \u2014 disenchant a card to gather some."), 13,
                                      QColor::fromRgba(grey.shade(500)), m_panel);
    m_noMaterials->setObjectName("AlchemyNoMaterials");
    column->addWidget(m_materialsBar);
    column->addWidget(m_noMaterials);
    column->addWidget(alchemyDivider(m_panel));

    auto* tabs = new QHBoxLayout();
    tabs->setSpacing(0);
    // The index i is at once the tab number, the place in m_tabButtons and the page number in
    // m_pages, so the pages below must be added in the same order.
    for (int i = 0; i < 2; ++i) {
        auto* button = new QPushButton(m_panel);
        button->setObjectName(i == 0 ? "AlchemyTabDisenchant" : "AlchemyTabCraft");
        button->setCursor(Qt::PointingHandCursor);
        // A click on the tab that is already open would uncheck it, but setTab runs syncTabs,
        // which sets the checked state again from m_tab.
        button->setCheckable(true);
        // Clicking a tab leaves the keyboard focus where it was.
        button->setFocusPolicy(Qt::NoFocus);
        connect(button, &QPushButton::clicked, this, [this, i] { setTab(i); });
        tabs->addWidget(button, 1);
        m_tabButtons[i] = button;
    }
    column->addLayout(tabs);
    column->addWidget(alchemyDivider(m_panel));

    m_pages = new QStackedWidget(m_panel);
    m_pages->addWidget(buildDisenchantTab());
    m_pages->addWidget(buildCraftTab());
    column->addWidget(m_pages, 1);

    // Covers the whole parent from the start; without a parent the overlay keeps its default
    // geometry.
    if (parent) {
        setGeometry(parent->rect());
    }
    // Comes last because the sync methods touch every widget made above. The argument is taken by
    // value, so m_inputs is moved out and back in and never assigned to itself.
    setInputs(std::move(m_inputs));
}

QWidget* WorldAlchemyOverlay::buildHeader() {
    auto* header = new QWidget(m_panel);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    auto* icon = new QLabel(QString(QChar(MaterialIcons::science)), header);
    icon->setFont(MaterialIcons::font(24));
    icon->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(alchemyAccent().name()));
    row->addWidget(icon);
    row->addWidget(worldOverlayLabel(QStringLiteral("Alchemy"), 19, Qt::white, header, true));
    row->addStretch(1);
    m_close = new QPushButton(header);
    m_close->setObjectName("AlchemyClose");
    m_close->setAccessibleName(QStringLiteral("Close"));
    m_close->setToolTip(QStringLiteral("Close"));
    m_close->setCursor(Qt::PointingHandCursor);
    m_close->setIcon(MaterialIcons::icon(MaterialIcons::close, 22, QColor(255, 255, 255, 210)));
    m_close->setFixedSize(36, 36);
    m_close->setStyleSheet(QStringLiteral("QPushButton { background: transparent; border: none; border-radius: 18px; }"
                                          "QPushButton:hover { background: rgba(255, 255, 255, 28); }"));
    connect(m_close, &QPushButton::clicked, this, [this] {
        if (m_inputs.onClose) {
            // The host may replace m_inputs or delete the overlay in answer, and either would
            // destroy the stored function while it runs; the copy outlives both.
            const auto onClose = m_inputs.onClose;
            onClose();
        }
    });
    row->addWidget(m_close);
    return header;
}

// The notice, the hint and the grid are stacked in one column, and syncTiles shows either the
// notice alone or the hint with the grid. The page has no parent until m_pages takes it.
QWidget* WorldAlchemyOverlay::buildDisenchantTab() {
    auto* page = new QWidget();
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    m_noCards =
        worldOverlayLabel(QStringLiteral("No cards to disenchant."), 15, QColor::fromRgba(grey.shade(500)), page);
    m_noCards->setObjectName("AlchemyNoCards");
    m_noCards->setAlignment(Qt::AlignCenter);
    column->addWidget(m_noCards, 1);
    m_hint = worldOverlayLabel(QStringLiteral("Tap a card to disenchant one copy. Long-press to inspect."), 13,
                               QColor::fromRgba(grey.shade(400)), page);
    m_hint->setObjectName("AlchemyHint");
    column->addWidget(m_hint);
    column->addWidget(buildGrid(page, QStringLiteral("AlchemyGrid")), 1);
    return page;
}

// Holds two views of which syncRecipes shows one: the notice for an empty list, or the scrolling
// list of recipe cards.
QWidget* WorldAlchemyOverlay::buildCraftTab() {
    auto* page = new QWidget();
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* empty = new QWidget(page);
    m_noRecipesBox = empty;
    auto* emptyColumn = new QVBoxLayout(empty);
    // Stretches above and below keep the two lines of text in the middle of the page.
    emptyColumn->addStretch(1);
    m_noRecipes =
        worldOverlayLabel(QStringLiteral("No recipes learned yet."), 15, QColor::fromRgba(grey.shade(500)), empty);
    m_noRecipes->setObjectName("AlchemyNoRecipes");
    m_noRecipes->setAlignment(Qt::AlignCenter);
    emptyColumn->addWidget(m_noRecipes);
    auto* second = worldOverlayLabel(QStringLiteral("Pick up a Recipe to learn one."), 13,
                                     QColor::fromRgba(grey.shade(600)), empty);
    second->setAlignment(Qt::AlignCenter);
    emptyColumn->addWidget(second);
    emptyColumn->addStretch(1);
    column->addWidget(empty, 1);

    m_recipeScroll = worldOverlayScroll(page, QStringLiteral("AlchemyRecipes"));
    m_recipeList = new QWidget();
    m_recipeList->setObjectName("AlchemyRecipes");
    m_recipeList->setAttribute(Qt::WA_StyledBackground);
    m_recipeColumn = new QVBoxLayout(m_recipeList);
    m_recipeColumn->setContentsMargins(0, 0, 8, 0);
    m_recipeColumn->setSpacing(10);
    // This stretch stays the last item and pushes the cards to the top; syncRecipes inserts each
    // card before it.
    m_recipeColumn->addStretch(1);
    m_recipeScroll->setWidget(m_recipeList);
    // The list follows the width of the view, so long descriptions wrap instead of running off to
    // the side.
    m_recipeScroll->setWidgetResizable(true);
    column->addWidget(m_recipeScroll, 1);
    return page;
}

// The data must be stored first, since each sync method reads m_inputs and takes no arguments.
// place() runs last, when the number of tiles and the visible parts are settled. The open tab
// stays as it was.
void WorldAlchemyOverlay::setInputs(Inputs inputs) {
    m_inputs = std::move(inputs);
    syncMaterials();
    syncTabs();
    syncTiles();
    syncRecipes();
    place();
}

// Only the tab goes back to the first one; the data stays until the next setInputs.
void WorldAlchemyOverlay::reopen() { setTab(0); }

void WorldAlchemyOverlay::setTab(int tab) {
    // Any number other than 0 means the craft tab, so m_tab is a valid page index whatever is
    // passed in.
    m_tab = tab == 0 ? 0 : 1;
    syncTabs();
    place();
}

void WorldAlchemyOverlay::syncMaterials() {
    for (WorldAlchemyChip* chip : m_materialChips) {
        // Chips can be deleted outright, unlike recipe cards, because no click handler is attached
        // to them that could still be running.
        delete chip;
    }
    m_materialChips.clear();
    // Walking the table instead of the held materials gives the chips a fixed order. A held id
    // that the table does not know gets no chip here, though a recipe's cost can still show it.
    for (const MaterialDef& material : alchemyMaterials()) {
        const int64_t* count = m_inputs.materials.find(material.id);
        if (count == nullptr || *count <= 0) {
            continue;
        }
        auto* chip = new WorldAlchemyChip(
            QString::fromStdString(material.icon),
            QString::fromStdString(material.name) + QStringLiteral(" \u00D7") + QString::number(*count), Qt::white,
            QColor(255, 255, 255, 18), QColor(206, 147, 216, 110), m_materialsBar);
        chip->setObjectName("AlchemyMaterialChip");
        m_materialsFlow->addWidget(chip);
        // Shown now, not once the layout gets round to it: a picture taken at once has it.
        chip->show();
        m_materialChips.push_back(chip);
    }
    m_materialsBar->setVisible(!m_materialChips.empty());
    m_noMaterials->setVisible(m_materialChips.empty());
}

// Runs both when the tab changes and when new data comes in, because the craft tab's text carries
// the number of recipes.
void WorldAlchemyOverlay::syncTabs() {
    const QString accent = alchemyAccent().name();
    m_tabButtons[0]->setText(QStringLiteral("Disenchant"));
    m_tabButtons[1]->setText(craftTabText(m_inputs.recipes.size()));
    for (int i = 0; i < 2; ++i) {
        const bool selected = i == m_tab;
        QPushButton* button = m_tabButtons[i];
        // Taken from the text set just above, so the spoken name has the current count too.
        button->setAccessibleName(button->text());
        button->setChecked(selected);
        // A tab that is not selected keeps a 3 px border in a transparent colour, so its text does
        // not move when the underline appears.
        button->setStyleSheet(
            QStringLiteral("QPushButton { background: transparent; border: none; border-bottom: 3px solid %1;"
                           " color: %2; padding: 8px 0 6px 0; font-size: 14px; font-weight: %3; }"
                           "QPushButton:hover { background: rgba(255, 255, 255, 14); }")
                .arg(selected ? accent : QStringLiteral("transparent"),
                     selected ? QStringLiteral("white") : QColor::fromRgba(grey.shade(400)).name(),
                     selected ? QStringLiteral("bold") : QStringLiteral("normal")));
    }
    m_pages->setCurrentIndex(m_tab);
}

void WorldAlchemyOverlay::syncTiles() {
    const std::vector<CollectedCard>& cards = m_inputs.cards;
    syncGrid(cards, purple.shade(900), purple.shade(300));
    // A child added to a parent that is already on screen starts hidden in Qt, so banners made
    // since then have to be shown here.
    for (QLabel* banner : m_banners) {
        banner->show();
    }
    m_noCards->setVisible(cards.empty());
    m_hint->setVisible(!cards.empty());
    m_gridScroll->setVisible(!cards.empty());
}

// Banners are added at the end, one per tile, so m_banners[i] belongs to tile i. tilePlaced relies
// on that match.
void WorldAlchemyOverlay::tileAdded() {
    auto* banner = new QLabel(QStringLiteral("\u267B Disenchant"), m_grid);
    // The banner lies over the lower part of the tile, and this lets a tap on it reach the tile
    // underneath.
    banner->setAttribute(Qt::WA_TransparentForMouseEvents);
    banner->setTextFormat(Qt::PlainText);
    banner->setFont(worldOverlayFont(11, true));
    banner->setAlignment(Qt::AlignCenter);
    banner->setStyleSheet(QStringLiteral("QLabel { background: rgba(74, 20, 140, 215); color: white;"
                                         " border-bottom-left-radius: 6px; border-bottom-right-radius: 6px; }"));
    m_banners.push_back(banner);
}

// Takes the last banner, so tiles have to leave from the end for the indexes to keep matching.
// There must be at least one banner, as back() on an empty vector is undefined.
void WorldAlchemyOverlay::tileRemoved() {
    alchemyRetire(m_banners.back());
    m_banners.pop_back();
}

// QRect's bottom() is the last row inside the box, hence the + 1. A box at top 0 with height 180
// gets a banner of 20 from y = 160; with height 90 a ninth would be 10, so the minimum of 18
// applies and it starts at y = 72.
void WorldAlchemyOverlay::tilePlaced(std::size_t index, const QRect& box) {
    QLabel* banner = m_banners[index];
    const int bannerHeight = std::max(18, box.height() / 9);
    banner->setGeometry(box.left(), box.bottom() + 1 - bannerHeight, box.width(), bannerHeight);
    // Banner and tile are both children of the grid, so the banner must be raised to lie above the
    // card.
    banner->raise();
}

void WorldAlchemyOverlay::tileTapped(std::size_t index, bool inspect) {
    // A tap whose index is past the current cards is ignored.
    if (index >= m_inputs.cards.size()) {
        return;
    }
    // Card and function are both copied, since the host may hand over new inputs during the call
    // and so replace the list and the functions they came from.
    const CardModelPtr card = m_inputs.cards[index].card;
    const auto action = inspect ? m_inputs.onInspect : m_inputs.onDisenchant;
    if (action) {
        action(card);
    }
}

// Throws away all the recipe cards and builds them anew from m_inputs. It can run inside the click
// of one of those cards, when onCraft makes the host call setInputs; that card is then only
// retired and its button survives until the click is over.
void WorldAlchemyOverlay::syncRecipes() {
    for (RecipeCard& card : m_recipeCards) {
        m_recipeColumn->removeWidget(card.card);
        alchemyRetire(card.card);
    }
    m_recipeCards.clear();
    const QString accent = alchemyAccent().name();
    for (std::size_t i = 0; i < m_inputs.recipes.size(); ++i) {
        const RecipeView& view = m_inputs.recipes[i];
        const AlchemyRecipe& recipe = view.recipe;
        RecipeCard entry;
        entry.card = new QWidget(m_recipeList);
        entry.card->setObjectName("AlchemyRecipeCard");
        entry.card->setAttribute(Qt::WA_StyledBackground);
        // The selector names the card itself, so the labels and chips inside do not get the
        // background and border as well.
        entry.card->setStyleSheet(QStringLiteral("#AlchemyRecipeCard { background: rgba(255, 255, 255, 12);"
                                                 " border: 1px solid rgba(206, 147, 216, 70); border-radius: 10px; }"));
        auto* column = new QVBoxLayout(entry.card);
        column->setContentsMargins(14, 10, 14, 12);
        column->setSpacing(6);
        auto* top = new QHBoxLayout();
        top->setSpacing(10);
        entry.name = worldOverlayLabel(QString::fromStdString(recipe.name), 15, Qt::white, entry.card, true);
        top->addWidget(entry.name, 1);
        entry.craft = new QPushButton(QStringLiteral("Craft"), entry.card);
        entry.craft->setObjectName("AlchemyCraft");
        entry.craft->setCursor(Qt::PointingHandCursor);
        // The state is worked out here only, which is enough because every change of the materials
        // comes through setInputs and rebuilds the cards.
        entry.craft->setEnabled(affordable(recipe, m_inputs.materials));
        entry.craft->setStyleSheet(
            QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 8px;"
                           " padding: 6px 16px; font-size: 13px; font-weight: bold; }"
                           "QPushButton:hover { background: %2; }"
                           "QPushButton:disabled { background: rgba(255, 255, 255, 24); color: rgba(255, 255, 255, "
                           "90); }")
                .arg(QColor::fromRgba(purple.shade(600)).name(), QColor::fromRgba(purple.shade(400)).name()));
        // The handler keeps the index, not the recipe, and reads the recipe at click time. The
        // bounds check covers a retired card whose index may lie past a shorter new list.
        connect(entry.craft, &QPushButton::clicked, this, [this, i] {
            if (i >= m_inputs.recipes.size() || !m_inputs.onCraft) {
                return;
            }
            // The host's rebuild hands this panel new recipes while the craft runs.
            const AlchemyRecipe chosen = m_inputs.recipes[i].recipe;
            // Copied for the same reason as the recipe: new inputs replace the stored function
            // while it is running.
            const auto onCraft = m_inputs.onCraft;
            onCraft(chosen);
        });
        top->addWidget(entry.craft);
        column->addLayout(top);
        // Without a description no label is made, so the card has no empty row.
        if (!recipe.description.empty()) {
            entry.description = worldOverlayLabel(QString::fromStdString(recipe.description), 13,
                                                  QColor::fromRgba(grey.shade(400)), entry.card);
            entry.description->setWordWrap(true);
            column->addWidget(entry.description);
        }
        auto* chips = new QWidget(entry.card);
        auto* flow = new FlowLayout(chips, 8, 6);
        flow->setContentsMargins(0, 2, 0, 0);
        for (const auto& [id, need] : recipe.cost) {
            const int64_t* held = m_inputs.materials.find(id);
            const int64_t have = held ? *held : 0;
            // The same comparison as in affordable, with an absent material counting as 0: holding
            // 2 of 3 turns the chip to the short colour and leaves Craft disabled. Craft can also
            // be disabled with every cost covered, when the product's kind is not one that can be
            // crafted.
            const bool covered = have >= need;
            auto* chip =
                new WorldAlchemyChip(QString::fromStdString(alchemyMaterialIcon(id)), costText(id, have, need),
                                     covered ? QColor(Qt::white) : QColor::fromRgba(kShortColor),
                                     covered ? QColor(255, 255, 255, 18) : QColor(255, 82, 82, 30),
                                     covered ? QColor(255, 255, 255, 60) : QColor::fromRgba(kShortColor), chips);
            chip->setObjectName("AlchemyCostChip");
            flow->addWidget(chip);
            entry.costs.push_back(chip);
        }
        auto* arrow = worldOverlayLabel(QStringLiteral("\u2192"), 16, QColor::fromRgba(grey.shade(400)), chips, true);
        flow->addWidget(arrow);
        const QString icon = view.outputIcon ? QString::fromStdString(*view.outputIcon) : QStringLiteral("\U0001F0CF");
        // darker(300) divides the brightness by three, so the fill is a dim form of the accent
        // around the white text.
        entry.output = new WorldAlchemyChip(icon,
                                            QString::fromStdString(view.outputName) + QStringLiteral(" \u00D7") +
                                                QString::number(recipe.output.amount),
                                            Qt::white, QColor(accent).darker(300), QColor(accent), chips);
        entry.output->setObjectName("AlchemyOutputChip");
        flow->addWidget(entry.output);
        column->addWidget(chips);
        // Index i falls just before the closing stretch: with two cards in place the third goes in
        // at 2 and the stretch moves to 3. This holds because all the old cards were taken out of
        // the layout first.
        m_recipeColumn->insertWidget(static_cast<int>(i), entry.card);
        entry.card->show();
        m_recipeCards.push_back(std::move(entry));
    }
    // The notice box and the list are never visible together, so the visible one gets the whole
    // page.
    m_noRecipesBox->setVisible(m_inputs.recipes.empty());
    m_recipeScroll->setVisible(!m_inputs.recipes.empty());
}

// A press outside the panel closes it just as the close button does, with the same copy to keep
// the function alive during the call.
void WorldAlchemyOverlay::backdropPressed() {
    if (m_inputs.onClose) {
        const auto onClose = m_inputs.onClose;
        onClose();
    }
}

} // namespace zd
