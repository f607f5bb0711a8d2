/*
 * Builds a page as a margin-free column, a title label of fixed height over a body layout handed
 * back by reference, and finds that label again by its object name.
 */
#include "widgets/titled_page.h"

#include <QColor>
#include <QLabel>
#include <QPalette>
#include <QVBoxLayout>
#include <QWidget>

namespace zd {

namespace {

constexpr const char* kTitledPageBarName = "PageTitleBar";

} // namespace

QWidget* pageWithTitle(QWidget* parent, const QString& title, QRgb barColor, QVBoxLayout*& body,
                       Qt::Alignment bodyAlignment) {
    auto* page = new QWidget(parent);
    // A plain child widget paints its Window colour only when it fills its own background.
    page->setAutoFillBackground(true);
    QPalette palette = page->palette();
    palette.setColor(QPalette::Window, QColor(0x12, 0x10, 0x16));
    palette.setColor(QPalette::Base, QColor(0x12, 0x10, 0x16));
    palette.setColor(QPalette::WindowText, QColor(0xE6, 0xE0, 0xE9));
    page->setPalette(palette);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* bar = new QLabel(title, page);
    bar->setObjectName(kTitledPageBarName);
    // Plain text keeps a title with markup in it from being read as rich text.
    bar->setTextFormat(Qt::PlainText);
    bar->setFixedHeight(56);
    bar->setContentsMargins(20, 0, 20, 0);
    bar->setStyleSheet(QStringLiteral("background: %1; color: white; font-size: 20px; font-weight: 500;")
                           .arg(QColor::fromRgba(barColor).name(QColor::HexArgb)));
    column->addWidget(bar);
    body = new QVBoxLayout();
    if (bodyAlignment != Qt::Alignment()) {
        body->setAlignment(bodyAlignment);
    }
    // The stretch gives the body all the height the bar leaves, and the column takes ownership of
    // the layout.
    column->addLayout(body, 1);
    return page;
}

// Looks at direct children only, so the bar of a page nested in the body is not returned; null for
// a null page.
QLabel* pageTitleBar(QWidget* page) {
    return page != nullptr ? page->findChild<QLabel*>(kTitledPageBarName, Qt::FindDirectChildrenOnly) : nullptr;
}

} // namespace zd
