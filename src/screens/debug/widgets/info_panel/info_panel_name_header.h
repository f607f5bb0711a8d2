#pragma once

#include "screens/debug/widgets/info_panel/info_panel_scaling.h"

#include <QColor>
#include <QString>

namespace zd {

class InfoPanelLabel;

// A name and a line below it, both centred: the title bold, the subtitle smaller in its own
// colour, italic when asked.
class InfoPanelNameHeader final : public InfoPanelSection {
    Q_OBJECT
public:
    InfoPanelNameHeader(QString title, QString subtitle, QColor subtitleColor, bool italic, QWidget* parent);

    InfoPanelLabel* titleLabel() const { return m_title; }
    InfoPanelLabel* subtitleLabel() const { return m_subtitle; }

protected:
    void build() override;

private:
    QString m_titleText;
    QString m_subtitleText;
    QColor m_subtitleColor;
    bool m_italic;
    InfoPanelLabel* m_title = nullptr;
    InfoPanelLabel* m_subtitle = nullptr;
};

} // namespace zd
