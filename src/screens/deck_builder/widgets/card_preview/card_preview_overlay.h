#pragma once

#include "models/card_model.h"

#include <QWidget>

#include <functional>

class QScrollArea;
class QVBoxLayout;

namespace zd {

class DeckDraft;

// One card in full over the page that opened it: a dark barrier whose click closes, and a
// centred panel framed in the card's karma colour with the header, a scrolling body (art,
// texts, cast cost, effects, socket kind) and the footer with the deck count and the actions.
// The opener lays it over its page at full size and removes it after the close callback; the
// overlay never closes itself and never changes the deck. It takes the keyboard focus whenever
// it is shown or given new inputs; Escape (not its repeats) closes, other keys do nothing.
class CardPreviewOverlay : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxPanelWidth = 520;
    static constexpr int kMaxPanelHeight = 900;
    static constexpr int kMargin = 24;

    struct Inputs {
        CardModelPtr card;
        // None: the footer shows no count. Kept by the opener while the overlay shows.
        const DeckDraft* draft = nullptr;
        std::function<void()> onClose{};
        // None: no "Add to Deck".
        std::function<void()> onAdd{};
    };

    explicit CardPreviewOverlay(Inputs inputs, QWidget* parent = nullptr);

    // New inputs: the panel is made again for them.
    void setInputs(Inputs inputs);
    const Inputs& inputs() const { return m_inputs; }
    // The card panel, in the overlay's coordinates.
    QRect panelRect() const;
    QWidget* panel() const { return m_panel; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void rebuild();
    void placePanel();
    void requestClose();

    Inputs m_inputs;
    QWidget* m_panel = nullptr;
    QWidget* m_header = nullptr;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_body = nullptr;
    QWidget* m_footer = nullptr;
    bool m_barrierPressed = false;
};

} // namespace zd
