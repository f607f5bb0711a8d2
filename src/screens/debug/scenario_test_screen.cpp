/*
 * Shows the scenario library as a searchable list of painted cards and opens the clicked one as a
 * new page. A change of search text, category or tags ends in _rebuild(), which reads the library,
 * filters and groups it, and gives the sections to ScenarioRowsModel; ScenarioRowDelegate measures
 * and paints the rows from there. Model and delegate keep plain pointers into m_sections and the
 * scenario list, so the screen holds both and renews them together. Once the event loop runs, the
 * JSON battles are loaded, the list is rebuilt, and a scenario named in the launch configuration
 * is opened.
 */
#include "screens/debug/scenario_test_screen.h"

#include "config/launch_config.h"
#include "navigation/nav_ext.h"
#include "navigation/navigator.h"
#include "platform/async.h"
#include "platform/log.h"
#include "screens/debug/scenario_gameplay_screen.h"
#include "widgets/app_bar_button.h"
#include "widgets/fullscreen_aware_mixin.h"
#include "widgets/material_colors.h"
#include "widgets/material_icons.h"

#include <QAbstractListModel>
#include <QChildEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QTextLayout>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cstdlib>
#include <unordered_map>
#include <utility>

namespace zd {

namespace {

using namespace MaterialColors;

// One factory shared by all screens of the program. It is returned by reference so the test setter
// can assign to it; while it is empty, _launchScenario builds the real match page.
ScenarioTestScreen::LaunchPageFactory& scenarioLaunchFactory() {
    static ScenarioTestScreen::LaunchPageFactory factory;
    return factory;
}

// Gives "#AARRGGBB", alpha first, which is the order Qt style sheets read: opaque white becomes
// "#ffffffff".
QString scenarioCss(QRgb rgb) { return QColor::fromRgba(rgb).name(QColor::HexArgb); }

// The given alpha replaces the colour's own instead of scaling it. An alpha of 0.22 comes out as
// 56 of 255, so the text starts with "#38".
QString scenarioCssAlpha(QRgb rgb, double alpha) {
    QColor color = QColor::fromRgba(rgb);
    color.setAlphaF(static_cast<float>(alpha));
    return color.name(QColor::HexArgb);
}

// The card's measures, shared by its height and its painting.
constexpr int kCardMarginX = 16;
// The empty strip below a card. sizeHint adds it to the row's height and paintCard takes it off
// again, so both must use the same value.
constexpr int kCardGap = 8;
// Space between the card's edge and its contents, counted twice in the height and twice in the
// width left for text.
constexpr int kCardPad = 12;
constexpr int kTileSize = 44;
constexpr int kPlaySize = 32;
constexpr int kHeaderHeight = 44;
constexpr int kTagHeight = 20;
constexpr int kTagGap = 6;

// The size is in pixels because the rows, lines and chips around the text have fixed pixel
// heights; a size in points would vary with the screen's resolution.
QFont scenarioFont(int pixelSize, bool bold) {
    QFont font;
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

// Where each tag of a card goes, wrapping onto further lines within width.
std::vector<QRect> scenarioTagRects(const std::vector<ScenarioTag>& tags, int width) {
    // Must be the font paintCard sets for the chip labels, or the measured widths would not fit
    // the painted text.
    const QFontMetrics metrics(scenarioFont(11, false));
    std::vector<QRect> rects;
    int x = 0;
    int y = 0;
    for (ScenarioTag tag : tags) {
        // Left pad 6, icon 12, gap 4, the label, right pad 8. A label 50 pixels wide makes a chip
        // of 80; paintCard starts the label at 22 (6 + 12 + 4) and leaves it 80 - 26 = 54.
        const int w = 6 + 12 + 4 + metrics.horizontalAdvance(QString::fromStdString(scenarioTagLook(tag).label)) + 8;
        // With a width of 200 and chips of 100 and 90, the second starts at 106 and ends at 196,
        // so it stays; the next would start at 202 and goes to the line at y 24. The test x > 0
        // keeps a chip wider than the whole line from leaving an empty line above itself.
        if (x > 0 && x + w > width) {
            x = 0;
            y += kTagHeight + 4;
        }
        rects.emplace_back(x, y, w, kTagHeight);
        x += w + kTagGap;
    }
    return rects;
}

// The card's text column: between the tile and the play icon.
int scenarioTextWidth(int rowWidth) {
    // A row of 800 leaves 800 - 152 = 648 for text. Rows narrower than 232 get the floor of 80.
    // Measuring and painting both take the width from here, so their lines and chips break at the
    // same places.
    return std::max(80, rowWidth - 2 * kCardMarginX - 2 * kCardPad - kTileSize - 12 - kPlaySize - 8);
}

// The description in at most two lines, the second cut with an ellipsis when more follows.
QStringList scenarioDescriptionLines(const QString& text, int width) {
    const QFont font = scenarioFont(12, false);
    const QFontMetrics metrics(font);
    QString flat = text;
    // The description is set as one flowing paragraph, so a line feed counts as a space between
    // words and does not end a line early.
    flat.replace('\n', ' ');
    QTextLayout layout(flat, font);
    layout.beginLayout();
    QStringList lines;
    int consumed = 0;
    while (lines.size() < 2) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) {
            break;
        }
        // A new line has no extent until its width is set, so this must come before textStart()
        // and textLength() are read.
        line.setLineWidth(width);
        if (lines.size() == 1) {
            // Takes all the text left after the first line, not just what fitted on the second.
            // That is how elidedText can tell that more follows and put the ellipsis there.
            lines << metrics.elidedText(flat.mid(consumed), Qt::ElideRight, width);
        } else {
            lines << flat.mid(line.textStart(), line.textLength()).trimmed();
            // Where the second line's text begins. It is taken from the untrimmed extent, so the
            // trimming above does not shift it.
            consumed = line.textStart() + line.textLength();
        }
    }
    layout.endLayout();
    return lines;
}

} // namespace

// The rows of the list, rebuilt from the sections at each rebuild.
class ScenarioRowsModel : public QAbstractListModel {
public:
    // One line of the flat list. section is set for headers and cards alike, since a card takes
    // its colour from the category; scenario is null for a header and must not be read there.
    struct Row {
        bool header = false;
        const ScenarioSection* section = nullptr;
        const ScenarioDefinition* scenario = nullptr;
    };

    using QAbstractListModel::QAbstractListModel;

    // Flattens the sections: two of them with two and one scenarios give header, card, card,
    // header, card. The rows point into the given vector and the scenarios behind it, so neither
    // may move or go away before the next call.
    void setSections(const std::vector<ScenarioSection>* sections) {
        // The reset makes the view drop its indexes and layout. Without it the view would go on
        // with row numbers that now mean other rows.
        beginResetModel();
        m_rows.clear();
        for (const ScenarioSection& section : *sections) {
            m_rows.push_back({true, &section, nullptr});
            for (const ScenarioDefinition* scenario : section.scenarios) {
                m_rows.push_back({false, &section, scenario});
            }
        }
        endResetModel();
    }
    // Any row number may be asked for, including the -1 of an invalid index; outside the list the
    // answer is null, which the callers test.
    const Row* rowAt(int row) const {
        return row >= 0 && row < static_cast<int>(m_rows.size()) ? &m_rows[static_cast<size_t>(row)] : nullptr;
    }
    int rowCount(const QModelIndex& parent = {}) const override {
        // A valid parent has no children, which is what makes this a flat list.
        return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
    }
    QVariant data(const QModelIndex& index, int role) const override {
        const Row* row = rowAt(index.row());
        if (!row) {
            return {};
        }
        switch (role) {
        case Qt::DisplayRole:
        // A reader (or a person's script) names a row as it is painted: a header by its
        // category, a card by its scenario's name.
        case Qt::AccessibleTextRole:
            return QString::fromStdString(row->header ? row->section->category : row->scenario->name);
        case ScenarioRows::kindRole:
            return row->header ? QStringLiteral("header") : QStringLiteral("card");
        case ScenarioRows::scenarioIdRole:
            return row->header ? QVariant() : QVariant(QString::fromStdString(row->scenario->id));
        // A card answers too, with the number of scenarios in the section it belongs to.
        case ScenarioRows::countRole:
            return static_cast<int>(row->section->scenarios.size());
        default:
            return {};
        }
    }
    Qt::ItemFlags flags(const QModelIndex& index) const override {
        const Row* row = rowAt(index.row());
        // Cards are enabled but not selectable, as a click opens one and leaves no selection
        // behind. Headers and unknown rows carry no flags.
        return row && !row->header ? Qt::ItemIsEnabled : Qt::NoItemFlags;
    }

private:
    std::vector<Row> m_rows;
};

namespace {

// Paints a section header or a scenario card; nothing is a widget, so only the rows in sight
// cost anything.
class ScenarioRowDelegate : public QStyledItemDelegate {
public:
    // The model is borrowed and read directly through rowAt(), not through data(). The delegate
    // therefore only fits a view that shows this same model, with no proxy between them, or the
    // row numbers would not agree.
    ScenarioRowDelegate(ScenarioRowsModel* model, QObject* parent) : QStyledItemDelegate(parent), m_model(model) {}

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const ScenarioRowsModel::Row* row = m_model->rowAt(index.row());
        // Before the view has a width the option's rectangle may be empty; 800 then stands in so
        // that text can be measured at all.
        const int width = option.rect.width() > 0 ? option.rect.width() : 800;
        if (!row || row->header) {
            return {width, kHeaderHeight};
        }
        // A card's height depends on where its text wraps, so the kept heights hold for one width
        // only and a new width empties them.
        if (width != m_heightWidth) {
            m_heights.clear();
            m_heightWidth = width;
        }
        // try_emplace adds a 0 only when the scenario has no entry yet, and fresh reports that.
        // Each scenario is thus measured once per width, however often the view asks.
        auto [found, fresh] = m_heights.try_emplace(row->scenario, 0);
        if (fresh) {
            found->second = cardHeight(*row->scenario, width);
        }
        return {width, found->second + kCardGap};
    }

    // The library was read again: the scenarios the heights were kept for may be gone.
    void forgetHeights() { m_heights.clear(); }

    // Must add up the same steps paintCard takes. Two description lines and one line of tags give
    // 20 + 2 + 32 + 6 + 20 = 80, with padding 104, and sizeHint makes the row 112 with the gap.
    // The tile's 44 is the least height the contents can have.
    static int cardHeight(const ScenarioDefinition& scenario, int width) {
        const int textWidth = scenarioTextWidth(width);
        const std::vector<QRect> tags = scenarioTagRects(getScenarioTags(scenario), textWidth);
        // The last chip is on the lowest line, so its bottom closes the block. QRect::bottom()
        // names the last pixel inside, hence the + 1: a single line of 20 has bottom 19.
        const int tagsHeight = tags.empty() ? 0 : tags.back().bottom() + 1;
        const int descriptionLines =
            static_cast<int>(scenarioDescriptionLines(QString::fromStdString(scenario.description), textWidth).size());
        const int textHeight = 20 + 2 + descriptionLines * 16 + 6 + tagsHeight;
        return std::max(kTileSize, textHeight) + 2 * kCardPad;
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const ScenarioRowsModel::Row* row = m_model->rowAt(index.row());
        if (!row) {
            return;
        }
        // One painter serves all the rows, so pen, brush, font and render hint are put back at the
        // end and do not leak into the next row.
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        if (row->header) {
            paintHeader(*painter, option.rect, *row->section);
        } else {
            paintCard(*painter, option, *row->scenario, row->section->category);
        }
        painter->restore();
    }

private:
    static void paintHeader(QPainter& painter, const QRect& rect, const ScenarioSection& section) {
        const ScenarioLook look = scenarioCategoryLook(section.category);
        const QColor color = QColor::fromRgba(look.color);
        const QRect icon(rect.left() + kCardMarginX, rect.top() + 14, 22, 22);
        MaterialIcons::paint(painter, look.icon, icon, 22, color);
        const QFont font = scenarioFont(16, true);
        painter.setFont(font);
        painter.setPen(color);
        const QString text = QString::fromStdString(section.category);
        const int textWidth = QFontMetrics(font).horizontalAdvance(text);
        // Placed from the icon's right edge and as wide as the measured text, with 2 pixels to
        // spare; the badge in turn is placed from this rectangle, so it follows the length of the
        // name.
        const QRect textRect(icon.right() + 8, rect.top() + 12, textWidth + 2, 26);
        painter.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft, text);
        // The badge with the section's number of scenarios.
        const QString count = QString::number(section.scenarios.size());
        const QFont badgeFont = scenarioFont(11, true);
        // A count with few digits still gets 24 pixels, which keeps the badge wider than its
        // height of 18; the corner radius of 9 then makes its ends half circles.
        const int badgeWidth = std::max(24, QFontMetrics(badgeFont).horizontalAdvance(count) + 14);
        const QRectF badge(textRect.right() + 10, rect.top() + 16, badgeWidth, 18);
        QColor fill = color;
        fill.setAlphaF(0.25f);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(badge, 9, 9);
        painter.setFont(badgeFont);
        painter.setPen(color.lighter(130));
        painter.drawText(badge, Qt::AlignCenter, count);
    }

    static void paintCard(QPainter& painter, const QStyleOptionViewItem& option, const ScenarioDefinition& scenario,
                          const std::string& category) {
        const QRect rect = option.rect;
        // The card leaves out the margin at both sides and the gap below, which belong to the row
        // but stay unpainted.
        const QRectF card(rect.left() + kCardMarginX, rect.top(), rect.width() - 2 * kCardMarginX,
                          rect.height() - kCardGap);
        const ScenarioLook look = scenarioCategoryLook(category);
        const QColor color = QColor::fromRgba(look.color);
        const bool hovered = option.state & QStyle::State_MouseOver;
        painter.setPen(QPen(QColor(255, 255, 255, hovered ? 60 : 28), 1));
        painter.setBrush(QColor(hovered ? 0x2C2640 : 0x221D33));
        // The one-pixel border is drawn centred on its path, so half a pixel inwards puts it on
        // whole pixels and inside the card.
        painter.drawRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);

        // The scenario's icon on a tile tinted with its category's colour.
        const QRectF tile(card.left() + kCardPad, card.top() + kCardPad, kTileSize, kTileSize);
        QColor tint = color;
        tint.setAlphaF(0.22f);
        painter.setPen(Qt::NoPen);
        painter.setBrush(tint);
        painter.drawRoundedRect(tile, 8, 8);
        // front() may be read without a test because getScenarioTags puts a phase tag first for
        // any scenario.
        const bool battle = getScenarioTags(scenario).front() == ScenarioTag::battlePhase;
        MaterialIcons::paint(painter, battle ? MaterialIcons::flashOn : MaterialIcons::science, tile, 26, color);

        const int textLeft = static_cast<int>(tile.right()) + 12;
        // Takes the width of the row, not of the card, as scenarioTextWidth subtracts margins and
        // padding itself; cardHeight passes the row's width too.
        const int textWidth = scenarioTextWidth(rect.width());
        int y = static_cast<int>(card.top()) + kCardPad;
        const QFont nameFont = scenarioFont(15, true);
        painter.setFont(nameFont);
        painter.setPen(Qt::white);
        painter.drawText(
            QRect(textLeft, y, textWidth, 20), Qt::AlignLeft | Qt::AlignVCenter,
            QFontMetrics(nameFont).elidedText(QString::fromStdString(scenario.name), Qt::ElideRight, textWidth));
        // The name's 20 pixels and the 2 below it, as counted in cardHeight. A change to any of
        // these steps has to be made in both places.
        y += 22;
        painter.setFont(scenarioFont(12, false));
        painter.setPen(QColor(0xB8, 0xB0, 0xC8));
        for (const QString& line : scenarioDescriptionLines(QString::fromStdString(scenario.description), textWidth)) {
            painter.drawText(QRect(textLeft, y, textWidth, 16), Qt::AlignLeft | Qt::AlignVCenter, line);
            y += 16;
        }
        y += 6;
        const std::vector<ScenarioTag> tags = getScenarioTags(scenario);
        const std::vector<QRect> tagRects = scenarioTagRects(tags, textWidth);
        painter.setFont(scenarioFont(11, false));
        for (size_t i = 0; i < tags.size(); ++i) {
            const ScenarioLook tagLook = scenarioTagLook(tags[i]);
            const QColor tagColor = QColor::fromRgba(tagLook.color);
            // scenarioTagRects counts from the corner of the tag block, so each chip is moved to
            // the text column and to the height reached so far.
            const QRectF chip = tagRects[i].translated(textLeft, y);
            QColor chipFill = tagColor;
            chipFill.setAlphaF(0.18f);
            QColor chipLine = tagColor;
            chipLine.setAlphaF(0.6f);
            painter.setPen(QPen(chipLine, 1));
            painter.setBrush(chipFill);
            painter.drawRoundedRect(chip.adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
            MaterialIcons::paint(painter, tagLook.icon, QRectF(chip.left() + 6, chip.top() + 4, 12, 12), 12,
                                 tagColor.lighter(125));
            painter.setPen(tagColor.lighter(140));
            painter.drawText(QRectF(chip.left() + 22, chip.top(), chip.width() - 26, chip.height()),
                             Qt::AlignLeft | Qt::AlignVCenter, QString::fromStdString(tagLook.label));
        }

        // The green play icon at the right.
        const QRectF play(card.right() - kCardPad - kPlaySize, card.center().y() - kPlaySize / 2.0, kPlaySize,
                          kPlaySize);
        // Only a picture: the list's clicked signal starts the scenario wherever on the row the
        // click lands.
        MaterialIcons::paint(painter, MaterialIcons::playArrow, play, kPlaySize, QColor::fromRgba(green.shade(400)));
    }

    ScenarioRowsModel* m_model;
    // Keyed by address, so the entries mean something only while that scenario list lives;
    // _rebuild has them dropped when the list changes. Mutable because sizeHint is const and fills
    // them.
    mutable std::unordered_map<const ScenarioDefinition*, int> m_heights;
    // No row has the width -1, so the first measurement sets the real one.
    mutable int m_heightWidth = -1;
};

// A filter chip: selected, its label is bold in color with a border in color; unselected, the
// label (and icon) take unselectedColor on a quiet border.
QPushButton* scenarioChip(const QString& text, QRgb color, QRgb unselectedColor, bool selected,
                          std::optional<char16_t> icon = {}) {
    // Made without a parent; it gets one when it is added to a chip row, whose holder then owns
    // it.
    auto* chip = new QPushButton;
    chip->setCursor(Qt::PointingHandCursor);
    chip->setCheckable(true);
    chip->setChecked(selected);
    chip->setFocusPolicy(Qt::NoFocus);
    chip->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    const QRgb shown = selected ? color : unselectedColor;
    if (icon) {
        chip->setIcon(MaterialIcons::icon(*icon, 16, QColor::fromRgba(shown)));
        chip->setIconSize(QSize(16, 16));
    }
    chip->setText(text);
    chip->setAccessibleName(text);
    // The colours are worked out from selected once, and the sheet has no rule for the checked
    // state. A chip therefore changes its look only by being made again in _rebuildChips.
    chip->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: %2; border: 1px solid %3; "
                                       "border-radius: 14px; padding: 5px 12px; font-size: 13px; %4 }")
                            .arg(scenarioCss(shown),
                                 selected ? scenarioCssAlpha(color, 0.22) : QStringLiteral("#2A2438"),
                                 selected ? scenarioCss(color) : QStringLiteral("#3A3448"),
                                 selected ? QStringLiteral("font-weight: bold;") : QString()));
    return chip;
}

// A row of chips wider than the panel scrolls across: a turn of an ordinary wheel anywhere over
// it, on a chip or between them, moves it sideways (the row cannot scroll up or down), as does a
// tilting wheel or its scroll bar. The chips are made afresh as the filters change; each one the
// row's holder gains is watched for the wheel as it comes.
class ScenarioChipScroller : public QScrollArea {
public:
    // Must be called before chips are added, since the filter learns of a chip from the holder's
    // ChildAdded event.
    void watchHolder(QWidget* holder) { holder->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::ChildAdded && watched == widget()) {
            if (auto* child = qobject_cast<QWidget*>(static_cast<QChildEvent*>(event)->child())) {
                // From now on a wheel turn over this chip comes to the filter before the chip sees
                // it.
                child->installEventFilter(this);
            }
        } else if (event->type() == QEvent::Wheel && watched != viewport()) {
            // True stops the event here because the row has moved; false lets it go on to the
            // widget it was meant for.
            return turnRow(*static_cast<QWheelEvent*>(event));
        }
        // The base class watches the holder for changes of size to keep its scroll bars right, so
        // the remaining events have to reach it.
        return QScrollArea::eventFilter(watched, event);
    }
    void wheelEvent(QWheelEvent* event) override {
        if (!turnRow(*event)) {
            // A row that cannot move leaves the turn to the widgets around it.
            event->ignore();
        }
    }

private:
    bool turnRow(QWheelEvent& event) {
        QScrollBar* bar = horizontalScrollBar();
        const QPoint delta = event.angleDelta();
        // The axis with the larger turn counts, and the vertical one in a tie. An ordinary wheel
        // turns only vertically, a tilting one horizontally.
        const int turned = std::abs(delta.x()) > std::abs(delta.y()) ? delta.x() : delta.y();
        // A maximum of 0 means that all the chips fit, so there is nowhere to move.
        if (turned == 0 || bar->maximum() <= 0) {
            return false;
        }
        // A notch away from the person moves the row back towards its start.
        const int step = std::max(bar->singleStep(), 48);
        // Qt reports 120 for one notch. With a step of 48 a full notch of 120 moves the row 48
        // pixels back, and a finer wheel's 30 moves it 12. The bar holds the value within its
        // range.
        bar->setValue(bar->value() - turned * step / 120);
        event.accept();
        return true;
    }
};

// Hands back the row's layout through the parameter for the caller to fill later; the holder owns
// that layout and the scroller owns the holder.
QScrollArea* scenarioChipScroller(QHBoxLayout*& row) {
    auto* holder = new QWidget;
    holder->setAttribute(Qt::WA_TranslucentBackground);
    row = new QHBoxLayout(holder);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    auto* scroller = new ScenarioChipScroller;
    // Comes before any chip is added, because the event filter compares the watched object with
    // widget().
    scroller->setWidget(holder);
    scroller->watchHolder(holder);
    // Lets the holder grow to the full width of the panel, so the stretch at the row's end has
    // room to take and the chips stay at the left.
    scroller->setWidgetResizable(true);
    scroller->setFrameShape(QFrame::NoFrame);
    scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroller->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroller->setFixedHeight(42);
    scroller->setStyleSheet(
        QStringLiteral("QScrollArea { background: transparent; } "
                       "QScrollBar:horizontal { height: 4px; background: transparent; } "
                       "QScrollBar::handle:horizontal { background: #4A4458; border-radius: 2px; }"));
    scroller->viewport()->setAutoFillBackground(false);
    holder->setAutoFillBackground(false);
    return scroller;
}

void scenarioClearLayout(QHBoxLayout* row) {
    while (QLayoutItem* item = row->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            // Hidden at once because deleteLater() keeps the widget until control is back in the
            // event loop. Deleting it directly will not do: this may run inside the clicked signal
            // of the very chip being removed.
            widget->hide();
            widget->deleteLater();
        }
        // takeAt() hands over the layout item but not its widget, so the item is freed separately.
        // A stretch has no widget and ends here.
        delete item;
    }
}

} // namespace

// Stays in force for screens made later as well, until it is set again; an empty function brings
// back the real match page.
void ScenarioTestScreen::setLaunchPageFactoryForTesting(LaunchPageFactory factory) {
    scenarioLaunchFactory() = std::move(factory);
}

ScenarioTestScreen::ScenarioTestScreen(QWidget* parent) : QWidget(parent) {
    setObjectName("ScenarioTestScreen");
    m_fullscreen = std::make_unique<FullscreenAwareMixin>(this, [this] { _rebuild(); });

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    const auto [appBar, bar] = appBarStrip(QStringLiteral("#2A1B47"), 4, 8);
    bar->addWidget(appBarBackButton(this, [this] { NavExt::backOrFallback(this, "/main-menu"); }));
    auto* title = new QLabel(QStringLiteral("Scenario Test Mode"));
    title->setObjectName("title");
    title->setStyleSheet("color: white; font-size: 20px;");
    bar->addWidget(title, 1);
    m_clearFiltersButton =
        appBarButton(MaterialIcons::clearAll, QStringLiteral("Clear Filters"), QStringLiteral("clearFiltersButton"));
    connect(m_clearFiltersButton, &QToolButton::clicked, this, [this] { _clearFilters(); });
    bar->addWidget(m_clearFiltersButton);
    QToolButton* help =
        appBarButton(MaterialIcons::helpOutline, QStringLiteral("About Scenarios"), QStringLiteral("helpButton"));
    connect(help, &QToolButton::clicked, this, [this] { _showHelpDialog(); });
    bar->addWidget(help);
    outer->addWidget(appBar);

    // The search and filter panel.
    auto* panel = new QWidget;
    panel->setAttribute(Qt::WA_TranslucentBackground);
    auto* panelColumn = new QVBoxLayout(panel);
    panelColumn->setContentsMargins(16, 12, 16, 4);
    panelColumn->setSpacing(8);
    auto* searchBox = new QWidget;
    searchBox->setObjectName("searchBox");
    searchBox->setAttribute(Qt::WA_StyledBackground);
    searchBox->setStyleSheet(QStringLiteral("QWidget#searchBox { background: #2A2438; border: 1px solid #4A4060; "
                                            "border-radius: 10px; }"));
    auto* searchRow = new QHBoxLayout(searchBox);
    searchRow->setContentsMargins(10, 2, 4, 2);
    auto* searchIcon = new QLabel(QString(QChar(MaterialIcons::search)));
    searchIcon->setFont(MaterialIcons::font(20));
    searchIcon->setStyleSheet("color: #B8B0C8; background: transparent; border: none;");
    searchRow->addWidget(searchIcon);
    m_search = new QLineEdit;
    m_search->setObjectName("searchField");
    m_search->setAccessibleName(QStringLiteral("Search scenarios"));
    m_search->setPlaceholderText(QStringLiteral("Search scenarios..."));
    m_search->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; color: white; border: none; "
                                           "font-size: 14px; padding: 6px 4px; }"));
    // Fires for typing and for setText() alike, so the list narrows with each change of the text
    // and no confirming key is needed.
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_filter.searchText = text.toStdString();
        _rebuild();
    });
    searchRow->addWidget(m_search, 1);
    m_searchClear = new QToolButton;
    m_searchClear->setObjectName("searchClearButton");
    m_searchClear->setAccessibleName(QStringLiteral("Clear search"));
    m_searchClear->setText(QString(QChar(MaterialIcons::close)));
    m_searchClear->setFont(MaterialIcons::font(18));
    m_searchClear->setAutoRaise(true);
    m_searchClear->setCursor(Qt::PointingHandCursor);
    m_searchClear->setStyleSheet("QToolButton { color: #B8B0C8; border: none; padding: 4px; }");
    // Empties the search text only; a chosen category and tags stay as they are.
    connect(m_searchClear, &QToolButton::clicked, this, [this] { setSearchText({}); });
    searchRow->addWidget(m_searchClear);
    panelColumn->addWidget(searchBox);
    // Both rows are still empty here and get their chips from _rebuildChips, in the first
    // _rebuild() below.
    panelColumn->addWidget(scenarioChipScroller(m_categoryRow));
    panelColumn->addWidget(scenarioChipScroller(m_tagRow));
    outer->addWidget(panel);

    // The counter line.
    auto* counterLine = new QWidget;
    counterLine->setAttribute(Qt::WA_TranslucentBackground);
    auto* counterRow = new QHBoxLayout(counterLine);
    counterRow->setContentsMargins(20, 0, 16, 4);
    m_counter = new QLabel;
    m_counter->setObjectName("counter");
    m_counter->setStyleSheet("color: #B8B0C8; font-size: 13px;");
    counterRow->addWidget(m_counter, 1);
    m_counterClear = new QPushButton(QStringLiteral("Clear"));
    m_counterClear->setObjectName("counterClearButton");
    m_counterClear->setAccessibleName(QStringLiteral("Clear"));
    m_counterClear->setIcon(MaterialIcons::icon(MaterialIcons::close, 14, QColor::fromRgba(deepPurple.shade(200))));
    m_counterClear->setCursor(Qt::PointingHandCursor);
    m_counterClear->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: transparent; border: none; "
                                                 "font-size: 12px; padding: 2px 6px; }")
                                      .arg(scenarioCss(deepPurple.shade(200))));
    connect(m_counterClear, &QPushButton::clicked, this, [this] { _clearFilters(); });
    counterRow->addWidget(m_counterClear);
    outer->addWidget(counterLine);

    // The list, or the empty state.
    m_body = new QStackedWidget;
    m_body->setAttribute(Qt::WA_TranslucentBackground);
    m_model = new ScenarioRowsModel(this);
    m_list = new QListView;
    m_list->setObjectName("scenarioList");
    m_list->setModel(m_model);
    m_delegate = new ScenarioRowDelegate(m_model, m_list);
    // ScenarioRowDelegate is known only inside this source file, so the member has a more general
    // type. This cast and the one in _rebuild hold as long as nothing else is assigned to it.
    m_list->setItemDelegate(static_cast<ScenarioRowDelegate*>(m_delegate));
    m_list->setFrameShape(QFrame::NoFrame);
    // Reports mouse moves with no button pressed, which the hover colours of the cards depend on.
    m_list->setMouseTracking(true);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Lays the rows out again when the list is resized, so that sizeHint is asked for heights at
    // the new width.
    m_list->setResizeMode(QListView::Adjust);
    m_list->setFocusPolicy(Qt::NoFocus);
    m_list->viewport()->setCursor(Qt::PointingHandCursor);
    m_list->setStyleSheet(QStringLiteral("QListView { background: transparent; } "
                                         "QScrollBar:vertical { width: 8px; background: transparent; } "
                                         "QScrollBar::handle:vertical { background: #4A4458; border-radius: 4px; }"));
    m_list->viewport()->setAutoFillBackground(false);
    connect(m_list, &QListView::clicked, this, [this](const QModelIndex& index) {
        // A header can have no scenario to open, so it is passed over along with unknown rows.
        if (const ScenarioRowsModel::Row* row = m_model->rowAt(index.row()); row && !row->header) {
            _launchScenario(*row->scenario);
        }
    });
    // The list must be added first and the empty state second: _rebuild and isEmptyStateShown
    // address the two pages by the numbers 0 and 1.
    m_body->addWidget(m_list);

    auto* empty = new QWidget;
    empty->setAttribute(Qt::WA_TranslucentBackground);
    auto* emptyColumn = new QVBoxLayout(empty);
    emptyColumn->addStretch(1);
    m_emptyIcon = new QLabel;
    m_emptyIcon->setFont(MaterialIcons::font(64));
    m_emptyIcon->setAlignment(Qt::AlignCenter);
    m_emptyIcon->setStyleSheet("color: #6A6078;");
    emptyColumn->addWidget(m_emptyIcon);
    m_emptyTitle = new QLabel;
    m_emptyTitle->setObjectName("emptyTitle");
    m_emptyTitle->setAlignment(Qt::AlignCenter);
    m_emptyTitle->setStyleSheet("color: white; font-size: 18px; font-weight: bold;");
    emptyColumn->addWidget(m_emptyTitle);
    m_emptyHint = new QLabel;
    m_emptyHint->setObjectName("emptyHint");
    m_emptyHint->setAlignment(Qt::AlignCenter);
    m_emptyHint->setStyleSheet("color: #9890A8; font-size: 13px;");
    emptyColumn->addWidget(m_emptyHint);
    m_emptyClear = new QPushButton(QStringLiteral("Clear Filters"));
    m_emptyClear->setObjectName("emptyClearButton");
    m_emptyClear->setCursor(Qt::PointingHandCursor);
    m_emptyClear->setStyleSheet(QStringLiteral("QPushButton { color: white; background: %1; border: none; "
                                               "border-radius: 8px; padding: 8px 18px; font-size: 14px; }")
                                    .arg(scenarioCss(deepPurple.primary())));
    connect(m_emptyClear, &QPushButton::clicked, this, [this] { _clearFilters(); });
    auto* clearRow = new QHBoxLayout;
    clearRow->addStretch(1);
    clearRow->addWidget(m_emptyClear);
    clearRow->addStretch(1);
    emptyColumn->addSpacing(8);
    emptyColumn->addLayout(clearRow);
    emptyColumn->addStretch(2);
    m_body->addWidget(empty);
    outer->addWidget(m_body, 1);

    // Fills the screen with what the library holds already. All the widgets _rebuild touches have
    // to exist by now.
    _rebuild();
    // The JSON battles are read again once the first frame is up.
    const std::shared_ptr<bool> alive = m_alive;
    QTimer::singleShot(0, this, [this, alive] {
        if (*alive) {
            _afterFirstFrame();
        }
    });
}

// A load may still be waiting when the screen goes. Its coroutine shares ownership of this flag,
// so it can read the flag afterwards and leave the screen alone.
ScenarioTestScreen::~ScenarioTestScreen() { *m_alive = false; }

QAbstractItemModel* ScenarioTestScreen::rowsModel() const { return m_model; }

// Counts the whole library, whatever the filter hides.
size_t ScenarioTestScreen::totalScenarioCount() const { return m_library ? m_library->size() : 0; }

QString ScenarioTestScreen::counterText() const { return m_counter->text(); }

bool ScenarioTestScreen::isEmptyStateShown() const { return m_body->currentIndex() == 1; }

QString ScenarioTestScreen::emptyTitle() const { return m_emptyTitle->text(); }

void ScenarioTestScreen::setSearchText(const QString& text) {
    // The field's change sets the filter and rebuilds.
    if (m_search->text() != text) {
        // Skipped for equal text, in which case nothing is rebuilt either.
        m_search->setText(text);
    }
}

void ScenarioTestScreen::tapCategory(const std::optional<std::string>& category) {
    // Tapping the chosen category again drops it, and so does no category, which the All chip
    // sends. With "Combat" chosen, "Combat" leads to none and "Spells" to "Spells", so at most one
    // is in force.
    if (!category || m_filter.category == category) {
        m_filter.category.reset();
    } else {
        m_filter.category = category;
    }
    _rebuild();
}

void ScenarioTestScreen::toggleTag(ScenarioTag tag) {
    // erase() returns how many it removed; 0 means the tag was not chosen, so it is added.
    if (!m_filter.tags.erase(tag)) {
        m_filter.tags.insert(tag);
    }
    _rebuild();
}

void ScenarioTestScreen::_clearFilters() {
    m_filter = {};
    {
        // Clearing the field would otherwise fire textChanged and rebuild once more. The filter is
        // already empty, so one rebuild after this block is enough.
        const QSignalBlocker quiet(m_search);
        m_search->clear();
    }
    _rebuild();
}

void ScenarioTestScreen::_launchScenario(const ScenarioDefinition& scenario) {
    Navigator* navigator = Navigator::of(this);
    // Tested before the page is made, so no page is built with nowhere to go.
    if (!navigator) {
        return;
    }
    // ScenarioGameplayScreen takes its definition by value, so a match keeps its own copy and does
    // not depend on this list after a reload.
    QWidget* page = scenarioLaunchFactory() ? scenarioLaunchFactory()(scenario) : new ScenarioGameplayScreen(scenario);
    navigator->push(page, "/scenario-gameplay");
}

void ScenarioTestScreen::_afterFirstFrame() {
    const std::shared_ptr<bool> alive = m_alive;
    // The lambda captures nothing and receives the screen and the flag as parameters. A coroutine
    // copies its parameters into its own frame, while captures would be gone with the lambda
    // object at the end of this statement, before the load resumes.
    detach(
        [](ScenarioTestScreen* screen, std::shared_ptr<bool> guard) -> QCoro::Task<void> {
            co_await ScenarioLibrary::loadJsonBattles();
            // The screen may have been destroyed during the wait, so the flag is read before the
            // screen pointer is used.
            if (!*guard) {
                co_return;
            }
            screen->m_reloaded = true;
            // The rebuild comes before the launch, so the list behind the opened page already
            // shows the reloaded library.
            screen->_rebuild();
            screen->_autoLaunch();
        }(this, alive),
        "scenario browser reload");
}

void ScenarioTestScreen::_autoLaunch() {
    const std::string id = LaunchConfig::scenarioId();
    if (id.empty()) {
        return;
    }
    // Searches the whole library and not just the shown rows, so a filter set in the meantime
    // cannot hide the wanted scenario.
    const ScenarioLibrary::ScenarioList scenarios = ScenarioLibrary::scenarios();
    for (const ScenarioDefinition& scenario : *scenarios) {
        // The id has to match exactly, and the first match is the only one opened.
        if (scenario.id == id) {
            logLine("[GameClient] Auto-launching scenario \"" + id + "\" (" + scenario.name + ")");
            _launchScenario(scenario);
            return;
        }
    }
    logLine("[GameClient] WARNING: SCENARIO_ID=\"" + id + "\" not found in ScenarioLibrary (" +
            std::to_string(scenarios->size()) + " scenarios registered) — staying on selection screen");
}

void ScenarioTestScreen::_rebuild() {
    // The list is read afresh: a reload of the library shows at the next rebuild.
    ScenarioLibrary::ScenarioList library = ScenarioLibrary::scenarios();
    // Another list means other scenario objects, and the delegate knows its heights by their
    // addresses.
    if (library != m_library) {
        static_cast<ScenarioRowDelegate*>(m_delegate)->forgetHeights();
    }
    m_library = std::move(library);
    m_shown = filterScenarios(*m_library, m_filter);
    // The model still points into the old sections at this moment. Nothing may read its rows until
    // setSections() below has replaced them.
    m_sections = groupScenarioSections(m_shown);
    // The model's reset sends the list back to the top, so the position is noted before and set
    // again after. If the list has become shorter, the scroll bar limits the value to its new
    // range.
    const int scroll = m_list->verticalScrollBar()->value();
    m_model->setSections(&m_sections);
    m_list->verticalScrollBar()->setValue(scroll);

    const bool active = m_filter.isActive();
    m_clearFiltersButton->setVisible(active);
    // Follows the search text alone, while the two other clear buttons follow the whole filter.
    m_searchClear->setVisible(!m_search->text().isEmpty());
    m_counter->setText(QStringLiteral("%1 of %2 scenarios").arg(m_shown.size()).arg(m_library->size()));
    m_counterClear->setVisible(active);
    _rebuildChips();

    if (m_shown.empty()) {
        // With no filter active an empty result can only mean an empty library, so icon, title and
        // hint say so and there is nothing to clear.
        m_emptyIcon->setText(QString(QChar(active ? MaterialIcons::searchOff : MaterialIcons::science)));
        m_emptyTitle->setText(active ? QStringLiteral("No matching scenarios")
                                     : QStringLiteral("No scenarios defined"));
        m_emptyHint->setText(active ? QStringLiteral("Try adjusting your search or filters")
                                    : QStringLiteral("Add scenarios in scenario_definitions"));
        m_emptyClear->setVisible(active);
        m_body->setCurrentIndex(1);
    } else {
        m_body->setCurrentIndex(0);
    }
}

void ScenarioTestScreen::_rebuildChips() {
    // A keystroke changes no chip: they are made again only when what they show changes.
    std::vector<std::string> categories = ScenarioLibrary::categories();
    // m_chipsBuilt is needed for the first call: with no categories and no filter, the remembered
    // values would equal the current ones and the chips would not be made at all.
    if (m_chipsBuilt && categories == m_chipCategories && m_filter.category == m_chipCategory &&
        m_filter.tags == m_chipTags) {
        return;
    }
    m_chipsBuilt = true;
    m_chipCategories = categories;
    m_chipCategory = m_filter.category;
    m_chipTags = m_filter.tags;
    scenarioClearLayout(m_categoryRow);
    QPushButton* all =
        scenarioChip(QStringLiteral("All"), deepPurple.shade(300), deepPurple.shade(200), !m_filter.category);
    all->setObjectName("categoryChip_All");
    // The tap ends in _rebuild() and comes back to this method, which may replace the chip that
    // sent it; scenarioClearLayout's delayed deletion allows for that.
    connect(all, &QPushButton::clicked, this, [this] { tapCategory(std::nullopt); });
    m_categoryRow->addWidget(all);
    // The layout would show a chip added to a visible row only later, through the event loop.
    // Shown now, it counts when the row is laid out below.
    all->show();
    for (const std::string& category : categories) {
        const ScenarioLook look = scenarioCategoryLook(category);
        QPushButton* chip =
            scenarioChip(QString::fromStdString(category), look.color, look.color, m_filter.category == category);
        chip->setObjectName(QString::fromStdString("categoryChip_" + category));
        // The text is captured by copy, since the vector being walked ends with this call and the
        // chip lives on.
        connect(chip, &QPushButton::clicked, this, [this, category] { tapCategory(category); });
        m_categoryRow->addWidget(chip);
        chip->show();
    }
    // Takes the width left over and keeps the chips at the left. scenarioClearLayout removed the
    // old one with the chips, so each build adds it anew.
    m_categoryRow->addStretch(1);

    scenarioClearLayout(m_tagRow);
    for (ScenarioTag tag : kAllScenarioTags) {
        const ScenarioLook look = scenarioTagLook(tag);
        // An unchosen tag is grey, whereas an unchosen category keeps its own colour.
        QPushButton* chip = scenarioChip(QString::fromStdString(look.label), look.color, grey.shade(500),
                                         m_filter.tags.count(tag) > 0, look.icon);
        chip->setObjectName(QString::fromStdString("tagChip_" + look.label));
        connect(chip, &QPushButton::clicked, this, [this, tag] { toggleTag(tag); });
        m_tagRow->addWidget(chip);
        chip->show();
    }
    m_tagRow->addStretch(1);
    // The new chips take their places now, not at the next pass of the event loop.
    m_categoryRow->activate();
    m_tagRow->activate();
}

void ScenarioTestScreen::_showHelpDialog() {
    Navigator* navigator = Navigator::of(this);
    if (!navigator) {
        return;
    }
    auto* dialog = new QWidget;
    dialog->setObjectName("scenarioHelpDialog");
    dialog->setAttribute(Qt::WA_StyledBackground);
    dialog->setStyleSheet(QStringLiteral("QWidget#scenarioHelpDialog { background: #241E34; border-radius: 14px; }"));
    dialog->setFixedWidth(540);
    dialog->setMaximumHeight(720);
    auto* column = new QVBoxLayout(dialog);
    column->setContentsMargins(24, 20, 24, 16);
    auto* title = new QLabel(QStringLiteral("About Scenarios"));
    title->setStyleSheet("color: white; font-size: 20px; font-weight: bold;");
    column->addWidget(title);

    auto* content = new QWidget;
    content->setObjectName("scenarioHelpContent");
    content->setAttribute(Qt::WA_StyledBackground);
    content->setStyleSheet(QStringLiteral("QWidget#scenarioHelpContent { background: #241E34; }"));
    auto* lines = new QVBoxLayout(content);
    lines->setContentsMargins(0, 8, 0, 8);
    lines->setSpacing(6);
    // Adds one paragraph to the column. It refers to lines by reference and is used only within
    // this method.
    const auto text = [&](const QString& value, bool heading) {
        auto* label = new QLabel(value);
        label->setWordWrap(true);
        label->setStyleSheet(heading
                                 ? QStringLiteral("color: white; font-size: 14px; font-weight: bold; margin-top: 8px;")
                                 : QStringLiteral("color: #C8C0D8; font-size: 13px;"));
        lines->addWidget(label);
    };
    text(QStringLiteral("Scenarios are pre-configured game states for testing specific mechanics."), false);
    text(QStringLiteral("Search & Filter:"), true);
    text(QStringLiteral("• Use the search bar to find scenarios by name or description"), false);
    text(QStringLiteral("• Filter by category (exclusive) or tags (multiple)"), false);
    text(QStringLiteral("• Tag filters use AND logic (must match all)"), false);
    text(QStringLiteral("Tags:"), true);
    // Drawn from the same list and looks as the chips and cards, so the legend follows a change
    // made there.
    for (ScenarioTag tag : kAllScenarioTags) {
        const ScenarioLook look = scenarioTagLook(tag);
        auto* row = new QHBoxLayout;
        auto* icon = new QLabel(QString(QChar(look.icon)));
        icon->setFont(MaterialIcons::font(16));
        icon->setStyleSheet(QStringLiteral("color: %1;").arg(scenarioCss(look.color)));
        auto* label = new QLabel(QString::fromStdString(look.label));
        label->setStyleSheet(QStringLiteral("color: %1; font-size: 13px;").arg(scenarioCss(look.color)));
        row->addWidget(icon);
        row->addWidget(label, 1);
        lines->addLayout(row);
    }
    text(QStringLiteral("Adding Scenarios:"), true);
    text(QStringLiteral("Edit files in scenarios/definitions/ to add new test scenarios."), false);
    auto* scroller = new QScrollArea;
    scroller->setWidget(content);
    scroller->setWidgetResizable(true);
    scroller->setFrameShape(QFrame::NoFrame);
    scroller->setStyleSheet("QScrollArea { background: #241E34; border: none; }");
    // The whole text fits in a window of ordinary height; a smaller one scrolls.
    scroller->setMinimumHeight(std::min(560, std::max(160, navigator->height() - 200)));
    column->addWidget(scroller, 1);

    auto* gotIt = new QPushButton(QStringLiteral("Got it"));
    gotIt->setObjectName("gotItButton");
    gotIt->setCursor(Qt::PointingHandCursor);
    gotIt->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: transparent; border: none; "
                                        "font-size: 14px; font-weight: bold; padding: 8px 14px; }")
                             .arg(scenarioCss(deepPurple.shade(200))));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(gotIt);
    column->addLayout(buttons);
    QPointer<Navigator> guard(navigator);
    // The dialog is the context object, so the connection ends with it. The navigator is held by a
    // QPointer, which turns null if it goes first, and the click then does nothing.
    connect(gotIt, &QPushButton::clicked, dialog, [guard, dialog] {
        if (guard) {
            guard->closeDialog(dialog);
        }
    });
    // Nothing here waits for the dialog to close, so the task is left to run by itself.
    detach(navigator->showDialog(dialog), "scenario help dialog");
}

void ScenarioTestScreen::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Spans the current height, so the shading is made again at each paint and fits the window
    // after a resize. The panels and the list above have no ground of their own and let it show
    // through.
    QLinearGradient ground(0, 0, 0, height());
    ground.setColorAt(0, QColor(0x2E, 0x1A, 0x4A));
    ground.setColorAt(1, QColor(0x08, 0x06, 0x0C));
    painter.fillRect(rect(), ground);
}

} // namespace zd
