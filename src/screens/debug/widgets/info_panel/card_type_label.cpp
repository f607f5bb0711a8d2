/*
 * Works out a card's type text once, in the constructor, and shows it in a single wrapping label.
 * build() uses only the stored text, so the card is not needed afterwards.
 */
#include "screens/debug/widgets/info_panel/card_type_label.h"

#include "models/key_words.h"
#include "screens/debug/widgets/info_panel/info_panel_parts.h"
#include "screens/debug/widgets/info_panel/info_panel_utils.h"

#include <QVBoxLayout>

namespace zd {

CardTypeLabel::CardTypeLabel(const CardModel& card, QWidget* parent)
    : InfoPanelSection(parent), m_text(typeText(card)) {
    rebuild();
}

// The type goes through keyWords before it is upper-cased, while the slot type is only
// upper-cased. An item with no item_config or no slot_type gets the plain type.
QString CardTypeLabel::typeText(const CardModel& card) {
    const QString type = QString::fromStdString(keyWords(card.type)).toUpper();
    if (card.isItem() && card.item_config && card.item_config->slot_type) {
        return QString::fromStdString(*card.item_config->slot_type).toUpper() + QStringLiteral(" ") + type;
    }
    return type;
}

void CardTypeLabel::build() {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_label = new InfoPanelLabel(m_text, infoPanelFont(11), withOpacity(Qt::white, 0.6), this);
    m_label->setAlignment(Qt::AlignHCenter);
    m_label->setWordWrap(true);
    column->addWidget(m_label);
}

} // namespace zd
