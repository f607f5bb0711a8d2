/*
 * Reads equipment definitions from the JSON files of the asset bundle and words their effects for
 * display. Each file becomes one definition keyed by its id; a file that fails is logged and left
 * out, so one bad file does not cost the rest. The match gets a reduced catalogue holding only
 * stat changes and abilities.
 */
#include "screens/world/equipment.h"

#include "models/card_json.h"
#include "platform/asset_bundle.h"
#include "platform/json_text.h"
#include "platform/log.h"

#include <nlohmann/json.hpp>

#include <cctype>
#include <exception>
#include <map>
#include <set>

namespace zd {

namespace {

constexpr std::string_view kEquipmentFolder = "assets/equipment/";

// The size test must come first: with a longer tail the subtraction would wrap round and substr
// would throw.
bool equipmentEndsWith(std::string_view text, std::string_view tail) {
    return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

// to_string brings its own minus sign, so only the plus is added: 3 gives "+3", 0 gives "+0", -2
// gives "-2".
std::string equipmentNumber(int64_t amount) { return (amount >= 0 ? "+" : "") + std::to_string(amount); }

// A file left out is told once per process for each reason: the catalogue is read afresh often.
void reportSkippedEquipment(const AssetBundle& assets, const std::string& path, const std::string& reason) {
    static std::set<std::string> told;
    // The bundle's root is part of the key, so the same path in two bundles is told for each.
    // insert reports true only for a key not seen before.
    if (told.insert(assets.root() + "\n" + path + "\n" + reason).second) {
        logLine("[Equipment] Skipped " + path + ": " + reason);
    }
}

} // namespace

bool EquipmentSlots::isValid(std::string_view slot) { return slot == weapon || slot == armor || slot == accessory; }

std::string EquipmentSlots::kindOfIndex(int64_t index) {
    switch (index) {
    case 0:
        return std::string(weapon);
    case 1:
        return std::string(armor);
    // Any other index, negative ones included, counts as an accessory.
    default:
        return std::string(accessory);
    }
}

// A missing field keeps the definition's default. Errors are thrown with the path of the field,
// and readEquipmentCatalog catches them for each file.
EquipmentDef EquipmentDef::fromJson(const Json& json, const std::string& path) {
    const cardjson::JsonFields fields(json, path);
    EquipmentDef def;
    def.id = fields.optionalString("id").value_or(def.id);
    def.name = fields.optionalString("name").value_or(def.name);
    def.icon = fields.optionalString("icon").value_or(def.icon);
    if (const Json* sprite = fields.find("sprite")) {
        def.sprite =
            SpriteAnim::fromJson(cardjson::readObject(*sprite, fields.pathOf("sprite")), fields.pathOf("sprite"));
    }
    // An unknown slot name does not refuse the file; the default slot stays.
    if (const std::optional<std::string> slot = fields.optionalString("slot"); slot && EquipmentSlots::isValid(*slot)) {
        def.slot = *slot;
    }
    if (const Json* mods = fields.find("statMods")) {
        const std::string modsPath = fields.pathOf("statMods");
        for (const auto& [stat, amount] : cardjson::readObject(*mods, modsPath).items()) {
            // A number beyond the 64-bit range cannot be an amount: the file is refused.
            def.statMods[stat] = cardjson::readInt(amount, cardjson::childPath(modsPath, stat));
        }
    }
    def.grantedAbilities = fields.optionalStringList("grantedAbilities").value_or(std::vector<std::string>{});
    // Read so that a wrong kind refuses the file, and not kept.
    (void)fields.optionalString("description");
    (void)fields.optionalString("rarity");
    return def;
}

// Lists stat changes first, then abilities, parted by commas: hp 5 with the ability double_strike
// gives "+5 HP, Ability: Double Strike".
std::string EquipmentDef::modsSummary() const {
    std::string summary;
    const auto add = [&summary](const std::string& entry) { summary += summary.empty() ? entry : ", " + entry; };
    for (const auto& [stat, amount] : statMods) {
        add(equipmentNumber(amount) + " " + prettyStat(stat));
    }
    for (const std::string& ability : grantedAbilities) {
        add("Ability: " + prettyAbility(ability));
    }
    return summary.empty() ? "No effect" : summary;
}

EquipmentCatalog readEquipmentCatalog(const AssetBundle& assets) {
    EquipmentCatalog catalog;
    std::vector<std::string> paths;
    try {
        paths = assets.list(std::string(kEquipmentFolder));
    } catch (const std::exception&) {
        // When the folder cannot be listed, the catalogue is simply empty and nothing is logged.
        return catalog;
    }
    std::map<std::string, std::string> sources; // id to the file that gave it
    for (const std::string& path : paths) {
        if (!equipmentEndsWith(path, ".json")) {
            continue;
        }
        try {
            std::string error;
            const std::optional<std::string> text = assets.loadString(path, &error);
            if (!text) {
                reportSkippedEquipment(assets, path, error);
                continue;
            }
            EquipmentDef def = EquipmentDef::fromJson(parseJsonText(*text, path), path);
            // Copied, because def is moved into the catalogue below while the id is still needed
            // as its key.
            const std::string id = def.id;
            // For a repeated id the file listed first wins, so the order of the listing decides.
            if (const auto first = sources.find(id); first != sources.end()) {
                reportSkippedEquipment(assets, path,
                                       "its id " + id + " is already used by " + first->second + "; the first is kept");
                continue;
            }
            sources.emplace(id, path);
            catalog.set(id, std::move(def));
        } catch (const std::exception& error) {
            // An unreadable file is left out; the others still count.
            reportSkippedEquipment(assets, path, error.what());
        }
    }
    return catalog;
}

// Nothing is awaited here: the files are all read in one go, without giving way to the event loop
// between them.
QCoro::Task<EquipmentCatalog> loadEquipmentCatalog() { co_return readEquipmentCatalog(AssetBundle::instance()); }

QCoro::Task<ChampionEquipmentCatalog> loadChampionEquipmentCatalog() {
    const EquipmentCatalog catalog = co_await loadEquipmentCatalog();
    ChampionEquipmentCatalog forMatch;
    for (const auto& [id, def] : catalog) {
        forMatch[id] = ChampionEquipment{def.statMods, def.grantedAbilities};
    }
    co_return forMatch;
}

std::string cap(std::string_view text) {
    std::string capped(text);
    if (!capped.empty()) {
        // Only the first byte is raised. toupper is undefined for negative values, which a plain
        // char may hold, hence the cast to unsigned char.
        capped[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(capped[0])));
    }
    return capped;
}

// Endings are tried before whole names: "fireAtk" becomes "Fire ATK". A stat matching nothing is
// only capitalised, so "luck" becomes "Luck".
std::string prettyStat(std::string_view stat) {
    const auto before = [stat](std::string_view tail) { return cap(stat.substr(0, stat.size() - tail.size())); };
    if (equipmentEndsWith(stat, "Atk")) {
        return before("Atk") + " ATK";
    }
    if (equipmentEndsWith(stat, "Def")) {
        return before("Def") + " DEF";
    }
    if (equipmentEndsWith(stat, "Eff")) {
        return before("Eff") + " Effectiveness";
    }
    if (stat == "hp") {
        return "HP";
    }
    if (stat == "move") {
        return "Move";
    }
    if (stat == "speed") {
        return "Speed";
    }
    if (stat == "visionRange") {
        return "Vision";
    }
    if (stat == "attackRange") {
        return "Range";
    }
    return cap(stat);
}

// Splits at underscores and capitalises each piece: "double_strike" becomes "Double Strike". The
// last piece has no underscore after it and ends the loop. Empty text gives empty text, as cap
// accepts an empty piece.
std::string prettyAbility(std::string_view ability) {
    std::string pretty;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = ability.find('_', start);
        const std::string_view piece =
            ability.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (start > 0) {
            pretty += ' ';
        }
        pretty += cap(piece);
        if (end == std::string_view::npos) {
            break;
        }
        start = end + 1;
    }
    return pretty;
}

} // namespace zd
