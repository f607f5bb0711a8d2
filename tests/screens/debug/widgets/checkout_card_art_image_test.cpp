#include "screens/debug/widgets/checkout_card_art_image.h"

#include "config/app_mode_config.h"
#include "platform/asset_bundle.h"
#include "platform/files.h"
#include "platform/preferences.h"
#include "widgets/art_loader.h"
#include "widgets/widget_test_support.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>

namespace zd {
namespace {

void writePicture(const QString& file, QColor color) {
    QDir().mkpath(QFileInfo(file).path());
    QImage image(20, 10, QImage::Format_ARGB32);
    image.fill(color);
    ASSERT_TRUE(image.save(file));
}

// Where the art comes from: the developer's copy first in debug builds, the packaged image
// otherwise, each covering the box; nothing for a missing file or a path that leaves the folder.
TEST(CheckoutCardArtImage, SourceOrderByBuildAndPath) {
    QTemporaryDir folder; // holds the assets, the checkout and a file outside both
    const QString assets = folder.path() + "/install";
    const QString checkout = folder.path() + "/checkout";
    writePicture(assets + "/assets/card_art/knight.png", Qt::red);
    writePicture(checkout + "/assets/card_art/knight.png", Qt::blue);
    writePicture(assets + "/assets/card_art/squire.png", Qt::red);
    writePicture(folder.path() + "/secret.png", Qt::green);
    AssetBundle::setInstanceRoot(assets.toStdString());
    Preferences::instance().setString("dev_card_sync_root", checkout.toStdString());

    using Shown = CheckoutCardArtImage::Shown;
    const struct {
        const char* mode;
        const char* path;
        Shown shown;
        QRgb pixel; // at the box's left edge: a covering image reaches it
    } rows[] = {
        {"debug", "assets/card_art/knight.png", Shown::developer, 0xFF0000FF},
        {"release", "assets/card_art/knight.png", Shown::asset, 0xFFFF0000},
        {"debug", "assets/card_art/squire.png", Shown::asset, 0xFFFF0000},
        {"debug", "assets/card_art/missing.png", Shown::nothing, 0},
        {"debug", "assets/../../secret.png", Shown::nothing, 0},
        {"debug", "", Shown::nothing, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.mode) + " " + row.path);
        AppModeConfig::initialize(row.mode);
        clearArtCache();
        CardArt art;
        art.imagePath = row.path;
        CheckoutCardArtImage image(art);
        image.resize(40, 56);
        const QImage shot = test::renderWidget(image, false);
        EXPECT_EQ(image.shown(), row.shown);
        EXPECT_EQ(shot.pixel(0, 28), row.pixel);
        EXPECT_EQ(shot.pixel(20, 0), row.pixel);
    }
    Preferences::instance().remove("dev_card_sync_root");
    AssetBundle::setInstanceRoot(executableFolder());
    AppModeConfig::initialize("debug");
    clearArtCache();
}

} // namespace
} // namespace zd
