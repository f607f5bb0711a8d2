#pragma once

// The banners the match screen body lays over a running match: the centred setup, remote-acting
// and placement banners, the mulligan banner with its two choices, the acting unit's chip of the
// battle phase, the spell and battle-ability targeting strips, the day/night shift card and the
// phase announcement. Each is a widget covering the body; the ones that only inform let the
// pointer through, and the others take it only on their own box.

#include "screens/debug/widgets/match_banner_rules.h"

#include <QImage>
#include <QPointer>
#include <QWidget>

#include <QRgb>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QPushButton;

namespace zd {

class AnimationClock;
class Ticker;
class UnifiedGameController;
class UnifiedGameScreenBody;

// Fills the body's banner layers (setup, mulligan, acting unit, remote acting, placement, the two
// targeting strips, the shift and the phase announcement) with the widgets below, fed from the
// body's controller on every notification. When the body's board panel is already the board view,
// its card-draw notification layer is made the draw banner too (else the host calls
// installCardDrawNotifications with the board and the controller).
void installMatchBanners(UnifiedGameScreenBody& body);

// The layers' builders, each for the body's match as it is now (null when its input is gone).
QWidget* buildCenteredPhaseBanner(const PhaseBannerText& text);
QWidget* buildMulliganBanner(UnifiedGameController& controller);
// A raised button with an icon and a bold label, which is also its accessible name.
QPushButton* buildMulliganButton(const QString& label, std::string_view icon, QRgb fill, QRgb hover, double textSize,
                                 double iconSize, QWidget* parent);
QWidget* buildBattlePhaseBanner(UnifiedGameScreenBody& body);
QWidget* buildSpellTargetingBanner(UnifiedGameScreenBody& body);
QWidget* buildBattleAbilityTargetingBanner(UnifiedGameScreenBody& body);
QWidget* buildZerithShiftOverlay(UnifiedGameScreenBody& body);
QWidget* buildPhaseAnnouncementOverlay(UnifiedGameScreenBody& body);

QWidget* buildResponseWindowBanner(UnifiedGameController& controller);

// A phase response window that waits on the person: the effects it offers, each as a "USE "
// button, and "PASS". Only its box takes the pointer.
class ResponseWindowBanner : public QWidget {
    Q_OBJECT
public:
    struct Offer {
        std::string name;
        std::function<void()> use;
    };
    ResponseWindowBanner(std::vector<Offer> offers, std::function<void()> onPass, QWidget* parent = nullptr);
    // The offers changed (one was used, or the window moved on): the buttons are made again.
    void setOffers(std::vector<Offer> offers);
    QRectF boxRect() const { return m_box; }
    static QString useLabel(const std::string& effectName);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void relayout();

    std::vector<std::string> m_names;
    std::vector<QPushButton*> m_useButtons;
    QPushButton* m_pass = nullptr;
    QRectF m_box;
};

// A centred, size-aware banner: icon, title and subtitle in a box of the banner's hue.
class CenteredPhaseBanner : public QWidget {
    Q_OBJECT
public:
    explicit CenteredPhaseBanner(PhaseBannerText text, QWidget* parent = nullptr);
    void setText(PhaseBannerText text);
    const PhaseBannerText& text() const { return m_text; }
    // Where the box stands: centred in the widget (no area), or centred across the area (in the
    // widget's coordinates) at its top or bottom edge.
    struct Placement {
        std::optional<QRectF> area;
        bool atTop = true;
        bool operator==(const Placement&) const = default;
    };
    void setPlacement(Placement placement);
    // The box in the banner's coordinates for its current size.
    QRectF boxRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QSizeF boxSize() const;
    PhaseBannerText m_text;
    Placement m_placement;
};

// Where the other side's acting-unit card stands over the body: along the board, at the edge away
// from the acting unit when this side sees it, else at the top.
CenteredPhaseBanner::Placement remoteActingBannerPlacement(UnifiedGameScreenBody& body);

// The opening-hand choice: "KEEP HAND" and, until the side has chosen, "MULLIGAN (1⚡)".
class MulliganBanner : public QWidget {
    Q_OBJECT
public:
    struct Inputs {
        int64_t localFlow = 0;
        bool localMulliganDone = false;
        bool networked = false;
    };
    MulliganBanner(Inputs inputs, std::function<void()> onKeep, std::function<void()> onMulligan,
                   QWidget* parent = nullptr);
    void setInputs(Inputs inputs);
    const MulliganBannerState& state() const { return m_state; }
    QRectF boxRect() const { return m_box; }
    QPushButton* keepButton() const { return m_keep; }
    QPushButton* mulliganButton() const { return m_mulligan; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void relayout();
    Inputs m_inputs;
    MulliganBannerState m_state;
    QRectF m_box;
    QPushButton* m_keep = nullptr;
    QPushButton* m_mulligan = nullptr;
    double m_styledTextSize = -1;
};

// The acting unit of the battle phase, in the top-right corner of the board's row.
class BattlePhaseChip : public QWidget {
    Q_OBJECT
public:
    struct Inputs {
        BattleChipInfo info;
        double actionPanelWidth = 200;
    };
    explicit BattlePhaseChip(Inputs inputs, QWidget* parent = nullptr);
    void setInputs(Inputs inputs);
    const Inputs& inputs() const { return m_inputs; }
    QRectF chipRect() const;
    // The attack forecast's box under the chip; empty without a forecast.
    QRectF forecastRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QSizeF chipSize() const;
    Inputs m_inputs;
};

// The strip across the top while a spell or a battle ability waits for its target.
class TargetingStrip : public QWidget {
    Q_OBJECT
public:
    struct Inputs {
        TargetingKind kind = TargetingKind::spell;
        std::string name;
        std::size_t validCount = 0;
        double actionPanelWidth = 200;
        // Room kept at the strip's left end for the layout settings button above it.
        double leadingInset = 0;
    };
    TargetingStrip(Inputs inputs, std::function<void()> onCancel, QWidget* parent = nullptr);
    void setInputs(Inputs inputs);
    const TargetingStripLayout& layout() const { return m_layout; }
    QRectF stripRect() const { return m_strip; }
    QPushButton* cancelButton() const { return m_cancel; }
    // The text as drawn (cut with an ellipsis when it does not fit).
    QString shownText() const;
    bool showsCount() const { return !m_layout.compact; }
    // The number of valid targets the strip states.
    std::size_t validCount() const { return m_inputs.validCount; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void relayout();
    QRectF textRect() const;
    QRectF countRect() const;
    Inputs m_inputs;
    TargetingStripLayout m_layout;
    QRectF m_strip;
    QPushButton* m_cancel = nullptr;
    double m_styledTextSize = -1;
};

// The card that announces a new Sun or Moon half of the cycle; it enters over 800 ms and goes
// when the controller ends the shift.
class ZerithShiftOverlay : public QWidget {
    Q_OBJECT
public:
    ZerithShiftOverlay(bool sun, int64_t turnNumber, QWidget* parent = nullptr);
    ZerithShiftOverlay(bool sun, int64_t turnNumber, Ticker& ticker, QWidget* parent = nullptr);
    ~ZerithShiftOverlay() override;
    const ZerithShiftContent& content() const { return m_content; }
    ShiftEntryFrame frame() const;
    QRectF cardRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QSizeF cardSize() const;
    // The pixels the card covers at the entry's present frame; a step of the entry repaints
    // those and the ones the last paint covered, not the whole overlay.
    QRect _cardArea() const;
    void paintCard(QPainter& painter) const;
    ZerithShiftContent m_content;
    std::unique_ptr<AnimationClock> m_entry;
    QImage m_image;
    QRect m_paintedArea;
};

} // namespace zd
