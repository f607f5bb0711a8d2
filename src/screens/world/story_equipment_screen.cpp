/*
 * Shows what the champion wears, lets the player swap it and totals what it adds. The page opens
 * with a spinner while a coroutine reads the catalog; rebuild then replaces the body with slot
 * cards and a preview, side by side or stacked by page width. Pressing a card opens a picker sheet
 * that answers with a string, which pickForSlot applies to the shared WorldState before
 * rebuilding. Cards and preview are never updated in place, so a change to the loadout shows only
 * after a rebuild. Both coroutines can outlast the page and test m_alive after waiting.
 */
#include "screens/world/story_equipment_screen.h"

#include "navigation/nav_ext.h"
#include "navigation/navigator.h"
#include "platform/async.h"
#include "screens/world/world_hud.h"
#include "screens/world/world_state.h"
#include "widgets/animated_sprite.h"
#include "widgets/bottom_sheet.h"
#include "widgets/emoji_font.h"
#include "widgets/flow_layout.h"
#include "widgets/material_icons.h"
#include "widgets/progress_spinner.h"
#include "widgets/shadow_paint.h"

#include <QAbstractButton>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>
#include <set>

namespace zd {

namespace {

// The world panels' look: a dark page under a rounded panel with a thin frame in the page's
// accent, a title row with its icon and cross, and cards and pills of faint white.
constexpr QRgb kEquipPageColor = 0xFF101218;
// QRgb is 0xAARRGGBB, so the first byte is the opacity: 0xFA leaves the panel almost solid, while
// 0x0A on the cards is 10 of 255, about 4% white over whatever lies below.
constexpr QRgb kEquipPanelColor = 0xFA1A1C24;
constexpr QRgb kEquipCardColor = 0x0AFFFFFF;
constexpr QRgb kEquipCardHover = 0x1AFFFFFF;
constexpr QRgb kEquipCardBorder = 0x1EFFFFFF;
constexpr QRgb kEquipDivider = 0x1EFFFFFF;
constexpr QRgb kEquipDimText = 0xFF9E9E9E;
constexpr QRgb kEquipSubText = 0xB3FFFFFF;
constexpr QRgb kEquipAccent = 0xFF4DB6AC;
constexpr QRgb kEquipTealChip = 0xFF00796B;
constexpr QRgb kEquipAmberChip = 0xFFFFB300;
constexpr QRgb kEquipModText = 0xFF4DB6AC;
constexpr QRgb kEquipUnequipRed = 0xFFEF5350;
constexpr int kEquipPanelMaxWidth = 1040;
// Margin around the panel on all four sides. The shadow painted by the page shows in this strip,
// since the panel covers the rest.
constexpr int kEquipPanelInset = 24;
constexpr double kEquipPanelRadius = 14;

// Gives "#aarrggbb", the form with opacity that Qt style sheets read: kEquipCardColor becomes
// "#0affffff". The plain name() would drop the opacity and turn the faint whites solid.
QString equipCss(QRgb rgb) { return QColor::fromRgba(rgb).name(QColor::HexArgb); }

// fromStdString reads UTF-8, so emoji icons from the data files come through whole.
QString equipText(const std::string& text) { return QString::fromStdString(text); }

// Data-file texts are shown as typed: never rich text.
QLabel* equipLabel(const QString& text, QRgb color, int pixelSize, QWidget* parent, bool bold = false) {
    auto* label = new QLabel(parent);
    // Set before the text, so that a name holding something like "<b>" is not taken for markup by
    // QLabel's automatic detection.
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setStyleSheet(QStringLiteral("color: %1; font-size: %2px; background: transparent;%3")
                             .arg(equipCss(color))
                             .arg(pixelSize)
                             .arg(bold ? QStringLiteral(" font-weight: bold;") : QString()));
    return label;
}

QLabel* equipGlyph(char16_t glyph, QRgb color, int size, QWidget* parent) {
    auto* label = new QLabel(QString(QChar(glyph)), parent);
    // The size comes from the font and not from the style sheet, which sets no font-size here; one
    // there would override it. The glyph is a single UTF-16 unit, so only code points up to 0xFFFF
    // can be passed.
    label->setFont(MaterialIcons::font(size));
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(equipCss(color)));
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

QLabel* equipChip(const QString& text, QRgb background, QRgb color, QWidget* parent) {
    auto* chip = new QLabel(parent);
    chip->setObjectName("EquipmentChip");
    chip->setTextFormat(Qt::PlainText);
    chip->setText(text);
    chip->setStyleSheet(QStringLiteral("color: %1; background: %2; border: 1px solid rgba(255, 255, 255, 40);"
                                       " border-radius: 11px; padding: 3px 10px; font-size: 13px; font-weight: 500;")
                            .arg(equipCss(color), equipCss(background)));
    return chip;
}

// Icon for a slot without a known item. Whatever is neither weapon nor armour gets the ring, the
// same fallback as kindOfIndex.
std::string equipSlotEmoji(const std::string& kind) {
    if (kind == EquipmentSlots::weapon) {
        return "🗡️";
    }
    if (kind == EquipmentSlots::armor) {
        return "🛡️";
    }
    return "💍";
}

// Puts a plus before zero and positive amounts; to_string already writes the minus. 2 gives "+2",
// -1 gives "-1" and 0 gives "+0".
std::string equipSigned(int64_t amount) { return (amount >= 0 ? "+" : "") + std::to_string(amount); }

// Adds two amounts and stops at the end of the 64-bit range, because modifiers come from data
// files and may be as large as the type allows.
int64_t equipSaturatingSum(int64_t a, int64_t b) {
    int64_t sum = 0;
    if (__builtin_add_overflow(a, b, &sum)) {
        // Two numbers overflow only when they have the same sign, so the sign of b alone tells
        // which end was passed: maximum plus 1 stays at the maximum, minimum plus -1 at the
        // minimum.
        return b > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
    }
    return sum;
}

// A press target whose face is a layout of labels: a slot card or a row of the picker.
QPushButton* equipPressable(const QString& accessibleName, QWidget* parent, QHBoxLayout*& row, bool card) {
    // The button gets no text of its own; the caller fills the layout handed back through row with
    // labels whose parent is the button. The accessible name therefore has to carry what a screen
    // reader should say.
    auto* button = new QPushButton(parent);
    button->setAccessibleName(accessibleName);
    button->setCursor(Qt::PointingHandCursor);
    // Lets the Tab key reach the button as well as a click. The card style marks focus the same
    // way as hover.
    button->setFocusPolicy(Qt::StrongFocus);
    row = new QHBoxLayout(button);
    row->setContentsMargins(16, 12, 16, 12);
    row->setSpacing(14);
    if (card) {
        button->setStyleSheet(
            QStringLiteral("QPushButton { background: %1; border: 1px solid %2; border-radius: 10px;"
                           " text-align: left; }"
                           "QPushButton:hover, QPushButton:focus { background: %3; border-color: %4; }")
                .arg(equipCss(kEquipCardColor), equipCss(kEquipCardBorder), equipCss(kEquipCardHover),
                     equipCss(kEquipAccent)));
    } else {
        // A push button measures only its own text: the labels laid on it decide its height.
        row->setSizeConstraint(QLayout::SetMinimumSize);
        button->setStyleSheet(QStringLiteral("QPushButton { background: transparent; border: none; text-align: left; }"
                                             "QPushButton:hover { background: %1; }")
                                  .arg(equipCss(kEquipCardHover)));
    }
    return button;
}

QVBoxLayout* equipTextColumn(QHBoxLayout* row) {
    auto* column = new QVBoxLayout;
    column->setSpacing(2);
    // The stretch of 1 gives the texts the free width, so whatever is added to the row afterwards,
    // such as the edit glyph or the check, sits at the right edge. Adding the column also hands
    // its ownership to the row.
    row->addLayout(column, 1);
    return column;
}

// The page's panel: dark, rounded, framed thinly in the accent, like the world map's panels.
class EquipmentPanel : public QWidget {
public:
    explicit EquipmentPanel(QWidget* parent) : QWidget(parent) { setObjectName("EquipmentPanel"); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        // Qt centres a pen on its path. With the path 1 pixel inside the widget, the 2 pixel frame
        // reaches exactly to the edge; without the inset its outer half would be cut off.
        shape.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), kEquipPanelRadius, kEquipPanelRadius);
        painter.fillPath(shape, QColor::fromRgba(kEquipPanelColor));
        const QColor accent = QColor::fromRgba(kEquipAccent);
        painter.setPen(QPen(QColor(accent.red(), accent.green(), accent.blue(), 200), 2));
        painter.drawPath(shape);
    }
};

} // namespace

StoryEquipmentScreen::StoryEquipmentScreen(WorldState& world, CardModelPtr champion, QWidget* parent)
    : QWidget(parent), m_world(world), m_champion(std::move(champion)) {
    setObjectName("StoryEquipmentScreen");
    // A plain child widget does not fill itself; with this flag Qt paints it in the palette's
    // Window colour, set just below.
    setAutoFillBackground(true);
    QPalette colors = palette();
    colors.setColor(QPalette::Window, QColor::fromRgba(kEquipPageColor));
    setPalette(colors);

    auto* page = new QHBoxLayout(this);
    page->setContentsMargins(kEquipPanelInset, kEquipPanelInset, kEquipPanelInset, kEquipPanelInset);
    page->setSpacing(0);
    m_panel = new EquipmentPanel(this);
    // On a wide window the panel stops growing here and the layout keeps it in the middle, with
    // the page colour on both sides.
    m_panel->setMaximumWidth(kEquipPanelMaxWidth);
    page->addWidget(m_panel);
    auto* column = new QVBoxLayout(m_panel);
    column->setContentsMargins(18, 14, 18, 18);
    column->setSpacing(10);
    QWidget* header = _panelHeader(QStringLiteral("Equipment — The Fool"), [this] {
        // Pops only while this page is the one on top. Pressing the cross again after the page has
        // left the top, or with another page above it, then does not remove the wrong page.
        if (Navigator* navigator = Navigator::of(this); navigator && navigator->currentPage() == this) {
            navigator->pop();
        }
    });
    header->setParent(m_panel);
    header->setObjectName("EquipmentHeader");
    // An unchecked cast: it holds as long as _panelHeader lays its row out with a QHBoxLayout. The
    // shield goes to index 0 and the gap to index 1, which moves the title and cross behind them.
    auto* headerRow = static_cast<QHBoxLayout*>(header->layout());
    QLabel* shield = equipGlyph(MaterialIcons::shield, kEquipAccent, 22, header);
    shield->setObjectName("EquipmentHeaderIcon");
    headerRow->insertWidget(0, shield);
    headerRow->insertSpacing(1, 8);
    // The title row's cross is the page's way back, so Escape presses it too.
    if (auto* cross = header->findChild<QAbstractButton*>()) {
        NavExt::setBackControl(this, cross);
    }
    column->addWidget(header);
    auto* divider = new QFrame(m_panel);
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background: %1; border: none;").arg(equipCss(kEquipDivider)));
    column->addWidget(divider);
    // m_loading is still true, so this first call builds the spinner. It needs m_panel and its
    // layout, which is why it comes after the header and divider; the body then lands below them.
    rebuild();
    // Nobody awaits the task, so detach lets it run on its own. It calls rebuild again once the
    // catalog is there.
    detach(loadCatalog(), "StoryEquipmentScreen catalog");
}

// Draws the panel's shadow on the page itself. Qt paints a parent before its children, so the
// panel then covers the inner part; painting it from the panel would clip it to the panel's own
// rectangle.
void StoryEquipmentScreen::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintBoxShadow(painter, QRectF(m_panel->geometry()), kEquipPanelRadius,
                   BoxShadow{QColor(0, 0, 0, 140), QPointF(0, 8), 28, 0});
}

// Tells the waiting coroutines that the page is gone. They hold their own shared pointer to the
// flag, so it can still be read after the members are destroyed.
StoryEquipmentScreen::~StoryEquipmentScreen() { *m_alive = false; }

QCoro::Task<void> StoryEquipmentScreen::loadCatalog() {
    // Copied into the coroutine before the first wait. Reading m_alive itself afterwards would
    // already touch a page that may no longer exist.
    const std::shared_ptr<bool> alive = m_alive;
    EquipmentCatalog catalog = co_await loadEquipmentCatalog();
    if (!*alive) {
        co_return;
    }
    m_catalog = std::move(catalog);
    // Has to be cleared before rebuild, which would otherwise build the spinner again.
    m_loading = false;
    rebuild();
}

std::vector<EquipmentDef> StoryEquipmentScreen::ownedForSlot(const WorldState& world, const EquipmentCatalog& catalog,
                                                             const std::string& kind, int64_t slotIndex) {
    // Ids worn in the other slots. With a ring in slot 2, the picker of slot 3 leaves that ring
    // out, while the picker of slot 2 still lists it.
    std::set<std::string> wornElsewhere;
    for (const auto& [slot, id] : world.championLoadout) {
        if (slot != slotIndex) {
            wornElsewhere.insert(id);
        }
    }
    std::vector<EquipmentDef> candidates;
    for (const std::string& id : world.ownedEquipment) {
        const EquipmentDef* def = catalog.find(id);
        // Owned ids that the catalog does not know, for instance because their file was skipped,
        // are passed over here.
        if (def != nullptr && def->slot == kind && !wornElsewhere.contains(def->id)) {
            candidates.push_back(*def);
        }
    }
    // Names are compared byte by byte, so capitals come before small letters: "Zeal" sorts before
    // "amulet". The stable sort keeps items of equal name in the order in which they are owned.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const EquipmentDef& a, const EquipmentDef& b) { return a.name < b.name; });
    return candidates;
}

StatMap StoryEquipmentScreen::summedMods(const WorldState& world, const EquipmentCatalog& catalog) {
    StatMap sums;
    for (const std::string& id : world.loadoutEquipmentIds()) {
        if (const EquipmentDef* def = catalog.find(id)) {
            for (const auto& [stat, amount] : def->statMods) {
                // A stat seen for the first time gets an entry starting at zero. Items giving
                // magicAtk +2, speed -1 and magicAtk +3 leave magicAtk 5, then speed -1. Amounts
                // that cancel out leave an entry of 0, not a missing one.
                int64_t& total = sums[stat];
                total = equipSaturatingSum(total, amount);
            }
        }
    }
    return sums;
}

std::vector<std::string> StoryEquipmentScreen::grantedAbilities(const WorldState& world,
                                                                const EquipmentCatalog& catalog) {
    std::vector<std::string> abilities;
    for (const std::string& id : world.loadoutEquipmentIds()) {
        if (const EquipmentDef* def = catalog.find(id)) {
            for (const std::string& ability : def->grantedAbilities) {
                // A linear search over the result instead of a set, because a set would lose the
                // loadout order.
                if (std::find(abilities.begin(), abilities.end(), ability) == abilities.end()) {
                    abilities.push_back(ability);
                }
            }
        }
    }
    return abilities;
}

// The slot index is taken by value, so it stays valid in the coroutine while the sheet is open.
// The picker is built once, before the wait, from the state at that moment.
QCoro::Task<void> StoryEquipmentScreen::pickForSlot(int64_t slotIndex) {
    const std::shared_ptr<bool> alive = m_alive;
    const std::any answer = co_await BottomSheet::show(this, buildPicker(slotIndex), QColor::fromRgba(kSheetColor));
    if (!*alive) {
        co_return;
    }
    // The pointer form of any_cast gives null instead of throwing when the answer holds no
    // std::string. Such an answer leaves the loadout as it is.
    const auto* chosen = std::any_cast<std::string>(&answer);
    if (chosen == nullptr) {
        co_return;
    }
    // The marker shares one string type with the equipment ids, so it is tested first; an item
    // with that very id could not be equipped here.
    if (*chosen == kUnequip) {
        m_world.unequipGear(slotIndex);
    } else {
        m_world.equipGear(slotIndex, *chosen);
    }
    rebuild();
}

void StoryEquipmentScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Rebuilds only when the width crosses kWideWidth: 700 to 650 keeps the body, 650 to 639
    // stacks it. Rebuilding on every resize would throw the scroll positions away each time.
    // During loading there is only the spinner, which looks the same at both widths.
    if (!m_loading && (width() >= kWideWidth) != m_builtWide) {
        rebuild();
    }
}

// Replaces everything below the header. Safe to call repeatedly; what it shows depends on
// m_loading, the page's width, the catalog and the world's loadout.
void StoryEquipmentScreen::rebuild() {
    auto* layout = static_cast<QVBoxLayout*>(m_panel->layout());
    if (m_body) {
        // The old body leaves the layout at once by being hidden, so it shares no space with the
        // new one, but is deleted only from the event loop. A rebuild can follow from a click on a
        // card inside it, whose handler must not lose its button while running.
        m_body->hide();
        m_body->deleteLater();
    }
    auto* body = new QWidget(m_panel);
    body->setObjectName("EquipmentBody");
    m_body = body;
    // The stretch gives the body all the height that the header and divider leave.
    layout->addWidget(body, 1);
    if (m_loading) {
        auto* centre = new QVBoxLayout(body);
        centre->addStretch(1);
        centre->addWidget(new ProgressSpinner(40, 4.0, QColor::fromRgba(kEquipAccent), body), 0, Qt::AlignHCenter);
        centre->addStretch(1);
        return;
    }
    const auto scrolling = [](QWidget* inner, QWidget* parent) {
        auto* scroll = new QScrollArea(parent);
        scroll->setFrameShape(QFrame::NoFrame);
        // Makes the content follow the viewport's width, so texts wrap to it; with the horizontal
        // bar off, anything wider could not be reached.
        scroll->setWidgetResizable(true);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setStyleSheet("QScrollArea { background: transparent; }");
        scroll->viewport()->setAutoFillBackground(false);
        // Takes ownership of inner, so the widgets built without a parent are freed with the body.
        // It also switches inner's background filling on, so switching it off has to come after
        // this call.
        scroll->setWidget(inner);
        // The scroll area would paint what it holds with the default window colour.
        inner->setAutoFillBackground(false);
        return scroll;
    };
    // Remembered for resizeEvent, which compares the next width with it. The spinner branch
    // returns earlier and leaves it untouched.
    m_builtWide = width() >= kWideWidth;
    if (m_builtWide) {
        auto* row = new QHBoxLayout(body);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(12);
        // Stretches 3 and 2 give the slots about three fifths of the width and the preview two
        // fifths. The two columns scroll separately here, while the stacked layout below scrolls
        // as one.
        row->addWidget(scrolling(buildSlots(nullptr), body), 3);
        row->addWidget(scrolling(buildPreview(nullptr), body), 2);
    } else {
        auto* column = new QWidget;
        auto* stack = new QVBoxLayout(column);
        stack->setContentsMargins(0, 0, 0, 0);
        stack->setSpacing(0);
        stack->addWidget(buildSlots(column));
        auto* divider = new QFrame(column);
        divider->setObjectName("EquipmentDivider");
        divider->setFixedHeight(1);
        divider->setStyleSheet(QStringLiteral("background: %1; border: none;").arg(equipCss(kEquipDivider)));
        stack->addWidget(divider);
        stack->addWidget(buildPreview(column));
        stack->addStretch(1);
        auto* outer = new QVBoxLayout(body);
        outer->setContentsMargins(0, 0, 0, 0);
        outer->addWidget(scrolling(column, body));
    }
}

QWidget* StoryEquipmentScreen::buildSlots(QWidget* parent) {
    auto* slotColumn = new QWidget(parent);
    slotColumn->setObjectName("EquipmentSlots");
    auto* column = new QVBoxLayout(slotColumn);
    column->setContentsMargins(0, 4, 0, 4);
    column->setSpacing(10);
    column->addWidget(equipLabel(QStringLiteral("Slots"), 0xFFFFFFFF, 16, slotColumn, true));
    // Indices 0 to 3 give weapon, armour and two accessories through kindOfIndex.
    for (int64_t index = 0; index < kSlotCount; ++index) {
        column->addWidget(buildSlotCard(index, slotColumn));
    }
    column->addStretch(1);
    return slotColumn;
}

QWidget* StoryEquipmentScreen::buildSlotCard(int64_t slotIndex, QWidget* parent) {
    const std::string kind = EquipmentSlots::kindOfIndex(slotIndex);
    const std::string* worn = m_world.championLoadout.find(slotIndex);
    // Null for an empty slot and also for a worn id that the catalog does not know. Both show as
    // "Empty", yet the picker offers "Unequip" in the second case, since it looks at the loadout
    // alone.
    const EquipmentDef* def = worn != nullptr ? m_catalog.find(*worn) : nullptr;
    QHBoxLayout* row = nullptr;
    QPushButton* card = equipPressable(equipText(cap(kind) + " slot"), parent, row, true);
    card->setObjectName(QStringLiteral("EquipmentSlot%1").arg(slotIndex));
    card->setMinimumHeight(72);
    QWidget* icon = def != nullptr ? equipIcon(def, equipText(def->icon), kSlotIconSize, card)
                                   : equipIcon(nullptr, equipText(equipSlotEmoji(kind)), kSlotIconSize, card);
    icon->setObjectName("EquipmentSlotIcon");
    row->addWidget(icon, 0, Qt::AlignVCenter);
    QVBoxLayout* texts = equipTextColumn(row);
    if (def != nullptr) {
        texts->addWidget(equipLabel(equipText(def->name), 0xFFFFFFFF, 16, card, true));
        QLabel* summary = equipLabel(equipText(def->modsSummary()), kEquipSubText, 13, card);
        summary->setWordWrap(true);
        texts->addWidget(summary);
    } else {
        texts->addWidget(equipLabel(QStringLiteral("Empty"), kEquipDimText, 16, card));
        texts->addWidget(equipLabel(equipText(cap(kind) + " slot"), kEquipSubText, 13, card));
    }
    // Lets the mouse through to the card, so that pressing or hovering over a text counts for the
    // button. It reaches only labels that exist by now; the edit glyph added below sets the flag
    // itself.
    for (QLabel* label : card->findChildren<QLabel*>()) {
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    // Falls back to the check glyph when the icon set knows no glyph named "edit".
    row->addWidget(equipGlyph(MaterialIcons::glyphNamed("edit").value_or(MaterialIcons::check), kEquipAccent, 20, card),
                   0, Qt::AlignVCenter);
    connect(card, &QPushButton::clicked, this,
            [this, slotIndex] { detach(pickForSlot(slotIndex), "StoryEquipmentScreen picker"); });
    return card;
}

QWidget* StoryEquipmentScreen::buildPreview(QWidget* parent) {
    auto* preview = new QWidget(parent);
    preview->setObjectName("EquipmentPreview");
    auto* column = new QVBoxLayout(preview);
    column->setContentsMargins(0, 4, 0, 4);
    column->setSpacing(10);
    column->addWidget(equipLabel(QStringLiteral("The Fool"), 0xFFFFFFFF, 16, preview, true));
    const StatMap mods = summedMods(m_world, m_catalog);
    // Looks up the summed modifier of one stat; a stat that no worn item changes counts as 0.
    const auto modOf = [&mods](std::string_view stat) -> int64_t {
        const auto it =
            std::find_if(mods.begin(), mods.end(), [stat](const auto& entry) { return entry.first == stat; });
        return it == mods.end() ? 0 : it->second;
    };
    // Without a champion card or its stats the stat lines are left out, but the bonuses and
    // abilities below are still listed.
    if (m_champion && m_champion->stats) {
        const CardStats& stats = *m_champion->stats;
        struct StatLine {
            const char* label;
            int64_t base;
            const char* stat;
        };
        // Stats the card does not give count as 0, except the vision range, which counts as 5.
        // Modifiers of other stats, such as speed, have no line here and appear only among the
        // chips.
        const StatLine lines[] = {{"HP", stats.hp, "hp"},
                                  {"Magic ATK", stats.magicAtk.value_or(0), "magicAtk"},
                                  {"Void ATK", stats.voidAtk.value_or(0), "voidAtk"},
                                  {"Move", stats.move.value_or(0), "move"},
                                  {"Vision", stats.visionRange.value_or(5), "visionRange"}};
        auto* grid = new QWidget(preview);
        grid->setObjectName("EquipmentStatLines");
        auto* rows = new QVBoxLayout(grid);
        rows->setContentsMargins(0, 4, 0, 8);
        rows->setSpacing(6);
        for (const StatLine& line : lines) {
            auto* statRow = new QHBoxLayout;
            statRow->addWidget(equipLabel(QString::fromUtf8(line.label), kEquipSubText, 14, grid));
            statRow->addStretch(1);
            QLabel* base = equipLabel(QString::number(line.base), 0xFFFFFFFF, 14, grid, true);
            base->setObjectName(QStringLiteral("EquipmentStat_%1").arg(QString::fromUtf8(line.stat)));
            statRow->addWidget(base);
            // The result is shown only for a real change: base 3 with +2 reads "3  +2 = 5", with
            // -1 it reads "3  -1 = 2", and with a total of 0 just "3". The sum is held within the
            // 64-bit range like the total itself.
            if (const int64_t mod = modOf(line.stat); mod != 0) {
                QLabel* change = equipLabel(
                    equipText("  " + equipSigned(mod) + " = " + std::to_string(equipSaturatingSum(line.base, mod))),
                    kEquipModText, 14, grid, true);
                change->setObjectName(QStringLiteral("EquipmentStatChange_%1").arg(QString::fromUtf8(line.stat)));
                statRow->addWidget(change);
            }
            rows->addLayout(statRow);
        }
        column->addWidget(grid);
    }
    column->addWidget(equipLabel(QStringLiteral("Loadout Bonuses"), 0xFFFFFFFF, 15, preview, true));
    if (mods.empty()) {
        column->addWidget(equipLabel(QStringLiteral("No equipment equipped."), kEquipDimText, 14, preview));
    } else {
        auto* chips = new QWidget(preview);
        chips->setObjectName("EquipmentBonusChips");
        auto* flow = new FlowLayout(chips, 8, 8);
        // One chip per summed stat, including those without a line above. A total of 0 also gets
        // its chip, written "+0".
        for (const auto& [stat, total] : mods) {
            flow->addWidget(
                equipChip(equipText(equipSigned(total) + " " + prettyStat(stat)), kEquipTealChip, 0xFFFFFFFF, chips));
        }
        column->addWidget(chips);
    }
    const std::vector<std::string> abilities = grantedAbilities(m_world, m_catalog);
    if (!abilities.empty()) {
        column->addSpacing(6);
        column->addWidget(equipLabel(QStringLiteral("Granted Abilities"), 0xFFFFFFFF, 15, preview, true));
        auto* chips = new QWidget(preview);
        chips->setObjectName("EquipmentAbilityChips");
        auto* flow = new FlowLayout(chips, 8, 8);
        for (const std::string& ability : abilities) {
            flow->addWidget(equipChip(equipText(prettyAbility(ability)), kEquipAmberChip, 0xFF212121, chips));
        }
        column->addWidget(chips);
    }
    column->addStretch(1);
    return preview;
}

QWidget* StoryEquipmentScreen::buildPicker(int64_t slotIndex) {
    const std::string kind = EquipmentSlots::kindOfIndex(slotIndex);
    const std::string* worn = m_world.championLoadout.find(slotIndex);
    const std::vector<EquipmentDef> candidates = ownedForSlot(m_world, m_catalog, kind, slotIndex);
    // Made without a parent; pickForSlot hands it straight to the sheet.
    auto* picker = new QWidget;
    picker->setObjectName("EquipmentPicker");
    auto* column = new QVBoxLayout(picker);
    column->setContentsMargins(8, 4, 8, 20);
    column->setSpacing(2);
    QLabel* heading = equipLabel(equipText(cap(kind) + " slot"), 0xFFFFFFFF, 18, picker, true);
    heading->setContentsMargins(16, 0, 16, 8);
    column->addWidget(heading);
    // Makes a button close the sheet with the given answer. The string is kept in the handler by
    // value, because the candidates it comes from are gone once buildPicker returns. The any must
    // hold a std::string, the only type pickForSlot looks for; the parameter's type turns the
    // kUnequip literal into one.
    const auto answerWith = [](QPushButton* row, std::string result) {
        QObject::connect(row, &QPushButton::clicked, row,
                         [row, result = std::move(result)] { BottomSheet::close(row, std::any(result)); });
    };
    // Depends on the loadout and not on the candidates, so a worn item can be taken off even when
    // it is missing from the list below.
    if (worn != nullptr) {
        QHBoxLayout* line = nullptr;
        QPushButton* unequip = equipPressable(QStringLiteral("Unequip"), picker, line, false);
        unequip->setObjectName("EquipmentUnequip");
        line->addWidget(equipGlyph(MaterialIcons::removeCircleOutline, kEquipUnequipRed, 24, unequip));
        QLabel* text = equipLabel(QStringLiteral("Unequip"), kEquipUnequipRed, 15, unequip, true);
        text->setAttribute(Qt::WA_TransparentForMouseEvents);
        line->addWidget(text, 1);
        answerWith(unequip, kUnequip);
        column->addWidget(unequip);
    }
    if (candidates.empty()) {
        QLabel* none = equipLabel(QStringLiteral("No owned equipment fits this slot."), kEquipDimText, 14, picker);
        none->setContentsMargins(16, 12, 16, 12);
        column->addWidget(none);
    }
    for (const EquipmentDef& def : candidates) {
        QHBoxLayout* line = nullptr;
        QPushButton* row = equipPressable(equipText(def.name), picker, line, false);
        row->setObjectName(QStringLiteral("EquipmentCandidate"));
        line->addWidget(equipIcon(&def, equipText(def.icon), kSlotIconSize, row), 0, Qt::AlignVCenter);
        QVBoxLayout* texts = equipTextColumn(line);
        texts->addWidget(equipLabel(equipText(def.name), 0xFFFFFFFF, 15, row, true));
        QLabel* summary = equipLabel(equipText(def.modsSummary()), kEquipSubText, 13, row);
        summary->setWordWrap(true);
        texts->addWidget(summary);
        // Marks what this slot wears now. Its row can still be pressed and then answers with the
        // same id.
        if (worn != nullptr && *worn == def.id) {
            QLabel* check = equipGlyph(MaterialIcons::check, kEquipModText, 22, row);
            check->setObjectName("EquipmentWornCheck");
            line->addWidget(check, 0, Qt::AlignVCenter);
        }
        // Runs after the icon, texts and check have been added, since only existing labels are
        // found.
        for (QLabel* label : row->findChildren<QLabel*>()) {
            label->setAttribute(Qt::WA_TransparentForMouseEvents);
        }
        answerWith(row, def.id);
        column->addWidget(row);
    }
    return picker;
}

QWidget* StoryEquipmentScreen::equipIcon(const EquipmentDef* def, const QString& icon, double size, QWidget* parent) {
    // A sprite gets a square 1.3 times the icon size, so 28 becomes 36.4, and is handed the icon
    // text to show in the meantime. With a null def, as for an empty slot, or a def without a
    // sprite, the text alone is drawn in the emoji font.
    if (def != nullptr && def->sprite) {
        auto* sprite = new AnimatedSprite(*def->sprite, size * 1.3, icon, parent);
        sprite->setAttribute(Qt::WA_TransparentForMouseEvents);
        return sprite;
    }
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(icon);
    label->setFont(emojiFont(size));
    label->setAlignment(Qt::AlignCenter);
    label->setStyleSheet("background: transparent;");
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

} // namespace zd
