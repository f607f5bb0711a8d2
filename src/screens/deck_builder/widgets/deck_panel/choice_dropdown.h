#pragma once

#include "models/card_model.h"
#include "widgets/kept_frame.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

class QLabel;
class QVBoxLayout;

namespace zd {

// The drop-down of a champion, castle or relic section. Closed, it shows the chosen card's row,
// or the grey hint without one; a click opens a popup window of its own with one row per
// candidate, in candidate order, each with the card's name as accessible name. A click on a row
// chooses it (a View chip inside it only previews). A list without candidates shows the hint and
// never opens.
class ChoiceDropdown : public QWidget {
    Q_OBJECT
public:
    // Makes the row of a card: the closed field's row and each popup row.
    using RowFactory = std::function<QWidget*(const CardModelPtr& card)>;

    ChoiceDropdown(const QString& hint, RowFactory makeRow, QWidget* parent = nullptr);
    ~ChoiceDropdown() override;

    // The popup's rows are made when it opens, from the candidates of that moment.
    void setCandidates(std::vector<CardModelPtr> candidates);
    const std::vector<CardModelPtr>& candidates() const { return m_candidates; }
    // The card the closed field shows (none: the hint); its row is made again only for another card.
    void setChosen(CardModelPtr card);
    const CardModelPtr& chosenCard() const { return m_chosen; }

    // False, and nothing opens, without candidates.
    bool openPopup();
    void closePopup();
    bool isPopupOpen() const;
    // The open popup window, or nullptr.
    QWidget* popup() const { return m_popup; }
    // The popup's row of the candidate at that index, or nullptr.
    QWidget* popupRow(size_t index) const;
    QLabel* hintLabel() const { return m_hint; }
    // The chosen card's row in the closed field, or nullptr.
    QWidget* shownRow() const { return m_shownRow; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void chosen(const std::string& cardId);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void choose(const std::string& cardId);

    RowFactory m_makeRow;
    std::vector<CardModelPtr> m_candidates;
    CardModelPtr m_chosen;
    QLabel* m_hint = nullptr;
    QWidget* m_shownRow = nullptr;
    QPointer<QWidget> m_popup;
    std::vector<QWidget*> m_popupRows;
    bool m_pressed = false;
    KeptFrame m_kept;
};

} // namespace zd
