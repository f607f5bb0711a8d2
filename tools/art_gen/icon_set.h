#pragma once

// The game icon set (an Iconify JSON set of single-colour vector icons) that the card art and
// portraits take their silhouettes from.

#include <QImage>
#include <QString>

#include <map>
#include <optional>
#include <string>

namespace zd::art {

class IconSet {
public:
    // Reads "icons.json" of the set's folder. Nothing on success, else why it could not.
    std::optional<std::string> load(const QString& folder);

    // True when the set has the icon, under its own name or an alias of one.
    bool has(const std::string& name) const;

    // The icon as a white shape on transparency, size × size, the set's padding kept. A null image
    // for an unknown name.
    QImage mask(const std::string& name, int size) const;

private:
    struct Icon {
        std::string body;
        int width = 0;
        int height = 0;
    };
    const Icon* find(const std::string& name) const;

    std::map<std::string, Icon> m_icons;
    std::map<std::string, std::string> m_aliases;
};

// The credits text for the set, from its package's own metadata ("package.json" and "info.json"):
// its name, author, licence and address. Nothing when the metadata cannot be read.
std::optional<std::string> iconSetCredits(const QString& folder);

} // namespace zd::art
