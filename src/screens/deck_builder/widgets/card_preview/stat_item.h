#pragma once

#include <QString>
#include <QWidget>

namespace zd::card_preview {

// One base stat: an icon, the label with a colon, and the value in bold.
class StatItem : public QWidget {
    Q_OBJECT
public:
    StatItem(char16_t icon, const QString& label, const QString& value, QWidget* parent = nullptr);
};

} // namespace zd::card_preview
