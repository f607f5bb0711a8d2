#pragma once

#include "game/core/models/stat_map.h"
#include "game/core/models/unit_on_board.h"
#include "game/core/systems/rule_hooks.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zd {

// What a kill earned the killer. Permanent gains and buffs are already on the killer; the
// rest is for the caller to carry out.
struct OnKillResult {
    bool returnToHand = false;
    bool moveToTargetTile = false;
    int64_t extraAttacks = 0;
    int64_t cardsToDraw = 0;
    int64_t healAmount = 0;
    int64_t flowGained = 0;
    int64_t goldGained = 0;
    // The permanent gains made, by stat key.
    StatMap statGains;
    bool buffApplied = false;
    std::optional<std::string> buffVfxId;
    std::optional<std::string> buffId;
    std::optional<std::string> buffName;
    std::optional<std::string> buffIconId;
    std::vector<std::string> messages;
    // Set once a capped permanent gain ran, for the kill-stack overlay.
    std::optional<std::string> killStackCardId;
    int64_t killStackCurrent = 0;
    // 0 means no cap.
    int64_t killStackMax = 0;

    // Messages and the kill-stack fields alone do not count.
    bool hasEffects() const;
};

// Rewards a unit that has just killed another in combat: the victim's gold, then the killer's
// "on_kill" effects. One per match.
class OnKillSystem {
public:
    explicit OnKillSystem(RuleLogCallback log = {});

    // The killer is changed in place (permanent bonuses, hit points, buffs); the victim is
    // only read.
    OnKillResult processOnKillEffects(UnitOnBoard& killer, const UnitOnBoard& victim, int64_t turnNumber);

    // "+2 ATK, -1 Slash DEF"
    static std::string formatBuffs(const StatMap& gains);

private:
    // The permanent bonus a stat key names on the unit, 0 for a key that names none.
    static int64_t _getCurrentStatBonus(const UnitOnBoard& unit, const std::string& stat);
    // Adds the amount to the permanent bonus the key names; hit points also raise current HP.
    static void _applyStatBonus(UnitOnBoard& unit, const std::string& stat, int64_t amount);

    struct ApplyBuffInfo {
        std::optional<std::string> vfxId;
        std::optional<std::string> buffId;
        std::optional<std::string> name;
        std::optional<std::string> iconId;
    };

    void _log(const std::string& text) const;
    void _applyPermanentBuff(UnitOnBoard& killer, const CardEffect& effect, OnKillResult& result) const;
    StatMap _applyPermanentBuffsWithCap(UnitOnBoard& killer, const StatMap& gains, int64_t cap) const;
    ApplyBuffInfo _applyBuffFromEffect(UnitOnBoard& killer, const CardEffect& effect,
                                       std::vector<std::string>& messages, int64_t turnNumber) const;

    RuleLogCallback m_log;
};

} // namespace zd
