#pragma once

// A temporary assets folder for the story stage's pictures: small SVG and PNG fixtures of one
// colour, files outside the assets folder and links leading out of it. While it lives the
// process-wide asset bundle reads from it.

#include "platform/asset_bundle.h"
#include "platform/files.h"
#include "widgets/art_loader.h"

#include <QColor>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace zd::test {

class StageAssets {
public:
    StageAssets() {
        EXPECT_TRUE(m_dir.isValid());
        QDir().mkpath(m_dir.filePath("assets"));
        AssetBundle::setInstanceRoot(root());
        clearArtCache();
    }
    ~StageAssets() {
        AssetBundle::setInstanceRoot(executableFolder());
        clearArtCache();
    }
    StageAssets(const StageAssets&) = delete;
    StageAssets& operator=(const StageAssets&) = delete;

    std::string root() const { return m_dir.path().toStdString(); }
    // A path below the root ("assets/story/x.svg", or "outside.svg" beside the assets folder).
    QString file(const std::string& relative) const { return m_dir.filePath(QString::fromStdString(relative)); }

    // An SVG of one colour: a plain rectangle, or with a circle of a second colour in its middle.
    void writeSvg(const std::string& relative, QRgb color, int width = 400, int height = 300) const {
        const QString svg = QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%1\" height=\"%2\" "
                                           "viewBox=\"0 0 %1 %2\"><rect width=\"%1\" height=\"%2\" fill=\"%3\"/></svg>")
                                .arg(width)
                                .arg(height)
                                .arg(QColor::fromRgba(color).name());
        write(relative, svg.toUtf8());
    }

    void writePng(const std::string& relative, QRgb color, int width = 400, int height = 200) const {
        QImage image(width, height, QImage::Format_ARGB32);
        image.fill(QColor::fromRgba(color));
        QDir().mkpath(QFileInfo(file(relative)).path());
        ASSERT_TRUE(image.save(file(relative), "PNG"));
    }

    void write(const std::string& relative, const QByteArray& bytes) const {
        QDir().mkpath(QFileInfo(file(relative)).path());
        QFile out(file(relative));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(bytes);
    }

    // A symbolic link at linkRelative that points at target (both below the root).
    void link(const std::string& targetRelative, const std::string& linkRelative) const {
        QDir().mkpath(QFileInfo(file(linkRelative)).path());
        ASSERT_TRUE(QFile::link(file(targetRelative), file(linkRelative)));
    }

private:
    QTemporaryDir m_dir;
};

// Writes a rendered picture where a failing run can be looked at.
inline void saveStagePng(const QImage& image, const QString& name) {
    const QString folder = QCoreApplication::applicationDirPath() + "/test_output/story_stage";
    QDir().mkpath(folder);
    image.save(QDir(folder).filePath(name));
}

// A click where the player would click: on whatever widget lies at that point of the window (one
// transparent to the mouse is passed over), passed on to its parents while none takes it.
inline void clickStageAt(QWidget& window, QPoint point) {
    QWidget* target = window.childAt(point);
    if (target == nullptr) {
        target = &window;
    }
    QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(&window, point));
}

inline int stageBrightness(QColor color) { return color.red() + color.green() + color.blue(); }

inline bool stageNear(QColor actual, QRgb expected, int tolerance = 3) {
    const QColor want = QColor::fromRgba(expected);
    return std::abs(actual.red() - want.red()) <= tolerance && std::abs(actual.green() - want.green()) <= tolerance &&
           std::abs(actual.blue() - want.blue()) <= tolerance;
}

} // namespace zd::test
