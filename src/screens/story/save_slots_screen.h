#pragma once

// The numbered story save slots: lists them, snapshots the current progress into a new one, and
// loads, overwrites, renames and deletes them. It works on whichever save profile is active. The
// page closes with true once a slot has been loaded, and without a result otherwise.

#include "data/local_date_time.h"
#include "platform/lifetime.h"
#include "screens/story/story_page_frame.h"
#include "services/story_save_service.h"

#include <QCoroTask>

#include <optional>
#include <string>
#include <vector>

class QMenu;
class QPushButton;
class QScrollArea;

namespace zd {

class ProgressSpinner;

class SaveSlotsScreen : public StoryPageFrame {
    Q_OBJECT

public:
    static constexpr const char* kRouteName = "/story-saves";

    explicit SaveSlotsScreen(QWidget* parent = nullptr);
    ~SaveSlotsScreen() override;

    // "2025-03-07 09:05" from the time's own fields; the year as it is.
    static QString formatSlotTime(const LocalDateTime& time);
    // The card's second line.
    static QString slotSubtitle(const SaveSlot& slot);

    bool isLoading() const { return m_isLoading; }
    const std::vector<SaveSlot>& saveSlots() const { return m_slots; }
    QPushButton* newSaveButton() const { return m_newSave; }
    QWidget* emptyView() const { return m_empty; }
    // The card of each slot, in the list's order.
    const std::vector<QWidget*>& slotCards() const { return m_cards; }
    // The open menu of a card, or none.
    QMenu* openMenu() const { return m_menu; }
    // Completes once the first listing is shown.
    QCoro::Task<void> loaded();

    // The actions, as the buttons and menu entries run them.
    QCoro::Task<void> _newSave();
    QCoro::Task<void> _loadSlot(SaveSlot slot);
    QCoro::Task<void> _overwrite(SaveSlot slot);
    QCoro::Task<void> _rename(SaveSlot slot);
    QCoro::Task<void> _delete(SaveSlot slot);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QCoro::Task<void> _load();
    QCoro::Task<bool> _confirm(const QString& title, const QString& message);
    QCoro::Task<std::optional<std::string>> _promptName(const QString& title, const QString& initial);
    void _snack(const QString& text);
    // A failure of the progress service: its text in red, and the list as it now is.
    QCoro::Task<void> _failed(std::string error);
    // Awaits one change of the saves: true once it is made, false when the page went meanwhile or
    // the change failed (then shown by _failed).
    QCoro::Task<bool> _changed(QCoro::Task<void> change);
    QWidget* _slotCard(const SaveSlot& slot);
    void showMenu(const SaveSlot& slot, QWidget* anchor);
    void rebuild();
    void placeNewSave();

    std::vector<SaveSlot> m_slots;
    bool m_isLoading = true;
    ProgressSpinner* m_spinner = nullptr;
    QWidget* m_empty = nullptr;
    QScrollArea* m_list = nullptr;
    QWidget* m_listContent = nullptr;
    std::vector<QWidget*> m_cards;
    QPushButton* m_newSave = nullptr;
    QMenu* m_menu = nullptr;
    Lifetime m_life;
};

} // namespace zd
