/*
 * Turns a loadout into a drawn avatar in three stages. planAvatarLayers() works out positions, z
 * values and hidden slots without touching a picture; loadAvatarScene() fetches the pictures and
 * sorts the layers; AvatarPainter::paint() maps the chosen part of the canvas into the output area
 * and draws. The sorted order matters to the last stage, which splits the layers around the body
 * at z 0. Hidden slots are carried along and applied only while drawing.
 */
#include "screens/avatar_builder/widgets/avatar/avatar_painter.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace zd {

// Resolves each equipped id in the registry; an id it does not know is skipped, so the rest of the
// loadout still draws. Without a body config the items keep their own offsets and no anchor is
// added.
AvatarLayerPlan planAvatarLayers(const AvatarLoadout& loadout, const AvatarItemRegistry& registry,
                                 const AvatarConfig& config) {
    AvatarLayerPlan plan;
    const AvatarBodyConfig* body = config.getBodyConfig(loadout.bodyType());
    if (body) {
        plan.bodyPath = body->assetPath;
    }
    for (const auto& [key, itemId] : loadout.equipped()) {
        const AvatarItemPtr* found = registry.find(itemId);
        if (!found || !*found) {
            continue;
        }
        const AvatarItemPtr& item = *found;
        // Hiding is collected before any picture loads, so an item hides its slots even if its own
        // picture later fails or its own slot is hidden by another.
        if (item->hideSlots) {
            plan.hidden.insert(item->hideSlots->begin(), item->hideSlots->end());
        }
        AvatarPendingLayer layer{item, item->offsetX, item->offsetY, 0};
        if (body) {
            if (const AvatarAnchorPoint* anchor = body->anchorFor(item->slot)) {
                // The anchor shifts the item's own offset: offset (4, -2) with anchor (100, 50)
                // gives (104, 48).
                layer.x += anchor->x;
                layer.y += anchor->y;
            }
        }
        layer.z = item->zOrderOverride ? *item->zOrderOverride : config.getDefaultZOrder(item->slot);
        plan.pending.push_back(std::move(layer));
    }
    return plan;
}

namespace {

// One item's pictures, loaded on their own so that all items of a scene load side by side.
QCoro::Task<std::optional<AvatarLayer>> loadAvatarLayer(AvatarPendingLayer pending) {
    AvatarPicture image = co_await AvatarImageCache::instance().loadImage(pending.item->assetPath);
    if (!image) {
        co_return std::nullopt;
    }
    if (!pending.item->pixelMaskPath) {
        co_return AvatarLayer{std::move(image), pending.x, pending.y, pending.z, nullptr, pending.item->slot};
    }
    AvatarPicture mask = co_await AvatarImageCache::instance().loadImage(*pending.item->pixelMaskPath);
    co_return AvatarLayer{std::move(image), pending.x, pending.y, pending.z, std::move(mask), pending.item->slot};
}

} // namespace

QCoro::Task<AvatarScene> loadAvatarScene(AvatarLayerPlan plan) {
    AvatarScene scene;
    if (plan.bodyPath) {
        // The body is awaited alone, so the item loads start once it has arrived or failed.
        AvatarPicture body = co_await AvatarImageCache::instance().loadImage(*plan.bodyPath);
        scene.body = std::move(body);
    }
    // Every item's load starts before any is awaited, so their reads share the same step.
    std::vector<QCoro::Task<std::optional<AvatarLayer>>> loads;
    loads.reserve(plan.pending.size());
    for (const auto& pending : plan.pending) {
        // A QCoro task runs as soon as it is created, up to its first real wait; that is what
        // starts the load here.
        loads.push_back(loadAvatarLayer(pending));
    }
    std::vector<AvatarLayer> layers;
    // Awaited in plan order, whichever load ends first, so the stable sort below has the equipped
    // order to keep for equal z.
    for (auto& load : loads) {
        if (std::optional<AvatarLayer> layer = co_await std::move(load)) {
            layers.push_back(std::move(*layer));
        }
    }
    std::stable_sort(layers.begin(), layers.end(),
                     [](const AvatarLayer& a, const AvatarLayer& b) { return a.z < b.z; });
    scene.layers = std::make_shared<const std::vector<AvatarLayer>>(std::move(layers));
    scene.hidden = std::make_shared<const std::set<AvatarSlot>>(std::move(plan.hidden));
    co_return scene;
}

QRectF AvatarPainter::sourceRect(const AvatarPaintInput& input) {
    const double w = static_cast<double>(input.canvasWidth);
    const double h = static_cast<double>(input.canvasHeight);
    switch (input.mode) {
    case AvatarDisplayMode::fullBody:
        return QRectF(QPointF(0, 0), QPointF(w, h));
    case AvatarDisplayMode::portrait:
        // With a 512 by 1024 canvas and a fraction of 0.4 this is the top 512 by 409.6.
        return QRectF(QPointF(0, 0), QPointF(w, h * input.portraitCropFraction));
    case AvatarDisplayMode::customCrop:
        if (input.customCrop) {
            const AvatarCropRect& crop = *input.customCrop;
            // Crop edges are fractions of the canvas: left 0.25, top 0, right 0.75, bottom 0.5 on
            // 512 by 1024 gives (128, 0) to (384, 512).
            return QRectF(QPointF(crop.left * w, crop.top * h), QPointF(crop.right * w, crop.bottom * h));
        }
        return QRectF(QPointF(0, 0), QPointF(w, h));
    }
    return QRectF(QPointF(0, 0), QPointF(w, h));
}

QRectF AvatarPainter::targetRect(const AvatarPaintInput& input, QSizeF area) {
    const QRectF source = sourceRect(input);
    const double w = source.width();
    const double h = source.height();
    // Written as negated comparisons so that NaN sizes are turned away as well as zero and
    // negative ones.
    if (!(w > 0) || !(h > 0) || !(area.width() > 0) || !(area.height() > 0)) {
        return {};
    }
    // The smaller ratio fits both sides. A 512 by 409.6 source in a 200 by 200 area gives
    // min(0.390625, 0.488) = 0.390625, so a 200 by 160 rectangle with 20 free above and below.
    const double s = std::min(area.width() / w, area.height() / h);
    return QRectF((area.width() - w * s) / 2, (area.height() - h * s) / 2, w * s, h * s);
}

namespace {

// A masked item goes through an image the size of its rectangle on the device: the item, then
// the mask over it with destination-in, so the mask's opacity multiplies the item's inside the
// mask's rectangle only.
void paintMaskedAvatarLayer(QPainter& painter, const AvatarLayer& layer) {
    const QTransform toDevice = painter.worldTransform();
    const QRectF itemRect(layer.x, layer.y, layer.image->width(), layer.image->height());
    // toAlignedRect() rounds outwards, so partly covered edge pixels stay inside the image.
    QRect deviceRect = toDevice.mapRect(itemRect).toAlignedRect();
    // Only the part that can show: inside the clip (the framed canvas) and the device.
    if (painter.hasClipping()) {
        // The clip's bounds come back in the painter's logical coordinates and need the same
        // mapping before the two can be intersected.
        deviceRect &= toDevice.mapRect(painter.clipBoundingRect()).toAlignedRect();
    }
    if (const QPaintDevice* device = painter.device()) {
        deviceRect &= QRect(0, 0, device->width(), device->height());
    }
    if (deviceRect.isEmpty()) {
        return;
    }
    QImage isolated(deviceRect.size(), QImage::Format_ARGB32_Premultiplied);
    isolated.fill(Qt::transparent);
    {
        QPainter layerPainter(&isolated);
        // Qt applies the left factor first: a point goes through the painter's transform and is
        // then shifted, so with deviceRect at (40, 60) that corner lands on (0, 0) of the image.
        layerPainter.setTransform(toDevice * QTransform::fromTranslate(-deviceRect.x(), -deviceRect.y()));
        layerPainter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        layerPainter.drawImage(QPointF(layer.x, layer.y), *layer.image);
        layerPainter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        // The mask is sampled without interpolation, so a hard edge in it is not softened by
        // scaling.
        layerPainter.setRenderHint(QPainter::SmoothPixmapTransform, false);
        layerPainter.drawImage(QPointF(layer.x, layer.y), *layer.mask);
    }
    painter.save();
    // The isolated image already has the transform applied; leaving it set would scale and move
    // the item twice.
    painter.resetTransform();
    painter.drawImage(deviceRect.topLeft(), isolated);
    painter.restore();
}

void paintAvatarLayer(QPainter& painter, const AvatarLayer& layer) {
    if (!layer.image) {
        return;
    }
    if (layer.mask) {
        paintMaskedAvatarLayer(painter, layer);
    } else {
        painter.drawImage(QPointF(layer.x, layer.y), *layer.image);
    }
}

} // namespace

void AvatarPainter::paint(QPainter& painter, QSizeF area, const AvatarPaintInput& input) {
    const QRectF source = sourceRect(input);
    const QRectF target = targetRect(input, area);
    if (target.isEmpty()) {
        return;
    }
    // A target that is not empty implies a source width above 0, which this division needs.
    const double s = target.width() / source.width();
    painter.save();
    // The calls act on a point in reverse order: shift by the source's corner, scale, then move to
    // the target. With scale 0.390625 and target corner (0, 20), canvas point (256, 100) lands on
    // (100, 59.0625).
    painter.translate(target.topLeft());
    painter.scale(s, s);
    painter.translate(-source.left(), -source.top());
    painter.setClipRect(source, Qt::IntersectClip);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);

    const auto& layers = input.scene.layers ? *input.scene.layers : std::vector<AvatarLayer>{};
    const std::set<AvatarSlot> noneHidden;
    const std::set<AvatarSlot>& hidden = input.scene.hidden ? *input.scene.hidden : noneHidden;
    auto drawLayer = [&](const AvatarLayer& layer) {
        if (!hidden.contains(layer.slot)) {
            paintAvatarLayer(painter, layer);
        }
    };
    // Layers below z 0 stand behind the body (a background, wings, a cape); the rest are worn over it.
    auto firstOver = std::find_if(layers.begin(), layers.end(), [](const AvatarLayer& l) { return l.z >= 0; });
    std::for_each(layers.begin(), firstOver, drawLayer);
    if (input.scene.body) {
        painter.drawImage(QPointF(0, 0), *input.scene.body);
    }
    std::for_each(firstOver, layers.end(), drawLayer);
    painter.restore();
}

bool AvatarPainter::shouldRepaint(const AvatarPaintInput& before, const AvatarPaintInput& after) {
    // Compares pointers, not contents, so a freshly loaded scene counts as different even when it
    // looks the same.
    return before.scene.body != after.scene.body || before.scene.layers != after.scene.layers ||
           before.mode != after.mode || before.scene.hidden != after.scene.hidden;
}

} // namespace zd
