/*
 * Lists the story's save slots and carries out the player's actions on them. An action asks
 * through a dialog, passes its service call to _changed, which turns an exception into a snack bar
 * and a reload, and on success reloads the list; loading a slot leaves the page instead. _load
 * fills m_slots, and rebuild turns them into cards whose handlers keep their own copy of the slot.
 * The page can be destroyed during a wait, so the coroutines hold a LifeGuard, and the destructor
 * ends the life it watches.
 */
#include "screens/story/save_slots_screen.h"

#include "navigation/nav_ext.h"
#include "navigation/navigator.h"
#include "platform/async.h"
#include "services/story_progress_service.h"
#include "widgets/confirm_dialog.h"
#include "widgets/material_colors.h"
#include "widgets/material_icons.h"
#include "widgets/progress_spinner.h"
#include "widgets/retired_widget.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QVBoxLayout>

#include <any>
#include <chrono>
#include <exception>

namespace zd {

namespace {

// Two glyphs of the icon font that only this page uses.
constexpr char16_t kSlotBookmarkIcon = 0xE866;
constexpr char16_t kSlotMoreIcon = 0xE5D4;

// Gives "#aarrggbb", alpha first, as Qt style sheets expect it.
QString slotCss(QRgb rgb) { return QColor::fromRgba(rgb).name(QColor::HexArgb); }

QString slotQuoted(const std::string& name) { return QStringLiteral("\"%1\"").arg(QString::fromStdString(name)); }

// A change of the saves as a task with no result, for SaveSlotsScreen::_changed.
template <typename T> QCoro::Task<void> slotChange(QCoro::Task<T> change) { co_await std::move(change); }

// Turns a name of nothing but spaces into an empty string, which _promptName treats as no name.
std::string slotTrimmed(const QString& text) { return text.trimmed().toStdString(); }

// A save slot's card: the whole card loads the slot, its menu button opens the slot's actions.
class SlotCard : public QWidget {
public:
    SlotCard(std::function<void()> onTap, QWidget* parent) : QWidget(parent), m_onTap(std::move(onTap)) {
        setCursor(Qt::PointingHandCursor);
        // Has Qt repaint the card when the pointer enters or leaves; without it the underMouse()
        // shade in paintEvent would not follow the pointer.
        setAttribute(Qt::WA_Hover);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath card;
        // The half-pixel inset keeps the antialiased edge inside the widget: a card 100 pixels
        // wide is drawn from 0.5 to 99.5.
        card.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
        painter.fillPath(card, QColor(0, 0, 0, underMouse() ? 168 : 138));
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        // The tap counts on release and only inside the card, so dragging off before letting go
        // cancels it. Other mouse buttons do nothing.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap) {
            m_onTap();
        }
    }

private:
    std::function<void()> m_onTap;
};

// The name dialog: one field labelled "Name", filled and focused, "Cancel" and "OK"; Return in
// the field is "OK". Closes with the trimmed text, or with nothing.
class SlotNameDialog : public QWidget {
public:
    // Built without a parent, because _promptName hands the dialog to Navigator::showDialog.
    SlotNameDialog(const QString& title, const QString& initial) {
        using namespace MaterialColors;
        setObjectName(QStringLiteral("SlotNameDialog"));
        setFixedWidth(ConfirmDialog::kWidth);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(24, 22, 24, 18);
        column->setSpacing(10);
        auto* heading = new QLabel(title, this);
        heading->setTextFormat(Qt::PlainText);
        heading->setStyleSheet(QStringLiteral("color: white; font-size: 20px; font-weight: 700;"));
        column->addWidget(heading);
        auto* label = new QLabel(QStringLiteral("Name"), this);
        label->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(slotCss(kStoryLightOrange)));
        column->addWidget(label);
        m_field = new QLineEdit(initial, this);
        m_field->setAccessibleName(QStringLiteral("Name"));
        // Also cuts a longer initial text, so a rename starts from at most 80 characters of the
        // old name.
        m_field->setMaxLength(80);
        m_field->setStyleSheet(QStringLiteral("QLineEdit { color: white; background: %1; border: 1px solid %2;"
                                              " border-radius: 6px; padding: 8px; font-size: 15px; }")
                                   .arg(slotCss(grey.shade(900)), slotCss(kStoryLightOrange)));
        // Ties the visible label to the field, which also tells assistive tools what the field is
        // for.
        label->setBuddy(m_field);
        column->addWidget(m_field);
        auto* row = new QHBoxLayout();
        row->addStretch(1);
        for (const QString& text : {QStringLiteral("Cancel"), QStringLiteral("OK")}) {
            auto* button = new QPushButton(text, this);
            button->setAccessibleName(text);
            button->setCursor(Qt::PointingHandCursor);
            button->setFixedHeight(36);
            button->setStyleSheet(
                QStringLiteral("QPushButton { color: %1; background: transparent; border: none;"
                               " border-radius: 18px; padding: 0 14px; font-size: 14px; font-weight: 600; }"
                               "QPushButton:hover { background: rgba(255, 255, 255, 30); }")
                    .arg(slotCss(text == "OK" ? kStoryLightOrange : grey.shade(300))));
            // Worked out here and captured by value, since the handler runs long after the loop's
            // text is gone.
            const bool ok = text == "OK";
            connect(button, &QPushButton::clicked, this, [this, ok] { ok ? accept() : close(std::any()); });
            row->addWidget(button);
        }
        column->addLayout(row);
        connect(m_field, &QLineEdit::returnPressed, this, [this] { accept(); });
        // Escape gives the same empty result as Cancel, so the waiting prompt is answered either
        // way.
        Navigator::setEscapeAction(this, [this] { close(std::any()); });
        // Focus given to the dialog as a whole lands in the field.
        setFocusProxy(m_field);
        adjustSize();
    }
    QLineEdit* field() const { return m_field; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
        painter.fillPath(shape, QColor::fromRgba(MaterialColors::grey.shade(850)));
    }

private:
    // The result must hold a QString, the exact type _promptName casts to; another string type
    // would read as a cancel. The text goes out as typed and is trimmed there.
    void accept() { close(std::any(m_field->text())); }
    // An empty std::any stands for a cancel. The navigator passes the result on to the task
    // _promptName awaits; outside a navigator nothing happens.
    void close(std::any result) {
        if (Navigator* navigator = Navigator::of(this)) {
            navigator->closeDialog(this, std::move(result));
        }
    }
    QLineEdit* m_field = nullptr;
};

} // namespace

SaveSlotsScreen::SaveSlotsScreen(QWidget* parent) : StoryPageFrame(QStringLiteral("Story Saves"), {}, parent) {
    using namespace MaterialColors;
    setObjectName(QStringLiteral("SaveSlotsScreen"));
    // The platform back: closes the page without a result.
    connect(backButton(), &QPushButton::clicked, this, [this] {
        // Pops only while this page is on top, so a late click can't close a page that covers it.
        // No result is given, unlike the true that _loadSlot pops with.
        if (Navigator* navigator = Navigator::of(this); navigator && navigator->currentPage() == this) {
            navigator->pop();
        }
    });

    auto* outer = new QVBoxLayout(body());
    outer->setContentsMargins(0, 0, 0, 0);
    // The spinner, the empty notice and the list share one column; rebuild shows exactly one of
    // them at a time.
    m_spinner = new ProgressSpinner(40, 4.0, QColor::fromRgba(kStoryLightOrange), body());
    outer->addWidget(m_spinner, 0, Qt::AlignCenter);

    m_empty = new QWidget(body());
    m_empty->setObjectName(QStringLiteral("SaveSlotsEmpty"));
    auto* empty = new QVBoxLayout(m_empty);
    empty->setSpacing(10);
    empty->setAlignment(Qt::AlignCenter);
    auto* saveIcon = new QLabel(QString(QChar(MaterialIcons::save)), m_empty);
    saveIcon->setFont(MaterialIcons::font(64));
    saveIcon->setAlignment(Qt::AlignCenter);
    saveIcon->setStyleSheet(QStringLiteral("color: %1;").arg(slotCss(kStoryLightOrange)));
    empty->addWidget(saveIcon);
    auto* emptyTitle = new QLabel(QStringLiteral("No saves yet"), m_empty);
    emptyTitle->setAlignment(Qt::AlignCenter);
    emptyTitle->setStyleSheet(QStringLiteral("color: white; font-size: 20px; font-weight: 700;"));
    empty->addWidget(emptyTitle);
    auto* hint = new QLabel(QStringLiteral("Tap \"New save\" to snapshot your current progress."), m_empty);
    hint->setTextFormat(Qt::PlainText);
    hint->setAlignment(Qt::AlignCenter);
    hint->setStyleSheet(QStringLiteral("color: %1; font-size: 14px;").arg(slotCss(grey.shade(400))));
    empty->addWidget(hint);
    outer->addWidget(m_empty, 1);

    m_list = new QScrollArea(body());
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setWidgetResizable(true);
    m_list->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    outer->addWidget(m_list, 1);

    // A child of the page rather than of body() and in no layout, so it floats over the list.
    // placeNewSave gives it its position.
    m_newSave = new QPushButton(QStringLiteral("New save"), this);
    m_newSave->setObjectName(QStringLiteral("SaveSlotsNewSave"));
    m_newSave->setAccessibleName(QStringLiteral("New save"));
    m_newSave->setCursor(Qt::PointingHandCursor);
    m_newSave->setFixedHeight(56);
    // The left padding of 52 clears the icon, which starts at 18 and is 24 wide, so it ends at 42.
    m_newSave->setStyleSheet(
        QStringLiteral("QPushButton { color: black; background: %1; border: none; border-radius: 16px;"
                       " padding: 0 20px 0 52px; font-size: 15px; font-weight: 700; }"
                       "QPushButton:hover, QPushButton:focus { background: %2; }")
            .arg(slotCss(kStoryLightOrange), slotCss(orange.shade(200))));
    auto* addIcon = new QLabel(QString(QChar(MaterialIcons::add)), m_newSave);
    addIcon->setFont(MaterialIcons::font(24));
    addIcon->setAttribute(Qt::WA_TransparentForMouseEvents);
    addIcon->setStyleSheet(QStringLiteral("color: black; background: transparent;"));
    // Centred in the button's fixed height: 16 above, 24 for the icon, 16 below make 56.
    addIcon->setGeometry(18, 16, 24, 24);
    m_newSave->adjustSize();
    connect(m_newSave, &QPushButton::clicked, this, [this] { detach(_newSave(), "SaveSlotsScreen new save"); });

    // Needs the widgets created above, the floating button included, because rebuild ends by
    // placing it. This first pass shows the spinner until _load has an answer.
    rebuild();
    detach(_load(), "SaveSlotsScreen load");
}

// Ends the life the guards watch, so a coroutine resumed later finds its guard false and returns.
SaveSlotsScreen::~SaveSlotsScreen() { m_life.end(); }

// Formats as "2024-03-07 09:05"; seconds are cut off, not rounded, so 09:05:59 still reads 09:05.
QString SaveSlotsScreen::formatSlotTime(const LocalDateTime& time) {
    using namespace std::chrono;
    // floor rounds towards the past, so the remainder is a time of day from 00:00 up even for
    // moments before 1970.
    const auto day = floor<days>(time);
    const year_month_day date{day};
    const hh_mm_ss<microseconds> clock{time - day};
    // Pads to two digits in base ten: 7 becomes "07", 12 stays "12".
    const auto two = [](unsigned value) { return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0')); };
    return QStringLiteral("%1-%2-%3 %4:%5")
        .arg(static_cast<int>(date.year()))
        .arg(two(static_cast<unsigned>(date.month())), two(static_cast<unsigned>(date.day())),
             two(static_cast<unsigned>(clock.hours().count())), two(static_cast<unsigned>(clock.minutes().count())));
}

// Gives for example "ep_01_awakening  ·  3 completed  ·  2024-03-07 09:05". Without a current
// episode the text starts at the count.
QString SaveSlotsScreen::slotSubtitle(const SaveSlot& slot) {
    QString text;
    if (slot.currentEpisodeId) {
        text += QString::fromStdString(*slot.currentEpisodeId) + QStringLiteral("  ·  ");
    }
    text += QString::number(slot.episodesCompleted) + QStringLiteral(" completed");
    return text + QStringLiteral("  ·  ") + formatSlotTime(slot.lastPlayedAt);
}

// Waits for the first listing only: _load never sets m_isLoading back to true, so later reloads
// don't hold it up. It also finishes when the page is destroyed.
QCoro::Task<void> SaveSlotsScreen::loaded() {
    const LifeGuard alive = m_life.guard();
    while (alive && m_isLoading) {
        co_await yieldNow();
    }
}

QCoro::Task<void> SaveSlotsScreen::_load() {
    const LifeGuard alive = m_life.guard();
    // Received in a local first, because m_slots must not be written before the guard has shown
    // that the page still exists. The old cards stay on view until then.
    std::vector<SaveSlot> listed = co_await StoryProgressService::instance().getSaveSlots();
    if (!alive) {
        co_return;
    }
    m_slots = std::move(listed);
    m_isLoading = false;
    rebuild();
}

// Reloads after the message, so that the list shows what is stored now, however far the failed
// change got.
QCoro::Task<void> SaveSlotsScreen::_failed(std::string error) {
    const LifeGuard alive = m_life.guard();
    if (Navigator* navigator = Navigator::of(this)) {
        navigator->showSnackBar(QString::fromStdString(error), 4000, QColor::fromRgba(MaterialColors::red.shade(700)));
    }
    co_await _load();
}

// Runs one change and answers whether the caller may go on. False covers a reported failure and a
// page destroyed meanwhile, so callers stop on it without touching the page. Exceptions not
// derived from std::exception pass through.
QCoro::Task<bool> SaveSlotsScreen::_changed(QCoro::Task<void> change) {
    const LifeGuard alive = m_life.guard();
    std::optional<std::string> error;
    try {
        co_await std::move(change);
    } catch (const std::exception& e) {
        // Only the text is kept here, because C++ allows no co_await inside a catch block; _failed
        // is awaited after it.
        error = e.what();
    }
    if (!alive) {
        co_return false;
    }
    if (error) {
        co_await _failed(*error);
        co_return false;
    }
    co_return true;
}

QCoro::Task<void> SaveSlotsScreen::_newSave() {
    const LifeGuard alive = m_life.guard();
    const std::optional<std::string> name =
        co_await _promptName(QStringLiteral("New save"), QStringLiteral("Save %1").arg(m_slots.size() + 1));
    // No name means the dialog was cancelled, the text was blank or there was no navigator;
    // nothing is saved then.
    if (!alive || !name) {
        co_return;
    }
    QCoro::Task<bool> changing = _changed(slotChange(StoryProgressService::instance().createSaveSlot(*name)));
    if (!co_await std::move(changing)) {
        co_return;
    }
    co_await _load();
    _snack(QStringLiteral("Saved ") + slotQuoted(*name));
}

// Takes the slot by value, so the coroutine's frame owns it through the waits, even when a reload
// replaces m_slots or the card that started it goes away.
QCoro::Task<void> SaveSlotsScreen::_loadSlot(SaveSlot slot) {
    const LifeGuard alive = m_life.guard();
    const bool ok = co_await _confirm(QStringLiteral("Load ") + slotQuoted(slot.slotName) + QStringLiteral("?"),
                                      QStringLiteral("Your current autosave will be replaced by this save."));
    if (!alive || !ok) {
        co_return;
    }
    QCoro::Task<bool> changing = _changed(slotChange(StoryProgressService::instance().loadSaveSlot(slot.id)));
    if (!co_await std::move(changing)) {
        co_return;
    }
    // Fetched before the pop, since the page may not outlast it. From there on only the navigator
    // and the local message are used, not _snack, which needs the page.
    Navigator* navigator = Navigator::of(this);
    if (navigator == nullptr) {
        co_return;
    }
    // The snack bar belongs to the navigator, so it stays over the page beneath.
    const QString message = QStringLiteral("Loaded ") + slotQuoted(slot.slotName);
    // If another page has come on top it is left alone and only the message appears. The true
    // result tells whoever opened the page that a save was loaded.
    if (navigator->currentPage() == this) {
        navigator->pop(std::any(true));
    }
    navigator->showSnackBar(message);
}

QCoro::Task<void> SaveSlotsScreen::_overwrite(SaveSlot slot) {
    const LifeGuard alive = m_life.guard();
    const bool ok = co_await _confirm(QStringLiteral("Overwrite ") + slotQuoted(slot.slotName) + QStringLiteral("?"),
                                      QStringLiteral("Replace this slot with your current progress."));
    if (!alive || !ok) {
        co_return;
    }
    QCoro::Task<bool> changing = _changed(slotChange(StoryProgressService::instance().saveToSlot(slot.id)));
    if (!co_await std::move(changing)) {
        co_return;
    }
    co_await _load();
    // Uses the coroutine's own slot, as the reload has just replaced the listed ones.
    _snack(QStringLiteral("Overwrote ") + slotQuoted(slot.slotName));
}

QCoro::Task<void> SaveSlotsScreen::_rename(SaveSlot slot) {
    const LifeGuard alive = m_life.guard();
    const std::optional<std::string> name =
        co_await _promptName(QStringLiteral("Rename save"), QString::fromStdString(slot.slotName));
    if (!alive || !name) {
        co_return;
    }
    QCoro::Task<bool> changing = _changed(slotChange(StoryProgressService::instance().renameSaveSlot(slot.id, *name)));
    if (!co_await std::move(changing)) {
        co_return;
    }
    co_await _load();
}

QCoro::Task<void> SaveSlotsScreen::_delete(SaveSlot slot) {
    const LifeGuard alive = m_life.guard();
    // The slot is deleted only after a confirm; a cancel returns before the service is called.
    const bool ok = co_await _confirm(QStringLiteral("Delete ") + slotQuoted(slot.slotName) + QStringLiteral("?"),
                                      QStringLiteral("This cannot be undone."));
    if (!alive || !ok) {
        co_return;
    }
    QCoro::Task<bool> changing = _changed(slotChange(StoryProgressService::instance().deleteSaveSlot(slot.id)));
    if (!co_await std::move(changing)) {
        co_return;
    }
    co_await _load();
    // The slot is no longer listed here, so the name comes from the copy taken at the start.
    _snack(QStringLiteral("Deleted ") + slotQuoted(slot.slotName));
}

QCoro::Task<bool> SaveSlotsScreen::_confirm(const QString& title, const QString& message) {
    ConfirmDialog::Spec spec;
    spec.title = title;
    spec.text = message;
    spec.buttons = {{QStringLiteral("Cancel"), "false"},
                    {QStringLiteral("Confirm"), "true", ConfirmDialog::Button::Style::filled, kStoryDarkOrange}};
    // Only the "true" key confirms; any other answer is a no.
    co_return co_await ConfirmDialog::ask(this, std::move(spec)) == "true";
}

// Returns the trimmed name, or nothing for a cancel, a blank text or a page outside a navigator.
// Callers need no further check for an empty name.
QCoro::Task<std::optional<std::string>> SaveSlotsScreen::_promptName(const QString& title, const QString& initial) {
    Navigator* navigator = Navigator::of(this);
    if (navigator == nullptr) {
        co_return std::nullopt;
    }
    auto* dialog = new SlotNameDialog(title, initial);
    // Becomes null if the dialog is deleted while showDialog runs, so the focus step below is
    // skipped instead of using a dead pointer.
    QPointer<SlotNameDialog> shown(dialog);
    // The task is kept and awaited further down, because awaiting it here would suspend until the
    // dialog closes, too late to focus the field.
    auto result = navigator->showDialog(dialog, true);
    if (shown) {
        shown->field()->setFocus();
        // Selects the proposed name so that the first key typed replaces it.
        shown->field()->selectAll();
    }
    const std::any answer = co_await std::move(result);
    // The pointer form of any_cast yields null for an empty or differently typed result instead of
    // throwing, which makes Cancel and Escape an ordinary case.
    const auto* text = std::any_cast<QString>(&answer);
    if (text == nullptr) {
        co_return std::nullopt;
    }
    const std::string name = slotTrimmed(*text);
    if (name.empty()) {
        co_return std::nullopt;
    }
    co_return name;
}

void SaveSlotsScreen::_snack(const QString& text) {
    if (!m_life.isAlive()) {
        return;
    }
    if (Navigator* navigator = Navigator::of(this)) {
        navigator->showSnackBar(text);
    }
}

QWidget* SaveSlotsScreen::_slotCard(const SaveSlot& slot) {
    using namespace MaterialColors;
    // Captures a copy of the slot, since m_slots is replaced on every reload. The card has no
    // parent yet; inserting it into the list's layout gives it one.
    auto* card = new SlotCard([this, slot] { detach(_loadSlot(slot), "SaveSlotsScreen load slot"); }, nullptr);
    card->setAccessibleName(QString::fromStdString(slot.slotName));
    card->setFixedHeight(72);
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(16, 8, 8, 8);
    row->setSpacing(14);
    auto* icon = new QLabel(QString(QChar(kSlotBookmarkIcon)), card);
    icon->setFont(MaterialIcons::font(28));
    // The icon and both labels let the mouse through, so a click on them reaches the card. The
    // menu button doesn't, and so opens the menu without loading the slot.
    icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    icon->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(slotCss(kStoryLightOrange)));
    row->addWidget(icon);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(2);
    auto* title = new QLabel(QString::fromStdString(slot.slotName), card);
    // Names are typed by the player, so any markup in them is shown as plain characters.
    title->setTextFormat(Qt::PlainText);
    title->setAttribute(Qt::WA_TransparentForMouseEvents);
    title->setStyleSheet(QStringLiteral("color: white; font-size: 17px; font-weight: 700; background: transparent;"));
    texts->addWidget(title);
    auto* subtitle = new QLabel(slotSubtitle(slot), card);
    subtitle->setObjectName(QStringLiteral("SlotSubtitle"));
    subtitle->setTextFormat(Qt::PlainText);
    subtitle->setAttribute(Qt::WA_TransparentForMouseEvents);
    subtitle->setStyleSheet(
        QStringLiteral("color: %1; font-size: 13px; background: transparent;").arg(slotCss(grey.shade(400))));
    texts->addWidget(subtitle);
    row->addLayout(texts, 1);
    auto* more = new QPushButton(QString(QChar(kSlotMoreIcon)), card);
    more->setAccessibleName(QStringLiteral("Slot actions"));
    more->setFont(MaterialIcons::font(24));
    more->setFixedSize(40, 40);
    more->setCursor(Qt::PointingHandCursor);
    more->setStyleSheet(
        QStringLiteral("QPushButton { color: white; background: transparent; border: none; border-radius: 20px; }"
                       "QPushButton:hover { background: rgba(255, 255, 255, 30); }"));
    connect(more, &QPushButton::clicked, this, [this, slot, more] { showMenu(slot, more); });
    row->addWidget(more);
    return card;
}

// Opens the actions of one slot below the anchor. At most one menu is current: an earlier one is
// closed before the new one takes its place in m_menu.
void SaveSlotsScreen::showMenu(const SaveSlot& slot, QWidget* anchor) {
    if (m_menu != nullptr) {
        m_menu->close();
        m_menu->deleteLater();
    }
    m_menu = new QMenu(this);
    m_menu->setAttribute(Qt::WA_DeleteOnClose);
    connect(m_menu, &QObject::destroyed, this, [this, menu = m_menu] {
        // An earlier menu may be destroyed after m_menu already points to its successor; without
        // this comparison it would clear the new pointer.
        if (m_menu == menu) {
            m_menu = nullptr;
        }
    });
    const std::vector<std::pair<QString, std::string>> entries = {
        {QStringLiteral("Load"), "load"},
        {QStringLiteral("Overwrite with current"), "overwrite"},
        {QStringLiteral("Rename"), "rename"},
        {QStringLiteral("Delete"), "delete"}};
    for (const auto& [label, value] : entries) {
        QAction* action = m_menu->addAction(label);
        action->setData(QString::fromStdString(value));
        // Copies the slot and the value, because the entries are gone by the time an action is
        // triggered.
        connect(action, &QAction::triggered, this, [this, slot, value = value] {
            if (value == "load") {
                detach(_loadSlot(slot), "SaveSlotsScreen load slot");
            } else if (value == "overwrite") {
                detach(_overwrite(slot), "SaveSlotsScreen overwrite");
            } else if (value == "rename") {
                detach(_rename(slot), "SaveSlotsScreen rename");
            } else {
                detach(_delete(slot), "SaveSlotsScreen delete");
            }
        });
    }
    // popup returns at once and the choice arrives through the actions' signals. The point is the
    // anchor's lower left corner, 40 pixels below the top of the menu button.
    m_menu->popup(anchor->mapToGlobal(QPoint(0, anchor->height())));
}

// Makes the widgets match m_isLoading and m_slots: picks the view to show and replaces the old
// cards with new ones. It must run after each change of either.
void SaveSlotsScreen::rebuild() {
    m_spinner->setVisible(m_isLoading);
    m_empty->setVisible(!m_isLoading && m_slots.empty());
    m_list->setVisible(!m_isLoading && !m_slots.empty());
    for (QWidget* card : m_cards) {
        retireWidget(card);
    }
    // Drops the pointers to the retired cards, so the next rebuild doesn't retire them again.
    m_cards.clear();
    // The content widget and its column are made on the first call and kept; later calls only
    // exchange the cards.
    if (m_listContent == nullptr) {
        m_listContent = new QWidget();
        auto* column = new QVBoxLayout(m_listContent);
        // The bottom margin leaves more than the 72 pixels the floating button takes (56 high and
        // 16 from the edge), so the last card can be scrolled clear of it.
        column->setContentsMargins(16, 16, 16, 96);
        column->setSpacing(8);
        column->addStretch(1);
        m_list->setWidget(m_listContent);
    }
    auto* column = static_cast<QVBoxLayout*>(m_listContent->layout());
    for (const SaveSlot& slot : m_slots) {
        QWidget* card = _slotCard(slot);
        // Inserts before the closing stretch, which keeps the cards at the top in the order of
        // m_slots: with only the stretch present the first goes to index 0, the next to 1.
        column->insertWidget(column->count() - 1, card);
        m_cards.push_back(card);
    }
    placeNewSave();
}

// No layout holds the floating button, so it has to be moved on every resize.
void SaveSlotsScreen::resizeEvent(QResizeEvent* event) {
    StoryPageFrame::resizeEvent(event);
    placeNewSave();
}

// Keeps the button 16 pixels from the right and bottom edges: on an 800 by 600 page a button of
// 150 by 56 goes to (634, 528).
void SaveSlotsScreen::placeNewSave() {
    m_newSave->adjustSize();
    m_newSave->move(width() - m_newSave->width() - 16, height() - m_newSave->height() - 16);
    // Keeps the button above the list, which covers the same area.
    m_newSave->raise();
}

} // namespace zd
