/*
 * Builds a page as a fixed-height bar stacked over a stretching body, and paints the colours
 * behind both in one paintEvent, so neither child needs a background of its own. The constructor
 * keeps the bar's row, to which later actions are appended behind the title. A separate function
 * draws two-line menu text with whatever painter it is handed.
 */
#include "screens/story/story_page_frame.h"

#include "navigation/nav_ext.h"
#include "widgets/material_colors.h"
#include "widgets/material_icons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace zd {

namespace {

// The radius of 24 is half the buttons' 48 pixel side, so the highlight is a full circle. Focus
// shares it, so keyboard users see where they are.
constexpr const char* kStoryBarButtonCss =
    "QPushButton { color: white; background: transparent; border: none;"
    " border-radius: 24px; }"
    "QPushButton:hover, QPushButton:focus { background: rgba(255, 255, 255, 40); }";

} // namespace

StoryPageFrame::StoryPageFrame(const QString& title, std::function<void()> onBack, QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("StoryAppBar"));
    bar->setFixedHeight(kAppBarHeight);
    auto* row = new QHBoxLayout(bar);
    m_barRow = row;
    row->setContentsMargins(4, 0, 16, 0);
    row->setSpacing(8);
    m_back = new QPushButton(QString(QChar(MaterialIcons::arrowBack)), bar);
    m_back->setObjectName(QStringLiteral("StoryAppBarBack"));
    m_back->setAccessibleName(QStringLiteral("Back"));
    m_back->setCursor(Qt::PointingHandCursor);
    m_back->setFont(MaterialIcons::font(24));
    m_back->setFixedSize(48, 48);
    m_back->setStyleSheet(QString::fromLatin1(kStoryBarButtonCss));
    row->addWidget(m_back);
    m_title = new QLabel(title, bar);
    m_title->setObjectName(QStringLiteral("StoryAppBarTitle"));
    // A label guesses the format by default; plain text keeps a title holding markup from being
    // rendered as such.
    m_title->setTextFormat(Qt::PlainText);
    m_title->setStyleSheet(QStringLiteral("color: white; font-size: 20px; font-weight: 500; background: transparent;"));
    // The stretch gives the title the spare width, which pushes buttons added later to the right
    // end.
    row->addWidget(m_title, 1);
    column->addWidget(bar);

    m_body = new QWidget(this);
    m_body->setObjectName(QStringLiteral("StoryPageBody"));
    column->addWidget(m_body, 1);

    // Calling an empty std::function throws, so without a back action the click stays unconnected.
    if (onBack) {
        connect(m_back, &QPushButton::clicked, this, [onBack = std::move(onBack)] { onBack(); });
    }
    NavExt::setBackControl(this, m_back);
}

// The bar owns the button, found here as the title's parent. Connecting its click is left to the
// caller.
QPushButton* StoryPageFrame::addBarAction(char16_t icon, const QString& tooltip) {
    auto* button = new QPushButton(QString(QChar(icon)), m_title->parentWidget());
    button->setToolTip(tooltip);
    button->setAccessibleName(tooltip);
    button->setCursor(Qt::PointingHandCursor);
    button->setFont(MaterialIcons::font(24));
    button->setFixedSize(48, 48);
    button->setStyleSheet(QString::fromLatin1(kStoryBarButtonCss));
    m_barRow->addWidget(button);
    return button;
}

void StoryPageFrame::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(QRect(0, 0, width(), kAppBarHeight), QColor::fromRgba(kStoryDarkOrange));
    // The fade starts at the bar's lower edge in the bar's own colour, so no seam shows. In a page
    // 600 high it runs from 56 to 600.
    QLinearGradient fade(0, kAppBarHeight, 0, height());
    fade.setColorAt(0, QColor::fromRgba(kStoryDarkOrange));
    fade.setColorAt(1, Qt::black);
    painter.fillRect(QRect(0, kAppBarHeight, width(), height() - kAppBarHeight), fade);
}

void paintStoryEntryLines(QPainter& painter, const QRect& box, const QFont& titleFont, const QString& title,
                          const QFont& subtitleFont, const QString& subtitle) {
    const QFontMetrics titleMetrics(titleFont);
    const QFontMetrics subtitleMetrics(subtitleFont);
    const int block = titleMetrics.height() + 2 + subtitleMetrics.height();
    // With line heights of 20 and 15 the block is 37, so in a box 57 high it starts 10 below the
    // top.
    const int top = box.top() + (box.height() - block) / 2;
    // The painter's font and pen are left changed on return.
    painter.setFont(titleFont);
    painter.setPen(Qt::white);
    painter.drawText(QRect(box.left(), top, box.width(), titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     titleMetrics.elidedText(title, Qt::ElideRight, box.width()));
    painter.setFont(subtitleFont);
    painter.setPen(QColor::fromRgba(MaterialColors::grey.shade(400)));
    painter.drawText(QRect(box.left(), top + titleMetrics.height() + 2, box.width(), subtitleMetrics.height()),
                     Qt::AlignLeft | Qt::AlignVCenter,
                     subtitleMetrics.elidedText(subtitle, Qt::ElideRight, box.width()));
}

} // namespace zd
