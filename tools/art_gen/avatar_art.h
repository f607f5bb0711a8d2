#pragma once

#include <QDir>
#include <QString>

namespace zd::art {

// Paints every avatar picture into the assets folder: the two bodies, each item of the manifests
// under <source>/items (by its id, from a table of painters), the masks the items name and a
// thumbnail of each item worn on the male body. An item without a painter, or a painter without
// an item, stops the run with a line that says which. Returns false after such a line.
bool writeAvatarArt(const QDir& assets, const QString& avatarSource);

} // namespace zd::art
