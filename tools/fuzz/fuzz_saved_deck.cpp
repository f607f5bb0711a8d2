// A stored deck row whose card list and socket slots hold the input, as a damaged database
// would hand them back. Every row that reads becomes a draft as the deck builder makes one, and
// the draft answers its rules: validation and the distributions sum the stored counts.

#include "data/database_helper.h"
#include "fuzz_support.h"
#include "screens/deck_builder/models/deck_draft.h"

#include <memory>
#include <vector>

namespace {

// A few cards the seeds name ("ash_soldier", "wisp", "k"): a Major Arcana unit, a spell of limit 2 without
// stats, and a hero.
zd::DeckCardPool fuzzPool() {
    auto arcana = std::make_shared<zd::CardModel>();
    arcana->id = "ash_soldier";
    arcana->type = "unit";
    arcana->is_major_arcana = true;
    arcana->stats = zd::CardStats{};
    arcana->stats->suit = "hearts";
    arcana->cost = 9;
    auto spell = std::make_shared<zd::CardModel>();
    spell->id = "wisp";
    spell->type = "spell";
    spell->deck_limit = 2;
    spell->cost = -2;
    auto hero = std::make_shared<zd::CardModel>();
    hero->id = "k";
    hero->type = "unit";
    hero->stats = zd::CardStats{};
    hero->stats->isHeroUnit = true;
    return std::make_shared<const std::vector<zd::CardModelPtr>>(std::vector<zd::CardModelPtr>{arcana, spell, hero});
}

void askTheRules(const zd::SavedDeck& saved) {
    static const zd::DeckCardPool pool = fuzzPool();
    const zd::DeckDraft draft(pool, zd::savedDeckContents(saved));
    (void)draft.validationIssues();
    (void)draft.isValid();
    (void)draft.typeDistribution();
    (void)draft.suitDistribution();
    (void)draft.karmaDistribution();
    (void)draft.costCurve();
    (void)draft.toJson().dump();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(zd::fuzz::textOf(data, size));
    zd::SqlRow row = {
        {"deck_id", 1},         {"deck_name", "d"},      {"king_card_id", "k"},     {"castle_card_id", nullptr},
        {"relic_card_ids", ""}, {"deck_contents", text}, {"socket_slots", nullptr}, {"total_cards", 0},
        {"is_valid", 0},        {"created_at", "c"},     {"updated_at", "u"}};
    zd::fuzz::readCatchingRefusals([&] { askTheRules(zd::DatabaseHelper::parseDeckRow(row)); });
    row["deck_contents"] = "[]";
    row["socket_slots"] = text;
    zd::fuzz::readCatchingRefusals([&] { askTheRules(zd::DatabaseHelper::parseDeckRow(row)); });
    return 0;
}
