#pragma once

#include "widgets/material_colors.h"

#include <QAbstractButton>
#include <QWidget>

#include <array>

namespace zd {

class DebugGameplayState;
enum class SpectatorVisionMode;

// One choice of the vision control: its label on its colour's dark shade when selected, grey
// otherwise.
class MiniVisionButton : public QAbstractButton {
    Q_OBJECT
public:
    MiniVisionButton(const QString& label, const MaterialSwatch& color, QWidget* parent = nullptr);

    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    QColor background() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const MaterialSwatch& m_color;
    bool m_selected = false;
};

// The watcher's choice of whose fog of war the board shows: "All", "P1" or "P2". It keeps
// nothing: the choice lives in the match's selection state, and a tap stores it there (which
// notifies, also for the choice already made). Outside spectator mode it is hidden and takes
// no space.
class SpectatorVisionToggle : public QWidget {
    Q_OBJECT
public:
    explicit SpectatorVisionToggle(QWidget* parent = nullptr);

    void setInputs(DebugGameplayState* gameplayState);

    // All, P1, P2 in that order.
    MiniVisionButton* button(SpectatorVisionMode mode) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    DebugGameplayState* m_state = nullptr;
    std::array<MiniVisionButton*, 3> m_buttons{};
};

} // namespace zd
