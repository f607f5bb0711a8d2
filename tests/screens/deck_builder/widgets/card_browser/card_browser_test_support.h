#pragma once

// The card browser's tests: a deck builder controller over a card pool on a fresh database, the
// browser panel in a navigator page, and the few moves a player makes on it.

#include "data/database_test_support.h"
#include "navigation/navigator.h"
#include "screens/deck_builder/deck_builder_controller.h"
#include "screens/deck_builder/widgets/card_browser/card_browser_panel.h"
#include "screens/deck_builder/widgets/card_browser/card_filter_bar.h"
#include "screens/deck_builder/widgets/card_browser/card_grid.h"
#include "screens/deck_builder/widgets/card_browser/card_tile.h"
#include "screens/deck_builder/widgets/card_browser/filter_dropdown.h"
#include "screens/deck_builder/widgets/card_browser/sort_button.h"
#include "support/deck_builder_pool.h"
#include "widgets/game_card_preview.h"
#include "widgets/material_colors.h"
#include "widgets/widget_test_support.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

namespace zd::test {

inline bool nearColour(QColor a, QRgb b, int tolerance = 12) {
    const QColor c = QColor::fromRgba(b);
    return std::abs(a.red() - c.red()) <= tolerance && std::abs(a.green() - c.green()) <= tolerance &&
           std::abs(a.blue() - c.blue()) <= tolerance;
}

// In the tile's own coordinates: a point of the hover strip, which sits on the art just above the
// name band, and a point of the name band at the foot, which the strip keeps clear of.
inline QPoint tileStripPoint(const CardTile& tile) {
    const double nameTop = GameCardPreview(tile.card(), tile.width(), tile.height()).nameBarRect().top();
    return QPoint(6, static_cast<int>(nameTop) - 3);
}
inline QPoint tileNamePoint(const CardTile& tile) { return QPoint(6, tile.height() - 3); }

// Runs what the last steps posted: deferred deletes and queued calls.
inline void settleEvents() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
    }
}

// The page behind the browser: the builder's dark scaffold.
class BrowserPage : public QWidget {
public:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), QColor(0xFF303030)); }
};

class CardBrowserFixture : public ::testing::Test {
public:
    // A started controller listing these cards, and the panel over it in a navigator of that size.
    void open(std::vector<CardModelPtr> cards, QSize size = QSize(1280, 720)) {
        controller = std::make_unique<DeckBuilderController>(temp.db());
        controller->cardSource = [cards]() {
            Completer<std::vector<CardModelPtr>> done;
            done.complete(cards);
            return done.future();
        };
        runTask(controller->initialize());
        navigator = std::make_unique<Navigator>();
        navigator->resize(size);
        page = new BrowserPage;
        navigator->push(page, "/deck-builder");
        panel = new CardBrowserPanel(controller.get(), page);
        panel->setGeometry(QRect(QPoint(0, 0), size));
        navigator->show();
        settle();
    }
    void TearDown() override {
        navigator.reset();
        controller.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    static void settle() { settleEvents(); }

    CardFilterBar& bar() const { return *panel->filterBar(); }
    CardGrid& grid() const { return *panel->grid(); }
    FilterDropdown& dropdown(size_t index) const { return *bar().filterDropdowns()[index]; }
    SortButton& sortButton(size_t index) const { return *bar().sortButtons()[index]; }

    // What a choice in an open drop-down menu does.
    static void choose(QComboBox& comboBox, int index) {
        comboBox.setCurrentIndex(index);
        emit comboBox.activated(index);
        settle();
    }
    static void click(QWidget& widget, Qt::MouseButton button = Qt::LeftButton) {
        QTest::mouseClick(&widget, button);
        settle();
    }
    static void hover(QWidget& widget) {
        QEnterEvent enter(QPointF(5, 5), widget.mapToGlobal(QPointF(5, 5)), widget.mapToGlobal(QPointF(5, 5)));
        QCoreApplication::sendEvent(&widget, &enter);
    }
    static void unhover(QWidget& widget) {
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(&widget, &leave);
    }

    TempDatabase temp;
    std::unique_ptr<DeckBuilderController> controller;
    std::unique_ptr<Navigator> navigator;
    QWidget* page = nullptr;
    CardBrowserPanel* panel = nullptr;
};

} // namespace zd::test
