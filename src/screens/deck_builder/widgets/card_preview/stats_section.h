#pragma once

#include "models/card_model.h"

#include <QWidget>

#include <optional>
#include <string>
#include <vector>

namespace zd::card_preview {

// A card's combat block in the preview, rows in this order, each only when it applies:
// "STATS"; the structure facts; the unit subtypes; HP, SPD, MOV and VIS; the water rules; the
// attack and the defence values per damage type; the hero's zodiac sign; the level; the hero
// line; the item slots. Each row is a child named by its role.
class StatsSection : public QWidget {
    Q_OBJECT
public:
    StatsSection(const CardStats& stats, const CardModel& card, QWidget* parent = nullptr);

    // The unit subtypes shown: the card's list without "structure", "tower", "castle" and
    // "building" in any letter case.
    static std::vector<std::string> shownUnitSubtypes(const CardModel& card);
    // The range an attack chip reads, only for a damage type the basic attack may use.
    static std::optional<int64_t> attackRange(const CardStats& stats, const std::string& type);
    // "Jack", "Queen", "King", else "?".
    static QString rankName(const std::optional<std::string>& heroRank);

private:
    QWidget* buildStructureInfoDisplay(const CardStats& stats, const CardModel& card);
    QWidget* buildUnitSubtypesDisplay(const CardModel& card);
    QWidget* buildLevelDisplay(const CardStats& stats);
    QWidget* buildHeroLine(const CardStats& stats);
};

} // namespace zd::card_preview
