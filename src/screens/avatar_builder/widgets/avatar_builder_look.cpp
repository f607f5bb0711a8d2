/*
 * Gives the avatar builder's widgets their common look: a label and an icon for each avatar slot,
 * the colours, the style sheets and the selectable chips. The functions hold no state of their
 * own; a chip's last selection and colour are stored on the button as dynamic properties.
 * makeChip() sends a new chip through setChipSelected(), so first styling and later changes share
 * one path.
 */
#include "screens/avatar_builder/widgets/avatar_builder_look.h"

#include "widgets/material_colors.h"

#include <QKeyEvent>
#include <QPushButton>
#include <QVariant>

namespace zd {

namespace AvatarBuilderLook {

namespace {

// The glyphs of the Material icon font by the names they carry there; the builder alone shows
// these, so they live beside it rather than in the shared glyph table.
namespace AvatarGlyph {
inline constexpr char16_t wallpaper = 0xE1BC;
inline constexpr char16_t pets = 0xE91D;
inline constexpr char16_t emojiNature = 0xEA1C;
inline constexpr char16_t backpack = 0xF19C;
inline constexpr char16_t dryCleaning = 0xEA58;
inline constexpr char16_t snowshoeing = 0xE514;
inline constexpr char16_t checkroom = 0xF19E;
inline constexpr char16_t frontHand = 0xE769;
inline constexpr char16_t masks = 0xF218;
inline constexpr char16_t removeRedEye = 0xE417;
inline constexpr char16_t mood = 0xE7F2;
inline constexpr char16_t contentCut = 0xE14E;
inline constexpr char16_t school = 0xE80C;
inline constexpr char16_t autoAwesome = 0xE65F;
inline constexpr char16_t diamond = 0xEAD5;
} // namespace AvatarGlyph

} // namespace

// Space, the main Return key and the keypad's Enter count. Auto-repeat is refused, so a key held
// down activates once rather than over and over.
bool isActivationKey(const QKeyEvent& event) {
    return (event.key() == Qt::Key_Space || event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter) &&
           !event.isAutoRepeat();
}

QString slotLabel(AvatarSlot slot) {
    // There is no default branch, so a compiler that checks enum switches can point out a slot
    // added later without a label.
    switch (slot) {
    case AvatarSlot::background:
        return QStringLiteral("Background");
    case AvatarSlot::tail:
        return QStringLiteral("Tail");
    case AvatarSlot::wings:
        return QStringLiteral("Wings");
    case AvatarSlot::back:
        return QStringLiteral("Back");
    case AvatarSlot::bottom:
        return QStringLiteral("Bottom");
    case AvatarSlot::shoes:
        return QStringLiteral("Shoes");
    case AvatarSlot::top:
        return QStringLiteral("Top");
    case AvatarSlot::gloves:
        return QStringLiteral("Gloves");
    case AvatarSlot::face:
        return QStringLiteral("Face");
    case AvatarSlot::eyes:
        return QStringLiteral("Eyes");
    case AvatarSlot::mouth:
        return QStringLiteral("Mouth");
    case AvatarSlot::hair:
        return QStringLiteral("Hair");
    case AvatarSlot::hat:
        return QStringLiteral("Hat");
    case AvatarSlot::foreground:
        return QStringLiteral("Foreground");
    case AvatarSlot::accessory1:
        return QStringLiteral("Accessory 1");
    case AvatarSlot::accessory2:
        return QStringLiteral("Accessory 2");
    case AvatarSlot::accessory3:
        return QStringLiteral("Accessory 3");
    }
    // Reached just for a value outside the listed slots, which gets an empty label.
    return QString();
}

char16_t slotGlyph(AvatarSlot slot) {
    using namespace AvatarGlyph;
    switch (slot) {
    case AvatarSlot::background:
        return wallpaper;
    case AvatarSlot::tail:
        return pets;
    case AvatarSlot::wings:
        return emojiNature;
    case AvatarSlot::back:
        return backpack;
    case AvatarSlot::bottom:
        return dryCleaning;
    case AvatarSlot::shoes:
        return snowshoeing;
    case AvatarSlot::top:
        return checkroom;
    case AvatarSlot::gloves:
        return frontHand;
    case AvatarSlot::face:
        return masks;
    case AvatarSlot::eyes:
        return removeRedEye;
    case AvatarSlot::mouth:
        return mood;
    case AvatarSlot::hair:
        return contentCut;
    case AvatarSlot::hat:
        return school;
    case AvatarSlot::foreground:
        return autoAwesome;
    // The three accessory slots share one icon, so only slotLabel() tells them apart.
    case AvatarSlot::accessory1:
    case AvatarSlot::accessory2:
    case AvatarSlot::accessory3:
        return diamond;
    }
    return diamond;
}

// QColor::fromRgba() takes the alpha byte along, whereas building a QColor straight from the
// number would ignore it and give an opaque colour.
QColor deepPurple() { return QColor::fromRgba(MaterialColors::deepPurple.primary()); }
QColor lightPurple() { return QColor::fromRgba(MaterialColors::deepPurple.shade(200)); }
QColor teal() { return QColor::fromRgba(MaterialColors::teal.primary()); }
QColor tealAccent() { return QColor::fromRgba(MaterialColors::tealAccent.primary()); }
QColor chipGrey() { return QColor::fromRgba(MaterialColors::grey.shade(800)); }
// White at alpha 40 of 255, about 16 percent, so the ground shows through; it borders the chips
// that are not selected.
QColor faint() { return QColor(255, 255, 255, 40); }

// Qt style sheets read alpha values such as these on the 0 to 255 scale, not as the 0 to 1
// fraction of web CSS, so QColor's channel goes in unscaled: faint() becomes rgba(255, 255, 255,
// 40).
QString css(const QColor& c) {
    return QStringLiteral("rgba(%1, %2, %3, %4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}

QString scrollAreaCss() {
    // The viewport and its content are made transparent along with the scroll area, or their own
    // fill would cover what lies behind. The handle's 3px radius is half the bar's 6px width, its
    // minimum height keeps it easy to grab in long lists, and the zero line height removes the
    // arrow buttons.
    return QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"
                          "QScrollBar:vertical { width: 6px; background: transparent; margin: 2px 0; }"
                          "QScrollBar::handle:vertical { background: rgba(255, 255, 255, 60); border-radius: 3px;"
                          " min-height: 24px; }"
                          "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
                          "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }");
}

QPushButton* makeChip(const QString& label, QWidget* parent) {
    auto* chip = new QPushButton(label, parent);
    chip->setObjectName(QStringLiteral("AvatarChip"));
    chip->setAccessibleName(label);
    chip->setCursor(Qt::PointingHandCursor);
    // Twice the 15px radius in setChipSelected(), which makes the ends half circles; change the
    // two together.
    chip->setFixedHeight(30);
    // Focus comes by Tab and not by a click, so a clicked chip does not keep the focus fill after
    // the pointer leaves.
    chip->setFocusPolicy(Qt::TabFocus);
    // A new chip has no stored state, so this call always applies the style.
    setChipSelected(chip, false, deepPurple());
    return chip;
}

void setChipSelected(QPushButton* chip, bool selected, const QColor& colour) {
    const QVariant was = chip->property("chipSelected");
    const QVariant tint = chip->property("chipColour");
    // Skips the costly restyling when nothing changed. The validity test matters on the first
    // call: a missing property reads as false and would otherwise look like a stored unselected
    // state.
    if (was.isValid() && was.toBool() == selected && tint.value<QColor>() == colour) {
        return;
    }
    chip->setProperty("chipSelected", selected);
    chip->setProperty("chipColour", colour);
    // The passed colour shows only on a selected chip; an unselected one is grey whatever the
    // colour, though the colour is still recorded for the comparison above.
    const QColor fill = selected ? colour : chipGrey();
    const QColor text = selected ? QColor(Qt::white) : QColor(255, 255, 255, 170);
    // Border and hover fill derive from the colours chosen above: a selected chip has a border 30
    // percent brighter than its fill, and hover or focus brightens either fill by 20 percent.
    chip->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: %2; border: 1px solid %3;"
                                       " border-radius: 15px; padding: 0 14px; font-size: 13px; font-weight: %4; }"
                                       "QPushButton:hover, QPushButton:focus { background: %5; }")
                            .arg(css(text), css(fill), css(selected ? fill.lighter(130) : faint()),
                                 selected ? QStringLiteral("700") : QStringLiteral("500"), css(fill.lighter(120))));
}

} // namespace AvatarBuilderLook

} // namespace zd
