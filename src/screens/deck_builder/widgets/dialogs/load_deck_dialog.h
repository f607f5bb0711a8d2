#pragma once

#include "data/database_helper.h"
#include "platform/lifetime.h"

#include <QCoroTask>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QPushButton;
class QVBoxLayout;

namespace zd {

// "Load Deck": the saved decks as the database lists them, newest first, each a card with its
// validity mark, name, card count, age and a delete button; a click on a card anywhere but its
// delete button answers that deck's name. The dialog keeps its own copy of the rows. Deleting
// asks first, then awaits the delete action: a deck the action reports deleted leaves the list
// (the dialog closes with no answer once the list is empty); one it could not delete stays.
class LoadDeckDialog : public QWidget {
    Q_OBJECT
public:
    static constexpr int kContentSize = 400;
    // Deletes the deck of that name; true when it is gone.
    using DeleteAction = std::function<QCoro::Task<bool>(std::string deckName)>;

    LoadDeckDialog(std::vector<SqlRow> decks, DeleteAction onDelete, QWidget* parent = nullptr);

    // Shows the dialog over context's pages and answers the chosen deck's name, or nothing.
    static QCoro::Task<std::optional<std::string>> ask(QWidget* context, std::vector<SqlRow> decks,
                                                       DeleteAction onDelete);

    const std::vector<SqlRow>& decks() const { return m_decks; }
    // The card of each row shown, in order.
    const std::vector<QWidget*>& rows() const { return m_rows; }
    // A row's delete button.
    QPushButton* deleteButton(size_t index) const;
    QPushButton* cancelButton() const { return m_cancel; }

    // Asks whether to delete the deck and deletes it on "Delete".
    QCoro::Task<void> confirmDelete(std::string deckName);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void rebuildRows();
    void choose(const std::string& deckName);

    std::vector<SqlRow> m_decks;
    DeleteAction m_onDelete;
    QWidget* m_listBody = nullptr;
    QVBoxLayout* m_list = nullptr;
    std::vector<QWidget*> m_rows;
    QPushButton* m_cancel = nullptr;
    Lifetime m_lifetime;
};

} // namespace zd
