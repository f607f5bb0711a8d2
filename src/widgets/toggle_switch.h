#pragma once

#include <QAbstractButton>
#include <QColor>

namespace zd {

// An on/off switch: a rounded track with a round thumb, on at the right. Clicking or Space flips
// it and emits toggled(bool) like any checkable button.
class ToggleSwitch : public QAbstractButton {
    Q_OBJECT
public:
    explicit ToggleSwitch(QWidget* parent = nullptr);

    // The track's colour while on.
    void setActiveColor(const QColor& color);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_active;
};

} // namespace zd
