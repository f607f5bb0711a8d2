// The painted art of the shipped content: every card and every computer personality names a
// picture that the build painted, the hand-authored mapping covers exactly the shipped cards with
// icons of the game icon set, and the generator paints the same bytes on every run and stops with
// a clear line on a broken mapping.

#include "models/shipped_card_set.h"

#include "platform/files.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace zd {
namespace {

// Width and height in pixels of a painted picture, for cards and portraits alike.
constexpr int kArtSize = 512;

// A missing asset is recorded as a failure and read as an empty object, so the caller still gets
// valid JSON to work on.
Json shippedJson(const std::string& path) {
    const auto text = test::shippedAssets().loadString(path);
    EXPECT_TRUE(text.has_value()) << path;
    return Json::parse(text.value_or("{}"));
}

// Parsed on the first call and kept for the rest of the run, so the returned reference stays valid
// across tests.
const Json& mapping() {
    static const Json json = shippedJson("assets/art/card_art.json");
    return json;
}

// Collects the names under both "icons" and "aliases", because a mapping entry may use either
// kind. A group that is absent from the file adds nothing.
std::set<std::string> iconNames() {
    std::ifstream in(std::string(ZD_ICON_SET_DIR) + "/icons.json", std::ios::binary);
    EXPECT_TRUE(in.good()) << "the game icon set is installed (scripts/install-deps.sh)";
    std::stringstream text;
    text << in.rdbuf();
    // An unreadable file leaves the text empty, and parsing empty text would throw. The "{}"
    // stands in, so the caller gets an empty set and fails on its own size check.
    const Json set = Json::parse(text.str().empty() ? std::string("{}") : text.str());
    std::set<std::string> names;
    for (const char* group : {"icons", "aliases"}) {
        if (set.contains(group)) {
            for (const auto& [name, value] : set[group].items()) {
                names.insert(name);
            }
        }
    }
    return names;
}

// An asset that cannot be resolved or decoded comes back as a null image, whose size is 0 x 0. The
// size checks below therefore fail on it without a separate test for existence.
QImage shippedImage(const std::string& assetPath) {
    const auto file = test::shippedAssets().resolve(assetPath);
    return file ? QImageReader(QString::fromStdString(*file)).read() : QImage();
}

// The personalities by id, with their portrait paths.
std::map<std::string, std::string> personalityPortraits() {
    std::map<std::string, std::string> out;
    for (const auto& [path, json] : test::shippedJsonFiles("assets/ai_personalities/")) {
        // A personality without an id is filed under its path, and a missing portrait path becomes
        // empty text. Both then show up as a mismatch in the portrait test.
        out[json.value("id", path)] = json["character"]["appearance"].value("portraitPath", "");
    }
    return out;
}

TEST(CardArtCatalogue, EveryCardNamesAPaintedPictureOfItsSize) {
    // The exact count keeps the loop from passing on an empty or shortened card set; adding or
    // removing a shipped card changes this number.
    ASSERT_EQ(test::shippedCards().size(), 186u);
    for (const test::ShippedCard& shipped : test::shippedCards()) {
        const CardModel& card = shipped.card;
        // This has to stop the test, since the lines below dereference the art.
        ASSERT_TRUE(card.art.has_value()) << card.id;
        // The path follows from folder and id: unit_black_052 in minor_arcana gives
        // assets/card_art/minor_arcana/unit_black_052.jpg.
        EXPECT_EQ(card.art->imagePath, "assets/card_art/" + shipped.folder + "/" + card.id + ".jpg");
        EXPECT_FALSE(card.art->isTemp) << card.id;
        const QImage image = shippedImage(card.art->imagePath);
        EXPECT_EQ(image.size(), QSize(kArtSize, kArtSize)) << card.art->imagePath;
    }
}

TEST(CardArtCatalogue, EveryPersonalityHasItsPortrait) {
    const auto portraits = personalityPortraits();
    ASSERT_EQ(portraits.size(), 24u);
    for (const auto& [id, path] : portraits) {
        EXPECT_EQ(path, "portraits/" + id + ".png");
        // A personality stores its portrait path without the leading "assets/", unlike a card's
        // image path, so the prefix is added before the lookup.
        EXPECT_EQ(shippedImage("assets/" + path).size(), QSize(kArtSize, kArtSize)) << id;
    }
}

// The mapping covers every card and personality once, names nothing else, and uses only icons
// the set has.
TEST(CardArtCatalogue, TheMappingNamesExactlyTheShippedCardsWithIconsOfTheSet) {
    const std::set<std::string> icons = iconNames();
    // Stops here when the icon set is missing or cut short; otherwise each mapping entry below
    // would fail for that same cause.
    ASSERT_GT(icons.size(), 3000u);
    std::set<std::string> cards;
    for (const test::ShippedCard& shipped : test::shippedCards()) {
        cards.insert(shipped.card.id);
    }
    std::set<std::string> personalities;
    for (const auto& [id, path] : personalityPortraits()) {
        personalities.insert(id);
    }
    // Pairs each section of the mapping with the ids it must cover. The sets are held by pointer,
    // so both must outlive this list.
    const std::vector<std::pair<const char*, const std::set<std::string>*>> groups = {{"cards", &cards},
                                                                                      {"portraits", &personalities}};
    for (const auto& [group, known] : groups) {
        std::set<std::string> mapped;
        // This pass finds entries whose id is not shipped, and the pass over the known ids further
        // down finds shipped ids without an entry. Only the two together prove that both sides
        // match.
        for (const auto& [id, entry] : mapping()[group].items()) {
            mapped.insert(id);
            EXPECT_TRUE(known->contains(id)) << group << " names " << id << ", which is not shipped";
            EXPECT_TRUE(icons.contains(entry.value("icon", ""))) << id << ": " << entry.value("icon", "");
            // An emblem is optional, so it is checked only where present, while an entry without
            // an icon is looked up under an empty name.
            if (entry.contains("emblem")) {
                EXPECT_TRUE(icons.contains(entry["emblem"].get<std::string>())) << id;
            }
        }
        for (const std::string& id : *known) {
            EXPECT_TRUE(mapped.contains(id)) << id << " has no " << group << " entry";
        }
    }
}

// A player holding a shipped deck tells its cards apart by their figures.
TEST(CardArtCatalogue, NoTwoCardsOfAShippedDeckShareAMainFigure) {
    const Json& cards = mapping()["cards"];
    for (const char* folder : {"assets/decks/", "assets/ai_decks/"}) {
        const auto decks = test::shippedJsonFiles(folder);
        // An empty folder would let the loop below pass without comparing anything.
        ASSERT_FALSE(decks.empty()) << folder;
        for (const auto& [path, deck] : decks) {
            // A player's deck names its cards as "championCardId" … and "cardId"; a computer's
            // as "champion" … and "id".
            std::set<std::string> ids;
            // The ids go into a set, so several copies of one card in a deck count once and do not
            // clash with themselves.
            for (const char* key : {"championCardId", "castleCardId", "relicCardId", "champion", "castle", "relic"}) {
                if (deck.contains(key) && deck[key].is_string()) {
                    ids.insert(deck[key].get<std::string>());
                }
            }
            for (const Json& entry : deck.value("cards", Json::array())) {
                ids.insert(entry.contains("cardId") ? entry.value("cardId", "") : entry.value("id", ""));
            }
            std::map<std::string, std::string> figureOwner;
            for (const std::string& id : ids) {
                // The mapping is constant here, and indexing a constant object with an absent key
                // is not allowed, so the test stops before the next line reads it.
                ASSERT_TRUE(cards.contains(id)) << path << ": " << id;
                const std::string figure = cards[id].value("icon", "");
                // Inserting under a figure that is already taken changes nothing and returns the
                // earlier element. If cards A and B both show "sword", B gets fresh as false and
                // the owner is still A, which lets the message name both.
                const auto [owner, fresh] = figureOwner.emplace(figure, id);
                EXPECT_TRUE(fresh) << path << ": " << id << " and " << owner->second << " both show " << figure;
            }
        }
    }
}

TEST(CardArtCatalogue, TheCreditsNameTheIconSetAndItsLicence) {
    const auto credits = test::shippedAssets().loadString("assets/CREDITS.txt");
    ASSERT_TRUE(credits.has_value());
    for (const char* part : {"@iconify-json/game-icons", "GameIcons", "CC BY 3.0", "https://"}) {
        EXPECT_NE(credits->find(part), std::string::npos) << part;
    }
}

// Every card and portrait at 128 x 128 in one sheet, for a person to look over.
TEST(CardArtCatalogue, WritesAContactSheetOfEveryPicture) {
    std::vector<std::string> paths;
    for (const test::ShippedCard& shipped : test::shippedCards()) {
        paths.push_back(shipped.card.art->imagePath);
    }
    for (const auto& [id, path] : personalityPortraits()) {
        paths.push_back("assets/" + path);
    }
    constexpr int kCell = 128;
    constexpr int kColumns = 15;
    // Rounds up so that a partly filled last row still gets its space: 210 pictures in 15 columns
    // give 224 / 15 = 14 rows, and one more picture would give 225 / 15 = 15.
    const int rows = static_cast<int>((paths.size() + kColumns - 1) / kColumns);
    QImage sheet(kColumns * kCell, rows * kCell, QImage::Format_RGB32);
    sheet.fill(Qt::black);
    // Declared after the sheet, so an early return from the assertion in the loop destroys the
    // painter before the image it paints on.
    QPainter painter(&sheet);
    for (std::size_t i = 0; i < paths.size(); ++i) {
        const QImage image = shippedImage(paths[i]);
        ASSERT_FALSE(image.isNull()) << paths[i];
        // Fills the sheet row by row: picture 16 lands in column 1 of row 1, with its corner at
        // (128, 128).
        painter.drawImage(QPoint(static_cast<int>(i % kColumns) * kCell, static_cast<int>(i / kColumns) * kCell),
                          image.scaled(kCell, kCell, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    }
    // Painting is finished before the sheet is saved and its pixels are read back.
    painter.end();
    // Written beside the test program and not into a temporary folder, so the sheet is still there
    // after the run.
    const QString folder = QCoreApplication::applicationDirPath() + "/test_output/card_art";
    QDir().mkpath(folder);
    EXPECT_TRUE(sheet.save(folder + "/contact_sheet.png"));
    // The sheet is not one flat colour anywhere a picture lies.
    for (std::size_t i = 0; i < paths.size(); ++i) {
        // Uses the same column and row as the drawing loop, moved by half a cell to the middle of
        // the picture.
        const QPoint centre(static_cast<int>(i % kColumns) * kCell + kCell / 2,
                            static_cast<int>(i / kColumns) * kCell + kCell / 2);
        std::set<QRgb> colours;
        // Samples a square of 17 x 17 = 289 pixels around the centre; a blank or flat picture
        // yields far fewer than the 21 colours needed.
        for (int dy = -8; dy <= 8; ++dy) {
            for (int dx = -8; dx <= 8; ++dx) {
                colours.insert(sheet.pixel(centre + QPoint(dx, dy)));
            }
        }
        EXPECT_GT(colours.size(), 20u) << paths[i];
    }
}

// ---- the generator ----

struct GeneratorRun {
    // Stays at -1 unless the process ended normally, so a crash cannot look like success.
    int exitCode = -1;
    std::string errors;
};

// Runs the generator as a separate process and blocks until it ends or two minutes have passed.
// The output folder is the first argument, and the caller's extra options are appended after the
// fixed ones.
GeneratorRun runGenerator(const QString& out, const QStringList& extra, const QString& mapping,
                          const QString& icons = QStringLiteral(ZD_ICON_SET_DIR)) {
    QProcess process;
    QStringList arguments{out,
                          "--icons",
                          icons,
                          "--mapping",
                          mapping,
                          "--cards",
                          QStringLiteral(ZD_SOURCE_ASSETS) + "/cards",
                          "--personalities",
                          QStringLiteral(ZD_SOURCE_ASSETS) + "/ai_personalities"};
    arguments << extra;
    process.start(QStringLiteral(ZD_ART_GEN), arguments);
    process.waitForFinished(120000);
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            process.readAllStandardError().toStdString()};
}

QString sourceMapping() { return QStringLiteral(ZD_SOURCE_ASSETS) + "/art/card_art.json"; }

// A file that cannot be opened reads as empty. Two missing files would thus compare equal, which
// is why the caller checks for emptiness before it compares.
QByteArray bytesOf(const QString& file) {
    QFile in(file);
    return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
}

TEST(CardArtGenerator, TwoRunsPaintTheSameBytes) {
    // The list mixes card ids with a personality id, so one run covers both the card pictures and
    // the portraits.
    const QStringList only{"--only", "unit_black_052,spell_neutral_falling_star,item_wardens_amulet,arcana_13_death"};
    QTemporaryDir first;
    QTemporaryDir second;
    ASSERT_EQ(runGenerator(first.path(), only, sourceMapping()).exitCode, 0);
    ASSERT_EQ(runGenerator(second.path(), only, sourceMapping()).exitCode, 0);
    for (const char* file :
         {"card_art/minor_arcana/unit_black_052.jpg", "card_art/minor_arcana/spell_neutral_falling_star.jpg",
          "card_art/minor_arcana/item_wardens_amulet.jpg", "portraits/arcana_13_death.png"}) {
        const QByteArray one = bytesOf(QDir(first.path()).filePath(file));
        EXPECT_FALSE(one.isEmpty()) << file;
        EXPECT_EQ(one, bytesOf(QDir(second.path()).filePath(file))) << file;
        // The build's own copy was painted from the same seeds.
        EXPECT_EQ(one, bytesOf(QString::fromStdString(executableFolder()) + "/assets/" + file)) << file;
    }
    // Without this check, a generator that ignored the option and painted everything would pass as
    // well.
    EXPECT_FALSE(QFile::exists(QDir(first.path()).filePath("card_art/minor_arcana/unit_black_001.jpg")))
        << "only the named pictures";
}

// A broken mapping or a missing icon set stops the build with one line that says what is wrong.
TEST(CardArtGenerator, StopsWithAClearLineOnABrokenMapping) {
    Json good;
    {
        std::ifstream in(sourceMapping().toStdString());
        in >> good;
    }
    struct Case {
        const char* name;
        // Damages a copy of the good mapping in one place.
        std::function<void(Json&)> breakIt;
        // Text that the error output must contain; a fragment of the line is enough.
        std::string line;
        // Set only by the last case, which leaves the mapping intact and points the generator at a
        // folder that does not exist.
        bool noIcons = false;
    };
    const std::vector<Case> cases = {
        {"a card without an entry", [](Json& m) { m["cards"].erase("unit_black_052"); },
         "card_art.json has no entry for the card \"unit_black_052\""},
        {"an entry that names no card", [](Json& m) { m["cards"]["unit_black_999"] = m["cards"]["unit_black_052"]; },
         "card_art.json names \"unit_black_999\", which is no card"},
        {"an icon the set lacks", [](Json& m) { m["cards"]["spell_black_046"]["icon"] = "no-such-icon"; },
         "\"spell_black_046\" names the icon \"no-such-icon\", which the game icon set does not have"},
        {"an emblem the set lacks", [](Json& m) { m["cards"]["spell_black_046"]["emblem"] = "no-such-emblem"; },
         "which the game icon set does not have"},
        {"an unknown background", [](Json& m) { m["cards"]["spell_black_046"]["background"] = "moon"; },
         "background \"moon\" is none of"},
        {"a personality without a portrait entry", [](Json& m) { m["portraits"].erase("arcana_13_death"); },
         "no portrait entry for the personality \"arcana_13_death\""},
        {"a missing icon set", [](Json&) {}, "the game icon set (npm package @iconify-json/game-icons) is missing",
         true},
    };
    for (const Case& c : cases) {
        QTemporaryDir folder;
        // Each case starts from a fresh copy, so the damage of one does not carry over into the
        // next.
        Json broken = good;
        c.breakIt(broken);
        const QString file = QDir(folder.path()).filePath("card_art.json");
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before the generator opens it.
        std::ofstream(file.toStdString()) << broken.dump(2);
        // The one picture asked for, token_wall, is not among the damaged entries, so a case
        // passes only if the generator checks the mapping beyond the pictures it was told to
        // paint.
        const GeneratorRun run =
            runGenerator(QDir(folder.path()).filePath("out"), {"--only", "token_wall"}, file,
                         c.noIcons ? QDir(folder.path()).filePath("no_icons") : QStringLiteral(ZD_ICON_SET_DIR));
        EXPECT_NE(run.exitCode, 0) << c.name;
        EXPECT_NE(run.errors.find("zd_art_gen: "), std::string::npos) << c.name;
        // The exit code alone would also accept a stop for some unrelated reason; the text ties
        // the failure to this case.
        EXPECT_NE(run.errors.find(c.line), std::string::npos) << c.name << ": " << run.errors;
    }
}

} // namespace
} // namespace zd
