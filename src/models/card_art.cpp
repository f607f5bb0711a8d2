/*
 * Reads and writes a card's picture entry as JSON through one field visitor.
 */
#include "models/card_art.h"

#include "models/card_json_io.h"

namespace zd {

namespace {
template <typename V, typename S> void visitCardArtFields(V& v, S& s) {
    // The image path is the only key registered as required; the other three may be missing.
    v.required("imagePath", s.imagePath);
    v("isTemp", s.isTemp);
    v("artist", s.artist);
    v("variant", s.variant);
}
} // namespace

CardArt CardArt::fromJson(const Json& json, const std::string& path) {
    return cardjson::readRecord<CardArt>(json, path, [](auto& v, auto& s) { visitCardArtFields(v, s); });
}

Json CardArt::toJson() const {
    return cardjson::writeRecord(*this, [](auto& v, auto& s) { visitCardArtFields(v, s); });
}

} // namespace zd
