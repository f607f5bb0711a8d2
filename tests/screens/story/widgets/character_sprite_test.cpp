/*
 * Pins down how a character id turns into display data: known ids come from a table searched
 * without regard to case, and other ids get a built fallback entry. The first test covers the
 * table, the second the fallback, and the third the name formatting that supplies the fallback's
 * display name. A change to the formatting rules therefore shows in both of the last two.
 */
#include "screens/story/widgets/character_sprite.h"

#include <gtest/gtest.h>

namespace zd {
namespace {

TEST(CharacterMetadataTest, KnownIdsAreFoundInAnyCase) {
    struct Case {
        const char* asked;
        const char* id;
        const char* name;
        QRgb color;
        qsizetype expressions;
    };
    const Case cases[] = {
        {"eris", "eris", "Eris The Discord", 0xFFE91E63, 6},
        {"ERIS", "eris", "Eris The Discord", 0xFFE91E63, 6},
        {"Eris", "eris", "Eris The Discord", 0xFFE91E63, 6},
        {"empress", "empress", "The Empress III", 0xFF9C27B0, 5},
        {"Fool", "fool", "Zephyr 0 - The Fool", 0xFFFFEB3B, 5},
        {"magician", "magician", "Cipher I - The Magician", 0xFF2196F3, 4},
        {"narrator", "narrator", "", 0xFF9E9E9E, 0},
        {"PLAYER", "player", "You", 0xFF4CAF50, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.asked);
        // The id comes back in the table's spelling, not the caller's: asking for "PLAYER" yields
        // "player".
        const CharacterMetadata entry = CharacterMetadata::getMetadata(QString::fromLatin1(c.asked));
        EXPECT_EQ(entry.id, QString::fromLatin1(c.id));
        EXPECT_EQ(entry.displayName, QString::fromLatin1(c.name));
        EXPECT_EQ(entry.color.rgba(), c.color);
        EXPECT_EQ(entry.expressions.size(), c.expressions);
    }
    // List equality compares position by position, so this also fixes the order, which the counts
    // above leave open.
    EXPECT_EQ(CharacterMetadata::getMetadata("eris").expressions,
              (QStringList{"neutral", "happy", "angry", "sad", "surprised", "smirk"}));
}

TEST(CharacterMetadataTest, UnknownIdsKeepTheirIdAndGetAFormattedNameWhiteAndNeutral) {
    for (const char* asked : {"old_man", "Old_Man", "", "darkLord"}) {
        SCOPED_TRACE(asked);
        const CharacterMetadata entry = CharacterMetadata::getMetadata(QString::fromLatin1(asked));
        // Unlike a known id, an unknown one is not lowered: "Old_Man" stays "Old_Man". The empty
        // id takes the same path.
        EXPECT_EQ(entry.id, QString::fromLatin1(asked));
        EXPECT_EQ(entry.displayName, CharacterMetadata::formatCharacterName(QString::fromLatin1(asked)));
        EXPECT_EQ(entry.color.rgba(), 0xFFFFFFFFu);
        EXPECT_EQ(entry.expressions, QStringList{"neutral"});
    }
    EXPECT_EQ(CharacterMetadata::getMetadata("old_man").displayName, "Old Man");
}

TEST(CharacterMetadataTest, FormattedNamesSplitCamelCaseAndUnderscoresAndRaiseOnlyTheFirstLetter) {
    const std::pair<const char*, const char*> cases[] = {
        {"darkLord", "Dark Lord"},
        {"dark_lord", "Dark Lord"},
        {"old_man", "Old Man"},
        {"", ""},
        {"_", ""},
        {"__a__b__", "A B"},
        {"mcGREGOR", "Mc GREGOR"}, // the rest of a word is kept, not lowered
        {"OLD_MAN", "OLD MAN"},
        {"x", "X"},
        {"dark lord", "Dark Lord"},
        {"a1B", "A1B"}, // only a lower-case letter before a capital splits
        {"theDarkLord", "The Dark Lord"},
        {"\u00e9lan", "\u00c9lan"}, // the first character is raised whatever it is
    };
    for (const auto& [id, expected] : cases) {
        SCOPED_TRACE(id);
        // The accented case needs UTF-8 decoding; read as Latin-1, its two bytes would become two
        // characters.
        EXPECT_EQ(CharacterMetadata::formatCharacterName(QString::fromUtf8(id)), QString::fromUtf8(expected));
    }
}

} // namespace
} // namespace zd
