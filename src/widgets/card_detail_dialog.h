#pragma once

#include "models/card_model.h"

#include <QColor>
#include <QString>
#include <QWidget>

#include <functional>
#include <string>
#include <string_view>

class QLabel;
class QPushButton;

namespace zd {

// The full view of one card over the match screen: cost, name and type, the art, the unit's
// stats, terrain rules, suit and zodiac sign, damage-type values, structure properties, karma,
// rarity and number, flavour, description or effects, and up to two actions. It changes no game
// state itself: its buttons close it and then run the callbacks its opener gave.
//
// Sections are child widgets named by role (objectName): "header", "boundBanner",
// "possessedBanner", "art", "stats", "structureChips", "badges", "flavor", "description",
// "effects", "buttons". A section whose condition fails is not built at all.
class CardDetailDialog : public QWidget {
    Q_OBJECT
public:
    struct Inputs {
        CardModelPtr card;
        bool canAfford = false;
        bool isPossessedEquipped = false;
        std::function<void()> onDiscard;
        std::function<void()> onPlay; // may be empty: Play then only closes the dialog
        bool showDiscard = false;
        bool showPlay = false;
    };

    // Opens the dialog in the dialog layer of the navigator that holds context and returns at
    // once (nullptr when context has no navigator or there is no card). A tap outside the box,
    // Escape and the close button close it and run nothing; Discard and Play close it and then
    // run their callback on a later event-loop step.
    static CardDetailDialog* show(QWidget* context, CardModelPtr card, bool canAfford, bool isPossessedEquipped,
                                  std::function<void()> onDiscard, std::function<void()> onPlay, bool showDiscard,
                                  bool showPlay);

    explicit CardDetailDialog(Inputs inputs, QWidget* parent = nullptr);
    using QWidget::show;

    const Inputs& inputs() const { return m_inputs; }
    QColor karmaColor() const { return m_karma; }

    // The speed as shown: below 1000 as it is, else in thousands with one decimal and "k", the
    // decimal dropped when it is 0 ("1.5k", "2k").
    static QString formatSpeed(int64_t speed);
    static QColor getRarityColor(std::string_view rarity);
    // The Material Icons name of the icon that stands for a card without art (the socket slot
    // tile uses it too): person, auto_fix_high, all_inclusive, bolt or help_outline.
    static std::string_view getCardIcon(const CardModel& card);

    static constexpr int kWidth = 350;
    static constexpr int kMaxHeight = 600;
    static constexpr double kFrameWidth = 3;
    static constexpr double kCornerRadius = 16;

    QSize sizeHint() const override;

    QPushButton* discardButton() const { return m_discard; }
    QPushButton* playButton() const { return m_play; }
    QWidget* closeButton() const { return m_close; }

signals:
    void closeRequested();
    void discardRequested();
    void playRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* buildHeader();
    QWidget* buildBoundBanner();
    QWidget* buildPossessedBanner();
    QWidget* buildArt();
    QWidget* buildStats();
    QWidget* buildStructureChips();
    QWidget* buildBadges();
    QWidget* buildFlavor();
    QWidget* buildDescription();
    QWidget* buildEffects();
    QWidget* buildButtons();

    int contentHeight() const;

    Inputs m_inputs;
    QColor m_karma;
    QWidget* m_scroll = nullptr;
    QWidget* m_column = nullptr;
    QPushButton* m_discard = nullptr;
    QPushButton* m_play = nullptr;
    QWidget* m_close = nullptr;
};

} // namespace zd
