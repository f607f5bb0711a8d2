// The people of the world map: loading the current zone's, their walk every frame, the dialogue
// they and the zone's objects open with its beat machine and effects, and the notices, lists,
// texts and page hand-overs the map's overlays show.

#include "screens/world/world_map_test_screen_state.h"

#include "game/story/story_deck_store.h"
#include "platform/asset_bundle.h"
#include "platform/async.h"
#include "platform/log.h"
#include "platform/number_format.h"
#include "screens/world/world_collision.h"
#include "screens/world/world_map_host.h"
#include "screens/world/world_shop.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <set>
#include <string_view>
#include <utility>

namespace zd {

namespace {

// The direction a waypoint's "face" turns a person to; none for anything else.
std::optional<QPointF> npcRuntimeFaceDirection(const std::optional<std::string>& face) {
    // Without a face the person keeps the direction they arrived in, because _tickNpcs turns them
    // only when a value comes back.
    if (!face) {
        return std::nullopt;
    }
    // Screen coordinates: y grows downwards, so up is -1 and down is +1.
    if (*face == "up") {
        return QPointF(0, -1);
    }
    if (*face == "down") {
        return QPointF(0, 1);
    }
    if (*face == "left") {
        return QPointF(-1, 0);
    }
    if (*face == "right") {
        return QPointF(1, 0);
    }
    return std::nullopt;
}

// Moves by delta in pieces of at most kNpcMaxStep, each tested against the walls.
QPointF npcRuntimeStep(const Zone& zone, QPointF pos, QPointF delta) {
    return WorldMapTestScreenState::_slideBounded(zone, pos, delta, WorldMapTestScreenState::kNpcMaxStep);
}

// Integer sums and differences of effects and counts held within the 64-bit range.
int64_t talkSaturatingAdd(int64_t a, int64_t b) {
    int64_t sum = 0;
    // The builtin returns true on overflow. A sum can overflow only when both operands share a
    // sign, so the sign of b tells which end was passed: the maximum plus 1 stays at the maximum.
    if (__builtin_add_overflow(a, b, &sum)) {
        return b > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
    }
    return sum;
}

int64_t talkSaturatingSub(int64_t a, int64_t b) {
    int64_t difference = 0;
    // Here the sign of b works the other way round: taking away a negative number overflows
    // upwards, so 0 minus the smallest value gives the maximum.
    if (__builtin_sub_overflow(a, b, &difference)) {
        return b < 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
    }
    return difference;
}

// The value an effect leaves: v, old + v or old - v.
int64_t talkApplyOp(WorldEffect::Op op, int64_t old, int64_t v) {
    switch (op) {
    case WorldEffect::Op::set:
        return v;
    case WorldEffect::Op::add:
        return talkSaturatingAdd(old, v);
    case WorldEffect::Op::subtract:
        return talkSaturatingSub(old, v);
    }
    // Reached only if op holds none of the enumerators; the old value then stands.
    return old;
}

// Writes rest only on a match, and rest may come out empty, as for the bare name "item.".
bool talkHasPrefix(const std::string& name, std::string_view prefix, std::string* rest) {
    if (!name.starts_with(prefix)) {
        return false;
    }
    *rest = name.substr(prefix.size());
    return true;
}

} // namespace

std::string WorldMapTestScreenState::_currentZoneId() const {
    // A loaded zone is looked up by identity. An expired entry locks to null and so cannot match,
    // since _zone is not null here.
    if (_zone) {
        for (const auto& [zone, id] : m_zoneIdOf) {
            if (zone.lock() == _zone) {
                return id;
            }
        }
    }
    if (_zoneIds.empty()) {
        return kFallbackZoneId;
    }
    const auto n = static_cast<int64_t>(_zoneIds.size());
    // The double modulo wraps a negative index as well: -1 with 3 zones gives (-1 + 3) % 3 = 2.
    const std::string& path = _zoneIds[static_cast<size_t>(((_zoneIndex % n) + n) % n)];
    // For a path without a slash, find_last_of returns npos and adding 1 wraps to 0, so the whole
    // string is kept. A path such as "a/b/town.json" ends up as "town".
    std::string name = path.substr(path.find_last_of('/') + 1);
    if (name.size() >= 5 && name.compare(name.size() - 5, 5, ".json") == 0) {
        name.resize(name.size() - 5);
    }
    return name;
}

namespace {

// A person file that is skipped is told once per process for each reason, as the zones are, not
// at every zone change.
void reportSkippedPerson(const std::string& path, const std::string& reason) {
    // The key joins bundle root, path and reason, so the same file is told again if it fails for
    // another reason or under another root.
    static std::set<std::string> told;
    if (told.insert(AssetBundle::instance().root() + "\n" + path + "\n" + reason).second) {
        // The readers' reasons begin with the file's name already.
        logLine("[WorldMap] Warning: person not loaded: " + (reason.starts_with(path) ? reason : path + ": " + reason));
    }
}

} // namespace

QCoro::Task<void> WorldMapTestScreenState::_loadNpcs() {
    // The coroutine keeps its own share of this flag, which stays readable after the state is
    // gone. It has to be tested after a suspension before any member is touched.
    const std::shared_ptr<bool> alive = m_alive;
    // Each load takes the next number. If load 5 starts while load 4 is still reading, load 4
    // finds 5 in the member when it finishes and drops its people.
    const uint64_t generation = ++m_npcLoadGeneration;
    const ZonePtr forZone = _zone;
    const std::string zoneId = _currentZoneId();
    // Copied before the first suspension: with this, zoneId and alive held locally, the reading
    // loop needs no member while it waits for files.
    const auto reader = readAsset;

    std::vector<std::string> paths;
    try {
        for (const std::string& path : AssetBundle::instance().list(kNpcFolder)) {
            if (path.size() >= 5 && path.compare(path.size() - 5, 5, ".json") == 0) {
                paths.push_back(path);
            }
        }
    } catch (const std::exception&) {
        // What was listed so far is scanned.
    }
    std::vector<std::shared_ptr<Npc>> people;
    for (const std::string& path : paths) {
        std::optional<std::string> text;
        // Reported when the reader answers none without throwing; an exception replaces it with
        // its own text.
        std::string readError = "the file cannot be read";
        try {
            text = co_await reader(path);
        } catch (const std::exception& error) {
            text.reset();
            readError = error.what();
        }
        if (!*alive) {
            co_return;
        }
        if (!text) {
            reportSkippedPerson(path, readError);
            continue;
        }
        // A file that does not parse costs only that one person; the loop goes on with the next
        // path.
        try {
            Npc npc = Npc::fromJsonText(*text, path);
            // People of other zones, or with no zone at all, are left out without a report, since
            // their files are in order.
            if (npc.zone && *npc.zone == zoneId) {
                people.push_back(std::make_shared<Npc>(std::move(npc)));
            }
        } catch (const std::exception& error) {
            reportSkippedPerson(path, error.what());
        }
    }
    // A newer load, or another zone on screen, makes this one stale.
    if (generation != m_npcLoadGeneration || _zone != forZone || !m_host.isShown()) {
        co_return;
    }
    // The list is swapped in one go after all files are read, so the people loaded before stay in
    // place until then. Schedules are applied before the rebuild so that it shows their outcome.
    _npcs = std::move(people);
    _applyNpcSchedules();
    _rebuild();
    _afterFrame([this]() { _checkStoryEvents(); });
}

// One frame for each person: they wait out a pause, walk towards the current waypoint, or arrive
// at it. dt is in seconds, pauseMs in milliseconds.
void WorldMapTestScreenState::_tickNpcs(const Zone& zone, double dt) {
    for (const std::shared_ptr<Npc>& person : _npcs) {
        Npc& npc = *person;
        // A talking person is frozen whole, a running pause included. Skipping an empty path also
        // keeps the modulo below from dividing by zero.
        if (npc.talking || npc.pathMode == "static" || npc.path.empty()) {
            continue;
        }
        if (npc.pauseMs > 0) {
            npc.pauseMs -= 1000 * dt;
            // The frame that ends a pause picks the next waypoint but does not move yet. With
            // pauseMs 30 and dt 0.016 the values run 30, 14, -2, and walking starts on the third
            // frame.
            if (npc.pauseMs <= 0) {
                npc.emote.reset();
                _advanceNpcWaypoint(npc);
            }
            continue;
        }
        const auto n = static_cast<int64_t>(npc.path.size());
        // The index is wrapped before use, so a waypoint number outside the path, negative ones
        // included, still lands on an entry.
        const Waypoint& target = npc.path[static_cast<size_t>(((npc.waypoint % n) + n) % n)];
        const QPointF delta = target.pos - npc.pos;
        const double dist = std::hypot(delta.x(), delta.y());
        // Too close to the target there is no usable direction, so the old facing stays and a
        // division by zero is avoided.
        if (dist > 0.001) {
            npc.facing = delta / dist;
        }
        const double step = npc.speed * dt;
        // With speed 60 and dt 0.016 the step is 0.96: at distance 5 the person walks on, at
        // distance 0.5 they have arrived.
        if (dist > step) {
            // A backward step (a negative speed) goes no farther than the distance either.
            npc.pos = npcRuntimeStep(zone, npc.pos, delta / dist * std::max(step, -dist));
            continue;
        }
        // Landing exactly on the waypoint keeps rounding and overshoot from making the person
        // jitter around it.
        npc.pos = target.pos;
        if (const std::optional<QPointF> turn = npcRuntimeFaceDirection(target.face)) {
            npc.facing = *turn;
        }
        // The emote belongs to the pause: it is set on arrival and cleared once the pause is over,
        // or at once when the waypoint has none.
        npc.emote = target.emote;
        npc.pauseMs = static_cast<double>(target.pauseMs);
        if (npc.pauseMs <= 0) {
            npc.emote.reset();
            _advanceNpcWaypoint(npc);
        }
    }
}

void WorldMapTestScreenState::_advanceNpcWaypoint(Npc& npc) {
    const auto n = static_cast<int64_t>(npc.path.size());
    // A path of a single waypoint has no next one; the person arrives there anew and its pause
    // starts again.
    if (n < 2) {
        return;
    }
    if (npc.pathMode == "pingpong") {
        // The direction flips before the step that would leave the path. With 3 waypoints, index 2
        // and dir 1, the sum 3 exceeds 2, so dir becomes -1 and the index 1: the walk runs 0, 1,
        // 2, 1, 0.
        if (npc.waypoint + npc.dir < 0 || npc.waypoint + npc.dir > n - 1) {
            npc.dir = -npc.dir;
        }
        npc.waypoint += npc.dir;
    } else if (npc.pathMode == "once") {
        // At the last waypoint the index stays put, so the person remains there.
        if (npc.waypoint < n - 1) {
            npc.waypoint += 1;
        }
    } else {
        // Any other mode loops: with 3 waypoints, index 2 is followed by 0.
        npc.waypoint = (((npc.waypoint + 1) % n) + n) % n;
    }
}

// ---- Dialogue.

ConditionVars WorldMapTestScreenState::conditionVars() const {
    // Lets conditions refer to the player's vitals by these names alongside the world's own
    // variables.
    return ConditionVars(
        _world.vars.get(),
        {{{"mana", _vitals.mana}, {"maxMana", _vitals.maxMana}, {"hp", _vitals.hp}, {"maxHp", _vitals.maxHp}}});
}

int64_t WorldMapTestScreenState::currentDay() const {
    if (!_zone) {
        return 0;
    }
    return _zone->calendar.dayAt(_currentCycle()).day;
}

bool WorldMapTestScreenState::_condOk(const std::optional<std::string>& condition) const {
    return evalWorldCondition(condition, _world.flags, conditionVars(), currentDay());
}

// Moves from _beatIndex to the first beat whose condition holds, passing over null beats. If beat
// 1 fails and beat 2 holds, index 1 becomes 2; if none is left, the dialogue closes.
void WorldMapTestScreenState::_settleBeat() {
    const auto count = static_cast<int64_t>(_beats.size());
    if (_beatIndex < 0) {
        _beatIndex = 0;
    }
    while (_beatIndex < count) {
        const StoryBeatPtr& beat = _beats[static_cast<size_t>(_beatIndex)];
        if (beat && _condOk(beat->condition)) {
            return;
        }
        ++_beatIndex;
    }
    _closeDialogue();
}

void WorldMapTestScreenState::_goto(const std::optional<std::string>& label) {
    // "end" always closes, even where a beat carries that id.
    if (!label || *label == "end") {
        _closeDialogue();
        return;
    }
    // The first beat with that id wins, and it may lie before the current one. Its condition still
    // counts: if it fails, _settleBeat moves on to the beats after it. An unknown label closes the
    // dialogue.
    for (size_t i = 0; i < _beats.size(); ++i) {
        if (_beats[i] && _beats[i]->id == *label) {
            _beatIndex = static_cast<int64_t>(i);
            _settleBeat();
            return;
        }
    }
    _closeDialogue();
}

void WorldMapTestScreenState::_advanceBeat() {
    // Held here: an effect may replace the list the beat came from.
    const StoryBeatPtr beat = _currentBeat();
    if (!beat) {
        return;
    }
    // Effects come before the move, because _settleBeat tests conditions against the new state: a
    // flag set by this beat can open the very next one.
    _applyBeatEffects(beat->setFlag, beat->setVar);
    if (!beat->nextBeat) {
        ++_beatIndex;
        _settleBeat();
    } else {
        _goto(beat->nextBeat);
    }
    _rebuild();
}

void WorldMapTestScreenState::_pickChoice(int64_t index) {
    const StoryBeatPtr beat = _currentBeat();
    // The index is checked against the current beat's choices, so a pick that no longer fits the
    // beat does nothing.
    if (!beat || !beat->choices || index < 0 || index >= static_cast<int64_t>(beat->choices->size())) {
        return;
    }
    const StoryChoicePtr choice = (*beat->choices)[static_cast<size_t>(index)];
    if (!choice) {
        return;
    }
    _applyBeatEffects(choice->setFlag, choice->setVar);
    if (!choice->nextBeat) {
        // A choice without a target falls through to the beat after this one, as a plain beat
        // does.
        ++_beatIndex;
        _settleBeat();
    } else {
        _goto(choice->nextBeat);
    }
    _rebuild();
}

void WorldMapTestScreenState::_closeDialogue() {
    _beats.clear();
    _beatIndex = 0;
    if (_talkingNpc) {
        _talkingNpc->talking = false;
        _talkingNpc.reset();
    }
    // A shop requested during the conversation waits in _pendingShop and opens only now, when the
    // beats are gone.
    if (_pendingShop) {
        _shop = std::move(_pendingShop);
        _pendingShop.reset();
    }
    // A story event's conversation ended: the check that follows passes that event by.
    m_endedEvent = std::exchange(m_runningEvent, std::nullopt);
    // Deferred past the frame, so whoever closed the dialogue finishes first and the check finds
    // m_endedEvent already set.
    _afterFrame([this]() { _checkStoryEvents(); });
}

void WorldMapTestScreenState::_applyBeatEffects(const std::optional<std::string>& setFlag,
                                                const std::optional<std::string>& setVar) {
    // The flag text is taken as written: "!" removes the rest, anything else is added whole.
    if (setFlag && !setFlag->empty()) {
        if (setFlag->front() == '!') {
            _world.flags.erase(setFlag->substr(1));
        } else {
            _world.flags.insert(*setFlag);
        }
    }
    if (!setVar || setVar->empty()) {
        return;
    }
    // A text that does not parse is ignored, but the flag above has taken effect by then. The
    // prefixed and reserved names are tried first; what remains is a plain world variable.
    const std::optional<WorldEffect> effect = parseWorldEffect(*setVar);
    if (!effect) {
        return;
    }
    const WorldEffect::Op op = effect->op;
    const int64_t v = effect->value;
    std::string id;

    if (talkHasPrefix(effect->name, "item.", &id)) {
        const auto def = _itemCatalog.find(id);
        const ItemDef* item = def == _itemCatalog.end() ? nullptr : &def->second;
        // An item that grants a recipe is learned instead of being counted. Subtracting skips this
        // and works on the inventory like any other item.
        if (item && item->grantsRecipe && op != WorldEffect::Op::subtract) {
            _learnRecipe(*item);
            return;
        }
        if (op == WorldEffect::Op::set) {
            if (v > 0) {
                _world.inventory.set(id, v);
            } else {
                _world.inventory.erase(id);
            }
        } else {
            const int64_t* held = _world.inventory.find(id);
            const int64_t count = talkApplyOp(op, held ? *held : 0, v);
            // A count of zero or less removes the entry: 2 held minus 3 gives -1, so the item
            // disappears from the inventory.
            if (count > 0) {
                _world.inventory.set(id, count);
            } else {
                _world.inventory.erase(id);
            }
        }
        // Only an added amount of at least 1 is announced; set and subtract change the count
        // silently.
        if (op == WorldEffect::Op::add && v >= 1) {
            _notifyGain(v, item ? item->name : id, nullptr, item ? item->icon : std::string("❔"));
        }
        return;
    }
    if (talkHasPrefix(effect->name, "card.", &id)) {
        if (op == WorldEffect::Op::set) {
            _collection.setCount(id, v);
        } else {
            _collection.setCount(id, talkApplyOp(op, _collection.countOf(id), v));
        }
        if (op == WorldEffect::Op::add && v >= 1) {
            // An id missing from the pool is still counted and announced, under its id and without
            // a card picture.
            const CardModelPtr card = _cardDef(id);
            _notifyGain(v, card ? card->name : id, card);
        }
        return;
    }
    if (talkHasPrefix(effect->name, "duel.", &id)) {
        // Only the id matters here; the operator and value of the effect play no part. The same
        // holds for "soul." and "warp.".
        _scheduleDuel(id);
        return;
    }
    if (talkHasPrefix(effect->name, "soul.", &id)) {
        _scheduleSoulAttack(id);
        return;
    }
    if (effect->name == "money") {
        // Money is kept per currency and the zone names the currency, so without a zone there is
        // no purse to change.
        if (!_zone) {
            return;
        }
        const ZonePtr zone = _zone;
        const double* held = _wallet.find(zone->currencyId);
        const double old = held ? *held : 0.0;
        double amount = static_cast<double>(v);
        if (op == WorldEffect::Op::add) {
            amount = old + amount;
        } else if (op == WorldEffect::Op::subtract) {
            amount = old - amount;
        }
        // The purse stops at zero: 5 held minus 8 leaves 0.
        _wallet.set(zone->currencyId, amount < 0 ? 0.0 : amount);
        if (op == WorldEffect::Op::add && v >= 1) {
            // The formatted amount already stands in the name, so the separate quantity is
            // switched off.
            _notifyGain(v, _moneyAmount(*zone, static_cast<double>(v)), nullptr, zone->currencySymbol, "EARNED", false);
        }
        return;
    }
    if (effect->name == "mana") {
        if (op == WorldEffect::Op::add) {
            _vitals.restoreMana(v);
        } else {
            // The inner max keeps the upper bound from falling below the lower one, which
            // std::clamp does not allow.
            _vitals.mana =
                std::clamp(talkApplyOp(op, _vitals.mana, v), int64_t{0}, std::max<int64_t>(0, _vitals.maxMana));
        }
        detach(_vitals.save(), "[WorldMap] vitals");
        if (op == WorldEffect::Op::add && v >= 1) {
            _notifyGain(v, formatNumber(v) + " Mana", nullptr, std::string("✦"), "RESTORED", false);
        }
        return;
    }
    if (effect->name == "maxMana") {
        const int64_t oldMax = _vitals.maxMana;
        const int64_t newMax = std::clamp(talkApplyOp(op, oldMax, v), int64_t{0}, kMaxManaLimit);
        // Raising the maximum fills mana by the same amount: 10 of 20 plus 5 becomes 15 of 25.
        // Lowering it only trims: 10 of 20 cut to 8 becomes 8 of 8.
        if (newMax > oldMax) {
            _vitals.mana = talkSaturatingAdd(_vitals.mana, newMax - oldMax);
        }
        _vitals.maxMana = newMax;
        _vitals.mana = std::clamp(_vitals.mana, int64_t{0}, newMax);
        detach(_vitals.save(), "[WorldMap] vitals");
        return;
    }
    if (talkHasPrefix(effect->name, "warp.", &id)) {
        // The dialogue finishes its step first; the zone changes after the frame.
        _afterFrame([this, id]() { detach(_warpTo(id), "[WorldMap] warp"); });
        return;
    }
    Json& vars = _world.vars.get();
    // Indexing by name throws on JSON that is neither an object nor null, so anything else is
    // replaced by an empty object first.
    if (!vars.is_object()) {
        vars = Json::object();
    }
    // A variable not yet set counts as 0, so adding 3 to it stores 3.
    const auto found = vars.find(effect->name);
    const int64_t old = found == vars.end() ? 0 : worldVarInteger(&*found);
    vars[effect->name] = talkApplyOp(op, old, v);
    // Schedules depend on the cycle, so people are placed anew as soon as a dialogue changes it.
    if (effect->name == "cycle") {
        _applyNpcSchedules();
    }
}

// ---- Notifications, lists and hand-overs.

void WorldMapTestScreenState::_notifyGain(int64_t amount, std::string name, CardModelPtr card,
                                          std::optional<std::string> icon, std::optional<std::string> label,
                                          bool showQty) {
    Acquisition gain;
    gain.id = _acquisitionSeq++;
    gain.name = std::move(name);
    gain.amount = amount;
    gain.icon = std::move(icon);
    gain.label = std::move(label);
    gain.showQty = showQty;
    // Read before the card is moved into the entry; afterwards the pointer is empty and the wrong
    // sound would be chosen.
    const bool isCard = card != nullptr;
    gain.card = std::move(card);
    _acquisitions.push_back(std::move(gain));
    // Past the limit the oldest notice gives way to the new one.
    if (_acquisitions.size() > kMaxAcquisitions) {
        _acquisitions.erase(_acquisitions.begin());
    }
    if (playSpot) {
        playSpot(isCard ? "card_draw" : "item_equip");
    }
    _rebuild();
}

void WorldMapTestScreenState::_toast(const std::string& text) {
    if (m_host.isShown()) {
        m_host.showMessage(text, kToastMs);
    }
}

std::vector<CollectedCard> WorldMapTestScreenState::_collectedCards() const {
    std::map<std::string, CardModelPtr, std::less<>> byId;
    for (const CardModelPtr& card : _cardPool) {
        if (card) {
            // If two pool entries share an id, the later one wins here, while _cardDef returns the
            // earlier.
            byId[card->id] = card;
        }
    }
    std::vector<CollectedCard> owned;
    for (const auto& [id, count] : _collection.cards) {
        const auto def = byId.find(id);
        // Owned cards without a definition in the pool are left out, which also lets the sort
        // below read every card pointer.
        if (def != byId.end()) {
            owned.push_back({def->second, count});
        }
    }
    std::stable_sort(owned.begin(), owned.end(), [](const CollectedCard& a, const CollectedCard& b) {
        // Cheaper cards come first, then names in order: costs and names 1 B, 1 A, 0 C become C,
        // A, B.
        if (a.card->cost != b.card->cost) {
            return a.card->cost < b.card->cost;
        }
        return a.card->name < b.card->name;
    });
    return owned;
}

std::vector<InvItem> WorldMapTestScreenState::_inventoryItems() const {
    std::vector<InvItem> rows;
    rows.reserve(_world.inventory.size());
    for (const auto& [id, count] : _world.inventory) {
        InvItem row;
        row.id = id;
        // The id stands in as the name, so an item missing from the catalogue still gets a row,
        // though with no catalogue details.
        row.name = id;
        row.count = count;
        const auto def = _itemCatalog.find(id);
        if (def != _itemCatalog.end()) {
            row.name = def->second.name;
            row.icon = def->second.icon;
            row.description = def->second.description;
            row.actions = def->second.actions;
            row.sprite = def->second.sprite;
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

CardModelPtr WorldMapTestScreenState::_cardDef(const std::string& id) const {
    for (const CardModelPtr& card : _cardPool) {
        if (card && card->id == id) {
            return card;
        }
    }
    return nullptr;
}

// Dropping takes one piece, examining takes none, and any other action uses one up and names
// itself in the message.
void WorldMapTestScreenState::_onItemAction(const InvItem& item, const ItemAction& action) {
    if (action.id == "drop") {
        _world.addItem(item.id, -1);
        _toast("Dropped " + item.name + ".");
    } else if (action.id == "examine") {
        _toast(item.description.empty() ? item.name : item.description);
    } else {
        _world.addItem(item.id, -1);
        _toast(action.label + " — " + item.name + ".");
    }
    _rebuild();
}

QCoro::Task<void> WorldMapTestScreenState::_openEquipment() {
    const std::shared_ptr<bool> alive = m_alive;
    _showMenu = false;
    _rebuild();
    // The champion is null when the pool has no such card, a case the host accepts.
    co_await m_host.showEquipment(_world, _cardDef("token_fool"));
    if (!*alive) {
        co_return;
    }
    // The page has changed _world in place, so the save is scheduled only after it has closed.
    _scheduleSave();
    _rebuild();
}

QCoro::Task<void> WorldMapTestScreenState::_openDeckBuilder() {
    const std::shared_ptr<bool> alive = m_alive;
    _showCards = false;
    _showMenu = false;
    _rebuild();
    std::set<std::string> owned(_collection.ids().begin(), _collection.ids().end());
    // A deck holds at most the copies the player owns.
    std::map<std::string, int64_t> copies;
    for (const std::string& id : owned) {
        copies[id] = _collection.countOf(id);
    }
    co_await m_host.showStoryDeckBuilder(_cardPool, std::move(owned), std::move(copies));
    if (!*alive) {
        co_return;
    }
    // The active deck may have changed while the builder was open, so it is read again. This is a
    // second suspension and needs its own alive check.
    std::optional<std::string> active = co_await StoryDeckStore::activeDeck();
    if (!*alive) {
        co_return;
    }
    _activeDeck = std::move(active);
    _rebuild();
}

std::string WorldMapTestScreenState::_moneyAmount(const Zone& zone, double amount) {
    return worldMoneyAmount(zone.currencyDecimals, amount);
}

std::optional<std::string> WorldMapTestScreenState::_moneyDisplay() const {
    if (!_zone) {
        return std::nullopt;
    }
    // A currency the player has never held has no entry and is shown as zero.
    const double* held = _wallet.find(_zone->currencyId);
    return _zone->currencySymbol + _moneyAmount(*_zone, held ? *held : 0.0);
}

std::optional<std::string> WorldMapTestScreenState::_dateDisplay() const {
    if (!_zone) {
        return std::nullopt;
    }
    const WorldCalendar::DayLabel label = _zone->calendar.label(_zone->calendar.dayAt(_currentCycle()));
    return label.weekday + " · " + label.date;
}

std::string WorldMapTestScreenState::_timeOfDay() const {
    const int64_t cycle = _currentCycle();
    if (!_zone) {
        // Without a zone there are no named times of day, so the bare cycle number is shown.
        return "Cycle " + formatNumber(cycle);
    }
    return _zone->timeOfDay(cycle);
}

} // namespace zd
