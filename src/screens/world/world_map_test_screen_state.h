#pragma once

// The one hub of the walkable world map: the current zone, the player, the people, the open
// dialogue, the campaign's progress and catalogs, and which overlays are open. Every group of the
// map's operations works on this object; each group lives in a file of its own (the zones in
// world_map_zones.cpp, the people in world_map_interaction.cpp and world_map_npc_sched.cpp, the
// story events in world_map_story.cpp, the start, the frame step and the taps in
// world_map_frame.cpp). It holds no widget: the screen that shows the map owns
// it, answers its requests through WorldMapHost, redraws on changed() and drives the frame.

#include "game/story/ai_deck.h"
#include "game/story/alchemy_recipe.h"
#include "game/story/card_collection.h"
#include "game/story/duel_progress.h"
#include "game/story/insertion_ordered.h"
#include "game/story/player_vitals.h"
#include "game/story/story_beat.h"
#include "game/unified/game_mode_config.h"
#include "models/card_model.h"
#include "platform/async.h"
#include "platform/random.h"
#include "platform/timer_source.h"
#include "screens/world/world_alchemy.h"
#include "screens/world/world_conditions.h"
#include "screens/world/world_confidant_records.h"
#include "screens/world/world_duel.h"
#include "screens/world/world_gain_records.h"
#include "screens/world/world_map_models.h"
#include "screens/world/world_map_save.h"
#include "screens/world/world_map_zones.h"
#include "screens/world/world_shop.h"
#include "screens/world/world_state.h"

#include <QCoroTask>
#include <QObject>
#include <QPointF>
#include <QSizeF>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace zd {

class WorldMapHost;

// The player's movement state; one per map, never replaced.
struct Scene {
    // World units; (0, 0) until a zone puts the player at its spawn point.
    QPointF position{0, 0};
    // A unit vector; (0, 1) faces the viewer.
    QPointF facing{0, 1};
    // The tap path still to walk, the next point first.
    std::vector<QPointF> path;
    // The end of the tap path, while one is walked.
    std::optional<QPointF> pathTarget;
    // Seconds of the frame clock at the latest frame; picks sprite frames.
    double clock = 0;
};

// One mote of the ambient dust, in view pixels.
struct Dust {
    QPointF position;
    // Pixels per second.
    QPointF velocity;
    double radius = 0;
};

// One side of a world duel as definitions of the card pool; a card the pool lacks is left out.
struct ResolvedDeck {
    CardModelPtr champion;
    CardModelPtr castle;
    CardModelPtr relic;
    // One entry per copy.
    std::vector<CardModelPtr> cards;
};

class WorldMapTestScreenState : public QObject {
    Q_OBJECT
public:
    // The zone list when discovery finds none.
    static constexpr const char* kDefaultZonePath = "assets/world_maps/earth.json";
    static constexpr const char* kZoneFolder = "assets/world_maps/";
    static constexpr const char* kNpcFolder = "assets/npcs/";
    // The people of the built-in zone name it so.
    static constexpr const char* kFallbackZoneId = "test_grove";
    // The order of a zone file without a readable "order".
    static constexpr double kUnorderedZone = 999;
    static constexpr const char* kDoorClosedMessage = "The door won't open.";
    static constexpr const char* kUnreadableSaveMessage = "The saved world could not be read; a new one begins.";
    // How long a floating message stays.
    static constexpr int kToastMs = 1400;
    static constexpr int kDustCount = 60;
    // The gain toasts shown at once; a newer one pushes the oldest out.
    static constexpr size_t kMaxAcquisitions = 4;
    // The largest maximum mana an effect can set.
    static constexpr int64_t kMaxManaLimit = 9999;
    // The longest single move of a person through the walkability test: a longer step (a stalled
    // frame) is made as equal steps of at most this, so it cannot pass through a thin wall.
    static constexpr double kNpcMaxStep = 10;

    // host must outlive the state; the save timer comes from timers.
    explicit WorldMapTestScreenState(WorldMapHost& host, TimerSource& timers = TimerSource::real());
    ~WorldMapTestScreenState() override;
    WorldMapTestScreenState(const WorldMapTestScreenState&) = delete;
    WorldMapTestScreenState& operator=(const WorldMapTestScreenState&) = delete;

    // ---- The map's fields. The saved six (world, collection, materials, recipes, wallet and
    // active deck) are one WorldProgress, which the save runtime snapshots and replaces; the
    // named fields are views into it.
    WorldProgress _progress{WorldState(), CardCollection::fresh(), {}, {}, {}, std::nullopt};
    WorldSaveRuntime _saveRuntime;

    // The frame clock's elapsed time at the previous frame.
    std::chrono::microseconds _lastTick{0};
    // The movement keys held down (Qt key codes).
    std::set<int> _heldKeys;
    // Raised by one at the end of every frame step; the view repaints on it.
    int64_t _tick = 0;
    // The zone files in visiting order.
    std::vector<std::string> _zoneIds;
    // Index of the current zone in _zoneIds (taken modulo its length).
    int64_t _zoneIndex = 0;
    // None until the first zone is loaded.
    ZonePtr _zone;
    // The people of the current zone, in the order their files are listed.
    std::vector<std::shared_ptr<Npc>> _npcs;
    Scene _scene;
    std::vector<Dust> _dust;
    // The map view's size, written by every layout.
    QSizeF _viewSize{1280, 720};
    bool _showCollision = false;
    // The open dialogue; empty when none.
    StoryBeatList _beats;
    int64_t _beatIndex = 0;
    // What the player walks to after a tap.
    std::shared_ptr<const Interactive> _pendingTarget;
    // What the player faces within reach (the prompt).
    std::shared_ptr<const Interactive> _nearby;
    // The person whose dialogue is open.
    std::shared_ptr<Npc> _talkingNpc;
    WorldState& _world = _progress.world;
    ItemCatalog _itemCatalog;
    CardCollection& _collection = _progress.cards;
    // Every card of the card database.
    std::vector<CardModelPtr> _cardPool;
    std::optional<std::string>& _activeDeck = _progress.activeDeck;
    bool _showInventory = false;
    bool _showCards = false;
    bool _showAlchemy = false;
    bool _showMenu = false;
    bool _showSettings = false;
    bool _showConfidants = false;
    std::vector<Confidant> _confidants;
    // The card shown in the card preview, or none.
    CardModelPtr _previewCard;
    // The open shop's offers; set means the shop is open.
    std::optional<std::vector<ShopEntry>> _shop;
    // The shop to open when the current dialogue closes.
    std::optional<std::vector<ShopEntry>> _pendingShop;
    // Material id to count.
    InsertionOrderedMap<int64_t>& _materials = _progress.materials;
    // Currency id to amount.
    InsertionOrderedMap<double>& _wallet = _progress.wallet;
    InsertionOrderedMap<AlchemyRecipe> _recipeCatalog;
    // The learnt recipe ids, in learning order.
    InsertionOrderedSet& _recipes = _progress.recipes;
    DuelProgress _duelProgress;
    PlayerVitals _vitals;
    InsertionOrderedMap<AiDeck> _aiDecks;
    ObjectCatalog _objectCatalog;
    std::vector<StoryEvent> _storyEvents;
    // The result card after a duel, or none.
    std::optional<DuelResult> _duelResult;
    StoryBeatList _duelResumeBeats;
    std::shared_ptr<Npc> _duelResumeNpc;
    StoryBeatList _soulResumeBeats;
    std::shared_ptr<Npc> _soulResumeNpc;
    // The gain toasts shown, oldest first.
    std::vector<Acquisition> _acquisitions;
    // The id of the next Acquisition.
    int64_t _acquisitionSeq = 0;

    // Completed once _loadWorldState has stored the object catalog: a zone's object placements
    // resolve against it, so the first zone is parsed only after this.
    Completer<void> _objectCatalogStored;

    // ---- Hooks. Each has a working default; tests replace them.
    // Reads an asset's text (none when it cannot be read); the zones and the people come
    // through it.
    std::function<QCoro::Task<std::optional<std::string>>(std::string assetPath)> readAsset;
    // Plays a sound spot without waiting for it.
    std::function<void(const std::string& spot)> playSpot;

    // ---- The hub's own operations.
    // Tells the screen to redraw when it is still shown, then always asks for the debounced save.
    // Every operation that changes what is shown or saved ends with it.
    void _rebuild();
    // The beat at _beatIndex of the open dialogue, or none.
    StoryBeatPtr _currentBeat() const;
    // Puts the player at the zone's spawn with no path, no target, nothing nearby, no dialogue
    // and no talking person (_beatIndex is left: every dialogue that opens sets it).
    void _resetPlayer(const Zone& zone);
    // The 60 motes of the ambient dust, laid out the same way every time.
    void _seedDust();
    // Runs fn once after the current frame step: the screen drains the queue at the end of each
    // step, so fn never runs inside the step (or the dialogue step) that queued it.
    void _afterFrame(std::function<void()> fn);
    // Runs what was queued before this call; what those callbacks queue waits for the next frame.
    void _drainAfterFrame();
    // Whether callbacks wait for the next frame.
    bool _hasAfterFrame() const { return !m_afterFrame.empty(); }

    // ---- Saving (the save runtime's, run on this map's progress).
    bool _persist() const { return _saveRuntime.persist(); }
    void _scheduleSave() { _saveRuntime.scheduleSave(); }
    void _saveNow() { _saveRuntime.saveNow(); }
    QCoro::Task<void> _setPersist(bool on) { return _saveRuntime.setPersist(on); }
    WorldSaveData _collectSave() const { return _saveRuntime.collectSave(); }
    void _hydrate(const WorldSaveData& data) { _saveRuntime.hydrate(data); }

    // ---- Zones (world_map_zones.cpp). None raises to its caller.
    // The zone files of the manifest in play order: interiors left out, by "order" (999 when
    // absent, not a number or the file unreadable), then by path; [kDefaultZonePath] when none
    // is left.
    QCoro::Task<std::vector<std::string>> _discoverZones();
    // The zone at index (modulo the list, never negative), parsed against _objectCatalog; the
    // built-in zone for an empty list or any failure.
    QCoro::Task<ZonePtr> _loadZoneAt(int64_t index);
    // Takes the player into the zone of that id (a plain file name): the index follows when the
    // zone is listed; the player stands at its spawn, the dust and people are new, "menu_open"
    // plays. A zone that cannot be read changes nothing and shows "The door won't open.".
    QCoro::Task<void> _warpTo(std::string zoneId);
    // The catalogs, the card pool, the save switch and save, duel progress and vitals, read when
    // the map opens; stored only while the map is shown, the object catalog at once.
    QCoro::Task<void> _loadWorldState();
    // Wipes the story decks and the save, resets duel progress and vitals (saved), and starts a
    // fresh world where the player stands.
    QCoro::Task<void> _resetDemo();
    // Deletes every story deck; one deletion failing does not stop the others.
    QCoro::Task<void> _wipeStoryDecks();

    // ---- People (world_map_interaction.cpp, world_map_npc_sched.cpp).
    // Replaces _npcs with the people of the current zone, then places them by their schedules,
    // rebuilds and checks the story events after the frame. A load that a newer one has
    // overtaken, or whose zone is no longer shown, changes nothing.
    QCoro::Task<void> _loadNpcs();
    // The id of the zone shown, as the people's files name it: a warp's id after a warp, the
    // listed file's name, or "test_grove" for the built-in zone.
    std::string _currentZoneId() const;
    // One frame of walking for every person who is not talking, not "static" and has a path.
    void _tickNpcs(const Zone& zone, double dt);
    // The next waypoint by the path mode: "pingpong", "once", else a loop.
    void _advanceNpcWaypoint(Npc& npc);
    // Puts everyone with a schedule entry for the current time of day there, at waypoint 0.
    void _applyNpcSchedules();

    // ---- Dialogue (world_map_interaction.cpp): the beat machine and the effects of its beats.
    // The world vars with the vitals laid over them as "mana", "maxMana", "hp" and "maxHp"; a
    // view into this state, valid while it lives and its vars are not replaced.
    ConditionVars conditionVars() const;
    // The calendar day of the current cycle; 0 without a zone.
    int64_t currentDay() const;
    // The condition against the world flags, conditionVars and currentDay.
    bool _condOk(const std::optional<std::string>& condition) const;
    // Moves forward to the first beat whose condition holds, or closes the dialogue.
    void _settleBeat();
    // To the first beat with that id, then settles; none, "end" or an unknown label closes.
    void _goto(const std::optional<std::string>& label);
    // The player dismissed the current line: its effects, then its next beat.
    void _advanceBeat();
    // The player picked option index (of the beat's full list): only the option's effects.
    void _pickChoice(int64_t index);
    // Empties the dialogue, releases the person, opens a shop waiting for the end and checks the
    // story events after the frame.
    void _closeDialogue();
    // The flag ("!" removes it), then the one variable effect the text reads as.
    void _applyBeatEffects(const std::optional<std::string>& setFlag, const std::optional<std::string>& setVar);

    // ---- Notifications, lists and hand-overs (world_map_interaction.cpp).
    // Adds a gain toast (the oldest beyond four goes), plays its sound and rebuilds.
    void _notifyGain(int64_t amount, std::string name, CardModelPtr card = nullptr,
                     std::optional<std::string> icon = std::nullopt, std::optional<std::string> label = std::nullopt,
                     bool showQty = true);
    // The floating message, while shown.
    void _toast(const std::string& text);
    // The owned cards with a definition, by cost and then name.
    std::vector<CollectedCard> _collectedCards() const;
    // One row per item carried, in the inventory's order.
    std::vector<InvItem> _inventoryItems() const;
    // The first definition of the pool with that id, or none.
    CardModelPtr _cardDef(const std::string& id) const;
    // Drop, examine or any other use of one item, with its message.
    void _onItemAction(const InvItem& item, const ItemAction& action);
    // The menu closes, the equipment page is shown until it goes, then the world is saved.
    QCoro::Task<void> _openEquipment();
    // The menu and the card panel close, the story deck builder is shown until it goes, then the
    // active deck is read again.
    QCoro::Task<void> _openDeckBuilder();
    // The amount with the zone's currency decimals (none below 1).
    static std::string _moneyAmount(const Zone& zone, double amount);
    // The currency symbol and the wallet's amount; none without a zone.
    std::optional<std::string> _moneyDisplay() const;
    // The weekday and date of the current day, joined by " · "; none without a zone.
    std::optional<std::string> _dateDisplay() const;
    // The palette's name for the current cycle, or "Cycle " and its number.
    std::string _timeOfDay() const;

    // ---- The start, the frame step, taps and zone cycling (world_map_frame.cpp).
    // Walking speed of the player, world units per second.
    static constexpr double kWalkSpeed = 230;
    // The longest single key move through the walkability test: a longer one (a stalled frame) is
    // made as equal steps of at most this, so it cannot pass through a thin wall.
    static constexpr double kPlayerMaxStep = 10;
    // How far beyond a thing's reach the player still faces it, or has arrived at it.
    static constexpr double kFacingSlack = 64;
    // How far beyond a thing's reach a tap still picks it.
    static constexpr double kTapSlack = 36;
    // How far beyond a thing's reach the player stops when it walks to a tapped thing.
    static constexpr double kApproachSlack = 24;
    // The least dot product of facing and the direction to a thing for the player to face it.
    static constexpr double kFacingDot = 0.25;

    // Whether a soul attack's layer lies over the map (its keys steer the soul, not the player);
    // the screen answers it, none counts as no.
    std::function<bool()> soulOverlayActive;

    // The zones, the first one once the object catalog is stored and, while shown, the player at
    // its spawn with new dust; then its people are loaded. The frames start after this.
    QCoro::Task<void> _load();
    // Whether the map is free: no dialogue, none of the six switches on, no card preview, no duel
    // result and no shop.
    bool _mapFree() const;
    bool _soulOverlayShown() const { return soulOverlayActive && soulOverlayActive(); }
    // One frame at elapsed time since the frames started: the walk by held keys or along the tap
    // path, the people, the faced thing and the dust; then _tick rises. Never rebuilds, except
    // through _updateNearby when the faced thing changes.
    void _onTick(std::chrono::microseconds elapsed);
    // Walks position along the tap path for budget world units, facing where it goes, dropping
    // each way point reached. False when the walk is wedged with no free step: the path is then
    // emptied.
    // How a tap walk has come on towards its next way point: a walk that goes kMostStaleWalk units
    // without coming a unit nearer it (turning back and forth at a corner) is wedged too.
    struct TapWalkProgress {
        std::optional<QPointF> target;
        double nearest = 0;
        double staleWalk = 0;
    };
    static constexpr double kMostStaleWalk = 300;
    static bool _walkAlong(const Zone& zone, QPointF& position, QPointF& facing, std::vector<QPointF>& path,
                           double budget, TapWalkProgress& progress);
    // Walks the tap path for dt seconds and uses the pending thing on arrival.
    void _followPath(const Zone& zone, double dt);
    TapWalkProgress _walkProgress;
    // The least share of a tap walk's step that a move must cover not to count as blocked.
    static constexpr double kLeastSlideShare = 0.1;
    // One step of a tap walk: slid along what is hit, or turned aside round a small obstacle
    // right ahead; pos itself when no step covers kLeastSlideShare of the step.
    static QPointF _stepAround(const CollisionModel& model, QSizeF worldSize, QPointF pos, QPointF step);
    // Stores the faced thing, rebuilding when it changed.
    void _updateNearby(const Zone& zone);
    // The nearest usable thing the player faces within reach; objects before people on ties.
    std::shared_ptr<const Interactive> _facingInteractable(const Zone& zone) const;
    // The thing a tap at the world point means: the nearest within its reach + kTapSlack.
    std::shared_ptr<const Interactive> _interactableAt(const Zone& zone, QPointF point) const;
    // The usable thing whose figure, as drawn by that camera, covers the view point: the nearest
    // of those that do, or none.
    std::shared_ptr<const Interactive> _figureAt(const Zone& zone, const GroundCam& cam, QPointF screen) const;
    // A person's figure as the painter draws it, in world units at the focus.
    static constexpr double kPersonFigureWidth = 38;
    static constexpr double kPersonFigureHeight = 90;
    // What can be used now: the present objects, then the people shown.
    std::vector<std::shared_ptr<const Interactive>> _targets(const Zone& zone) const;
    // A tap on the map view at that view point: a walk to the point, or to the thing tapped.
    void _onTapWorld(QPointF localPosition);
    // Uses a person or an object: its dialogue, or a shop that has none.
    void _interact(const std::shared_ptr<const Interactive>& target);
    // Uses the faced thing, if any.
    void _tryInteract();
    // Forgets the pending thing, letting a person who waited for the player walk on.
    void _clearPending();
    // The next or previous listed zone, when there are two or more.
    QCoro::Task<void> _cycleZone(int64_t delta);
    // Arrow keys and W, A, S, D.
    static bool _isMoveKey(int key);
    bool _held(int key) const { return _heldKeys.contains(key); }
    // Moves by delta in equal pieces of at most maxStep, each slid along the walls.
    static QPointF _slideBounded(const Zone& zone, QPointF pos, QPointF delta, double maxStep);

    // ---- Alchemy (world_map_alchemy.cpp).
    // The learnt recipes in learning order (ids without a recipe left out), with their products'
    // names and icons.
    std::vector<RecipeView> _knownRecipes() const;
    // Breaks one copy of the card down into its materials once the player confirms. Relics
    // refuse; a card not owned does nothing.
    QCoro::Task<void> _disenchant(CardModelPtr card);
    // Spends the recipe's cost and hands out its product; a cost not covered, or a product that
    // cannot be crafted, changes nothing and says so.
    void _craft(const AlchemyRecipe& recipe);
    // An item that teaches an alchemy recipe was handed out: the recipe is learnt once.
    void _learnRecipe(const ItemDef& item);

    // ---- Story events (world_map_story.cpp).
    // Every file under "assets/story_events/" that reads, sorted by id in plain text order.
    QCoro::Task<std::vector<StoryEvent>> _loadStoryEvents();
    // Starts the first due story event, while shown and with no conversation and no shop: a once
    // event that has not fired, or any other, whose condition holds against the world flags, the
    // world vars alone and the day. The check that follows an event's own conversation skips that
    // event, so an event that repeats cannot hold the player in it.
    void _checkStoryEvents();

    // ---- The shop (world_map_shop.cpp).
    // Opens the shop with those offers, with "menu_open".
    void _openShop(const std::vector<ShopEntry>& shop);
    // The open shop's entries with their names, icons and cards, in order.
    std::vector<ShopOffer> _shopOffers() const;
    // Pays the entry's price from the zone's currency and hands out one card or item; too little
    // money says so and changes nothing, no zone does nothing. The shop stays open.
    void _buyShopEntry(const ShopEntry& entry);

    // ---- Duels (world_map_duel.cpp).
    static constexpr const char* kNoActiveDeckMessage = "You need a deck: build one in Cards & Decks";
    static constexpr const char* kEmptyDeckMessage = "Your active deck has no cards.";
    // The personality of an opponent deck that names none.
    static constexpr const char* kDefaultDuelPersonality = "arcana_07_the_chariot";
    // The player's champion in every world duel.
    static constexpr const char* kDuelChampionId = "token_fool";
    // The source of a duel's loot: fresh randomness in play; tests fix its seed.
    SeededRandom _random = SeededRandom::unseeded();
    // A beat asked for a duel against that computer deck: the open dialogue and its person are
    // kept for the resume and the duel starts after the frame. While one is scheduled, being set
    // up, on its page or showing its result, a further one is ignored.
    void _scheduleDuel(const std::string& deckId);
    // One duel from its configuration to its booked result (or the game over).
    QCoro::Task<void> _startDuel(std::string deckId);
    // The match against that deck with the active story deck, the world's champion, its loadout
    // and the vitals; none, with a message, when the player has no playable deck.
    QCoro::Task<std::optional<GameModeConfig>> _buildDuelConfig(AiDeck deck);
    // The definitions of the pool for a deck's ids: each counted card as many times as counted,
    // in order; unknown ids are left out, and the relic only for a text that is not empty.
    ResolvedDeck _resolveDeck(const std::optional<std::string>& castleId, const std::optional<std::string>& championId,
                              const std::vector<std::pair<std::string, int64_t>>& counts,
                              const std::optional<std::string>& relicId) const;
    // duelLevel x 50 x bonusExpModifier, rounded half away from zero; saturates at the integer
    // range.
    static int64_t _duelExp(const AiDeck& deck);
    // Rolls the deck's rewards and hands them out: money, then items, then cards, each a line of
    // the result; nothing without rewards.
    std::vector<DuelLoot> _grantLoot(const AiDeck& deck);
    // The result card's Continue: the card goes, and the kept dialogue resumes at "duel_win" or
    // "duel_loss".
    void _afterDuelResult();
    // Whether a duel is scheduled, being set up, on its page or showing its result.
    bool _duelBusy() const { return m_duelBusy; }

    // ---- Soul attacks and the game over (world_map_soul.cpp).
    // A beat asked for that soul attack: the open dialogue and its person are kept for the
    // resume and the attack starts after the frame. While one is scheduled, running or in its
    // game over a further one is ignored (one layer at a time; the first dialogue is kept).
    void _scheduleSoulAttack(const std::string& soulAttackId);
    // Plays the attack over the map, stores its hit points and graze reward, then resumes the
    // kept dialogue (after the game over when the soul died).
    QCoro::Task<void> _startSoulAttack(std::string soulAttackId);
    // Reopens the kept dialogue at "soul_win" or "soul_loss"; without one only rebuilds.
    void _resumeSoulBeats(bool won);
    // The game-over notice, then the player back at the zone's spawn with full vitals and a
    // tenth of the zone's currency gone.
    QCoro::Task<void> _runGameOver();
    // Whether a soul attack is scheduled, running or in its game over.
    bool _soulAttackBusy() const { return m_soulAttackBusy; }

    // The world var "cycle" truncated to an integer; 1 when it is missing or not a number.
    int64_t _currentCycle() const;

signals:
    // The map's shown state changed: the screen rebuilds.
    void changed();

private:
    // Reopens the dialogue kept for the duel at that label, with its person talking again; nothing
    // without one. The caller rebuilds.
    void resumeDuelBeats(const std::string& label);
    // Remembers which id a loaded zone goes by, for _currentZoneId.
    void rememberZoneId(const ZonePtr& zone, std::string id);

    WorldMapHost& m_host;
    std::vector<std::function<void()>> m_afterFrame;
    // Every people load takes the next number; only the newest may store its result.
    uint64_t m_npcLoadGeneration = 0;
    // Every zone cycle takes the next number; only the newest may show its zone.
    uint64_t m_zoneCycleGeneration = 0;
    // The story event whose conversation runs, and the one whose conversation has just ended
    // (skipped by the one check that follows it).
    std::optional<std::string> m_runningEvent;
    std::optional<std::string> m_endedEvent;
    std::vector<std::pair<std::weak_ptr<const Zone>, std::string>> m_zoneIdOf;
    bool m_soulAttackBusy = false;
    bool m_duelBusy = false;
    // Cleared when the state goes, so a coroutine resuming later knows to touch nothing.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace zd
