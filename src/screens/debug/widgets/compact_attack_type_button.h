#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <string>

namespace zd {

class BoxShadowEffect;

// One choice of the attack type chooser: the damage type's icon and name over the unit's attack
// and range with it. It lights up while the pointer is over it and reports a tap anywhere in its
// box; it has no pressed or disabled look of its own.
class CompactAttackTypeButton : public QWidget {
    Q_OBJECT
public:
    struct Fields {
        QString label;    // the type's display name; shown in capitals
        std::string icon; // the Material Icons name of the type's icon
        QColor color;
        int64_t attack = 0;
        int64_t range = 0;
        std::function<void()> onTap;
    };

    explicit CompactAttackTypeButton(Fields fields, QWidget* parent = nullptr);

    const Fields& fields() const { return m_fields; }
    bool isHovered() const { return m_hovered; }

    // The name line's text and the numbers as drawn.
    QString labelText() const { return m_fields.label.toUpper(); }
    QString attackText() const;
    QString rangeText() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    static constexpr int kMinWidth = 90;
    static constexpr int kMinHeight = 48;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void setHovered(bool hovered);
    // The widths of the two lines' parts, for layout and painting alike.
    struct Metrics {
        double iconSize, iconGap, labelWidth, nameWidth, nameHeight;
        double attackWidth, smallIcon, targetGap, rangeWidth, numbersWidth, numbersHeight;
    };
    Metrics metrics() const;

    Fields m_fields;
    bool m_hovered = false;
    bool m_pressed = false;
    BoxShadowEffect* m_shadow;
};

} // namespace zd
