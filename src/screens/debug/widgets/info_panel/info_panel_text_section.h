#pragma once

#include "screens/debug/widgets/info_panel/info_panel_scaling.h"

#include <QColor>
#include <QString>

namespace zd {

class InfoPanelLabel;

// A card's text wrapped in a rounded box of the panel's scale: what the description and the
// flavour text sections share; each gives its box and its type.
class InfoPanelTextSection : public InfoPanelSection {
    Q_OBJECT
public:
    InfoPanelLabel* label() const { return m_label; }

protected:
    struct Look {
        QColor fill;
        QColor border = Qt::transparent;
        double borderWidth = 0.0;
        bool italic = false;
        QColor text;
    };
    InfoPanelTextSection(QString text, Look look, QWidget* parent);
    void build() override;

private:
    QString m_text;
    Look m_look;
    InfoPanelLabel* m_label = nullptr;
};

} // namespace zd
