/*
 * Turns a world save into JSON text and back and keeps it in the preferences store under fixed
 * keys. save runs encode and stores the text; load reads it, runs decode and hands back either a
 * whole save or none. Exceptions from decoding or the store are caught inside the operations, so
 * callers see an empty or false result, or nothing at all. The persist switch is only stored and
 * read here: save and load do not look at it, so the caller has to ask persistEnabled.
 */
#include "screens/world/world_save_service.h"

#include "models/card_json.h"
#include "platform/json_text.h"
#include "platform/log.h"
#include "platform/preferences.h"

#include <nlohmann/json.hpp>

#include <stdexcept>

#include <cmath>
#include <exception>

namespace zd {

namespace {

using cardjson::JsonFields;

void logWorldSave(const std::string& message) { logLine("[WorldSave] " + message); }

// A whole amount is written as an integer, so a wallet of 12 reads "12" and not "12.0"; it reads
// back as the same number either way.
Json walletAmountJson(double amount) {
    // The range is tested before the cast because converting a double outside int64_t is
    // undefined. The upper bound is exclusive, as 2^63 itself does not fit. 12.5 fails the first
    // test and stays a double, and so does NaN, which equals nothing.
    if (std::trunc(amount) == amount && amount >= -9223372036854775808.0 && amount < 9223372036854775808.0) {
        return static_cast<int64_t>(amount);
    }
    return amount;
}

} // namespace

Json WorldSaveData::toJson() const {
    // Started as an object because a default Json is null, and an empty map must still be written
    // as {}.
    Json materialsJson = Json::object();
    for (const auto& [id, count] : materials) {
        materialsJson[id] = count;
    }
    Json walletJson = Json::object();
    for (const auto& [currency, amount] : wallet) {
        walletJson[currency] = walletAmountJson(amount);
    }
    Json json = Json::object();
    json["world"] = world.toJson();
    json["cards"] = cards.toJson();
    json["materials"] = std::move(materialsJson);
    json["recipes"] = recipes;
    json["wallet"] = std::move(walletJson);
    json["activeDeck"] = activeDeck ? Json(*activeDeck) : Json(nullptr);
    return json;
}

WorldSaveData WorldSaveData::fromJson(const Json& json) {
    const JsonFields fields(json, "save");
    WorldSaveData data;
    // A missing world is parsed as an empty object, and the path goes along so that an error can
    // name the key.
    data.world =
        WorldState::fromJson(fields.find("world") ? *fields.find("world") : Json::object(), fields.pathOf("world"));
    if (const Json* cards = fields.find("cards")) {
        // The result is not used: the call is there to check for an object under its path before
        // the collection parses it.
        cardjson::readObject(*cards, fields.pathOf("cards"));
        data.cards = CardCollection::fromJson(*cards);
    }
    if (const Json* materials = fields.find("materials")) {
        const std::string materialsPath = fields.pathOf("materials");
        for (const auto& [id, count] : cardjson::readObject(*materials, materialsPath).items()) {
            // The child path puts the material's id into the error for a bad count.
            data.materials.set(id, cardjson::readInt(count, cardjson::childPath(materialsPath, id)));
        }
    }
    if (const Json* recipes = fields.find("recipes")) {
        data.recipes = cardjson::readStringList(*recipes, fields.pathOf("recipes"));
    }
    if (const Json* wallet = fields.find("wallet")) {
        const std::string walletPath = fields.pathOf("wallet");
        for (const auto& [currency, amount] : cardjson::readObject(*wallet, walletPath).items()) {
            data.wallet.set(currency, cardjson::readDouble(amount, cardjson::childPath(walletPath, currency)));
        }
    }
    data.activeDeck = fields.optionalString("activeDeck");
    return data;
}

std::string WorldSaveService::encode(const WorldSaveData& data) { return data.toJson().dump(); }

WorldSaveData WorldSaveService::decode(const std::string& text) {
    // Checked before parsing, so an oversized text costs no parse; exactly kMaxSaveBytes still
    // passes. load treats this throw like any other unreadable text.
    if (text.size() > kMaxSaveBytes) {
        throw std::runtime_error(std::string(kSaveKey) + ": the save holds " + std::to_string(text.size()) +
                                 " bytes, more than the " + std::to_string(kMaxSaveBytes) + " a world save may hold");
    }
    return WorldSaveData::fromJson(parseJsonText(text, kSaveKey));
}

QCoro::Task<void> WorldSaveService::save(WorldSaveData data) {
    try {
        // A refused write and an exception both end in the log; the caller is not told of either.
        if (!Preferences::instance().setString(kSaveKey, encode(data))) {
            logWorldSave("save failed");
        }
    } catch (const std::exception& error) {
        logWorldSave(std::string("save failed: ") + error.what());
    }
    co_return;
}

QCoro::Task<std::optional<WorldSaveData>> WorldSaveService::load() {
    std::optional<WorldSaveData> loaded;
    try {
        Preferences& prefs = Preferences::instance();
        if (prefs.containsKey(kSaveKey)) {
            // The key exists, so an empty result means the value is of another type; there is no
            // text to put aside.
            const std::optional<std::string> text = prefs.getString(kSaveKey);
            if (!text) {
                logWorldSave(std::string("unreadable save: ") + kSaveKey + " is not a text");
            } else {
                // The inner try keeps a text that does not decode apart from a failing store: only
                // the former leaves something to keep.
                try {
                    loaded = decode(*text);
                } catch (const std::exception& error) {
                    // The save key itself is left in place, so until it is overwritten or cleared
                    // each load fails the same way and writes this copy again.
                    prefs.setString(kUnreadableKey, *text);
                    logWorldSave(std::string("unreadable save kept as ") + kUnreadableKey + ": " + error.what());
                }
            }
        }
    } catch (const std::exception&) {
        // Reached when the store throws, also while the unreadable text is being put aside.
        loaded.reset();
    }
    co_return loaded;
}

QCoro::Task<void> WorldSaveService::clear() {
    try {
        // Removes the save alone; the persist switch and a text kept under kUnreadableKey stay.
        Preferences::instance().remove(kSaveKey);
    } catch (const std::exception&) {
        // A removal that fails leaves the save; the caller carries on.
    }
    co_return;
}

QCoro::Task<void> WorldSaveService::setPersist(bool on) {
    try {
        Preferences::instance().setBool(kPersistKey, on);
    } catch (const std::exception&) {
        // The switch still holds for this run.
    }
    co_return;
}

QCoro::Task<bool> WorldSaveService::persistEnabled() {
    bool enabled = false;
    try {
        enabled = Preferences::instance().getBool(kPersistKey).value_or(false);
    } catch (const std::exception&) {
        enabled = false;
    }
    co_return enabled;
}

} // namespace zd
