#pragma once

// Draws a loadout's body and layers into any painter: frames the canvas by a display mode, fits
// it centred into the output area, and draws the layers in z order, the masked ones through an
// image of their own. Also works out, without a widget, which layers a loadout has and loads
// their pictures through the image cache.

#include "screens/avatar_builder/models/avatar_config.h"
#include "screens/avatar_builder/models/avatar_item.h"
#include "screens/avatar_builder/models/avatar_loadout.h"
#include "screens/avatar_builder/widgets/avatar/avatar_image_cache.h"

#include <QCoroTask>
#include <QRectF>
#include <QSizeF>

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <vector>

class QPainter;

namespace zd {

// One worn item before its pictures are loaded.
struct AvatarPendingLayer {
    AvatarItemPtr item;
    double x = 0;
    double y = 0;
    int64_t z = 0;
};

// One drawable layer.
struct AvatarLayer {
    AvatarPicture image;
    double x = 0;
    double y = 0;
    int64_t z = 0;
    AvatarPicture mask;
    AvatarSlot slot = AvatarSlot::accessory1;
};

using AvatarLayerList = std::shared_ptr<const std::vector<AvatarLayer>>;
using AvatarHiddenSlots = std::shared_ptr<const std::set<AvatarSlot>>;

// What a loadout draws before its pictures are loaded: the body's picture path (none without a
// body config), the worn items in the equipped map's order and the slots they hide.
struct AvatarLayerPlan {
    std::optional<std::string> bodyPath;
    std::vector<AvatarPendingLayer> pending;
    std::set<AvatarSlot> hidden;
};

AvatarLayerPlan planAvatarLayers(const AvatarLoadout& loadout, const AvatarItemRegistry& registry,
                                 const AvatarConfig& config);

// A loaded plan: the body picture (or none), the layers sorted by z (equal z keep the equipped
// map's order) and the hidden slots.
struct AvatarScene {
    AvatarPicture body;
    AvatarLayerList layers = std::make_shared<const std::vector<AvatarLayer>>();
    AvatarHiddenSlots hidden = std::make_shared<const std::set<AvatarSlot>>();
};

// Loads the body and every item picture of the plan together through the cache; an item whose
// picture fails gives no layer, a mask that fails draws its item unmasked.
QCoro::Task<AvatarScene> loadAvatarScene(AvatarLayerPlan plan);

struct AvatarPaintInput {
    AvatarScene scene;
    AvatarDisplayMode mode = AvatarDisplayMode::portrait;
    int64_t canvasWidth = 512;
    int64_t canvasHeight = 1024;
    double portraitCropFraction = 0.4;
    std::optional<AvatarCropRect> customCrop;
};

class AvatarPainter {
public:
    // The part of the canvas a mode shows, in canvas pixels.
    static QRectF sourceRect(const AvatarPaintInput& input);
    // Where that part lands in an output area of the given size (centred, as large as fits), or
    // an empty rectangle when nothing is drawn.
    static QRectF targetRect(const AvatarPaintInput& input, QSizeF area);
    // Paints into the area (0, 0, width, height) of the painter's current coordinates.
    static void paint(QPainter& painter, QSizeF area, const AvatarPaintInput& input);
    // Whether a painter of the new input draws differently from the old: a new body picture, layer
    // list, hidden set or mode. The crop, canvas size and portrait fraction alone do not count.
    static bool shouldRepaint(const AvatarPaintInput& before, const AvatarPaintInput& after);
};

} // namespace zd
