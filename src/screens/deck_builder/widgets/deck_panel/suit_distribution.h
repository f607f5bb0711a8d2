#pragma once

#include "screens/deck_builder/models/deck_draft.h"

#include <QWidget>

#include <array>
#include <cstdint>

class QLabel;

namespace zd {

// One suit of the suit row: its symbol (18 px, in the suit colour) over its count.
class SuitItem : public QWidget {
    Q_OBJECT
public:
    SuitItem(const std::string& suit, QWidget* parent = nullptr);
    void setCount(int64_t count);
    QString countText() const;

private:
    QLabel* m_count = nullptr;
};

// "Suit Distribution": the four suits in their order with their counts, zeros included; absent
// unless one of them has a copy. "none" and other suit words are never shown.
class SuitDistribution : public QWidget {
    Q_OBJECT
public:
    explicit SuitDistribution(QWidget* parent = nullptr);

    void setDistribution(const DeckCountMap& suits);
    SuitItem* item(int index) const { return m_items[index]; }

private:
    std::array<SuitItem*, 4> m_items{};
};

} // namespace zd
