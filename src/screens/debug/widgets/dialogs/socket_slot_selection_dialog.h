#pragma once

// The chooser of a socket slot for a hand card: the card, then the player's five slots, of which
// only the empty ones can be tapped. It only reports the chosen slot index to its callback and
// asks to be cancelled; closing the dialog and socketing the card are the opener's work.

#include "models/card_model.h"
#include "screens/debug/widgets/popup_buttons.h"

#include <QColor>
#include <QString>
#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

class QVariantAnimation;

namespace zd {

class PlayerState;

// One of the five slot rows: an empty slot to tap, or an occupied one that does nothing.
class SocketSlotRow : public PressableControl {
    Q_OBJECT
public:
    // occupant: the card in the slot, null for an empty slot.
    SocketSlotRow(int64_t slotIndex, CardModelPtr occupant, std::function<void(int64_t)> onChosen,
                  QWidget* parent = nullptr);

    int64_t slotIndex() const { return m_slotIndex; }
    bool isEmptySlot() const { return !m_occupant; }
    // The slot number in the row's circle, counted from 1.
    QString numberText() const { return QString::number(m_slotIndex + 1); }
    QString text() const;
    QColor slotColor() const;
    // The slot colour by index: cyan, purple, orange, green, pink (modulo 5).
    static QColor colorForSlot(int64_t slotIndex);

    static constexpr int kHeight = 52;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool takesPresses() const override { return isEmptySlot(); }
    // Chooses the slot.
    void press() override;
    // The ink ripple starts from the press.
    void pressStarted(QPointF at) override;

private:
    int64_t m_slotIndex;
    CardModelPtr m_occupant;
    std::function<void(int64_t)> m_onChosen;
    // The ink ripple from the press point.
    QVariantAnimation* m_ripple = nullptr;
    QPointF m_rippleCentre;
};

class SocketSlotSelectionDialog : public QWidget {
    Q_OBJECT
public:
    // Only the player's socket slots are read, when the dialog is made.
    SocketSlotSelectionDialog(CardModelPtr card, const PlayerState& player, std::function<void(int64_t)> onSlotChosen,
                              QWidget* parent = nullptr);

    const CardModelPtr& card() const { return m_card; }
    SocketSlotRow* slotRow(int64_t slotIndex) const { return m_rows.at(static_cast<size_t>(slotIndex)); }
    QWidget* cancelButton() const { return m_cancel; }

    // "Trigger Socket", "Continuous Socket" or "Card".
    static QString kindText(const CardModel& card);
    // "Cost: 2 | WHITE".
    static QString costLine(const CardModel& card);
    // "Pays 2 Flow when it fires, or stays down (you have 0)" for a trigger socket card that pays
    // when it fires; empty for any other card.
    static QString fireCostLine(const CardModel& card, int64_t flow);
    // "flash_on" for a one-shot socket card, "loop" for any other card.
    static std::string kindIcon(const CardModel& card);
    // "white" amber, "black" deep purple, anything else grey.
    static QColor karmaColorOf(const CardModel& card);

    static constexpr int kContentWidth = 400;

signals:
    // "Cancel" (or Escape): close with no result.
    void cancelRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    CardModelPtr m_card;
    std::array<SocketSlotRow*, 5> m_rows{};
    QWidget* m_cancel = nullptr;
};

} // namespace zd
