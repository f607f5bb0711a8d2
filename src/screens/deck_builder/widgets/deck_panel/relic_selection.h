#pragma once

#include "models/card_model.h"
#include "screens/deck_builder/widgets/deck_panel/panel_look.h"

#include <QPointer>

#include <string>
#include <vector>

class QLabel;
class QToolButton;

namespace zd {

class ChoiceDropdown;
class DeckBuilderController;
class DeckDraft;
class PanelChip;

// The optional relic section, absent while the pool offers no relic. A rounded box, thin and
// grey with no relic chosen, amber and glowing with one, holding the header (sparkle, "Relic:",
// the drop-down of the pool's relics, the remove button and the status mark) and, for a chosen
// relic, its effect lines, flavour text, rarity and karma. Refreshed in place from the draft.
class RelicSelection : public PanelBox {
    Q_OBJECT
public:
    explicit RelicSelection(DeckBuilderController* controller, QWidget* parent = nullptr);

    void refresh(const DeckDraft* deck);

    ChoiceDropdown* dropdown() const { return m_dropdown; }
    QToolButton* removeButton() const { return m_remove; }
    QLabel* statusIcon() const { return m_status; }
    // The chosen relic's information, or nullptr.
    QWidget* relicInfo() const { return m_info; }
    const CardModelPtr& chosenCard() const { return m_chosen; }

    // The chips of the relic section (also of its drop-down rows); none for an empty rarity.
    static PanelChip* buildRarityChip(const std::string& rarity, QWidget* parent = nullptr);
    static PanelChip* buildKarmaChip(const std::string& karma, QWidget* parent = nullptr);
    // The icon of an effect line by the effect's action key.
    static char16_t getEffectIcon(const std::string& effect);

private:
    void buildHeader();
    QWidget* buildRelicInfo(const CardModel& relic);
    void showChoice();

    QPointer<DeckBuilderController> m_controller;
    ChoiceRowBox* m_header = nullptr;
    ChoiceDropdown* m_dropdown = nullptr;
    QToolButton* m_remove = nullptr;
    QLabel* m_status = nullptr;
    QWidget* m_info = nullptr;
    CardModelPtr m_chosen;
    bool m_shown = false;
};

} // namespace zd
