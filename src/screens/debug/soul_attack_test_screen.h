#pragma once

// The developer screen that lists every soul attack installed with the program and runs any of
// them on the spot with a chosen starting hit-point count, seed and revive setting, then shows
// what came of the last run. It never reads or writes the campaign player's hit points.
//
// Controls carry their labels as accessible names: "Back to main menu", "Rescan assets",
// "Start HP", "Seed", "Revive on death", "Launch " + the attack's name, "Replay"; a tile is named
// "tile:" + the id and the result card "resultCard".

#include "platform/lifetime.h"
#include "soul_core/soul_attack_def.h"
#include "soul_core/soul_result.h"

#include <QColor>
#include <QCoroTask>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QLineEdit;
class QVBoxLayout;

namespace zd {

class ToggleSwitch;

class SoulAttackTestScreen : public QWidget {
    Q_OBJECT
public:
    explicit SoulAttackTestScreen(QWidget* parent = nullptr);
    ~SoulAttackTestScreen() override;

    // A text is an integer when, without surrounding blanks, it is an optional "+" or "-" and
    // decimal digits; digits beyond the 64-bit range saturate.
    static std::optional<int64_t> parseInteger(const QString& text);
    // The starting hit points a Start HP text runs with: 20 when it is no integer, within 1..999.
    static int64_t startHpFrom(const QString& text);
    // The seed a Seed text runs with: 0 when it is no integer.
    static int64_t seedFrom(const QString& text);
    // "<id> · <n> phase[s] · <seconds>s · modes: <first-seen modes joined by />".
    static QString tileSubtitle(const SoulAttackDef& def);
    // The result card's colour: gold after a revive, else green, red or orange by the outcome.
    static QColor resultColor(const SoulAttackResult& result);
    // "SURVIVED — id\nhits: … · damage: … · graze: … · hp left: … · time: 12.3s".
    static QString resultText(const SoulAttackResult& result, const std::string& id);

    bool isLoading() const { return m_loading; }
    bool isRunning() const { return m_running; }
    const std::vector<std::shared_ptr<const SoulAttackDef>>& attacks() const { return m_attacks; }
    const std::optional<SoulAttackResult>& lastResult() const { return m_lastResult; }

private:
    QCoro::Task<void> _load();
    QCoro::Task<void> _launch(std::shared_ptr<const SoulAttackDef> def);
    void rescan();
    void replay();
    void rebuild();
    QWidget* _buildConfigRow();
    QWidget* _buildAttackTile(const std::shared_ptr<const SoulAttackDef>& def);
    QWidget* _buildResultCard();
    // A field with its dense label above it; the field's outline turns gold while it has the focus.
    QWidget* _fieldDecoration(const QString& label, QLineEdit* field);

    std::vector<std::shared_ptr<const SoulAttackDef>> m_attacks;
    bool m_loading = true;
    bool m_revive = false;
    std::optional<std::string> m_lastId;
    std::optional<SoulAttackResult> m_lastResult;
    bool m_running = false;
    // A rescan started later than another one wins.
    int m_loadGeneration = 0;

    QLineEdit* m_startHp = nullptr;
    QLineEdit* m_seed = nullptr;
    ToggleSwitch* m_reviveSwitch = nullptr;
    QWidget* m_configRow = nullptr;
    QWidget* m_body = nullptr;
    QVBoxLayout* m_bodyLayout = nullptr;
    Lifetime m_lifetime;
};

} // namespace zd
