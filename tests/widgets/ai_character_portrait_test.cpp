/*
 * Checks which picture a portrait widget chooses and what it then draws, from the text of a colour
 * up to the portraits the application ships. Small helpers build a personality and compare pixels;
 * the source tests lay out a developer checkout and an assets folder in temporary directories and
 * ask the widget what it took. App mode, bundle root, checkout preference and art cache are shared
 * by the whole process, so they must be set before a portrait is made and put back afterwards. The
 * remaining tests render widgets and probe pixels, and the last one reads the real personality
 * files.
 */
#include "widgets/ai_character_portrait.h"

#include "config/app_mode_config.h"
#include "platform/asset_bundle.h"
#include "platform/files.h"
#include "platform/preferences.h"
#include "support/test_support.h"
#include "widget_test_support.h"
#include "widgets/art_loader.h"
#include "widgets/temp_art_overlay.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <memory>
#include <string>
#include <vector>

namespace zd {
namespace {

const QString kFixtures = QString::fromStdString(test::fixturePath("portraits"));

// An empty path names no portrait and so leads to the colour fallback, in which the name and the
// two colours become visible.
std::shared_ptr<AIPersonality> personality(const std::string& name, const std::string& path = "",
                                           const std::string& primary = "#3060C0",
                                           const std::string& accent = "#FFD040") {
    auto p = std::make_shared<AIPersonality>();
    p->id = "test";
    p->character.name = name;
    p->character.appearance.portraitPath = path;
    p->character.appearance.primaryColor = primary;
    p->character.appearance.accentColor = accent;
    return p;
}

// Compares red, green and blue one by one and leaves alpha out, so a test that cares about
// transparency has to check alpha itself.
bool near(QColor actual, QRgb expected, int tolerance) {
    const QColor e = QColor::fromRgba(expected);
    return std::abs(actual.red() - e.red()) <= tolerance && std::abs(actual.green() - e.green()) <= tolerance &&
           std::abs(actual.blue() - e.blue()) <= tolerance;
}

TEST(AICharacterPortrait, ColorTextsAndAssetPaths) {
    struct Row {
        const char* text;
        QRgb color;
    };
    // The rows fit one rule: drop one leading "#", put "FF" in front, and read the last eight
    // digits as alpha, red, green and blue. "3060C0" becomes FF3060C0, while "#80123456" keeps its
    // own alpha of 80 because the added "FF" falls outside the last eight.
    const Row rows[] = {
        {"#3060C0", 0xFF3060C0},       {"3060C0", 0xFF3060C0},
        {"#80123456", 0x80123456},     {"", 0x000000FF}, // "FF" alone: alpha 0
        {"zzz", 0xFF9E9E9E},                             // not hexadecimal: grey
        {"#12#34", 0xFF9E9E9E},                          // only the first "#" is dropped; the second is no hex digit
        {"#123456789ABC", 0x56789ABC},                   // the last eight digits, no overflow
    };
    for (const Row& row : rows) {
        EXPECT_EQ(AICharacterPortrait::parseColor(row.text).rgba(), row.color) << row.text;
    }
    // The folder is put in front only when the path does not have it yet, so both spellings in a
    // personality lead to the same file.
    EXPECT_EQ(AICharacterPortrait::assetPathOf("portraits/x.png"), "assets/portraits/x.png");
    EXPECT_EQ(AICharacterPortrait::assetPathOf("assets/a.png"), "assets/a.png");
}

TEST(AICharacterPortrait, FileFunctions) {
    EXPECT_TRUE(checkFileExists(kFixtures + "/figure.png"));
    EXPECT_FALSE(checkFileExists(kFixtures + "/missing.png"));
    EXPECT_FALSE(checkFileExists(kFixtures)) << "a folder is no file";
    EXPECT_FALSE(checkFileExists(QString()));

    bool fellBack = false;
    // The widget comes back without a parent, so the test owns it and deletes it through the
    // pointer. The fallback is only a callback: it must not run when the picture loads.
    std::unique_ptr<QWidget> image(buildImageFromFile(
        kFixtures + "/figure.png",
        [&] {
            fellBack = true;
            return new QWidget;
        },
        64));
    EXPECT_FALSE(fellBack);
    EXPECT_EQ(image->size(), QSize(64, 64));
    // Not enlarged: the 24 pixel figure sits in the middle, the corners stay empty.
    const QImage shot = test::renderWidget(*image, false);
    test::saveShot(shot, "portrait_image_from_file");
    // The figure of 24 px in a box of 64 starts at (64 - 24) / 2 = 20 and ends at 43. So (2, 2) is
    // empty and (22, 22) is just inside its corner; an enlarged figure would have coloured (2, 2)
    // too.
    EXPECT_EQ(qAlpha(shot.pixel(2, 2)), 0);
    EXPECT_TRUE(near(shot.pixelColor(32, 28), 0xFFC800C8, 30)) << "the figure's middle";
    EXPECT_TRUE(near(shot.pixelColor(22, 22), 0xFF00968C, 30)) << "its teal ground, unscaled";

    // The flag is still false from the first call, so it can only turn true through this one.
    std::unique_ptr<QWidget> broken(buildImageFromFile(
        kFixtures + "/banner.svg.missing",
        [&] {
            fellBack = true;
            return new QWidget;
        },
        64));
    EXPECT_TRUE(fellBack);
}

// The source order over a developer checkout and an assets folder of the test's own.
class PortraitSources : public ::testing::Test {
protected:
    // Each file name stands for one case: in both folders, in one only, unreadable in the checkout
    // but good in the assets, or outside the assets folder. The roots are set last, once the files
    // exist.
    void SetUp() override {
        ASSERT_TRUE(assets.isValid() && checkout.isValid());
        copy(kFixtures + "/figure.png", assets.path() + "/assets/portraits/both.png");
        copy(kFixtures + "/figure.png", checkout.path() + "/assets/portraits/both.png");
        copy(kFixtures + "/figure.png", assets.path() + "/assets/portraits/asset_only.png");
        copy(kFixtures + "/figure.png", checkout.path() + "/assets/portraits/dev_only.png");
        copy(kFixtures + "/banner.svg", assets.path() + "/assets/portraits/both.svg");
        copy(kFixtures + "/banner.svg", checkout.path() + "/assets/portraits/both.svg");
        // PNG data under an upper-case SVG ending: it can only show if the ending is compared with
        // its letter case and the file goes to the raster loader.
        copy(kFixtures + "/figure.png", assets.path() + "/assets/portraits/upper.SVG");
        // This file really exists, one level above the checkout's assets folder. The two rows with
        // ".." in their path must therefore fail because the path is refused, not because nothing
        // is there.
        copy(kFixtures + "/figure.png", checkout.path() + "/outside.png");
        // Opening a file for writing does not create folders; this one exists because the copies
        // above have made it.
        QFile broken(checkout.path() + "/assets/portraits/broken.png");
        ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
        broken.write("not a picture");
        broken.close();
        // A good copy in the assets folder makes the case sharp: a developer file that does not
        // decode ends in the colour fallback, although the bundle could have supplied the picture.
        copy(kFixtures + "/figure.png", assets.path() + "/assets/portraits/broken.png");
        AssetBundle::setInstanceRoot(assets.path().toStdString());
        Preferences::instance().setString("dev_card_sync_root", checkout.path().toStdString());
        clearArtCache();
    }
    // Later tests in the same process read these settings too. The shipped portraits, for one,
    // need the bundle root back at the executable's folder.
    void TearDown() override {
        Preferences::instance().remove("dev_card_sync_root");
        AssetBundle::setInstanceRoot(executableFolder());
        AppModeConfig::initialize("debug");
        clearArtCache();
    }
    // QFile::copy neither creates folders nor overwrites, so the folder is made first and each
    // target must be new, which holds in a fresh temporary directory. A failed ASSERT leaves only
    // this helper, not SetUp.
    static void copy(const QString& from, const QString& to) {
        QDir().mkpath(QFileInfo(to).path());
        ASSERT_TRUE(QFile::copy(from, to)) << to.toStdString();
    }

    QTemporaryDir assets;
    QTemporaryDir checkout;
};

TEST_F(PortraitSources, SourceOrderTable) {
    using Shown = AICharacterPortrait::Shown;
    struct Row {
        const char* path;
        const char* mode;
        Shown shown;
    };
    // In debug mode the checkout comes first and the bundle steps in when the file is missing
    // there; in release and demo the checkout is ignored. That is why dev_only.png shows in debug
    // and falls back to colours in release.
    const Row rows[] = {
        {"", "debug", Shown::colorFallback},
        {"portraits/both.png", "debug", Shown::developerImage},
        {"portraits/both.png", "release", Shown::assetImage},
        {"portraits/both.png", "demo", Shown::assetImage},
        {"assets/portraits/both.png", "debug", Shown::developerImage}, // not prefixed twice
        {"portraits/asset_only.png", "debug", Shown::assetImage},
        {"portraits/dev_only.png", "debug", Shown::developerImage},
        {"portraits/dev_only.png", "release", Shown::colorFallback},
        {"portraits/missing.png", "debug", Shown::colorFallback},
        {"portraits/broken.png", "debug", Shown::colorFallback}, // the developer's copy does not decode
        {"portraits/both.svg", "debug", Shown::developerSvg},
        {"portraits/both.svg", "release", Shown::assetSvg},
        {"portraits/missing.svg", "debug", Shown::colorFallback},
        {"portraits/upper.SVG", "debug", Shown::assetImage}, // other letter case: a raster image
        {"../outside.png", "debug", Shown::colorFallback},   // never outside either assets folder
        {"portraits/../../outside.png", "debug", Shown::colorFallback},
    };
    for (const Row& row : rows) {
        // The mode has to be set before the portrait is made, as the source is already chosen when
        // the constructor returns. The cache is emptied so that a row does not get a picture
        // loaded for the row before.
        AppModeConfig::initialize(row.mode);
        clearArtCache();
        AICharacterPortrait portrait(personality("Vela", row.path), 64);
        EXPECT_EQ(portrait.shown(), row.shown) << row.path << " in " << row.mode;
        EXPECT_NE(portrait.content(), nullptr) << row.path;
    }
}

TEST_F(PortraitSources, SvgCoversAndCentresAndAssetImageCovers) {
    AppModeConfig::initialize("release");
    AICharacterPortrait vector(personality("Vela", "portraits/both.svg"), 80);
    ASSERT_EQ(vector.shown(), AICharacterPortrait::Shown::assetSvg);
    const QImage svg = test::renderWidget(vector, false);
    test::saveShot(svg, "portrait_svg_asset");
    ASSERT_EQ(svg.size(), QSize(80, 80));
    // Covered: the wide picture's middle fills the square, its blue ends are cut away.
    for (const QPoint at : {QPoint(1, 1), QPoint(78, 1), QPoint(1, 78), QPoint(78, 78)}) {
        EXPECT_TRUE(near(svg.pixelColor(at), 0xFFFF8000, 20)) << at.x() << "," << at.y();
    }
    // The white mark (a fifth of the picture's height) in the middle.
    EXPECT_TRUE(near(svg.pixelColor(40, 40), 0xFFFFFFFF, 10));
    // The picture is scaled to the full height of 80, so the mark is 16 px high and reaches from
    // 32 to 48. At y = 29 the orange ground must show again, which fails if the mark is too large
    // or off centre.
    EXPECT_TRUE(near(svg.pixelColor(40, 29), 0xFFFF8000, 20));

    AppModeConfig::initialize("debug");
    AICharacterPortrait developer(personality("Vela", "portraits/both.svg"), 80);
    ASSERT_EQ(developer.shown(), AICharacterPortrait::Shown::developerSvg);
    const QImage dev = test::renderWidget(developer, false);
    test::saveShot(dev, "portrait_svg_developer");
    EXPECT_TRUE(near(dev.pixelColor(1, 78), 0xFFFF8000, 20));
    EXPECT_TRUE(near(dev.pixelColor(40, 40), 0xFFFFFFFF, 10));

    // Found only in the bundle, so debug mode falls through to it. The 24 px figure is enlarged to
    // fill 48, unlike in buildImageFromFile, which leaves it at its own size.
    AICharacterPortrait raster(personality("Vela", "portraits/asset_only.png"), 48);
    const QImage covered = test::renderWidget(raster, false);
    test::saveShot(covered, "portrait_raster_asset");
    EXPECT_TRUE(near(covered.pixelColor(1, 1), 0xFF00968C, 30)) << "cover fills the corners";
}

TEST(AICharacterPortraitRendered, ColourFallbackGradientAndInitial) {
    AICharacterPortrait portrait(personality("vela", "", "#3060C0", "#FFD040"), 96);
    ASSERT_EQ(portrait.shown(), AICharacterPortrait::Shown::colorFallback);
    QImage image(portrait.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    // Only the children are drawn, without the window background, so the black fill stays behind
    // the translucent wash and its strength can be read from the colour: blue is 192 * 0.3, about
    // 58, at the top left and 192 * 0.6, about 115, at the bottom right.
    portrait.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    test::saveShot(image, "portrait_colour_fallback");
    // Over black: P at 30 % at the top left, P at 60 % at the bottom right.
    const QColor topLeft = image.pixelColor(1, 1);
    const QColor bottomRight = image.pixelColor(94, 94);
    EXPECT_NEAR(topLeft.blue(), 0xC0 * 0.3, 8);
    EXPECT_NEAR(bottomRight.blue(), 0xC0 * 0.6, 8);
    EXPECT_NEAR(bottomRight.red(), 0x30 * 0.6, 6);
    // The upper-cased initial in the accent colour.
    const int accent = test::countPixels(image, QRect(24, 24, 48, 48),
                                         [](QColor c) { return c.red() > 220 && c.green() > 180 && c.blue() < 110; });
    EXPECT_GT(accent, 60);

    // An empty accent reads as alpha 0: the initial is invisible, the wash stays.
    AICharacterPortrait hidden(personality("vela", "", "#3060C0", ""), 96);
    QImage none(hidden.size(), QImage::Format_ARGB32_Premultiplied);
    none.fill(Qt::black);
    hidden.render(&none, QPoint(), QRegion(), QWidget::DrawChildren);
    // The wash is too weak to be counted here: its red reaches at most 0x30 * 0.6, about 29, so a
    // value above 100 could only come from the letter.
    EXPECT_EQ(test::countPixels(none, QRect(24, 24, 48, 48), [](QColor c) { return c.red() > 100; }), 0);

    // No name: "?"; a bad primary colour: grey.
    AICharacterPortrait unnamed(personality("", "", "zzz", "#FFFFFF"), 96);
    QImage grey(unnamed.size(), QImage::Format_ARGB32_Premultiplied);
    grey.fill(Qt::black);
    unnamed.render(&grey, QPoint(), QRegion(), QWidget::DrawChildren);
    test::saveShot(grey, "portrait_unnamed");
    const QColor wash = grey.pixelColor(94, 94);
    // The grey of 158 at 60 % over black gives about 95. Equal red and blue show that it is a true
    // grey, and the white question mark stands far above it at more than 240.
    EXPECT_NEAR(wash.red(), 0x9E * 0.6, 8);
    EXPECT_NEAR(wash.red(), wash.blue(), 2);
    EXPECT_GT(test::countPixels(grey, QRect(24, 24, 48, 48), [](QColor c) { return c.red() > 240; }), 20);
}

TEST(AICharacterPortraitRendered, RobotPlaceholderWithoutPersonality) {
    // A frame is asked for, yet the widget stays at 100 px: without a personality the placeholder
    // draws its own border inside the square.
    AICharacterPortrait portrait(nullptr, 100, true);
    EXPECT_EQ(portrait.shown(), AICharacterPortrait::Shown::placeholder);
    EXPECT_EQ(portrait.size(), QSize(100, 100)) << "the placeholder has no frame or glow";
    const QImage image = test::renderWidget(portrait, false);
    test::saveShot(image, "portrait_placeholder");
    // The border is 0.04 * 100 = 4 px wide, so y = 2 lies in it and y = 6 just inside.
    EXPECT_TRUE(near(image.pixelColor(50, 2), AICharacterPortrait::kPlaceholderFrame, 6)) << "frame, 0.04 S wide";
    EXPECT_TRUE(near(image.pixelColor(50, 6), AICharacterPortrait::kPlaceholderFill, 4)) << "fill inside it";
    EXPECT_GT(test::countPixels(image, QRect(25, 25, 50, 50),
                                [](QColor c) { return std::abs(c.red() - 0x9E) < 10 && c.alpha() == 255; }),
              200)
        << "the robot";
}

TEST(AICharacterPortraitRendered, FrameAndTempRibbon) {
    auto temp = personality("Vela", "", "#E040A0", "#FFFFFF");
    temp->character.appearance.isTemp = true;
    AICharacterPortrait framed(temp, 100, true);
    EXPECT_TRUE(framed.isWrappedInTempRibbon());
    // The overlay sits between the portrait and its picture, so the content's parent is the ribbon
    // widget and not the portrait itself.
    EXPECT_NE(qobject_cast<TempArtOverlay*>(framed.content()->parentWidget()), nullptr);
    // The glow makes the widget larger than the requested size, but the picture's square keeps its
    // 100 px. Positions must be measured from this rectangle, not from the widget's corner.
    const QRectF square = framed.squareRect();
    EXPECT_DOUBLE_EQ(square.width(), 100);
    EXPECT_GT(framed.width(), 100) << "room for the glow";
    QImage image(framed.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    framed.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    test::saveShot(image, "portrait_framed_temp");
    const int left = static_cast<int>(square.left());
    const int mid = static_cast<int>(square.center().y());
    EXPECT_TRUE(near(image.pixelColor(left + 1, mid), 0xFFE040A0, 20)) << "frame in P";
    // Three pixels outside the square there is only black behind, so red at this place must come
    // from the glow.
    EXPECT_GT(image.pixelColor(left - 3, mid).red(), 30) << "glow of P outside";
    // The ribbon's red tint and white letters over the middle.
    EXPECT_GT(test::countPixels(image, square.toRect().adjusted(20, 30, -20, -30),
                                [](QColor c) { return c.red() > 235 && c.green() > 235 && c.blue() > 235; }),
              10);

    auto plain = personality("Vela");
    AICharacterPortrait unframed(plain, 100, false);
    EXPECT_FALSE(unframed.isWrappedInTempRibbon());
    EXPECT_EQ(unframed.size(), QSize(100, 100));
}

// Walks objects and arrays to any depth, so a path counts wherever it stands in the file. An empty
// path, or a value that is no text, goes to the other branch, where plain values end the walk.
// Paths named twice are kept twice.
void collectPortraitPaths(const nlohmann::ordered_json& value, std::vector<std::string>& paths) {
    if (value.is_object()) {
        for (const auto& [key, inner] : value.items()) {
            if (key == "portraitPath" && inner.is_string() && !inner.get<std::string>().empty()) {
                paths.push_back(inner.get<std::string>());
            } else {
                collectPortraitPaths(inner, paths);
            }
        }
    } else if (value.is_array()) {
        for (const auto& inner : value) {
            collectPortraitPaths(inner, paths);
        }
    }
}

// Every portrait a shipped personality names is in the built assets and is shown, not the
// fallback; a personality naming none shows its colours and initial by design.
TEST(ShippedPortraits, EveryNamedPortraitPathLoads) {
    // Release mode leaves a developer's checkout out of the search, so a picture that exists only
    // there cannot hide a gap in the built assets.
    AppModeConfig::initialize("release");
    clearArtCache();
    std::vector<std::string> paths;
    int files = 0;
    for (const std::string& file : AssetBundle::instance().list("assets/ai_personalities/")) {
        // The length is checked first because size() - 5 is unsigned and would wrap round for a
        // shorter name.
        if (file.size() < 5 || file.compare(file.size() - 5, 5, ".json") != 0) {
            continue;
        }
        ++files;
        const auto text = AssetBundle::instance().loadString(file);
        ASSERT_TRUE(text.has_value()) << file;
        // The last argument turns exceptions off: bad JSON comes back as a discarded value, and
        // the check below can name the file.
        const auto json = nlohmann::ordered_json::parse(*text, nullptr, false);
        ASSERT_FALSE(json.is_discarded()) << file;
        collectPortraitPaths(json, paths);
    }
    // Guards against passing on an empty listing. The list of paths has no such check, as
    // personalities may name no portrait at all.
    EXPECT_GT(files, 0);
    for (const std::string& path : paths) {
        AICharacterPortrait portrait(personality("Named", path), 64);
        EXPECT_TRUE(portrait.shown() == AICharacterPortrait::Shown::assetImage ||
                    portrait.shown() == AICharacterPortrait::Shown::assetSvg)
            << path;
    }
    AppModeConfig::initialize("debug");
}

} // namespace
} // namespace zd
