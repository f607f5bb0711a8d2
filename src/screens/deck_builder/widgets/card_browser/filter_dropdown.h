#pragma once

#include "widgets/kept_frame.h"

#include <QComboBox>
#include <QString>
#include <QVariant>

#include <vector>

namespace zd {

// One filter of the filter bar: a pill holding a compact drop-down over a fixed list of entries,
// the first of which stands for no filter. The pill is dark blue while a filter is set and grey
// otherwise; the drop-down always shows the current entry, so an unset filter reads "All Types"
// and its like. A choice is announced with chosen(); setting the value from outside announces
// nothing.
class FilterDropdown : public QComboBox {
    Q_OBJECT
public:
    struct Entry {
        // Invalid for the entry that stands for no filter; a text or an integer otherwise.
        QVariant value;
        QString text;
    };

    // hint: what the drop-down filters ("Type"), its accessible name.
    FilterDropdown(const QString& hint, std::vector<Entry> entries, QWidget* parent = nullptr);

    const QString& hint() const { return m_hint; }
    // Shows the entry of that value; a value without an entry shows the first entry.
    void setValue(const QVariant& value);
    QVariant value() const;
    // A filter is set (the pill is blue).
    bool isSet() const { return value().isValid(); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

signals:
    // The player chose an entry: its value (invalid for the first entry).
    void chosen(const QVariant& value);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void paintPill(QPainter& painter);

    QString m_hint;
    KeptFrame m_kept;
    KeptFrame::FontKey m_fontKey;
};

} // namespace zd
