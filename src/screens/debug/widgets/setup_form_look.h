#pragma once

#include <QFont>
#include <QRgb>
#include <QString>

class QLabel;
class QScrollArea;
class QVBoxLayout;
class QWidget;

namespace zd {

class PanelButton;

// The look the developer set-up forms share (the computer-against-computer set-up, the online
// bot test): one sans-serif face, plain-text labels and Material glyphs on a transparent ground,
// and a scrolling body whose column of at most 600 pixels stays centred.

QFont setupFormFont(int pixels, bool bold = false);

// Plain text always: names, biographies and server replies come from data and are never markup.
QLabel* setupFormText(const QString& text, int pixels, QRgb color, QWidget* parent, bool bold = false);

// A glyph of the Material icon font that lets clicks through to what lies under it.
QLabel* setupFormIcon(char16_t glyph, int size, QRgb color, QWidget* parent);

struct SetupFormColumn {
    QScrollArea* scroll = nullptr;
    QWidget* host = nullptr;
    QVBoxLayout* column = nullptr;
};

// A frameless vertical scroll view on the page's dark background with a thin handle, holding a
// column of at most 600 pixels centred in it; the holder carries the object name given.
SetupFormColumn setupFormScrollingColumn(QWidget* page, QRgb background, const QString& holderName, int spacing);

// The set-up form's big start button (a play arrow and the text, which is also its accessible
// name) in the given fill, 56 pixels high, with the object name given.
PanelButton* setupFormStartButton(const QString& text, QRgb fill, const QString& objectName, QWidget* parent);

// The back arrow at the left of a set-up page's title bar, Escape's control on the screen (the
// page the navigator holds): back to where the screen was opened from, else the main menu.
void addTitleBarBackArrow(QLabel* bar, QWidget* screen);

} // namespace zd
