#pragma once

#include "models/card_model.h"
#include "screens/debug/widgets/info_panel/info_panel_scaling.h"

#include <optional>
#include <string>
#include <vector>

namespace zd {

class DebugGameplayState;
class InfoPanelScrollable;

// The inspector of a card looked at away from the hand (another player's card, a socketed or
// listed card, the champion or castle to place): a banner saying whose card it is, then the
// hand inspector's sections without the possessed badge, the item slot preview and the
// flavour text, and with the description shown beside the effects.
class ViewingCardPanel final : public InfoPanelSection {
    Q_OBJECT
public:
    // The state is read only for player 1's name; it may be null (no match: no name).
    ViewingCardPanel(CardModelPtr card, std::optional<std::string> source, const DebugGameplayState* state,
                     QWidget* parent);

    InfoPanelScrollable* frame() const { return m_frame; }
    std::vector<std::string> sectionNames() const;

protected:
    void build() override;

private:
    CardModelPtr m_card;
    std::optional<std::string> m_source;
    std::optional<std::string> m_player1Name;
    InfoPanelScrollable* m_frame = nullptr;
};

} // namespace zd
