/*
 * Declares one parameterless function per sound, each handing back its samples by value. Effects
 * come as one buffer, the longer pieces as a pair of buffers, which matches the one or two
 * channels that writeWav accepts.
 */
#pragma once

#include "synth.h"

#include <utility>

namespace zd::sounds {

using synth::Samples;
using Stereo = std::pair<Samples, Samples>;

Samples iceCast();
Samples iceWhoosh();
Samples iceShatter();
Samples iceFreeze();
Samples iceCrack();
Samples summonHoly();
Samples summonDark();
Samples summonArcane();
Samples summonStone();
Samples slashSwing();
Samples stabThrust();
Samples crushHit();
Samples arrowWhoosh();
Samples arrowHit();
Samples fireBurst();
Samples shadowCharge();
Samples shadowExplosion();
Samples holyBeam();
Samples healSparkle();
Samples darkCast();
Samples darkProjectile();
Samples darkImpact();
Samples spellBuffShimmer();
Samples turnBellPlayer();
Samples turnBellOpponent();
Samples phaseChimeDraw();
Samples phaseChimeMain();
Samples phaseDrumBattle();
Samples phaseChimeEnd();
Samples cardWhoosh();
Samples cardDrawFlick();
Samples cardDiscardBurn();
Samples fanfareVictory();
Samples lamentDefeat();
Samples uiConfirmClick();
Samples uiMenuOpen();
Samples uiSelect();
Samples itemEquipClink();
Samples soulHitThud();
Samples soulGrazeTick();
Samples soulHealChime();
Samples soulShotPip();
Samples soulTargetPop();
Samples soulNoteBell();
Samples soulLaserHum();

// The two halves of a pair are separate vectors, so the type does not force equal lengths. When
// writeWav gets both, it pads the shorter one with silence.
Stereo battleThemeA();
Stereo battleThemeB();
Stereo soulDuelTheme();
Stereo soulPracticeTheme();

} // namespace zd::sounds
