// The soul attacks installed with the program: each one loads cleanly, everything it names is
// installed beside it, together they use every feature of the format, and each plays fair when
// run on the real simulation.

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QString>

#include "platform/asset_bundle.h"
#include "platform/json_text.h"
#include "platform/log.h"
#include "screens/soul/soul_attack_overlay.h"
#include "screens/soul/soul_attack_painter.h"
#include "screens/soul/soul_stage_painter.h"
#include "screens/world/world_sprite_cache.h"
#include "services/soul_attack_library.h"
#include "soul_core/soul_attack_def.h"
#include "soul_core/soul_bullets.h"
#include "soul_core/soul_sim.h"
#include "support/test_support.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace zd {
namespace {

using test::runTask;

// Loads a fixed table of attacks through SoulAttackLibrary once for the suite, then checks the
// definitions both by reading them and by playing them. SetUpTestSuite fills static maps that
// def() and all() hand out to the tests, so those accessors depend on it having run. Tests that
// need play give a definition to playSoulAttack, which ticks a SoulSim with scripted input and
// returns a SoulRunRecord of hits, contacts, close spawns and peak bullets to hold against limits.
// The stage test instead ticks its own SoulSim to chosen moments, paints it and counts pixels.
// Both ways of playing advance by this one frame length.
constexpr double kContentFrame = 1.0 / 60.0;

// What each shipped attack is: its name and its phases' modes and lengths.
struct ShippedSoulAttack {
    // Serves as the key in s_defs and as the argument to the library's load, and the loaded
    // definition has to carry the same id.
    std::string id;
    std::string name;
    // One pair per phase in play order: the soul mode, then the length in seconds. Count and order
    // are both compared, so {{"heart", 7}, {"heart", 8}} demands exactly two phases, the 7 s one
    // first.
    std::vector<std::pair<std::string, double>> phases;
    // Compared as a whole optional, so an entry without a value would demand an attack that names
    // no music.
    std::optional<std::string> music;
    // When true, the loading test also asks for a boss and for the soul_shards graze reward. Table
    // entries that leave it out stay false.
    bool story = false;
};

// The expectations are written by hand, so a change to an attack's name, music, phase modes or
// lengths has to be repeated here. Setup loads exactly these ids: an attack the library lists but
// this table lacks is not examined by the tests that walk all().
const std::vector<ShippedSoulAttack>& shippedSoulAttacks() {
    static const std::vector<ShippedSoulAttack> attacks = {
        {"eris/apple_of_discord", "Apple of Discord", {{"heart", 4}, {"heart", 4}}, "soul_duel", true},
        {"fool/tumbling_cards",
         "Tumbling Cards",
         {{"heart", 11}, {"spade", 12}, {"diamond", 11}, {"club", 12}},
         "soul_duel",
         true},
        {"magician/cipher_sigils",
         "Cipher's Sigils",
         {{"heart", 12}, {"heart", 12}, {"diamond", 12}, {"spade", 14}},
         "soul_duel",
         true},
        {"sandbox/pattern_gallery",
         "Pattern Gallery",
         {{"heart", 6}, {"heart", 6}, {"heart", 6}, {"heart", 6}, {"heart", 6}},
         "soul_practice"},
        {"sandbox/rhythm_drill", "Rhythm Drill", {{"club", 16}, {"club", 16}}, "soul_practice"},
        {"sandbox/shooter_drill", "Shooter Drill", {{"diamond", 14}, {"diamond", 14}}, "soul_practice"},
        {"tutorial/first_light", "First Light", {{"heart", 8}, {"heart", 8}, {"spade", 10}}, "soul_duel", true},
        {"world_thornlight", "Thornlight", {{"heart", 7}, {"heart", 8}}, "soul_duel"},
        {"world_wisp_vigil", "Wisp Vigil", {{"heart", 8}}, "soul_duel"},
    };
    return attacks;
}

// The shipped attacks, loaded once for the whole suite through the library, with every line the
// reading printed.
class SoulAttackContentTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The cache is emptied before the loads so that the definitions are read while the capture
        // below is listening. One left over from an earlier suite could come back without printing
        // anything.
        SoulAttackLibrary::clearCache();
        LogCapture capture;
        s_ids = runTask(SoulAttackLibrary::ids());
        for (const ShippedSoulAttack& shipped : shippedSoulAttacks()) {
            // A load that gives null is stored all the same. The loading test then reports the id,
            // all() skips it and def() throws for it.
            s_defs[shipped.id] = runTask(SoulAttackLibrary::load(shipped.id));
        }
        // Copied into a static member because the capture is a local of this function, while the
        // test that searches the lines runs later.
        s_lines = capture.lines();
    }
    static void TearDownTestSuite() {
        // The suite lets go of its own shared pointers before the library clears its cache, so
        // these statics do not keep the definitions alive after the tests.
        s_defs.clear();
        SoulAttackLibrary::clearCache();
    }

    // Treats an unknown id and an id whose load gave null alike: both throw with the id in the
    // message, so no test dereferences a null pointer. The reference is good until
    // TearDownTestSuite clears s_defs.
    static const SoulAttackDef& def(const std::string& id) {
        const auto found = s_defs.find(id);
        if (found == s_defs.end() || !found->second) {
            throw std::runtime_error("no shipped attack " + id);
        }
        return *found->second;
    }
    // The pointers are borrowed from s_defs and come in the map's order, sorted by id. Failed
    // loads are left out, so a test that loops over this list passes over them in silence and
    // relies on the loading test to report them.
    static std::vector<const SoulAttackDef*> all() {
        std::vector<const SoulAttackDef*> out;
        for (const auto& [id, loaded] : s_defs) {
            if (loaded) {
                out.push_back(loaded.get());
            }
        }
        return out;
    }

    // These are static because the test framework makes a new fixture object for each test, while
    // the loading is done once for them all.
    static inline std::vector<std::string> s_ids;
    static inline std::map<std::string, std::shared_ptr<const SoulAttackDef>> s_defs;
    static inline std::vector<std::string> s_lines;
};

// A file that cannot be read gives an empty optional instead of a failure, so callers have to
// assert on the result before they index into it.
std::optional<nlohmann::ordered_json> contentJson(const std::string& path) {
    const std::optional<std::string> text = AssetBundle::instance().loadString(path);
    if (!text) {
        return std::nullopt;
    }
    return parseJsonText(*text, path);
}

// An unresolved path turns into an empty string. contentFileExists takes that as missing, and a
// QImage built from it is null, which the sprite check catches.
std::string contentFile(const std::string& path) { return AssetBundle::instance().resolve(path).value_or(""); }

// A resolved name is not taken as proof on its own; the file must also be present on disk.
bool contentFileExists(const std::string& path) {
    const std::string file = contentFile(path);
    return !file.empty() && QFileInfo::exists(QString::fromStdString(file));
}

// ---- running an attack ----

// How the scripted player of a run behaves in each frame.
enum class SoulPlayer {
    still,    // never presses a key
    notesHit, // stands still and answers every rhythm note on time
};

// Outlives the simulation it describes. Counters start at zero, and result keeps its default value
// if the run is cut off before the simulation sets one.
struct SoulRunRecord {
    SoulAttackResult result;
    // Hits taken per phase index.
    std::map<int64_t, int64_t> hitsByPhase;
    // The phase index of the hit that ended the run, when one did.
    std::optional<int64_t> deathPhase;
    // The largest size of activeBullets() seen after any single tick, with healing bullets counted
    // too.
    int64_t peakBullets = 0;
    // Substeps of club phases in which a damaging bullet or an active laser touched the soul.
    int64_t clubContacts = 0;
    // Bullets spawned within 48 units of the soul in the first 0.75 s of the first phase.
    int64_t closeSpawns = 0;
};

// At most one press is set, since a lane equals only one of the names. The lane "crouch" goes to
// downPressed, and a name outside these four gives an input with nothing pressed.
SoulInput laneInput(const std::string& lane) {
    SoulInput input;
    input.leftPressed = lane == "left";
    input.rightPressed = lane == "right";
    input.jumpPressed = lane == "jump";
    input.downPressed = lane == "crouch";
    return input;
}

// Works out contact from positions alone, without listening to hit events, so the answer does not
// depend on whether the simulation counted a hit. Healing bullets do not count as a touch.
bool soulTouched(const SoulSim& sim) {
    const double soulRadius = sim.def.soul.radius;
    for (const SoulBullet& bullet : sim.activeBullets()) {
        const double reach = soulRadius + bullet.radius;
        // The distance is taken to the whole path from prevPos to pos, so a fast bullet that
        // starts on one side of the soul and ends on the other is still caught. Both sides are
        // squared to avoid a root: with radii 4 and 6 the reach is 10, and a squared distance of
        // 100 or less is a touch.
        if (bullet.heal < 1 && distSqToSegment(sim.soulPos, bullet.prevPos, bullet.pos) <= reach * reach) {
            return true;
        }
    }
    for (const ActiveLaser& laser : sim.activeLasers()) {
        // A laser in any state but active is ignored. The capsule takes a radius around the centre
        // line, hence half the width: a beam 20 wide reaches 10 to either side.
        if (laser.state() == LaserState::active &&
            circleTouchesCapsule(sim.soulPos, laser.def.from, laser.def.to, soulRadius, laser.def.width / 2)) {
            return true;
        }
    }
    return false;
}

// Plays a whole attack in frames of 1/60 s. `move` steers the soul in every frame where the
// player is not answering a note.
SoulRunRecord playSoulAttack(const SoulAttackDef& def, SoulPlayer player, int64_t hp, bool revive = false,
                             int64_t seed = 0, SoulVec move = {}) {
    SoulRunRecord record;
    // Holds the phase of the latest hit. It is noted when the event arrives, so a later change of
    // phaseIndex cannot alter which phase gets the blame for a death.
    int64_t phaseOfEvent = 0;
    // The callback has to be handed over while sim is still being constructed, so it reaches the
    // simulation through this pointer. It stays null until the constructor returns, and an event
    // raised before then is ignored rather than read from a half-built object.
    SoulSim* running = nullptr;
    SoulSim sim(
        def, hp,
        [&](const SoulSimEvent& event) {
            if (event.type == SoulSimEventType::hit && running) {
                ++record.hitsByPhase[running->phaseIndex];
                phaseOfEvent = running->phaseIndex;
            }
        },
        revive, seed, hp);
    running = &sim;
    // The cap is 60 × 600 = 36000 frames, ten minutes of play, so an attack that never sets a
    // result cannot hang the suite.
    for (int frame = 0; !sim.result && frame < 60 * 600; ++frame) {
        SoulInput input;
        input.move = move;
        if (player == SoulPlayer::notesHit && sim.soulMode() == "club") {
            // Steering is dropped for the whole of a club phase with this player, including frames
            // in which no note is due.
            input.move = {};
            // Only the first pending note matters. The break below ends the loop after one pass,
            // and an empty list simply leaves the input without a press.
            for (const SoulPendingNote pending : sim.pendingNotes()) {
                // Presses once the note will be at most 0.02 s away when this frame has passed.
                // With a frame of about 0.0167 s, a note 0.040 s off would still be 0.0233 s away,
                // so the player waits; one frame later it would be 0.0067 s away, and the key goes
                // down.
                if (pending.untilSec - kContentFrame <= 0.02) {
                    input = laneInput(pending.note.lane);
                }
                break;
            }
        }
        // All the counting below reads the state after this step, so the phase, mode and positions
        // are those the tick left behind.
        sim.tick(input, kContentFrame);
        int64_t live = 0;
        for (const SoulBullet& bullet : sim.activeBullets()) {
            ++live;
            // A bullet counts as newly born while its age is at most one frame; the 1e-9 absorbs
            // rounding in the sum of its steps. The phase test keeps later phases out of the
            // count.
            if (sim.phaseIndex == 0 && sim.elapsed <= 0.75 && bullet.age <= kContentFrame + 1e-9) {
                // Measured from the start of the bullet's last step, which lies nearer to its
                // birthplace than the end does. A gap of (30, 30) squares to 1800, below 48 × 48 =
                // 2304, and counts as close; (30, 40) gives 2500 and does not.
                const SoulVec gap = bullet.prevPos - sim.soulPos;
                record.closeSpawns += gap.lengthSquared() < 48.0 * 48.0 ? 1 : 0;
            }
        }
        record.peakBullets = std::max(record.peakBullets, live);
        // Sampled once after each tick, so a frame adds at most one however many bullets or lasers
        // overlap the soul. A frame that ends the run is left out.
        if (!sim.result && sim.soulMode() == "club" && soulTouched(sim)) {
            ++record.clubContacts;
        }
    }
    // Without a result the frame cap ended the loop, and the record keeps its default result and
    // no death phase.
    if (sim.result) {
        record.result = *sim.result;
        if (sim.result->outcome == SoulOutcome::died) {
            // The last hit seen is taken as the fatal one, so a surviving run leaves deathPhase
            // empty.
            record.deathPhase = phaseOfEvent;
        }
    }
    return record;
}

// A phase shows up only if it has an entry in the map. Two hits in phase 0 and one in phase 2 end
// the text with "hits by phase: 0=2 2=1", and phase 1 is not mentioned.
std::string soulContentSummary(const SoulRunRecord& record) {
    std::ostringstream out;
    out << record.result.toString() << " hits by phase:";
    for (const auto& [phase, hits] : record.hitsByPhase) {
        out << " " << phase << "=" << hits;
    }
    return out.str();
}

// ---- the tests ----

TEST_F(SoulAttackContentTest, EveryShippedAttackLoadsCleanlyAsItsTableSays) {
    for (const ShippedSoulAttack& shipped : shippedSoulAttacks()) {
        SCOPED_TRACE(shipped.id);
        EXPECT_NE(std::find(s_ids.begin(), s_ids.end(), shipped.id), s_ids.end()) << "not listed";
        // Has to stop the test on null, because def() on the next line would throw for the same
        // id.
        ASSERT_TRUE(s_defs[shipped.id]) << "did not load";
        const SoulAttackDef& attack = def(shipped.id);
        EXPECT_EQ(attack.id, shipped.id);
        EXPECT_EQ(attack.name, shipped.name);
        EXPECT_EQ(attack.music, shipped.music);
        // The loop below indexes both lists with one counter, so unequal sizes must end the test
        // here.
        ASSERT_EQ(attack.phases.size(), shipped.phases.size());
        for (std::size_t i = 0; i < attack.phases.size(); ++i) {
            EXPECT_EQ(attack.phases[i].soulMode, shipped.phases[i].first) << "phase " << i;
            EXPECT_DOUBLE_EQ(attack.phases[i].durationSec, shipped.phases[i].second) << "phase " << i;
        }
        // The two sets are compared whole, so a missing key fails and so does an extra one.
        // Whether each key leads to a real sound is left to the next test.
        const std::set<std::string> soundKeys = {"hit",       "graze",    "heal", "shot", "targetDown",
                                                 "noteHit", "laser"};
        std::set<std::string> mapped;
        for (const auto& [key, spot] : attack.sfx) {
            mapped.insert(key);
        }
        EXPECT_EQ(mapped, soundKeys);
        if (shipped.story) {
            EXPECT_EQ(attack.graze.rewardVar, std::optional<std::string>("soul_shards"));
            EXPECT_TRUE(attack.boss.has_value());
        }
    }
    // Checked after the loop because one capture covers all the loads and its lines are not sorted
    // by attack; the offending line itself is printed on failure.
    for (const std::string& line : s_lines) {
        EXPECT_EQ(line.find("Unknown"), std::string::npos) << line;
        EXPECT_EQ(line.find("not implemented"), std::string::npos) << line;
        EXPECT_EQ(line.find("failed to load"), std::string::npos) << line;
    }
}

// Follows each name hop by hop down to a file. A sound key leads to a spot, the spot to an sfx_id,
// that id to an asset path in ui.json; a music context leads to its tracks; sprites and boss
// pictures go through the same path functions the screens offer. Most hops are asserted because
// the next one indexes with their result.
TEST_F(SoulAttackContentTest, EverythingAnAttackNamesIsInstalled) {
    const std::optional<nlohmann::ordered_json> spots = contentJson("assets/audio/sound_spots.json");
    const std::optional<nlohmann::ordered_json> sounds = contentJson("assets/vfx/sounds/ui.json");
    const std::optional<nlohmann::ordered_json> music = contentJson("assets/audio/music_config.json");
    ASSERT_TRUE(spots && sounds && music);
    // ui.json keeps its sounds in an array, so they are indexed by id first. If an id appears
    // twice, the later path wins.
    std::map<std::string, std::string> soundFiles;
    for (const auto& sound : (*sounds)["sounds"]) {
        soundFiles[sound.value("id", "")] = sound.value("asset_path", "");
    }
    for (const SoulAttackDef* attack : all()) {
        SCOPED_TRACE(attack->id);
        for (const auto& [key, spot] : attack->sfx) {
            // This must stop the test: the document is const, and indexing a const JSON object
            // with a missing key is undefined in nlohmann::json rather than an insertion.
            ASSERT_TRUE((*spots)["spots"].contains(spot)) << "no sound spot " << spot;
            const std::string sfxId = (*spots)["spots"][spot].value("sfx_id", "");
            ASSERT_TRUE(soundFiles.contains(sfxId)) << spot << " plays " << sfxId << ", which ui.json lacks";
            EXPECT_TRUE(contentFileExists(soundFiles[sfxId])) << soundFiles[sfxId];
        }
        ASSERT_TRUE(attack->music.has_value());
        ASSERT_TRUE((*music)["contexts"].contains(*attack->music)) << "no music context " << *attack->music;
        for (const auto& track : (*music)["contexts"][*attack->music]["tracks"]) {
            EXPECT_TRUE(contentFileExists("assets/audio/music/" + track.get<std::string>())) << track;
        }
        // A set, so a sprite shared by many emitters is opened once. Names are gathered from the
        // attack's defaults, its emitters and its events.
        std::set<std::string> sprites;
        const auto noteSprite = [&](const SoulBulletSpec& spec) {
            if (spec.sprite) {
                sprites.insert(*spec.sprite);
            }
        };
        noteSprite(attack->defaults);
        std::set<std::string> expressions;
        if (attack->boss) {
            expressions.insert(attack->boss->expression);
        }
        for (const SoulPhaseDef& phase : attack->phases) {
            for (const SoulEmitterDef& emitter : phase.emitters) {
                noteSprite(emitter.bullet);
            }
            for (const SoulEventDef& event : phase.events) {
                noteSprite(event.bullet);
            }
            if (phase.bossExpression) {
                EXPECT_TRUE(attack->boss.has_value()) << phase.id << " has a boss expression but no boss";
                expressions.insert(*phase.bossExpression);
            }
        }
        for (const std::string& sprite : sprites) {
            const std::optional<std::string> path = SoulAttackPainter::spritePath(sprite);
            ASSERT_TRUE(path.has_value()) << sprite;
            const QImage image(QString::fromStdString(contentFile(*path)));
            ASSERT_FALSE(image.isNull()) << *path;
            EXPECT_EQ(image.size(), QSize(64, 64)) << *path;
            EXPECT_TRUE(image.hasAlphaChannel()) << *path;
            // An image can have an alpha channel and still be opaque throughout, so one corner
            // pixel is read as well and has to be fully transparent.
            EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0) << *path << " has no transparent ground";
        }
        for (const std::string& expression : expressions) {
            const std::optional<std::string> picture =
                SoulBossOnStage::picturePath(attack->boss->characterId, expression);
            ASSERT_TRUE(picture.has_value()) << expression;
            EXPECT_TRUE(contentFileExists(*picture)) << *picture;
        }
    }
}

// The sprites as a player sees them: the story attacks painted mid-play at 1920 × 1080, written
// beside the tests. Where a card flies, the card's pale face shows rather than a plain dot.
TEST_F(SoulAttackContentTest, TheSpritesShowOnTheStageMidPlay) {
    const QSize window(1920, 1080);
    const QString folder = QCoreApplication::applicationDirPath() + "/test_output/soul_attacks";
    QDir().mkpath(folder);
    // Times are in seconds from the start of the attack and are turned into whole frames below:
    // 16.5 becomes 990 ticks.
    const struct {
        const char* id;
        double atSec;
    } moments[] = {{"tutorial/first_light", 6.5},    {"tutorial/first_light", 12.0}, {"eris/apple_of_discord", 3.2},
                   {"eris/apple_of_discord", 6.6},   {"fool/tumbling_cards", 8.0},   {"fool/tumbling_cards", 16.5},
                   {"fool/tumbling_cards", 30.0},    {"fool/tumbling_cards", 41.0},  {"magician/cipher_sigils", 7.4},
                   {"magician/cipher_sigils", 20.0}, {"magician/cipher_sigils", 31.0},
                   {"magician/cipher_sigils", 44.0}, {"sandbox/pattern_gallery", 21.0},
                   {"sandbox/rhythm_drill", 22.0}};
    // Painters never wait for a picture: have every sprite decoded before the first frame.
    const auto allDecoded = [] {
        bool all = true;
        for (const char* name : {"golden_apple", "ribbon_knot", "card_heart", "card_spade", "card_club", "card_diamond",
                                 "cipher_sigil", "rune_mote"}) {
            // The call stands to the left of && so that each pass asks for all eight pictures.
            // With the flag first, one undecoded picture would short-circuit the requests for
            // those after it.
            all = WorldSpriteCache::instance().imageFor(*SoulAttackPainter::spritePath(name)).has_value() && all;
        }
        return all;
    };
    // Painting before the pictures are ready would leave nothing to judge in the pixel count
    // below, so a timeout ends the test.
    ASSERT_TRUE(test::spinUntil(allDecoded));
    int64_t cardsSeen = 0;
    for (const auto& moment : moments) {
        SCOPED_TRACE(std::string(moment.id) + " at " + std::to_string(moment.atSec));
        // The large hit-point count lets the soul take hits on the way without ending the run
        // before the chosen moment, which the assertion after the loop confirms. The fixed seed 0
        // is used for every moment.
        SoulSim sim(def(moment.id), 9999, [](const SoulSimEvent&) {}, false, 0, 9999);
        // A soul that drifts in a slow circle, so the picture is not of a soul standing still.
        for (int frame = 0; frame < static_cast<int>(moment.atSec * 60) && !sim.result; ++frame) {
            SoulInput input;
            // The heading turns by 1/40 radian a frame, so a full circle takes about 251 frames,
            // or 4.2 s.
            input.move = {std::cos(frame / 40.0), std::sin(frame / 40.0)};
            sim.tick(input, kContentFrame);
        }
        ASSERT_FALSE(sim.result.has_value());
        QImage image(window, QImage::Format_ARGB32_Premultiplied);
        // This dark fill, 28, 31, 43 in red, green and blue, lies far below the pale limits used
        // later, so bare ground cannot be counted as a card's face.
        image.fill(QColor(0x1C, 0x1F, 0x2B));
        SoulStagePainter stage(sim, [] { return 1.0; });
        SoulAttackPainter attack(sim, [] { return 1.0; }, [] { return 0.0; }, 9999, false);
        {
            // The braces end the painter before the image is saved and its pixels are read. The
            // stage is painted first so that the attack lies on top.
            QPainter painter(&image);
            stage.paint(painter, window);
            attack.paint(painter, window);
        }
        // The slash in an id would name a subfolder, so it is replaced; the result looks like
        // fool_tumbling_cards_16.5.png.
        const QString name = QString::fromStdString(moment.id).replace('/', '_') + "_" +
                             QString::number(moment.atSec, 'f', 1) + ".png";
        EXPECT_TRUE(image.save(QDir(folder).filePath(name)));
        const SoulScreenFit fit = SoulStagePainter::fit(window);
        const QRectF arena = SoulStagePainter::stageRect(sim, window, 1.0);
        for (const SoulBullet& bullet : sim.activeBullets()) {
            if (!bullet.sprite || !bullet.sprite->starts_with("card_")) {
                continue;
            }
            // Turns simulation units into window pixels. With a centre of (960, 540) and a scale
            // of 2, a bullet at (10, -20) lands on (980, 500).
            const QPointF centre = fit.centre + QPointF(bullet.pos.x, bullet.pos.y) * fit.scale;
            // The square reaches 1.4 radii from the centre to each side. A radius of 8 at scale 2
            // gives a half side of 22.4, so a square about 45 pixels wide.
            const double half = 1.4 * bullet.radius * fit.scale;
            const QRect square = QRectF(centre.x() - half, centre.y() - half, 2 * half, 2 * half).toRect();
            // A card that is not wholly inside the arena might show only part of its face, so it
            // is not judged.
            if (!arena.contains(square)) {
                continue;
            }
            int pale = 0;
            for (int y = square.top(); y <= square.bottom(); ++y) {
                for (int x = square.left(); x <= square.right(); ++x) {
                    const QColor pixel = image.pixelColor(x, y);
                    // All three channels must be high, with blue allowed to be lowest, so a warm
                    // off-white passes and saturated colours do not.
                    pale += pixel.red() > 200 && pixel.green() > 190 && pixel.blue() > 160 ? 1 : 0;
                }
            }
            // More than an eighth of the square must be pale. For 45 × 45 = 2025 pixels the
            // integer division gives 253, so 254 are needed.
            EXPECT_GT(pale, square.width() * square.height() / 8) << *bullet.sprite << " at " << bullet.pos.x << ", "
                                                                  << bullet.pos.y;
            ++cardsSeen;
        }
    }
    // The loop skips bullets that are not cards and cards at the edge. Without this line the test
    // would pass even if it had never looked at a single card.
    EXPECT_GT(cardsSeen, 0);
}

TEST_F(SoulAttackContentTest, TogetherTheAttacksUseEveryPartOfTheFormat) {
    using PhaseTest = std::function<bool(const SoulAttackDef&, const SoulPhaseDef&)>;
    // Stops at the first phase that satisfies the test. The attack is passed along with the phase
    // because the boss and the graze reward belong to the attack.
    const auto anyPhase = [this](const PhaseTest& test) {
        for (const SoulAttackDef* attack : all()) {
            for (const SoulPhaseDef& phase : attack->phases) {
                if (test(*attack, phase)) {
                    return true;
                }
            }
        }
        return false;
    };
    const auto anyEmitter = [&](const std::function<bool(const SoulEmitterDef&)>& test) {
        return anyPhase([&](const SoulAttackDef&, const SoulPhaseDef& phase) {
            return std::any_of(phase.emitters.begin(), phase.emitters.end(), test);
        });
    };
    // Looks at the bullet as its emitter or bezierBullet event holds it, without resolving it
    // against the attack's defaults. Bullets on other event types are not considered.
    const auto anyBullet = [&](const std::function<bool(const SoulBulletSpec&)>& test) {
        return anyPhase([&](const SoulAttackDef&, const SoulPhaseDef& phase) {
            return std::any_of(phase.emitters.begin(), phase.emitters.end(),
                               [&](const SoulEmitterDef& e) { return test(e.bullet); }) ||
                   std::any_of(phase.events.begin(), phase.events.end(),
                               [&](const SoulEventDef& e) { return e.type == "bezierBullet" && test(e.bullet); });
        });
    };
    const auto anyEvent = [&](const std::string& type) {
        return anyPhase([&](const SoulAttackDef&, const SoulPhaseDef& phase) {
            return std::any_of(phase.events.begin(), phase.events.end(),
                               [&](const SoulEventDef& e) { return e.type == type; });
        });
    };
    const auto pattern = [&](const std::string& name) {
        return anyEmitter([&](const SoulEmitterDef& e) { return e.pattern == name; });
    };
    const auto behaviour = [&](const std::string& name) {
        return anyBullet([&](const SoulBulletSpec& b) { return b.behavior == name; });
    };
    const auto mode = [&](const std::string& name) {
        return anyPhase([&](const SoulAttackDef&, const SoulPhaseDef& phase) { return phase.soulMode == name; });
    };
    // Every answer is worked out while this array is being filled, so the loop below only reports.
    const struct {
        const char* feature;
        bool used;
    } coverage[] = {
        {"a linear emitter", pattern("linear")},
        {"an aimed emitter", pattern("aimed")},
        {"a radial burst", pattern("radialBurst")},
        {"a spiral", pattern("spiral")},
        {"a wall", pattern("wall")},
        {"a laser", anyEvent("laser")},
        {"a bezier bullet", anyEvent("bezierBullet")},
        {"straight bullets", behaviour("none")},
        {"homing bullets", behaviour("homing")},
        {"bouncing bullets", behaviour("bounce")},
        {"a heal bullet", anyBullet([](const SoulBulletSpec& b) { return b.heal >= 1; })},
        {"a heart phase", mode("heart")},
        {"a spade phase", mode("spade")},
        {"a diamond phase", mode("diamond")},
        {"a club phase", mode("club")},
        {"a boss with expressions per phase",
         anyPhase([](const SoulAttackDef& a, const SoulPhaseDef& p) { return a.boss && p.bossExpression; })},
        {"dialogue", anyPhase([](const SoulAttackDef&, const SoulPhaseDef& p) { return !p.dialogue.empty(); })},
        {"bullets carried over", anyPhase([](const SoulAttackDef&, const SoulPhaseDef& p) { return p.carryOverBullets; })},
        {"a box resize", anyPhase([](const SoulAttackDef&, const SoulPhaseDef& p) { return p.resizeSec > 0; })},
        {"a sprite on bullets", anyBullet([](const SoulBulletSpec& b) { return b.sprite.has_value(); })},
        {"aim jitter", anyEmitter([](const SoulEmitterDef& e) { return e.pattern == "aimed" && e.aimJitterDeg > 0; })},
        {"a graze reward", anyPhase([](const SoulAttackDef& a, const SoulPhaseDef&) { return a.graze.rewardVar.has_value(); })},
        {"target waves", anyPhase([](const SoulAttackDef&, const SoulPhaseDef& p) { return !p.waves.empty(); })},
        {"rhythm notes", anyPhase([](const SoulAttackDef&, const SoulPhaseDef& p) { return !p.notes.empty(); })},
    };
    // Expectations rather than assertions, so one run names all the missing features.
    for (const auto& entry : coverage) {
        EXPECT_TRUE(entry.used) << "no shipped attack has " << entry.feature;
    }
}

// Reads the limits straight from the definitions without running the simulation, so it holds for
// every seed and every way of playing.
TEST_F(SoulAttackContentTest, EveryLaserWallNoteAndLineLeavesRoomToPlay) {
    for (const SoulAttackDef* attack : all()) {
        for (const SoulPhaseDef& phase : attack->phases) {
            SCOPED_TRACE(attack->id + " / " + phase.id);
            for (const SoulEventDef& event : phase.events) {
                if (event.type == "laser") {
                    EXPECT_GE(event.telegraphSec, 0.6) << "laser at " << event.atSec;
                    EXPECT_GE(event.activeSec, 0.1) << "laser at " << event.atSec;
                }
            }
            for (const SoulEmitterDef& emitter : phase.emitters) {
                if (emitter.pattern != "wall") {
                    continue;
                }
                // The opening is computed by dividing by count - 1, so a wall of one bullet must
                // be stopped here.
                ASSERT_GE(emitter.count, 2) << emitter.id;
                // Resolved against the defaults first, so that a radius given only there still
                // narrows the opening.
                const double radius = emitter.bullet.resolve(attack->defaults).radius;
                // Bullets stand spanPx / (count - 1) apart, and leaving out gapCount of them joins
                // gapCount + 1 spacings; a radius is then lost on either side. With 11 bullets
                // over 300 units, a gap of 1 and a radius of 6, that is 2 × 30 - 12 = 48, which
                // passes the limit of 30.
                const double opening = static_cast<double>(emitter.gapCount + 1) * emitter.spanPx /
                                           static_cast<double>(emitter.count - 1) -
                                       2 * radius;
                EXPECT_GE(opening, 30.0) << emitter.id;
            }
            for (std::size_t i = 0; i < phase.notes.size(); ++i) {
                EXPECT_GE(phase.notes[i].atSec, 0.25) << phase.notes[i].lane;
                if (i > 0) {
                    // This also demands that notes are listed in order of time, since a step
                    // backwards gives a negative gap. The 1e-9 is needed because 2.3 - 2.0 in
                    // doubles comes out slightly under 0.3.
                    EXPECT_GE(phase.notes[i].atSec - phase.notes[i - 1].atSec, 0.3 - 1e-9)
                        << "notes at " << phase.notes[i - 1].atSec << " and " << phase.notes[i].atSec;
                }
            }
            for (const SoulDialogueLine& line : phase.dialogue) {
                // Measured as a QString, so an accented letter stored in several UTF-8 bytes does
                // not use up the limit several times over.
                EXPECT_LE(QString::fromStdString(line.text).size(), 60) << line.text;
                EXPECT_FALSE(line.text.empty());
            }
        }
    }
    // Lines from all phases are pooled, so a lesson may move between phases, but its wording must
    // match the list below exactly.
    std::vector<std::string> tutorialLines;
    for (const SoulPhaseDef& phase : def("tutorial/first_light").phases) {
        for (const SoulDialogueLine& line : phase.dialogue) {
            tutorialLines.push_back(line.text);
        }
    }
    for (const char* taught : {"Arrow keys or WASD move your soul.", "Slip close past a shot to graze it.",
                               "Green light mends you.", "Your soul grows heavy. Space, W or Up to jump."}) {
        EXPECT_NE(std::find(tutorialLines.begin(), tutorialLines.end(), taught), tutorialLines.end()) << taught;
    }
}

TEST_F(SoulAttackContentTest, NoBulletIsBornBesideTheSoulInTheOpeningMoments) {
    // Standing still plus the eight directions, each held for the whole run, because a spawn point
    // that is far from a resting soul may be close to one that has moved.
    const SoulVec directions[] = {{0, 0}, {1, 0}, {-1, 0}, {0, 1}, {0, -1}, {1, 1}, {1, -1}, {-1, 1}, {-1, -1}};
    for (const SoulAttackDef* attack : all()) {
        for (const SoulVec move : directions) {
            SCOPED_TRACE(attack->id + " moving " + std::to_string(move.x) + "," + std::to_string(move.y));
            const SoulRunRecord record = playSoulAttack(*attack, SoulPlayer::still, 9999, false, 0, move);
            EXPECT_EQ(record.closeSpawns, 0);
        }
    }
}

TEST_F(SoulAttackContentTest, ClubPhasesOnlyPassBesideTheSoul) {
    for (const SoulAttackDef* attack : all()) {
        const bool hasClub = std::any_of(attack->phases.begin(), attack->phases.end(),
                                         [](const SoulPhaseDef& p) { return p.soulMode == "club"; });
        // An attack without a club phase could only ever report zero contacts, so running it would
        // prove nothing.
        if (!hasClub) {
            continue;
        }
        // Key presses feed into the simulation and may change where the soul is, so the bullets
        // must miss it whether the notes are answered or not.
        for (const SoulPlayer player : {SoulPlayer::notesHit, SoulPlayer::still}) {
            SCOPED_TRACE(attack->id + (player == SoulPlayer::still ? " answering no note" : " answering every note"));
            const SoulRunRecord record = playSoulAttack(*attack, player, 9999);
            // Contacts are counted instead of hits, so a hit from anything but a bullet or laser
            // does not disturb this check.
            EXPECT_EQ(record.clubContacts, 0);
        }
    }
    // Every note answered in time: the drill ends without a scratch.
    const SoulRunRecord drill = playSoulAttack(def("sandbox/rhythm_drill"), SoulPlayer::notesHit, 20);
    EXPECT_EQ(drill.result.outcome, SoulOutcome::survived);
    EXPECT_EQ(drill.result.hits, 0);
    EXPECT_EQ(drill.result.hp, 20);
}

TEST_F(SoulAttackContentTest, AStillSoulLearnsGentlyAndIsFoundByTheGalleryAimedPhase) {
    for (int64_t seed = 0; seed < 10; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        // Not const, because reading hitsByPhase[0] inserts a zero when the first phase landed no
        // hit.
        SoulRunRecord tutorial = playSoulAttack(def("tutorial/first_light"), SoulPlayer::still, 20, false, seed);
        EXPECT_LE(tutorial.hitsByPhase[0], 2);
        EXPECT_EQ(tutorial.result.outcome, SoulOutcome::survived) << soulContentSummary(tutorial);
    }
    // The gallery's first phase spares a soul that stays put; the aimed one finds it.
    const SoulRunRecord death = playSoulAttack(def("sandbox/pattern_gallery"), SoulPlayer::still, 1);
    EXPECT_EQ(death.result.outcome, SoulOutcome::died);
    // With a single hit point the first hit is fatal, so a death in phase 1 also shows that phase
    // 0 landed none.
    EXPECT_EQ(death.deathPhase, std::optional<int64_t>(1));
    // The same attack, player and seed, now with revival allowed: the run has to reach its end
    // after at least one revive.
    const SoulRunRecord revived = playSoulAttack(def("sandbox/pattern_gallery"), SoulPlayer::still, 1, true);
    EXPECT_EQ(revived.result.outcome, SoulOutcome::survived);
    EXPECT_GE(revived.result.revives, 1);
}

TEST_F(SoulAttackContentTest, NoAttackCrowdsThePool) {
    for (const SoulAttackDef* attack : all()) {
        SCOPED_TRACE(attack->id);
        const SoulRunRecord record = playSoulAttack(*attack, SoulPlayer::still, 9999);
        // The record includes healing bullets, and the bound is strict, so 299 is the highest peak
        // that passes.
        EXPECT_LT(record.peakBullets, 300);
        // Puts the peak into the test report as well as on the console, where it can be compared
        // between runs.
        RecordProperty(attack->id + " peak bullets", static_cast<int>(record.peakBullets));
        std::cout << "[soul content] " << attack->id << ": peak " << record.peakBullets << " live bullets\n";
    }
}

// Not a rule: the hits a soul that never moves takes in each attack, seed by seed, for whoever
// tunes the story's attacks.
TEST_F(SoulAttackContentTest, StillSoulHitsPerSeedAreReported) {
    for (const SoulAttackDef* attack : all()) {
        std::ostringstream line;
        line << "[soul content] still soul in " << attack->id << ", seeds 0-9:";
        for (int64_t seed = 0; seed < 10; ++seed) {
            const SoulRunRecord record = playSoulAttack(*attack, SoulPlayer::still, 9999, false, seed);
            line << " " << record.result.hits;
            // With 9999 hit points an attack should run to its end, so the hit count covers its
            // whole length.
            EXPECT_TRUE(record.result.outcome == SoulOutcome::survived);
        }
        // The bracketed breakdown by phase comes from one further run with the default seed 0, not
        // from a sum over the ten seeds.
        std::cout << line.str() << " (" << soulContentSummary(playSoulAttack(*attack, SoulPlayer::still, 9999))
                  << ")\n";
    }
}

} // namespace
} // namespace zd
