/*
 * Builds four lists of set-ups for trying out spells, with the hand, Flow, Gold and hit points
 * chosen so that the result can be checked by arithmetic. spellScenario covers the usual case, a
 * main phase with a given hand; the two battle-phase entries call standardScenario directly.
 * Fields outside the helpers' parameters, such as Gold, scrap piles, sockets or the turn number,
 * are set on the returned value before it is moved into its list. Each list is built on demand by
 * its accessor and is independent of the other three.
 */
#include "screens/debug/scenarios/definitions/spell_scenarios.h"

#include "screens/debug/scenarios/definitions/scenario_conventions.h"

#include <string>
#include <utility>

namespace zd {

namespace {

// The category text and the list that holds a scenario are separate choices. The Sacred Tithe
// entries, for example, carry the white category but are built with the neutral spells, and the
// shield list uses a literal of its own.
constexpr const char* kWhiteSpells = "Spells - White";
constexpr const char* kBlackSpells = "Spells - Black";
constexpr const char* kNeutralSpells = "Spells - Neutral";

// (11,6) and (11,8) hold player 1's starting walls on the ordinary board: a unit meant for them
// stands one row further back.

// A main-phase spell scenario against a player 2 of 5 Flow, player 1 holding the hand.
ScenarioDefinition spellScenario(std::string id, std::string name, std::string description, std::string category,
                                 std::vector<std::string> hand, std::vector<ScenarioUnit> units,
                                 int64_t playerFlow = 10) {
    ScenarioDefinition scenario = standardScenario(std::move(id), std::move(name), std::move(description),
                                                   std::move(category), GamePhase::mainPhase, std::move(units));
    scenario.playerHandCardIds = std::move(hand);
    // This overwrites the standard value on each call, so the parameter's default of 10, not the
    // one in standardScenario, decides the Flow of callers that leave it out.
    scenario.playerFlow = playerFlow;
    // Lower than the standard 10 and not a parameter; a scenario that needs a richer player 2 has
    // to raise it on the returned value.
    scenario.aiFlow = 5;
    return scenario;
}

// count copies of a card id.
std::vector<std::string> spellCopies(const std::string& cardId, std::size_t count) {
    // The copies are separate strings, so the result can be extended with other cards and moved
    // into a scenario. A count of 0 gives an empty hand.
    return std::vector<std::string>(count, cardId);
}

// Unlike the helper of the socket scenarios, this one takes the owner and the facing from the
// caller and derives neither from the card id. Slots count per owner: both players may have a card
// in slot 0.
ScenarioSocketCard spellSocket(Player owner, std::string cardId, int64_t slot, bool faceUp) {
    ScenarioSocketCard socket;
    socket.cardId = std::move(cardId);
    socket.owner = owner;
    socket.slotIndex = slot;
    socket.isFaceUp = faceUp;
    socket.isEnabled = true;
    return socket;
}

std::vector<ScenarioDefinition> buildWhiteSpellScenarios() {
    std::vector<ScenarioDefinition> family;
    // Four allies are wounded and unit_white_002 is left without an override to show the cap at
    // the maximum. Where the maximum allows it, 8, 5, 10 and 4 HP become 11, 8, 13 and 7. The two
    // enemies must still read 3 and 5. The King of Clubs belongs to player 1 here.
    family.push_back(
        spellScenario("spell_mass_heal_test", "Mass Heal: AOE Healing",
                      "Mass Heal — 4 Flow: heals every allied unit for 3 HP.\n"
                      "• Five of player 1's units stand wounded or whole, two wounded enemies beside them.\n"
                      "• Cast Mass Heal.\n"
                      "• Expect: each of player 1's units heals 3 HP (never above its maximum).\n"
                      "• Expect: no enemy unit heals.",
                      kWhiteSpells, spellCopies("spell_white_044", 2),
                      {withHp(p1Unit("hero_queen_hearts", 10, 6), 8), withHp(p1Unit("hero_jack_diamonds", 10, 8), 5),
                       withHp(p1Unit("hero_king_clubs", 11, 7), 10), withHp(p1Unit("unit_white_001", 12, 6), 4),
                       p1Unit("unit_white_002", 12, 8), withHp(p2Unit("unit_black_021", 8, 7), 3),
                       withHp(p2Unit("unit_black_022", 8, 6), 5)},
                      15));
    // One cast should take the Queen from 8 to 12 HP, if her maximum allows it. The default 10
    // Flow pays for both copies at 2 each, and the Jack gives the spell a second possible target.
    family.push_back(spellScenario("spell_holy_light_test", "Holy Light: Basic Healing",
                                   "Holy Light — 2 Flow: heals one allied unit for 4 HP.\n"
                                   "• The Queen of Hearts stands wounded at 8 HP.\n"
                                   "• Cast Holy Light on her.\n"
                                   "• Expect: she heals 4 HP.",
                                   kWhiteSpells, spellCopies("spell_white_041", 2),
                                   {withHp(p1Unit("hero_queen_hearts", 10, 7), 8), p1Unit("hero_jack_diamonds", 10, 6),
                                    p2Unit("unit_black_021", 8, 7)}));

    // 15 Flow pays for both copies at 5 each. The Queen at (10,7) has the King straight ahead at
    // (9,7) and another enemy diagonally at (9,6).
    ScenarioDefinition basic = spellScenario(
        "divine_intervention_basic", "Divine Intervention: Basic Immunity",
        "Divine Intervention — 5 Flow: one allied unit takes no damage of any kind until the end "
        "of the cycle; the caster draws 2 cards.\n"
        "• Cast it on the Queen of Hearts, next to the King of Clubs.\n"
        "• Expect: 2 cards are drawn.\n"
        "• Expect: every attack on the Queen deals 0 damage until the cycle ends.",
        kWhiteSpells, spellCopies("spell_white_045", 2),
        {p1Unit("hero_queen_hearts", 10, 7), p2Unit("hero_king_clubs", 9, 7), p2Unit("unit_black_021", 9, 6)}, 15);
    // Replaces the 5 Flow that spellScenario gives player 2; it must follow the call, which would
    // otherwise overwrite it.
    basic.aiFlow = 10;
    family.push_back(std::move(basic));

    // The starting hand holds a single copy, unlike the basic test, so it has no second one to
    // renew the immunity and hide its end.
    ScenarioDefinition expiration =
        spellScenario("divine_intervention_expiration", "Divine Intervention: Duration Test",
                      "Divine Intervention — 5 Flow: immunity until the end of the cycle.\n"
                      "• Cast it on the Queen of Hearts and play on past the end of the cycle.\n"
                      "• Expect: the immunity ends with the cycle and the Queen takes damage again.",
                      kWhiteSpells, spellCopies("spell_white_045", 1),
                      {p1Unit("hero_queen_hearts", 10, 7), p2Unit("hero_king_clubs", 9, 7)}, 15);
    expiration.aiFlow = 10;
    family.push_back(std::move(expiration));
    return family;
}

std::vector<ScenarioDefinition> buildBlackSpellScenarios() {
    std::vector<ScenarioDefinition> family;
    // The three targets show different outcomes of 4 damage: one at its normal hit points, one at
    // 4 that is brought exactly to 0 and one at 2 that takes more than it has. Ownership comes
    // from p2Unit and not from the card id, so white units serve as enemies.
    family.push_back(
        spellScenario("spell_dark_bolt_test", "Dark Bolt: Basic Damage",
                      "Dark Bolt — 2 Flow: 4 damage to one enemy unit.\n"
                      "• Three enemy units stand in front of the Queen of Hearts.\n"
                      "• Cast Dark Bolt on one of them.\n"
                      "• Expect: it takes 4 damage.",
                      kBlackSpells, spellCopies("spell_black_046", 2),
                      {p1Unit("hero_queen_hearts", 10, 7), p2Unit("unit_white_001", 8, 7),
                       withHp(p2Unit("unit_white_002", 8, 6), 4), withHp(p2Unit("unit_white_003", 8, 8), 2)}));
    // One copy per target, 6 Flow in all out of 15. The values surround the damage of 4: 4 - 4 is
    // exactly 0, 3 is exceeded by 1, and 5 - 4 leaves 1. Changing one of them loses a boundary
    // case.
    family.push_back(
        spellScenario("spell_dark_bolt_kill", "Dark Bolt: Kill Test",
                      "Dark Bolt — 2 Flow: 4 damage to one enemy unit.\n"
                      "• Three enemies stand at 4, 3 and 5 HP.\n"
                      "• Cast Dark Bolt on each of them.\n"
                      "• Expect: the 4 and 3 HP enemies die; the 5 HP one survives at 1.",
                      kBlackSpells, spellCopies("spell_black_046", 3),
                      {p1Unit("hero_queen_hearts", 10, 7), withHp(p2Unit("unit_white_001", 7, 7), 4),
                       withHp(p2Unit("unit_white_002", 7, 6), 3), withHp(p2Unit("unit_white_003", 7, 8), 5)},
                      15));
    // Player 1 and player 2 both have a unit_white_001, so the spell has to go by owner and not by
    // card. Among the enemies, 2 HP is exactly lethal and 1 HP is exceeded, while the other two
    // keep their normal hit points. Both copies cost 8 of the 15 Flow.
    family.push_back(spellScenario("spell_plague_storm_test", "Plague Storm: AOE Damage",
                                   "Plague Storm — 4 Flow: 2 damage to every enemy unit the caster can see.\n"
                                   "• Four enemy units stand ahead; player 1 has two units of its own.\n"
                                   "• Cast Plague Storm.\n"
                                   "• Expect: every enemy unit player 1 sees takes 2 damage (fog of war respected).\n"
                                   "• Expect: player 1's own units take none.",
                                   kBlackSpells, spellCopies("spell_black_048", 2),
                                   {p1Unit("hero_queen_hearts", 10, 7), p2Unit("unit_white_001", 8, 7),
                                    p2Unit("unit_white_002", 8, 6), withHp(p2Unit("unit_white_003", 8, 8), 2),
                                    withHp(p2Unit("unit_white_005", 7, 7), 1), p1Unit("unit_white_001", 11, 7)},
                                   15));

    // Two spells and four units make the six cards named in the text. The units are there to be
    // discarded, so a cast does not have to give up the second copy.
    std::vector<std::string> bargainHand = spellCopies("spell_black_050", 2);
    for (const char* card : {"unit_black_021", "unit_black_022", "unit_black_023", "unit_black_024"}) {
        bargainHand.emplace_back(card);
    }
    // The first cast gives 3 - 1 + 2 = 4 Flow and, with the spell and the discard gone, 6 - 2 = 4
    // cards. A second gives 5 Flow and 2 cards. The empty list adds no units, so just the
    // champions and castles placed by standardScenario are on the board.
    family.push_back(spellScenario("spell_soul_bargain_test", "Soul Bargain: Flow Gain",
                                   "Soul Bargain — 1 Flow and a discard of 1 card: gain 2 Flow.\n"
                                   "• Player 1 holds six cards and 3 Flow; only champions and castles stand.\n"
                                   "• Cast Soul Bargain and discard a card.\n"
                                   "• Expect: 4 Flow and four cards in the hand; further casts behave alike.",
                                   kBlackSpells, std::move(bargainHand), {}, 3));
    return family;
}

std::vector<ScenarioDefinition> buildNeutralSpellScenarios() {
    std::vector<ScenarioDefinition> family;

    ScenarioDefinition severance =
        spellScenario("spell_zerith_severance_test", "Zerith Severance: Destroy Socket",
                      "Zerith Severance — 3 Flow: destroys one card in either player's socket "
                      "zone.\n"
                      "• Player 2 has three socketed cards, player 1 one.\n"
                      "• Cast it and choose any of the four, player 1's own included.\n"
                      "• Expect: the card goes to the scrap pile and its slot is empty.",
                      kNeutralSpells, spellCopies("spell_neutral_zerith_severance", 2),
                      {p1Unit("hero_queen_hearts", 10, 7), p2Unit("unit_black_021", 8, 7)}, 15);
    // The facing follows the socket scenarios: the banner face up, the other two cards face down.
    // Slot 0 appears twice because it belongs to a different owner each time, and player 1's card
    // makes the caster's own zone a possible choice.
    severance.socketedCards = {spellSocket(Player::player2, "socket_white_067", 0, true),
                               spellSocket(Player::player2, "socket_white_063", 1, false),
                               spellSocket(Player::player2, "socket_white_051", 2, false),
                               spellSocket(Player::player1, "socket_white_063", 0, false)};
    family.push_back(std::move(severance));

    // Sockets are left unassigned while 15 Flow easily covers the cost of 3, so a missing target
    // and not missing Flow is what should block the spell.
    family.push_back(spellScenario("spell_zerith_severance_empty", "Zerith Severance: No Targets",
                                   "Zerith Severance — 3 Flow: destroys a socketed card.\n"
                                   "• No card is socketed on either side.\n"
                                   "• Expect: the spell shows as uncastable in the hand.",
                                   kNeutralSpells, spellCopies("spell_neutral_zerith_severance", 1),
                                   {p1Unit("hero_queen_hearts", 10, 7), p2Unit("unit_black_021", 8, 7)}, 15));
    // Player 1's unit at (7,7) is pushed well forward: it is two rows from the enemy at (5,8) and
    // three from the one at (4,6), while the Queen and the Jack are at least five rows from
    // either. The Jack stands at (12,8) because (11,8) is a wall cell. 15 Flow pays for both
    // copies at 5 each.
    family.push_back(
        spellScenario("spell_planar_swap_test", "Planar Swap: Position Swap",
                      "Planar Swap — 5 Flow: two units that are not champions, castles or "
                      "structures swap tiles.\n"
                      "• Swap an own unit with a visible enemy, or two own units.\n"
                      "• Expect: champions and castles are not offered; a hidden enemy cannot be chosen.\n"
                      "• Expect: the swapped units cannot attack this turn.",
                      kNeutralSpells, spellCopies("spell_neutral_planar_swap", 2),
                      {p1Unit("hero_queen_hearts", 10, 6), p1Unit("hero_jack_diamonds", 12, 8),
                       p2Unit("unit_black_021", 4, 6), p2Unit("unit_black_022", 5, 8), p1Unit("unit_white_001", 7, 7)},
                      15));
    // With no units listed, the board has just the excluded kinds of piece. Flow is 15 against a
    // cost of 5, so the spell can be refused for its targets alone.
    family.push_back(spellScenario("spell_planar_swap_no_targets", "Planar Swap: Not Enough Targets",
                                   "Planar Swap — 5 Flow: swaps two units.\n"
                                   "• Only the champions and castles stand on the board.\n"
                                   "• Expect: with fewer than two valid units the spell shows as uncastable.",
                                   kNeutralSpells, spellCopies("spell_neutral_planar_swap", 1), {}, 15));

    // The Jack starts at 3 HP so that even a small heal is visible, and 20 Flow pays for both
    // casts at 4 each. The two enemies provide the second kind of target.
    ScenarioDefinition karmic = spellScenario(
        "spell_karmic_balance_test", "Karmic Balance: Heal & Damage",
        "Karmic Balance — 4 Flow: compares the karma of the two scrap piles (white "
        "cards count plus their cost, black minus, neutral nothing); a positive balance heals the target by it, a "
        "negative one deals it as psychic damage.\n"
        "• Player 1's scrap holds two white spells, player 2's one black spell.\n"
        "• Cast it on the wounded Jack of Diamonds (3 HP), then on a visible enemy.\n"
        "• Expect: the balance heals; champions are not offered as targets.",
        kNeutralSpells, spellCopies("spell_neutral_karmic_balance", 2),
        {p1Unit("hero_queen_hearts", 10, 6), withHp(p1Unit("hero_jack_diamonds", 12, 8), 3),
         p2Unit("unit_black_021", 5, 6), p2Unit("unit_black_022", 6, 8)},
        20);
    // By the costs given in this document's spell texts, the white cards count 2 + 3 and the black
    // one 4, so the balance is 5 - 4 = +1 and the Jack goes from 3 to 4 HP. Changing a card in
    // either pile can turn the heal into damage.
    karmic.playerScrapCardIds = {"spell_white_041", "spell_white_043"};
    karmic.aiScrapCardIds = {"spell_black_048"};
    family.push_back(std::move(karmic));

    // 20 Flow covers both copies at 5 each, so the dialog can be run a second time without waiting
    // for more Flow.
    family.push_back(spellScenario(
        "spell_jokers_gambit_test", "Joker's Gambit: Poker Minigame",
        "Joker's Gambit — 5 Flow: both players reveal the top 5 cards of their decks "
        "as poker hands.\n"
        "• Cast it and watch both sides' cards appear one by one.\n"
        "• Expect: the hands' names and then the winner are shown.\n"
        "• If player 1 wins, pick three cards to keep and confirm; otherwise (or on a tie, both draw 1) the dialog "
        "closes by itself.\n"
        "• Expect: the hand sizes change and the decks are shuffled; the second copy casts the same way.",
        kNeutralSpells, spellCopies("spell_neutral_jokers_gambit", 2),
        {p1Unit("hero_queen_hearts", 10, 7), p2Unit("unit_black_021", 5, 7)}, 20));

    // The Queen at (10,7) and the Jack at (12,6) offer two separate places to build next to, and
    // the enemies at (6,7) and (7,6) stay clear of both. Two copies cost 4 of the 15 Flow.
    ScenarioDefinition barricade = spellScenario(
        "spell_stone_barricade_test", "Stone Barricade: Structure Placement",
        "Stone Barricade — 2 Flow: a 0 ATK, 6 HP structure token with +2 slash, "
        "stab and crush defence.\n"
        "• Cast it on turn 3.\n"
        "• Expect: it can go only on a visible empty tile next to one of player 1's units or in player 1's "
        "deployment zone.",
        kNeutralSpells, spellCopies("spell_neutral_stone_barricade", 2),
        {p1Unit("hero_queen_hearts", 10, 7), p1Unit("hero_jack_diamonds", 12, 6), p2Unit("unit_black_021", 6, 7),
         p2Unit("unit_black_022", 7, 6)},
        15);
    // The turn the text asks for; standardScenario would start the battle on turn 1.
    barricade.startTurnNumber = 3;
    family.push_back(std::move(barricade));

    // After the first cast player 1 has 2 Flow, enough for another, but 6 - 4 = 2 Gold, which is
    // short of 4. The second copy is therefore blocked by Gold alone.
    ScenarioDefinition titheBasic =
        spellScenario("spell_sacred_tithe_basic", "Sacred Tithe: Pay 4 Gold, Gain 2 Flow",
                      "Sacred Tithe — 1 Flow and 4 Gold: gain 2 Flow.\n"
                      "• Player 1 has 1 Flow and 6 Gold.\n"
                      "• Cast it once.\n"
                      "• Expect: Flow 1 to 0 and then 2, Gold 6 to 2.\n"
                      "• Expect: the second copy is then uncastable for lack of Gold.",
                      kWhiteSpells, spellCopies("spell_white_sacred_tithe", 2),
                      {p1Unit("hero_queen_hearts", 10, 7), p2Unit("unit_black_021", 8, 7)}, 1);
    titheBasic.playerGold = 6;
    family.push_back(std::move(titheBasic));

    // 3 Gold is one short of the price, while 5 Flow is more than the 1 needed. That isolates the
    // Gold check, and the message about Gold is the one to expect.
    ScenarioDefinition titheShort = spellScenario(
        "spell_sacred_tithe_insufficient_gold", "Sacred Tithe: Insufficient Gold",
        "Sacred Tithe — 1 Flow and 4 Gold: gain 2 Flow.\n"
        "• Player 1 has 5 Flow but only 3 Gold.\n"
        "• Expect: the card shows as disabled in the hand; its popup's cast button is greyed out with \"Not enough "
        "Gold\".",
        kWhiteSpells, spellCopies("spell_white_sacred_tithe", 1), {p1Unit("hero_queen_hearts", 10, 7)}, 5);
    titheShort.playerGold = 3;
    family.push_back(std::move(titheShort));

    // Three copies and one unit card: the unit remains in the hand after the three casts, so the
    // hand does not run empty.
    std::vector<std::string> titheChainHand = spellCopies("spell_white_sacred_tithe", 3);
    titheChainHand.emplace_back("unit_white_001");
    ScenarioDefinition titheChain =
        spellScenario("spell_sacred_tithe_chain_cast", "Sacred Tithe: Multi-Cast Flow Snowball",
                      "Sacred Tithe — 1 Flow and 4 Gold: gain 2 Flow.\n"
                      "• Player 1 has 3 Flow and 12 Gold.\n"
                      "• Cast all three copies in one turn.\n"
                      "• Expect: Gold 12 → 8 → 4 → 0 and Flow 3 → 4 → 5 → 6.\n"
                      "• Expect: a fourth attempt is blocked at 0 Gold.",
                      kWhiteSpells, std::move(titheChainHand),
                      {p1Unit("hero_queen_hearts", 10, 7), p2Unit("unit_black_021", 8, 7)}, 3);
    // Exactly three payments of 4. Each cast also nets 1 Flow, so Flow grows while Gold runs out
    // and Gold sets the limit.
    titheChain.playerGold = 12;
    family.push_back(std::move(titheChain));

    // Casting removes one of the two cards and draws two, hence 2 - 1 + 2 = 3. Flow is still 4
    // afterwards, so the 2 Gold left over are what blocks the second copy.
    ScenarioDefinition pactBasic = spellScenario(
        "spell_mercantile_pact_basic", "Mercantile Pact: Pay 8 Gold, Draw 2",
        "Mercantile Pact — 1 Flow and 8 Gold: draw 2 cards.\n"
        "• Player 1 has 5 Flow and 10 Gold.\n"
        "• Cast it once.\n"
        "• Expect: the hand goes from 2 to 3 cards, the deck loses 2, the Gold drops to 2 and the draw is "
        "announced.\n"
        "• Expect: the second copy is then uncastable for lack of Gold.",
        kNeutralSpells, spellCopies("spell_neutral_mercantile_pact", 2),
        {p1Unit("hero_queen_hearts", 10, 7), p2Unit("unit_black_021", 8, 7)}, 5);
    pactBasic.playerGold = 10;
    family.push_back(std::move(pactBasic));

    // The boundary just below the price: 7 Gold against 8. Flow is left at 5 against a cost of 1
    // so that it cannot be the reason for the refusal.
    ScenarioDefinition pactShort = spellScenario(
        "spell_mercantile_pact_insufficient_gold", "Mercantile Pact: Insufficient Gold",
        "Mercantile Pact — 1 Flow and 8 Gold: draw 2 cards.\n"
        "• Player 1 has only 7 Gold.\n"
        "• Expect: the card is uncastable, and an attempt leaves hand and Gold unchanged.",
        kNeutralSpells, spellCopies("spell_neutral_mercantile_pact", 1), {p1Unit("hero_queen_hearts", 10, 7)}, 5);
    pactShort.playerGold = 7;
    family.push_back(std::move(pactShort));

    // The two units bring the starting hand to five. Three casts remove 3 cards and draw 6, which
    // gives the 8 in the text; adding or removing a card here changes that number too.
    std::vector<std::string> pactChainHand = spellCopies("spell_neutral_mercantile_pact", 3);
    pactChainHand.emplace_back("unit_white_001");
    pactChainHand.emplace_back("unit_white_002");
    ScenarioDefinition pactChain = spellScenario(
        "spell_mercantile_pact_chain_cast", "Mercantile Pact: Multi-Cast Gold Drain",
        "Mercantile Pact — 1 Flow and 8 Gold: draw 2 cards.\n"
        "• Player 1 has 5 Flow and 25 Gold.\n"
        "• Cast all three copies.\n"
        "• Expect: Gold 25 → 17 → 9 → 1, Flow 5 → 4 → 3 → 2, the hand from 5 to 8 cards and the deck down by 6.\n"
        "• Expect: a fourth cast is impossible with 1 Gold left.",
        kNeutralSpells, std::move(pactChainHand), {p1Unit("hero_queen_hearts", 10, 7), p2Unit("unit_black_021", 8, 7)},
        5);
    // 25 is three payments of 8 plus 1. The remainder shows that a little Gold left over does not
    // permit another cast, even with 2 Flow still available.
    pactChain.playerGold = 25;
    family.push_back(std::move(pactChain));

    // Built from standardScenario because spellScenario would start in the main phase; player 2
    // thus keeps the standard 10 Flow and the hand is left unset. The totem at (7,7) is ringed by
    // rows 6 to 8 and columns 6 to 8 without the centre, which makes 3 x 3 - 1 = 8 targets. A gap
    // in the ring would break the expected count of log entries.
    ScenarioDefinition totem = standardScenario(
        "spell_fire_totem_full_nova", "Fire Totem: Full 8-Target Nova",
        "Fire Totem — a token that novas by itself in the battle phase: 1 fire damage to every "
        "enemy unit on the eight tiles around it.\n"
        "• Eight enemies surround player 1's totem.\n"
        "• Let the battle phase run.\n"
        "• Expect: each of the eight takes 1 fire damage, shown on all eight tiles even where a unit dies.\n"
        "• Expect: the damage log holds eight separate fire-damage entries.",
        kNeutralSpells, GamePhase::battlePhase,
        {p1Unit("token_fire_totem", 7, 7), p2Unit("unit_black_021", 6, 6), p2Unit("unit_black_022", 7, 6),
         p2Unit("unit_black_023", 8, 6), p2Unit("unit_black_024", 6, 7), p2Unit("unit_black_025", 8, 7),
         p2Unit("unit_black_027", 6, 8), p2Unit("unit_black_028", 7, 8), p2Unit("unit_black_033", 8, 8)});
    // Set after the call, since the standard layout starts on turn 1.
    totem.startTurnNumber = 2;
    family.push_back(std::move(totem));
    return family;
}

std::vector<ScenarioDefinition> buildShieldScenarios() {
    std::vector<ScenarioDefinition> family;
    // The King at (9,7) stands next to the Queen at (10,7), so her changed values can be compared
    // against a real opponent. 15 Flow covers both copies at 3 each.
    family.push_back(
        spellScenario("shield_protection_blessing", "Shield: Protection Blessing",
                      "Protection Blessing — 3 Flow: a permanent universal shield of 4 and, while it lasts, +1 "
                      "ATK and +1 DEF.\n"
                      "• Cast it on the Queen of Hearts.\n"
                      "• Expect: a shield of 4 and +1 ATK, +1 DEF.",
                      "Shield System", spellCopies("spell_white_043", 2),
                      {p1Unit("hero_queen_hearts", 10, 7), p2Unit("hero_king_clubs", 9, 7)}, 15));

    // spellScenario cannot be used, as it fixes the main phase; this entry therefore keeps the
    // standard 10 Flow on both sides.
    ScenarioDefinition removal = standardScenario(
        "shield_bonus_removal", "Shield: Bonus Removal on Depletion",
        "Protection Blessing — a shield of 4 with +1 ATK and +1 DEF while it lasts.\n"
        "• Battle phase: the King of Clubs faces the shielded Queen.\n"
        "• Use the shield up.\n"
        "• Expect: the bonuses go with the shield.",
        "Shield System", GamePhase::battlePhase, {p1Unit("hero_queen_hearts", 10, 7), p2Unit("hero_king_clubs", 9, 7)});
    // standardScenario has no hand parameter, so the card is added here.
    removal.playerHandCardIds = spellCopies("spell_white_043", 1);
    family.push_back(std::move(removal));

    // Two casts are needed to stack, and the third copy leaves room for one more. All three cost 9
    // of the 20 Flow, so Flow does not limit the number of shields.
    family.push_back(spellScenario("shield_stacking_bonuses", "Shield: Stacking Multiple Shields",
                                   "Protection Blessing — a shield of 4 with +1 ATK and +1 DEF.\n"
                                   "• Cast it twice on the Queen of Hearts.\n"
                                   "• Expect: she holds two shields at once.",
                                   "Shield System", spellCopies("spell_white_043", 3),
                                   {p1Unit("hero_queen_hearts", 10, 7), p2Unit("unit_black_021", 9, 7)}, 20));
    return family;
}

} // namespace

// The list is built inside the initialiser of a local static, so no work is done at program start
// and repeated calls return the same object. References and pointers to its entries stay valid,
// since the const vector cannot grow or be reordered. The accessors that follow use the same
// pattern.
const std::vector<ScenarioDefinition>& whiteSpellScenarios() {
    static const std::vector<ScenarioDefinition> family = buildWhiteSpellScenarios();
    return family;
}

const std::vector<ScenarioDefinition>& blackSpellScenarios() {
    static const std::vector<ScenarioDefinition> family = buildBlackSpellScenarios();
    return family;
}

const std::vector<ScenarioDefinition>& neutralSpellScenarios() {
    static const std::vector<ScenarioDefinition> family = buildNeutralSpellScenarios();
    return family;
}

const std::vector<ScenarioDefinition>& shieldScenarios() {
    static const std::vector<ScenarioDefinition> family = buildShieldScenarios();
    return family;
}

} // namespace zd
