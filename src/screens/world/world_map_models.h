#pragma once

// The things that stand on a world zone and the dialogue they carry: people and their path
// points, usable things, props, holes, background bands, object types and shop offers, with the
// readers of their JSON forms. Map dialogue is read into the story engine's beats.
//
// Every reader takes a decoded JSON object; an absent key and a null take the default, a value
// of the wrong JSON type or a missing required "x"/"y" throws CardJsonError naming the key, and
// the file holding the record is then skipped whole by its loader.

#include "game/story/story_beat.h"
#include "models/json_value.h"
#include "models/sprite_anim.h"

#include <QCoroTask>
#include <QPointF>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace zd {

// A colour as 0xAARRGGBB.
using WorldColor = uint32_t;

// A world data file (zone, person, object type) that was refused; what() is
// "<source>: <problem>".
class WorldDataError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The largest world data file read; a larger one is refused unparsed.
inline constexpr size_t kMaxWorldFileBytes = 4 * 1024 * 1024;
// The decoded object of a world data file's text: refused when larger than kMaxWorldFileBytes,
// not JSON, too deep or not an object. Throws WorldDataError naming the source.
Json parseWorldFileText(std::string_view text, const std::string& source);
// Runs a reader of a decoded world file, turning every refusal into a WorldDataError that names
// the source.
template <typename Read> auto readWorldFile(const std::string& source, Read&& read) -> decltype(read());
// Hands the text of every ".json" file under the bundle folder to `read`, in the bundle's sorted
// path order; `read` keeps the record unless its id is held already, and answers that id. A file
// that cannot be read, or that `read` refuses, is skipped with the line
// "[WorldData] Warning: skipped <what> <reason>"; a file whose id an earlier file gave with
// "[WorldData] Warning: skipped <what> <path>: its id <id> is already used by <first path>; the
// first is kept". Without a listing nothing is read.
void readWorldFolder(std::string_view folder, std::string_view what,
                     const std::function<std::string(std::string_view text, const std::string& path)>& read);

// Colour text: every "#" removed and the rest trimmed; six characters are an opaque RRGGBB,
// anything else is read as the whole AARRGGBB number in base 16 (its low 32 bits); an absent
// text, or one that is not base 16, gives the fallback.
WorldColor _hex(const std::optional<std::string>& text, WorldColor fallback);

// A thing the player can talk to or use.
class Interactive {
public:
    virtual ~Interactive() = default;
    virtual QPointF interactPos() const = 0;
    virtual double interactR() const = 0;
    virtual const StoryBeatList& interactBeats() const = 0;
    // What the prompt names when the player faces it.
    virtual std::string promptLabel() const = 0;
};

struct Waypoint {
    QPointF pos;
    int64_t pauseMs = 0;
    std::optional<std::string> face;
    std::optional<std::string> emote;

    static Waypoint fromJson(const Json& json, const std::string& path = "path");
    bool operator==(const Waypoint&) const = default;
};

// A person of the map. The last six fields change as the person walks and talks.
class Npc : public Interactive {
public:
    static constexpr double kInteractR = 40;

    // The person file's "id" (empty when it has none).
    std::string id;
    std::string name = "NPC";
    std::string kind = "npc";
    WorldColor color = 0xFF8A6DB0;
    double speed = 90;
    std::string pathMode = "loop";
    std::vector<Waypoint> path;
    StoryBeatList dialogue;
    std::map<std::string, QPointF> schedule;
    std::optional<std::string> showIf;
    // The id of the zone the person lives in ("zone"); a person without one is in no zone.
    std::optional<std::string> zone;

    QPointF pos;
    QPointF facing{0, 1};
    int64_t waypoint = 0;
    int64_t dir = 1;
    double pauseMs = 0;
    bool talking = false;
    std::optional<std::string> emote;

    // A person file. Path points, the start and schedule points that lie outside any zone a
    // file can describe are dropped with a warning line.
    static Npc fromJson(const Json& json, const std::string& path = {});
    // The person file's text; throws WorldDataError naming the source.
    static Npc fromJsonText(std::string_view text, const std::string& source);

    QPointF interactPos() const override { return pos; }
    double interactR() const override { return kInteractR; }
    const StoryBeatList& interactBeats() const override { return dialogue; }
    // "Talk to " and the name.
    std::string promptLabel() const override { return "Talk to " + name; }
};

// One offer of a shop: "card" for a card, any other kind an item.
struct ShopEntry {
    std::string kind = "item";
    std::string id;
    int64_t price = 0;

    static ShopEntry fromJson(const Json& json, const std::string& path = {});
    bool operator==(const ShopEntry&) const = default;
};

class Interactable : public Interactive {
public:
    QPointF pos;
    double r = 44;
    std::string label = "Examine";
    std::string kind = "signpost";
    StoryBeatList dialogue;
    double w = 44;
    double h = 84;
    WorldColor color = 0xFFFFD76A;
    std::optional<std::string> once;
    bool consume = false;
    std::optional<std::string> finishedRender;
    std::optional<std::vector<ShopEntry>> shop;
    std::vector<std::string> cycles;
    std::optional<std::string> showIf;

    // A zone's "interactables" entry.
    static Interactable fromJson(const Json& json, const std::string& path = {});

    QPointF interactPos() const override { return pos; }
    double interactR() const override { return r; }
    const StoryBeatList& interactBeats() const override { return dialogue; }
    // The label, or "Examine" when it is empty.
    std::string promptLabel() const override { return label.empty() ? "Examine" : label; }

    // The finished kind once the thing's flag is set, else its kind.
    std::string renderKind(const std::set<std::string>& flags) const;
    // Present at every time of day without phases; with them, only at a named one of them.
    bool activeAt(const std::optional<std::string>& phase) const;
    // Hidden for good: a consumable thing whose flag is set.
    bool isConsumed(const std::set<std::string>& flags) const;
};

struct Prop {
    QPointF pos;
    double w = 60;
    double h = 120;
    WorldColor color = 0xFF3A2A1A;
    std::string kind = "stone";
    std::optional<SpriteAnim> sprite;

    static Prop fromJson(const Json& json, const std::string& path = {});
    bool operator==(const Prop&) const = default;
};

struct Hole {
    QPointF pos;
    double r = 120;

    static Hole fromJson(const Json& json, const std::string& path = {});
    bool operator==(const Hole&) const = default;
};

struct BgLayer {
    WorldColor color = 0xFF6F9A5A;
    double parallax = 0.3;

    static BgLayer fromJson(const Json& json, const std::string& path = {});
    bool operator==(const BgLayer&) const = default;
};

// One object type of the catalog.
struct ObjectDef {
    std::string id = "?";
    std::string render = "stone";
    double w = 60;
    double h = 70;
    WorldColor color = 0xFF8A8A86;
    double interactR = 48;
    bool blocks = false;
    std::optional<SpriteAnim> sprite;

    static ObjectDef fromJson(const Json& json, const std::string& path = {});
    // The object type file's text; throws WorldDataError naming the source.
    static ObjectDef fromJsonText(std::string_view text, const std::string& source);
    bool operator==(const ObjectDef&) const = default;
};

using ObjectCatalog = std::map<std::string, ObjectDef>;

// Every object type file under "assets/objects/", in the bundle's sorted path order: of two
// types with one id the later path wins. A file that cannot be read is skipped with a line
// naming it; without a listing the catalog is empty.
QCoro::Task<ObjectCatalog> loadObjectCatalog();

// Map beats: each element a line (a narrator beat when "speaker" is absent, empty or
// "narrator", else a dialogue beat; typed out) or, when "options" is present and not null, a
// choice. Absent gives none.
StoryBeatList _beatsFromJson(const Json* value, const std::string& path = "dialogue");
// The beats of an object's "effect" shorthand: its text, and the effect of the first present key
// of "warp", "money", "item", "card", "duel", "soul" and "cycle", applied once per "once" flag
// when one is given. An effect with neither a text nor an effect key gives no beat.
StoryBeatList _beatsFromEffect(const Json& effect, const std::string& path = "effect");

// A conversation that starts by itself once the world meets its condition.
struct StoryEvent {
    std::string id;
    // A world condition; none always holds.
    std::optional<std::string> when;
    StoryBeatList beats;
    // Fires at most once per world, marked by the flag "event." + id.
    bool once = true;

    // A story event file: "id" (the file's path when absent), "when", "beats" (map beats) and
    // "once" (true when absent). A value of the wrong JSON type throws.
    static StoryEvent fromJson(const Json& json, const std::string& path);
    // The story event file's text; throws WorldDataError naming the source.
    static StoryEvent fromJsonText(std::string_view text, const std::string& source);
};

// ---- inline ----

template <typename Read> auto readWorldFile(const std::string& source, Read&& read) -> decltype(read()) {
    try {
        return read();
    } catch (const WorldDataError&) {
        throw;
    } catch (const std::exception& error) {
        throw WorldDataError(source + ": " + error.what());
    }
}

} // namespace zd
