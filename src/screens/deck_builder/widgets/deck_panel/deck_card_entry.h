#pragma once

#include "models/card_model.h"
#include "widgets/kept_frame.h"

#include <QWidget>

#include <cstdint>
#include <functional>

class QToolButton;

namespace zd {

// One card of the deck list: the blue cost square, the karma dot, the name cut to the width and
// "x" + the copies; while the pointer is over it, the remove-all button (when the row has a
// remove-all action), and always the remove-one button, red while hovered. A click elsewhere on
// the row previews the card. The row is given new contents in place; the hover flag stays.
class DeckCardEntry : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 28;
    static constexpr QRgb kCostBlue = 0xFF1565C0;

    struct Contents {
        CardModelPtr card;
        int64_t count = 0;
        std::function<void()> onRemove{};
        // None: no remove-all button.
        std::function<void()> onRemoveAll{};
        std::function<void()> onTap{};
    };

    explicit DeckCardEntry(Contents contents, QWidget* parent = nullptr);

    void setContents(Contents contents);
    const Contents& contents() const { return m_contents; }
    bool isHovered() const { return m_isHovered; }
    QToolButton* removeButton() const { return m_remove; }
    QToolButton* removeAllButton() const { return m_removeAll; }

    QSize sizeHint() const override { return {240, kHeight}; }

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void setHovered(bool hovered);
    void paintRow(QPainter& painter, int buttonsLeft);
    void showButtons();
    void placeButtons();

    Contents m_contents;
    bool m_isHovered = false;
    bool m_pressed = false;
    // Whether the names and tooltips have been set for the contents.
    bool m_named = false;
    // The hover state the remove-one button is styled for (-1: none yet).
    int m_styledHover = -1;
    QToolButton* m_remove = nullptr;
    QToolButton* m_removeAll = nullptr;
    // The row as last painted: a frame whose card, copies, hover and pixels beneath are unchanged
    // replays it.
    KeptFrame m_kept;
};

} // namespace zd
