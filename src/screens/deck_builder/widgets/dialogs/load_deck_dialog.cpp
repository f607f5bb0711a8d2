/*
 * Lets the user pick or delete a saved deck and hands the picked name back to a waiting coroutine.
 * ask shows the dialog through the Navigator and suspends; a click on a row, Cancel or Escape
 * closes it through closeDialog, and the value passed there is what ask resumes with. Deleting
 * runs as its own detached coroutine while the dialog stays open, then drops the row from m_decks
 * and builds the list anew. m_decks is the source for the rows, so it has to be changed before
 * rebuildRows is called.
 */
#include "screens/deck_builder/widgets/dialogs/load_deck_dialog.h"

#include "data/local_date_time.h"
#include "navigation/navigator.h"
#include "platform/async.h"
#include "screens/deck_builder/models/deck_builder_texts.h"
#include "widgets/confirm_dialog.h"
#include "widgets/material_colors.h"
#include "widgets/material_icons.h"
#include "widgets/retired_widget.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <any>

namespace zd {

namespace {

// A missing or non-text name gives an empty string instead of an exception, so one odd row can't
// stop the list from being built.
std::string loadRowName(const SqlRow& row) {
    const auto it = row.find("deck_name");
    return it != row.end() && it->is_string() ? it->get<std::string>() : std::string();
}

int64_t loadRowCards(const SqlRow& row) {
    const auto it = row.find("total_cards");
    return it != row.end() && it->is_number_integer() ? it->get<int64_t>() : 0;
}

// Just the integer 1 counts as valid. A missing column, a null, a 0 or a JSON true all give false
// and so the warning mark.
bool loadRowValid(const SqlRow& row) {
    const auto it = row.find("is_valid");
    return it != row.end() && it->is_number_integer() && it->get<int64_t>() == 1;
}

// Without a text value the answer is nullopt, which is passed on to formatDeckDate as it is.
std::optional<std::string> loadRowUpdated(const SqlRow& row) {
    const auto it = row.find("updated_at");
    if (it != row.end() && it->is_string()) {
        return it->get<std::string>();
    }
    return std::nullopt;
}

QLabel* loadLabel(const QString& text, QRgb color, int pixelSize, bool bold, QWidget* parent) {
    auto* label = new QLabel(parent);
    // Deck names are free text. As plain text a name such as "<b>x</b>" is shown letter by letter,
    // where QLabel's automatic format could read it as markup.
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    QFont font;
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, QColor::fromRgba(color));
    label->setPalette(palette);
    // Lets clicks on the text through to the row beneath, so the whole card reacts.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

// Made outside the coroutine that asks it: this compiler cannot build a coroutine frame around a
// string literal's static array.
ConfirmDialog::Spec deleteDeckQuestion(const std::string& deckName) {
    // The answers "no" and "yes" are the keys confirmDelete compares with; a changed key here must
    // be changed there too.
    return {QStringLiteral("Delete Deck?"),
            QStringLiteral("Are you sure you want to delete \"") + QString::fromStdString(deckName) +
                QStringLiteral("\"?\n\nThis cannot be undone."),
            {{QStringLiteral("Cancel"), "no"},
             {QStringLiteral("Delete"), "yes", ConfirmDialog::Button::Style::text, MaterialColors::red.primary()}},
            0};
}

// One saved deck: a card that chooses the deck when clicked anywhere but on its delete button.
class LoadDeckRow : public QWidget {
public:
    LoadDeckRow(std::function<void()> onChoose, QWidget* parent) : QWidget(parent), m_onChoose(std::move(onChoose)) {
        // Makes Qt repaint the row when the pointer enters or leaves it; paintEvent needs that, as
        // it picks its grey by underMouse.
        setAttribute(Qt::WA_Hover);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
        painter.fillPath(
            shape, QColor::fromRgba(underMouse() ? MaterialColors::grey.shade(700) : MaterialColors::grey.shade(800)));
    }
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onChoose) {
            // Choosing closes the dialog, which may destroy this row together with m_onChoose. The
            // local copy keeps the callback and the name it captured alive until the call returns.
            auto choose = m_onChoose;
            choose();
        }
    }

private:
    std::function<void()> m_onChoose;
};

} // namespace

LoadDeckDialog::LoadDeckDialog(std::vector<SqlRow> decks, DeleteAction onDelete, QWidget* parent)
    : QWidget(parent), m_decks(std::move(decks)), m_onDelete(std::move(onDelete)) {
    setObjectName(QStringLiteral("LoadDeckDialog"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 22, 24, 18);
    column->setSpacing(0);
    auto* title = new QLabel(QStringLiteral("Load Deck"), this);
    title->setStyleSheet(QStringLiteral("color: white; font-size: 20px; font-weight: 700;"));
    column->addWidget(title);
    column->addSpacing(16);

    auto* scroll = new QScrollArea(this);
    // The list area is a fixed square, so the dialog keeps its size when rows are deleted and
    // longer lists scroll inside it.
    scroll->setFixedSize(kContentSize, kContentSize);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    m_listBody = new QWidget(scroll);
    m_listBody->setAutoFillBackground(false);
    m_list = new QVBoxLayout(m_listBody);
    m_list->setContentsMargins(0, 0, 0, 0);
    m_list->setSpacing(8);
    scroll->setWidget(m_listBody);
    column->addWidget(scroll);
    column->addSpacing(14);

    m_cancel = ConfirmDialog::pillButton(
        QStringLiteral("Cancel"), ConfirmDialog::flatButtonCss(QColor::fromRgba(MaterialColors::deepPurple.shade(100))),
        this);
    ConfirmDialog::addButtonRow(column, {m_cancel});
    // Closing without a value gives ask an empty std::any, which it turns into nullopt. Escape
    // below takes the same way.
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        if (Navigator* navigator = Navigator::of(this)) {
            navigator->closeDialog(this);
        }
    });
    Navigator::setEscapeAction(this, [this] {
        if (Navigator* navigator = Navigator::of(this)) {
            navigator->closeDialog(this);
        }
    });
    // ask calls setFocus on the dialog itself; the proxy passes that focus to Cancel, so no deck
    // or delete button starts out focused.
    setFocusProxy(m_cancel);
    rebuildRows();
    adjustSize();
}

QCoro::Task<std::optional<std::string>> LoadDeckDialog::ask(QWidget* context, std::vector<SqlRow> decks,
                                                            DeleteAction onDelete) {
    // Checked before the dialog is created, so that with no context or no navigator there is
    // nothing to clean up.
    Navigator* navigator = context != nullptr ? Navigator::of(context) : nullptr;
    if (navigator == nullptr) {
        co_return std::nullopt;
    }
    auto* dialog = new LoadDeckDialog(std::move(decks), std::move(onDelete));
    // The QPointer turns null if the dialog is already gone when showDialog returns, and the focus
    // call is then left out.
    QPointer<LoadDeckDialog> shown(dialog);
    auto result = navigator->showDialog(dialog, true);
    if (shown) {
        shown->setFocus();
    }
    const std::any answer = co_await std::move(result);
    // The pointer form of any_cast gives nullptr for an empty or differently typed value instead
    // of throwing, so each close without a name ends in nullopt.
    if (const auto* name = std::any_cast<std::string>(&answer)) {
        co_return *name;
    }
    co_return std::nullopt;
}

// Rebuilds the whole list from m_decks. m_rows[i] belongs to m_decks[i] afterwards, as both are
// filled in one pass.
void LoadDeckDialog::rebuildRows() {
    using namespace MaterialColors;
    for (QWidget* row : m_rows) {
        retireWidget(row);
    }
    m_rows.clear();
    // takeAt hands over the layout item, which must be deleted here. That frees the item or the
    // trailing stretch but not the widget it held; the rows were retired above.
    while (QLayoutItem* item = m_list->takeAt(0)) {
        delete item;
    }
    if (m_decks.empty()) {
        QLabel* none = loadLabel(QStringLiteral("No saved decks"), grey.primary(), 14, false, m_listBody);
        none->setAlignment(Qt::AlignCenter);
        m_list->addWidget(none, 1);
        m_rows.clear();
        return;
    }
    // Read once before the loop, so that all ages are measured from the same moment.
    const LocalDateTime now = currentLocalDateTime();
    for (const SqlRow& deck : m_decks) {
        const std::string name = loadRowName(deck);
        // The name is captured by value, since m_decks can lose entries while the row's callbacks
        // still exist.
        auto* row = new LoadDeckRow([this, name] { choose(name); }, m_listBody);
        row->setObjectName(QStringLiteral("LoadDeckRow"));
        row->setAccessibleName(QString::fromStdString(name));
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(12, 10, 8, 10);
        line->setSpacing(12);
        const bool valid = loadRowValid(deck);
        auto* mark = new QLabel(row);
        mark->setObjectName(QStringLiteral("LoadDeckMark"));
        mark->setPixmap(MaterialIcons::icon(valid ? MaterialIcons::checkCircle : MaterialIcons::warning, 24,
                                            QColor::fromRgba(valid ? green.primary() : orange.primary()))
                            .pixmap(24, 24));
        mark->setFixedSize(24, 24);
        mark->setAttribute(Qt::WA_TransparentForMouseEvents);
        line->addWidget(mark);
        auto* texts = new QVBoxLayout();
        texts->setSpacing(3);
        texts->addWidget(loadLabel(QString::fromStdString(name), 0xFFFFFFFF, 14, true, row));
        auto* facts = new QHBoxLayout();
        facts->setSpacing(6);
        const int64_t cards = loadRowCards(deck);
        QLabel* count =
            loadLabel(QString::number(cards) + QStringLiteral(" cards"), deckCardCountColor(cards), 12, false, row);
        count->setObjectName(QStringLiteral("LoadDeckCount"));
        facts->addWidget(count);
        facts->addWidget(loadLabel(QStringLiteral("•"), grey.primary(), 12, false, row));
        QLabel* age = loadLabel(QString::fromStdString(formatDeckDate(loadRowUpdated(deck), now)), grey.primary(), 11,
                                false, row);
        age->setObjectName(QStringLiteral("LoadDeckAge"));
        facts->addWidget(age);
        facts->addStretch(1);
        texts->addLayout(facts);
        // The stretch factor gives the texts the spare width and pushes the delete button to the
        // right edge.
        line->addLayout(texts, 1);
        auto* remove = new QPushButton(row);
        remove->setObjectName(QStringLiteral("LoadDeckDelete"));
        remove->setIcon(MaterialIcons::icon(MaterialIcons::deleteBin, 20, QColor::fromRgba(red.shade(300))));
        remove->setIconSize(QSize(20, 20));
        remove->setToolTip(QStringLiteral("Delete deck"));
        remove->setAccessibleName(QStringLiteral("Delete deck"));
        remove->setCursor(Qt::PointingHandCursor);
        remove->setFixedSize(36, 36);
        remove->setStyleSheet(
            QStringLiteral("QPushButton { border: none; border-radius: 18px; background: transparent; }"
                           "QPushButton:hover { background: rgba(229, 115, 115, 40); }"));
        // The click can't wait for a coroutine, so the task is detached. The button takes the
        // click itself and the row is not chosen.
        connect(remove, &QPushButton::clicked, this, [this, name] { detach(confirmDelete(name), "LoadDeckDialog"); });
        line->addWidget(remove);
        m_list->addWidget(row);
        m_rows.push_back(row);
    }
    m_list->addStretch(1);
}

QPushButton* LoadDeckDialog::deleteButton(size_t index) const {
    // Gives nullptr for an index past the end, which includes each index while "No saved decks" is
    // shown.
    return index < m_rows.size() ? m_rows[index]->findChild<QPushButton*>(QStringLiteral("LoadDeckDelete")) : nullptr;
}

void LoadDeckDialog::choose(const std::string& deckName) {
    if (Navigator* navigator = Navigator::of(this)) {
        // The any must hold a std::string exactly, because ask casts to that type; a QString here
        // would read as no answer.
        navigator->closeDialog(this, std::any(deckName));
    }
}

// Takes the name by value, so it lives in the coroutine frame across both waits, whatever happens
// to the row that supplied it.
QCoro::Task<void> LoadDeckDialog::confirmDelete(std::string deckName) {
    const LifeGuard alive = m_lifetime.guard();
    ConfirmDialog::Spec spec = deleteDeckQuestion(deckName);
    const std::string answer = co_await ConfirmDialog::ask(this, std::move(spec));
    // The dialog may have been destroyed during the wait, so alive is tested first, before the
    // member m_onDelete is read.
    if (!alive || answer != "yes" || !m_onDelete) {
        co_return;
    }
    const bool deleted = co_await m_onDelete(deckName);
    if (!alive || !deleted) {
        co_return;
    }
    // Matches by name, so if two rows carried the same name both would go.
    std::erase_if(m_decks, [&](const SqlRow& row) { return loadRowName(row) == deckName; });
    rebuildRows();
    // Closes with no value, and ask then answers nullopt.
    if (m_decks.empty()) {
        if (Navigator* navigator = Navigator::of(this)) {
            navigator->closeDialog(this);
        }
    }
}

void LoadDeckDialog::paintEvent(QPaintEvent*) { ConfirmDialog::paintCard(this); }

} // namespace zd
