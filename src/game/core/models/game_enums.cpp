/*
 * Converts the game's enums to their names and back through one table per enum, in which an
 * enumerator's numeric value is the index of its name. Adding or moving an enumerator therefore
 * means changing its table in the same way, or names shift silently. nameOf and valueOf do the
 * work, and the public functions only choose the table. A value outside its table gives an empty
 * name, and an unknown name gives no value.
 */
#include "game/core/models/game_enums.h"

#include <array>
#include <cstddef>

namespace zd {
namespace {

constexpr std::array<std::string_view, 8> kPlayerNames = {"player1", "player2", "player3", "player4",
                                                          "player5", "player6", "player7", "player8"};
// The size is written out, so a surplus name fails to compile, but a forgotten one only leaves an
// empty name at the end.
constexpr std::array<std::string_view, 10> kGamePhaseNames = {
    "mulligan",       "setup",       "standbyPhase",    "drawPhase", "mainPhase",
    "preCombatPhase", "battlePhase", "postCombatPhase", "endPhase",  "gameOver"};
constexpr std::array<std::string_view, 3> kUnitCategoryNames = {"unit", "champion", "building"};
constexpr std::array<std::string_view, 2> kTrapTypeNames = {"mechanical", "magical"};
constexpr std::array<std::string_view, 7> kTrapTriggerTypeNames = {
    "onMove", "onAttack", "onSummon", "onSpellCast", "onDeath", "onPhaseStart", "onPhaseEnd"};
// A second spelling, used for reading only. It must keep the order of kTrapTriggerTypeNames: index
// 3 is "onSpellCast" there and "on_spell_cast" here.
constexpr std::array<std::string_view, 7> kTrapTriggerTypeCardNames = {
    "on_move", "on_attack", "on_summon", "on_spell_cast", "on_death", "on_phase_start", "on_phase_end"};
constexpr std::array<std::string_view, 3> kTrapTargetModeNames = {"opponent", "own", "any"};
constexpr std::array<std::string_view, 4> kFeralBehaviorNames = {"hostile", "retaliateOnly", "hostileAfterAttacked",
                                                                 "passive"};

// A negative value turns into a huge index in the unsigned cast, so the one upper bound check
// covers both ends.
template <typename E, std::size_t N> std::string_view nameOf(const std::array<std::string_view, N>& names, E value) {
    const auto index = static_cast<std::size_t>(value);
    return index < N ? names[index] : std::string_view{};
}

// E appears only in the result, so callers must name it, while N comes from the table. The match
// is exact and case-sensitive: "building" is found at index 2 of the unit categories, "Building"
// is not found.
template <typename E, std::size_t N>
std::optional<E> valueOf(const std::array<std::string_view, N>& names, std::string_view name) {
    for (std::size_t i = 0; i < N; ++i) {
        if (names[i] == name) {
            return static_cast<E>(i);
        }
    }
    return std::nullopt;
}

} // namespace

std::string_view toString(Player value) { return nameOf(kPlayerNames, value); }
std::string_view toString(GamePhase value) { return nameOf(kGamePhaseNames, value); }
std::string_view toString(UnitCategory value) { return nameOf(kUnitCategoryNames, value); }
std::string_view toString(TrapType value) { return nameOf(kTrapTypeNames, value); }
std::string_view toString(TrapTriggerType value) { return nameOf(kTrapTriggerTypeNames, value); }
std::string_view toString(TrapTargetMode value) { return nameOf(kTrapTargetModeNames, value); }
std::string_view toString(FeralBehavior value) { return nameOf(kFeralBehaviorNames, value); }

std::optional<Player> playerFromName(std::string_view name) { return valueOf<Player>(kPlayerNames, name); }
std::optional<GamePhase> gamePhaseFromName(std::string_view name) { return valueOf<GamePhase>(kGamePhaseNames, name); }
std::optional<UnitCategory> unitCategoryFromName(std::string_view name) {
    return valueOf<UnitCategory>(kUnitCategoryNames, name);
}
std::optional<TrapType> trapTypeFromName(std::string_view name) { return valueOf<TrapType>(kTrapTypeNames, name); }
std::optional<TrapTriggerType> trapTriggerTypeFromName(std::string_view name) {
    // Both spellings lead to the same enumerator: "on_move" misses the first table and matches
    // index 0 of the second, just as "onMove" does in the first. toString then gives "onMove" for
    // either, so the card spelling does not survive a round trip.
    if (auto value = valueOf<TrapTriggerType>(kTrapTriggerTypeNames, name)) {
        return value;
    }
    return valueOf<TrapTriggerType>(kTrapTriggerTypeCardNames, name);
}
std::optional<TrapTargetMode> trapTargetModeFromName(std::string_view name) {
    return valueOf<TrapTargetMode>(kTrapTargetModeNames, name);
}
std::optional<FeralBehavior> feralBehaviorFromName(std::string_view name) {
    return valueOf<FeralBehavior>(kFeralBehaviorNames, name);
}

} // namespace zd
