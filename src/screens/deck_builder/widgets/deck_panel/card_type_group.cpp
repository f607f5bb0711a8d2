/*
 * Shows one type's cards under a tinted header and refreshes them in place. The constructor builds
 * an empty frame, and setGroup fills it and can be called again with a different group. The rows'
 * callbacks lead back to the action set held here, so a row knows nothing of who handles a removal
 * or a preview. Rows are pooled: surplus ones are hidden instead of deleted, and m_shown says how
 * many at the front of the pool are in use.
 */
#include "screens/deck_builder/widgets/deck_panel/card_type_group.h"

#include "screens/deck_builder/widgets/deck_panel/deck_card_entry.h"
#include "screens/deck_builder/widgets/deck_panel/panel_look.h"
#include "widgets/material_colors.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace zd {

CardTypeGroup::CardTypeGroup(Actions actions, QWidget* parent) : QWidget(parent), m_actions(std::move(actions)) {
    setObjectName(QStringLiteral("CardTypeGroup"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    m_header = new PanelBox(this);
    m_header->setObjectName(QStringLiteral("CardTypeGroupHeader"));
    auto* band = new QHBoxLayout(m_header);
    band->setContentsMargins(8, 5, 8, 5);
    band->setSpacing(6);
    m_icon = panelIconLabel(MaterialIcons::questionMark, 16, 0xFFE0E0E0, m_header);
    band->addWidget(m_icon);
    m_label = panelLabel(QString(), 0xFFE0E0E0, panelFont(13, true), m_header);
    band->addWidget(m_label);
    band->addStretch(1);
    m_count = panelLabel(QString(), MaterialColors::grey.primary(), panelFont(12), m_header);
    band->addWidget(m_count);
    column->addWidget(m_header);
    m_rows = new QVBoxLayout();
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(4);
    column->addLayout(m_rows);
}

char16_t CardTypeGroup::getTypeIcon(const std::string& type) { return panelGlyph(deckTypeIconName(type)); }

void CardTypeGroup::setGroup(const DeckTypeGroup& group) {
    // Icon, label and tint depend on the type alone, so they are redone only when it changes. The
    // count below can change within a type and is set on each call.
    if (group.type != m_type) {
        m_type = group.type;
        const QRgb colour = getTypeColor(m_type);
        setPanelIcon(m_icon, getTypeIcon(m_type), 16, colour);
        m_label->setText(QString::fromStdString(getTypeLabel(m_type)));
        setLabelColor(m_label, colour);
        QColor tint = QColor::fromRgba(colour);
        tint.setAlphaF(0.2);
        m_header->setLook(tint, Qt::transparent, 0, 4);
    }
    m_count->setText(QStringLiteral("(") + QString::number(group.count) + QStringLiteral(")"));

    for (size_t i = 0; i < group.entries.size(); ++i) {
        const DeckListEntry& entry = group.entries[i];
        // The id and the card are copied into the callbacks, which live on in the row after the
        // group passed in may be gone.
        const std::string id = entry.card->id;
        const CardModelPtr card = entry.card;
        DeckCardEntry::Contents contents{card,
                                         entry.copies,
                                         [this, id] {
                                             // An action may be left unset, and calling an empty
                                             // std::function would throw.
                                             if (m_actions.removeOne) {
                                                 m_actions.removeOne(id);
                                             }
                                         },
                                         {},
                                         [this, card] {
                                             if (m_actions.preview) {
                                                 m_actions.preview(card);
                                             }
                                         }};
        // A single copy leaves onRemoveAll empty, and DeckCardEntry shows its second button only
        // when that callback is set.
        if (entry.copies > 1) {
            contents.onRemoveAll = [this, id] {
                if (m_actions.removeAll) {
                    m_actions.removeAll(id);
                }
            };
        }
        // With 5 rows in the pool, a group of 3 refills rows 0 to 2 and hides the other two; a
        // later group of 6 refills all five and makes one more.
        if (i < m_entries.size()) {
            m_entries[i]->setContents(std::move(contents));
        } else {
            auto* row = new DeckCardEntry(std::move(contents), this);
            m_rows->addWidget(row);
            m_entries.push_back(row);
        }
        // A reused row may still be hidden from a shorter group.
        m_entries[i]->setVisible(true);
    }
    for (size_t i = group.entries.size(); i < m_entries.size(); ++i) {
        m_entries[i]->setVisible(false);
    }
    m_shown = group.entries.size();
}

// Hidden spare rows sit behind the first m_shown ones and are left out.
std::vector<DeckCardEntry*> CardTypeGroup::entries() const {
    return {m_entries.begin(), m_entries.begin() + static_cast<std::ptrdiff_t>(m_shown)};
}

} // namespace zd
