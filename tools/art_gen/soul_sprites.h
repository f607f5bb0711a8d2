#pragma once

#include <QDir>
#include <QImage>
#include <QString>

#include <vector>

namespace zd::art {

// The names of the pictures soul attack bullets may wear instead of a plain dot.
const std::vector<QString>& soulSpriteNames();

// One of them, 64 × 64 on a transparent ground; a null image for a name that is not one.
QImage paintSoulSprite(const QString& name);

// Writes every one as "soul_attacks/sprites/<name>.png" under the assets folder; false (with a
// line) when a file cannot be written.
bool writeSoulSprites(const QDir& assets);

} // namespace zd::art
