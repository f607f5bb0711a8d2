/*
 * Lays out the avatar builder page: an app bar above the worn items, the doll and the inventory,
 * all working on one controller. Panels and buttons change the controller, its changed() signal
 * runs refresh(), and refresh() brings the whole page up to date. Saving, clearing and leaving are
 * coroutines that wait for a write or a dialog. The page may be destroyed during such a wait, so
 * each takes a guard beforehand and checks it before touching the page again. Every way out ends
 * in leave().
 */
#include "screens/avatar_builder/avatar_builder_screen.h"

#include "audio/sound_manager.h"
#include "navigation/nav_ext.h"
#include "navigation/navigator.h"
#include "platform/async.h"
#include "screens/avatar_builder/avatar_builder_controller.h"
#include "screens/avatar_builder/widgets/avatar_builder_look.h"
#include "screens/avatar_builder/widgets/equipped_sidebar.h"
#include "screens/avatar_builder/widgets/inventory_grid.h"
#include "screens/avatar_builder/widgets/paper_doll_panel.h"
#include "widgets/app_bar_button.h"
#include "widgets/confirm_dialog.h"
#include "widgets/material_colors.h"
#include "widgets/material_icons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <any>

namespace zd {

using namespace AvatarBuilderLook;

namespace {

// The texts of the dialogs and messages, made outside the coroutines that show them: this
// compiler cannot build a coroutine frame around a string literal's static array.
ConfirmDialog::Spec avatarClearSpec() {
    // The second text of each button is the answer the dialog gives; showClearConfirmation acts on
    // "true" alone.
    return {
        QStringLiteral("Clear Avatar"),
        QStringLiteral("Remove all equipped items?"),
        {{QStringLiteral("Cancel"), "false"},
         {QStringLiteral("Clear All"), "true", ConfirmDialog::Button::Style::filled, MaterialColors::red.shade(700)}},
        0};
}

// showUnsavedChangesDialog acts on "discard" alone. The "save" button is rewired there, and
// saveAndLeave does its work.
ConfirmDialog::Spec avatarUnsavedSpec() {
    return {QStringLiteral("Unsaved Changes"),
            QStringLiteral("You have unsaved changes. Save before leaving?"),
            {{QStringLiteral("Cancel"), "cancel"},
             {QStringLiteral("Discard"), "discard", ConfirmDialog::Button::Style::text, MaterialColors::red.shade(300)},
             {QStringLiteral("Save & Leave"), "save", ConfirmDialog::Button::Style::filled,
              MaterialColors::teal.primary()}},
            0};
}

QString avatarSavedText() { return QStringLiteral("Avatar saved!"); }
// Must stay equal to the button's label in avatarUnsavedSpec, because the dialog's button is
// looked up by this text. If they differ, the button is not found and keeps its ordinary behaviour
// of just answering.
QString avatarSaveLeaveLabel() { return QStringLiteral("Save & Leave"); }
std::string avatarSoundSpot() { return "ui_confirm"; }

} // namespace

// The app bar and the body must exist before the first refresh(), which uses their widgets without
// null checks. That call also sets the buttons' first state, as the controller has announced
// nothing yet.
AvatarBuilderScreen::AvatarBuilderScreen(QWidget* parent)
    : QWidget(parent), m_controller(std::make_unique<AvatarBuilderController>()) {
    setObjectName(QStringLiteral("AvatarBuilderScreen"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildAppBar());
    column->addWidget(buildBody(), 1);
    connect(m_controller.get(), &AvatarBuilderController::changed, this, [this] { refresh(); });
    refresh();
}

// The panels hold a plain pointer to the controller. Left to QWidget, they would be deleted only
// after this class's members, the controller among them, were gone; hence the explicit delete of
// the body.
AvatarBuilderScreen::~AvatarBuilderScreen() {
    // The panels go before the controller they follow.
    m_lifetime.end();
    delete m_body;
    m_body = nullptr;
    m_controller.reset();
}

QWidget* AvatarBuilderScreen::buildAppBar() {
    auto* appBar = new QWidget(this);
    appBar->setObjectName(QStringLiteral("AppBar"));
    appBar->setAttribute(Qt::WA_StyledBackground);
    appBar->setFixedHeight(kAppBarHeight);
    appBar->setStyleSheet(QStringLiteral("QWidget#AppBar { background: %1; border-bottom: 1px solid %2; }")
                              .arg(css(QColor::fromRgba(kBlueBlack)), css(faint())));
    auto* bar = new QHBoxLayout(appBar);
    bar->setContentsMargins(4, 0, 12, 0);
    bar->setSpacing(6);

    m_back = appBarBackButton(this, [this] { detach(handleBack(), "AvatarBuilderScreen"); });
    m_back->setAccessibleName(QStringLiteral("Back"));
    bar->addWidget(m_back);

    m_title = new QLabel(QStringLiteral("Avatar Builder"), appBar);
    m_title->setObjectName(QStringLiteral("AppBarTitle"));
    m_title->setStyleSheet(QStringLiteral("color: white; font-size: 20px; font-weight: 700;"));
    bar->addWidget(m_title, 1);

    // Shared by the Clear All and Save buttons, so both look equally faded when disabled.
    const QString disabled = css(QColor(255, 255, 255, 70));
    m_clearAll = appBarButton(MaterialIcons::deleteBin, QStringLiteral("Clear All"), QStringLiteral("clearAllButton"));
    m_clearAll->setAccessibleName(QStringLiteral("Clear All"));
    m_clearAll->setStyleSheet(QStringLiteral("QToolButton { color: white; border: none; padding: 8px; }"
                                             "QToolButton:disabled { color: %1; }")
                                  .arg(disabled));
    connect(m_clearAll, &QToolButton::clicked, this,
            [this] { detach(showClearConfirmation(), "AvatarBuilderScreen"); });
    bar->addWidget(m_clearAll);

    m_revert = appBarButton(kUndoGlyph, QStringLiteral("Revert Changes"), QStringLiteral("revertButton"));
    m_revert->setAccessibleName(QStringLiteral("Revert Changes"));
    // Reverting asks nothing: the edits are dropped at once, and the refresh that follows hides
    // this button.
    connect(m_revert, &QToolButton::clicked, this, [this] { m_controller->revert(); });
    bar->addWidget(m_revert);
    bar->addSpacing(6);

    m_save = new QPushButton(QStringLiteral("Save"), appBar);
    m_save->setObjectName(QStringLiteral("saveButton"));
    m_save->setAccessibleName(QStringLiteral("Save"));
    m_save->setCursor(Qt::PointingHandCursor);
    m_save->setFixedHeight(36);
    m_save->setIcon(MaterialIcons::icon(MaterialIcons::save, 18, Qt::white, QColor(255, 255, 255, 90)));
    m_save->setIconSize(QSize(18, 18));
    const QColor fill = teal();
    m_save->setStyleSheet(QStringLiteral("QPushButton { color: white; background: %1; border: none; border-radius: 8px;"
                                         " padding: 0 16px; font-size: 14px; font-weight: 700; }"
                                         "QPushButton:hover, QPushButton:focus { background: %2; }"
                                         "QPushButton:disabled { color: %3; background: %4; }")
                              .arg(css(fill), css(fill.lighter(115)), disabled, css(QColor(255, 255, 255, 24))));
    connect(m_save, &QPushButton::clicked, this, [this] { detach(handleSave(), "AvatarBuilderScreen"); });
    bar->addWidget(m_save);
    return appBar;
}

QWidget* AvatarBuilderScreen::buildBody() {
    m_body = new QWidget(this);
    m_body->setObjectName(QStringLiteral("AvatarBuilderBody"));
    auto* row = new QHBoxLayout(m_body);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_sidebar = new EquippedSidebar(m_controller.get(), m_body);
    row->addWidget(m_sidebar);
    m_doll = new PaperDollPanel(m_controller.get(), m_body);
    // An ignored width hint leaves the split to the stretch factors alone. Here and for the
    // inventory below that is 3 to 3: of 900 free pixels each gets 450, unless a minimum width
    // demands more. Without it, the contents' preferred widths would shift the split.
    m_doll->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(m_doll, 3);
    m_inventory = new InventoryGrid(m_controller.get(), m_body);
    m_inventory->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(m_inventory, 3);
    return m_body;
}

// Runs for every change the controller announces, so typing in the search or picking a slot also
// refreshes the app bar and the doll.
void AvatarBuilderScreen::refresh() {
    refreshAppBar();
    m_sidebar->refresh();
    m_doll->refresh();
    m_inventory->refresh();
}

void AvatarBuilderScreen::refreshAppBar() {
    const bool dirty = m_controller->isDirty();
    // An id the registry lacks counts: it is still worn, and cleared with the rest.
    m_clearAll->setEnabled(m_controller->loadout()->hasEquippedItems());
    // Revert disappears when there is nothing to revert, while Save stays in place and is only
    // disabled.
    m_revert->setVisible(dirty);
    m_save->setEnabled(dirty);
}

void AvatarBuilderScreen::paintEvent(QPaintEvent*) { QPainter(this).fillRect(rect(), QColor::fromRgba(kPage)); }

QCoro::Task<void> AvatarBuilderScreen::handleSave() {
    const LifeGuard alive = m_lifetime.guard();
    const bool saved = co_await m_controller->saveAvatar();
    // A failed write ends here without a message; the edits stay marked, so Save remains enabled.
    if (!saved) {
        co_return;
    }
    // The sound uses nothing of this page, so it plays even when the page was closed during the
    // write. The snack bar needs the page to find its navigator and comes after the check.
    detach(SoundManager::instance().playSpot(avatarSoundSpot()), "AvatarBuilderScreen");
    if (!alive) {
        co_return;
    }
    if (Navigator* navigator = Navigator::of(this)) {
        navigator->showSnackBar(avatarSavedText(), kSnackMs, teal());
    }
}

QCoro::Task<void> AvatarBuilderScreen::handleBack() {
    // With unsaved edits the dialog decides whether the page is left; without them it is left at
    // once.
    if (m_controller->isDirty()) {
        co_await showUnsavedChangesDialog();
        co_return;
    }
    leave();
}

QCoro::Task<void> AvatarBuilderScreen::showClearConfirmation() {
    const LifeGuard alive = m_lifetime.guard();
    const std::string answer = co_await ConfirmDialog::ask(this, avatarClearSpec());
    // The guard is tested first, because m_controller may be read only while the page lives. Any
    // answer but "true" keeps the loadout.
    if (alive && answer == "true") {
        m_controller->clearAll();
    }
}

QCoro::Task<void> AvatarBuilderScreen::showUnsavedChangesDialog() {
    const LifeGuard alive = m_lifetime.guard();
    Navigator* navigator = Navigator::of(this);
    // Without a navigator there is nowhere to show the dialog, so the page stays open with its
    // edits.
    if (navigator == nullptr) {
        co_return;
    }
    auto* dialog = new ConfirmDialog(avatarUnsavedSpec());
    // Turns null when the dialog is deleted, so the click handler and the code after a wait can
    // tell whether it is still there.
    QPointer<ConfirmDialog> shown(dialog);
    // "Save & Leave" closes the dialog only once the write has taken.
    if (QPushButton* saveLeave = dialog->button(avatarSaveLeaveLabel())) {
        // Removes the button's own link to the dialog, which would otherwise close it on the
        // click, before the write is known to have worked.
        disconnect(saveLeave, &QPushButton::clicked, dialog, nullptr);
        connect(saveLeave, &QPushButton::clicked, this,
                [this, shown] { detach(saveAndLeave(shown), "AvatarBuilderScreen"); });
    }
    // A QCoro task starts running when it is called, so the dialog is already up here. Keeping the
    // task instead of awaiting it at once leaves room to set the focus first.
    QCoro::Task<std::any> result = navigator->showDialog(dialog, true);
    if (shown) {
        shown->setFocus();
    }
    const std::any answer = co_await std::move(result);
    if (!alive) {
        co_return;
    }
    // The pointer form of any_cast gives null for an empty answer or another type instead of
    // throwing. Such an answer counts like "cancel": the page stays.
    const auto* chosen = std::any_cast<std::string>(&answer);
    if (chosen != nullptr && *chosen == "discard") {
        leave();
    }
}

QCoro::Task<void> AvatarBuilderScreen::saveAndLeave(QPointer<ConfirmDialog> dialog) {
    const LifeGuard alive = m_lifetime.guard();
    const bool saved = co_await m_controller->saveAvatar();
    // After a failed write the dialog is still open, so the user can try again, discard or cancel.
    if (!alive || !saved) {
        co_return;
    }
    // The dialog may have gone during the write; then only the closing is skipped. The "save"
    // answer makes the waiting showUnsavedChangesDialog finish without leaving by itself, since
    // the page is left from here.
    if (dialog) {
        if (Navigator* navigator = Navigator::of(dialog)) {
            navigator->closeDialog(dialog, std::any(std::string("save")));
        }
    }
    leave();
}

// Can be reached from several coroutines, for instance when Back is pressed twice, so it must bear
// being called again.
void AvatarBuilderScreen::leave() {
    Navigator* navigator = Navigator::of(this);
    // Only while this page is still the one shown, and only once.
    if (m_leaving || navigator == nullptr || navigator->currentPage() != this) {
        return;
    }
    // Set before navigating, so that a call arriving while the page is on its way out returns
    // early. It is not reset: a page that has begun to leave does not leave a second time.
    m_leaving = true;
    NavExt::backOrFallback(this, "/main-menu");
}

} // namespace zd
