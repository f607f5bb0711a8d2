/*
 * Assembles the column of sections in a card inspector. A caller first makes the scrolling frame,
 * then passes it with the card to the functions that add the head, kind, level and statistics
 * rows; the order of those calls is the order on screen. Sections and gaps alike are appended as
 * named widgets, and those names later tell which sections are present. Each section is created
 * with the frame's column as its parent.
 */
#include "screens/debug/widgets/info_panel/card_panel_parts.h"

#include "screens/debug/widgets/info_panel/attack_types_display.h"
#include "screens/debug/widgets/info_panel/card_level_display.h"
#include "screens/debug/widgets/info_panel/card_manifest_stats.h"
#include "screens/debug/widgets/info_panel/card_name_with_cost.h"
#include "screens/debug/widgets/info_panel/card_type_label.h"
#include "screens/debug/widgets/info_panel/core_stats_row.h"
#include "screens/debug/widgets/info_panel/info_panel_card_icon.h"
#include "screens/debug/widgets/info_panel/info_panel_portrait.h"
#include "screens/debug/widgets/info_panel/info_panel_scrollable.h"
#include "screens/debug/widgets/info_panel/info_panel_utils.h"
#include "screens/debug/widgets/info_panel/karma_suit_row.h"
#include "screens/debug/widgets/info_panel/night_vision_indicator.h"
#include "screens/debug/widgets/info_panel/socket_type_badge.h"
#include "screens/debug/widgets/info_panel/terrain_indicators.h"
#include "screens/debug/widgets/info_panel/unit_subtypes_display.h"
#include "screens/debug/widgets/info_panel/zodiac_badge.h"

#include <QVBoxLayout>
#include <QWidget>

namespace zd {

namespace {

// A card without a vision range sees this far.
constexpr int64_t kDefaultVision = 5;

// Matches the exact lower-case words, so "Hearts" gives "?".
std::string symbolOfSuit(const std::string& suit) {
    if (suit == "diamonds") {
        return "\u2666";
    }
    if (suit == "clubs") {
        return "\u2663";
    }
    if (suit == "spades") {
        return "\u2660";
    }
    if (suit == "hearts") {
        return "\u2665";
    }
    return "?";
}

} // namespace

// The card's own suit is ignored for a unit: with "hearts" on the card and "clubs" in its stats, a
// unit gives "clubs" and any other card "hearts".
std::optional<std::string> cardPanelSuit(const CardModel& card) {
    const std::optional<std::string> statsSuit = card.stats ? card.stats->suit : std::nullopt;
    if (card.isUnit()) {
        return statsSuit;
    }
    return card.suit ? card.suit : statsSuit;
}

// Follows the same source as cardPanelSuit for a unit, so a unit without stats has neither suit
// nor symbol.
std::optional<std::string> cardPanelSuitSymbol(const CardModel& card) {
    if (card.isUnit()) {
        if (!card.stats) {
            return std::nullopt;
        }
        return symbolOfSuit(card.stats->suit.value_or(""));
    }
    return card.suitSymbol();
}

void addCardPanelGap(InfoPanelScrollable* frame, int pixels) {
    auto* gap = new QWidget(frame->column());
    // The length is passed because a string_view does not promise a closing null. The name is what
    // lets cardPanelSectionNames skip the gap.
    gap->setObjectName(QString::fromLatin1(kCardPanelGap.data(), static_cast<int>(kCardPanelGap.size())));
    gap->setFixedHeight(pixels);
    frame->addSection(gap);
}

// Sets the name before the section joins the frame. A section must not be named "gap", or
// cardPanelSectionNames would leave it out.
void addCardPanelSection(InfoPanelScrollable* frame, QWidget* section, const char* name) {
    section->setObjectName(QString::fromLatin1(name));
    frame->addSection(section);
}

std::vector<std::string> cardPanelSectionNames(const InfoPanelScrollable* frame) {
    std::vector<std::string> names;
    for (const QWidget* section : frame->sections()) {
        const std::string name = section->objectName().toStdString();
        // Sections with nothing to show stay in the frame but limit their height to 0, as
        // CastCostSection does, so that limit counts as absent.
        if (name == kCardPanelGap || section->maximumHeight() == 0) {
            continue;
        }
        names.push_back(name);
    }
    return names;
}

// Tests only for stats, not for the card being a unit, so the caller decides which cards get this
// block.
void addCardUnitBlock(InfoPanelScrollable* frame, const CardModel& card) {
    if (!card.stats) {
        return;
    }
    const CardStats& stats = *card.stats;
    QWidget* column = frame->column();
    CoreStatsTexts texts{QString::number(stats.hp), QString::number(stats.speed.value_or(0)),
                         QString::number(stats.move.value_or(0)),
                         QString::fromStdString(getVisionDisplay(stats.visionRange.value_or(kDefaultVision)))};
    // No base stats and no unit are passed, since a card off the board has no current values to
    // compare. For the same reason the row has no MANA badge, which needs a unit.
    addCardPanelSection(frame, new CoreStatsRow(std::move(texts), std::nullopt, nullptr, column), "core_stats");
    addCardPanelSection(frame, new TerrainIndicators(stats, column), "terrain");
    if (stats.nightVision) {
        addCardPanelSection(frame, new NightVisionIndicator(column), "night_vision");
    }
    addCardPanelSection(frame, new CardManifestStats(stats, true, column), "manifest_stats");
    // The gap is added only together with the attack list, so a card without basic attacks does
    // not end in blank space.
    if (!stats.basicAttackManifests.empty()) {
        addCardPanelGap(frame, 8);
        addCardPanelSection(frame, new AttackTypesDisplay(stats.basicAttackManifests, nullptr, stats, column),
                            "attack_types");
    }
}

// The inspector must not have a layout yet, because Qt refuses a second one on the same widget.
// The inspector owns the returned frame through the parent link.
InfoPanelScrollable* addCardPanelFrame(QWidget* inspector) {
    auto* outer = new QVBoxLayout(inspector);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* frame = new InfoPanelScrollable(inspector);
    outer->addWidget(frame);
    return frame;
}

void addCardPanelHead(InfoPanelScrollable* frame, const CardModel& card) {
    QWidget* column = frame->column();
    addCardPanelSection(
        frame, new InfoPanelPortrait(getKarmaColor(card.karma), std::string(infoPanelCardIcon(card)), card.art, column),
        "portrait");
    addCardPanelGap(frame, 8);
    addCardPanelSection(frame, new CardNameWithCost(card, column), "name_with_cost");
    addCardPanelSection(frame, new CardTypeLabel(card, column), "type_label");
}

void addCardPanelKindRows(InfoPanelScrollable* frame, const CardModel& card) {
    QWidget* column = frame->column();
    addCardPanelSection(frame, new KarmaSuitRow(card.karma, cardPanelSuit(card), cardPanelSuitSymbol(card), column),
                        "karma_suit");
    // This test also guards the dereference of unit_subtypes below.
    if (card.hasUnitSubtypes()) {
        addCardPanelGap(frame, 6);
        addCardPanelSection(frame, new UnitSubtypesDisplay(*card.unit_subtypes, column), "subtypes");
    }
    addCardPanelSection(frame, new SocketTypeBadge(card, column), "socket_badge");
}

void addCardPanelLevelRows(InfoPanelScrollable* frame, const CardModel& card) {
    if (!card.isUnit() || !card.stats) {
        return;
    }
    QWidget* column = frame->column();
    addCardPanelGap(frame, 8);
    addCardPanelSection(frame, new CardLevelDisplay(*card.stats, column), "level");
    // The sign counts only for heroes: a plain unit with a zodiac sign still gets just its level
    // row.
    if (card.stats->isHeroUnit && card.stats->zodiacSign) {
        addCardPanelGap(frame, 8);
        addCardPanelSection(frame, new ZodiacBadge(*card.stats->zodiacSign, column), "zodiac");
    }
}

} // namespace zd
