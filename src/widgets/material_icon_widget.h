#pragma once

// Header only, as app_bar_button.h: a source of its own would move every later source of the
// library into another batch.

#include "widgets/material_icons.h"

#include <QColor>
#include <QPainter>
#include <QWidget>

#include <string>
#include <utility>

namespace zd {

// A Material icon at a fixed size, as a widget of its own: the glyph fills the square.
class MaterialIconWidget : public QWidget {
public:
    MaterialIconWidget(std::string name, int size, QColor color, QWidget* parent = nullptr)
        : QWidget(parent), m_name(std::move(name)), m_color(std::move(color)) {
        setFixedSize(size, size);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        MaterialIcons::paintNamed(painter, m_name, QRectF(rect()), width(), m_color);
    }

private:
    std::string m_name;
    QColor m_color;
};

} // namespace zd
