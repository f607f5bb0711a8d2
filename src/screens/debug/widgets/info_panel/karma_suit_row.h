#pragma once

#include "screens/debug/widgets/info_panel/info_panel_scaling.h"

#include <QColor>

#include <optional>
#include <string>

namespace zd {

class InfoPanelBox;
class InfoPanelIcon;
class InfoPanelLabel;

// A card's karma and suit side by side in a dark box: a cell in the karma colour with a sun
// (exactly "white") or a crescent and the karma upper-cased, and, when a suit is named, a cell
// in the suit colour with its symbol ("?" without one) and name. The cells share the width.
class KarmaSuitRow final : public InfoPanelSection {
    Q_OBJECT
public:
    KarmaSuitRow(std::string karma, std::optional<std::string> suitName, std::optional<std::string> suitSymbol,
                 QWidget* parent);

    bool showsSuit() const { return m_suitName && !m_suitName->empty(); }
    InfoPanelBox* karmaCell() const { return m_karmaCell; }
    InfoPanelBox* suitCell() const { return m_suitCell; }
    InfoPanelIcon* karmaIcon() const { return m_karmaIcon; }
    InfoPanelLabel* karmaLabel() const { return m_karmaLabel; }
    InfoPanelLabel* suitSymbolLabel() const { return m_suitSymbol; }
    InfoPanelLabel* suitNameLabel() const { return m_suitNameLabel; }

protected:
    void build() override;

private:
    std::string m_karma;
    std::optional<std::string> m_suitName;
    std::optional<std::string> m_suitSymbolText;
    InfoPanelBox* m_karmaCell = nullptr;
    InfoPanelBox* m_suitCell = nullptr;
    InfoPanelIcon* m_karmaIcon = nullptr;
    InfoPanelLabel* m_karmaLabel = nullptr;
    InfoPanelLabel* m_suitSymbol = nullptr;
    InfoPanelLabel* m_suitNameLabel = nullptr;
};

} // namespace zd
