#pragma once

#include <QComboBox>
#include <QString>

#include <string>

namespace zd {

// The header line's compact drop-down of the four sort keys, by their labels. A choice is
// announced with chosen(); showing the controller's key announces nothing.
class SortDropdown : public QComboBox {
    Q_OBJECT
public:
    explicit SortDropdown(QWidget* parent = nullptr);

    // Shows the key's label; a key outside the four shows no entry.
    void setSortKey(const std::string& key);
    std::string sortKey() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

signals:
    void chosen(const std::string& key);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace zd
