// Writes the game's sound effects and music as 16-bit PCM WAV files into an assets folder:
//   zd_sound_gen <assets folder> [<stamp file>]
// Every sound is synthesised from fixed seeds, so each run writes the same bytes. The stamp file,
// when named, is written last, for the build to know the set is complete.

#include "sounds.h"
#include "synth.h"

#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

namespace {

using zd::synth::Samples;

// Pairs a file name, without folder or extension, with the function that makes its sound. The
// pointer takes no arguments, so an effect carries its own seeds and lengths.
struct Effect {
    const char* file;
    Samples (*make)();
};

// Effects are made and written in this order. Names must differ, since the name alone decides the
// path: two entries with the same one would go to the same file.
const std::vector<Effect> kEffects = {
    {"ice_cast", zd::sounds::iceCast},
    {"ice_whoosh", zd::sounds::iceWhoosh},
    {"ice_shatter", zd::sounds::iceShatter},
    {"ice_freeze", zd::sounds::iceFreeze},
    {"ice_crack", zd::sounds::iceCrack},
    {"summon_holy", zd::sounds::summonHoly},
    {"summon_dark", zd::sounds::summonDark},
    {"summon_arcane", zd::sounds::summonArcane},
    {"summon_stone", zd::sounds::summonStone},
    {"slash_swing", zd::sounds::slashSwing},
    {"stab_thrust", zd::sounds::stabThrust},
    {"crush_hit", zd::sounds::crushHit},
    {"arrow_whoosh", zd::sounds::arrowWhoosh},
    {"arrow_hit", zd::sounds::arrowHit},
    {"fire_burst", zd::sounds::fireBurst},
    {"shadow_charge", zd::sounds::shadowCharge},
    {"shadow_explosion", zd::sounds::shadowExplosion},
    {"holy_beam", zd::sounds::holyBeam},
    {"heal_sparkle", zd::sounds::healSparkle},
    {"dark_cast", zd::sounds::darkCast},
    {"dark_projectile", zd::sounds::darkProjectile},
    {"dark_impact", zd::sounds::darkImpact},
    {"spell_buff_shimmer", zd::sounds::spellBuffShimmer},
    {"turn_bell_player", zd::sounds::turnBellPlayer},
    {"turn_bell_opponent", zd::sounds::turnBellOpponent},
    {"phase_chime_draw", zd::sounds::phaseChimeDraw},
    {"phase_chime_main", zd::sounds::phaseChimeMain},
    {"phase_drum_battle", zd::sounds::phaseDrumBattle},
    {"phase_chime_end", zd::sounds::phaseChimeEnd},
    {"card_whoosh", zd::sounds::cardWhoosh},
    {"card_draw_flick", zd::sounds::cardDrawFlick},
    {"card_discard_burn", zd::sounds::cardDiscardBurn},
    {"fanfare_victory", zd::sounds::fanfareVictory},
    {"lament_defeat", zd::sounds::lamentDefeat},
    {"ui_confirm_click", zd::sounds::uiConfirmClick},
    {"ui_menu_open", zd::sounds::uiMenuOpen},
    {"ui_select", zd::sounds::uiSelect},
    {"item_equip_clink", zd::sounds::itemEquipClink},
    {"soul_hit_thud", zd::sounds::soulHitThud},
    {"soul_graze_tick", zd::sounds::soulGrazeTick},
    {"soul_heal_chime", zd::sounds::soulHealChime},
    {"soul_shot_pip", zd::sounds::soulShotPip},
    {"soul_target_pop", zd::sounds::soulTargetPop},
    {"soul_note_bell", zd::sounds::soulNoteBell},
    {"soul_laser_hum", zd::sounds::soulLaserHum},
};

} // namespace

// Exit codes tell the build what happened: 2 for a missing argument, 1 when at least one file
// could not be written, 0 when all were.
int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << "usage: zd_sound_gen <assets folder> [<stamp file>]\n";
        return 2;
    }
    const std::filesystem::path assets = argv[1];
    const auto effects = assets / "audio" / "sfx";
    const auto music = assets / "audio" / "music";
    // The overloads taking an error code do not throw when a folder cannot be made. The run
    // carries on, and the results of the writes below decide whether it failed.
    std::error_code error;
    std::filesystem::create_directories(effects, error);
    std::filesystem::create_directories(music, error);

    // Once false this stays false, but the loops go on, so one run names each path that failed and
    // still writes the rest.
    bool ok = true;
    for (const auto& effect : kEffects) {
        const Samples samples = effect.make();
        const auto path = (effects / (std::string(effect.file) + ".wav")).string();
        // One channel pointer makes a mono file; the tracks below pass two, left first.
        if (!zd::synth::writeWav(path, {&samples})) {
            std::cerr << "zd_sound_gen: cannot write " << path << "\n";
            ok = false;
        }
    }
    // Tracks are kept apart from the effects because their functions return a stereo pair and
    // their files go into the music folder.
    const std::vector<std::pair<const char*, zd::sounds::Stereo (*)()>> tracks = {
        {"battle_theme_a", zd::sounds::battleThemeA},
        {"battle_theme_b", zd::sounds::battleThemeB},
        {"soul_duel_theme", zd::sounds::soulDuelTheme},
        {"soul_practice_theme", zd::sounds::soulPracticeTheme}};
    for (const auto& [file, make] : tracks) {
        const auto [left, right] = make();
        const auto path = (music / (std::string(file) + ".wav")).string();
        if (!zd::synth::writeWav(path, {&left, &right})) {
            std::cerr << "zd_sound_gen: cannot write " << path << "\n";
            ok = false;
        }
    }
    // Returns before the stamp is opened, so a failed run neither creates a stamp nor changes one
    // left by an earlier run.
    if (!ok) {
        return 1;
    }
    // Reached only after all writes succeeded. Truncating replaces the old text, and with the
    // tables above the line reads "45 effects, 4 tracks".
    if (argc > 2) {
        std::ofstream stamp(argv[2], std::ios::trunc);
        stamp << kEffects.size() << " effects, " << tracks.size() << " tracks\n";
    }
    return 0;
}
