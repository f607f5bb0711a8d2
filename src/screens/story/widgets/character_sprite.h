#pragma once

#include <QColor>
#include <QString>
#include <QStringList>

namespace zd {

// One of the story's characters as the dialogue box and the stage show it: the name on the
// speaker tag and on the card, and the colour of the tag and the box's border. A plain table, no
// widget: the box, the stage and the world map all read it.
struct CharacterMetadata {
    QString id;
    QString displayName;
    QColor color;
    QStringList expressions;

    // The known entry for the id in lower case (its id stays the table's key); any other id gets
    // a new entry with the id as given, a name formatted from it, white and "neutral" alone.
    // Never fails; an empty id gives an empty name.
    static CharacterMetadata getMetadata(const QString& id);
    // "darkLord" and "dark_lord" both give "Dark Lord": camelCase is split, "_" becomes a blank,
    // and each word's first letter is raised while the rest of the word stays as it is.
    static QString formatCharacterName(const QString& id);
};

} // namespace zd
