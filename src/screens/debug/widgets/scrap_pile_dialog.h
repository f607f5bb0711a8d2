#pragma once

#include "models/card_model.h"

#include <QColor>
#include <QString>
#include <QWidget>

#include <string>
#include <vector>

namespace zd {

class PlayerState;

// One card of a scrap pile: its cost, a picture of its kind, its name over its type and karma,
// and its combat stats.
class ScrapCardTile : public QWidget {
    Q_OBJECT
public:
    explicit ScrapCardTile(CardModelPtr card, QWidget* parent = nullptr);

    const CardModelPtr& card() const { return m_card; }
    // "white" amber, "black" deep purple, "neutral" grey, any other blue.
    static QColor karmaColorFor(const std::string& karma);
    // The type and karma in capitals: "UNIT • WHITE".
    QString typeLine() const;
    // Attack, defence and hit points ("3/2/5"); empty for a card without combat stats.
    QString statsText() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    CardModelPtr m_card;
};

// The list of a side's scrap pile (its discard pile), first card on top, in a dialog over the
// match. It lists the pile as it was when opened.
class ScrapPileDialog : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 400;
    static constexpr int kHeight = 500;

    explicit ScrapPileDialog(const PlayerState& side, QWidget* parent = nullptr);

    // Opens the dialog over the navigator that holds context (dismissible); nothing without one.
    static void show(QWidget* context, const PlayerState& side);
    using QWidget::show;

    QString title() const;
    // The pile's size and " cards".
    QString countText() const;
    const std::vector<CardModelPtr>& cards() const { return m_cards; }
    // The rows of the list, in pile order.
    std::vector<ScrapCardTile*> tiles() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::string m_name;
    std::vector<CardModelPtr> m_cards;
};

} // namespace zd
