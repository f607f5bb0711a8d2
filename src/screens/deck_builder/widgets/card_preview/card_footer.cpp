/*
 * Builds the bottom row of the card preview once, in the constructor. The draft is read there for
 * the copy count and the limit and is not kept, so a later change in the deck shows only when a
 * new footer is made. The optional parts follow from the arguments: a draft brings the count
 * label, and a non-empty onAdd brings the add button. Clicks go straight to the two callbacks, and
 * nothing here changes the deck or closes the preview.
 */
#include "screens/deck_builder/widgets/card_preview/card_footer.h"

#include "screens/deck_builder/models/deck_draft.h"
#include "screens/deck_builder/widgets/card_preview/preview_look.h"
#include "widgets/material_colors.h"
#include "widgets/material_icons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

namespace zd::card_preview {

CardFooter::CardFooter(const CardModel& card, const DeckDraft* draft, std::function<void()> onAdd,
                       std::function<void()> onClose, QWidget* parent)
    : QWidget(parent) {
    using namespace MaterialColors;
    setObjectName(QStringLiteral("footer"));
    const int64_t copies = draft ? draft->getCardCount(card.id) : 0;
    const int64_t limit = draft ? DeckDraft::getMaxCopies(card) : DeckDraft::kDefaultCopyLimit;
    const bool canAdd = copies < limit;

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 12, 16, 16);
    row->setSpacing(0);
    // Without a draft m_count stays null, so countLabel() returns null and callers have to check
    // it.
    if (draft) {
        m_count = textLabel(QStringLiteral("In deck: %1 / %2").arg(copies).arg(limit),
                            QColor::fromRgba(grey.shade(400)), 13, false, false, false, this);
        m_count->setObjectName(QStringLiteral("deckCount"));
        row->addWidget(m_count);
    }
    row->addStretch(1);
    m_close = new QPushButton(QStringLiteral("Close"), this);
    m_close->setObjectName(QStringLiteral("closeButton"));
    m_close->setAccessibleName(m_close->text());
    m_close->setCursor(Qt::PointingHandCursor);
    m_close->setStyleSheet(
        QStringLiteral("QPushButton { color: #90CAF9; background: transparent; border: none; "
                       "padding: 8px 14px; font-size: 14px; border-radius: 4px; }"
                       "QPushButton:hover, QPushButton:focus { background: rgba(144, 202, 249, 30); }"));
    // The lambda holds its own copy of the callback, so the caller's may go away after
    // construction. An empty one leaves the button visible, and a click on it does nothing.
    connect(m_close, &QPushButton::clicked, this, [onClose] {
        if (onClose) {
            onClose();
        }
    });
    row->addWidget(m_close);
    // With no onAdd the button is not made and addButton() returns null. This test also lets the
    // click handler below call onAdd without checking it again.
    if (onAdd) {
        row->addSpacing(8);
        m_add = new QPushButton(QStringLiteral("Add to Deck"), this);
        m_add->setObjectName(QStringLiteral("addButton"));
        m_add->setAccessibleName(m_add->text());
        m_add->setCursor(Qt::PointingHandCursor);
        m_add->setIcon(MaterialIcons::icon(MaterialIcons::add, 18, Qt::white, QColor::fromRgba(grey.shade(400))));
        m_add->setIconSize(QSize(18, 18));
        // With a draft, 2 copies against a limit of 3 leave the button enabled, while 3 of 3
        // disable it, as does a count already above the limit. Without a draft the comparison is
        // ignored.
        m_add->setEnabled(!draft || canAdd);
        m_add->setStyleSheet(QStringLiteral("QPushButton { background: #388E3C; color: white; border: none; "
                                            "border-radius: 6px; padding: 8px 16px 8px 12px; font-size: 14px; "
                                            "font-weight: bold; }"
                                            "QPushButton:hover { background: #43A047; }"
                                            "QPushButton:focus { border: 1px solid white; }"
                                            "QPushButton:disabled { background: #616161; color: #BDBDBD; }"));
        connect(m_add, &QPushButton::clicked, this, [onAdd] { onAdd(); });
        row->addWidget(m_add);
    }
}

} // namespace zd::card_preview
