#pragma once

// The frame every story page stands in: an app bar in dark orange with a back arrow and the page's
// title, and beneath it a body that runs from that orange at the top to black at the bottom. The
// back arrow (and Escape) runs the back action the page gives.

#include <QRgb>
#include <QWidget>

#include <functional>

class QFont;
class QHBoxLayout;
class QLabel;
class QPainter;
class QPushButton;
class QRect;

namespace zd {

// The story screens' two oranges: orange 900 and orange 300 of the palette.
inline constexpr QRgb kStoryDarkOrange = 0xFFE65100;
inline constexpr QRgb kStoryLightOrange = 0xFFFFB74D;

class StoryPageFrame : public QWidget {
    Q_OBJECT

public:
    static constexpr int kAppBarHeight = 56;

    StoryPageFrame(const QString& title, std::function<void()> onBack, QWidget* parent = nullptr);

    // Where the page puts its content: everything below the app bar.
    QWidget* body() const { return m_body; }
    QPushButton* backButton() const { return m_back; }
    QLabel* titleLabel() const { return m_title; }
    // An icon button at the app bar's right end, after those added before; the tooltip also
    // names it for the keyboard and for readers of the screen.
    QPushButton* addBarAction(char16_t icon, const QString& tooltip);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* m_body = nullptr;
    QPushButton* m_back = nullptr;
    QLabel* m_title = nullptr;
    QHBoxLayout* m_barRow = nullptr;
};

// The two lines of a story menu entry, centred together down the box: the title in white over the
// subtitle in grey, each on one line cut with an ellipsis to the box's width.
void paintStoryEntryLines(QPainter& painter, const QRect& box, const QFont& titleFont, const QString& title,
                          const QFont& subtitleFont, const QString& subtitle);

} // namespace zd
