/*
 * Checks which card texts CardModel::fromJsonText accepts and which it refuses, above all around
 * the nesting limit of 64 levels. The helpers build texts from the inside out: chainedEffect nests
 * effects, cardWithEffect wraps them in a card, and readError turns the outcome into an optional
 * message. The shared hostile cases run through that path, and further tests read accepted texts
 * in full and try the broken sample files.
 */
#include "models/card_model.h"

#include "platform/files.h"
#include "support/hostile_json.h"
#include "support/test_support.h"

#include <nlohmann/json.hpp>

#include <QDir>

#include <gtest/gtest.h>

namespace zd {
namespace {

const std::string kCard = R"({"id": "c1", "name": "Card", "type": "spell", "karma": "neutral", "cost": 1,
    "rarity": "common", "effects": [], "description": "d", "card_number": "C01/001"})";

// An effect whose chained effects nest levels deep, the innermost one holding value.
std::string chainedEffect(std::size_t levels, const std::string& value = "1") {
    std::string text;
    for (std::size_t i = 0; i < levels; ++i) {
        text += R"({"trigger": "on_play", "effect": "deal_damage", "chained_effects": [)";
    }
    // The value is pasted in as raw JSON, so a caller can pass a nested array or even append
    // further keys after it. The levels count the wrappers around this effect: 30 of them make 31
    // effects.
    text += R"({"trigger": "on_play", "effect": "deal_damage", "value": )" + value + "}";
    for (std::size_t i = 0; i < levels; ++i) {
        text += "]}";
    }
    return text;
}

// The base text leaves out the effects key, which is added here as a list; several effects joined
// by commas fit as well.
std::string cardWithEffect(const std::string& effect) {
    return test::withTopLevelKey(R"({"id": "c1", "name": "Card", "type": "spell", "karma": "neutral", "cost": 1,
        "rarity": "common", "description": "d", "card_number": "C01/001"})",
                                 "effects", "[" + effect + "]");
}

// An empty result means the card was read, and a message means it was refused.
std::optional<std::string> readError(const std::string& text) {
    try {
        (void)CardModel::fromJsonText(text, "assets/cards/minor_arcana/x.json");
        return std::nullopt;
    } catch (const std::exception& error) {
        return std::string(error.what());
    }
}

// The largest card a designer could write: a hundred effects, each with a chain three deep,
// presentation settings and a long description.
std::string largestRealisticCard() {
    std::string effects;
    for (int i = 0; i < 100; ++i) {
        effects += (i == 0 ? "" : ", ") + chainedEffect(3, R"({"damage": 3, "range": 2, "tags": ["a", "b"]})");
    }
    return test::withTopLevelKey(cardWithEffect(effects), "lore", "\"" + std::string(20000, 'x') + "\"");
}

TEST(CardText, HostileCardTextsAreRefusedWithTheirError) {
    auto cases = test::commonHostileCases(kCard, "a card file must hold a JSON object");
    const std::string tooDeep = "JSON nests deeper than 64 levels";
    // Card, effect list and effect take three levels; each chained effect two more.
    const std::string atLimit = cardWithEffect(chainedEffect(30, "[0]"));
    // The innermost array decides: 3 levels plus 30 times 2 is 63, so "[0]" reaches 64 and "[[0]]"
    // reaches 65.
    const std::string pastLimit = cardWithEffect(chainedEffect(30, "[[0]]"));
    // The built depths are confirmed first, so a change in the helpers shows up here and not as a
    // puzzling verdict on the limit.
    ASSERT_EQ(jsonNestingDepth(atLimit), 64u);
    ASSERT_EQ(jsonNestingDepth(pastLimit), 65u);
    cases.push_back({"chained effects up to the limit", atLimit, std::nullopt});
    cases.push_back({"chained effects one past the limit", pastLimit, tooDeep});
    cases.push_back({"chained effects 2000 deep", cardWithEffect(chainedEffect(2000)), tooDeep});
    // With no chain at all, the depth comes from the value alone, so the limit must hold for
    // free-form values too.
    cases.push_back({"an effect value of 10000 nested arrays",
                     cardWithEffect(chainedEffect(0, test::nestedArrays(10000))), tooDeep});
    cases.push_back({"the largest realistic card", largestRealisticCard(), std::nullopt});
    // The error has to name the whole path, one step for each of the five chained levels.
    cases.push_back({"a wrong type in a chained effect", cardWithEffect(chainedEffect(5, R"(1, "overheal": "yes")")),
                     "chained_effects[0].chained_effects[0].chained_effects[0].chained_effects[0].chained_effects[0]"
                     ".overheal\": expected true or false, found string"});
    test::expectHostileCases(cases, readError);
}

TEST(CardText, ChainsAtTheLimitReadWhole) {
    const CardModel card = CardModel::fromJsonText(cardWithEffect(chainedEffect(30, "[0]")), "deep.json");
    const CardEffect* effect = &card.effects.at(0);
    int levels = 0;
    // Follows the first effect of each chained list and stops where the list is absent or empty,
    // which is the innermost effect.
    while (effect->chained_effects && !effect->chained_effects->empty()) {
        effect = &effect->chained_effects->front();
        ++levels;
    }
    EXPECT_EQ(levels, 30);
    EXPECT_EQ(effect->value, Json::parse("[0]"));

    const CardModel large = CardModel::fromJsonText(largestRealisticCard(), "large.json");
    EXPECT_EQ(large.effects.size(), 100u);
    EXPECT_EQ(large.lore->size(), 20000u);
}

TEST(CardText, EveryBrokenSampleFileIsRefusedAsText) {
    const QDir folder(QString::fromStdString(test::fixturePath("card_json/fail")));
    const auto names = folder.entryList({"*.json"}, QDir::Files, QDir::Name);
    // A missing folder also yields an empty list, and the loop would then pass without testing a
    // file.
    ASSERT_FALSE(names.isEmpty());
    for (const auto& name : names) {
        const auto text = readWholeFile(folder.filePath(name).toStdString());
        // Separates a file that can't be read from a card that is refused; the next check passes
        // when readError returns a message.
        ASSERT_TRUE(text) << name.toStdString();
        EXPECT_TRUE(readError(*text)) << name.toStdString();
    }
}

} // namespace
} // namespace zd
