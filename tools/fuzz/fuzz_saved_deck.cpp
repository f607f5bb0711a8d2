// A stored deck row whose card list and socket slots hold the input, as a damaged database
// would hand them back.

#include "data/database_helper.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(zd::fuzz::textOf(data, size));
    zd::SqlRow row = {
        {"deck_id", 1},         {"deck_name", "d"},      {"king_card_id", "k"},     {"castle_card_id", nullptr},
        {"relic_card_ids", ""}, {"deck_contents", text}, {"socket_slots", nullptr}, {"total_cards", 0},
        {"is_valid", 0},        {"created_at", "c"},     {"updated_at", "u"}};
    zd::fuzz::readCatchingRefusals([&] { (void)zd::DatabaseHelper::parseDeckRow(row); });
    row["deck_contents"] = "[]";
    row["socket_slots"] = text;
    zd::fuzz::readCatchingRefusals([&] { (void)zd::DatabaseHelper::parseDeckRow(row); });
    return 0;
}
