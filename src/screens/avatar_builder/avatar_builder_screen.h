#pragma once

#include "platform/lifetime.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <memory>

class QLabel;
class QPushButton;
class QToolButton;

namespace zd {

class AvatarBuilderController;
class ConfirmDialog;
class EquippedSidebar;
class InventoryGrid;
class PaperDollPanel;

// The avatar builder ("/avatar-builder"): an app bar with the way back, "Clear All", "Revert
// Changes" and "Save", over the equipped list (160 wide), the paper doll and the inventory, the
// last two sharing the rest of the width equally. It makes its controller from the saved loadout
// when it opens and destroys it when it closes, dropping what was not saved; its panels live as
// long as it does and follow every change of the controller.
class AvatarBuilderScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int kAppBarHeight = 56;
    static constexpr int kSnackMs = 2000;

    explicit AvatarBuilderScreen(QWidget* parent = nullptr);
    ~AvatarBuilderScreen() override;

    AvatarBuilderController* controller() const { return m_controller.get(); }
    EquippedSidebar* sidebar() const { return m_sidebar; }
    PaperDollPanel* paperDoll() const { return m_doll; }
    InventoryGrid* inventory() const { return m_inventory; }
    QToolButton* backButton() const { return m_back; }
    QLabel* titleLabel() const { return m_title; }
    QToolButton* clearAllButton() const { return m_clearAll; }
    QToolButton* revertButton() const { return m_revert; }
    QPushButton* saveButton() const { return m_save; }

    // The app bar's actions.
    QCoro::Task<void> handleSave();
    QCoro::Task<void> handleBack();
    QCoro::Task<void> showClearConfirmation();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* buildAppBar();
    QWidget* buildBody();
    void refresh();
    void refreshAppBar();
    QCoro::Task<void> showUnsavedChangesDialog();
    // "Save & Leave": the dialog stays open while the write runs and after a failed one.
    QCoro::Task<void> saveAndLeave(QPointer<ConfirmDialog> dialog);
    void leave();

    std::unique_ptr<AvatarBuilderController> m_controller;
    Lifetime m_lifetime;
    bool m_leaving = false;

    QToolButton* m_back = nullptr;
    QLabel* m_title = nullptr;
    QToolButton* m_clearAll = nullptr;
    QToolButton* m_revert = nullptr;
    QPushButton* m_save = nullptr;
    QWidget* m_body = nullptr;
    EquippedSidebar* m_sidebar = nullptr;
    PaperDollPanel* m_doll = nullptr;
    InventoryGrid* m_inventory = nullptr;
};

} // namespace zd
