// The world's places as they ship: every zone, person, object type, story event and confidant
// reads with the map's own readers; what their beats name exists; people and usable things stand
// where the player can reach them; and a fresh world opens on the Commons as a player first sees
// it. A picture of each zone at its spawn is written for a person to look at.

#include "game/story/ai_deck.h"
#include "game/story/alchemy_recipe.h"
#include "platform/asset_bundle.h"
#include "platform/files.h"
#include "platform/log.h"
#include "platform/random.h"
#include "screens/world/world_collision.h"
#include "screens/world/world_conditions.h"
#include "screens/world/world_confidant_records.h"
#include "screens/world/world_map_hub_fixture.h"
#include "screens/world/world_map_painter.h"
#include "screens/world/world_map_test_screen_state.h"
#include "screens/world/world_map_zones.h"
#include "screens/world/world_sprite_cache.h"
#include "screens/world/world_state.h"
#include "support/test_support.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace zd {
namespace {

// The order matters: an index into this list is also an index into a zone's `cycles`, and the
// picture test picks its palette by the same number, so 0 is Dawn and 3 is Night. The names double
// as the keys a person's schedule may use.
const std::vector<std::string> kPlacesPalettes = {"Dawn", "Day", "Dusk", "Night"};

// A missing asset reads as empty text instead of stopping here. The zone loader then hands that
// text to `Json::parse`, which throws on empty input, so a lost zone file still shows up as a
// failed test.
std::string placesText(const std::string& path) {
    const std::optional<std::string> text = AssetBundle::instance().loadString(path);
    return text.value_or("");
}

// Cuts the folder and the five characters of ".json": "assets/world_maps/earth.json" gives
// "earth". A path without a slash works too, since `npos + 1` wraps to 0. The text must end in a
// five-character extension; one of another length would leave a wrong id.
std::string placesIdOf(const std::string& path) {
    std::string name = path.substr(path.find_last_of('/') + 1);
    return name.substr(0, name.size() - 5);
}

// A beat's choices; a line has none.
const StoryChoiceList& placesChoices(const StoryBeat& beat) {
    // Static, because the function returns a reference: the shared empty list outlives the call,
    // where a local one would dangle. In the other case the reference lives as long as the beat
    // does.
    static const StoryChoiceList none;
    return beat.choices ? *beat.choices : none;
}

// One talk of the shipped world: who carries it and its beats as the map reads them.
struct PlacesTalk {
    // Begins with the asset path, and tests tell zones from story events by that prefix. For a
    // thing in a zone the prompt label follows after a space, so `placesIdOf` gives a usable id
    // for people and events, not for things.
    std::string source;
    StoryBeatList beats;
};

// Everything the shipped world holds, read by the map's readers.
struct ShippedPlaces {
    // Filled first, since reading a zone needs the catalog to resolve its objects.
    ObjectCatalog objects;
    std::map<std::string, Zone> zones;
    // The zone files once more as plain JSON, under the same ids as `zones`. The colour check
    // needs the text as written, which the parsed zone no longer holds.
    std::map<std::string, Json> zoneJson;
    std::map<std::string, Npc> people;
    std::vector<StoryEvent> events;
    std::vector<PlacesTalk> talks;

    // Reads everything in one pass, and each test builds its own copy. Zones, people and events
    // each add their beats to `talks`, so a check over `talks` covers the three sources alike.
    ShippedPlaces() {
        objects = test::runTask(loadObjectCatalog());
        for (const std::string& path : AssetBundle::instance().list("assets/world_maps/")) {
            const std::string text = placesText(path);
            zoneJson.emplace(placesIdOf(path), Json::parse(text));
            Zone zone = Zone::fromJsonText(text, path, objects);
            // The talks are copied out before the zone is moved into the map; after the move
            // `zone` could no longer be read. People and events below keep the same order of
            // steps.
            for (const auto& thing : zone.interactables) {
                talks.push_back({path + " " + thing->promptLabel(), thing->dialogue});
            }
            zones.emplace(placesIdOf(path), std::move(zone));
        }
        for (const std::string& path : AssetBundle::instance().list("assets/npcs/")) {
            Npc npc = Npc::fromJsonText(placesText(path), path);
            talks.push_back({path, npc.dialogue});
            people.emplace(placesIdOf(path), std::move(npc));
        }
        for (const std::string& path : AssetBundle::instance().list("assets/story_events/")) {
            StoryEvent event = StoryEvent::fromJsonText(placesText(path), path);
            talks.push_back({path, event.beats});
            events.push_back(std::move(event));
        }
    }

    // Every effect text of every beat and choice, with its source.
    std::vector<std::pair<std::string, std::string>> effects() const {
        // Keeps the order of `talks`, and within a beat its own effect comes before those of its
        // choices. Duplicates stay in, so that each failure can name the talk it came from.
        std::vector<std::pair<std::string, std::string>> out;
        for (const PlacesTalk& talk : talks) {
            for (const auto& beat : talk.beats) {
                if (beat->setVar) {
                    out.emplace_back(talk.source, *beat->setVar);
                }
                for (const auto& choice : placesChoices(*beat)) {
                    if (choice->setVar) {
                        out.emplace_back(talk.source, *choice->setVar);
                    }
                }
            }
        }
        return out;
    }
};

// Points the asset bundle at the folder of the test binary, so the paths below resolve to the
// assets laid beside it. This must happen before a `ShippedPlaces` is built, which is why the
// tests build it in their bodies and not as a member.
class ShippedWorldPlacesTest : public ::testing::Test {
protected:
    void SetUp() override { AssetBundle::setInstanceRoot(executableFolder()); }
};

TEST_F(ShippedWorldPlacesTest, EveryZoneReadsWithItsCalendarPalettesAndWellFormedColours) {
    const ShippedPlaces world;
    // Asserted, not just expected: later code fetches "earth" with `at`, which would throw if the
    // zone were absent. Further zones may exist; the walk test's coverage check is what limits the
    // set.
    for (const char* id : {"earth", "whisperwood", "glasswater_docks", "hearthmoor_inn", "lighthouse_gallery"}) {
        ASSERT_TRUE(world.zones.contains(id)) << id;
    }
    // Six or eight hex digits with an optional "#". As `regex_match` must match the whole text,
    // "#12345" and "#1234567" both fail.
    const std::regex colour("#?([0-9A-Fa-f]{6}|[0-9A-Fa-f]{8})");
    for (const auto& [id, zone] : world.zones) {
        SCOPED_TRACE(id);
        EXPECT_NE(zone.name, "Test Grove");
        EXPECT_EQ(zone.planet, "Eris");
        // Stops here on any other count, because the lines below index cycles 0 to 3 directly.
        ASSERT_EQ(zone.cycles.size(), 4U);
        for (size_t i = 0; i < kPlacesPalettes.size(); ++i) {
            EXPECT_EQ(zone.cycles[i].name, kPlacesPalettes[i]);
        }
        // A fresh world stands at cycle 1, the first Dawn; four cycles make a day.
        for (int64_t cycle = 1; cycle <= 8; ++cycle) {
            EXPECT_EQ(zone.timeOfDay(cycle), kPlacesPalettes[static_cast<size_t>((cycle - 1) % 4)]) << cycle;
        }
        EXPECT_EQ(zone.calendar.daysPerYear, 360);
        EXPECT_EQ(zone.calendar.months.size(), 12U);
        // Dusk and Night are dark enough for the stars.
        EXPECT_LT(WorldMapPainter::relativeLuminance(QColor::fromRgba(zone.cycles[2].skyTop)), 0.28);
        EXPECT_LT(WorldMapPainter::relativeLuminance(QColor::fromRgba(zone.cycles[3].skyTop)), 0.28);
        // Every colour text in the file, wherever it stands.
        std::function<void(const Json&, const std::string&)> walk = [&](const Json& value, const std::string& key) {
            // Walks the whole document depth first. An object passes each member's own key down,
            // while an array passes on the key it stands under, so the strings in a list of
            // colours are judged by the name of the list. It is a `std::function` because a lambda
            // stored with `auto` could not call itself by name here.
            if (value.is_object()) {
                for (const auto& [k, v] : value.items()) {
                    walk(v, k);
                }
            } else if (value.is_array()) {
                for (const Json& v : value) {
                    walk(v, key);
                }
            } else if (value.is_string() && (key == "color" || key.find("sky") == 0 || key.find("horizon") == 0 ||
                                             key.find("ground") == 0)) {
                EXPECT_TRUE(std::regex_match(value.get<std::string>(), colour)) << key << " " << value;
            }
        };
        // The root starts with an empty key, which matches none of the colour names, so nothing is
        // tested until a member supplies its key.
        walk(world.zoneJson.at(id), "");
    }
    const Zone& commons = world.zones.at("earth");
    EXPECT_EQ(commons.name, "Hearthmoor Commons");
    EXPECT_EQ(commons.spawn, QPointF(1600, 1900));
    EXPECT_EQ(commons.currencySymbol, "✦");
    EXPECT_EQ(commons.currencyId, "credits");
    // One money across the world: what the person carries shows the same in every zone.
    for (const auto& [id, zone] : world.zones) {
        SCOPED_TRACE(id);
        EXPECT_EQ(zone.currencyId, commons.currencyId);
        // Formats an amount of 8 through the screen's own helper, so a zone that shows the shared
        // currency in another way fails even when its id and symbol agree.
        EXPECT_EQ(zone.currencySymbol + WorldMapTestScreenState::_moneyAmount(zone, 8), "✦8");
    }
}

TEST_F(ShippedWorldPlacesTest, WhatTheBeatsAndShopsNameIsShippedAndEveryTextReads) {
    const ShippedPlaces world;
    const ItemCatalog items = test::runTask(loadItemCatalog());
    const auto decks = test::runTask(loadAiDeckCatalog());
    // Card ids come from the "id" field inside each file, not from the file name, because effects
    // and shops refer to that field. Files that hold no object with a text id are passed over.
    std::set<std::string> cards;
    for (const std::string& path : AssetBundle::instance().list("assets/cards/")) {
        if (path.ends_with(".json")) {
            const Json card = Json::parse(placesText(path));
            if (card.is_object() && card.contains("id") && card["id"].is_string()) {
                cards.insert(card["id"].get<std::string>());
            }
        }
    }
    // An empty set would make each card check below fail with a misleading message, so the test
    // stops here if no card was read.
    ASSERT_FALSE(cards.empty());
    auto soulExists = [](const std::string& id) {
        return AssetBundle::instance().loadString("assets/soul_attacks/" + id + ".json").has_value();
    };
    // Returns what follows the prefix in the effect's parsed name, or nothing when the text does
    // not parse or the name begins otherwise. With the prefix "item.", a name of "item.lantern"
    // gives "lantern". Going through the parser keeps operators and amounts out of the id.
    auto named = [](const std::string& text, const std::string& prefix) -> std::optional<std::string> {
        const std::optional<WorldEffect> effect = parseWorldEffect(text);
        if (!effect || effect->name.rfind(prefix, 0) != 0) {
            return std::nullopt;
        }
        return effect->name.substr(prefix.size());
    };
    for (const auto& [source, text] : world.effects()) {
        SCOPED_TRACE(source + ": " + text);
        ASSERT_TRUE(parseWorldEffect(text).has_value()) << "an effect that does nothing";
        // The prefixes exclude one another, so at most one branch applies. An effect of another
        // family, such as "link.", has already passed the parse check above and is not looked up
        // here; the confidant test deals with those.
        if (const auto id = named(text, "item.")) {
            EXPECT_TRUE(items.contains(*id));
        } else if (const auto id = named(text, "card.")) {
            EXPECT_TRUE(cards.contains(*id));
        } else if (const auto id = named(text, "duel.")) {
            EXPECT_TRUE(decks.contains(*id));
        } else if (const auto id = named(text, "soul.")) {
            EXPECT_TRUE(soulExists(*id));
        } else if (const auto id = named(text, "warp.")) {
            EXPECT_TRUE(world.zones.contains(*id));
        }
    }
    for (const auto& [id, zone] : world.zones) {
        for (const auto& thing : zone.interactables) {
            if (!thing->shop) {
                continue;
            }
            SCOPED_TRACE(id + " " + thing->label);
            // A thing with a shop must carry no beats; the opening test checks the matching
            // behaviour, that using the store shows the shop without a current beat.
            EXPECT_TRUE(thing->dialogue.empty()) << "a shop opens at once";
            for (const ShopEntry& entry : *thing->shop) {
                EXPECT_GE(entry.price, 0);
                // Any kind other than "card" is looked up as an item, so a misspelt kind fails
                // here unless its id happens to be an item's.
                if (entry.kind == "card") {
                    EXPECT_TRUE(cards.contains(entry.id)) << entry.id;
                } else {
                    EXPECT_TRUE(items.contains(entry.id)) << entry.id;
                    EXPECT_FALSE(items.at(entry.id).grantsRecipe.has_value()) << "a recipe is never sold";
                }
            }
        }
    }

    // Conditions: none falls back to "holds" (the reader logs each one it cannot read).
    LogCapture log;
    const Json vars = Json::object();
    const InsertionOrderedSet flags;
    // Gathers conditions from the five places that can hold one: beats, their choices, events,
    // people and things. A new kind of condition must be added here, or its mistakes go unnoticed.
    std::vector<std::string> conditions;
    for (const PlacesTalk& talk : world.talks) {
        for (const auto& beat : talk.beats) {
            if (beat->condition) {
                conditions.push_back(*beat->condition);
            }
            for (const auto& choice : placesChoices(*beat)) {
                if (choice->condition) {
                    conditions.push_back(*choice->condition);
                }
            }
        }
    }
    for (const auto& event : world.events) {
        if (event.when) {
            conditions.push_back(*event.when);
        }
    }
    for (const auto& [id, person] : world.people) {
        if (person.showIf) {
            conditions.push_back(*person.showIf);
        }
    }
    for (const auto& [id, zone] : world.zones) {
        for (const auto& thing : zone.interactables) {
            if (thing->showIf) {
                conditions.push_back(*thing->showIf);
            }
        }
    }
    // The result is thrown away: with no flags and no variables its value says nothing about the
    // data. Only the reader's complaint about text it cannot parse counts, and that is looked for
    // in the log afterwards.
    for (const std::string& condition : conditions) {
        (void)evalWorldCondition(condition, flags, vars, 0);
    }
    EXPECT_FALSE(log.contains("unreadable")) << (log.lines().empty() ? "" : log.lines().front());
}

TEST_F(ShippedWorldPlacesTest, EveryNextBeatLandsAndEveryDuelOrSoulTalkHasItsTwoResults) {
    const ShippedPlaces world;
    for (const PlacesTalk& talk : world.talks) {
        SCOPED_TRACE(talk.source);
        // Collected in a pass of its own before any check, since a beat may lead to one that
        // stands later in the list.
        std::set<std::string> ids;
        for (const auto& beat : talk.beats) {
            if (beat->id) {
                ids.insert(*beat->id);
            }
        }
        auto lands = [&](const std::optional<std::string>& next) {
            // A missing next beat, the word "end" or an id from this same talk is accepted. A beat
            // cannot lead into another talk.
            return !next || *next == "end" || ids.contains(*next);
        };
        bool duel = false;
        bool soul = false;
        for (const auto& beat : talk.beats) {
            // The dereference in the message is sound: it runs only when the check fails, and
            // `lands` can fail only if there is a value.
            EXPECT_TRUE(lands(beat->nextBeat)) << *beat->nextBeat;
            for (const auto& choice : placesChoices(*beat)) {
                EXPECT_TRUE(lands(choice->nextBeat)) << *choice->nextBeat;
            }
            if (beat->setVar) {
                const bool asksDuel = beat->setVar->rfind("duel.", 0) == 0;
                const bool asksSoul = beat->setVar->rfind("soul.", 0) == 0;
                duel = duel || asksDuel;
                soul = soul || asksSoul;
                if (asksDuel || asksSoul) {
                    // The beat that starts a fight must end the talk. If it led on to another
                    // beat, the talk would run past the fight without waiting for its result.
                    EXPECT_EQ(beat->nextBeat, std::optional<std::string>("end")) << "the results play on the resume";
                }
            }
        }
        // An object's effect shorthand makes no result beats: it only starts the fight.
        const bool shorthand = talk.beats.size() <= 2 && !ids.contains("duel_win") && !ids.contains("soul_win") &&
                               talk.source.find("assets/world_maps/") == 0;
        // Both results are needed, since either can come back from the fight. Just the effects on
        // beats set `duel` and `soul`; an effect on a choice does not count here.
        if (duel && !shorthand) {
            EXPECT_TRUE(ids.contains("duel_win") && ids.contains("duel_loss"));
        }
        if (soul && !shorthand) {
            EXPECT_TRUE(ids.contains("soul_win") && ids.contains("soul_loss"));
        }
    }
}

TEST_F(ShippedWorldPlacesTest, PeopleAndUsableThingsStandWhereThePlayerCanReachThem) {
    const ShippedPlaces world;
    for (const auto& [id, zone] : world.zones) {
        SCOPED_TRACE(id);
        // The collision model is dereferenced right below, so a zone without one has to stop the
        // test.
        ASSERT_TRUE(zone.collision);
        const CollisionModel& model = *zone.collision;
        EXPECT_FALSE(model.isBlocked(zone.spawn)) << "the spawn is walkable";
        for (const auto& thing : zone.interactables) {
            SCOPED_TRACE(thing->promptLabel());
            // Aims at a point just outside the thing, on the side facing the spawn. For a thing at
            // (1600, 1500) and a spawn at (1600, 1900), `away` is (0, 400) and `side` is (0, 1),
            // so the approach lies straight south of the thing at its radius plus the slack.
            const QPointF away = zone.spawn - thing->pos;
            const double length = std::hypot(away.x(), away.y());
            // A thing practically on the spawn has no usable direction, and dividing by a length
            // near zero would blow up, so south is taken instead.
            const QPointF side = length >= 1 ? away / length : QPointF(0, 1);
            const QPointF approach = thing->pos + side * (thing->r + WorldMapTestScreenState::kApproachSlack);
            const std::vector<QPointF> path = findPath(model, zone.spawn, approach);
            ASSERT_FALSE(path.empty()) << "no way from the spawn";
            // Reach is measured from where the path really ends, not from the point that was asked
            // for, and against the facing slack, not the approach slack used to choose that point.
            const QPointF end = path.back();
            EXPECT_LE(std::hypot(end.x() - thing->pos.x(), end.y() - thing->pos.y()),
                      thing->r + WorldMapTestScreenState::kFacingSlack)
                << "the walk ends within reach";
        }
    }
    // The Commons' spawn lies on open ground, the fountain north of it.
    const Zone& commons = world.zones.at("earth");
    for (const Prop& prop : commons.props) {
        // Measures from the literal spawn that the first test pins to (1600, 1900). Moving the
        // spawn of the Commons means changing these numbers as well, here and for the things
        // below.
        EXPECT_GT(std::hypot(prop.pos.x() - 1600, prop.pos.y() - 1900), 250) << prop.kind;
    }
    bool fountainNorth = false;
    for (const Prop& prop : commons.props) {
        // A smaller y is further north, so y below 1900 puts the fountain ahead of the player.
        fountainNorth = fountainNorth || (prop.kind == "fountain" && prop.pos.y() < 1900);
    }
    EXPECT_TRUE(fountainNorth);
    for (const auto& thing : commons.interactables) {
        EXPECT_GT(std::hypot(thing->pos.x() - 1600, thing->pos.y() - 1900), 250) << thing->label;
    }

    for (const auto& [id, person] : world.people) {
        SCOPED_TRACE(id);
        ASSERT_TRUE(person.zone.has_value());
        // Must hold before the next line: `at` on an unknown zone would throw and hide which
        // person is at fault.
        ASSERT_TRUE(world.zones.contains(*person.zone)) << *person.zone;
        const CollisionModel& model = *world.zones.at(*person.zone).collision;
        EXPECT_FALSE(model.isBlocked(person.pos)) << "the start";
        EXPECT_FALSE(person.path.empty());
        for (const Waypoint& point : person.path) {
            EXPECT_FALSE(model.isBlocked(point.pos)) << point.pos.x() << ", " << point.pos.y();
        }
        // Four entries, each under one of the four palette names, mean exactly one post for each
        // time of day, because a name can be a key only once. The count alone would let a misspelt
        // phase through, and the names alone a missing one.
        EXPECT_EQ(person.schedule.size(), kPlacesPalettes.size());
        for (const auto& [phase, point] : person.schedule) {
            EXPECT_NE(std::find(kPlacesPalettes.begin(), kPlacesPalettes.end(), phase), kPlacesPalettes.end()) << phase;
            EXPECT_FALSE(model.isBlocked(point)) << phase;
        }
    }
}

TEST_F(ShippedWorldPlacesTest, PropsStandWhereTheyAreDrawnAndPeopleWalkClearLegs) {
    const ShippedPlaces world;
    for (const auto& [id, zone] : world.zones) {
        SCOPED_TRACE(id);
        const CollisionModel& model = *zone.collision;
        // With an authored grid the props make no circles of their own: the grid must hold them.
        for (const Prop& prop : zone.props) {
            // The centre of a drawn prop must be blocked, or the player could walk through the
            // picture. A "transparent" prop is exempt.
            if (prop.kind != "transparent") {
                EXPECT_TRUE(model.isBlocked(prop.pos)) << prop.kind << " at " << prop.pos.x() << ", " << prop.pos.y();
            }
        }
    }
    for (const auto& [id, person] : world.people) {
        SCOPED_TRACE(id);
        const CollisionModel& model = *world.zones.at(*person.zone).collision;
        // These people have no legs to walk between waypoints, so neither their route nor the way
        // from their posts is tested.
        if (person.pathMode == "static" || person.path.empty()) {
            continue;
        }
        // Clear end points are not enough, since a wall may lie between them. The reach test
        // covers the points; this covers the straight line from one to the next.
        auto clear = [&](QPointF a, QPointF b) {
            EXPECT_TRUE(lineClear(model, a, b))
                << "(" << a.x() << ", " << a.y() << ") to (" << b.x() << ", " << b.y() << ")";
        };
        // Tests neighbouring pairs: waypoints 0, 1 and 2 give the legs 0 to 1 and 1 to 2. Starting
        // at 1 also keeps a path of a single waypoint out of the loop.
        for (size_t i = 1; i < person.path.size(); ++i) {
            clear(person.path[i - 1].pos, person.path[i].pos);
        }
        // In any other mode the walk is taken to close into a ring, so the leg from the last
        // waypoint back to the first must be free as well.
        if (person.pathMode != "pingpong" && person.pathMode != "once") {
            clear(person.path.back().pos, person.path.front().pos);
        }
        // Each time of day puts the person at its post, walking on to waypoint 0.
        for (const auto& [phase, post] : person.schedule) {
            SCOPED_TRACE(phase);
            clear(post, person.path.front().pos);
        }
    }
}

TEST_F(ShippedWorldPlacesTest, EverySpawnShowsTheWholePlayerEveryFightCanBeDeclinedAndARankRisesOnce) {
    const ShippedPlaces world;
    // The camera looks north from behind the player: a thing south of the spawn and close in
    // front of it, across the player's line, hides the figure.
    constexpr double kPlayerHalfWidth = 24;
    for (const auto& [id, zone] : world.zones) {
        SCOPED_TRACE(id);
        // Takes a thing as a strip across the view, `w` wide. With the spawn at (1600, 1900), a
        // prop 40 wide at (1620, 2000) is 100 ahead and 20 aside; 20 is less than 20 + 24, so it
        // hides the player. At x = 1650 it would be 50 aside and pass. A thing level with the
        // spawn or north of it has `ahead` at 0 or below and never counts.
        auto hides = [&](QPointF pos, double w) {
            const double ahead = pos.y() - zone.spawn.y();
            return ahead > 0 && ahead <= 250 && std::abs(pos.x() - zone.spawn.x()) < w / 2 + kPlayerHalfWidth;
        };
        for (const Prop& prop : zone.props) {
            EXPECT_FALSE(prop.kind != "transparent" && hides(prop.pos, prop.w)) << prop.kind;
        }
        for (const auto& thing : zone.interactables) {
            EXPECT_FALSE(hides(thing->pos, thing->w)) << thing->promptLabel();
        }
    }

    // A talk that starts a fight first asks, and one of its answers is "Not now", which ends it.
    std::set<std::string> onceEvents;
    // Holds the ids that events give themselves, while the lookup below uses the file name. An
    // event is therefore excused from the rank guard only if the two agree.
    for (const StoryEvent& event : world.events) {
        if (event.once) {
            onceEvents.insert(event.id);
        }
    }
    for (const PlacesTalk& talk : world.talks) {
        SCOPED_TRACE(talk.source);
        const bool onceEvent =
            talk.source.find("assets/story_events/") == 0 && onceEvents.contains(placesIdOf(talk.source));
        // Builds up as the beats are read in order, so the refusal has to stand in an earlier beat
        // than the fight, or in the same one. A "Not now" that comes after the fight beat does not
        // help.
        bool declinable = false;
        for (const auto& beat : talk.beats) {
            for (const auto& choice : placesChoices(*beat)) {
                // The three conditions belong together: a refusal that leads on to another beat or
                // carries an effect of its own is no plain way out.
                declinable = declinable || (choice->text == "Not now" && choice->nextBeat == "end" && !choice->setVar);
            }
            const bool fight =
                beat->setVar && (beat->setVar->rfind("duel.", 0) == 0 || beat->setVar->rfind("soul.", 0) == 0);
            // An object's effect shorthand is used on purpose and makes no talk.
            const bool shorthand = talk.source.find("assets/world_maps/") == 0 && talk.beats.size() <= 2;
            if (fight && !shorthand) {
                EXPECT_TRUE(declinable) << *beat->setVar << " is offered before it starts";
            }
            // A confidant's rank rises once for the moment of the story that raises it, not at
            // every talk nor at every won fight: the beat is guarded by the flag it sets, or
            // belongs to a once story event.
            const bool raisesRank = beat->setVar && beat->setVar->rfind("link.", 0) == 0;
            // A beat that sets the flag "helped" must have the condition "!flag:helped": the first
            // pass raises the rank and sets the flag, and from then on the condition is false. The
            // flag is asserted first because the expected text is built from it.
            if (raisesRank && !onceEvent) {
                ASSERT_TRUE(beat->setFlag) << *beat->setVar;
                EXPECT_EQ(beat->condition, std::optional<std::string>("!flag:" + *beat->setFlag)) << *beat->setVar;
            }
        }
    }
}

TEST_F(ShippedWorldPlacesTest, APersonsDuelSpeaksAsThemWithLinesOfItsOwn) {
    const ShippedPlaces world;
    const auto decks = test::runTask(loadAiDeckCatalog());
    for (const auto& [id, person] : world.people) {
        // The person's lines on the map, kept whole so they can be compared with what the same
        // person says after a duel.
        std::set<std::string> mapLines;
        std::optional<std::string> duel;
        for (const auto& beat : person.dialogue) {
            mapLines.insert(beat->text.value_or(""));
            if (beat->setVar && beat->setVar->rfind("duel.", 0) == 0) {
                // Takes the id between "duel." and "=": in "duel.hale=1" the sign is at 9, so four
                // characters from 5 give "hale". Without a sign the count becomes huge and
                // `substr` takes the rest. If several beats start a duel, the last one is the one
                // checked.
                duel = beat->setVar->substr(5, beat->setVar->find('=') - 5);
            }
        }
        if (!duel) {
            continue;
        }
        SCOPED_TRACE(id + " " + *duel);
        const AiDeck* deck = decks.find(*duel);
        ASSERT_NE(deck, nullptr);
        ASSERT_TRUE(deck->postBattleBeats);
        // The results of a duel can be told by the deck as well as by the talk, so both the won
        // and the lost list must be spoken by the person whose talk starts the fight.
        for (const StoryBeatList* beats : {&deck->postBattleBeats->victory, &deck->postBattleBeats->defeat}) {
            for (const auto& beat : *beats) {
                // A stage direction brings the person on; it says nothing.
                if (beat->type == BeatType::characterEnter) {
                    EXPECT_EQ(beat->character, std::optional<std::string>(id));
                    continue;
                }
                EXPECT_EQ(beat->speaker, std::optional<std::string>(id));
                EXPECT_FALSE(mapLines.contains(beat->text.value_or(""))) << *beat->text << " is said twice";
                for (const std::string& line : mapLines) {
                    // Comparing the first 20 bytes also catches a line that opens the same way and
                    // differs only later, which the whole-line check above would let pass.
                    EXPECT_NE(line.substr(0, 20), beat->text.value_or("").substr(0, 20)) << line;
                }
            }
        }
    }
}

TEST_F(ShippedWorldPlacesTest, ObjectTypesCoverEveryDrawingAndEveryConfidantAndRecipeIsReached) {
    const ShippedPlaces world;
    std::set<std::string> kinds;
    // Collects the drawings that the types use, not their ids, since several types may share one
    // drawing.
    for (const auto& [id, def] : world.objects) {
        EXPECT_EQ(id, def.id);
        kinds.insert(def.render);
    }
    const std::set<std::string> drawn = {"tree", "bush",         "house",   "chest",    "chest_open",
                                         "sign", "fountain",     "barrel",  "lamp",     "statue",
                                         "door", "interactable", "crystal", "signpost", "transparent"};
    for (const std::string& kind : drawn) {
        EXPECT_TRUE(kinds.contains(kind)) << kind;
    }
    // At least one type must name a drawing outside the list, so that the fallback is in use too.
    EXPECT_TRUE(std::any_of(kinds.begin(), kinds.end(), [&](const std::string& kind) { return !drawn.contains(kind); }))
        << "one type draws as the rounded default";

    const std::vector<std::pair<std::string, std::string>> effects = world.effects();
    // Looks for the prefix at the very start of the raw effect text. Including "+=" means that
    // only a rise counts, and it also keeps one confidant's id from matching a longer id that
    // begins with it.
    auto raised = [&](const std::string& prefix) {
        return std::any_of(effects.begin(), effects.end(),
                           [&](const auto& e) { return e.second.rfind(prefix, 0) == 0; });
    };
    const std::vector<Confidant> confidants = test::runTask(loadConfidants());
    EXPECT_EQ(confidants.size(), 5U);
    for (const Confidant& confidant : confidants) {
        EXPECT_TRUE(raised("link." + confidant.id + "+=")) << confidant.id;
    }

    const ItemCatalog items = test::runTask(loadItemCatalog());
    const auto recipes = test::runTask(loadRecipeCatalog());
    // Follows each recipe back to a source: an effect gives an item, and the item grants the
    // recipe. As the shop check forbids selling such items, the effects of beats and choices are
    // the sources counted.
    std::set<std::string> taught;
    for (const auto& [source, text] : effects) {
        const std::optional<WorldEffect> effect = parseWorldEffect(text);
        if (effect && effect->name.rfind("item.", 0) == 0) {
            // Skips the five characters of "item.". An id missing from the catalog is passed over
            // here, because the test of what the beats name already reports it.
            const auto item = items.find(effect->name.substr(5));
            if (item != items.end() && item->second.grantsRecipe) {
                taught.insert(*item->second.grantsRecipe);
            }
        }
    }
    ASSERT_FALSE(recipes.empty());
    for (const auto& [id, recipe] : recipes) {
        EXPECT_TRUE(taught.contains(id)) << "no placed item teaches " << id;
    }
}

TEST_F(ShippedWorldPlacesTest, TheAnimatedSpritesArePlacedAndTheirPicturesExist) {
    const ShippedPlaces world;
    // Keyed by picture path. `emplace` keeps the first entry, so if several props use one picture,
    // the settings of the first prop met are the ones compared.
    std::map<std::string, SpriteAnim> placed;
    // A sheet gives one entry and a frame list one for each picture, all holding the same
    // animation. Both parts run, as they are separate conditions.
    auto note = [&](const std::optional<SpriteAnim>& sprite) {
        if (sprite && sprite->sheet) {
            placed.emplace(*sprite->sheet, *sprite);
        }
        if (sprite && sprite->isFrameList()) {
            for (const std::string& path : *sprite->framePaths) {
                placed.emplace(path, *sprite);
            }
        }
    };
    for (const auto& [id, zone] : world.zones) {
        for (const Prop& prop : zone.props) {
            note(prop.sprite);
        }
    }
    const std::string root = executableFolder() + "/";
    // Sheet, frames, columns, frame time; a frame list has one picture a frame.
    const std::vector<std::tuple<std::string, int64_t, int64_t, int64_t>> expected = {
        {"assets/world/sprites/fountain_water.png", 4, 4, 160},  {"assets/world/sprites/lamp_flame_0.png", 1, 1, 140},
        {"assets/world/sprites/lamp_flame_1.png", 1, 1, 140},    {"assets/world/sprites/lamp_flame_2.png", 1, 1, 140},
        {"assets/world/sprites/crystal_shimmer.png", 6, 3, 120}, {"assets/world/sprites/banner.png", 4, 4, 200}};
    for (const auto& [path, frames, cols, frameMs] : expected) {
        SCOPED_TRACE(path);
        ASSERT_TRUE(placed.contains(path)) << "placed at least once";
        const SpriteAnim& sprite = placed.at(path);
        EXPECT_EQ(sprite.frameMs, frameMs);
        // Loaded straight from disk, not through the sprite cache, so the size is known at once
        // without waiting for a decode.
        const QImage image(QString::fromStdString(root + path));
        ASSERT_FALSE(image.isNull()) << "painted by the art tool";
        if (!sprite.isFrameList()) {
            EXPECT_EQ(sprite.frames, frames);
            EXPECT_EQ(sprite.cols, cols);
            // Rounds up to whole rows: 6 frames in 3 columns give 8 / 3 = 2 rows, and 4 frames in
            // 4 columns give 7 / 4 = 1. The picture must divide evenly by both counts, or the
            // frames would be cut at broken pixel positions.
            const int64_t rows = (frames + cols - 1) / cols;
            EXPECT_EQ(image.width() % cols, 0);
            EXPECT_EQ(image.height() % rows, 0);
        } else {
            // For a frame list the frame and column numbers in the table are not compared; the
            // length of the list is what matters.
            EXPECT_EQ(sprite.framePaths->size(), 3U);
        }
    }
}

// ---- Seeded tap walks over each shipped zone, at the map's own frame step.

class ShippedWorldWalkTest : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override { AssetBundle::setInstanceRoot(executableFolder()); }
};

// Each walk starts where the last one ended, at a tap anywhere in the zone, and is stepped at 60
// frames a second: it must arrive, find no way, or stop wedged within a minute of game time, and
// never leave the player inside an obstacle.
TEST_P(ShippedWorldWalkTest, EveryTapWalkEndsWithinAMinute) {
    // 10,000 walks take some 40 s a zone under the sanitizers: a thousand keep the test cheap
    // and still meet what one walk in thirty met before.
    constexpr int kWalks = 1000;
    constexpr int kFramesPerSecond = 60;
    // 60 seconds of 60 frames is 3,600 steps, the most that one walk may take before it counts as
    // endless.
    constexpr int kMostFrames = 60 * kFramesPerSecond;
    const ObjectCatalog objects = test::runTask(loadObjectCatalog());
    const std::string path = "assets/world_maps/" + GetParam() + ".json";
    const Zone zone = Zone::fromJsonText(placesText(path), path, objects);
    ASSERT_TRUE(zone.collision);
    const CollisionModel& model = *zone.collision;
    // The distance covered in one frame: the speed per second divided by the frame rate. A larger
    // step could hide or cause snags that the running game does not have.
    const double step = WorldMapTestScreenState::kWalkSpeed / kFramesPerSecond;

    // A fixed seed makes the taps the same on each run, so a failing walk number can be
    // reproduced. Changing the seed, the number of draws or a zone's size changes all the walks
    // that follow.
    SeededRandom random(20261219);
    QPointF position = zone.spawn;
    int arrived = 0;
    int noWay = 0;
    int wedged = 0;
    for (int walk = 0; walk < kWalks; ++walk) {
        const QPointF from = position;
        const QPointF tap(random.nextDouble() * zone.worldSize.width(), random.nextDouble() * zone.worldSize.height());
        std::vector<QPointF> route = findPath(model, position, tap);
        // The player has not moved, so the next walk starts from the same place. This is an
        // accepted outcome, as a tap may land on a spot that cannot be reached.
        if (route.empty()) {
            ++noWay;
            continue;
        }
        QPointF facing(0, 1);
        // Fresh for each walk. Progress carried over from the last route would be measured against
        // the wrong way and could make a new walk look stuck.
        WorldMapTestScreenState::TapWalkProgress progress;
        bool stuck = false;
        int frames = 0;
        for (; frames < kMostFrames && !route.empty() && !stuck; ++frames) {
            // Changes the position, the facing, the route and the progress in place, and returns
            // false once it gives up. The loop thus ends for one of three reasons: the route is
            // used up, the walk is stuck, or the frames have run out.
            stuck = !WorldMapTestScreenState::_walkAlong(zone, position, facing, route, step, progress);
        }
        // This holds for stuck walks too, so giving up must also clear the route. An empty route
        // therefore does not show that the walk arrived; `stuck` is what tells the two apart
        // below.
        ASSERT_TRUE(route.empty()) << "walk " << walk << " from (" << from.x() << ", " << from.y() << ") to ("
                                   << tap.x() << ", " << tap.y() << ") still walks after a minute, at (" << position.x()
                                   << ", " << position.y() << ")";
        // Checked after each walk, because the next one starts here and would begin inside the
        // obstacle.
        ASSERT_FALSE(model.isBlocked(position)) << "walk " << walk << " ends inside an obstacle";
        stuck ? ++wedged : ++arrived;
    }
    std::printf("%s: %d walks arrived, %d found no way, %d stopped wedged\n", GetParam().c_str(), arrived, noWay,
                wedged);
    // Fewer than 1000 / 100 = 10 walks may end wedged, so 9 pass and 10 fail.
    EXPECT_LT(wedged, kWalks / 100) << "a tap walk goes round what it meets";
}

// The ids are written out because the parameters are gathered before any `SetUp` has set the asset
// root, so the bundle cannot be listed here. The last argument names each test after its zone,
// which works because the ids hold just letters and underscores, as GoogleTest requires.
INSTANTIATE_TEST_SUITE_P(ShippedZones, ShippedWorldWalkTest,
                         ::testing::Values("earth", "whisperwood", "glasswater_docks", "hearthmoor_inn",
                                           "lighthouse_gallery"),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

TEST_F(ShippedWorldPlacesTest, TheWalkTestCoversEveryShippedZone) {
    const ShippedPlaces world;
    for (const auto& [id, zone] : world.zones) {
        // The counterpart of the fixed list above: a newly shipped zone fails here until it is
        // added in both places.
        EXPECT_TRUE(id == "earth" || id == "whisperwood" || id == "glasswater_docks" || id == "hearthmoor_inn" ||
                    id == "lighthouse_gallery")
            << id << " is walked";
    }
}

// ---- A fresh world over the shipped assets.

class ShippedWorldOpeningTest : public test::WorldHubTest {
protected:
    void SetUp() override {
        AssetBundle::setInstanceRoot(executableFolder());
        test::runTask(hub->_loadWorldState());
        test::runTask(hub->_load());
        ASSERT_TRUE(test::spinUntil([&]() { return !hub->_npcs.empty(); }));
    }
    // Returns the first thing in the current zone with this label, or null. It reads the hub's
    // zone at the time of the call, so after a change of zone the same label may give nothing.
    std::shared_ptr<const Interactable> thing(const std::string& label) const {
        for (const auto& candidate : hub->_zone->interactables) {
            if (candidate->label == label) {
                return candidate;
            }
        }
        return nullptr;
    }
    // Hands out the hub's own person and not a copy, so a pointer taken earlier shows later moves.
    std::shared_ptr<Npc> person(const std::string& name) const {
        for (const auto& npc : hub->_npcs) {
            if (npc->name == name) {
                return npc;
            }
        }
        return nullptr;
    }
    // Starts the talk and steps through it without picking an answer. The limit of 20 steps keeps
    // a talk that loops from hanging the test. The drain comes last, so what the tests check next
    // is the state after it.
    void talkThrough(const std::shared_ptr<const Interactive>& target) {
        hub->_interact(target);
        for (int i = 0; i < 20 && hub->_currentBeat(); ++i) {
            hub->_advanceBeat();
        }
        hub->_drainAfterFrame();
    }
};

TEST_F(ShippedWorldOpeningTest, TheCommonsOpensAtDawnAndItsThingsDoWhatTheySay) {
    // Fixes the order as well as the content: three zones are listed, and the inn and the gallery
    // are not among them.
    EXPECT_EQ(hub->_zoneIds,
              (std::vector<std::string>{"assets/world_maps/earth.json", "assets/world_maps/whisperwood.json",
                                        "assets/world_maps/glasswater_docks.json"}));
    EXPECT_EQ(hub->_zone->name, "Hearthmoor Commons");
    EXPECT_EQ(hub->_scene.position, QPointF(1600, 1900));
    EXPECT_EQ(hub->_timeOfDay(), "Dawn");
    EXPECT_EQ(hub->_dateDisplay(), std::optional<std::string>("Solday · 1 Firstbloom · Yr 1"));
    EXPECT_EQ(hub->_moneyDisplay(), std::optional<std::string>("✦0"));
    for (const char* name :
         {"Mirela Thornquist", "Brannoc Ashford", "Vesper the Lamplighter", "Pip", "Corporal Hale"}) {
        EXPECT_NE(person(name), nullptr) << name;
    }

    const auto purse = thing("Lost Purse");
    ASSERT_NE(purse, nullptr);
    talkThrough(purse);
    EXPECT_EQ(hub->_moneyDisplay(), std::optional<std::string>("✦50"));
    // The second use is the real check: the sum has to stay at 50 and not grow to 100.
    talkThrough(purse);
    EXPECT_EQ(hub->_moneyDisplay(), std::optional<std::string>("✦50")) << "a purse is found once";

    const auto hale = person("Corporal Hale");
    ASSERT_NE(hale, nullptr);
    // A copy, taken before the bell is rung. `hale` points at the live person, whose position
    // changes with the time of day.
    const QPointF dawnPost = hale->pos;
    talkThrough(thing("Bell Tower"));
    EXPECT_EQ(hub->_timeOfDay(), "Day");
    EXPECT_NE(hale->pos, dawnPost);
    // It is not enough that he has moved: he must stand exactly at the post his schedule gives for
    // Day.
    EXPECT_EQ(hale->pos, hale->schedule.at("Day"));

    // Emptied so that an entry left by the purse or the bell cannot satisfy the "menu_open" check
    // at the end.
    spots.clear();
    const auto store = thing("General Store");
    ASSERT_NE(store, nullptr);
    hub->_interact(store);
    EXPECT_EQ(hub->_currentBeat(), nullptr) << "no dialogue before the shop";
    ASSERT_TRUE(hub->_shop.has_value());
    EXPECT_EQ(hub->_shop->size(), 5U);
    EXPECT_NE(std::find(spots.begin(), spots.end(), "menu_open"), spots.end());
}

TEST_F(ShippedWorldOpeningTest, TheInnsDoorShowsTheInnkeeperAndNotTheCommonsPeople) {
    talkThrough(thing("Inn Door"));
    // Waits for the zone and for its innkeeper together, so that the check for absent people below
    // runs against the new zone's list and not one still being filled.
    ASSERT_TRUE(
        test::spinUntil([&]() { return hub->_currentZoneId() == "hearthmoor_inn" && person("Berta the Innkeeper"); }));
    EXPECT_EQ(hub->_zone->name, "The Kindled Hearth");
    EXPECT_EQ(person("Mirela Thornquist"), nullptr);
    EXPECT_EQ(hub->_zoneIds.size(), 3U) << "an interior is never listed";
}

// ---- Pictures.

class ShippedWorldPicturesTest : public ShippedWorldPlacesTest {
protected:
    static void save(const QImage& image, const std::string& name) {
        // Static, so the pictures of one run share a folder, which is removed when the program
        // ends. To keep them, set ZD_SHOT_DIR; the folder is created if needed and receives a
        // second copy.
        static QTemporaryDir folder;
        image.save(QDir(folder.path()).filePath(QString::fromStdString(name + ".png")));
        const QByteArray shots = qgetenv("ZD_SHOT_DIR");
        if (!shots.isEmpty()) {
            QDir().mkpath(QString::fromUtf8(shots));
            image.save(QDir(QString::fromUtf8(shots)).filePath(QString::fromStdString(name + ".png")));
        }
    }
};

TEST_F(ShippedWorldPicturesTest, EachZoneAtItsSpawn) {
    const ShippedPlaces world;
    // The painter asks the sprite cache on every frame and draws a stand-in until a picture is
    // decoded: the pictures are decoded first, so the shots show them.
    std::vector<std::string> pictures;
    for (const auto& [id, zone] : world.zones) {
        for (const Prop& prop : zone.props) {
            if (prop.sprite && prop.sprite->sheet) {
                pictures.push_back(*prop.sprite->sheet);
            }
            if (prop.sprite && prop.sprite->isFrameList()) {
                pictures.insert(pictures.end(), prop.sprite->framePaths->begin(), prop.sprite->framePaths->end());
            }
        }
    }
    // `all_of` stops at the first picture that is not ready, so later ones are asked for only once
    // the earlier ones are there. The wait repeats the question until the whole list is decoded.
    ASSERT_TRUE(test::spinUntil([&]() {
        return std::all_of(pictures.begin(), pictures.end(),
                           [](const std::string& path) { return worldSpriteCache().imageFor(path).has_value(); });
    }));
    // Paints one zone through the real painter and returns the image for further checks. Without
    // `at` the view is from the spawn; `where` goes into the file name, so that two views of one
    // zone do not overwrite each other.
    auto shot = [&](const std::string& id, size_t palette, double dayFraction, std::optional<QPointF> at = std::nullopt,
                    const std::string& where = "") {
        auto zone = std::make_shared<const Zone>(world.zones.at(id));
        Scene scene;
        scene.position = at.value_or(zone->spawn);
        std::vector<Dust> dust;
        std::vector<std::shared_ptr<Npc>> npcs;
        for (const auto& [pid, person] : world.people) {
            // People who appear only under a condition are left out, because no flags are set here
            // that could decide it.
            if (person.zone == id && !person.showIf) {
                auto npc = std::make_shared<Npc>(person);
                // Puts the person at the post for the palette shown, so the picture matches that
                // time of day. This `at` is the schedule entry and hides the parameter of the same
                // name, which has already been used for the scene's position.
                if (const auto at = npc->schedule.find(kPlacesPalettes[palette]); at != npc->schedule.end()) {
                    npc->pos = at->second;
                }
                npcs.push_back(npc);
            }
        }
        const InsertionOrderedSet flags;
        const CycleDef& colours = zone->cycles.at(palette);
        // The scene, dust, people and flags are passed as plain pointers to locals of this lambda,
        // so they have to stay alive until the painting is done.
        WorldMapPainter::Inputs in;
        in.zone = zone;
        in.scene = &scene;
        in.dust = &dust;
        in.npcs = &npcs;
        in.skyTop = QColor::fromRgba(colours.skyTop);
        in.skyBottom = QColor::fromRgba(colours.skyBottom);
        in.horizonColor = QColor::fromRgba(colours.horizon);
        in.groundColor = QColor::fromRgba(colours.ground);
        in.dayFraction = dayFraction;
        in.flags = &flags;
        QImage image(QSize(1280, 720), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::black);
        {
            // The inner block ends the painter before the pixels are read; Qt wants painting on an
            // image to be finished before the image is used elsewhere.
            QPainter painter(&image);
            WorldMapPainter frame;
            frame.setInputs(in);
            frame.paint(painter, QSizeF(image.size()));
        }
        // Something was drawn: not a single flat colour.
        std::set<QRgb> seen;
        // Samples every 40th pixel: 1280 / 40 = 32 columns by 720 / 40 = 18 rows, 576 samples, of
        // which more than 20 colours must differ. That is cheap and still catches an empty or flat
        // frame.
        for (int y = 0; y < image.height(); y += 40) {
            for (int x = 0; x < image.width(); x += 40) {
                seen.insert(image.pixel(x, y));
            }
        }
        EXPECT_GT(seen.size(), 20U) << id;
        save(image, "world_place_" + id + where + "_" + kPlacesPalettes[palette]);
        return image;
    };
    shot("earth", 0, 0.15);
    shot("earth", 3, 0.85);
    shot("whisperwood", 1, 0.5);
    // The harbour from the spawn at the pier's head and from the pier itself: water on either
    // side, in the palette's blue, and quay on the pier.
    const auto bluish = [](QColor c) { return c.blue() > c.green() && c.blue() > c.red() + 20; };
    for (const auto& [at, palette] :
         {std::pair{QPointF(2000, 1450), size_t{1}}, std::pair{QPointF(2080, 2250), size_t{1}},
          std::pair{QPointF(2080, 2250), size_t{3}}}) {
        const bool spawn = at == world.zones.at("glasswater_docks").spawn;
        const QImage image = shot("glasswater_docks", palette, 0.5, at, spawn ? "" : "_pier");
        // Built from the same image size and viewpoint as the shot, so a place in the world maps
        // to the pixel where the painter drew it. With another size or position the samples would
        // land elsewhere.
        const GroundCam cam = computeGroundCam(QSizeF(image.size()), at);
        const auto pixel = [&](QPointF point) { return image.pixelColor(cam.toScreen(point).toPoint()); };
        // Looks 500 south of the viewer, but never beyond 2590. From y = 1450 that is 1950; from
        // 2250 it would be 2750 and is held at 2590.
        const double nearY = std::min(at.y() + 500, 2590.0);
        for (const QPointF water : {QPointF(1700, nearY), QPointF(2300, nearY), QPointF(1650, 1850)}) {
            EXPECT_TRUE(bluish(pixel(water))) << kPlacesPalettes[palette] << " " << water.x() << ", " << water.y()
                                              << " seen from " << at.y() << " is water";
        }
        // The opposite case: without it, a picture that is blue all over would pass the water
        // checks. The sample lies 250 south of the viewer, held at 2350, so y is 1700 from the
        // spawn and 2350 from the pier.
        EXPECT_FALSE(bluish(pixel(QPointF(1900, std::min(at.y() + 250, 2350.0))))) << "the pier is quay";
    }
    shot("hearthmoor_inn", 2, 0.7);
    shot("lighthouse_gallery", 3, 0.85);
}

} // namespace
} // namespace zd
