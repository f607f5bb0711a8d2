#pragma once

// The front of a running soul attack: the arena's contents (lasers, bullets, pickups, targets,
// shots, rhythm notes, the soul), the stage's lip and footlights, the hit-point display, the test
// badge, the clear text and the dialogue line. It only reads the simulation.

#include "screens/soul/soul_stage_chrome.h"
#include "screens/soul/soul_stage_painter.h"
#include "screens/soul/soul_stamp_images.h"

#include <QPointF>
#include <QSizeF>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>

class QPainter;

namespace zd {

class SoulSim;
struct SoulVec;
struct SoulBullet;

class SoulAttackPainter {
public:
    // fadeIn and resultProgress are read once per frame and clamped to 0..1; maxHp is what the
    // bar shows, reviveOnDeath shows the test badge.
    SoulAttackPainter(const SoulSim& sim, std::function<double()> fadeIn, std::function<double()> resultProgress,
                      int64_t maxHp, bool reviveOnDeath);

    void paint(QPainter& painter, QSizeF size);

    // While invulnerable the soul shows and hides in turns of 1/12 s.
    static bool soulHidden(double invulnLeft);
    // How many characters of a line are typed at 40 per second, within 0..length.
    static std::size_t typedCount(double phaseTime, double atSec, std::size_t length);
    // The dialogue's text as shown: at most two lines of at most maxWidth in the dialogue's font,
    // the second ending in "…" when the text goes on beyond it.
    static QStringList dialogueLines(const QString& text, double maxWidth);
    // The asset path of a bullet's sprite name, or none for a name that is not plain.
    static std::optional<std::string> spritePath(const std::string& name);

private:
    SoulScreenFit _fit(QSizeF size) const;
    QPointF _toScreen(const SoulScreenFit& screen, const SoulVec& p) const;

    void paintLasers(QPainter& painter, const SoulScreenFit& screen);
    void paintBullets(QPainter& painter, const SoulScreenFit& screen);
    void paintPickup(QPainter& painter, QPointF at, double r) const;
    void paintTargets(QPainter& painter, const SoulScreenFit& screen);
    void paintShots(QPainter& painter, const SoulScreenFit& screen);
    void paintNotes(QPainter& painter, QPointF soul) const;
    void paintSoul(QPainter& painter, const SoulScreenFit& screen, const QRectF& arena) const;
    void paintHitPoints(QPainter& painter, QSizeF size, const QRectF& arena) const;
    void paintBadge(QPainter& painter) const;
    void paintClear(QPainter& painter, QSizeF size, double resultProgress) const;
    void paintDialogue(QPainter& painter, QSizeF size, const QRectF& arena) const;

    const SoulSim& m_sim;
    std::function<double()> m_fadeIn;
    std::function<double()> m_resultProgress;
    int64_t m_maxHp;
    bool m_reviveOnDeath;
    SoulStageChrome m_chrome;
    // The bullets, targets, shots and laser beams, drawn once per kind and size and copied.
    SoulStampImages m_stamps;
    // Sprite names already reported as not plain, so each is printed once.
    std::set<std::string> m_ignoredSprites;
};

} // namespace zd
