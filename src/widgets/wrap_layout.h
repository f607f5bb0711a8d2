#pragma once

#include <QLayout>
#include <QList>

namespace zd {

// Lays its items out left to right at their preferred sizes, starting a new run below when the
// next item would pass the right edge; items of one run share its top. Its height follows the
// width it is given.
class WrapLayout : public QLayout {
public:
    WrapLayout(int spacing, int runSpacing, QWidget* parent = nullptr);
    ~WrapLayout() override;

    void addItem(QLayoutItem* item) override;
    int count() const override { return static_cast<int>(m_items.size()); }
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;

    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;

private:
    // Places the items in rect (when apply) and gives the height they take.
    int arrange(const QRect& rect, bool apply) const;

    QList<QLayoutItem*> m_items;
    int m_spacing;
    int m_runSpacing;
};

} // namespace zd
