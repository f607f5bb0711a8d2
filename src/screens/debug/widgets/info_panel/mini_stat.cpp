/*
 * Puts a small label and its bold value side by side as one fixed-size widget. It is a plain
 * QWidget with literal font sizes, so it does not follow the panel's scale.
 */
#include "screens/debug/widgets/info_panel/mini_stat.h"

#include "screens/debug/widgets/info_panel/info_panel_parts.h"
#include "screens/debug/widgets/info_panel/info_panel_utils.h"

#include <QHBoxLayout>

namespace zd {

MiniStat::MiniStat(const QString& label, const QString& value, QColor color, QWidget* parent)
    : QWidget(parent),
      m_label(new InfoPanelLabel(label + QStringLiteral(": "), infoPanelFont(9), withOpacity(color, 0.7), this)),
      m_value(new InfoPanelLabel(value, infoPanelFont(10, true), color, this)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // The two fonts differ in size, so aligning on the baseline makes label and value read as one
    // line.
    row->addWidget(m_label, 0, Qt::AlignBaseline);
    row->addWidget(m_value, 0, Qt::AlignBaseline);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

} // namespace zd
