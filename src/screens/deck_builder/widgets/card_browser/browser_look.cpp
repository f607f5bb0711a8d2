/*
 * Builds the card browser's fonts, labels and menu style, and holds the one routine by which a
 * part changes the controller it listens to. The label helpers return new widgets owned by the
 * parent they are given. followController works on the caller's own pointer and connection, so
 * nothing is stored here.
 */
#include "screens/deck_builder/widgets/card_browser/browser_look.h"

#include "screens/deck_builder/deck_builder_controller.h"

#include "widgets/kept_label.h"
#include "widgets/material_colors.h"
#include "widgets/material_icons.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QLabel>
#include <QPalette>

namespace zd {

QFont browserFont(int pixelSize, bool bold, bool italic) {
    QFont font;
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    font.setItalic(italic);
    return font;
}

QLabel* browserLabel(const QString& text, QRgb color, const QFont& font, QWidget* parent) {
    auto* label = new KeptLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setFont(font);
    QPalette palette = label->palette();
    // fromRgba keeps the alpha byte, which a QColor built straight from a QRgb would drop.
    palette.setColor(QPalette::WindowText, QColor::fromRgba(color));
    label->setPalette(palette);
    return label;
}

QLabel* browserIconLabel(char16_t glyph, int pixelSize, QRgb color, QWidget* parent) {
    auto* label = new KeptLabel(parent);
    label->setPixmap(MaterialIcons::icon(glyph, pixelSize, QColor::fromRgba(color)).pixmap(pixelSize, pixelSize));
    label->setFixedSize(pixelSize, pixelSize);
    return label;
}

void styleBrowserMenu(QComboBox& comboBox) {
    using namespace MaterialColors;
    QAbstractItemView* view = comboBox.view();
    // Masking off the alpha byte leaves at most six hex digits, and the zero padding keeps it at
    // six: 0xFF001234 becomes "001234".
    view->setFont(browserFont(13));
    view->setStyleSheet(QStringLiteral("QAbstractItemView { background: #%1; color: #%2; border: 1px solid #%3; "
                                       "selection-background-color: #%4; outline: 0; }")
                            .arg(grey.shade(800) & 0xFFFFFF, 6, 16, QChar('0'))
                            .arg(grey.shade(200) & 0xFFFFFF, 6, 16, QChar('0'))
                            .arg(grey.shade(700) & 0xFFFFFF, 6, 16, QChar('0'))
                            .arg(grey.shade(700) & 0xFFFFFF, 6, 16, QChar('0')));
}

bool followController(QWidget* part, QPointer<DeckBuilderController>& current, QMetaObject::Connection& subscription,
                      DeckBuilderController* next, const std::function<void()>& onChanged) {
    // The connection is tested too, so a first call with no controller still answers true and the
    // caller fills itself once.
    if (next == current && subscription) {
        return false;
    }
    // Has to happen before the handle is overwritten, or the previous controller would go on
    // calling onChanged.
    QObject::disconnect(subscription);
    current = next;
    if (next) {
        // With part as the context object, Qt drops the connection when part is destroyed, so a
        // callback that captured it is not run afterwards.
        subscription = QObject::connect(next, &DeckBuilderController::changed, part, onChanged);
    }
    return true;
}

} // namespace zd
