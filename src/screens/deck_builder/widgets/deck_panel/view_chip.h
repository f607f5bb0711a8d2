#pragma once

#include "widgets/kept_frame.h"

#include <QWidget>

#include <functional>

namespace zd {

// The small blue "View" chip of a champion or castle row: a white eye and "View"; the pointer is a
// hand over it and a click calls its preview action, never choosing the row it sits in.
class ViewChip : public QWidget {
    Q_OBJECT
public:
    // name: the card's name, the chip's accessible name.
    ViewChip(const QString& name, std::function<void()> onPreview, QWidget* parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    std::function<void()> m_onPreview;
    KeptFrame m_kept;
};

} // namespace zd
