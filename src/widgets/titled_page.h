#pragma once

#include <QRgb>
#include <QString>
#include <Qt>

class QLabel;
class QVBoxLayout;
class QWidget;

namespace zd {

// A page of a screen: a coloured title bar 56 high over a dark body that fills the rest. The body
// layout is handed back for the caller to fill; its children are laid out with the alignment
// given (none: they stretch across the body). Window, base and text colours of the page are the
// dark scheme's, so scroll views and plain labels on it need no colours of their own.
QWidget* pageWithTitle(QWidget* parent, const QString& title, QRgb barColor, QVBoxLayout*& body,
                       Qt::Alignment bodyAlignment = {});

// The title bar of a page made by pageWithTitle.
QLabel* pageTitleBar(QWidget* page);

} // namespace zd
