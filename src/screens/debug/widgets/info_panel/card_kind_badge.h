#pragma once

#include "screens/debug/widgets/info_panel/info_panel_scaling.h"

#include <QColor>
#include <QString>

#include <optional>
#include <string>

namespace zd {

class InfoPanelBox;
class InfoPanelIcon;
class InfoPanelLabel;

// What a card-kind badge shows: its colour, icon, title and the line below the title.
struct CardKindBadgeContent {
    QColor color;
    std::string icon;
    QString title;
    QString line;
};

// A tinted, bordered box below a card's name that tells how the card behaves (a socket's
// trigger kind, a possessed item): the icon beside the title over a line, centred. Without
// content it shows nothing.
class CardKindBadge : public InfoPanelSection {
    Q_OBJECT
public:
    bool showsNothing() const { return !m_content; }
    const std::optional<CardKindBadgeContent>& content() const { return m_content; }
    InfoPanelBox* box() const { return m_box; }
    InfoPanelIcon* icon() const { return m_icon; }
    InfoPanelLabel* titleLabel() const { return m_title; }
    InfoPanelLabel* lineLabel() const { return m_line; }

protected:
    CardKindBadge(std::optional<CardKindBadgeContent> content, QWidget* parent);
    void build() override;

private:
    std::optional<CardKindBadgeContent> m_content;
    InfoPanelBox* m_box = nullptr;
    InfoPanelIcon* m_icon = nullptr;
    InfoPanelLabel* m_title = nullptr;
    InfoPanelLabel* m_line = nullptr;
};

} // namespace zd
