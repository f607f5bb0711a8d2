#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

namespace zd {

class InfoPanelLabel;

// One label and value pair of the tile panel's unit preview: "HP: " small in the colour at
// 70 %, then the value in bold in the colour.
class MiniStat final : public QWidget {
    Q_OBJECT
public:
    MiniStat(const QString& label, const QString& value, QColor color, QWidget* parent);

    InfoPanelLabel* labelText() const { return m_label; }
    InfoPanelLabel* valueText() const { return m_value; }

private:
    InfoPanelLabel* m_label;
    InfoPanelLabel* m_value;
};

} // namespace zd
