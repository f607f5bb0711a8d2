#pragma once

#include "models/card_model.h"
#include "screens/deck_builder/widgets/deck_panel/panel_look.h"

#include <QPointer>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QLabel;
class QToolButton;

namespace zd {

class ChoiceDropdown;
class DeckBuilderController;
class DeckDraft;

// The champion or castle section: one rounded row of the section's icon and label, the
// drop-down of its candidates, Preview and Clear while a card is chosen, and the status mark.
// The border and the mark are green with a chosen card, orange without one. It is refreshed in
// place from the draft; its choices go to the controller. In a narrow column the drop-down takes
// a line of its own below the row.
class CardChoiceSection : public ChoiceRowBox {
    Q_OBJECT
public:
    struct Kind {
        char16_t icon;
        QRgb iconColor;
        QString label;
        QString hint;
        std::vector<CardModelPtr> (*candidates)(const DeckDraft& deck);
        CardModelPtr (*chosen)(const DeckDraft& deck);
        void (*choose)(DeckBuilderController& controller, std::optional<std::string> cardId);
        // The candidate row, whose preview action is given.
        QWidget* (*makeRow)(const CardModelPtr& card, std::function<void()> onPreview);
    };

    static constexpr QRgb kMissingBorder = 0xFFF57C00;
    static constexpr QRgb kMissingMark = 0xFFFF9800;
    static constexpr QRgb kChosenBorder = 0xFF388E3C;
    static constexpr QRgb kChosenMark = 0xFF4CAF50;

    CardChoiceSection(Kind kind, DeckBuilderController* controller, QWidget* parent = nullptr);

    // Shows the draft (none: nothing chosen, no candidates).
    void refresh(const DeckDraft* deck);

    ChoiceDropdown* dropdown() const { return m_dropdown; }
    QToolButton* previewButton() const { return m_preview; }
    QToolButton* clearButton() const { return m_clear; }
    QLabel* statusIcon() const { return m_status; }
    const CardModelPtr& chosenCard() const { return m_chosen; }

private:
    Kind m_kind;
    QPointer<DeckBuilderController> m_controller;
    ChoiceDropdown* m_dropdown = nullptr;
    QToolButton* m_preview = nullptr;
    QToolButton* m_clear = nullptr;
    QLabel* m_status = nullptr;
    CardModelPtr m_chosen;
    int m_shownStatus = -1;
};

} // namespace zd
