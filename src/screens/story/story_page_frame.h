#pragma once

// The frame every story page stands in: an app bar in dark orange with a back arrow and the page's
// title, and beneath it a body that runs from that orange at the top to black at the bottom. The
// back arrow (and Escape) runs the back action the page gives.

#include <QRgb>
#include <QWidget>

#include <functional>

class QHBoxLayout;
class QLabel;
class QPushButton;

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

} // namespace zd
