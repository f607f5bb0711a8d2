#pragma once

// Shared pieces of the info panel's tests: a section laid out alone under a scale holder on the
// panel's dark backdrop, rendered to an image, and the colours a probe expects there.

#include "game/core/models/unit_on_board.h"
#include "screens/debug/widgets/info_panel/info_panel_scaling.h"
#include "support/test_cards.h"
#include "widgets/widget_test_support.h"

#include <QApplication>
#include <QColor>
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QLayout>
#include <QPalette>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>

namespace zd::test {

// The panel's backdrop behind every section in these tests.
inline constexpr QRgb kPanelBackdrop = 0xFF212121;

// One section made under a holder of the given scale and laid out at the given width (its
// height is what it asks for at that width).
class PanelStage {
public:
    PanelStage(double scale, int width, const std::function<QWidget*(QWidget* parent)>& make)
        : holder(std::make_unique<InfoPanelScaling>(scale)) {
        holder->setAutoFillBackground(true);
        QPalette palette = holder->palette();
        palette.setColor(QPalette::Window, QColor::fromRgba(kPanelBackdrop));
        holder->setPalette(palette);
        section = make(holder.get());
        holder->setPanel(section);
        layOut(width);
    }

    void layOut(int width) {
        holder->layout()->activate();
        int height = holder->hasHeightForWidth() ? holder->heightForWidth(width) : -1;
        if (height <= 0) {
            height = holder->sizeHint().height();
        }
        holder->resize(width, std::max(1, height));
        holder->show();
        QApplication::processEvents();
        holder->layout()->activate();
    }

    QImage render() { return renderWidget(*holder); }

    // A child's rectangle in the holder's coordinates.
    QRect rectOf(const QWidget* child) const { return QRect(child->mapTo(holder.get(), QPoint(0, 0)), child->size()); }

    std::unique_ptr<InfoPanelScaling> holder;
    QWidget* section = nullptr;
};

// A unit of player 1 on the card, at a level with some experience.
inline UnitOnBoard panelUnit(CardModelPtr card, int64_t level = 1, int64_t exp = 0) {
    UnitOnBoard unit(std::move(card), "panel_unit", Player::player1, Position(0, 0));
    unit.level = level;
    unit.exp = exp;
    return unit;
}

// A hero card whose own level sets its experience step (level x 10), so a level-1 card needs
// 20 for level 2, 30 for 3, 40 for 4 and 50 for 5.
inline std::shared_ptr<CardModel> heroCardAtLevel(int64_t cardLevel) {
    auto card = heroUnitCard("panel_hero");
    card->stats->level = cardLevel;
    return card;
}

// top drawn over bottom (bottom opaque).
inline QColor over(QColor top, QColor bottom) {
    const double a = top.alphaF();
    return QColor::fromRgbF(static_cast<float>(top.redF() * a + bottom.redF() * (1 - a)),
                            static_cast<float>(top.greenF() * a + bottom.greenF() * (1 - a)),
                            static_cast<float>(top.blueF() * a + bottom.blueF() * (1 - a)));
}

// The colour at the opacity, as the panel draws it.
inline QColor at(QRgb rgb, double opacity) {
    QColor color = QColor::fromRgba(rgb);
    color.setAlpha(static_cast<int>(std::lround(255.0 * opacity)));
    return color;
}

// Layers drawn over the backdrop, the first lowest.
inline QColor onBackdrop(std::initializer_list<QColor> layers) {
    QColor result = QColor::fromRgba(kPanelBackdrop);
    for (const QColor& layer : layers) {
        result = over(layer, result);
    }
    return result;
}

// Writes the image like saveShot, and also into the build tree beside the test program
// (test_shots/info_panel/), where it stays after the run for a person to look at.
inline void saveInfoPanelShot(const QImage& image, const std::string& name) {
    saveShot(image, name);
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/../test_shots/info_panel");
    QDir().mkpath(folder);
    image.save(QDir(folder).filePath(QString::fromStdString(name + ".png")));
}

inline bool near(QColor a, QColor b, int tolerance) {
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

inline std::string describe(QColor c) {
    return "(" + std::to_string(c.red()) + ", " + std::to_string(c.green()) + ", " + std::to_string(c.blue()) + ")";
}

} // namespace zd::test
