#pragma once

#include "screens/debug/widgets/info_panel/info_panel_scaling.h"

#include <QColor>

#include <string>

namespace zd {

class InfoPanelBox;
class InfoPanelLabel;

// A unit's zodiac sign in a small centred box of the sign's colour: its glyph and its name
// upper-cased. A sign outside the zodiac table shows "?" in grey.
class ZodiacBadge final : public InfoPanelSection {
    Q_OBJECT
public:
    ZodiacBadge(std::string sign, QWidget* parent);

    QColor color() const;
    InfoPanelBox* box() const { return m_box; }
    InfoPanelLabel* glyphLabel() const { return m_glyph; }
    InfoPanelLabel* nameLabel() const { return m_name; }

protected:
    void build() override;

private:
    std::string m_sign;
    InfoPanelBox* m_box = nullptr;
    InfoPanelLabel* m_glyph = nullptr;
    InfoPanelLabel* m_name = nullptr;
};

} // namespace zd
