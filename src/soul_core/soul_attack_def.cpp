/*
 * Reads an attack definition from JSON into plain structs, and writes those structs back as JSON.
 * SoulAttackDef::fromJson walks down through phases to their emitters, events, waves and notes,
 * with Fields carrying the path of the current object so that an error can name the exact key.
 * Numbers of the wrong kind fall back to defaults, while a text, flag, object or list of the wrong
 * kind generally throws SoulAttackDefError. Entries of an unknown pattern, type or lane are logged
 * and left out. The writers omit many values that the readers would restore by default, so
 * defaults on both sides must change together.
 */
#include "soul_core/soul_attack_def.h"

#include "platform/log.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <string_view>

namespace zd {

using Json = nlohmann::ordered_json;

// The base class is built before the members, so the message still uses path and problem before
// they are moved from. An empty path stands for the root and reads as "document: expected an
// object, found a list".
SoulAttackDefError::SoulAttackDefError(std::string path, std::string problem)
    : std::runtime_error((path.empty() ? std::string("document") : "\"" + path + "\"") + ": " + problem),
      m_path(std::move(path)), m_problem(std::move(problem)) {}

namespace {

// These lists decide what the readers accept. A name added here passes the check at once, so the
// code that acts on it must know it as well. The modes also serve as the permitted soul shapes.
constexpr std::array<std::string_view, 4> kRunnableModes{"heart", "spade", "diamond", "club"};
constexpr std::array<std::string_view, 5> kEmitterPatterns{"linear", "aimed", "radialBurst", "spiral", "wall"};
constexpr std::array<std::string_view, 2> kEventTypes{"laser", "bezierBullet"};
constexpr std::array<std::string_view, 4> kLanes{"left", "right", "jump", "crouch"};
// Integer fields hold what a 32-bit integer holds: a larger number saturates before it is
// truncated, so a "damage" of 1e300 reads as the largest damage instead of an undefined
// conversion.
constexpr double kIntLimit = 2147483647.0;

template <std::size_t N> bool isOneOf(std::string_view text, const std::array<std::string_view, N>& names) {
    return std::find(names.begin(), names.end(), text) != names.end();
}

std::string kindName(const Json& value) {
    switch (value.type()) {
    case Json::value_t::null:
        return "null";
    case Json::value_t::boolean:
        return "true or false";
    case Json::value_t::string:
        return "a text";
    case Json::value_t::array:
        return "a list";
    case Json::value_t::object:
        return "an object";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float:
        return "a number";
    default:
        return "a value";
    }
}

std::string childPath(const std::string& parent, std::string_view key) {
    // The root has an empty path, so its keys get no leading dot: "phases", then "phases[2]", then
    // "phases[2].box".
    return parent.empty() ? std::string(key) : parent + "." + std::string(key);
}

std::string elementPath(const std::string& parent, std::size_t index) {
    return parent + "[" + std::to_string(index) + "]";
}

// Marked noreturn because the readers use the value directly after calling it, relying on control
// not coming back.
[[noreturn]] void failKind(const std::string& path, std::string_view expected, const Json& found) {
    throw SoulAttackDefError(path, "expected " + std::string(expected) + ", found " + kindName(found));
}

// --- The number readers: any JSON number, anything else the fallback. ---

std::optional<double> _numOrNull(const Json* value) {
    if (value == nullptr || !value->is_number()) {
        return std::nullopt;
    }
    return value->get<double>();
}

double _num(const Json* value, double fallback) { return _numOrNull(value).value_or(fallback); }

std::optional<int64_t> _intOrNull(const Json* value) {
    if (value == nullptr || !value->is_number()) {
        return std::nullopt;
    }
    // Asked before is_number_integer, which is also true of unsigned numbers. A value above the
    // int64_t range would turn negative if it were read as signed; here 3000000000 becomes
    // 2147483647.
    if (value->is_number_unsigned()) {
        return static_cast<int64_t>(std::min<uint64_t>(value->get<uint64_t>(), static_cast<uint64_t>(kIntLimit)));
    }
    if (value->is_number_integer()) {
        return std::clamp<int64_t>(value->get<int64_t>(), -static_cast<int64_t>(kIntLimit),
                                   static_cast<int64_t>(kIntLimit));
    }
    // Clamped while still a double, because converting an out-of-range double to an integer is
    // undefined. Truncation goes toward zero: -7.9 becomes -7.
    return static_cast<int64_t>(std::trunc(std::clamp(value->get<double>(), -kIntLimit, kIntLimit)));
}

int64_t _int(const Json* value, int64_t fallback) { return _intOrNull(value).value_or(fallback); }

Json _offsetJson(SoulVec point) { return Json{{"x", point.x}, {"y", point.y}}; }

// --- The strict readers over one object, naming every key by its path. ---

class Fields {
public:
    Fields(const Json& object, std::string path) : m_object(object), m_path(std::move(path)) {}

    const std::string& path() const { return m_path; }
    const Json& json() const { return m_object; }
    std::string pathOf(std::string_view key) const { return childPath(m_path, key); }

    // The value at the key, or none when it is missing.
    const Json* find(std::string_view key) const {
        auto it = m_object.find(key);
        return it == m_object.end() ? nullptr : &*it;
    }
    // The same, with null counted as missing.
    const Json* present(std::string_view key) const {
        const Json* value = find(key);
        return value == nullptr || value->is_null() ? nullptr : value;
    }

    // The number readers do not complain about a wrong kind: "speed": "fast" simply gives the
    // fallback. They can therefore use find, as null is not a number either.
    double num(std::string_view key, double fallback) const { return _num(find(key), fallback); }
    int64_t integer(std::string_view key, int64_t fallback) const { return _int(find(key), fallback); }
    std::optional<double> numOrNull(std::string_view key) const { return _numOrNull(find(key)); }
    std::optional<int64_t> intOrNull(std::string_view key) const { return _intOrNull(find(key)); }

    SoulVec _offset(std::string_view key, SoulVec fallback) const {
        const Json* value = find(key);
        if (value == nullptr || !value->is_object()) {
            return fallback;
        }
        const Fields point(*value, pathOf(key));
        // Each coordinate falls back by itself: {"x": 10} with a fallback of (520, 0) gives (10,
        // 0).
        return {point.num("x", fallback.x), point.num("y", fallback.y)};
    }

    std::optional<std::string> textOrNull(std::string_view key) const {
        // Null counts as missing here, so writing null in a document is the same as leaving the
        // key out. Only a value of another kind is an error.
        const Json* value = present(key);
        if (value == nullptr) {
            return std::nullopt;
        }
        if (!value->is_string()) {
            failKind(pathOf(key), "a text", *value);
        }
        return value->get<std::string>();
    }
    std::string text(std::string_view key, std::string_view fallback) const {
        auto value = textOrNull(key);
        return value ? std::move(*value) : std::string(fallback);
    }

    bool boolean(std::string_view key, bool fallback) const {
        const Json* value = present(key);
        if (value == nullptr) {
            return fallback;
        }
        if (!value->is_boolean()) {
            failKind(pathOf(key), "true or false", *value);
        }
        return value->get<bool>();
    }

    // The object at the key; none when missing or null.
    std::optional<Fields> object(std::string_view key) const {
        const Json* value = present(key);
        if (value == nullptr) {
            return std::nullopt;
        }
        if (!value->is_object()) {
            failKind(pathOf(key), "an object", *value);
        }
        return Fields(*value, pathOf(key));
    }

    // The list at the key (empty when missing or null), each element an object.
    template <typename Read> void eachObject(std::string_view key, Read&& read) const {
        eachElement(key, [&](const Json& element, const std::string& path, std::size_t index) {
            if (!element.is_object()) {
                failKind(path, "an object", element);
            }
            read(Fields(element, path), index);
        });
    }

    template <typename Read> void eachElement(std::string_view key, Read&& read) const {
        const Json* value = present(key);
        if (value == nullptr) {
            return;
        }
        if (!value->is_array()) {
            failKind(pathOf(key), "a list", *value);
        }
        const std::string listPath = pathOf(key);
        // The index counts the elements of the source list, including those a reader later skips,
        // so the paths in messages match the document.
        for (std::size_t i = 0; i < value->size(); ++i) {
            read((*value)[i], elementPath(listPath, i), i);
        }
    }

    // A colour key: the fallback when missing or not a colour text.
    uint32_t color(std::string_view key, uint32_t fallback) const {
        const Json* value = find(key);
        return value == nullptr ? fallback : soulHexColor(*value, fallback);
    }

private:
    // A reference and not a copy, so the JSON must outlive each Fields made from it. The structs
    // that are read copy their values and do not depend on it.
    const Json& m_object;
    std::string m_path;
};

void logSkipped(std::string_view what, const std::string& kind) {
    logLine("[SoulAttackDef] Unknown " + std::string(what) + " \"" + kind + "\" — skipped");
}

SoulBulletSpec readBulletSpec(const std::optional<Fields>& fields) {
    // Keys that are absent stay unset in the optional fields, which lets SoulBulletSpec::resolve
    // tell "not given" from a given value and turn to the attack's defaults.
    SoulBulletSpec spec;
    if (!fields) {
        return spec;
    }
    const Fields& f = *fields;
    spec.speed = f.numOrNull("speed");
    spec.radius = f.numOrNull("radius");
    spec.damage = f.intOrNull("damage");
    if (const Json* color = f.present("color")) {
        // A colour that is present but unreadable becomes 0xFFFFFFFF rather than unset, so the
        // default bullet's colour does not take its place.
        spec.color = soulHexColor(*color, 0xFFFFFFFF);
    }
    spec.sprite = f.textOrNull("sprite");
    spec.behavior = f.text("behavior", "none");
    spec.maxBounces = f.integer("maxBounces", 3);
    spec.homingTurnRateDeg = f.num("homingTurnRateDeg", 100);
    spec.homingDurationSec = f.num("homingDurationSec", 2);
    spec.lifetimeSec = f.numOrNull("lifetimeSec");
    spec.heal = std::clamp<int64_t>(f.integer("heal", 0), 0, 9999);
    return spec;
}

SoulSpec readSoul(const std::optional<Fields>& fields) {
    SoulSpec soul;
    if (!fields) {
        return soul;
    }
    const Fields& f = *fields;
    soul.speed = f.num("speed", 160);
    soul.radius = f.num("radius", 5);
    soul.color = f.color("color", 0xFFFFD966);
    soul.invulnSec = f.num("invulnSec", 1);
    soul.gravity = f.num("gravity", 1400);
    soul.jumpVelocity = f.num("jumpVelocity", -430);
    // A shape outside the runnable modes is dropped without a log line, and the soul is left
    // without a shape of its own.
    if (auto shape = f.textOrNull("shape"); shape && isOneOf(*shape, kRunnableModes)) {
        soul.shape = std::move(shape);
    }
    return soul;
}

GrazeSpec readGraze(const std::optional<Fields>& fields) {
    GrazeSpec graze;
    if (fields) {
        graze.radius = fields->num("radius", 14);
        graze.rewardVar = fields->textOrNull("rewardVar");
    }
    return graze;
}

std::optional<SoulBossSpec> readBoss(const std::optional<Fields>& fields) {
    if (!fields) {
        return std::nullopt;
    }
    const Fields& f = *fields;
    auto characterId = f.textOrNull("characterId");
    if (!characterId) {
        // The key "character" is accepted when characterId is missing or null. An empty
        // characterId does not lead here, and it gives no boss at all.
        characterId = f.textOrNull("character");
    }
    // Read before the check of the id, so an expression of the wrong kind is an error even when no
    // character is named.
    std::string expression = f.text("expression", "neutral");
    const double scale = std::clamp(f.num("scale", 0.34), 0.05, 1.0);
    if (!characterId || characterId->empty()) {
        return std::nullopt;
    }
    return SoulBossSpec{std::move(*characterId), std::move(expression), scale};
}

SoulEmitterDef readEmitter(const Fields& f, std::string pattern) {
    SoulEmitterDef e;
    e.pattern = std::move(pattern);
    e.id = f.text("id", "emitter");
    e.pos = f._offset("pos", {0, 0});
    e.startSec = f.num("startSec", 0);
    e.endSec = f.numOrNull("endSec");
    // An interval of zero or less becomes 0.02, so the interval of an emitter that was read is
    // always positive.
    e.intervalSec = std::max(f.num("intervalSec", 1), 0.02);
    // At least one and at most 64, whatever the document says. The gap count below may be 0, which
    // leaves a wall without a gap count to apply.
    e.count = std::clamp<int64_t>(f.integer("count", 1), 1, 64);
    e.angleDeg = f.num("angleDeg", 90);
    e.spreadDeg = f.num("spreadDeg", 0);
    e.angularVelocityDeg = f.num("angularVelocityDeg", 0);
    e.aimJitterDeg = f.num("aimJitterDeg", 0);
    e.spanPx = f.num("spanPx", 300);
    e.gapAt = f.num("gapAt", 0.5);
    e.gapCount = std::clamp<int64_t>(f.integer("gapCount", 1), 0, 64);
    e.gapDriftPerVolley = f.num("gapDriftPerVolley", 0);
    e.bullet = readBulletSpec(f.object("bullet"));
    return e;
}

SoulEventDef readEvent(const Fields& f, std::string type) {
    SoulEventDef e;
    e.type = std::move(type);
    e.atSec = f.num("atSec", 0);
    e.from = f._offset("from", {0, 0});
    e.to = f._offset("to", {0, 0});
    e.width = f.num("width", 16);
    e.damage = f.integer("damage", 4);
    e.color = f.color("color", 0xFF00A6FF);
    e.telegraphSec = f.num("telegraphSec", 0.8);
    e.activeSec = f.num("activeSec", 0.35);
    // A point that is not an object still adds (0, 0), and a coordinate that is not a number
    // counts as 0. The list keeps its length, so the later points keep their places in the curve.
    f.eachElement("points", [&](const Json& point, const std::string&, std::size_t) {
        if (point.is_object()) {
            auto x = point.find("x");
            auto y = point.find("y");
            e.points.push_back({_num(x == point.end() ? nullptr : &*x, 0), _num(y == point.end() ? nullptr : &*y, 0)});
        } else {
            e.points.push_back({0, 0});
        }
    });
    // Kept above zero, so that progress along the path can be divided by it.
    e.travelSec = std::max(f.num("travelSec", 2), 0.05);
    e.bullet = readBulletSpec(f.object("bullet"));
    return e;
}

SoulWaveDef readWave(const Fields& f) {
    SoulWaveDef w;
    w.atSec = f.num("atSec", 0);
    // With the limits on count and spacing, the forty entries of the largest wave have 39 gaps of
    // at most 5 seconds, 195 seconds in all.
    w.count = std::clamp<int64_t>(f.integer("count", 4), 1, 40);
    w.spacingSec = std::clamp(f.num("spacingSec", 0.35), 0.0, 5.0);
    w.from = f._offset("from", {520, 0});
    w.laneSpread = f.num("laneSpread", 0);
    w.velocity = f._offset("velocity", {-190, 0});
    w.hp = std::clamp<int64_t>(f.integer("hp", 1), 1, 99);
    w.radius = f.num("radius", 14);
    w.contactDamage = f.integer("contactDamage", 2);
    w.color = f.color("color", 0xFFB39DDB);
    w.bobAmp = f.num("bobAmp", 0);
    w.bobHz = f.num("bobHz", 0.6);
    return w;
}

SoulWeaponSpec readWeapon(const std::optional<Fields>& fields) {
    SoulWeaponSpec w;
    // Without a weapon object the struct keeps its own initial values; the numbers below apply to
    // keys left out of an object that is there. The same holds for the rhythm, graze and soul
    // readers.
    if (fields) {
        w.cooldownSec = std::clamp(fields->num("cooldownSec", 0.18), 0.03, 5.0);
        w.speed = fields->num("speed", 620);
        w.radius = fields->num("radius", 4);
        w.damage = fields->integer("damage", 1);
        w.color = fields->color("color", 0xFFFFE9A8);
    }
    return w;
}

SoulRhythmSpec readRhythm(const std::optional<Fields>& fields) {
    SoulRhythmSpec r;
    if (fields) {
        r.windowSec = std::clamp(fields->num("windowSec", 0.16), 0.05, 1.0);
        r.leadSec = std::clamp(fields->num("leadSec", 1.8), 0.3, 6.0);
        r.missDamage = fields->integer("missDamage", 2);
        // The lower limit keeps the tempo positive, so a beat length worked out as 60 / bpm lies
        // between 0.15 and 3 seconds.
        r.bpm = std::clamp(fields->num("bpm", 120), 20.0, 400.0);
    }
    return r;
}

SoulPhaseDef readPhase(const Fields& f, std::size_t index) {
    SoulPhaseDef p;
    // A phase without an id is named after its place in the list, counted from zero: the third one
    // is "phase_2".
    p.id = f.text("id", "phase_" + std::to_string(index));
    p.durationSec = std::max(f.num("durationSec", 8), 0.5);
    // The raw value is handed over, null included, because resolveMode gives missing and null a
    // meaning of their own. An unknown mode comes back as none and becomes "heart".
    p.soulMode = SoulSuit::resolveMode(f.find("soulMode"), f.pathOf("soulMode")).value_or("heart");
    if (auto box = f.object("box")) {
        // x and y are the centre of the box, not a corner: the defaults 0, 0, 320 and 220 reach
        // from -160 to 160 across and from -110 to 110 down.
        p.box = SoulRect::fromCenter({box->num("x", 0), box->num("y", 0)}, box->num("w", 320), box->num("h", 220));
        p.resizeSec = box->num("resizeSec", 0);
    }
    f.eachObject("dialogue", [&](const Fields& line, std::size_t) {
        p.dialogue.push_back({line.text("text", ""), line.num("atSec", 0), line.num("durationSec", 2.5)});
    });
    f.eachObject("emitters", [&](const Fields& emitter, std::size_t) {
        std::string pattern = emitter.text("pattern", "");
        // Checked before the rest of the entry is read, so a wrong kind in the other keys of an
        // unknown emitter does not fail the whole attack. Events and notes are treated alike.
        if (!isOneOf(pattern, kEmitterPatterns)) {
            logSkipped("emitter pattern", pattern);
            return;
        }
        p.emitters.push_back(readEmitter(emitter, std::move(pattern)));
    });
    f.eachObject("events", [&](const Fields& event, std::size_t) {
        std::string type = event.text("type", "");
        if (!isOneOf(type, kEventTypes)) {
            logSkipped("event type", type);
            return;
        }
        p.events.push_back(readEvent(event, std::move(type)));
    });
    p.bossExpression = f.textOrNull("bossExpression");
    // Weapon, waves, rhythm and notes are read in every mode, so a mistake in them is an error
    // even where the phase does not use them.
    p.weapon = readWeapon(f.object("weapon"));
    f.eachObject("waves", [&](const Fields& wave, std::size_t) { p.waves.push_back(readWave(wave)); });
    p.rhythm = readRhythm(f.object("rhythm"));
    f.eachObject("notes", [&](const Fields& note, std::size_t) {
        std::string lane = note.text("lane", "");
        if (!isOneOf(lane, kLanes)) {
            logSkipped("note lane", lane);
            return;
        }
        p.notes.push_back({std::move(lane), note.num("atSec", 0)});
    });
    // The document may list notes in any order; afterwards they run by time. The stable sort keeps
    // notes of equal time in their written order.
    std::stable_sort(p.notes.begin(), p.notes.end(),
                     [](const SoulNoteDef& a, const SoulNoteDef& b) { return a.atSec < b.atSec; });
    p.carryOverBullets = f.boolean("carryOverBullets", false);
    return p;
}

} // namespace

uint32_t soulHexColor(const Json& value, uint32_t fallback) {
    if (!value.is_string()) {
        return fallback;
    }
    std::string_view text = value.get_ref<const std::string&>();
    if (!text.empty() && text.front() == '#') {
        text.remove_prefix(1);
    }
    std::string digits(text);
    // Six digits get FF in front: "#FFD966" becomes FFFFD966. Other lengths are read as they
    // stand.
    if (digits.size() == 6) {
        digits = "FF" + digits;
    }
    // Sixteen hexadecimal digits are the most that 64 bits hold, so the parse below cannot
    // overflow.
    if (digits.empty() || digits.size() > 16) {
        return fallback;
    }
    uint64_t parsed = 0;
    const char* end = digits.data() + digits.size();
    auto [ptr, error] = std::from_chars(digits.data(), end, parsed, 16);
    // The second test refuses text that is a number only at its start, such as "12G".
    if (error != std::errc() || ptr != end) {
        return fallback;
    }
    // Longer texts keep their last eight digits: "1234567890" gives 0x34567890.
    return static_cast<uint32_t>(parsed & 0xFFFFFFFFULL);
}

std::string soulColorToHex(uint32_t color) {
    // Eight digits and the closing zero byte.
    char buffer[9];
    std::snprintf(buffer, sizeof buffer, "%08X", color);
    std::string_view digits(buffer, 8);
    // The reverse of soulHexColor: a leading FF is dropped because the reader puts it back, so
    // 0xFFFFD966 is written "#FFD966", while 0x80FFD966 keeps all eight digits.
    if (digits.substr(0, 2) == "FF") {
        digits.remove_prefix(2);
    }
    return "#" + std::string(digits);
}

std::optional<std::string> SoulSuit::resolveMode(const Json* value, const std::string& path) {
    // A missing or null mode counts as "free", which like "gravity" is another name for a runnable
    // mode: they become "heart" and "spade". The result is none only for an unknown name, after a
    // log line, and the caller chooses the replacement.
    std::string mode = "free";
    if (value != nullptr && !value->is_null()) {
        if (!value->is_string()) {
            failKind(path, "a text", *value);
        }
        mode = value->get<std::string>();
    }
    const std::string given = mode;
    if (mode == "free") {
        mode = "heart";
    } else if (mode == "gravity") {
        mode = "spade";
    }
    if (isOneOf(mode, kRunnableModes)) {
        return mode;
    }
    logLine("[SoulAttackDef] soulMode \"" + given +
            "\" is not implemented (runnable: heart, spade, diamond, club) — falling back to heart");
    return std::nullopt;
}

ResolvedBullet SoulBulletSpec::resolve(const SoulBulletSpec& defaults) const {
    ResolvedBullet r;
    // Three layers: the bullet's own value, then the attack's defaults, then a fixed number. With
    // no speed on the bullet and 200 in the defaults the result is 200; with neither it is 130.
    r.speed = speed.value_or(defaults.speed.value_or(130));
    r.radius = radius.value_or(defaults.radius.value_or(6));
    r.damage = damage.value_or(defaults.damage.value_or(2));
    r.color = color.value_or(defaults.color.value_or(0xFFFFFFFF));
    r.sprite = sprite ? sprite : defaults.sprite;
    r.lifetimeSec = lifetimeSec.value_or(defaults.lifetimeSec.value_or(10));
    // From here on the values are the bullet's own, without a look at the defaults. These fields
    // are not optional, so a value left out cannot be told from one that was written.
    r.behavior = behavior;
    r.maxBounces = maxBounces;
    r.homingTurnRateDeg = homingTurnRateDeg;
    r.homingDurationSec = homingDurationSec;
    r.heal = heal;
    return r;
}

SoulPhaseDef SoulPhaseDef::placeholder() {
    SoulPhaseDef p;
    p.id = "empty";
    p.durationSec = 1;
    p.soulMode = "free";
    return p;
}

SoulAttackDef SoulAttackDef::fromJson(const Json& json) {
    if (!json.is_object()) {
        failKind("", "an object", json);
    }
    const Fields f(json, "");
    SoulAttackDef def;
    def.id = f.text("id", "unknown");
    def.name = f.text("name", "Unnamed Attack");
    def.version = f.integer("version", 1);
    def.music = f.textOrNull("music");
    if (auto sfx = f.object("sfx")) {
        for (const auto& [key, value] : sfx->json().items()) {
            // Entries that are not text are left out silently, unlike most texts of the wrong
            // kind.
            if (value.is_string()) {
                def.sfx[key] = value.get<std::string>();
            }
        }
    }
    def.soul = readSoul(f.object("soul"));
    def.graze = readGraze(f.object("graze"));
    def.defaults = readBulletSpec(f.object("defaults"));
    // Any phases the struct may begin with are removed, so the list holds just what the document
    // gives.
    def.phases.clear();
    f.eachObject("phases",
                 [&](const Fields& phase, std::size_t index) { def.phases.push_back(readPhase(phase, index)); });
    // A missing, null or empty list ends with one placeholder phase of one second, so an attack
    // that was read always has a phase to run.
    if (def.phases.empty()) {
        def.phases.push_back(SoulPhaseDef::placeholder());
    }
    def.boss = readBoss(f.object("boss"));
    return def;
}

double SoulAttackDef::totalDurationSec() const {
    double total = 0.0;
    for (const auto& phase : phases) {
        total += phase.durationSec;
    }
    return total;
}

// --- Writers ---

Json SoulSpec::toJson() const {
    // The JSON type is an ordered one, so keys appear in the output in the order they are added
    // here.
    Json j{{"speed", speed},         {"radius", radius},   {"color", soulColorToHex(color)},
           {"invulnSec", invulnSec}, {"gravity", gravity}, {"jumpVelocity", jumpVelocity}};
    if (shape) {
        j["shape"] = *shape;
    }
    return j;
}

Json GrazeSpec::toJson() const {
    Json j{{"radius", radius}};
    if (rewardVar) {
        j["rewardVar"] = *rewardVar;
    }
    return j;
}

Json SoulBossSpec::toJson() const {
    return Json{{"characterId", characterId}, {"expression", expression}, {"scale", scale}};
}

Json SoulDialogueLine::toJson() const { return Json{{"text", text}, {"atSec", atSec}, {"durationSec", durationSec}}; }

Json SoulBulletSpec::toJson() const {
    Json j = Json::object();
    // Only values that were set are written, so that after reading the file again the unset ones
    // still fall back to the attack's defaults.
    if (speed) {
        j["speed"] = *speed;
    }
    if (radius) {
        j["radius"] = *radius;
    }
    if (damage) {
        j["damage"] = *damage;
    }
    if (color) {
        j["color"] = soulColorToHex(*color);
    }
    if (sprite) {
        j["sprite"] = *sprite;
    }
    if (behavior != "none") {
        j["behavior"] = behavior;
    }
    // The settings of a behaviour are written only along with it. On a bullet that does not
    // bounce, a changed maxBounces is not written and reads back as 3.
    if (behavior == "bounce") {
        j["maxBounces"] = maxBounces;
    }
    if (behavior == "homing") {
        j["homingTurnRateDeg"] = homingTurnRateDeg;
        j["homingDurationSec"] = homingDurationSec;
    }
    if (lifetimeSec) {
        j["lifetimeSec"] = *lifetimeSec;
    }
    if (heal > 0) {
        j["heal"] = heal;
    }
    return j;
}

Json SoulEmitterDef::toJson() const {
    Json j{{"id", id}, {"pattern", pattern}, {"pos", _offsetJson(pos)}, {"startSec", startSec}};
    if (endSec) {
        j["endSec"] = *endSec;
    }
    j["intervalSec"] = intervalSec;
    j["count"] = count;
    j["angleDeg"] = angleDeg;
    // Zero is what the reader assumes for these angles, so leaving them out loses nothing.
    if (spreadDeg != 0) {
        j["spreadDeg"] = spreadDeg;
    }
    if (angularVelocityDeg != 0) {
        j["angularVelocityDeg"] = angularVelocityDeg;
    }
    if (aimJitterDeg != 0) {
        j["aimJitterDeg"] = aimJitterDeg;
    }
    // Span and gap are written for the "wall" pattern alone; with another pattern they return to
    // the reader's defaults after a round trip.
    if (pattern == "wall") {
        j["spanPx"] = spanPx;
        j["gapAt"] = gapAt;
        j["gapCount"] = gapCount;
        if (gapDriftPerVolley != 0) {
            j["gapDriftPerVolley"] = gapDriftPerVolley;
        }
    }
    j["bullet"] = bullet.toJson();
    return j;
}

Json SoulEventDef::toJson() const {
    Json j{{"type", type}, {"atSec", atSec}};
    // An event struct has the fields of both types, and only those of its own type are written. A
    // type outside the two would leave just its name and time.
    if (type == "laser") {
        j["from"] = _offsetJson(from);
        j["to"] = _offsetJson(to);
        j["width"] = width;
        j["damage"] = damage;
        j["color"] = soulColorToHex(color);
        j["telegraphSec"] = telegraphSec;
        j["activeSec"] = activeSec;
    } else if (type == "bezierBullet") {
        Json list = Json::array();
        for (const auto& point : points) {
            list.push_back(_offsetJson(point));
        }
        j["points"] = std::move(list);
        j["travelSec"] = travelSec;
        j["bullet"] = bullet.toJson();
    }
    return j;
}

Json SoulWaveDef::toJson() const {
    Json j{{"atSec", atSec}, {"count", count}, {"spacingSec", spacingSec}, {"from", _offsetJson(from)}};
    if (laneSpread != 0) {
        j["laneSpread"] = laneSpread;
    }
    j["velocity"] = _offsetJson(velocity);
    j["hp"] = hp;
    j["radius"] = radius;
    j["contactDamage"] = contactDamage;
    j["color"] = soulColorToHex(color);
    // bobHz goes out only with an amplitude; without one it reads back as 0.6, whatever it was.
    if (bobAmp != 0) {
        j["bobAmp"] = bobAmp;
        j["bobHz"] = bobHz;
    }
    return j;
}

Json SoulWeaponSpec::toJson() const {
    return Json{{"cooldownSec", cooldownSec},
                {"speed", speed},
                {"radius", radius},
                {"damage", damage},
                {"color", soulColorToHex(color)}};
}

Json SoulRhythmSpec::toJson() const {
    return Json{{"windowSec", windowSec}, {"leadSec", leadSec}, {"missDamage", missDamage}, {"bpm", bpm}};
}

Json SoulNoteDef::toJson() const { return Json{{"atSec", atSec}, {"lane", lane}}; }

namespace {
template <typename T> Json listJson(const std::vector<T>& items) {
    // Begun as an array, so that an empty list is written as [] and not as null.
    Json list = Json::array();
    for (const auto& item : items) {
        list.push_back(item.toJson());
    }
    return list;
}
} // namespace

Json SoulPhaseDef::toJson() const {
    // The box is written as centre and size because readPhase builds it from those.
    const SoulVec center = box.center();
    Json j{{"id", id},
           {"durationSec", durationSec},
           {"soulMode", soulMode},
           {"box",
            Json{{"x", center.x}, {"y", center.y}, {"w", box.width()}, {"h", box.height()}, {"resizeSec", resizeSec}}}};
    if (!dialogue.empty()) {
        j["dialogue"] = listJson(dialogue);
    }
    j["emitters"] = listJson(emitters);
    j["events"] = listJson(events);
    if (bossExpression) {
        j["bossExpression"] = *bossExpression;
    }
    // Weapon and waves belong to "diamond", rhythm and notes to "club". A phase in another mode
    // that carries them does not write them out.
    if (soulMode == "diamond") {
        j["weapon"] = weapon.toJson();
        j["waves"] = listJson(waves);
    }
    if (soulMode == "club") {
        j["rhythm"] = rhythm.toJson();
        j["notes"] = listJson(notes);
    }
    if (carryOverBullets) {
        j["carryOverBullets"] = true;
    }
    return j;
}

Json SoulAttackDef::toJson() const {
    // Missing music is written as an explicit null, which the reader treats like an absent key.
    Json j{{"id", id}, {"name", name}, {"version", version}, {"music", music ? Json(*music) : Json(nullptr)}};
    if (!sfx.empty()) {
        Json sounds = Json::object();
        for (const auto& [key, value] : sfx) {
            sounds[key] = value;
        }
        j["sfx"] = std::move(sounds);
    }
    j["soul"] = soul.toJson();
    j["graze"] = graze.toJson();
    j["defaults"] = defaults.toJson();
    if (boss) {
        j["boss"] = boss->toJson();
    }
    j["phases"] = listJson(phases);
    return j;
}

} // namespace zd
