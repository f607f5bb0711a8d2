/*
 * Checks the shipped tile pictures themselves rather than drawing code alone: that they load and
 * are indexed, that the bush overlay is partly transparent, and that a highlight stays visible on
 * each of them. The highlight test lists the files of each tile type, scales each to a 64 px cell,
 * paints each tint over a copy and measures how far the edge pixels moved. The art cache and the
 * art manager are shared between tests, so the tests that depend on a fresh one clear it first.
 */
#include "platform/asset_bundle.h"
#include "screens/debug/widgets/board_cell_model.h"
#include "screens/debug/widgets/board_grid.h"
#include "services/tile_art_manager.h"
#include "support/test_support.h"
#include "widgets/art_loader.h"
#include "widgets/widget_test_support.h"

#include <gtest/gtest.h>

#include <QPainter>

#include <algorithm>
#include <string_view>
#include <utility>

#include <string>
#include <vector>

namespace zd {
namespace {

// The row order of the contrast picture follows this list, and a tile type left out of it is
// covered neither by the folder test nor by the highlight test.
const std::vector<TileType> kTileTypes = {TileType::grass, TileType::stoneFloor, TileType::blocked, TileType::hazard,
                                          TileType::water, TileType::river,      TileType::bridge,  TileType::coast,
                                          TileType::ocean, TileType::riverOcean, TileType::bush};

// Every folder the board asks for holds pictures that load, and the index finds them.
TEST(TileArtContent, EveryFolderHoldsImagesThatLoad) {
    // Starts with an empty cache, so a picture kept from an earlier test cannot pass for a file
    // that loads now.
    clearArtCache();
    std::vector<std::string> folders;
    for (const TileType type : kTileTypes) {
        folders.push_back(TileArtManager::folderFor(type));
    }
    // Upgrades are not tile types, so folderFor does not yield their folders and they are named
    // here.
    folders.push_back("upgrade_bush");
    folders.push_back("upgrade_wood_bridge");
    for (const std::string& folder : folders) {
        const auto files = AssetBundle::instance().list("assets/tile_art/" + folder + "/");
        // Also keeps the count below from passing on an empty folder, where 0 loaded of 0 files
        // would agree.
        EXPECT_GE(files.size(), 3u) << folder << ": three variants";
        int loading = 0;
        for (const std::string& file : files) {
            loading += loadArtImage(file).isNull() ? 0 : 1;
        }
        EXPECT_EQ(loading, static_cast<int>(files.size())) << folder;
    }

    // The index is built anew from the bundle; the reference is taken only after the reset, and
    // the lookups need initialize to have run to its end.
    TileArtManager::resetForTesting();
    auto& art = TileArtManager::instance();
    test::runTask(art.initialize());
    for (const TileType type : kTileTypes) {
        EXPECT_TRUE(art.getBaseArtPath(type, {3, 4}).has_value()) << TileArtManager::folderFor(type);
    }
    EXPECT_TRUE(art.getUpgradeArtPath(TileUpgrade::bush(), {3, 4}).has_value());
    EXPECT_TRUE(art.getUpgradeArtPath(TileUpgrade::woodBridge(), {3, 4}).has_value());
    // Leaves the next test without the index built here.
    TileArtManager::resetForTesting();
}

// The bush drawn over a hidden unit lets the unit show through its gaps.
TEST(TileArtContent, TheBushOverlayHasGaps) {
    const QImage bush = loadArtImage("assets/tile_art/upgrade_bush/bush.png").convertToFormat(QImage::Format_ARGB32);
    // Converting a null image gives a null image, so this one check covers both the load and the
    // conversion.
    ASSERT_FALSE(bush.isNull());
    int clear = 0;
    int solid = 0;
    for (int y = 0; y < bush.height(); ++y) {
        for (int x = 0; x < bush.width(); ++x) {
            const int alpha = qAlpha(bush.pixel(x, y));
            // Pixels with an alpha from 1 to 200 count in neither group. In a picture of 100 x
            // 100, more than 1000 pixels must be fully clear and more than 1000 nearly solid.
            clear += alpha == 0 ? 1 : 0;
            solid += alpha > 200 ? 1 : 0;
        }
    }
    const int all = bush.width() * bush.height();
    EXPECT_GT(clear, all / 10) << "transparent gaps";
    EXPECT_GT(solid, all / 10) << "leaves";
}

// Every highlight reads over every tile art: along the cell's edge, where the frame lies, the lit
// cell differs clearly from the same art unlit, for the move green over grass as for every other
// tint of the board over every other art. The tint alone, as the board drew it before, goes into
// the picture beside it: over grass the move green is all but lost.
TEST(TileArtContent, EveryHighlightStandsOutOnEveryTileArt) {
    clearArtCache();
    std::vector<std::pair<const char*, CellTint>> tints;
    const auto add = [&](const char* name, auto set) {
        // A fresh set of flags for each entry keeps one highlight from leaking into the next. The
        // flags set must be ones that highlightFor answers with a tint, as the result is
        // dereferenced unchecked.
        CellHighlightTests tests;
        set(tests);
        tints.emplace_back(name, *BoardCellModel::highlightFor(tests));
    };
    add("move", [](CellHighlightTests& t) { t.move = true; });
    add("hover", [](CellHighlightTests& t) { t.hoverPreview = true; });
    add("selection", [](CellHighlightTests& t) { t.selection = true; });
    add("attack partly in range", [](CellHighlightTests& t) {
        t.attackTarget = true;
        t.attackPartlyInRange = true;
    });
    add("upgrade", [](CellHighlightTests& t) { t.attackableUpgrade = true; });
    add("spell", [](CellHighlightTests& t) { t.spellTarget = true; });
    add("ability placement", [](CellHighlightTests& t) { t.abilityPlacement = true; });
    add("tribute", [](CellHighlightTests& t) { t.tributeCandidate = true; });
    add("swap", [](CellHighlightTests& t) { t.swapCandidate = true; });
    add("placement", [](CellHighlightTests& t) { t.setup = true; });
    constexpr int kCell = 64;
    // The mean difference over the band of pixels along the edge, summed over the three channels.
    const auto edgeContrast = [](const QImage& plain, const QImage& lit) {
        double total = 0;
        int count = 0;
        for (int y = 0; y < plain.height(); ++y) {
            for (int x = 0; x < plain.width(); ++x) {
                // Keeps the pixels at most 4 away from the nearest side, a band 5 px wide. On a 64
                // px cell that is 64 * 64 - 54 * 54 = 1180 pixels; the middle, where only the tint
                // lies, would otherwise water down the frame.
                if (std::min({x, y, plain.width() - 1 - x, plain.height() - 1 - y}) > 4) {
                    continue;
                }
                const QColor a = plain.pixelColor(x, y);
                const QColor b = lit.pixelColor(x, y);
                total += std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
                ++count;
            }
        }
        // The corner pixel is always in the band, so a picture that is not empty never divides by
        // zero. The result runs from 0 to 765, and the limit of 90 used below means 30 per channel
        // on average.
        return total / count;
    };
    QImage sheet(kCell * 3, kCell * static_cast<int>(kTileTypes.size()), QImage::Format_ARGB32);
    sheet.fill(Qt::black);
    QPainter sheetPainter(&sheet);
    double grassBefore = 0;
    double grassAfter = 0;
    for (std::size_t row = 0; row < kTileTypes.size(); ++row) {
        const auto files =
            AssetBundle::instance().list("assets/tile_art/" + TileArtManager::folderFor(kTileTypes[row]) + "/");
        ASSERT_FALSE(files.empty());
        for (const std::string& file : files) {
            const QImage art = scaledArt(file, QSize(kCell, kCell), ArtFit::cover, ArtSource::assetsOnly)
                                   .convertToFormat(QImage::Format_ARGB32);
            ASSERT_FALSE(art.isNull()) << file;
            for (const auto& [name, tint] : tints) {
                // The copy shares its pixels with the plain art until the painter writes to it, so
                // the art stays unlit for the comparison.
                QImage lit = art;
                QPainter painter(&lit);
                BoardGrid::paintHighlight(painter, QRectF(0, 0, kCell, kCell), tint);
                painter.end();
                const double contrast = edgeContrast(art, lit);
                EXPECT_GT(contrast, 90) << file << ": " << name;
                // The contrast check above runs for each file and tint; the sheet takes only the
                // first file of a type with the move tint. The name is wrapped so that its text is
                // compared, not its address.
                if (std::string_view(name) != "move" || file != files.front()) {
                    continue;
                }
                QImage before = art;
                QPainter old(&before);
                QColor alone = QColor::fromRgba(tint.color);
                // Replaces the alpha taken from the colour with the tint's own opacity.
                alone.setAlphaF(static_cast<float>(tint.opacity));
                old.fillRect(QRectF(0, 0, kCell, kCell), alone);
                old.end();
                // One row per tile type with plain, tint alone and full highlight side by side;
                // water, at index 4, starts at y = 256.
                const int top = kCell * static_cast<int>(row);
                sheetPainter.drawImage(0, top, art);
                sheetPainter.drawImage(kCell, top, before);
                sheetPainter.drawImage(kCell * 2, top, lit);
                if (kTileTypes[row] == TileType::grass) {
                    grassBefore = edgeContrast(art, before);
                    grassAfter = contrast;
                }
            }
        }
    }
    sheetPainter.end();
    test::saveShot(sheet, "tile_art_move_highlight_plain_before_after");
    // Both values start at 0, so the check also fails if the grass row was never measured.
    EXPECT_GT(grassAfter, 2 * grassBefore) << "the frame makes the move green read over grass";
}

} // namespace
} // namespace zd
