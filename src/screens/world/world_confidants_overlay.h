#pragma once

// The world map's bonds: a dimmed layer that catches presses without acting on them, and a
// centred panel framed in pink with the title "Confidants", the close button and one row per
// confidant (a heart or a person, the name with the arcana below, and the rank out of ten). The
// rows only tell: a click on one does nothing and no row is ever drawn as picked out. It holds no
// state: the host hands it the confidants and the whole-number world vars on every
// rebuild.

#include "screens/world/world_confidant_records.h"
#include "screens/world/world_hud.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class QLabel;
class QScrollArea;

namespace zd {

class WorldConfidantsOverlay : public Modal {
    Q_OBJECT
public:
    static constexpr int kWidth = 460;
    static constexpr int kRowGap = 8;
    static constexpr double kDimOpacity = 0.54;
    static constexpr QRgb kPink = 0xFFF06292;
    static constexpr QRgb kDimGrey = 0xFF8A8A8A;
    // How strongly a romance row's one-pixel frame shows its pink.
    static constexpr int kRomanceBorderAlpha = 110;
    static constexpr const char* kEmptyText = "No bonds yet.";

    WorldConfidantsOverlay(std::vector<Confidant> confidants, std::map<std::string, int64_t> vars, HudCallback onClose,
                           QWidget* parent = nullptr);
    void setInputs(std::vector<Confidant> confidants, std::map<std::string, int64_t> vars, HudCallback onClose);

    // The rows in list order, each with its rank label and icon.
    const std::vector<QWidget*>& rows() const { return m_rows; }
    const std::vector<QLabel*>& ranks() const { return m_ranks; }
    QScrollArea* scrollArea() const { return m_scroll; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void rebuildRows();
    QWidget* _row(const Confidant& confidant, QWidget* parent);

    std::vector<Confidant> m_confidants;
    std::map<std::string, int64_t> m_vars;
    HudCallback m_onClose;
    QScrollArea* m_scroll = nullptr;
    std::vector<QWidget*> m_rows;
    std::vector<QLabel*> m_ranks;
};

} // namespace zd
