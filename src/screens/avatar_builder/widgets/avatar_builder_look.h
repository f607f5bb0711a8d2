#pragma once

// What the avatar builder's panels share: each slot's label and icon, the colours that carry
// meaning on the screen, and its choice chips.

#include "screens/avatar_builder/models/avatar_item.h"

#include <QColor>
#include <QString>

class QKeyEvent;
class QPushButton;
class QWidget;

namespace zd {

namespace AvatarBuilderLook {

// Whether a key press activates a focused tile: Space, Return or Enter, not an auto-repeat.
bool isActivationKey(const QKeyEvent& event);

// "Background" … "Accessory 1", "Accessory 2", "Accessory 3".
QString slotLabel(AvatarSlot slot);
// The slot's glyph of the Material icon font (the three accessories share one).
char16_t slotGlyph(AvatarSlot slot);
// The "undo" glyph of the same font, for "Revert Changes".
inline constexpr char16_t kUndoGlyph = 0xE166;

// The page: a very dark navy.
inline constexpr QRgb kPage = 0xFF0B1020;
// The app bar, the doll's ground and the dialogs: a dark blue-black.
inline constexpr QRgb kBlueBlack = 0xFF121826;
// The selected slot and the selected body.
QColor deepPurple();
// The border of the selected sidebar row.
QColor lightPurple();
// The selected display mode, worn items and the save action.
QColor teal();
// The icon and name of a worn item.
QColor tealAccent();
// Chips that are not chosen.
QColor chipGrey();
// Faint lines and borders.
QColor faint();

QString css(const QColor& colour);
// A scroll area on the dark page: clear ground and a thin faint handle.
QString scrollAreaCss();

// A choice chip: its label as its accessible name; setChipSelected paints it.
QPushButton* makeChip(const QString& label, QWidget* parent);
// A chosen chip is filled in the colour with a white label; any other dark grey with a dimmer one.
void setChipSelected(QPushButton* chip, bool selected, const QColor& colour);

} // namespace AvatarBuilderLook

} // namespace zd
