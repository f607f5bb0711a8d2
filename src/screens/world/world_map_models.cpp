/*
 * Turns the JSON of world data files into the records a map zone is built from, and walks a bundle
 * folder to load such files. Text passes the size, syntax and top-level checks of
 * parseWorldFileText, then a record's fromJson reads its keys through JsonFields, which carries
 * the path that error messages name. Dialogue ends up in _beatsFromJson; the effect shorthand is
 * first rewritten as ordinary beat JSON. Readers throw on a badly typed value instead of returning
 * half a record, and readWorldFolder catches that per file, logs it and goes on. Most defaults are
 * the header's member initialisers, which a present key overwrites.
 */
#include "screens/world/world_map_models.h"

#include "models/card_json.h"
#include "platform/asset_bundle.h"
#include "platform/json_text.h"
#include "platform/log.h"
#include "platform/number_format.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <map>
#include <string>

namespace zd {

namespace {

using cardjson::JsonFields;

// A person file may place its points in any zone, so they are held to the largest zone a file
// can describe (20,000 units a side) and the 1,000 units around it.
constexpr double kPersonCoordinateLow = -1000;
constexpr double kPersonCoordinateHigh = 21000;

// Both edges count as inside: (-1000, 21000) is kept, (21000.5, 0) is not. A point that fails is
// dropped with a warning, and the person is still loaded.
bool withinPersonBounds(QPointF p) {
    return p.x() >= kPersonCoordinateLow && p.x() <= kPersonCoordinateHigh && p.y() >= kPersonCoordinateLow &&
           p.y() <= kPersonCoordinateHigh;
}

void warnDropped(const std::string& path, QPointF p) {
    logLine("[WorldData] Warning: dropped " + path + " at (" + formatNumber(p.x()) + ", " + formatNumber(p.y()) +
            "): outside any zone");
}

// "x" and "y", both required numbers.
QPointF requiredPoint(const JsonFields& fields) {
    const Json& x = fields.required("x");
    const Json& y = fields.required("y");
    return {cardjson::readDouble(x, fields.pathOf("x")), cardjson::readDouble(y, fields.pathOf("y"))};
}

WorldColor colorKey(const JsonFields& fields, std::string_view key, WorldColor fallback) {
    return _hex(fields.optionalString(key), fallback);
}

// A null result means there is no list to read. Anything but an array throws here, so callers may
// index a non-null result without checking its type again.
const Json* arrayKey(const JsonFields& fields, std::string_view key) {
    const Json* value = fields.find(key);
    if (value && !value->is_array()) {
        cardjson::failType(fields.pathOf(key), "array", *value);
    }
    return value;
}

std::optional<SpriteAnim> spriteKey(const JsonFields& fields) {
    const Json* value = fields.find("sprite");
    return value ? SpriteAnim::fromJson(*value, fields.pathOf("sprite")) : std::nullopt;
}

std::string trimmed(std::string text) {
    // Taking the character as unsigned char matters: std::isspace is undefined for negative
    // values, which bytes of UTF-8 text can be where char is signed.
    auto space = [](unsigned char c) { return std::isspace(c) != 0; };
    text.erase(text.begin(), std::find_if_not(text.begin(), text.end(), space));
    // The backward search stops at the last non-space character and base() points just past it. A
    // text of blanks alone is already empty after the first erase, so this one removes nothing.
    text.erase(std::find_if_not(text.rbegin(), text.rend(), space).base(), text.end());
    return text;
}

} // namespace

Json parseWorldFileText(std::string_view text, const std::string& source) {
    // Checked before parsing, so an oversized text costs no parse. A text of exactly 4,194,304
    // bytes still passes.
    if (text.size() > kMaxWorldFileBytes) {
        throw WorldDataError(source + ": the file is larger than 4 MiB");
    }
    Json json;
    try {
        json = parseJsonText(text, source);
    } catch (const JsonTextError& error) {
        // Converted here so that readWorldFile, which rethrows a WorldDataError untouched, does
        // not put the source in front of the message a second time.
        throw WorldDataError(error.what());
    }
    if (!json.is_object()) {
        throw WorldDataError(source + ": expected an object, found " + cardjson::typeName(json));
    }
    return json;
}

// For example "#6F9A5A" loses its "#", has six digits, gains "FF" and gives 0xFF6F9A5A. "#FFF" is
// not widened: it is read as the number 0x00000FFF, whose alpha is zero.
WorldColor _hex(const std::optional<std::string>& text, WorldColor fallback) {
    if (!text) {
        return fallback;
    }
    std::string digits;
    for (char c : *text) {
        if (c != '#') {
            digits += c;
        }
    }
    // Trimming comes after the "#" is removed, so "# 6F9A5A" works too, and before the length
    // test, so outer blanks cannot hide a six-digit colour. A blank inside the digits fails the
    // base 16 test below and gives the fallback.
    digits = trimmed(digits);
    if (digits.size() == 6) {
        digits = "FF" + digits;
    }
    if (digits.empty()) {
        return fallback;
    }
    uint32_t value = 0;
    for (char c : digits) {
        const auto byte = static_cast<unsigned char>(c);
        if (!std::isxdigit(byte)) {
            return fallback;
        }
        // Letters count from 10 in either case: "f" and "F" both give 15. With nine digits such as
        // "1FF000000" the leading 1 is shifted out, leaving 0xFF000000.
        const uint32_t digit = std::isdigit(byte) ? byte - '0' : (std::tolower(byte) - 'a' + 10);
        // Only the low 32 bits of a longer number are kept.
        value = (value << 4) | digit;
    }
    return value;
}

// ---- Beats ------------------------------------------------------------------------------------

StoryBeatList _beatsFromJson(const Json* value, const std::string& path) {
    StoryBeatList beats;
    if (!value || value->is_null()) {
        return beats;
    }
    if (!value->is_array()) {
        cardjson::failType(path, "array", *value);
    }
    for (size_t i = 0; i < value->size(); ++i) {
        // Errors name the element by its index in the array. One bad element throws out of the
        // whole list, so a conversation is never returned with beats missing.
        const JsonFields fields((*value)[i], cardjson::elementPath(path, i));
        StoryBeat beat;
        beat.id = fields.optionalString("id");
        beat.condition = fields.optionalString("condition");
        // The presence of "options" alone decides the beat's type, so an empty array still makes a
        // choice beat, with no choices in it. In this branch the beat's own "speaker",
        // "expression", "nextBeat", "setFlag" and "setVar" are not read; jumps, flags and
        // variables belong to the single options.
        if (const Json* options = fields.find("options")) {
            const std::string optionsPath = fields.pathOf("options");
            if (!options->is_array()) {
                cardjson::failType(optionsPath, "array", *options);
            }
            beat.type = BeatType::choice;
            // A choice without a text leaves it unset, while a spoken line below falls back to an
            // empty string.
            beat.text = fields.optionalString("text");
            StoryChoiceList choices;
            for (size_t k = 0; k < options->size(); ++k) {
                const JsonFields option((*options)[k], cardjson::elementPath(optionsPath, k));
                StoryChoice choice;
                choice.text = option.optionalString("text").value_or("");
                choice.nextBeat = option.optionalString("nextBeat");
                choice.setFlag = option.optionalString("setFlag");
                choice.setVar = option.optionalString("setVar");
                choice.condition = option.optionalString("condition");
                choices.add(std::move(choice));
            }
            beat.choices = std::move(choices);
        } else {
            const std::optional<std::string> speaker = fields.optionalString("speaker");
            // The comparison is exact, so "Narrator" with a capital is a dialogue speaker. A
            // narrator beat leaves its speaker unset even when the file spells the name out.
            if (!speaker || speaker->empty() || *speaker == "narrator") {
                beat.type = BeatType::narrator;
            } else {
                beat.type = BeatType::dialogue;
                beat.speaker = speaker;
            }
            beat.text = fields.optionalString("text").value_or("");
            beat.textEffect = "typewriter";
            beat.expression = fields.optionalString("expression");
            beat.nextBeat = fields.optionalString("nextBeat");
            beat.setFlag = fields.optionalString("setFlag");
            beat.setVar = fields.optionalString("setVar");
        }
        beats.add(std::move(beat));
    }
    return beats;
}

// Builds the beats as JSON and hands them to _beatsFromJson, so they get the same type, text
// effect and defaults as hand-written dialogue. For example {"item": "rope", "amount": 3} gives
// one narrator beat with an empty text and the setVar "item.rope+=3".
StoryBeatList _beatsFromEffect(const Json& effect, const std::string& path) {
    const JsonFields fields(effect, path);
    const std::optional<std::string> text = fields.optionalString("text");
    // Used by "item" and "card" alone; "money" and "cycle" carry their own number. It is read up
    // front, before it is known whether either key is present.
    const int64_t amount = fields.optionalInt("amount").value_or(1);

    std::optional<std::string> effectText;
    // The order of this chain is the priority: the first key present wins and later ones are not
    // looked at. A negative amount stays in the text, so "money": -50 becomes "money+=-50".
    if (const auto warp = fields.optionalString("warp")) {
        effectText = "warp." + *warp + "=1";
    } else if (const auto money = fields.optionalInt("money")) {
        effectText = "money+=" + std::to_string(*money);
    } else if (const auto item = fields.optionalString("item")) {
        effectText = "item." + *item + "+=" + std::to_string(amount);
    } else if (const auto card = fields.optionalString("card")) {
        effectText = "card." + *card + "+=" + std::to_string(amount);
    } else if (const auto duel = fields.optionalString("duel")) {
        effectText = "duel." + *duel + "=1";
    } else if (const auto soul = fields.optionalString("soul")) {
        effectText = "soul." + *soul + "=1";
    } else if (const auto cycle = fields.optionalInt("cycle")) {
        effectText = "cycle+=" + std::to_string(*cycle);
    }
    const std::optional<std::string> once = fields.optionalString("once");
    // Nothing to say and nothing to do: no conversation (a shop then opens at once).
    if (!text && !effectText) {
        return {};
    }

    Json beats = Json::array();
    // "once" guards the effect, not the text. Without an effect the flag is neither tested nor
    // set, and the text stands as a single plain beat.
    if (!once || !effectText) {
        Json beat{{"speaker", "narrator"}, {"text", text.value_or("")}};
        if (effectText) {
            beat["setVar"] = *effectText;
            beat["nextBeat"] = "end";
        }
        beats.push_back(std::move(beat));
    } else {
        // The condition negates the same flag that setFlag names, which is what ties the effect to
        // a single use. The beat goes on to "end", an id neither beat here carries, so it does not
        // lead into the "doneText" beat after it.
        beats.push_back(Json{{"id", "do"},
                             {"condition", "!flag:" + *once},
                             {"speaker", "narrator"},
                             {"text", text.value_or("")},
                             {"setVar", *effectText},
                             {"setFlag", *once},
                             {"nextBeat", "end"}});
        beats.push_back(Json{{"speaker", "narrator"}, {"text", fields.optionalString("doneText").value_or("...")}});
    }
    return _beatsFromJson(&beats, path);
}

// ---- Records ----------------------------------------------------------------------------------

Waypoint Waypoint::fromJson(const Json& json, const std::string& path) {
    const JsonFields fields(json, path);
    Waypoint point;
    point.pos = requiredPoint(fields);
    point.pauseMs = fields.optionalInt("pauseMs").value_or(0);
    point.face = fields.optionalString("face");
    point.emote = fields.optionalString("emote");
    return point;
}

Npc Npc::fromJson(const Json& json, const std::string& path) {
    const JsonFields fields(json, path);
    Npc npc;
    npc.id = fields.optionalString("id").value_or("");
    npc.zone = fields.optionalString("zone");
    npc.name = fields.optionalString("name").value_or(npc.name);
    npc.kind = fields.optionalString("kind").value_or(npc.kind);
    npc.color = colorKey(fields, "color", npc.color);
    npc.speed = fields.optionalDouble("speed").value_or(npc.speed);
    npc.pathMode = fields.optionalString("pathMode").value_or(npc.pathMode);
    if (const Json* points = arrayKey(fields, "path")) {
        for (size_t i = 0; i < points->size(); ++i) {
            // The index is the point's place in the file, not in npc.path: after point 1 is
            // dropped, point 2 lands at index 1 but is still reported as 2.
            const std::string pointPath = cardjson::elementPath(fields.pathOf("path"), i);
            Waypoint point = Waypoint::fromJson((*points)[i], pointPath);
            if (withinPersonBounds(point.pos)) {
                npc.path.push_back(std::move(point));
            } else {
                warnDropped(pointPath, point.pos);
            }
        }
    }
    npc.dialogue = _beatsFromJson(fields.find("dialogue"), fields.pathOf("dialogue"));
    if (const Json* schedule = fields.find("schedule")) {
        const std::string schedulePath = fields.pathOf("schedule");
        for (const auto& [phase, value] : cardjson::readObject(*schedule, schedulePath).items()) {
            const std::string pointPath = cardjson::childPath(schedulePath, phase);
            // A point without "x" or "y" throws and costs the whole person; one that is merely out
            // of bounds costs just this phase.
            const QPointF point = requiredPoint(JsonFields(value, pointPath));
            if (withinPersonBounds(point)) {
                npc.schedule[phase] = point;
            } else {
                warnDropped(pointPath, point);
            }
        }
    }
    npc.showIf = fields.optionalString("showIf");
    std::optional<QPointF> spawn;
    if (const Json* value = fields.find("spawn")) {
        const QPointF point = requiredPoint(JsonFields(*value, fields.pathOf("spawn")));
        if (withinPersonBounds(point)) {
            spawn = point;
        } else {
            warnDropped(fields.pathOf("spawn"), point);
        }
    }
    // Needs the path to be read already. With a spawn at (30000, 5) and a path of (25000, 0) and
    // (100, 200), the spawn and the first point are dropped and the person starts at (100, 200).
    // With neither left, the start is the origin.
    npc.pos = spawn ? *spawn : (npc.path.empty() ? QPointF(0, 0) : npc.path.front().pos);
    return npc;
}

Npc Npc::fromJsonText(std::string_view text, const std::string& source) {
    // Parsing runs inside the callback so that its errors and the reader's both pass through
    // readWorldFile.
    return readWorldFile(source, [&] { return fromJson(parseWorldFileText(text, source)); });
}

StoryEvent StoryEvent::fromJson(const Json& json, const std::string& path) {
    const JsonFields fields(json, path);
    StoryEvent event;
    event.id = fields.optionalString("id").value_or(path);
    event.when = fields.optionalString("when");
    event.beats = _beatsFromJson(fields.find("beats"), fields.pathOf("beats"));
    event.once = fields.optionalBool("once").value_or(true);
    return event;
}

StoryEvent StoryEvent::fromJsonText(std::string_view text, const std::string& source) {
    // The source doubles as the path, which makes it the event's id when the file gives none.
    return readWorldFile(source, [&] { return fromJson(parseWorldFileText(text, source), source); });
}

ShopEntry ShopEntry::fromJson(const Json& json, const std::string& path) {
    const JsonFields fields(json, path);
    ShopEntry entry;
    entry.kind = fields.optionalString("kind").value_or(entry.kind);
    entry.id = fields.optionalString("id").value_or(entry.id);
    entry.price = fields.optionalInt("price").value_or(0);
    return entry;
}

Interactable Interactable::fromJson(const Json& json, const std::string& path) {
    const JsonFields fields(json, path);
    Interactable thing;
    thing.pos = requiredPoint(fields);
    thing.r = fields.optionalDouble("r").value_or(thing.r);
    thing.label = fields.optionalString("label").value_or(thing.label);
    thing.kind = fields.optionalString("kind").value_or(thing.kind);
    thing.dialogue = _beatsFromJson(fields.find("dialogue"), fields.pathOf("dialogue"));
    return thing;
}

// All three must hold: a finished kind, a flag name and that flag in the set. If one is missing
// the ordinary kind is used.
std::string Interactable::renderKind(const std::set<std::string>& flags) const {
    if (finishedRender && once && flags.contains(*once)) {
        return *finishedRender;
    }
    return kind;
}

bool Interactable::activeAt(const std::optional<std::string>& phase) const {
    if (cycles.empty()) {
        return true;
    }
    // An unknown phase counts as no match, so a thing limited to some phases is inactive then.
    return phase && std::find(cycles.begin(), cycles.end(), *phase) != cycles.end();
}

bool Interactable::isConsumed(const std::set<std::string>& flags) const {
    return consume && once && flags.contains(*once);
}

Prop Prop::fromJson(const Json& json, const std::string& path) {
    const JsonFields fields(json, path);
    Prop prop;
    prop.pos = requiredPoint(fields);
    prop.w = fields.optionalDouble("w").value_or(prop.w);
    prop.h = fields.optionalDouble("h").value_or(prop.h);
    prop.color = colorKey(fields, "color", prop.color);
    prop.kind = fields.optionalString("kind").value_or(prop.kind);
    prop.sprite = spriteKey(fields);
    return prop;
}

Hole Hole::fromJson(const Json& json, const std::string& path) {
    const JsonFields fields(json, path);
    Hole hole;
    hole.pos = requiredPoint(fields);
    hole.r = fields.optionalDouble("r").value_or(hole.r);
    return hole;
}

BgLayer BgLayer::fromJson(const Json& json, const std::string& path) {
    const JsonFields fields(json, path);
    BgLayer layer;
    layer.color = colorKey(fields, "color", layer.color);
    layer.parallax = fields.optionalDouble("parallax").value_or(layer.parallax);
    return layer;
}

ObjectDef ObjectDef::fromJson(const Json& json, const std::string& path) {
    const JsonFields fields(json, path);
    ObjectDef def;
    // A type without an id keeps "?", so of several such files in the folder just the first is
    // kept.
    def.id = fields.optionalString("id").value_or(def.id);
    def.render = fields.optionalString("render").value_or(def.render);
    def.w = fields.optionalDouble("w").value_or(def.w);
    def.h = fields.optionalDouble("h").value_or(def.h);
    def.color = colorKey(fields, "color", def.color);
    def.interactR = fields.optionalDouble("interactR").value_or(def.interactR);
    def.blocks = fields.optionalBool("blocks").value_or(def.blocks);
    def.sprite = spriteKey(fields);
    return def;
}

ObjectDef ObjectDef::fromJsonText(std::string_view text, const std::string& source) {
    return readWorldFile(source, [&] { return fromJson(parseWorldFileText(text, source)); });
}

void readWorldFolder(std::string_view folder, std::string_view what,
                     const std::function<std::string(std::string_view text, const std::string& path)>& read) {
    std::map<std::string, std::string> sources; // id to the file that gave it
    // The outer try covers opening and listing the bundle; the inner one covers a single file, so
    // one failure does not stop the loop.
    try {
        const AssetBundle& bundle = AssetBundle::instance();
        for (const std::string& path : bundle.list(std::string(folder))) {
            if (!path.ends_with(".json")) {
                continue;
            }
            try {
                std::string unreadable;
                const auto text = bundle.loadString(path, &unreadable);
                if (!text) {
                    throw WorldDataError(path + ": " + unreadable);
                }
                // The id is known only after `read` has run, so `read` sees duplicates too and
                // must itself leave the earlier record in place.
                const std::string id = read(*text, path);
                if (const auto first = sources.find(id); first != sources.end()) {
                    logLine("[WorldData] Warning: skipped " + std::string(what) + " " + path + ": its id " + id +
                            " is already used by " + first->second + "; the first is kept");
                    continue;
                }
                // Reached only by an accepted file, so a refused one does not reserve its id for
                // later files.
                sources.emplace(id, path);
            } catch (const std::exception& error) {
                logLine("[WorldData] Warning: skipped " + std::string(what) + " " + std::string(error.what()));
            }
        }
    } catch (const std::exception&) {
        // No listing: nothing to read.
    }
}

QCoro::Task<ObjectCatalog> loadObjectCatalog() {
    ObjectCatalog catalog;
    readWorldFolder("assets/objects/", "object type", [&](std::string_view text, const std::string& path) {
        ObjectDef def = ObjectDef::fromJsonText(text, path);
        // Copied before the move below, which may leave def.id empty.
        const std::string id = def.id;
        // try_emplace leaves an existing entry alone, matching the warning in readWorldFolder that
        // the first file is kept.
        catalog.try_emplace(id, std::move(def));
        return id;
    });
    co_return catalog;
}

} // namespace zd
