// The avatar: a loadout of 17 layers (every slot worn, two of them masked) painted at the player
// card's size (160 x 128 portrait) and the builder doll's (480 x 960 full body); a repaint of the
// renderer from the picture it kept; the avatar service's start over 50 items in 17 manifests,
// which reads the files but decodes no picture; and one equip in the avatar builder at 1920 x 1080
// over the shipped catalogue, from the click's operation to the painted window.

#include "navigation/navigator.h"
#include "platform/asset_bundle.h"
#include "platform/files.h"
#include "platform/preferences.h"
#include "screens/avatar_builder/avatar_builder_controller.h"
#include "screens/avatar_builder/avatar_builder_screen.h"
#include "screens/avatar_builder/services/avatar_service.h"
#include "screens/avatar_builder/widgets/avatar/avatar_image_cache.h"
#include "screens/avatar_builder/widgets/avatar/avatar_painter.h"
#include "screens/avatar_builder/widgets/avatar/avatar_renderer.h"
#include "screens/avatar_builder/widgets/paper_doll_panel.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using zd::AvatarLayer;
using zd::AvatarSlot;

// The frame of each slot and where it sits on the 512 x 1024 canvas.
struct BenchSlotFrame {
    AvatarSlot slot;
    int x, y, w, h, z;
};

// The row order matters beyond the painting: it picks each layer's hue in benchFullLoadout, and
// the last row gets one item fewer in the service benchmark. It is not sorted by z; the
// foreground, at 200, comes before the accessories at 100 to 120.
const BenchSlotFrame kBenchFrames[] = {{AvatarSlot::background, 0, 0, 512, 1024, -40},
                                       {AvatarSlot::tail, 300, 480, 240, 320, -30},
                                       {AvatarSlot::wings, 0, 150, 512, 520, -20},
                                       {AvatarSlot::back, 46, 220, 420, 520, -10},
                                       {AvatarSlot::bottom, 106, 540, 300, 400, 10},
                                       {AvatarSlot::shoes, 106, 900, 300, 110, 20},
                                       {AvatarSlot::top, 66, 250, 380, 340, 30},
                                       {AvatarSlot::gloves, 46, 560, 420, 120, 40},
                                       {AvatarSlot::face, 156, 70, 200, 220, 50},
                                       {AvatarSlot::eyes, 176, 150, 160, 60, 60},
                                       {AvatarSlot::mouth, 206, 220, 100, 50, 70},
                                       {AvatarSlot::hair, 96, 30, 320, 400, 80},
                                       {AvatarSlot::hat, 96, 0, 320, 240, 90},
                                       {AvatarSlot::foreground, 0, 0, 512, 1024, 200},
                                       {AvatarSlot::accessory1, 156, 280, 200, 140, 100},
                                       {AvatarSlot::accessory2, 86, 300, 340, 160, 110},
                                       {AvatarSlot::accessory3, 106, 200, 300, 120, 120}};

// Makes a picture in memory. With ramp set it is a mask that fades from opaque black at the top to
// transparent at the bottom, and the colour is ignored. Otherwise it is an outlined ellipse on a
// transparent ground, inset by 2 px so that the outer half of the 3 px pen still fits in the
// image.
zd::AvatarPicture benchPicture(int w, int h, QColor colour, bool ramp) {
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    if (ramp) {
        QLinearGradient fade(0, 0, 0, h);
        fade.setColorAt(0, Qt::black);
        fade.setColorAt(1, Qt::transparent);
        painter.fillRect(image.rect(), fade);
    } else {
        painter.setBrush(colour);
        painter.setPen(QPen(Qt::black, 3));
        painter.drawEllipse(QRectF(2, 2, w - 4, h - 4));
    }
    return std::make_shared<const QImage>(image);
}

// Assembles the painter's input by hand, without the registry, the image cache or any file, so
// that BM_AvatarPaint times painting alone. The body is a separate picture over the whole 512 x
// 1024 canvas and does not count among the 17 layers.
zd::AvatarPaintInput benchFullLoadout(zd::AvatarDisplayMode mode) {
    std::vector<AvatarLayer> layers;
    int index = 0;
    for (const auto& frame : kBenchFrames) {
        // The hue runs from 0 to 320 over the 17 rows. QColor::fromHsv takes hues up to 359, so a
        // table of more than 18 rows would need a smaller step than 20.
        AvatarLayer layer{benchPicture(frame.w, frame.h, QColor::fromHsv(index * 20, 160, 200), false),
                          double(frame.x),
                          double(frame.y),
                          frame.z,
                          nullptr,
                          frame.slot};
        // A mask has the same size as the picture of its layer.
        if (frame.slot == AvatarSlot::face || frame.slot == AvatarSlot::accessory2) {
            layer.mask = benchPicture(frame.w, frame.h, Qt::black, true);
        }
        layers.push_back(layer);
        ++index;
    }
    zd::AvatarPaintInput input;
    input.mode = mode;
    input.scene.body = benchPicture(512, 1024, QColor(40, 40, 60), false);
    input.scene.layers = std::make_shared<const std::vector<AvatarLayer>>(std::move(layers));
    return input;
}

// Argument 0 is the portrait and 1 the full body. Clearing the target is part of the timed work,
// since each paint has to start from a transparent image instead of piling up on the one before.
void BM_AvatarPaint(benchmark::State& state) {
    const bool portrait = state.range(0) == 0;
    const QSize size = portrait ? QSize(160, 128) : QSize(480, 960);
    const zd::AvatarPaintInput input =
        benchFullLoadout(portrait ? zd::AvatarDisplayMode::portrait : zd::AvatarDisplayMode::fullBody);
    QImage target(size, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        target.fill(Qt::transparent);
        QPainter painter(&target);
        zd::AvatarPainter::paint(painter, QSizeF(size), input);
    }
    state.SetLabel(portrait ? "17 layers, 2 masks, 160x128 portrait" : "17 layers, 2 masks, 480x960 full body");
}
BENCHMARK(BM_AvatarPaint)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// A renderer whose scene is loaded repaints from the picture it kept: one copy.
void BM_AvatarRepaintFromKeptPicture(benchmark::State& state) {
    // The renderer loads its pictures through the asset bundle, so a body and one hair are saved
    // as real files in a temporary root. The folder is deleted when this object goes, so it has to
    // outlive the loading.
    QTemporaryDir root;
    const std::string assets = root.path().toStdString() + "/assets/avatar/";
    QDir().mkpath(QString::fromStdString(assets + "items"));
    benchPicture(512, 1024, QColor(40, 40, 60), false)->save(QString::fromStdString(assets + "body.png"));
    benchPicture(320, 400, QColor(200, 60, 40), false)->save(QString::fromStdString(assets + "items/hair.png"));
    zd::AssetBundle::setInstanceRoot(root.path().toStdString());
    zd::AvatarConfig canvas;
    // Asset paths leave out the leading "assets/": this one names the file saved above as
    // assets/avatar/body.png.
    canvas.bodyTypes.push_back({zd::AvatarBodyType::male, "avatar/body.png", {}});
    auto config = std::make_shared<const zd::AvatarConfig>(canvas);
    auto registry = std::make_shared<zd::AvatarItemRegistry>();
    zd::AvatarItem hair;
    hair.id = "hair";
    hair.slot = AvatarSlot::hair;
    hair.assetPath = "avatar/items/hair.png";
    registry->set("hair", std::make_shared<const zd::AvatarItem>(hair));
    auto loadout =
        std::make_shared<const zd::AvatarLoadout>(zd::AvatarLoadout().withEquipped(AvatarSlot::hair, "hair"));
    zd::AvatarRenderer renderer({loadout, registry, config, zd::AvatarDisplayMode::portrait, Qt::transparent});
    renderer.resize(160, 128);
    // Loading completes through the event loop, so events must be processed here or the wait would
    // never end.
    while (renderer.isLoading()) {
        QCoreApplication::processEvents();
    }
    QImage target(160, 128, QImage::Format_ARGB32_Premultiplied);
    {
        // The first render happens before the timing, so that the loop only meets the kept
        // picture. The inner block ends this painter before the loop opens another, as an image
        // can have only one active painter at a time.
        QPainter painter(&target);
        renderer.render(&painter);
    }
    for (auto _ : state) {
        QPainter painter(&target);
        // DrawChildren alone drops the window background that render() would draw by default,
        // which keeps that fill out of the figure.
        renderer.render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
    }
    state.SetLabel("160x128 portrait");
}
BENCHMARK(BM_AvatarRepaintFromKeptPicture)->Unit(benchmark::kMicrosecond);

void BM_AvatarServiceInitialize(benchmark::State& state) {
    QTemporaryDir root;
    const QString items = root.path() + "/assets/avatar/items";
    QDir().mkpath(items);
    int made = 0;
    for (std::size_t i = 0; i < std::size(kBenchFrames); ++i) {
        const std::string slot = zd::avatarSlotName(kBenchFrames[i].slot);
        std::string text = "[";
        // Sixteen slots with three items and the last with two make 16 × 3 + 2 = 50. The count is
        // kept in made, which the check in the loop and the label both use.
        for (int k = 0; k < (i < 16 ? 3 : 2); ++k, ++made) {
            const std::string id = slot + "_" + std::to_string(k);
            // The comma goes before every item but the first, which keeps the array valid JSON.
            text += std::string(k ? "," : "") + R"({"id": ")" + id + R"(", "name": "Item )" + id + R"(", "slot": ")" +
                    slot + R"(", "asset_path": "avatar/items/)" + slot + "/" + id +
                    R"(.png", "thumbnail_path": "avatar/thumbnails/x.png", "tags": ["cloth", "gold"]})";
        }
        text += "]";
        QFile file(items + "/" + QString::fromStdString(slot) + "_manifest.json");
        file.open(QIODevice::WriteOnly);
        file.write(text.c_str());
    }
    QFile config(root.path() + "/assets/avatar/avatar_config.json");
    config.open(QIODevice::WriteOnly);
    config.write(R"({"body_types": [{"body_type": "male", "asset_path": "b.png", "anchors": {}}],
                     "default_slot_z_order": {"hat": 90}})");
    // Closed by hand because config lives to the end of the function, and its buffered text must
    // be on disk before the service reads it. The manifests above are closed by their destructors
    // at the end of each round.
    config.close();
    // The folder override comes before the reset, so that the next Preferences instance opens in
    // the temporary folder and not in the user's own data.
    zd::setLocalDataFolderOverride(root.path().toStdString());
    zd::Preferences::resetInstance();
    zd::AssetBundle::setInstanceRoot(root.path().toStdString());
    for (auto _ : state) {
        // Each round drops the service and refreshes the bundle, so every start reads the
        // manifests anew instead of finding the items already registered.
        zd::AssetBundle::instance().refresh();
        zd::AvatarService::resetInstance();
        auto task = zd::AvatarService::instance().initialize();
        benchmark::DoNotOptimize(task);
        // Checked straight after initialize() returns, without running the event loop, so the
        // items must be registered by then. A wrong count reports an error instead of a time for a
        // start that loaded too little.
        if (zd::AvatarService::instance().itemRegistry()->size() != std::size_t(made)) {
            state.SkipWithError("the items did not load");
        }
    }
    state.SetLabel(std::to_string(made) + " items in 17 manifests");
}
BENCHMARK(BM_AvatarServiceInitialize)->Unit(benchmark::kMicrosecond);

// One equip in the builder: the controller's operation (what a click on a card calls), the doll's
// reload from pictures already decoded, and the whole 1920 x 1080 window painted. Two hairs take
// turns, so every equip is a new loadout.
void BM_AvatarBuilderEquipToFrame(benchmark::State& state) {
    QTemporaryDir data;
    zd::setLocalDataFolderOverride(data.path().toStdString());
    zd::Preferences::resetInstance();
    // The assets are looked up beside the executable, so the shipped catalogue has to be there.
    // Only the preferences and other local data go to the temporary folder.
    zd::AssetBundle::setInstanceRoot(QCoreApplication::applicationDirPath().toStdString());
    zd::AvatarService::resetInstance();
    zd::AvatarImageCache::resetInstance();
    auto start = zd::AvatarService::instance().initialize();
    benchmark::DoNotOptimize(start);
    while (!zd::AvatarService::instance().isInitialized()) {
        QCoreApplication::processEvents();
    }
    const zd::AvatarItemRegistry& registry = *zd::AvatarService::instance().itemRegistry();
    const zd::AvatarItemPtr* first = registry.find("hair_windswept_locks");
    const zd::AvatarItemPtr* second = registry.find("hair_moonlit_braid");
    const zd::AvatarItemPtr* top = registry.find("top_linen_tunic");
    // Depends on three ids of the shipped catalogue; if one is renamed or removed, the benchmark
    // reports an error before any window is made.
    if (first == nullptr || second == nullptr || top == nullptr) {
        state.SkipWithError("the shipped hair items are missing");
        return;
    }
    zd::Navigator navigator;
    navigator.resize(1920, 1080);
    navigator.push(new QLabel("menu"), "/main-menu");
    auto* screen = new zd::AvatarBuilderScreen();
    navigator.push(screen, "/avatar-builder");
    // The page change is finished before anything is painted, so the frames show the builder
    // itself and not a transition from the menu.
    navigator.finishTransition();
    navigator.show();
    zd::AvatarBuilderController& controller = *screen->controller();
    zd::AvatarRenderer& doll = *screen->paperDoll()->renderer();
    controller.equipItem(**first);
    controller.setBodyType(zd::AvatarBodyType::female);
    controller.equipItem(**top);
    QImage frame(navigator.size(), QImage::Format_ARGB32_Premultiplied);
    // The wait sits between the equip and the paint because the doll reloads through the event
    // loop; without it the window could be painted before the new hair is in. The lambda serves
    // both the warm-up and the timed loop, so both take the same path.
    const auto equipAndPaint = [&](const zd::AvatarItem& item) {
        controller.equipItem(item);
        while (doll.isLoading()) {
            QCoreApplication::processEvents();
        }
        QPainter painter(&frame);
        navigator.render(&painter);
    };
    // Both hairs decoded before the timing starts.
    equipAndPaint(**second);
    // The first hair must come last here: flip starts false, so the first timed round equips the
    // second hair, and every round is a real change.
    equipAndPaint(**first);
    bool flip = false;
    for (auto _ : state) {
        equipAndPaint(flip ? **first : **second);
        flip = !flip;
    }
    state.SetLabel("1920x1080, pictures decoded");
}
BENCHMARK(BM_AvatarBuilderEquipToFrame)->Unit(benchmark::kMillisecond);

} // namespace
