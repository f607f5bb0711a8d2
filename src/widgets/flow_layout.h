#pragma once

#include <QLayout>
#include <QList>

namespace zd {

// Lays its items out in a row, left to right in the order they were added, and starts a new row
// when the next item would pass the right edge (an item wider than the whole width gets a row
// of its own). Items keep their own size hints; rows are aligned to the left (or centred, when
// asked) and to the top.
// The layout's height follows its width, so a column or a scroll view above it grows to fit.
class FlowLayout : public QLayout {
public:
    // spacing: the gap between two items of a row; lineSpacing: the gap between two rows.
    explicit FlowLayout(QWidget* parent = nullptr, int spacing = 0, int lineSpacing = 0);
    ~FlowLayout() override;

    int spacing() const { return m_spacing; }
    int lineSpacing() const { return m_lineSpacing; }
    void setSpacings(int spacing, int lineSpacing);
    // Each row centred across the width instead of starting at the left edge.
    void setCentredRows(bool centred);
    bool centredRows() const { return m_centred; }

    void addItem(QLayoutItem* item) override;
    int count() const override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;

    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize minimumSize() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect& rect) override;

private:
    // Places the items in rect (only measures when apply is false); returns the height used,
    // margins included.
    int arrange(const QRect& rect, bool apply) const;

    QList<QLayoutItem*> m_items;
    int m_spacing;
    int m_lineSpacing;
    bool m_centred = false;
};

} // namespace zd
