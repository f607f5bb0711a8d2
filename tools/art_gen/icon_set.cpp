/*
 * Loads an icon set's JSON into two maps, icon bodies by name and alias names by parent, and turns
 * single bodies into square white silhouettes. load() has to run before has() and mask(), because
 * both go through find(), which looks only in those maps. mask() keeps no cache: each call
 * recolours the body, wraps it in an SVG document and has Qt draw it. The credits text stands
 * apart from the loaded icons and reads two other JSON files of the folder for itself.
 */
#include "icon_set.h"

#include <QByteArray>
#include <QDir>
#include <QPainter>
#include <QSvgRenderer>

#include <nlohmann/json.hpp>

#include <fstream>
#include <sstream>

namespace zd::art {

namespace {

// The parser is told not to throw, so broken syntax comes back as a discarded value. A root that
// is not an object counts as unreadable too, which lets the callers look up keys without testing
// the type again.
std::optional<nlohmann::json> readJson(const QString& file) {
    std::ifstream in(file.toStdString(), std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::stringstream text;
    text << in.rdbuf();
    auto json = nlohmann::json::parse(text.str(), nullptr, false);
    if (json.is_discarded() || !json.is_object()) {
        return std::nullopt;
    }
    return json;
}

// A missing key and a value that is not a string both give empty text, so callers have a single
// case to test.
std::string textOf(const nlohmann::json& object, const char* key) {
    const auto found = object.find(key);
    return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

// Only a JSON integer is taken: a width written as 16.5 gives the fallback, as a missing one does.
int numberOf(const nlohmann::json& object, const char* key, int fallback) {
    const auto found = object.find(key);
    return found != object.end() && found->is_number_integer() ? found->get<int>() : fallback;
}

} // namespace

std::optional<std::string> IconSet::load(const QString& folder) {
    const QString file = QDir(folder).filePath("icons.json");
    const auto json = readJson(file);
    if (!json) {
        return "cannot read " + file.toStdString();
    }
    // These are the sizes for icons that carry none of their own. If the file says 512 and an icon
    // has no width, the icon gets 512; if neither says anything, it gets 16.
    const int width = numberOf(*json, "width", 16);
    const int height = numberOf(*json, "height", 16);
    const auto icons = json->find("icons");
    if (icons == json->end() || !icons->is_object() || icons->empty()) {
        return file.toStdString() + " holds no icons";
    }
    for (const auto& [name, icon] : icons->items()) {
        // An entry without a body is passed over without an error, and has() then reports its name
        // as unknown.
        if (icon.is_object() && !textOf(icon, "body").empty()) {
            m_icons[name] = {textOf(icon, "body"), numberOf(icon, "width", width), numberOf(icon, "height", height)};
        }
    }
    // Aliases are optional. Only the parent's name is kept, so an alias is drawn exactly as its
    // parent is.
    if (const auto aliases = json->find("aliases"); aliases != json->end() && aliases->is_object()) {
        for (const auto& [name, alias] : aliases->items()) {
            if (alias.is_object() && !textOf(alias, "parent").empty()) {
                m_aliases[name] = textOf(alias, "parent");
            }
        }
    }
    return std::nullopt;
}

// An icon's own name wins over an alias of the same name. An alias is followed one step only, so
// its parent must itself be an icon. The pointer leads into m_icons and must not outlive the set.
const IconSet::Icon* IconSet::find(const std::string& name) const {
    if (const auto icon = m_icons.find(name); icon != m_icons.end()) {
        return &icon->second;
    }
    if (const auto alias = m_aliases.find(name); alias != m_aliases.end()) {
        if (const auto icon = m_icons.find(alias->second); icon != m_icons.end()) {
            return &icon->second;
        }
    }
    return nullptr;
}

bool IconSet::has(const std::string& name) const { return find(name) != nullptr; }

QImage IconSet::mask(const std::string& name, int size) const {
    const Icon* icon = find(name);
    if (icon == nullptr) {
        return {};
    }
    // The bodies paint in "currentColor": white here, so the picture is its own alpha mask.
    std::string body = icon->body;
    // The search goes on from the last replacement, and the new text does not contain the word, so
    // the loop ends. The 12 is the length of "currentColor".
    for (std::size_t at = body.find("currentColor"); at != std::string::npos; at = body.find("currentColor", at)) {
        body.replace(at, 12, "#ffffff");
    }
    // The view box is the icon's own, so its full width and height are mapped onto the square: a
    // 512-wide icon at size 256 gets half a pixel for each unit.
    const std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 " + std::to_string(icon->width) +
                            " " + std::to_string(icon->height) + "\">" + body + "</svg>";
    QSvgRenderer renderer(QByteArray::fromStdString(svg));
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // A body that Qt cannot load gives the same null image as an unknown name.
    if (!renderer.isValid()) {
        return {};
    }
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter, QRectF(0, 0, size, size));
    return image;
}

// Both files must be readable, but the texts in them may be missing: a missing address or homepage
// drops its part of the text, while a missing name leaves a blank.
std::optional<std::string> iconSetCredits(const QString& folder) {
    const auto package = readJson(QDir(folder).filePath("package.json"));
    const auto info = readJson(QDir(folder).filePath("info.json"));
    if (!package || !info) {
        return std::nullopt;
    }
    // Gives an empty object in place of a missing or wrongly typed one, so that textOf() can
    // search the result either way.
    const auto objectOf = [](const nlohmann::json& json, const char* key) {
        const auto found = json.find(key);
        return found != json.end() && found->is_object() ? *found : nlohmann::json::object();
    };
    const nlohmann::json author = objectOf(*info, "author");
    const nlohmann::json licence = objectOf(*info, "license");
    // The licence title in info.json comes first; the package's own "license" text stands in when
    // there is none.
    std::string licenceName = textOf(licence, "title");
    if (licenceName.empty()) {
        licenceName = textOf(*package, "license");
    }
    std::ostringstream out;
    out << "Zerith Dromen: credits for outside content\n\n"
        << "The silhouettes of the card art and the computer opponents' portraits are icons of\n"
        << textOf(*info, "name") << " (npm package " << textOf(*package, "name") << ", version "
        << textOf(*package, "version") << "),\n"
        << "by " << textOf(author, "name");
    if (!textOf(author, "url").empty()) {
        out << " <" << textOf(author, "url") << ">";
    }
    out << ",\nused under the " << licenceName << " licence";
    if (!textOf(licence, "url").empty()) {
        out << " <" << textOf(licence, "url") << ">";
    }
    out << ".\n";
    if (!textOf(*package, "homepage").empty()) {
        out << "The set as packaged: <" << textOf(*package, "homepage") << ">.\n";
    }
    out << "The icons were recoloured, shaded and composed into paintings by the game's own art\n"
        << "generator (tools/art_gen).\n";
    return out.str();
}

} // namespace zd::art
