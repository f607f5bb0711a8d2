/*
 * Builds contexts and their layers from parsed JSON by starting from a default object and
 * replacing what the JSON supplies. The path goes along, so an error can name the value at fault.
 */
#include "audio/music_context.h"

#include "models/card_json_io.h"

namespace zd {

MusicLayer MusicLayer::fromJson(const Json& json, const std::string& path) {
    const cardjson::JsonFields fields(json, path);
    (void)fields.optionalStringList("tracks");
    (void)fields.optionalDouble("fade_in_ms");
    (void)fields.optionalDouble("fade_out_ms");
    MusicLayer layer;
    // Falling back to the member itself keeps the default in one place: with no volume key the
    // layer stays at 0.4.
    layer.volume = fields.optionalDouble("volume").value_or(layer.volume);
    return layer;
}

MusicContext MusicContext::fromJson(const std::string& name, const Json& json, const std::string& path) {
    const cardjson::JsonFields fields(json, path);
    MusicContext context;
    context.name = name;
    if (const Json* layers = fields.find("layers")) {
        const std::string layersPath = fields.pathOf("layers");
        for (const auto& [layerName, layer] : cardjson::readObject(*layers, layersPath).items()) {
            // A layer's errors are reported under the context's own path, followed by layers and
            // the layer's name.
            context.layers.set(layerName, MusicLayer::fromJson(layer, cardjson::childPath(layersPath, layerName)));
        }
    }
    context.tracks = fields.optionalStringList("tracks").value_or(context.tracks);
    context.loop = fields.optionalBool("loop").value_or(context.loop);
    context.volume = fields.optionalDouble("volume").value_or(context.volume);
    context.crossfadeMs = fields.optionalInt("crossfade_ms").value_or(context.crossfadeMs);
    return context;
}

} // namespace zd
