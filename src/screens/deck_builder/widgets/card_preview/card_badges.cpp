/*
 * Makes small coloured label pills for a card's type, subtype, karma and suit. Each constructor
 * turns its raw string into a text and a colour and hands both to one shared styling function, so
 * the pills differ only in those and in being filled or faint. The badges are set up once and keep
 * no copy of the raw string.
 */
#include "screens/deck_builder/widgets/card_preview/card_badges.h"

#include "screens/deck_builder/models/deck_colors.h"
#include "utils/card_colors.h"
#include "widgets/material_colors.h"

namespace zd::card_preview {

namespace {

void stylePill(QLabel& label, const QString& text, QRgb color, bool filled) {
    // Plain text is set before the content, so card data that looks like markup is shown
    // literally.
    label.setTextFormat(Qt::PlainText);
    label.setText(text);
    const QColor c = QColor::fromRgba(color);
    // One colour serves text, background and border, and only the alphas differ: a filled pill has
    // a background of 51 out of 255, a fifth, under a solid border, a faint one 30 and 120. Each
    // arg() call replaces every occurrence of the lowest remaining number, so the order of the
    // calls matters.
    label.setStyleSheet(QStringLiteral("QLabel { background: rgba(%1, %2, %3, %4); color: rgb(%1, %2, %3); "
                                       "border: 1px solid rgba(%1, %2, %3, %5); border-radius: 4px; "
                                       "padding: 1px 6px; font-size: 11px; font-weight: bold; }")
                            .arg(c.red())
                            .arg(c.green())
                            .arg(c.blue())
                            .arg(filled ? 51 : 30)
                            .arg(filled ? 255 : 120));
}

} // namespace

TypeBadge::TypeBadge(const std::string& type, QWidget* parent) : QLabel(parent) {
    setObjectName(QStringLiteral("typeBadge"));
    stylePill(*this, typeLabel(type), typeColor(type), true);
}

QString TypeBadge::typeLabel(const std::string& type) {
    if (type == "unit") {
        return QStringLiteral("UNIT");
    }
    if (type == "spell") {
        return QStringLiteral("SPELL");
    }
    if (type == "zerith_socket") {
        return QStringLiteral("SOCKET");
    }
    if (type == "item" || type == "equipment") {
        return QStringLiteral("ITEM");
    }
    // A type not listed still gets a readable badge: "relic" becomes "RELIC".
    return QString::fromStdString(type).toUpper();
}

// Groups the types as typeLabel() does, with equipment sharing the item colour; a type added to
// one belongs in the other.
QRgb TypeBadge::typeColor(const std::string& type) {
    using namespace MaterialColors;
    if (type == "unit") {
        return blue.shade(300);
    }
    if (type == "spell") {
        return purple.shade(300);
    }
    if (type == "zerith_socket") {
        return cyan.shade(300);
    }
    if (type == "item" || type == "equipment") {
        return brown.shade(300);
    }
    return grey.shade(300);
}

SubtypeBadge::SubtypeBadge(const std::string& subtype, QWidget* parent) : QLabel(parent) {
    setObjectName(QStringLiteral("subtypeBadge"));
    stylePill(*this, formatSubtype(subtype), MaterialColors::grey.shade(400), false);
}

QString SubtypeBadge::formatSubtype(const std::string& subtype) {
    QString text = QString::fromStdString(subtype);
    // An empty string has no first character to change. Only that first one is raised: "dark mage"
    // becomes "Dark mage".
    if (!text.isEmpty()) {
        text[0] = text[0].toUpper();
    }
    return text;
}

KarmaBadge::KarmaBadge(const std::string& karma, QWidget* parent) : QLabel(parent) {
    setObjectName(QStringLiteral("karmaBadge"));
    // Karma "white" reads as the sun symbol, a space and "WHITE".
    stylePill(*this, karmaSymbol(karma) + ' ' + QString::fromStdString(karma).toUpper(), deckKarmaColor(karma), true);
}

QString KarmaBadge::karmaSymbol(const std::string& karma) {
    if (karma == "white") {
        return QString::fromUtf8("\u2600\uFE0F");
    }
    if (karma == "black") {
        return QString::fromUtf8("\U0001F319");
    }
    return QString::fromUtf8("\u2696\uFE0F");
}

SuitBadge::SuitBadge(const std::string& suit, QWidget* parent) : QLabel(parent) {
    setObjectName(QStringLiteral("suitBadge"));
    stylePill(*this, QString::fromStdString(suitSymbol(suit)), suitColor(suit), true);
}

} // namespace zd::card_preview
