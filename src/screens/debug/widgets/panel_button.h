#pragma once

#include "widgets/kept_frame.h"

#include <QAbstractButton>
#include <QColor>

#include <optional>

namespace zd {

// A filled or outlined push button of the match screen's side panels: an optional icon from the
// icon font and a one-line label, centred and shrunk to fit the width. Disabled, it shows its
// disabled colours and takes no clicks; keyboard and mouse press it like any button.
class PanelButton : public QAbstractButton {
    Q_OBJECT
public:
    struct Look {
        QColor fill;
        QColor disabledFill;
        QColor text = Qt::white;
        QColor disabledText = QColor(255, 255, 255, 140);
        std::optional<QColor> border;
        double borderWidth = 1;
        double radius = 6;
        std::optional<char16_t> icon;
        double iconSize = 14;
        double textSize = 12;
        bool bold = true;
        double letterSpacing = 0;
        double horizontalInset = 4;
        double iconGap = 6;
    };

    explicit PanelButton(QWidget* parent = nullptr);

    void setLook(const Look& look);
    const Look& look() const { return m_look; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void paintButton(QPainter& painter) const;

    Look m_look;
    bool m_hovered = false;
    // The focus ring shows only when the keyboard brought the focus here.
    bool m_keyboardFocus = false;
    KeptFrame m_kept;
};

} // namespace zd
