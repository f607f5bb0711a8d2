#pragma once

// Shared pieces of the rendered-image tests of the shared screen components: the process's frame
// ticker on a clock the test moves, a plain board of cells to lay the board's layers over, and
// rendering a component into an image (written out for a person to look at).

#include "support/manual_clock.h"
#include "widgets/ticker.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QRectF>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "game/core/models/position.h"

namespace zd::test {

// The ticker on a manual clock with a frame every 10 ms, so times land on frames.
class ManualFrames : public ::testing::Test {
protected:
    ManualFrames() {
        Ticker::instance().useTimeSource(clock, [this] { return clock.now(); });
        Ticker::instance().setFrameIntervalMs(10);
    }
    ~ManualFrames() override { Ticker::instance().useRealTime(); }

    ManualClock clock;
};

// A plain board of rows × cols square cells of `cell` pixels, one pixel apart, 8 pixels in from
// its edge, as the match board lays them out.
class GridBoard : public QWidget {
public:
    GridBoard(int rows, int cols, double cell) : m_rows(rows), m_cols(cols), m_cell(cell) {
        resize(static_cast<int>(16 + cols * (cell + 1) - 1), static_cast<int>(16 + rows * (cell + 1) - 1));
    }
    QRectF cellRect(const Position& at) const {
        return QRectF(at.col * (m_cell + 1) + 8, at.row * (m_cell + 1) + 8, m_cell, m_cell);
    }
    double cellSize() const { return m_cell; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), QColor(0xFF1B1B22));
        for (int r = 0; r < m_rows; ++r) {
            for (int c = 0; c < m_cols; ++c) {
                painter.fillRect(cellRect(Position(r, c)), (r + c) % 2 == 0 ? QColor(0xFF3A4A3A) : QColor(0xFF344434));
            }
        }
    }

private:
    int m_rows;
    int m_cols;
    double m_cell;
};

// The component and its children drawn into an image; with background, its own background too.
inline QImage renderWidget(QWidget& widget, bool background = true) {
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QWidget::RenderFlags flags = QWidget::DrawChildren;
    if (background) {
        flags |= QWidget::DrawWindowBackground;
    }
    widget.render(&image, QPoint(), QRegion(), flags);
    return image;
}

// The quality the tests write their grabs at: Qt takes 80 as zlib's fastest compression. A PNG
// is lossless at every level; a window's grab (1280 × 800) is written in about half the time of
// the default level (89 ms against 190 ms) and is a third larger.
constexpr int kShotPngQuality = 80;

// Writes the image into the test's folder, and into the folder named by ZD_SHOT_DIR when set, as
// name + ".png".
inline void saveShot(const QImage& image, const std::string& name) {
    static QTemporaryDir folder;
    image.save(QDir(folder.path()).filePath(QString::fromStdString(name + ".png")), "PNG", kShotPngQuality);
    const QByteArray shots = qgetenv("ZD_SHOT_DIR");
    if (!shots.isEmpty()) {
        QDir().mkpath(QString::fromUtf8(shots));
        image.save(QDir(QString::fromUtf8(shots)).filePath(QString::fromStdString(name + ".png")), "PNG",
                   kShotPngQuality);
    }
}

// How many pixels of the rectangle pass the test.
inline int countPixels(const QImage& image, const QRect& area, const std::function<bool(QColor)>& test) {
    int count = 0;
    const QRect inside = area & image.rect();
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            if (test(image.pixelColor(x, y))) {
                ++count;
            }
        }
    }
    return count;
}

} // namespace zd::test
