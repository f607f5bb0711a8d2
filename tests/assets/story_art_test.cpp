// The story's pictures as the build writes them into the assets: every place, character and
// illustration exists, keeps to what Qt's SVG renderer draws, and reads well where it is shown.

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QSet>
#include <QStringList>
#include <QSvgRenderer>
#include <QXmlStreamReader>

#include "platform/asset_bundle.h"
#include "screens/story/widgets/character_sprite.h"
#include "services/story_loader_service.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

namespace {

// Checks a fixed list of SVG pictures by parsing, rendering and sampling them, and writes sheets
// for a person to look at. storyArtCases() gives each picture its path, kind and colours, and the
// kind decides the expected view box, the pixel checks and the way it is drawn. The first test and
// the contact sheet share the helpers that paint a background over its gradient. The episode test
// works the other way round, from the loaded stories to the illustration files they name.
enum class StoryArtKind { background, character, illustration };

// Fields that do not apply to a kind stay 0. The colours are QRgb values in the form 0xAARRGGBB.
struct StoryArtCase {
    std::string path;  // under the assets folder
    StoryArtKind kind;
    QRgb top = 0;      // a background's gradient, drawn beneath it
    QRgb bottom = 0;
    QRgb stage = 0;    // a character's stage colour
};

// The order counts: the contact sheet fills its cells in this sequence. The list yields ten
// backgrounds, 6 + 5 + 5 + 4 = 20 characters and three illustrations, and the sheet test expects
// the first two totals.
std::vector<StoryArtCase> storyArtCases() {
    std::vector<StoryArtCase> cases;
    const struct {
        const char* id;
        QRgb top;
        QRgb bottom;
    } places[] = {{"academy_entrance", 0xFF1A237E, 0xFF000000}, {"training_grounds", 0xFF3E2723, 0xFF212121},
                  {"headmistress_chamber", 0xFF4A148C, 0xFF000000}, {"battle_arena", 0xFFB71C1C, 0xFF000000},
                  {"library", 0xFF4E342E, 0xFF212121}, {"courtyard", 0xFF1B5E20, 0xFF212121},
                  {"starfield", 0xFF000000, 0xFF1A237E}, {"void", 0xFF000000, 0xFF000000},
                  {"throne_room", 0xFFFF6F00, 0xFF000000}, {"crystal_chamber", 0xFF006064, 0xFF4A148C}};
    for (const auto& place : places) {
        cases.push_back({std::string("story/backgrounds/") + place.id + ".svg", StoryArtKind::background, place.top,
                         place.bottom});
    }
    const struct {
        const char* id;
        QRgb stage;
        std::vector<const char*> expressions;
    } cast[] = {{"eris", 0xFFE91E63, {"neutral", "happy", "angry", "sad", "surprised", "smirk"}},
                {"empress", 0xFF9C27B0, {"neutral", "serene", "concerned", "wise", "stern"}},
                {"fool", 0xFFFFC107, {"neutral", "curious", "confused", "excited", "thoughtful"}},
                {"magician", 0xFF2196F3, {"neutral", "confident", "mysterious", "casting"}}};
    for (const auto& character : cast) {
        for (const char* expression : character.expressions) {
            StoryArtCase c{std::string("story/characters/") + character.id + "/" + expression + ".svg",
                           StoryArtKind::character};
            c.stage = character.stage;
            cases.push_back(c);
        }
    }
    cases.push_back({"story/illustrations/academy_arrival.svg", StoryArtKind::illustration});
    cases.push_back({"story/illustrations/number_zero.svg", StoryArtKind::illustration});
    cases.push_back({"story/illustrations/empress_summons.svg", StoryArtKind::illustration});
    return cases;
}

// Looks beside the running test program, so it reads the assets placed there by the build and
// needs a QCoreApplication to exist.
QString storyArtFile(const std::string& path) {
    return QCoreApplication::applicationDirPath() + "/assets/" + QString::fromStdString(path);
}

// The expected size in the file's own units. A view box of the same shape but another size fails,
// and the last return is reached only by a value outside the enum.
QSize storyArtViewBox(StoryArtKind kind) {
    switch (kind) {
    case StoryArtKind::background: return {1920, 1080};
    case StoryArtKind::character: return {600, 1000};
    case StoryArtKind::illustration: return {1600, 900};
    }
    return {};
}

// What the file uses outside the profile Qt draws faithfully, one finding a line; empty when it
// keeps to it.
std::string storyArtProfileFaults(const QByteArray& text) {
    static const QSet<QString> allowed = {"svg",  "defs",    "g",        "path",           "rect",           "circle",
                                          "ellipse", "line", "polyline", "polygon", "linearGradient", "radialGradient",
                                          "stop", "use",     "title",    "desc"};
    std::string faults;
    QXmlStreamReader reader(text);
    // The reader also counts as being at its end after a parse error, so malformed text leaves the
    // loop and is reported once below, after any findings made before the break.
    while (!reader.atEnd()) {
        if (reader.readNext() != QXmlStreamReader::StartElement) {
            continue;
        }
        const QString name = reader.name().toString();
        if (!allowed.contains(name)) {
            faults += "element <" + name.toStdString() + ">\n";
        }
        for (const QXmlStreamAttribute& attribute : reader.attributes()) {
            // name() leaves out the namespace prefix, so xlink:href is caught as href too.
            const QString key = attribute.name().toString();
            const QString value = attribute.value().toString();
            if (key == "style" || key == "filter" || key == "mask" || key == "clip-path") {
                faults += "attribute " + key.toStdString() + " on <" + name.toStdString() + ">\n";
            }
            // Only a reference to an id in the same file passes; a file name, a web address and an
            // embedded data: picture are all reported.
            if (key == "href" && !value.startsWith('#')) {
                faults += "a link out of the file: " + value.toStdString() + "\n";
            }
            // The value has to begin with url(#, so a reference that comes later in a longer value
            // is reported as well.
            if (value.contains("url(") && !value.startsWith("url(#")) {
                faults += "a link out of the file in " + key.toStdString() + "\n";
            }
        }
    }
    if (reader.hasError()) {
        faults += "not well-formed: " + reader.errorString().toStdString() + "\n";
    }
    return faults;
}

void storyArtPaintGradient(QPainter& painter, const QRectF& box, QRgb top, QRgb bottom) {
    // The gradient runs down the left edge only, so the colour changes from top to bottom and is
    // the same across each row.
    QLinearGradient gradient(box.topLeft(), box.bottomLeft());
    gradient.setColorAt(0, QColor::fromRgb(top));
    gradient.setColorAt(1, QColor::fromRgb(bottom));
    painter.fillRect(box, gradient);
}

// A background over its gradient at the given size, cropped to cover it as the stage does.
QImage storyArtBackground(const StoryArtCase& c, QSize size) {
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    // An illustration leaves both colours at 0, which QColor::fromRgb turns into opaque black, so
    // it gets a black ground.
    storyArtPaintGradient(painter, QRectF(QPointF(0, 0), size), c.top, c.bottom);
    QSvgRenderer renderer(storyArtFile(c.path));
    const QSizeF art = renderer.viewBoxF().size();
    // The larger ratio is taken so that no strip stays uncovered. Art of 1600 × 900 in an image of
    // 1000 × 900 has ratios 0.625 and 1, so it is drawn at scale 1, starts at x = -300 and loses
    // 300 pixels on either side.
    const double scale = std::max(size.width() / art.width(), size.height() / art.height());
    const QSizeF drawn = art * scale;
    const QRectF target(QPointF((size.width() - drawn.width()) / 2, (size.height() - drawn.height()) / 2), drawn);
    painter.setClipRect(QRect(QPoint(0, 0), size));
    renderer.render(&painter, target);
    // The painter must let go of the image before the image is handed back.
    painter.end();
    return image;
}

QImage storyArtTransparent(const StoryArtCase& c, QSize size) {
    QImage image(size, QImage::Format_ARGB32);
    // A new QImage holds undefined pixels, so without this fill the alpha values read by the tests
    // would mean nothing where the drawing leaves a spot bare.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    QSvgRenderer renderer(storyArtFile(c.path));
    // The art is stretched to the full size with no cropping, so callers should pass a size with
    // the art's own proportions.
    renderer.render(&painter, QRectF(QPointF(0, 0), size));
    painter.end();
    return image;
}

// A figure on its stage card, drawn by the stage's own card widget, as a player sees it.
void storyArtPaintCard(QPainter& painter, const StoryArtCase& c, const QRectF& box) {
    // The widget wants names, not a path, so they are cut from it: story/characters/eris/happy.svg
    // gives the character "eris" and the expression "happy".
    const QStringList parts = QString::fromStdString(c.path).split('/');
    zd::CharacterDisplayConfig config;
    config.characterId = parts.at(parts.size() - 2).toStdString();
    config.expression = QFileInfo(parts.last()).baseName().toStdString();
    config.isSpeaking = true;
    zd::CharacterSprite sprite(config);
    // Fails when the widget has no picture for these names, a case the sheet alone would leave to
    // the viewer's eye.
    EXPECT_TRUE(sprite.showsPicture()) << c.path;
    QImage card(sprite.size(), QImage::Format_ARGB32_Premultiplied);
    card.fill(Qt::transparent);
    sprite.render(&card);
    // The widget is rendered whole, then only its card area is copied and scaled into the box.
    painter.drawImage(box, card, sprite.cardRect());
}

QString storyArtOutputFolder() {
    const QString folder = QCoreApplication::applicationDirPath() + "/test_output/story_art";
    // mkpath also succeeds when the folder is already there, so this can be called before each
    // save.
    QDir().mkpath(folder);
    return folder;
}

TEST(StoryArtTest, EveryPictureExistsKeepsToTheProfileAndReadsWhereItIsShown) {
    for (const StoryArtCase& c : storyArtCases()) {
        SCOPED_TRACE(c.path);
        QFile file(storyArtFile(c.path));
        // An assertion leaves the whole test, so after a missing file the pictures later in the
        // list are not examined.
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << "missing";
        const QByteArray text = file.readAll();
        EXPECT_LT(text.size(), 300 * 1024);
        // Compared with an empty string rather than tested for emptiness, so a failure prints the
        // findings.
        EXPECT_EQ(storyArtProfileFaults(text), "");
        QSvgRenderer renderer(text);
        ASSERT_TRUE(renderer.isValid());
        // The origin is compared too, so a view box of the right size that does not start at 0, 0
        // fails.
        EXPECT_EQ(renderer.viewBoxF().toRect(), QRect(QPoint(0, 0), storyArtViewBox(c.kind)));

        if (c.kind == StoryArtKind::background) {
            const QImage image = storyArtBackground(c, {1920, 1080});
            std::set<QRgb> colours;
            for (int y = 0; y < image.height(); ++y) {
                const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
                // Inserts a whole row through raw pointers, stopping at the image width so that
                // padding at the end of a scan line is not read as colour.
                colours.insert(line, line + image.width());
            }
            // The gradient is part of the count. The "void" place is black at both ends, so there
            // the drawing itself has to supply nearly all the colours.
            EXPECT_GE(colours.size(), 200u);
            // The top tenth follows the gradient row's top colour.
            double sum[3] = {0, 0, 0};
            // For 1080 rows this is 108, so each average below covers 108 × 1920 = 207360 pixels.
            const int rows = image.height() / 10;
            for (int y = 0; y < rows; ++y) {
                for (int x = 0; x < image.width(); ++x) {
                    const QRgb pixel = image.pixel(x, y);
                    sum[0] += qRed(pixel);
                    sum[1] += qGreen(pixel);
                    sum[2] += qBlue(pixel);
                }
            }
            const double count = static_cast<double>(rows) * image.width();
            // Each channel may differ by up to 80 on its own. The "throne_room" place has a top
            // red of 255, so its average red must be at least 175.
            EXPECT_LE(std::abs(sum[0] / count - qRed(c.top)), 80.0) << "red";
            EXPECT_LE(std::abs(sum[1] / count - qGreen(c.top)), 80.0) << "green";
            EXPECT_LE(std::abs(sum[2] / count - qBlue(c.top)), 80.0) << "blue";
        }
        if (c.kind == StoryArtKind::character) {
            const QImage image = storyArtTransparent(c, {600, 1000});
            // The two starting points give squares of 40 × 40 pixels in the top left and top right
            // corners, the second spanning x 560 to 599.
            for (QPoint corner : {QPoint(0, 0), QPoint(560, 0)}) {
                for (int y = corner.y(); y < corner.y() + 40; ++y) {
                    for (int x = corner.x(); x < corner.x() + 40; ++x) {
                        ASSERT_EQ(qAlpha(image.pixel(x, y)), 0) << "at " << x << "," << y;
                    }
                }
            }
            // Head, chest and the body at the bottom edge, all on the centre line.
            for (int y : {300, 500, 700, 999}) {
                // Row 999 is the last of the 1000, so a figure that stops short of the bottom edge
                // fails. Full opacity is asked for, so nothing behind the figure shows through.
                EXPECT_EQ(qAlpha(image.pixel(300, y)), 255) << "at y " << y;
            }
        }
    }
}

// Every illustration a shipped episode shows lies among the assets (the picture's name is taken
// below the illustrations folder).
TEST(StoryArtTest, EveryShippedEpisodesIllustrationExists) {
    // The service is a shared instance, so it is reset before the root is set and again at the
    // end, to keep these episodes apart from those of other tests.
    zd::StoryLoaderService::resetForTesting();
    zd::AssetBundle::setInstanceRoot(QCoreApplication::applicationDirPath().toStdString());
    const auto episodes = zd::test::runTask(zd::StoryLoaderService::instance().getAllEpisodes());
    ASSERT_TRUE(episodes);
    for (const auto& episode : *episodes) {
        for (const zd::StoryScene& scene : episode->scenes) {
            // Holds pointers to the lists, not copies. They stay good because the episodes live
            // until the end of the test.
            std::vector<const zd::StoryBeatList*> lists = {&scene.beats, &scene.preBattleBeats};
            if (scene.postBattleBeats) {
                lists.push_back(&scene.postBattleBeats->victory);
                lists.push_back(&scene.postBattleBeats->defeat);
            }
            for (const zd::StoryBeatList* list : lists) {
                for (const auto& beat : *list) {
                    // Empty beat pointers and beats that show no illustration are both passed
                    // over.
                    if (beat && beat->illustrationPath) {
                        EXPECT_TRUE(zd::AssetBundle::instance().exists("assets/story/illustrations/" + *beat->illustrationPath))
                            << episode->id << ": " << *beat->illustrationPath;
                    }
                }
            }
        }
    }
    zd::StoryLoaderService::resetForTesting();
}

// Not a check: the sheet a person looks at, the ten places and the twenty figures on their
// cards, each place at 1280 x 720 behind a dialogue box, and each illustration whole.
TEST(StoryArtTest, WritesTheContactSheet) {
    const std::vector<StoryArtCase> cases = storyArtCases();
    const QSize place(480, 270);
    const QSize figure(150, 250);
    const int gap = 10;
    // Five places of 480 with gaps make 5 × 490 + 10 = 2460 across. Two rows of places and two of
    // figures make 560 + 520 + 30 = 1110 down, and ten figures need only 1610 of the width.
    QImage sheet(5 * (place.width() + gap) + gap, 2 * (place.height() + gap) + 2 * (figure.height() + gap) + gap * 2,
                 QImage::Format_RGB32);
    sheet.fill(QColor(0x10, 0x10, 0x16));
    QPainter painter(&sheet);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    int places = 0;
    int figures = 0;
    // Equals 580, below both rows of places.
    const int figureTop = 2 * (place.height() + gap) + gap * 2;
    for (const StoryArtCase& c : cases) {
        if (c.kind == StoryArtKind::background) {
            // Integer division picks the row and the remainder the column: the eighth place has
            // places == 7, so column 2 and row 1, at (990, 290).
            const QPoint at(gap + (places % 5) * (place.width() + gap), gap + (places / 5) * (place.height() + gap));
            painter.drawImage(at, storyArtBackground(c, place));
            ++places;

            // Rendered again at the larger size instead of enlarging the sheet's small picture.
            QImage scene = storyArtBackground(c, {1280, 720});
            QPainter dialogue(&scene);
            dialogue.setRenderHint(QPainter::Antialiasing);
            QPainterPath box;
            box.addRoundedRect(QRectF(40, 520, 1200, 170), 14, 14);
            // An alpha of 210 leaves the place faintly visible through the box, as a test of how
            // text would stand out there.
            dialogue.fillPath(box, QColor(10, 10, 20, 210));
            dialogue.setPen(QPen(QColor(255, 255, 255, 90), 2));
            dialogue.drawPath(box);
            // Finished before the save below; the sheet's own painter may stay active because it
            // works on another image.
            dialogue.end();
            const QString name = QFileInfo(QString::fromStdString(c.path)).baseName();
            EXPECT_TRUE(scene.save(storyArtOutputFolder() + "/scene_" + name + ".png"));
        } else if (c.kind == StoryArtKind::character) {
            // Ten figures to a row: the fourteenth has figures == 13, so column 3 and row 1, at
            // (490, 840).
            const QRectF box(gap + (figures % 10) * (figure.width() + gap), figureTop + (figures / 10) * (figure.height() + gap),
                             figure.width(), figure.height());
            storyArtPaintCard(painter, c, box);
            ++figures;
        } else {
            const QString name = QFileInfo(QString::fromStdString(c.path)).baseName();
            // The size equals the expected view box of an illustration, so it is drawn at scale 1
            // and nothing is cropped.
            EXPECT_TRUE(storyArtBackground(c, {1600, 900}).save(storyArtOutputFolder() + "/illustration_" + name + ".png"));
        }
    }
    painter.end();
    // The sheet has room for exactly two rows of five. An eleventh place would start at y 570 and
    // be drawn where the figures stand, so the layout has to grow together with the list.
    EXPECT_EQ(places, 10);
    EXPECT_EQ(figures, 20);
    EXPECT_TRUE(sheet.save(storyArtOutputFolder() + "/contact_sheet.png"));
}

} // namespace
