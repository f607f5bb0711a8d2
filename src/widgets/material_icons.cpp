#include "widgets/material_icons.h"

#include <QFontMetricsF>
#include <QIcon>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace zd::MaterialIcons {

namespace {

struct NamedGlyph {
    std::string_view name;
    char16_t glyph;
};

constexpr NamedGlyph kGlyphs[] = {
    {"arrow_forward_ios", arrowForwardIos},
    {"arrow_upward", arrowUpward},
    {"auto_awesome", autoAwesome},
    {"auto_fix_high", autoFixHigh},
    {"auto_stories", autoStories},
    {"back_hand", backHand},
    {"bolt", bolt},
    {"book", book},
    {"bug_report", bugReport},
    {"cell_tower", cellTower},
    {"chevron_left", chevronLeft},
    {"chevron_right", chevronRight},
    {"cloud", cloud},
    {"content_cut", contentCut},
    {"dark_mode", darkMode},
    {"dashboard", dashboard},
    {"diamond", diamond},
    {"fitness_center", fitnessCenter},
    {"flash_on", flashOn},
    {"favorite", favorite},
    {"gavel", gavel},
    {"grade", grade},
    {"help_outline", helpOutline},
    {"home", home},
    {"inventory_2", inventory2},
    {"lan", lan},
    {"local_drink", localDrink},
    {"local_fire_department", localFireDepartment},
    {"military_tech", militaryTech},
    {"music_note", musicNote},
    {"music_off", musicOff},
    {"nightlight_round", nightlightRound},
    {"person", person},
    {"person_outline", personOutline},
    {"psychology", psychology},
    {"public", publicGlobe},
    {"science", science},
    {"settings", settings},
    {"shield", shield},
    {"smart_toy", smartToy},
    {"sports_mma", sportsMma},
    {"sports_esports", sportsEsports},
    {"stars", stars},
    {"style", style},
    {"volume_off", volumeOff},
    {"volume_up", volumeUp},
    {"wb_sunny", wbSunny},
    {"account_balance", accountBalance},
    {"all_inclusive", allInclusive},
    {"anchor", anchor},
    {"category", category},
    {"close", close},
    {"delete_outline", deleteOutline},
    {"gps_fixed", gpsFixed},
    {"hardware", hardware},
    {"link", link},
    {"my_location", myLocation},
    {"park", park},
    {"play_arrow", playArrow},
    {"terrain", terrain},
    {"water", water},
    {"star", star},
    {"arrow_downward", arrowDownward},
    {"group_remove", groupRemove},
    {"offline_bolt", offlineBolt},
    {"visibility", visibility},
    {"warning", warning},
    {"electric_bolt", electricBolt},
    {"grid_on", gridOn},
    {"history", history},
    {"open_with", openWith},
    {"person_add", personAdd},
    {"skip_next", skipNext},
    {"speed", speed},
    {"sports_martial_arts", sportsMartialArts},
    {"water_drop", waterDrop},
    {"swap_horiz", swapHoriz},
    {"refresh", refresh},
    {"info", info},
    // Known by name only: the info panel's effect sections and fog shade draw them by name.
    {"bubble_chart", 0xE6DD},   // a cluster of circles
    {"coronavirus", 0xF221},    // a virus
    {"filter_alt", 0xEF4F},     // a funnel
    {"timer", 0xE425},          // a stopwatch
    {"trending_down", 0xE8E3},  // a falling trend arrow
    {"visibility_off", 0xE8F5}, // a crossed-out eye
    // The tile panel's terrain pictures.
    {"architecture", 0xEA3B}, // a compass over a ruler
    {"beach_access", 0xEB3E}, // a beach umbrella
    {"block", 0xE14B},        // a barred circle
    {"grass", 0xF205},        // blades of grass
    {"sailing", 0xE502},      // a sailing boat
    {"square", 0xEB36},       // a filled square
    {"waves", 0xE176},        // waves
    // The socket slot tiles' state icons and power toggle.
    {"add", 0xE145},                // a plus sign
    {"help", help},                 // a question mark in a filled circle
    {"hourglass_empty", 0xE88B},    // an hourglass
    {"memory", 0xE322},             // a chip
    {"power_off", 0xE646},          // a crossed-out plug
    {"power_settings_new", 0xE8AC}, // the power symbol
    // The hand-limit and gambit dialogs.
    {"add_card", addCard},
    {"arrow_back", arrowBack},
    {"casino", casino},
    {"check", check},
    {"delete", deleteBin},
    {"emoji_events", emojiEvents},
    {"handshake", handshake},
    {"info_outline", infoOutline},
    {"sentiment_very_dissatisfied", sentimentVeryDissatisfied},
    {"touch_app", touchApp},
    // The selection popups' actions, cost chips and socket dialog.
    {"add_circle", 0xE147},            // a plus in a filled circle
    {"arrow_forward", 0xE5C8},         // a forward arrow
    {"broken_image", 0xE3AD},          // a torn picture
    {"favorite_border", 0xE87E},       // a heart outline
    {"grid_view", 0xE9B0},             // four squares
    {"loop", 0xE028},                  // two circling arrows
    {"monetization_on", 0xE263},       // a coin
    {"pause_circle", 0xE1A2},          // a pause sign in a circle
    {"psychology_alt", 0xF8EA},        // a head with a question mark
    {"remove_circle_outline", 0xE15D}, // a minus in a circle outline
    {"edit", 0xE3C9},                  // a pencil: the equipment page's slot cards
    {"rotate_right", 0xE41A},          // a turning arrow
    {"directions_walk", directionsWalk},
    // The match screen's banners and overlays.
    {"build", 0xE869}, // a wrench
    {"castle", castle},
    {"check_circle", 0xE86C}, // a tick in a filled circle
    {"healing", 0xE3F3},      // a plaster
    {"place", 0xE55F},        // a map pin
    // The match's intro, card activation and result overlays.
    {"cancel", cancel},
    {"content_copy", contentCopy},
    {"expand_more", expandMore},
    {"image", image},
    {"layers", layers},
    {"location_on", locationOn},
    {"remove", remove},
    {"replay", replay},
    {"trending_up", trendingUp},
    // The computer-against-computer screen.
    {"pause", pause},
    {"shuffle", shuffle},
    // The online bot test's panel.
    {"stop", stop},
    // The world map's heads-up display.
    {"backpack", backpack},
    {"calendar_today", calendarToday},
    {"menu", menu},
    {"payments", payments},
    {"schedule", schedule},
    // The scenario browser's tags.
    {"groups", groups},
    {"search", search},
    // The networked match's action panel.
    {"exit_to_app", exitToApp},
    // The story's dialogue box and its character portraits.
    {"keyboard_arrow_down", keyboardArrowDown},
    {"local_florist", localFlorist},
    {"sentiment_very_satisfied", sentimentVerySatisfied},
    // The story's episode list and its demo footer.
    {"card_giftcard", cardGiftcard},
    {"leaderboard", leaderboard},
    {"lock", lock},
    {"map", map},
    {"more_vert", moreVert},
    {"people", people},
    {"play_circle", playCircle},
    {"sync", sync},
    {"wifi", wifi},
    {"wifi_off", wifiOff},
    {"save", save},
    {"error", error},
    // The story's illustration overlay.
    {"image_not_supported", 0xF116}, // a crossed-out picture
    // The online lobby browser.
    {"meeting_room", meetingRoom},
    // The online login form.
    {"lock_outline", lockOutline},
    {"mail", mail},
    {"visibility_off", visibilityOff},
    {"list", listBulleted},
};

} // namespace

std::optional<char16_t> glyphNamed(std::string_view name) {
    for (const NamedGlyph& row : kGlyphs) {
        if (row.name == name) {
            return row.glyph;
        }
    }
    return std::nullopt;
}

std::vector<std::string_view> glyphNames() {
    std::vector<std::string_view> names;
    for (const NamedGlyph& row : kGlyphs) {
        names.push_back(row.name);
    }
    return names;
}

void paintNamed(QPainter& painter, std::string_view name, const QRectF& box, double pixelSize, const QColor& color) {
    if (name == kInventory2Outlined) {
        // The filled box's own outline, stroked thin, stands in for the outlined variant.
        const QPainterPath outline = path(inventory2, pixelSize, box.center() - QPointF(pixelSize, pixelSize) / 2.0);
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(color, std::max(1.0, pixelSize / 12.0)));
        painter.drawPath(outline);
        painter.restore();
        return;
    }
    paint(painter, glyphNamed(name).value_or(helpOutline), box, pixelSize, color);
}

QFont font(double pixelSize) {
    QFont font{QString::fromLatin1(kFamily)};
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(pixelSize))));
    // A glyph that the icon font lacks must not turn into a letter of another face.
    font.setStyleStrategy(QFont::NoFontMerging);
    return font;
}

void paint(QPainter& painter, char16_t glyph, const QRectF& box, double pixelSize, const QColor& color) {
    painter.save();
    painter.setFont(font(pixelSize));
    painter.setPen(color);
    painter.drawText(box, Qt::AlignCenter, QString(QChar(glyph)));
    painter.restore();
}

namespace {

QPixmap glyphPixmap(char16_t glyph, int size, const QColor& color) {
    // Drawn at twice the size, so the icon stays sharp on a high-density screen.
    QPixmap pixmap(size * 2, size * 2);
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    paint(painter, glyph, QRectF(0, 0, size, size), size, color);
    painter.end();
    return pixmap;
}

} // namespace

QIcon icon(char16_t glyph, int size, const QColor& color, std::optional<QColor> disabledColor) {
    QIcon result(glyphPixmap(glyph, size, color));
    if (disabledColor) {
        result.addPixmap(glyphPixmap(glyph, size, *disabledColor), QIcon::Disabled);
    }
    return result;
}

QPainterPath path(char16_t glyph, double size, QPointF topLeft) {
    const QFont iconFont = font(size);
    const QFontMetricsF metrics(iconFont);
    const QString text = QString(QChar(glyph));
    QPainterPath outline;
    // The glyphs sit in an em square: centred across, the em box from the top of the square.
    const double advance = metrics.horizontalAdvance(text);
    outline.addText(QPointF(topLeft.x() + (size - advance) / 2.0,
                            topLeft.y() + (size + metrics.ascent() - metrics.descent()) / 2.0),
                    iconFont, text);
    return outline;
}

} // namespace zd::MaterialIcons
