#pragma once

#include "screens/debug/widgets/info_panel/info_panel_scaling.h"

#include <QString>

namespace zd {

class InfoPanelLabel;

// A card's description alone, wrapped, in a dark box.
class DescriptionSection final : public InfoPanelSection {
    Q_OBJECT
public:
    DescriptionSection(QString text, QWidget* parent);

    InfoPanelLabel* label() const { return m_label; }

protected:
    void build() override;

private:
    QString m_text;
    InfoPanelLabel* m_label = nullptr;
};

} // namespace zd
