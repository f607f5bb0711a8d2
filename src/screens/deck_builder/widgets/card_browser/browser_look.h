#pragma once

// The few pieces of look the card browser's parts share: their fonts, their labels (always
// plain text: card names come from card files, and markup in one is shown as typed) and the
// dark menu of their drop-downs.

#include <QColor>
#include <QFont>
#include <QMetaObject>
#include <QPointer>
#include <QRgb>
#include <QString>

#include <functional>

class QComboBox;
class QLabel;
class QWidget;

namespace zd {

class DeckBuilderController;

QFont browserFont(int pixelSize, bool bold = false, bool italic = false);

// A plain-text label in that colour and font.
QLabel* browserLabel(const QString& text, QRgb color, const QFont& font, QWidget* parent = nullptr);

// A label showing one Material icon at a pixel size.
QLabel* browserIconLabel(char16_t glyph, int pixelSize, QRgb color, QWidget* parent = nullptr);

// The drop-down's menu on grey 800 with light 13-px entries.
void styleBrowserMenu(QComboBox& comboBox);

// Moves a part's subscription to the next controller: onChanged runs on each of its changed()
// signals while the part lives. Answers false when the part already follows that controller, so
// the caller refreshes only on a real switch.
bool followController(QWidget* part, QPointer<DeckBuilderController>& current, QMetaObject::Connection& subscription,
                      DeckBuilderController* next, const std::function<void()>& onChanged);

} // namespace zd
