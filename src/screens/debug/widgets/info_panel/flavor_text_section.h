#pragma once

#include "screens/debug/widgets/info_panel/info_panel_scaling.h"

#include <QString>

namespace zd {

class InfoPanelLabel;

// A card's flavour text in straight double quotes, italic and dim, in a faintly bordered box.
class FlavorTextSection final : public InfoPanelSection {
    Q_OBJECT
public:
    FlavorTextSection(QString text, QWidget* parent);

    InfoPanelLabel* label() const { return m_label; }

protected:
    void build() override;

private:
    QString m_text;
    InfoPanelLabel* m_label = nullptr;
};

} // namespace zd
