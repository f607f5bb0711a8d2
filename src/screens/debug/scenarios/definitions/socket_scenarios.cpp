/*
 * Builds four lists of battle set-ups around three socket cards, alone and combined. socketOfP1
 * makes the socketed card and socketScenario places it in a battle-phase layout, by default with
 * player 1's champion pulled forward into reach of the enemy. Whatever socketScenario has no
 * parameter for, such as Flow, is changed on the returned value before it is moved into its list.
 * Each accessor builds its own list independently of the others and hands out a reference that
 * stays valid until the program ends.
 */
#include "screens/debug/scenarios/definitions/socket_scenarios.h"

#include "screens/debug/scenarios/definitions/scenario_conventions.h"

#include <optional>
#include <string>
#include <utility>

namespace zd {

namespace {

// These ids are used both to fill sockets and hands and, for the banner, to decide which way up a
// card lies.
constexpr const char* kBattleBanner = "socket_white_067";
constexpr const char* kSoulShield = "socket_white_063";
constexpr const char* kHolyBarrier = "socket_white_051";

// Player 1's enabled socket card in the slot; the banner is continuous and lies face up, the two
// trigger cards face down.
ScenarioSocketCard socketOfP1(std::string cardId, int64_t slot) {
    ScenarioSocketCard socket;
    // This comparison must stay above the move in the next statement: once cardId has been moved
    // from, its content is unspecified and the banner could end up face down. It compares the
    // text, not the pointers, because cardId is a std::string.
    socket.isFaceUp = cardId == kBattleBanner;
    socket.cardId = std::move(cardId);
    socket.owner = Player::player1;
    socket.slotIndex = slot;
    socket.isEnabled = true;
    return socket;
}

// (11,6) and (11,8) hold player 1's starting walls on the ordinary board, so the units beside the
// Queen stand one row further back, where the board takes them.

// A battle-phase socket scenario, with player 1's champion moved forward to (10,7) unless told
// otherwise.
ScenarioDefinition socketScenario(std::string id, std::string name, std::string description,
                                  std::vector<ScenarioSocketCard> sockets, std::vector<ScenarioUnit> units,
                                  std::optional<ScenarioAISettings> opponent, bool championForward = true) {
    ScenarioDefinition scenario = standardScenario(std::move(id), std::move(name), std::move(description),
                                                   "Zerith Sockets", GamePhase::battlePhase, std::move(units));
    scenario.socketedCards = std::move(sockets);
    if (championForward) {
        // From (13,7) the champion goes to (10,7), directly below an attacker at (9,7). Its castle
        // stays at (14,7). A scenario that puts another unit on (10,7) must pass false for
        // championForward.
        scenario.playerChampionPos = Position(10, 7);
    }
    // An empty optional leaves the passive opponent from standardScenario in place, so
    // std::nullopt means that player 2 passes.
    if (opponent) {
        scenario.aiSettings = std::move(*opponent);
    }
    return scenario;
}

std::vector<ScenarioDefinition> buildSoulShieldScenarios() {
    std::vector<ScenarioDefinition> family;
    // The King at (9,7) is straight in front of the champion at (10,7) and the second enemy at
    // (9,6) is diagonal to it. The target rule names the champion, since that is the case the card
    // is meant to answer.
    family.push_back(socketScenario("socket_soul_shield_test", "Soul Shield: Champion Protection",
                                    "Soul Shield lies face down in slot 0.\n"
                                    "• Player 1's champion stands forward, the King of Clubs "
                                    "right in front of it.\n"
                                    "• Player 2 attacks the champion.\n"
                                    "• Expect: Soul Shield triggers and reduces the damage to 0.\n"
                                    "• Expect: the card then leaves the socket zone.",
                                    {socketOfP1(kSoulShield, 0)},
                                    {p2Unit("hero_king_clubs", 9, 7), p2Unit("unit_black_021", 9, 6)},
                                    ScenarioAISettings::attackPlayerChampion()));
    // The final false keeps the champion at (13,7), because the Queen takes the forward cell
    // (10,7) here. The King then has her as his neighbour and the champion is four rows away, so
    // an adjacent-target rule leads him to the Queen.
    family.push_back(socketScenario("socket_soul_shield_non_champion", "Soul Shield: Non-Champion Test",
                                    "Soul Shield lies face down in slot 0; the champion stays at its usual cell.\n"
                                    "• The Queen of Hearts stands forward, next to the King of "
                                    "Clubs.\n"
                                    "• Player 2 attacks the Queen, not the champion.\n"
                                    "• Expect: Soul Shield does not trigger and stays face down in its slot.\n"
                                    "• Expect: the Queen takes her normal damage.",
                                    {socketOfP1(kSoulShield, 0)},
                                    {p1Unit("hero_queen_hearts", 10, 7), p2Unit("hero_king_clubs", 9, 7)},
                                    ScenarioAISettings::attackAdjacent(), false));
    return family;
}

std::vector<ScenarioDefinition> buildHolyBarrierScenarios() {
    std::vector<ScenarioDefinition> family;
    // Two scenarios below share this board. The list is const and passed by value, so the first
    // call gets a copy and cannot empty it for the second. A change here alters both of them.
    const std::vector<ScenarioUnit> attackers{p2Unit("hero_king_clubs", 9, 7), p2Unit("unit_black_021", 9, 6)};
    family.push_back(socketScenario("socket_holy_barrier_basic", "Holy Barrier: Defender Protection",
                                    "Holy Barrier lies face down in slot 0.\n"
                                    "• Player 1's champion stands forward next to its attacker and is player 1's "
                                    "only unit besides the castle.\n"
                                    "• Player 2 attacks the champion.\n"
                                    "• Expect: the barrier triggers and the champion keeps its full HP.\n"
                                    "• Expect: the attacker still takes counter-attack damage.",
                                    {socketOfP1(kHolyBarrier, 0)}, attackers, ScenarioAISettings::attackAdjacent()));
    // Board, socket and opponent equal those of the basic test; just the id and the texts differ.
    // The second attacker matters here, since the effect to observe is what happens after the
    // barrier has been spent.
    family.push_back(socketScenario("socket_holy_barrier_oneshot", "Holy Barrier: One-Shot Test",
                                    "Holy Barrier lies face down in slot 0; the set-up of the defender test.\n"
                                    "• Player 2 attacks the champion twice.\n"
                                    "• Expect: the first attack is negated and uses the barrier up.\n"
                                    "• Expect: the card is then in the scrap pile and its slot is empty.\n"
                                    "• Expect: the second attack deals its damage normally.",
                                    {socketOfP1(kHolyBarrier, 0)}, attackers, ScenarioAISettings::attackAdjacent()));
    // The slots must differ, as each entry stands for its own card. The attackers fill (9,6),
    // (9,7) and (9,8), the three cells ahead of the champion at (10,7). As both barriers are
    // expected to go on the first attack, attackers remain to show an unprotected hit.
    family.push_back(socketScenario(
        "socket_holy_barrier_multiple", "Holy Barrier: Multiple Sockets",
        "Two Holy Barriers lie face down in slots 0 and 1: two separate socketed cards.\n"
        "• Three enemies stand in front of player 1's forward champion and attack it in turn.\n"
        "• Expect: both barriers are ready for the first attack, answer it in one chain and go to the scrap "
        "pile.\n"
        "• Expect: the next attack deals its damage.\n"
        "• Expect: every attacker takes counter damage.",
        {socketOfP1(kHolyBarrier, 0), socketOfP1(kHolyBarrier, 1)},
        {p2Unit("hero_king_clubs", 9, 7), p2Unit("unit_black_021", 9, 6), p2Unit("unit_black_022", 9, 8)},
        ScenarioAISettings::attackAdjacent()));
    return family;
}

std::vector<ScenarioDefinition> buildBattleBannerScenarios() {
    std::vector<ScenarioDefinition> family;
    // The champion at (10,7) has the Queen behind it at (11,7) and two units at (12,6) and (12,8),
    // clear of the wall cells. An enemy stands right in front at (9,7), but std::nullopt keeps it
    // passive, so the bonus can be read without a fight changing the board.
    family.push_back(socketScenario(
        "socket_battle_banner_passive", "Battle Banner: Passive ATK Bonus",
        "Battle Banner lies face up in slot 0.\n"
        "• Player 1's champion, the Queen of Hearts and two units (Lantern Squire, Novice Invoker) stand on the "
        "board.\n"
        "• Player 2 does nothing.\n"
        "• Expect: every friendly unit shows +1 ATK.",
        {socketOfP1(kBattleBanner, 0)},
        {p1Unit("hero_queen_hearts", 11, 7), p1Unit("unit_white_001", 12, 6), p1Unit("unit_white_002", 12, 8),
         p2Unit("unit_black_021", 9, 7)},
        std::nullopt));

    // The enemy's hit points are raised to 15 so that it can take boosted attacks and remain a
    // target. It stays passive, which leaves the turn to the person trying the ability.
    ScenarioDefinition ignition =
        socketScenario("socket_battle_banner_ignition", "Battle Banner: Ignition Ability",
                       "Battle Banner lies face up in slot 0; player 1 has 15 Flow.\n"
                       "• A sturdy 15-HP enemy stands in front of the champion as a target.\n"
                       "• Use the banner's activated ability on one friendly unit.\n"
                       "• Expect: that unit gains +2 ATK until the end of the turn, for 1 Flow.\n"
                       "• Expect: the ability can be used only once per turn.",
                       {socketOfP1(kBattleBanner, 0)},
                       {p1Unit("hero_queen_hearts", 11, 7), p1Unit("unit_white_001", 12, 6),
                        withHp(p2Unit("unit_black_021", 9, 7), 15)},
                       std::nullopt);
    // socketScenario has no Flow parameter, so the standard 10 is replaced afterwards.
    ignition.playerFlow = 15;
    family.push_back(std::move(ignition));

    // This one goes to standardScenario directly, because socketScenario would force the battle
    // phase and move the champion forward. No socketed cards are assigned, so a slot is free for
    // the card in the hand.
    ScenarioDefinition inHand = standardScenario(
        "socket_battle_banner_in_hand", "Battle Banner: In Hand (Cast-Popup Test)",
        "Battle Banner is in the hand and the socket zone is empty; main phase.\n"
        "• Pick the banner in the hand, then a socket slot.\n"
        "• Expect: it is socketed face up.\n"
        "• Expect: the card-activation overlay reads \"SOCKETING\", just as it announces a unit summon.",
        "Zerith Sockets", GamePhase::mainPhase, {p1Unit("unit_white_001", 12, 7), p1Unit("unit_white_002", 12, 6)});
    // The one scenario in these socket lists that switches this on; the others keep the standard
    // false.
    inHand.autoAdvancePhase = true;
    inHand.playerHandCardIds = {kBattleBanner};
    family.push_back(std::move(inHand));
    return family;
}

std::vector<ScenarioDefinition> buildSocketComboScenarios() {
    std::vector<ScenarioDefinition> family;

    // Banner and shield take slots 0 and 1, and socketOfP1 turns the first face up and the second
    // face down by their ids. The King at (9,7) is the sole enemy unit on the board list, so the
    // damage to the champion at (10,7) comes from one source and both effects can be read from one
    // attack.
    ScenarioDefinition bannerShield =
        socketScenario("socket_combo_banner_shield", "Socket Combo: Banner + Soul Shield",
                       "Battle Banner lies face up in slot 0 and Soul Shield face down in slot 1; 15 Flow.\n"
                       "• The King of Clubs attacks player 1's forward champion.\n"
                       "• Expect: every friendly unit has +1 ATK.\n"
                       "• Expect: at the same time Soul Shield takes the damage off the champion.",
                       {socketOfP1(kBattleBanner, 0), socketOfP1(kSoulShield, 1)}, {p2Unit("hero_king_clubs", 9, 7)},
                       ScenarioAISettings::attackPlayerChampion());
    bannerShield.playerFlow = 15;
    family.push_back(std::move(bannerShield));

    // The champion is forward by default, so the King at (9,7) has it as his direct neighbour at
    // (10,7). The Queen at (11,7) is one row behind it, two rows from the King, and is there to
    // strike back with the bonus.
    ScenarioDefinition barrierBanner = socketScenario(
        "socket_combo_barrier_banner", "Socket Combo: Holy Barrier + Banner",
        "Battle Banner lies face up in slot 0 and Holy Barrier face down in slot 1; 15 Flow.\n"
        "• The King of Clubs attacks an adjacent unit of player 1.\n"
        "• Expect: the first enemy attack is negated.\n"
        "• Attack back with units raised by the banner's +1 ATK.",
        {socketOfP1(kBattleBanner, 0), socketOfP1(kHolyBarrier, 1)},
        {p1Unit("hero_queen_hearts", 11, 7), p2Unit("hero_king_clubs", 9, 7)}, ScenarioAISettings::attackAdjacent());
    barrierBanner.playerFlow = 15;
    family.push_back(std::move(barrierBanner));

    // Each card has its own slot, 0 to 2, and just the banner is face up. The King starts next to
    // the forward champion, while the other two enemies start a row further back at (8,7) and
    // (8,6). Player 1's units wait at (12,6) and (12,8).
    ScenarioDefinition allThree = socketScenario(
        "socket_combo_all_three", "Socket Combo: All 3 Sockets",
        "Battle Banner (slot 0, face up), Soul Shield (slot 1) and Holy Barrier (slot 2, both face down).\n"
        "• Player 1 has 20 Flow, player 2 has 15; three enemies attack adjacent units.\n"
        "• Expect: +1 ATK for every friendly unit.\n"
        "• Expect: the champion is protected and one attack is negated.\n"
        "• The strongest defence together with the banner's offence.",
        {socketOfP1(kBattleBanner, 0), socketOfP1(kSoulShield, 1), socketOfP1(kHolyBarrier, 2)},
        {p1Unit("hero_queen_hearts", 12, 6), p1Unit("unit_white_001", 12, 8), p2Unit("hero_king_clubs", 9, 7),
         p2Unit("unit_black_021", 8, 7), p2Unit("unit_black_022", 8, 6)},
        ScenarioAISettings::attackAdjacent());
    // Both sides get more than the standard 10 Flow; the other socket scenarios leave player 2's
    // amount alone.
    allThree.playerFlow = 20;
    allThree.aiFlow = 15;
    family.push_back(std::move(allThree));
    return family;
}

} // namespace

// The local static is initialised once, on the first call, and C++ makes concurrent first callers
// wait for it. Returning a reference avoids copying the list, and the const keeps callers from
// editing the shared entries. The three accessors below work the same way.
const std::vector<ScenarioDefinition>& soulShieldScenarios() {
    static const std::vector<ScenarioDefinition> family = buildSoulShieldScenarios();
    return family;
}

const std::vector<ScenarioDefinition>& holyBarrierScenarios() {
    static const std::vector<ScenarioDefinition> family = buildHolyBarrierScenarios();
    return family;
}

const std::vector<ScenarioDefinition>& battleBannerScenarios() {
    static const std::vector<ScenarioDefinition> family = buildBattleBannerScenarios();
    return family;
}

const std::vector<ScenarioDefinition>& socketComboScenarios() {
    static const std::vector<ScenarioDefinition> family = buildSocketComboScenarios();
    return family;
}

} // namespace zd
