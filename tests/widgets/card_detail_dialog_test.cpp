/*
 * Builds CardDetailDialog from card JSON and checks it in three ways: by the widgets it creates,
 * found by object name, by the text and colour of its labels, and by pixels of a rendered picture.
 * A table of SectionCase rows drives the section checks, while the plain tests cover the static
 * helpers, the art box and the button row. The CardDetailInNavigator fixture opens the dialog over
 * a page and records its callbacks, which arrive some time after the click. Positions and pixels
 * mean something only once the dialog has been sized, shown and had its events processed, so the
 * tests do that before they look.
 */
#include "widgets/card_detail_dialog.h"

#include "config/app_mode_config.h"
#include "navigation/navigator.h"
#include "platform/asset_bundle.h"
#include "platform/files.h"
#include "platform/preferences.h"
#include "support/test_card_json.h"
#include "support/test_support.h"
#include "widget_test_support.h"
#include "widgets/art_loader.h"
#include "widgets/material_icons.h"
#include "widgets/temp_art_overlay.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace zd {
namespace {

// Object names that sectionsOf looks up. A section whose name is not listed here goes unnoticed by
// the order check, so a new one has to be added. The order in this list does not matter, because
// the result is sorted by position.
const char* const kSections[] = {"header", "boundBanner", "possessedBanner", "art",     "stats",  "structureChips",
                                 "badges", "flavor",      "description",     "effects", "buttons"};

// A missing fixture fails the test with its name but does not stop it: the card is then built from
// an empty JSON object, so later expectations may fail as a consequence.
CardModelPtr fixtureCard(const std::string& name) {
    const auto text = readWholeFile(test::fixturePath("card_detail/" + name + ".json"));
    EXPECT_TRUE(text.has_value()) << name;
    return test::cardFromJson(text.value_or("{}"));
}

// Lets an icon be looked up like any other label text, as a string of one UTF-16 unit.
QString glyph(char16_t code) { return QString(QChar(code)); }

// The sections the dialog built, top to bottom.
std::vector<std::string> sectionsOf(const CardDetailDialog& dialog) {
    // Pairs of top edge and name, so that the default comparison of pairs sorts by height first.
    std::vector<std::pair<int, std::string>> found;
    for (const char* name : kSections) {
        if (auto* section = dialog.findChild<QWidget*>(name)) {
            // The top edge is taken in the dialog's coordinates, since sections nested in
            // different parents have positions that cannot be compared directly. The layout must
            // have run by now, or the heights do not yet reflect the order.
            found.emplace_back(section->mapTo(&dialog, QPoint(0, 0)).y(), name);
        }
    }
    // Two sections with the same top edge come out in alphabetical order, because the name is the
    // second part of the pair.
    std::stable_sort(found.begin(), found.end());
    std::vector<std::string> names;
    for (const auto& [y, name] : found) {
        names.push_back(name);
    }
    return names;
}

// Searches the whole subtree for a label with exactly this text and gives the first one, or null.
// Visibility plays no part: a label that exists but is hidden is still found.
QLabel* labelIn(const QWidget* area, const QString& text) {
    for (QLabel* label : area->findChildren<QLabel*>()) {
        if (label->text() == text) {
            return label;
        }
    }
    return nullptr;
}

// One label expected somewhere below a named widget. Several rows may name the same widget, one
// for each text in it.
struct Shown {
    std::string within; // a named widget of the dialog
    QString text;
    // Left out when the colour does not matter for the row; the test then checks the text alone.
    std::optional<QRgb> color = std::nullopt;
};

// One row of the section table. The fixture name also becomes part of the test's name and of the
// saved picture's name, together with the equipped flag.
struct SectionCase {
    const char* fixture;
    bool isPossessedEquipped;
    // The full list from top to bottom: a section too many fails the row just as a missing one
    // does.
    std::vector<std::string> sections;
    std::vector<Shown> shown;
    std::vector<std::string> absentParts; // named widgets that must not be built
    std::vector<QString> hiddenTexts;     // texts no label of the dialog shows
};

// Colours are written as alpha, red, green, blue. 0xFFFFC107, for example, is opaque with red 255,
// green 193 and blue 7.
const QRgb kAmber = 0xFFFFC107;
const QRgb kGrey = 0xFF9E9E9E;
const QRgb kBrown = 0xFF795548;

class CardDetailSections : public ::testing::TestWithParam<SectionCase> {};

// Shows the dialog on a backdrop, saves a picture, then compares the section order, the expected
// labels, the parts that must be absent and the texts that must not occur.
TEST_P(CardDetailSections, ShowsTheSectionsAndTextsOfTheCard) {
    const SectionCase& c = GetParam();
    // On a dark backdrop, as over the match screen (its shadow reaches beyond it).
    QWidget backdrop;
    backdrop.setAutoFillBackground(true);
    QPalette palette;
    palette.setColor(QPalette::Window, QColor(0xFF303030));
    backdrop.setPalette(palette);
    // The two closing false values switch off Discard and Play, which is why no row of the table
    // lists a "buttons" section. The backdrop is the parent and deletes the dialog when the test
    // ends.
    auto* shown =
        new CardDetailDialog({fixtureCard(c.fixture), true, c.isPossessedEquipped, {}, {}, false, false}, &backdrop);
    const CardDetailDialog& dialog = *shown;
    // A child without a layout around it gets no size by itself, so it is given its size hint
    // here. The 40 pixels of offset and the 80 added to the backdrop leave an equal border on the
    // four sides.
    shown->setGeometry(QRect(QPoint(40, 40), shown->sizeHint()));
    backdrop.resize(shown->width() + 80, shown->height() + 80);
    backdrop.show();
    // Lets the pending layout and show events run; the section positions read below depend on
    // them.
    QCoreApplication::processEvents();

    // Saved before the first expectation, so the picture exists even when an assertion ends the
    // test early. The suffix keeps the two possessed_item rows from writing to the same name.
    test::saveShot(test::renderWidget(backdrop),
                   std::string("card_detail_") + c.fixture + (c.isPossessedEquipped ? "_equipped" : ""));
    EXPECT_EQ(sectionsOf(dialog), c.sections);
    // Inside this loop "shown" is the expected row and hides the dialog pointer of the same name,
    // so the dialog is reached through the reference.
    for (const Shown& shown : c.shown) {
        SCOPED_TRACE(shown.within + ": " + shown.text.toStdString());
        const auto* area = dialog.findChild<QWidget*>(QString::fromStdString(shown.within));
        // An assertion and not an expectation, because the search below would dereference a null
        // area. It ends the whole row, so later labels are not checked.
        ASSERT_NE(area, nullptr);
        const QLabel* label = labelIn(area, shown.text);
        ASSERT_NE(label, nullptr);
        if (shown.color) {
            // Compares with the label's palette, so the colour has to be set there as window text.
            // The alpha byte is part of the comparison.
            EXPECT_EQ(label->palette().color(QPalette::WindowText).rgba(), *shown.color);
        }
    }
    // These parts must not exist at all; building them and hiding them would still fail.
    for (const std::string& part : c.absentParts) {
        EXPECT_EQ(dialog.findChild<QWidget*>(QString::fromStdString(part)), nullptr) << part;
    }
    for (const QString& text : c.hiddenTexts) {
        // Searches the whole dialog, not one area. "LEO" in the unit_swift row, for instance, must
        // not turn up in any section.
        EXPECT_EQ(labelIn(&dialog, text), nullptr) << text.toStdString();
    }
}

// The fields of a row follow SectionCase: fixture, equipped flag, sections in order, expected
// labels, names that must be absent, texts that must be absent. A label row without a colour
// leaves the colour unchecked.
INSTANTIATE_TEST_SUITE_P(
    Cards, CardDetailSections,
    ::testing::Values(
        // Stats with their fallbacks; an empty flavour text shows no box.
        SectionCase{"unit_plain",
                    false,
                    {"header", "art", "stats", "badges", "description"},
                    {{"header", "Plain Guard"},
                     {"header", "UNIT", 0xFF9E9E9E},
                     {"header", " • Soldier"},
                     {"statHP", "10"},
                     {"statSPD", "0"},
                     {"statMOV", "0"},
                     {"statRNG", "1"},
                     {"badges", "NEUTRAL", kGrey},
                     {"badges", "COMMON", 0xFFBDBDBD},
                     {"badges", "T/001", kGrey},
                     {"description", "Holds the line."}},
                    {"suitChip", "zodiacChip", "waterMovement", "manifestATK", "attackTypes"},
                    {"\"\""}},
        // Terrain notes, suit, damage-type rows (values of 0 left out) and the attack types; a
        // sign on a card that is no hero shows no chip.
        SectionCase{"unit_swift",
                    false,
                    {"header", "art", "stats", "badges", "flavor", "description"},
                    {{"statSPD", "1.5k"},
                     {"statMOV", "4"},
                     {"statRNG", "3"},
                     {"waterMovement", "Water Movement Only", 0xFF4DD0E1},
                     {"waterMovement", glyph(MaterialIcons::water), 0xFF4DD0E1},
                     {"waterPlacement", "Must be placed on water (requires builder)", 0xFF64B5F6},
                     {"waterPlacement", glyph(MaterialIcons::anchor)},
                     {"suitChip", QString("♥") + QChar(0xFE0E), 0xFFF44336},
                     {"suitChip", "HEARTS", 0xFFF44336},
                     {"manifestATK", "Slash: 3"},
                     {"manifestATK", "Fire: 2"},
                     {"manifestDEF", "Crush: 1"},
                     {"manifestEFF", "Healing: 5"},
                     {"attackTypes", "slash, fire", 0xFFFFB74D},
                     {"flavor", "\"Swift as rain\""},
                     {"badges", "BLACK", 0xFF673AB7},
                     {"badges", "RARE", 0xFF42A5F5}},
                    {"zodiacChip", "structureChips"},
                    {"Stab: 0", "LEO"}},
        // A hero's sign in any letter case.
        SectionCase{"hero_leo",
                    false,
                    {"header", "art", "stats", "badges", "description"},
                    {{"header", "Sun Warden", 0xFFFFFFFF},
                     {"header", "UNIT", kAmber},
                     {"statSPD", "20k"},
                     {"zodiacChip", "♌", 0xFFFFD700},
                     {"zodiacChip", "LEO", 0xFFFFD700},
                     {"badges", "WHITE", kAmber},
                     {"badges", "LEGENDARY", 0xFFFFA726},
                     {"badges", "H/007"}},
                    {"suitChip"},
                    {}},
        SectionCase{"hero_unknown_sign",
                    false,
                    {"header", "art", "stats", "badges"},
                    {{"statSPD", "950"}, {"zodiacChip", "?", kGrey}, {"zodiacChip", "OPHIUCHUS", kGrey}},
                    {"description"},
                    {}},
        // Effects take the description's place.
        SectionCase{"spell_effects",
                    false,
                    {"header", "art", "badges", "effects"},
                    {{"header", "SPELL"},
                     {"effects", "Effects:"},
                     {"effects", "ON PLAY"},
                     {"effects", "IF: Enemy in range", 0xFFFFF176},
                     {"effects", "Deal 3 damage to a unit."},
                     {"effects", "ON TURN START"},
                     {"effects", "Heal 1."},
                     {"effects", "IF: HP below, amount 3", 0xFFFFF176},
                     {"badges", "EPIC", 0xFFAB47BC}},
                    {"stats"},
                    {"This text is never shown beside the effects."}},
        // Structures: the subtype or the word, the material's look, the tower.
        SectionCase{"structure_wood",
                    false,
                    {"header", "art", "stats", "structureChips", "badges"},
                    {{"structureChips", "STRUCTURE", kBrown},
                     {"structureChips", glyph(MaterialIcons::accountBalance), kBrown},
                     {"structureChips", "WOOD", kBrown},
                     {"structureChips", glyph(MaterialIcons::park), kBrown},
                     {"structureChips", "TOWER", 0xFF009688},
                     {"structureChips", glyph(MaterialIcons::cellTower), 0xFF009688}},
                    {},
                    {}},
        SectionCase{"structure_glass",
                    false,
                    {"header", "art", "stats", "structureChips", "badges"},
                    {{"structureChips", "WALL", kBrown},
                     {"structureChips", "GLASS", kGrey},
                     {"structureChips", glyph(MaterialIcons::category), kGrey}},
                    {},
                    {"TOWER", "STRUCTURE"}},
        // The possessed item's banner, or only the bound one once it is equipped.
        SectionCase{"possessed_item",
                    false,
                    {"header", "possessedBanner", "art", "badges", "description"},
                    {{"possessedBanner", "POSSESSED ITEM", 0xFFBA68C8},
                     {"possessedBanner", "• Returns to hand when unequipped", 0xFFCE93D8},
                     {"badges", "MYTHIC", kGrey}},
                    {},
                    {"ALREADY EQUIPPED"}},
        SectionCase{"possessed_item",
                    true,
                    {"header", "boundBanner", "art", "badges", "description"},
                    {{"boundBanner", "ALREADY EQUIPPED", 0xFFFFB74D},
                     {"boundBanner", "This possessed item is bound to a unit on the field", 0xFFFFCC80},
                     {"boundBanner", glyph(MaterialIcons::link)}},
                    {},
                    {"POSSESSED ITEM"}}),
    [](const auto& info) {
        // GoogleTest demands unique names made of letters, digits and underscores. The
        // possessed_item fixture is used twice, so the equipped flag has to show in the name.
        return std::string(info.param.fixture) + (info.param.isPossessedEquipped ? "_equipped" : "");
    });

TEST(CardDetailDialog, FormatSpeedInThousandsWithOneDecimal) {
    // Values below 1000, negative ones included, stay as they are. From 1000 on the number is
    // divided by 1000 and rounded to one decimal, and a trailing zero is dropped: 1049 becomes 1.0
    // and so "1k", 1051 becomes "1.1k", and 1960 rounds up to 2.0 and so "2k".
    const std::pair<int64_t, const char*> cases[] = {
        {0, "0"},       {950, "950"},   {999, "999"}, {1000, "1k"}, {1049, "1k"}, {1051, "1.1k"}, {1234, "1.2k"},
        {1500, "1.5k"}, {1949, "1.9k"}, {1960, "2k"}, {1999, "2k"}, {2950, "3k"}, {20000, "20k"}, {-5, "-5"},
    };
    for (const auto& [speed, text] : cases) {
        EXPECT_EQ(CardDetailDialog::formatSpeed(speed).toStdString(), text) << speed;
    }
}

TEST(CardDetailDialog, RarityColoursAndCardIcons) {
    // The lookup depends on letter case: "epic" has its purple, while "Epic" gets the same grey as
    // an empty string.
    const std::pair<const char*, QRgb> rarities[] = {
        {"common", 0xFFBDBDBD},    {"uncommon", 0xFF66BB6A}, {"rare", 0xFF42A5F5}, {"epic", 0xFFAB47BC},
        {"legendary", 0xFFFFA726}, {"mythic", 0xFF9E9E9E},   {"Epic", 0xFF9E9E9E}, {"", 0xFF9E9E9E},
    };
    for (const auto& [rarity, color] : rarities) {
        EXPECT_EQ(CardDetailDialog::getRarityColor(rarity).rgba(), color) << rarity;
    }
    // Pairs of a fixture and the icon name its card must give. The two socket fixtures show that
    // the card type alone does not decide the icon.
    const std::pair<const char*, const char*> icons[] = {
        {"unit_plain", "person"},
        {"spell_effects", "auto_fix_high"},
        {"socket_bare", "bolt"},
        {"socket_lasting", "all_inclusive"},
        {"possessed_item", "help_outline"},
    };
    for (const auto& [fixture, icon] : icons) {
        EXPECT_EQ(CardDetailDialog::getCardIcon(*fixtureCard(fixture)), icon) << fixture;
    }
    // A socket whose settings say one shot keeps the bolt.
    EXPECT_EQ(CardDetailDialog::getCardIcon(*test::cardFromJson(R"({"type": "socket", "socket_config": {}})")), "bolt");
    // Placeholder art carries the ribbon; real art does not.
    CardDetailDialog temp({test::cardFromJson(R"({"art": {"imagePath": "assets/none.png", "isTemp": true}})"),
                           true,
                           false,
                           {},
                           {},
                           false,
                           false});
    // Asserted first because the next line dereferences the overlay.
    ASSERT_NE(temp.findChild<TempArtOverlay*>(), nullptr);
    EXPECT_TRUE(temp.findChild<TempArtOverlay*>()->isTemp());
    CardDetailDialog plain(
        {test::cardFromJson(R"({"art": {"imagePath": "assets/none.png"}})"), true, false, {}, {}, false, false});
    // Without the isTemp key the overlay must not be built at all, rather than be built and
    // switched off. The image path is the same as above, so the key makes the difference.
    EXPECT_EQ(plain.findChild<TempArtOverlay*>(), nullptr);
}

// The suit's symbol is text in the suit's colour, not a coloured emoji picture (a spade emoji
// is black).
TEST(CardDetailDialog, SuitSymbolIsDrawnInTheSuitColour) {
    // The colour is read from rendered pixels, because a font that draws its own coloured picture
    // ignores the label's palette, and a check of the palette would not notice.
    QWidget backdrop;
    auto* dialog =
        new CardDetailDialog({test::cardFromJson(R"({"type": "unit", "stats": {"hp": 1, "suit": "spades"}})"),
                              true,
                              false,
                              {},
                              {},
                              false,
                              false},
                             &backdrop);
    dialog->resize(dialog->sizeHint());
    backdrop.resize(dialog->size());
    backdrop.show();
    QCoreApplication::processEvents();
    const auto* symbol = dialog->findChild<QLabel*>("suitSymbol");
    ASSERT_NE(symbol, nullptr);
    const QImage shot = test::renderWidget(backdrop);
    // The label's rectangle in the backdrop's coordinates, which are those of the picture.
    // Counting only inside it keeps purple elsewhere in the dialog out of the result.
    const QRect area(symbol->mapTo(&backdrop, QPoint(0, 0)), symbol->size());
    test::saveShot(shot.copy(area), "card_detail_spade_symbol");
    const QColor purple = QColor::fromRgba(0xFF9575CD);
    // Accepts a pixel when its channels are each less than 30 away from the wanted purple of 149,
    // 117, 205, so red may run from 120 to 178. This admits slightly blended glyph edges, while a
    // black spade gives no match.
    const int coloured = test::countPixels(shot, area, [&](QColor c) {
        return std::abs(c.red() - purple.red()) < 30 && std::abs(c.green() - purple.green()) < 30 &&
               std::abs(c.blue() - purple.blue()) < 30;
    });
    EXPECT_GT(coloured, 20);
}

// The art box: the packaged picture fitted to its width, in debug builds a developer's copy at
// its own size, and the card's icon where neither loads.
TEST(CardDetailDialog, ArtComesFittedFromTheAssetsOrAtItsOwnSizeFromTheDevelopersCopy) {
    // Two separate roots hold a picture under the same relative path, so the picture that appears
    // tells which root was used. Both folders are deleted when the test ends.
    QTemporaryDir assets;
    QTemporaryDir checkout;
    // Writes a small picture of a single colour and creates its folder first, since saving an
    // image does not create folders. The assertion inside leaves only this lambda, not the test.
    const auto writePicture = [](const QString& file, QColor color) {
        QDir().mkpath(QFileInfo(file).path());
        QImage image(20, 10, QImage::Format_ARGB32);
        image.fill(color);
        ASSERT_TRUE(image.save(file));
    };
    // Red marks the packaged asset and blue the developer's copy; the centre colours in the table
    // below rely on this.
    writePicture(assets.path() + "/assets/card_art/knight.png", Qt::red);
    writePicture(checkout.path() + "/assets/card_art/knight.png", Qt::blue);
    // The asset root, the preference and the art cache are shared by the whole process, so they
    // are set here before a dialog is built and put back at the end.
    AssetBundle::setInstanceRoot(assets.path().toStdString());
    Preferences::instance().setString("dev_card_sync_root", checkout.path().toStdString());
    // Art kept from an earlier test could otherwise be shown in place of the pictures just
    // written.
    clearArtCache();

    // The same path is tried in both modes: debug shows the blue copy, release the red asset. A
    // file absent from both roots falls back to the icon, and so does a path that climbs out with
    // "..". A centre of 0 means that no pixel is checked.
    const struct {
        const char* mode;
        const char* path;
        const char* shown;
        QRgb centre;
        bool fillsWidth;
    } cases[] = {
        {"debug", "assets/card_art/knight.png", "developer", 0xFF0000FF, false},
        {"release", "assets/card_art/knight.png", "asset", 0xFFFF0000, true},
        {"debug", "assets/card_art/missing.png", "icon", 0, false},
        {"debug", "assets/../../knight.png", "icon", 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.mode) + " " + c.path);
        // Set before the dialog is created, because the mode decides which source the art is taken
        // from.
        AppModeConfig::initialize(c.mode);
        QWidget backdrop;
        auto* dialog = new CardDetailDialog(
            {test::cardFromJson(std::string(R"({"type": "unit", "art": {"imagePath": ")") + c.path + R"("}})"),
             true,
             false,
             {},
             {},
             false,
             false},
            &backdrop);
        dialog->resize(dialog->sizeHint());
        backdrop.resize(dialog->size());
        backdrop.show();
        QCoreApplication::processEvents();
        const QImage shot = test::renderWidget(backdrop);
        const auto* image = dialog->findChild<QWidget*>("artImage");
        ASSERT_NE(image, nullptr);
        // The art widget tells its source through a property, which also covers the icon rows,
        // where no pixel is compared.
        EXPECT_EQ(image->property("shown").toString(), c.shown);
        const QRect box(image->mapTo(&backdrop, QPoint(0, 0)), image->size());
        // At its own size the picture is 20 pixels wide and covers the middle of the box but not
        // the point 3 pixels from the left edge. Fitted to the width it covers both, so one
        // comparison with fillsWidth tells the two apart.
        if (c.centre != 0) {
            EXPECT_EQ(shot.pixel(box.center()), c.centre);
            // Fitted to the width the picture reaches the box's sides; at its own size it does not.
            EXPECT_EQ(shot.pixel(box.left() + 3, box.center().y()) == c.centre, c.fillsWidth);
        }
    }
    // Undoes the process-wide settings so that tests running later in the same process do not see
    // the temporary folders. The cache is cleared last, after the root and the mode have changed.
    Preferences::instance().remove("dev_card_sync_root");
    AssetBundle::setInstanceRoot(executableFolder());
    AppModeConfig::initialize("debug");
    clearArtCache();
}

// One combination of the three switches and the buttons it must give.
struct ButtonCase {
    const char* name;
    bool showDiscard, showPlay, canAfford;
    bool discard;                // a Discard button is shown
    // Empty means that there must be no Play button; playEnabled is then not looked at.
    std::optional<QString> play; // the Play button's text, when shown
    bool playEnabled;
};

TEST(CardDetailDialog, ButtonRowFollowsTheSwitches) {
    // Being unable to afford the card does not remove the Play button: it stays, disabled and with
    // another text. Discard does not depend on the cost.
    const ButtonCase cases[] = {
        {"neither", false, false, true, false, std::nullopt, false},
        {"discard only", true, false, true, true, std::nullopt, false},
        {"play affordable", false, true, true, false, QString("Play"), true},
        {"both, cannot afford", true, true, false, true, QString("Can't Afford"), false},
    };
    for (const ButtonCase& c : cases) {
        SCOPED_TRACE(c.name);
        CardDetailDialog dialog({fixtureCard("unit_plain"), c.canAfford, false, {}, {}, c.showDiscard, c.showPlay});
        // The row itself must be missing when both switches are off, so that no empty section is
        // left in the dialog.
        EXPECT_EQ(dialog.findChild<QWidget*>("buttons") != nullptr, c.showDiscard || c.showPlay);
        EXPECT_EQ(dialog.discardButton() != nullptr, c.discard);
        if (c.discard) {
            EXPECT_EQ(dialog.discardButton()->text(), "Discard");
            EXPECT_TRUE(dialog.discardButton()->isEnabled());
        }
        // Compares presence with presence, so both a missing and an unexpected button stop the
        // test before the pointer is used.
        ASSERT_EQ(dialog.playButton() != nullptr, c.play.has_value());
        if (c.play) {
            EXPECT_EQ(dialog.playButton()->text(), *c.play);
            EXPECT_EQ(dialog.playButton()->isEnabled(), c.playEnabled);
        }
    }
}

// The dialog opened over a page of an offscreen navigator, as the hand strip opens it.
class CardDetailInNavigator : public ::testing::Test {
protected:
    // The navigator must hold a page before a dialog is opened, since the tests pass its current
    // page to the dialog's show function.
    void SetUp() override {
        navigator.resize(800, 720);
        auto* page = new QWidget;
        navigator.push(page, "/match");
        navigator.show();
        QCoreApplication::processEvents();
    }
    // Opens the dialog with both buttons. Each callback stores the number of open dialogs at the
    // moment it runs, so an entry of 0 proves that the dialog had closed before the call, and the
    // length of the list counts the calls.
    CardDetailDialog* open(const std::string& fixture, bool canAfford, bool withPlayCallback = true) {
        // Stays empty when no callback is wanted, which is the case where Play should just close
        // the dialog.
        std::function<void()> onPlay;
        if (withPlayCallback) {
            onPlay = [this] { played.push_back(navigator.dialogCount()); };
        }
        auto* dialog = CardDetailDialog::show(
            navigator.currentPage(), fixtureCard(fixture), canAfford, false,
            [this] { discarded.push_back(navigator.dialogCount()); }, onPlay, true, true);
        QCoreApplication::processEvents();
        return dialog;
    }
    // The condition is never true, so this waits the full 20 milliseconds. That gives a callback
    // queued for a later step the time to arrive, and also the time for an unwanted one to show
    // up.
    void settle() {
        test::spinUntil([] { return false; }, std::chrono::milliseconds(20));
    }

    Navigator navigator;
    // The number of open dialogs at each callback.
    std::vector<int> discarded;
    std::vector<int> played;
};

TEST_F(CardDetailInNavigator, EscapeOutsideTapAndCloseButtonCloseWithoutACallback) {
    // The outside tap goes to the dialog's parent, near its top left corner and away from the box.
    // Escape is sent to the navigator and not to the dialog.
    const std::function<void(CardDetailDialog*)> ways[] = {
        [this](CardDetailDialog*) { QTest::keyClick(&navigator, Qt::Key_Escape); },
        [](CardDetailDialog* dialog) { QTest::mouseClick(dialog->parentWidget(), Qt::LeftButton, {}, QPoint(4, 4)); },
        [](CardDetailDialog* dialog) {
            QTest::mouseClick(dialog->closeButton(), Qt::LeftButton, {}, dialog->closeButton()->rect().center());
        },
    };
    for (const auto& closeIt : ways) {
        // A new dialog for each way, as the one before has been closed.
        CardDetailDialog* dialog = open("unit_plain", true);
        ASSERT_NE(dialog, nullptr);
        ASSERT_EQ(navigator.dialogCount(), 1);
        // A tap inside the box keeps it open.
        QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(dialog->width() / 2, dialog->height() - 4));
        ASSERT_EQ(navigator.dialogCount(), 1);
        closeIt(dialog);
        // Checked before settling: the dialog has to be gone at once, not on a later step.
        EXPECT_EQ(navigator.dialogCount(), 0);
        settle();
    }
    // Checked after the last wait, so a late callback from any of the three ways would be seen.
    EXPECT_TRUE(discarded.empty());
    EXPECT_TRUE(played.empty());
}

// Checks the order of events: the click closes the dialog at once, and the callback follows on a
// later step.
TEST_F(CardDetailInNavigator, DiscardClosesTheDialogAndThenCallsOnce) {
    CardDetailDialog* dialog = open("unit_plain", true);
    ASSERT_NE(dialog, nullptr);
    QPushButton* discard = dialog->discardButton();
    QTest::mouseClick(discard, Qt::LeftButton, {}, discard->rect().center());
    EXPECT_EQ(navigator.dialogCount(), 0);
    EXPECT_TRUE(discarded.empty()) << "the callback runs on a later step";
    settle();
    // Exactly one entry, and it is 0: one call, made when no dialog was open any more.
    EXPECT_EQ(discarded, std::vector<int>{0});
    EXPECT_TRUE(played.empty());
}

// Clicks the disabled Play button first and then Discard in the same dialog, which shows that the
// refused click left the dialog usable.
TEST_F(CardDetailInNavigator, PlayThatCannotBeAffordedDoesNothingWhileDiscardStillWorks) {
    CardDetailDialog* dialog = open("unit_plain", false);
    ASSERT_NE(dialog, nullptr);
    QPushButton* play = dialog->playButton();
    QTest::mouseClick(play, Qt::LeftButton, {}, play->rect().center());
    // Without this wait the test could pass just because a callback had not arrived yet.
    settle();
    EXPECT_EQ(navigator.dialogCount(), 1);
    EXPECT_TRUE(played.empty());
    QTest::mouseClick(dialog->discardButton(), Qt::LeftButton, {}, dialog->discardButton()->rect().center());
    settle();
    EXPECT_EQ(navigator.dialogCount(), 0);
    EXPECT_EQ(discarded, std::vector<int>{0});
}

// Two rounds share one record: the first adds an entry, and the second, opened without a play
// callback, must add none.
TEST_F(CardDetailInNavigator, PlayClosesThenCallsAndWithoutACallbackOnlyCloses) {
    CardDetailDialog* dialog = open("unit_plain", true);
    QTest::mouseClick(dialog->playButton(), Qt::LeftButton, {}, dialog->playButton()->rect().center());
    EXPECT_EQ(navigator.dialogCount(), 0);
    settle();
    EXPECT_EQ(played, std::vector<int>{0});

    dialog = open("unit_plain", true, false);
    QTest::mouseClick(dialog->playButton(), Qt::LeftButton, {}, dialog->playButton()->rect().center());
    EXPECT_EQ(navigator.dialogCount(), 0);
    settle();
    // Still the single entry from the first round, as the list is not cleared in between.
    EXPECT_EQ(played.size(), 1u);
    EXPECT_TRUE(discarded.empty());
}

TEST_F(CardDetailInNavigator, NothingOpensWithoutANavigator) {
    // Stands outside the fixture's navigator, which exists and is shown. The null result therefore
    // shows that the navigator is looked for from the widget passed in.
    QWidget loose;
    EXPECT_EQ(CardDetailDialog::show(&loose, fixtureCard("unit_plain"), true, false, {}, {}, true, true), nullptr);
}

TEST_F(CardDetailInNavigator, TallContentStaysWithinTheMaximumHeight) {
    // Six effects make the content taller than the dialog may be. The callbacks are empty, as no
    // button is pressed.
    auto card = test::cardFromJson(R"({"type": "unit", "stats": {"hp": 3}, "effects": [
        {"trigger": "a", "effect": "x", "description": "one"}, {"trigger": "b", "effect": "x", "description": "two"},
        {"trigger": "c", "effect": "x", "description": "three"}, {"trigger": "d", "effect": "x", "description": "four"},
        {"trigger": "e", "effect": "x", "description": "five"}, {"trigger": "f", "effect": "x", "description": "six"}]})");
    auto* dialog = CardDetailDialog::show(navigator.currentPage(), card, true, false, {}, {}, true, true);
    QCoreApplication::processEvents();
    // Both sizes are exact: the height has to reach the limit and stop there, and the width must
    // not change with the amount of content.
    EXPECT_EQ(dialog->width(), CardDetailDialog::kWidth);
    EXPECT_EQ(dialog->height(), CardDetailDialog::kMaxHeight);
    // The last section is reached by scrolling.
    EXPECT_NE(dialog->findChild<QWidget*>("buttons"), nullptr);
}

// Checks what is painted and not just built: the frame, the glow, the cost disc and the stat
// values are read from a picture of the whole navigator.
TEST_F(CardDetailInNavigator, RendersTheFrameCostAndStatsOfAWhiteHero) {
    CardDetailDialog* dialog = open("hero_leo", true);
    ASSERT_NE(dialog, nullptr);
    settle();
    const QImage shot = test::renderWidget(navigator);
    test::saveShot(shot, "card_detail_dialog_white_hero");

    // The dialog's rectangle in the navigator's coordinates, since the picture covers the
    // navigator.
    const QRect box(dialog->mapTo(&navigator, QPoint(0, 0)), dialog->size());
    // Compares red, green and blue one by one and ignores alpha. The default tolerance suits flat
    // areas; text needs a wider one because its edges blend with the background.
    const auto near = [](QColor a, QRgb b, int tolerance = 12) {
        const QColor e = QColor::fromRgba(b);
        return std::abs(a.red() - e.red()) <= tolerance && std::abs(a.green() - e.green()) <= tolerance &&
               std::abs(a.blue() - e.blue()) <= tolerance;
    };
    // The amber frame on the left edge, halfway down.
    EXPECT_TRUE(near(shot.pixelColor(box.left() + 1, box.center().y()), 0xFFFFC107))
        << shot.pixelColor(box.left() + 1, box.center().y()).name().toStdString();
    // Its glow just outside is warmer than the dimmed page far away.
    const QColor glow = shot.pixelColor(box.left() - 4, box.center().y());
    const QColor far = shot.pixelColor(4, 4);
    // Red minus blue measures warmth: it is 0 for a neutral grey and 248 for the pure amber 255,
    // 193, 7. The glow must beat the far corner by more than 10, so the test does not depend on
    // how dark the dimmed page is.
    EXPECT_GT(glow.red() - glow.blue(), far.red() - far.blue() + 10);

    // The cost disc: blue 700 beside its digit.
    const auto* cost = dialog->findChild<QWidget*>("cost");
    ASSERT_NE(cost, nullptr);
    // The number is read from a property, so this works whatever kind of widget draws the cost.
    EXPECT_EQ(cost->property("text").toString(), "5");
    // Six pixels in from the left at half height, a point on the disc but beside the digit, so the
    // fill colour is read and not the text.
    const QPoint disc = cost->mapTo(&navigator, QPoint(6, cost->height() / 2));
    EXPECT_TRUE(near(shot.pixelColor(disc), 0xFF1976D2)) << shot.pixelColor(disc).name().toStdString();

    // Each stat value is drawn in its colour.
    const std::pair<const char*, QRgb> stats[] = {
        {"statHP", 0xFFF44336}, {"statSPD", 0xFFFFEB3B}, {"statMOV", 0xFF9C27B0}, {"statRNG", 0xFFFF9800}};
    for (const auto& [name, color] : stats) {
        const auto* value = dialog->findChild<QWidget*>(name)->findChild<QLabel*>("value");
        ASSERT_NE(value, nullptr) << name;
        const QRect area(value->mapTo(&navigator, QPoint(0, 0)), value->size());
        // Thin glyphs have few pixels of the pure colour, so a tolerance of 40 and more than 8
        // matching pixels are enough.
        EXPECT_GT(test::countPixels(shot, area, [&](QColor c) { return near(c, color, 40); }), 8) << name;
    }
}

} // namespace
} // namespace zd
