#pragma once

// A modal sheet that rises from the bottom of the window over a dimmed barrier, shown in the
// navigator's dialog layer and awaited (never a nested event loop). A click on the barrier above
// it, or Escape, dismisses it without a result; what it holds closes it with one (close). Any
// content fits: a list of options, a picker, a menu.

#include <QColor>
#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <any>
#include <memory>

namespace zd {

class AnimationClock;

class BottomSheet : public QWidget {
    Q_OBJECT
public:
    // The sheet's width on a wide window; narrower windows give it their whole width.
    static constexpr int kMaxWidth = 640;
    // Of the window's height, at most; taller content scrolls.
    static constexpr double kMaxHeightShare = 9.0 / 16.0;
    static constexpr int kCornerRadius = 28;
    static constexpr int kRiseMs = 250;
    static constexpr QRgb kDefaultBackground = 0xFF303030;

    // Takes content.
    explicit BottomSheet(QWidget* content, QColor background = QColor::fromRgba(kDefaultBackground),
                         QWidget* parent = nullptr);
    ~BottomSheet() override;

    // Shows the sheet holding content over the pages of context's navigator and answers the
    // result it was closed with, or nothing when it was dismissed or there is no navigator (the
    // content is then deleted).
    static QCoro::Task<std::any> show(QWidget* context, QWidget* content,
                                      QColor background = QColor::fromRgba(kDefaultBackground));
    // Closes the sheet that holds widget with result; false when widget is in no shown sheet.
    static bool close(QWidget* widget, std::any result = {});

    QWidget* content() const { return m_content; }
    // The sheet itself, without the barrier around it.
    QWidget* panel() const { return m_panel; }
    // Where the panel stands once it has risen.
    QRect restingGeometry() const;
    // Ends the rise at once.
    void finishRise();

    // The whole dialog layer: the barrier above the panel is part of the sheet.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void placePanel();

    QWidget* m_panel;
    QPointer<QWidget> m_content;
    std::unique_ptr<AnimationClock> m_rise;
};

} // namespace zd
