#include "screens/story/widgets/character_sprite.h"

#include <array>

namespace zd {

namespace {

struct CharacterRow {
    const char* id;
    const char* displayName;
    QRgb color;
    std::initializer_list<const char*> expressions;
};

const std::array<CharacterRow, 6>& characterTable() {
    static const std::array<CharacterRow, 6> table{{
        {"eris", "Eris The Discord", 0xFFE91E63, {"neutral", "happy", "angry", "sad", "surprised", "smirk"}},
        {"empress", "The Empress III", 0xFF9C27B0, {"neutral", "serene", "concerned", "wise", "stern"}},
        {"fool", "Zephyr 0 - The Fool", 0xFFFFEB3B, {"neutral", "curious", "confused", "excited", "thoughtful"}},
        {"magician", "Cipher I - The Magician", 0xFF2196F3, {"neutral", "confident", "mysterious", "casting"}},
        {"narrator", "", 0xFF9E9E9E, {}},
        {"player", "You", 0xFF4CAF50, {}},
    }};
    return table;
}

bool isAsciiLower(QChar c) { return c >= QLatin1Char('a') && c <= QLatin1Char('z'); }
bool isAsciiUpper(QChar c) { return c >= QLatin1Char('A') && c <= QLatin1Char('Z'); }

} // namespace

CharacterMetadata CharacterMetadata::getMetadata(const QString& id) {
    const QString key = id.toLower();
    for (const CharacterRow& row : characterTable()) {
        if (key == QLatin1String(row.id)) {
            CharacterMetadata entry;
            entry.id = QString::fromLatin1(row.id);
            entry.displayName = QString::fromUtf8(row.displayName);
            entry.color = QColor::fromRgba(row.color);
            for (const char* expression : row.expressions) {
                entry.expressions << QString::fromLatin1(expression);
            }
            return entry;
        }
    }
    return CharacterMetadata{id, formatCharacterName(id), QColor::fromRgba(0xFFFFFFFF), {QStringLiteral("neutral")}};
}

QString CharacterMetadata::formatCharacterName(const QString& id) {
    QString spaced;
    spaced.reserve(id.size() + 4);
    for (qsizetype i = 0; i < id.size(); ++i) {
        const QChar c = id.at(i);
        spaced += c == QLatin1Char('_') ? QLatin1Char(' ') : c;
        if (isAsciiLower(c) && i + 1 < id.size() && isAsciiUpper(id.at(i + 1))) {
            spaced += QLatin1Char(' ');
        }
    }
    QStringList words;
    for (const QString& word : spaced.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        words << word.left(1).toUpper() + word.mid(1);
    }
    return words.join(QLatin1Char(' '));
}

} // namespace zd
