/*
 * Builds the modal card view: a framed, scrolling column of sections made from one card, plus the
 * small widgets and factory helpers those sections share. The static show creates the dialog,
 * hands it to the navigator and leaves a detached coroutine waiting for the result. The
 * constructor builds the sections from top to bottom, leaving out those the card has no data for,
 * and then sizes itself from the finished column. Buttons only emit signals; show turns each
 * signal into a dialog result, and the coroutine turns that result into the caller's callback. The
 * karma colour is worked out once and tints the frame, shadow, header, art box and karma badge.
 */
#include "widgets/card_detail_dialog.h"

#include "game/core/systems/effect_values.h"
#include "models/key_words.h"
#include "navigation/navigator.h"
#include "platform/async.h"
#include "platform/number_format.h"
#include "utils/card_colors.h"
#include "utils/text.h"
#include "utils/zodiac_utils.h"
#include "vfx/overlay_paint.h"
#include "widgets/art_loader.h"
#include "widgets/box_shadow_effect.h"
#include "widgets/flow_layout.h"
#include "widgets/game_card_preview.h"
#include "widgets/material_colors.h"
#include "widgets/material_icons.h"
#include "widgets/temp_art_overlay.h"

#include <nlohmann/json.hpp>

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <any>
#include <cmath>

namespace zd {

namespace {

using overlay_paint::atOpacity;

// Goes through fromRgba because QColor's own constructor from a QRgb ignores the alpha byte and
// gives an opaque colour.
QColor rgba(QRgb value) { return QColor::fromRgba(value); }

const QColor kWhite = Qt::white;
const QColor kBlack = Qt::black;

// --- small building blocks -------------------------------------------------------------------

// A box with a fill, an optional frame, rounded corners (all four, or the top two only) and an
// optional rule along its bottom edge. Its layout (when given one) holds its content.
class Panel : public QWidget {
public:
    // The fields are plain values read at paint time and nothing here calls update(), so set them
    // before the panel is first shown or repaint it yourself.
    QColor fill = Qt::transparent;
    QColor border = Qt::transparent;
    double borderWidth = 0;
    double radius = 0;
    bool topCornersOnly = false;
    QColor bottomRule = Qt::transparent;
    double bottomRuleWidth = 0;

    explicit Panel(QWidget* parent = nullptr) : QWidget(parent) {}

protected:
    // Paints in a fixed order, fill, then frame, then bottom rule, so that the later ones lie on
    // top. Child widgets paint after this and cover all three.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect());
        QPainterPath shape;
        // With no radius the two-corner outline would be a plain rectangle, which the other branch
        // already gives.
        if (topCornersOnly && radius > 0) {
            // Runs clockwise from the bottom left corner. Qt measures arc angles counter-clockwise
            // from three o'clock, so a sweep of -90 from 180 goes from the left edge up to the
            // top, and -90 from 90 goes from the top to the right edge.
            shape.moveTo(box.left(), box.bottom());
            shape.lineTo(box.left(), box.top() + radius);
            shape.arcTo(QRectF(box.left(), box.top(), 2 * radius, 2 * radius), 180, -90);
            shape.lineTo(box.right() - radius, box.top());
            shape.arcTo(QRectF(box.right() - 2 * radius, box.top(), 2 * radius, 2 * radius), 90, -90);
            shape.lineTo(box.right(), box.bottom());
            shape.closeSubpath();
        } else {
            shape.addRoundedRect(box, radius, radius);
        }
        painter.fillPath(shape, fill);
        if (borderWidth > 0 && border.alpha() > 0) {
            // A pen is centred on its path, so the path is pulled in by half the line to keep the
            // whole line inside the widget. With a line of 1, a radius of 8 and a width of 100,
            // the path runs from 0.5 to 99.5 with corners of 7.5. The radius stops at 0 for a line
            // thicker than twice the radius.
            const double half = borderWidth / 2;
            QPainterPath frame;
            frame.addRoundedRect(QRectF(half, half, width() - borderWidth, height() - borderWidth),
                                 std::max(0.0, radius - half), std::max(0.0, radius - half));
            painter.setPen(QPen(border, borderWidth));
            painter.setBrush(Qt::NoBrush);
            painter.drawPath(frame);
        }
        if (bottomRuleWidth > 0 && bottomRule.alpha() > 0) {
            // Drawn over the fill inside the panel's own height, so content needs extra bottom
            // margin to stay clear of it: the banners below add the rule's width to theirs (8 and
            // 10 for a rule of 2, 6 and 7 for a rule of 1).
            painter.fillRect(QRectF(0, height() - bottomRuleWidth, width(), bottomRuleWidth), bottomRule);
        }
    }
};

// The panel comes back without a parent, like what the other make and build helpers return. It
// belongs to nobody until the caller puts it in a layout installed on a widget, which reparents
// it.
Panel* makePanel(QColor fill, QColor border, double borderWidth, double radius) {
    auto* panel = new Panel;
    panel->fill = fill;
    panel->border = border;
    panel->borderWidth = borderWidth;
    panel->radius = radius;
    return panel;
}

// A chip: a box in the colour at 20 %, framed in it at 50 %.
Panel* makeTintedChip(const QColor& color, double radius, double fillOpacity = 0.2, double borderOpacity = 0.5) {
    // The frame is 1 pixel wide and uses the same colour as the fill at a higher opacity, so that
    // a single colour decides the whole look of the chip.
    return makePanel(atOpacity(color, fillOpacity), atOpacity(color, borderOpacity), 1, radius);
}

// Callers fill this by position, as in TextStyle{12, QFont::Bold, 1}, so the order of the fields
// matters: a new one belongs at the end.
struct TextStyle {
    int size = 12;
    QFont::Weight weight = QFont::Normal;
    double letterSpacing = 0;
    bool italic = false;
    bool wrap = false;
};

QLabel* makeText(const QString& text, const QColor& color, TextStyle style) {
    auto* label = new QLabel(text);
    QFont font;
    // Sized in pixels rather than points, so that text keeps its proportion to the pixel margins
    // and fixed sizes used around it.
    font.setPixelSize(style.size);
    font.setWeight(style.weight);
    font.setItalic(style.italic);
    if (style.letterSpacing != 0) {
        font.setLetterSpacing(QFont::AbsoluteSpacing, style.letterSpacing);
    }
    label->setFont(font);
    QPalette palette = label->palette();
    // QLabel draws its text in the palette's WindowText role. Setting the colour there avoids
    // giving each label a style sheet.
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    // By default a label guesses whether its text is rich text. Card names and descriptions come
    // from data, so plain text is forced and a string such as "<b>" shows as written.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(style.wrap);
    return label;
}

// Shorthand for the common case of one line without spacing, italics or wrapping. Text that may
// outgrow its row needs the TextStyle form with wrap set.
QLabel* makeText(const QString& text, const QColor& color, int size, QFont::Weight weight = QFont::Normal) {
    return makeText(text, color, TextStyle{size, weight});
}

// An icon is a label holding a single character of the icon font, which is why it can be coloured
// like text and placed in the same rows.
QLabel* makeIcon(char16_t glyph, int size, const QColor& color) {
    auto* label = new QLabel(QString(QChar(glyph)));
    label->setFont(MaterialIcons::font(size));
    // A fixed square keeps rows aligned whatever the width of the glyph itself.
    label->setFixedSize(size, size);
    label->setAlignment(Qt::AlignCenter);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    // Marks the label as a glyph, so that code walking the widget tree can tell it from a label
    // with readable text.
    label->setProperty("icon", true);
    return label;
}

QLabel* makeIcon(std::string_view name, int size, const QColor& color) {
    // A name the icon font does not know shows the help glyph instead of leaving a hole.
    return makeIcon(MaterialIcons::glyphNamed(name).value_or(MaterialIcons::helpOutline), size, color);
}

// Installs the layout on owner, which must not have one yet: Qt refuses a second layout on the
// same widget. Without a margins argument all four are zero, replacing the style's defaults.
QHBoxLayout* rowLayout(QWidget* owner, int spacing, QMargins margins = {}) {
    auto* row = new QHBoxLayout(owner);
    row->setSpacing(spacing);
    row->setContentsMargins(margins);
    return row;
}

// The widget centred in a row of its own.
QWidget* centred(QWidget* widget) {
    auto* holder = new QWidget;
    auto* row = rowLayout(holder, 0);
    // Equal stretches on both sides share the spare width, so the widget keeps its own preferred
    // width and is not pulled across the row.
    row->addStretch(1);
    row->addWidget(widget);
    row->addStretch(1);
    return holder;
}

// A row of widgets centred as one.
QWidget* centredRow(std::initializer_list<QWidget*> widgets, int spacing) {
    auto* holder = new QWidget;
    auto* row = rowLayout(holder, spacing);
    row->addStretch(1);
    // The widgets are placed from left to right in the order given, and the holder becomes their
    // parent.
    for (QWidget* widget : widgets) {
        row->addWidget(widget);
    }
    row->addStretch(1);
    return holder;
}

// Converts from UTF-8 before changing case, so letters beyond ASCII are raised as well, which a
// byte-wise toupper would not do.
QString upper(const std::string& text) { return QString::fromStdString(text).toUpper(); }

// An effect's condition as a person reads it: a key as its words ("enemy_in_range" is "Enemy in
// range"), a condition record as its type's words followed by its other entries.
std::string conditionWords(const Json& condition) {
    // Three shapes are accepted: a string is treated as a key, an object as a record, and anything
    // else (a number, a list) falls back to its text form.
    if (condition.is_string()) {
        return keyWords(condition.get<std::string>());
    }
    if (!condition.is_object()) {
        return textForm(condition);
    }
    std::string words;
    // The type leads the sentence wherever it stands in the record. If it is missing or not a
    // string, words stays empty and the first other entry opens the text.
    if (const auto type = condition.find("type"); type != condition.end() && type->is_string()) {
        words = keyWords(type->get<std::string>());
    }
    for (const auto& [key, value] : condition.items()) {
        if (key == "type") {
            continue;
        }
        std::string entry = keyWords(key);
        if (!entry.empty() && !words.empty()) {
            // Lowers the first letter when the entry continues a phrase: a record of type
            // "enemy_in_range" with a count of 2 reads "Enemy in range, count 2". The cast to
            // unsigned char is needed because tolower is undefined for negative char values.
            entry[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(entry[0])));
        }
        entry += " " + (value.is_string() ? keyWords(value.get<std::string>()) : textForm(value));
        // The comma goes in just when something already stands before the entry, so a record
        // without a type does not begin with one.
        words += (words.empty() ? "" : ", ") + entry;
    }
    return words;
}

// The cost on a blue 700 disc of radius 20.
class CostCircle : public QWidget {
public:
    // The number is formatted once here. It is painted by hand rather than held in a label, so it
    // is also published as the "text" property, which can be read without knowing this file-local
    // class.
    explicit CostCircle(int64_t cost) : m_text(QString::fromStdString(formatNumber(cost))) {
        // Fixed at 40 by 40, the diameter of the disc, because the ellipse fills the whole
        // rectangle and would stretch into an oval in any other shape.
        setFixedSize(40, 40);
        setObjectName("cost");
        setProperty("text", m_text);
    }
    QString text() const { return m_text; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(rgba(MaterialColors::blue.shade(700)));
        painter.drawEllipse(QRectF(rect()));
        QFont font;
        font.setPixelSize(18);
        font.setBold(true);
        painter.setFont(font);
        painter.setPen(kWhite);
        painter.drawText(QRectF(rect()), Qt::AlignCenter, m_text);
    }

private:
    QString m_text;
};

// The card's picture, or the card's icon where there is none or it fails to load. The asset is
// fitted to the box's width; a developer's copy of it is shown at its natural size.
class ArtImage : public QWidget {
public:
    // The icon name is copied into a string of its own, so the view passed in need not outlive the
    // constructor.
    ArtImage(std::optional<CardArt> art, std::string_view icon, QColor color)
        : m_art(std::move(art)), m_icon(icon), m_color(color) {
        // The property "shown" tells what the last paint showed: "asset", "developer" or "icon".
        setObjectName("artImage");
        // Tests and reads m_art, not the parameter, which has been moved from by now. The file is
        // resolved once here, so painting needs to know only which fit to use.
        if (m_art) {
            const auto resolved = resolveArtFile(m_art->imagePath);
            m_developerFile = resolved && resolved->developerFile;
        }
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath clip;
        // The radius of 7 is the art box's corner of 8 less the 1 pixel by which the picture is
        // inset, so both curves run parallel. The clip also covers the fallback icon.
        clip.addRoundedRect(QRectF(rect()), 7, 7);
        painter.setClipPath(clip);
        // Without art the first test fails and paintArt is not called. When paintArt answers false
        // nothing counts as shown, and control falls through to the icon; each repaint tries the
        // picture again.
        if (m_art &&
            paintArt(painter, m_art->imagePath, QRectF(rect()), m_developerFile ? ArtFit::natural : ArtFit::fitWidth)) {
            setProperty("shown", m_developerFile ? "developer" : "asset");
            return;
        }
        setProperty("shown", "icon");
        MaterialIcons::paintNamed(painter, m_icon, QRectF(rect()), 64, m_color);
    }

private:
    std::optional<CardArt> m_art;
    std::string m_icon;
    QColor m_color;
    bool m_developerFile = false;
};

// The square art box: a tinted frame around the picture (inset by the frame's line).
class ArtFrame : public QWidget {
public:
    ArtFrame(QWidget* content, QColor karma) : m_content(content), m_karma(karma) {
        setObjectName("art");
        // Takes ownership of content. There is no layout here: resizeEvent places the child by
        // hand.
        content->setParent(this);
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        // Height follows width, so the box stays square at whatever width the column gives it: 300
        // wide is also 300 high. The layouts above pass this on, and contentHeight relies on it.
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return width; }
    QSize sizeHint() const override { return QSize(320, 320); }

protected:
    // Leaves 1 pixel free on each side. Children paint over their parent, so a child of full size
    // would hide the frame line.
    void resizeEvent(QResizeEvent*) override { m_content->setGeometry(rect().adjusted(1, 1, -1, -1)); }
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        // Half a pixel in, the 1 pixel pen falls exactly on the outermost row of pixels instead of
        // straddling the edge and being cut.
        shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        painter.fillPath(shape, atOpacity(m_karma, 0.15));
        painter.setPen(QPen(atOpacity(m_karma, 0.5), 1));
        painter.drawPath(shape);
    }

private:
    QWidget* m_content;
    QColor m_karma;
};

// The name becomes the object name, by which the button can be found whatever its visible,
// translated text says.
QPushButton* makeActionButton(const QString& text, char16_t glyph, QRgb background, const char* name) {
    auto* button = new QPushButton(MaterialIcons::icon(glyph, 18, kWhite), text);
    button->setObjectName(name);
    button->setIconSize(QSize(18, 18));
    button->setCursor(Qt::PointingHandCursor);
    button->setMinimumHeight(36);
    // The one background colour yields the other two shades in the style sheet: darker for the
    // lower edge, lighter for hovering. The disabled rule comes last there, so it wins over the
    // hover rule when both apply.
    const QColor fill = rgba(background);
    // Raised: the fill over a slightly darker lower edge. Disabled: the usual muted look.
    button->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 4px;"
                                         " border-bottom: 2px solid %2; padding: 6px 12px; font-weight: 600; }"
                                         "QPushButton:hover { background: %3; }"
                                         "QPushButton:disabled { background: rgba(255, 255, 255, 30);"
                                         " color: rgba(255, 255, 255, 97); border-bottom: 2px solid transparent; }")
                              .arg(fill.name(), fill.darker(130).name(), fill.lighter(110).name()));
    return button;
}

// `_buildManifestRow`: a label chip and the values above 0 as "Name: value", wrapping.
template <typename Map> QWidget* buildManifestRow(const QString& label, const Map& values, const QColor& color) {
    auto* row = new QWidget;
    row->setObjectName("manifest" + label);
    std::vector<QString> entries;
    for (const auto& [name, value] : values) {
        // Entries at 0 or below are left out, so a map can have members and still give nothing to
        // show.
        if (value > 0) {
            entries.push_back(QString::fromStdString(capitalizeFirst(name)) + ": " +
                              QString::fromStdString(formatNumber(static_cast<int64_t>(value))));
        }
    }
    if (entries.empty()) {
        // The caller still gets a valid widget, but one without height or content, so it can be
        // added to a column without a check.
        row->setFixedHeight(0);
        return row;
    }
    auto* layout = rowLayout(row, 8);
    layout->setAlignment(Qt::AlignTop);
    auto* chip = makePanel(atOpacity(color, 0.3), Qt::transparent, 0, 4);
    // One fixed width for the label chips makes the values of the ATK, DEF and EFF rows start at
    // the same x.
    chip->setFixedWidth(32);
    auto* chipLayout = rowLayout(chip, 0, QMargins(0, 2, 0, 2));
    auto* chipText = makeText(label, color, 9, QFont::Bold);
    chipText->setAlignment(Qt::AlignCenter);
    chipLayout->addWidget(chipText);
    layout->addWidget(chip, 0, Qt::AlignTop);
    auto* entriesBox = new QWidget;
    auto* wrap = new FlowLayout(entriesBox, 8, 4);
    for (const QString& entry : entries) {
        wrap->addWidget(makeText(entry, atOpacity(color, 0.9), 10));
    }
    // The stretch gives the values all the width left beside the chip, and that width decides
    // where the flow layout breaks its lines.
    layout->addWidget(entriesBox, 1);
    return row;
}

QWidget* buildStatColumn(const QString& label, const QString& value, const QColor& color) {
    auto* column = new QWidget;
    // The object name is built from the label, as in "statHP", while the number inside is named
    // "value" in each column. Look up the column first and then its value.
    column->setObjectName("stat" + label);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* valueLabel = makeText(value, color, 20, QFont::Bold);
    valueLabel->setObjectName("value");
    valueLabel->setAlignment(Qt::AlignHCenter);
    auto* caption = makeText(label, atOpacity(color, 0.7), 10, QFont::Bold);
    caption->setAlignment(Qt::AlignHCenter);
    layout->addWidget(valueLabel);
    layout->addWidget(caption);
    return column;
}

QWidget* buildBadge(const QString& text, const QColor& color) {
    // The colour passed in serves three times: faintly as fill, at half strength as frame and in
    // full as text.
    auto* badge = makeTintedChip(color, 4);
    auto* layout = rowLayout(badge, 0, QMargins(8, 3, 8, 3));
    layout->addWidget(makeText(text, color, 10, QFont::Bold));
    return badge;
}

// The icon is given by name, so an unknown one shows the help glyph. The right margin is 2 wider
// than the left, where the icon stands.
QWidget* buildStructureChip(const QColor& color, std::string_view icon, const QString& text) {
    auto* chip = makeTintedChip(color, 12);
    auto* layout = rowLayout(chip, 4, QMargins(8, 4, 10, 4));
    layout->addWidget(makeIcon(icon, 12, color));
    layout->addWidget(makeText(text, color, TextStyle{10, QFont::DemiBold, 0.5}));
    return chip;
}

// Travels from show to runDialog inside a std::any. any_cast matches the exact type, so both ends
// must use this enum and not, say, an int.
enum class DialogAction { discard, play };

// Waits, detached, for the dialog to close and runs the chosen action's callback (a later
// event-loop step than the close, as the dialog's result always arrives).
QCoro::Task<void> runDialog(QCoro::Task<std::any> closed, std::function<void()> onDiscard,
                            std::function<void()> onPlay) {
    // The parameters are taken by value because the coroutine outlives the call that started it:
    // by-value arguments are kept in the coroutine's own frame, whereas references to show's
    // locals would dangle after the first suspension.
    const std::any result = co_await std::move(closed);
    // The pointer form of any_cast answers null for an empty result or another type instead of
    // throwing. The close button sends an empty result, so neither callback runs then, and an
    // absent callback is skipped.
    if (const auto* action = std::any_cast<DialogAction>(&result)) {
        if (*action == DialogAction::discard && onDiscard) {
            onDiscard();
        } else if (*action == DialogAction::play && onPlay) {
            onPlay();
        }
    }
}

} // namespace

// --- the dialog ------------------------------------------------------------------------------

QString CardDetailDialog::formatSpeed(int64_t speed) {
    // Below 1000 the number stands in full, so 999 stays "999" while 1000 becomes "1k".
    if (speed < 1000) {
        return QString::fromStdString(formatNumber(speed));
    }
    // One decimal at most: 1500 gives "1.5" and so "1.5k", while 2000 gives "2.0", which is cut to
    // "2" before the k is added.
    std::string text = formatFixed(static_cast<double>(speed) / 1000.0, 1);
    // A rounded ".0" shows the whole part of the rounded value: 1999 is "2k", not "1k".
    if (text.size() >= 2 && text.compare(text.size() - 2, 2, ".0") == 0) {
        text.resize(text.size() - 2);
    }
    return QString::fromStdString(text) + "k";
}

QColor CardDetailDialog::getRarityColor(std::string_view rarity) {
    // Names are compared exactly and in lower case. Anything else, "Rare" or an empty string
    // included, gets the plain grey at the end, which is a different grey from that of "common".
    if (rarity == "common") {
        return rgba(MaterialColors::grey.shade(400));
    }
    if (rarity == "uncommon") {
        return rgba(MaterialColors::green.shade(400));
    }
    if (rarity == "rare") {
        return rgba(MaterialColors::blue.shade(400));
    }
    if (rarity == "epic") {
        return rgba(MaterialColors::purple.shade(400));
    }
    if (rarity == "legendary") {
        return rgba(MaterialColors::orange.shade(400));
    }
    return rgba(MaterialColors::grey.primary());
}

// The views returned point to string literals, so they stay valid for the whole run of the
// program.
std::string_view CardDetailDialog::getCardIcon(const CardModel& card) {
    if (card.isUnit()) {
        return "person";
    }
    if (card.type == "spell") {
        return "auto_fix_high";
    }
    if (card.isSocket()) {
        // A socket card without a configuration counts as one-shot here and gets the bolt. The
        // endless sign needs a configuration that says it is not one-shot.
        return card.socket_config && !card.socket_config->one_shot ? "all_inclusive" : "bolt";
    }
    return "help_outline";
}

// Answers the new dialog at once, without waiting for it to close, or null when there is no
// navigator or no card; in that case neither callback is ever called.
CardDetailDialog* CardDetailDialog::show(QWidget* context, CardModelPtr card, bool canAfford, bool isPossessedEquipped,
                                         std::function<void()> onDiscard, std::function<void()> onPlay,
                                         bool showDiscard, bool showPlay) {
    Navigator* navigator = Navigator::of(context);
    if (navigator == nullptr || !card) {
        return nullptr;
    }
    // The callback slots in Inputs are left empty on purpose: the callbacks go to runDialog below,
    // so the dialog itself knows nothing of what its buttons lead to.
    auto* dialog =
        new CardDetailDialog(Inputs{std::move(card), canAfford, isPossessedEquipped, {}, {}, showDiscard, showPlay});
    // Weak pointers, since the lambdas below keep copies of them and either object may be gone
    // when a signal arrives. closeWith then does nothing.
    QPointer<Navigator> nav(navigator);
    QPointer<CardDetailDialog> guard(dialog);
    const auto closeWith = [nav, guard](std::any result) {
        if (nav && guard) {
            nav->closeDialog(guard, std::move(result));
        }
    };
    // The navigator is the context object of these three connections, so Qt drops them when either
    // the dialog or the navigator is destroyed. They are made before the dialog is shown, so that
    // no request can be missed.
    connect(dialog, &CardDetailDialog::closeRequested, navigator, [closeWith] { closeWith({}); });
    connect(dialog, &CardDetailDialog::discardRequested, navigator,
            [closeWith] { closeWith(std::any(DialogAction::discard)); });
    connect(dialog, &CardDetailDialog::playRequested, navigator,
            [closeWith] { closeWith(std::any(DialogAction::play)); });
    // showDialog is called first and its task handed to runDialog, which waits for the result. The
    // callbacks are moved away here and must not be used after this line.
    detach(runDialog(navigator->showDialog(dialog, true), std::move(onDiscard), std::move(onPlay)), "CardDetailDialog");
    return dialog;
}

// The card must not be null, as it is read at once for the karma colour. That read goes through
// m_inputs, because the parameter has already been moved from, and so needs m_inputs to be
// declared before m_karma.
CardDetailDialog::CardDetailDialog(Inputs inputs, QWidget* parent)
    : QWidget(parent), m_inputs(std::move(inputs)), m_karma(rgba(zd::karmaColor(m_inputs.card->karma))) {
    setObjectName("CardDetailDialog");
    // Keeps Qt from filling the rectangle first, so that whatever lies below shows through outside
    // the rounded corners.
    setAttribute(Qt::WA_NoSystemBackground);

    auto* shadow = new BoxShadowEffect(kCornerRadius, this);
    shadow->setShadow(BoxShadow{atOpacity(m_karma, 0.3), {}, 20, 5});
    setGraphicsEffect(shadow);

    auto* scroll = new QScrollArea(this);
    scroll->setObjectName("scroll");
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Lets the scroll area stretch the column to the width of the viewport. With the horizontal
    // bar off, text wraps at that width instead of running out of sight.
    scroll->setWidgetResizable(true);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setAutoFillBackground(false);
    // A slim bar on the dark box instead of the platform's light one.
    scroll->verticalScrollBar()->setStyleSheet(
        "QScrollBar:vertical { background: transparent; width: 6px; margin: 14px 0 14px 0; }"
        "QScrollBar::handle:vertical { background: rgba(255, 255, 255, 70); border-radius: 3px; min-height: 24px; }"
        "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
        "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }");
    m_scroll = scroll;

    m_column = new QWidget;
    m_column->setObjectName("column");
    auto* column = new QVBoxLayout(m_column);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Spacing is added per section because the column's own spacing is 0: headers and banners sit
    // flush against each other and the edges, while the rest is wrapped in a holder carrying the
    // margins. A null section is skipped.
    const auto add = [&](QWidget* section, int top, int side) {
        if (section == nullptr) {
            return;
        }
        if (top == 0 && side == 0) {
            column->addWidget(section);
            return;
        }
        auto* holder = new QWidget;
        auto* layout = new QVBoxLayout(holder);
        layout->setContentsMargins(side, top, side, 0);
        layout->setSpacing(0);
        layout->addWidget(section);
        column->addWidget(holder);
    };
    const CardModel& card = *m_inputs.card;
    add(buildHeader(), 0, 0);
    // At most one banner appears. The notice that the item is already bound comes first, and the
    // general one for possessed items shows just when that does not apply.
    if (m_inputs.isPossessedEquipped) {
        add(buildBoundBanner(), 0, 0);
    } else if (card.isItem() && card.item_config && card.item_config->possessed) {
        add(buildPossessedBanner(), 0, 0);
    }
    add(buildArt(), 12, 12);
    // buildStats and buildStructureChips dereference the stats without checking, so they may be
    // called only inside this test.
    if (card.stats) {
        add(buildStats(), 12, 12);
        if (card.stats->is_structure) {
            add(buildStructureChips(), 8, 12);
        }
    }
    add(buildBadges(), 12, 12);
    if (card.flavor_text && !card.flavor_text->empty()) {
        add(buildFlavor(), 12, 12);
    }
    // The plain description stands in for the effects list: a card with effects shows their own
    // descriptions, and the two never appear together.
    if (card.effects.empty() && !card.description.empty()) {
        add(buildDescription(), 12, 12);
    }
    if (!card.effects.empty()) {
        add(buildEffects(), 12, 12);
    }
    if (m_inputs.showPlay || m_inputs.showDiscard) {
        add(buildButtons(), 12, 12);
    }
    column->addSpacing(8); // the closing gap
    // Takes up the height left over when the column is shorter than the viewport, so the sections
    // stay together at the top.
    column->addStretch(1);

    scroll->setWidget(m_column);
    // Must follow setWidget, which switches the widget's background filling on. Left on, it would
    // hide the dark box that the dialog paints behind the column.
    m_column->setAutoFillBackground(false);
    // Comes last because the hint measures the finished column; any section added after this would
    // not be counted.
    resize(sizeHint());
}

// Measures at the fixed inner width, not at the present size, so the answer holds before the
// dialog has ever been laid out. Wrapped text and the square art make the height depend on the
// width, and a plain size hint would miss that.
int CardDetailDialog::contentHeight() const {
    QLayout* layout = m_column->layout();
    const int width = kWidth - 2 * static_cast<int>(kFrameWidth);
    return layout->hasHeightForWidth() ? layout->totalHeightForWidth(width) : layout->totalSizeHint().height();
}

QSize CardDetailDialog::sizeHint() const {
    const int frame = 2 * static_cast<int>(kFrameWidth);
    // Short cards get a dialog just high enough for their content, and from kMaxHeight on the
    // scroll area takes over. The frame is added back because contentHeight measures the inside.
    return QSize(kWidth, std::min(kMaxHeight, contentHeight() + frame));
}

void CardDetailDialog::resizeEvent(QResizeEvent*) {
    const int frame = static_cast<int>(kFrameWidth);
    // The geometry is set before the mask is made, since the mask is taken from the scroll area's
    // new rectangle in its own coordinates.
    m_scroll->setGeometry(rect().adjusted(frame, frame, -frame, -frame));
    // The content stays inside the frame's rounded corners.
    const double inner = kCornerRadius - kFrameWidth;
    QPainterPath shape;
    shape.addRoundedRect(QRectF(m_scroll->rect()), inner, inner);
    // A mask is used because the scroll area is a child and would paint square corners over the
    // frame. It cuts whole pixels, without smoothing, and also keeps mouse clicks out of the cut
    // corners.
    m_scroll->setMask(QRegion(shape.toFillPolygon().toPolygon()));
}

void CardDetailDialog::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect());
    QPainterPath shape;
    shape.addRoundedRect(box, kCornerRadius, kCornerRadius);
    painter.fillPath(shape, rgba(MaterialColors::grey.shade(900)));
    const double half = kFrameWidth / 2;
    QPainterPath frame;
    // Inset by half the frame's width, with the radius reduced to match, so that the thick line
    // stays inside the widget and its outer edge follows the corners of the fill.
    frame.addRoundedRect(box.adjusted(half, half, -half, -half), kCornerRadius - half, kCornerRadius - half);
    painter.setPen(QPen(m_karma, kFrameWidth));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(frame);
}

QWidget* CardDetailDialog::buildHeader() {
    const CardModel& card = *m_inputs.card;
    auto* header = new Panel;
    header->setObjectName("header");
    header->fill = atOpacity(m_karma, 0.2);
    // The corner radius inside the frame, the same one resizeEvent uses for the mask, so the tint
    // follows the inner edge of the frame. The lower corners stay square to meet the section
    // below.
    header->radius = kCornerRadius - kFrameWidth;
    header->topCornersOnly = true;
    auto* row = rowLayout(header, 12, QMargins(12, 12, 8, 12));
    row->addWidget(new CostCircle(card.cost), 0, Qt::AlignVCenter);

    auto* titles = new QWidget;
    auto* titleColumn = new QVBoxLayout(titles);
    titleColumn->setContentsMargins(0, 0, 0, 0);
    titleColumn->setSpacing(2);
    // Wraps, so a long name makes the header higher instead of pushing the close button out.
    auto* name = makeText(QString::fromStdString(card.name), kWhite, TextStyle{18, QFont::Bold, 0, false, true});
    name->setObjectName("name");
    titleColumn->addWidget(name);
    auto* typeLine = new QWidget;
    // No spacing between the two labels: the subtype's text brings its own blanks around the
    // bullet, and a card without a subtype leaves no gap behind the type.
    auto* typeRow = rowLayout(typeLine, 0);
    auto* type = makeText(upper(keyWords(card.type)), m_karma, 11, QFont::Bold);
    type->setObjectName("type");
    typeRow->addWidget(type);
    if (card.subtype) {
        auto* subtype =
            makeText(QStringLiteral(" • ") + QString::fromStdString(*card.subtype), atOpacity(kWhite, 0.6), 11);
        subtype->setObjectName("subtype");
        typeRow->addWidget(subtype);
    }
    typeRow->addStretch(1);
    titleColumn->addWidget(typeLine);
    // The titles take all the spare width, which keeps the cost at the left edge and the close
    // button at the right.
    row->addWidget(titles, 1);

    auto* close = new QToolButton;
    close->setObjectName("closeButton");
    close->setAutoRaise(true);
    close->setCursor(Qt::PointingHandCursor);
    close->setIcon(MaterialIcons::icon(MaterialIcons::close, 24, atOpacity(kWhite, 0.7)));
    close->setIconSize(QSize(24, 24));
    close->setToolTip(tr("Close"));
    close->setStyleSheet("QToolButton { border: none; background: transparent; padding: 4px; }"
                         "QToolButton:hover { background: rgba(255, 255, 255, 20); border-radius: 16px; }");
    // Signal to signal: the dialog does not close itself. Whoever shows it must listen to
    // closeRequested, as show does.
    connect(close, &QToolButton::clicked, this, &CardDetailDialog::closeRequested);
    m_close = close;
    row->addWidget(close, 0, Qt::AlignTop);
    return header;
}

QWidget* CardDetailDialog::buildBoundBanner() {
    auto* banner = new Panel;
    banner->setObjectName("boundBanner");
    banner->fill = rgba(MaterialColors::orange.shade(900));
    banner->bottomRule = rgba(MaterialColors::orange.shade(600));
    banner->bottomRuleWidth = 2;
    auto* row = rowLayout(banner, 8, QMargins(12, 8, 12, 10));
    const QColor orange300 = rgba(MaterialColors::orange.shade(300));
    row->addWidget(makeIcon(MaterialIcons::link, 18, orange300), 0, Qt::AlignVCenter);
    auto* texts = new QWidget;
    auto* lines = new QVBoxLayout(texts);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(1);
    lines->addWidget(makeText("ALREADY EQUIPPED", orange300, TextStyle{11, QFont::Bold, 1}));
    // The second line wraps, as it is longer than the dialog may have room for beside the icon.
    lines->addWidget(makeText("This possessed item is bound to a unit on the field",
                              rgba(MaterialColors::orange.shade(200)), TextStyle{10, QFont::Normal, 0, false, true}));
    row->addWidget(texts, 1);
    return banner;
}

QWidget* CardDetailDialog::buildPossessedBanner() {
    auto* banner = new Panel;
    banner->setObjectName("possessedBanner");
    banner->fill = atOpacity(rgba(MaterialColors::purple.shade(900)), 0.5);
    banner->bottomRule = rgba(MaterialColors::purple.shade(600));
    banner->bottomRuleWidth = 1;
    auto* row = rowLayout(banner, 6, QMargins(12, 6, 12, 7));
    const QColor purple300 = rgba(MaterialColors::purple.shade(300));
    row->addWidget(makeIcon(MaterialIcons::autoAwesome, 14, purple300), 0, Qt::AlignVCenter);
    row->addWidget(makeText("POSSESSED ITEM", purple300, TextStyle{10, QFont::Bold, 0.5}));
    row->addWidget(makeText("• Returns to hand when unequipped", rgba(MaterialColors::purple.shade(200)), 9));
    row->addStretch(1);
    return banner;
}

QWidget* CardDetailDialog::buildArt() {
    const CardModel& card = *m_inputs.card;
    QWidget* content = new ArtImage(card.art, getCardIcon(card), m_karma);
    // The overlay takes the place of the picture as the content of the frame, so the frame is
    // built last, around whichever of the two is outermost.
    if (card.art && card.art->isTemp) {
        content = new TempArtOverlay(content, true, TempRibbonStyle{0.08, kWhite, rgba(0xFFE53935), 0.15});
    }
    return new ArtFrame(content, m_karma);
}

QWidget* CardDetailDialog::buildStats() {
    const CardStats& stats = *m_inputs.card->stats;
    auto* block = makePanel(atOpacity(kBlack, 0.38), Qt::transparent, 0, 8);
    block->setObjectName("stats");
    auto* column = new QVBoxLayout(block);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(0);
    // Aligns the rows to the left as one. Parts meant to stand in the middle bring their own
    // centring holder instead.
    column->setAlignment(Qt::AlignLeft);

    auto* statRow = new QWidget;
    auto* stat = rowLayout(statRow, 0);
    const auto addStat = [&](const QString& label, const QString& value, QRgb color) {
        // A stretch before each stat and one after the last makes five equal gaps around the four
        // columns, which spreads them evenly over the row.
        stat->addStretch(1);
        stat->addWidget(buildStatColumn(label, value, rgba(color)));
    };
    addStat("HP", QString::fromStdString(formatNumber(stats.hp)), MaterialColors::red.primary());
    // Missing values get defaults: speed and movement show as 0, but a missing attack range shows
    // as 1.
    addStat("SPD", formatSpeed(stats.speed.value_or(0)), MaterialColors::yellow.primary());
    addStat("MOV", QString::fromStdString(formatNumber(stats.move.value_or(0))), MaterialColors::purple.primary());
    addStat("RNG", QString::fromStdString(formatNumber(stats.attackRange.value_or(1))),
            MaterialColors::orange.primary());
    stat->addStretch(1);
    column->addWidget(statRow);

    // Each optional part adds its own space above it. A spacing set on the layout could not vary
    // from 4 to 12 as these do.
    const auto gap = [&](int height) { column->addSpacing(height); };
    // Builds one centred line of icon and text in a single colour. The name goes on the whole row,
    // so the notice can be found or checked as a unit.
    const auto notice = [&](const char* name, char16_t glyph, const QString& text, QRgb color) {
        auto* icon = makeIcon(glyph, 14, rgba(color));
        auto* label = makeText(text, rgba(color), 11);
        QWidget* row = centredRow({icon, label}, 4);
        row->setObjectName(name);
        column->addWidget(row);
    };
    if (stats.hasWaterMovement()) {
        gap(8);
        notice("waterMovement", MaterialIcons::water, "Water Movement Only", MaterialColors::cyan.shade(300));
    }
    if (stats.hasPlacementTerrain()) {
        gap(4);
        notice("waterPlacement", MaterialIcons::anchor, "Must be placed on water (requires builder)",
               MaterialColors::blue.shade(300));
    }
    if (stats.suit) {
        gap(12);
        const QColor color = GameCardPreview::getSuitColor(*stats.suit);
        auto* chip = makeTintedChip(color, 8);
        chip->setObjectName("suitChip");
        auto* row = rowLayout(chip, 6, QMargins(12, 2, 12, 2));
        // Drawn as text in the suit's colour, never as a coloured emoji picture.
        auto* symbol = makeText(QString::fromStdString(suitSymbol(*stats.suit)), color, 24);
        symbol->setObjectName("suitSymbol");
        // U+FE0E is the Unicode variation selector that asks for the text form of the character
        // before it, so it has to follow the symbol directly.
        symbol->setText(symbol->text() + QChar(0xFE0E));
        row->addWidget(symbol);
        row->addWidget(makeText(upper(*stats.suit), color, TextStyle{12, QFont::Bold, 1}), 0, Qt::AlignVCenter);
        column->addWidget(centred(chip));
    }
    // Both conditions are needed: a sign on a unit that is not a hero is not shown.
    if (stats.isHeroUnit && stats.zodiacSign) {
        gap(8);
        const QColor color = rgba(ZodiacUtils::getColor(*stats.zodiacSign));
        auto* chip = makeTintedChip(color, 8, 0.15, 0.4);
        chip->setObjectName("zodiacChip");
        auto* row = rowLayout(chip, 6, QMargins(10, 3, 10, 3));
        row->addWidget(makeText(QString::fromStdString(ZodiacUtils::getSymbol(*stats.zodiacSign)), color, 16));
        row->addWidget(makeText(upper(*stats.zodiacSign), color, TextStyle{10, QFont::Bold, 1}), 0, Qt::AlignVCenter);
        column->addWidget(centred(chip));
    }
    const auto atk = stats.manifestAtk();
    // This tests for an empty map only. Entries that are all 0 pass it and are dealt with inside
    // buildManifestRow.
    if (!atk.empty()) {
        gap(8);
        column->addWidget(buildManifestRow("ATK", atk, rgba(MaterialColors::orange.primary())));
    }
    const auto def = stats.manifestDef();
    if (!def.empty()) {
        gap(4);
        column->addWidget(buildManifestRow("DEF", def, rgba(MaterialColors::blue.primary())));
    }
    const auto eff = stats.effectiveness();
    if (!eff.empty()) {
        gap(4);
        column->addWidget(buildManifestRow("EFF", eff, rgba(MaterialColors::cyan.primary())));
    }
    if (!stats.basicAttackManifests.empty()) {
        gap(8);
        auto* row = new QWidget;
        row->setObjectName("attackTypes");
        auto* layout = rowLayout(row, 0);
        // The trailing blank separates the caption from the list, as the row itself has no
        // spacing.
        layout->addWidget(makeText("Attack Type: ", atOpacity(kWhite, 0.54), 10));
        auto* list = makeText(QString::fromStdString(joinText(stats.basicAttackManifests, ", ")),
                              rgba(MaterialColors::orange.shade(300)), TextStyle{10, QFont::Bold, 0, false, true});
        layout->addWidget(list, 1);
        column->addWidget(row);
    }
    return block;
}

QWidget* CardDetailDialog::buildStructureChips() {
    const CardModel& card = *m_inputs.card;
    auto* chips = new QWidget;
    chips->setObjectName("structureChips");
    auto* wrap = new FlowLayout(chips, 6, 4);
    wrap->addWidget(buildStructureChip(rgba(MaterialColors::brown.primary()), "account_balance",
                                       card.subtype ? upper(*card.subtype) : QStringLiteral("STRUCTURE")));
    if (card.material) {
        struct Look {
            std::string_view material, icon;
            QRgb color;
        };
        static constexpr Look kLooks[] = {
            {"wood", "park", MaterialColors::brown.primary()},
            {"stone", "terrain", MaterialColors::blueGrey.primary()},
            {"arcane", "auto_fix_high", MaterialColors::purple.primary()},
            {"metal", "hardware", MaterialColors::grey.primary()},
        };
        // Starts with the look for a material that is not in the table: its name is still shown,
        // but with the general icon in grey. "wood" finds the first row and gets the tree icon in
        // brown.
        Look look{*card.material, "category", MaterialColors::grey.primary()};
        for (const Look& row : kLooks) {
            // An exact comparison, so the material has to be in lower case to match. The chip's
            // text comes from the card either way, not from the table.
            if (row.material == *card.material) {
                look = row;
            }
        }
        wrap->addWidget(buildStructureChip(rgba(look.color), look.icon, upper(*card.material)));
    }
    if (card.stats->highVision > 0) {
        wrap->addWidget(buildStructureChip(rgba(MaterialColors::teal.primary()), "cell_tower", "TOWER"));
    }
    return chips;
}

QWidget* CardDetailDialog::buildBadges() {
    const CardModel& card = *m_inputs.card;
    // The order is fixed: karma, rarity, card number. The number is shown as it stands, without
    // change of case.
    QWidget* row =
        centredRow({buildBadge(upper(card.karma), m_karma), buildBadge(upper(card.rarity), getRarityColor(card.rarity)),
                    buildBadge(QString::fromStdString(card.card_number), rgba(MaterialColors::grey.primary()))},
                   8);
    row->setObjectName("badges");
    return row;
}

QWidget* CardDetailDialog::buildFlavor() {
    auto* box = makePanel(atOpacity(kBlack, 0.12), atOpacity(kWhite, 0.1), 1, 8);
    box->setObjectName("flavor");
    auto* layout = rowLayout(box, 0, QMargins(12, 10, 12, 10));
    // The quotation marks are added here and are not part of the card's text. The optional is read
    // unchecked, as the constructor calls this only for a flavour text that is present and not
    // empty.
    layout->addWidget(makeText("\"" + QString::fromStdString(*m_inputs.card->flavor_text) + "\"",
                               atOpacity(kWhite, 0.38), TextStyle{12, QFont::Normal, 0, true, true}));
    return box;
}

QWidget* CardDetailDialog::buildDescription() {
    auto* box = makePanel(atOpacity(kBlack, 0.26), Qt::transparent, 0, 8);
    box->setObjectName("description");
    auto* layout = rowLayout(box, 0, QMargins(12, 10, 12, 10));
    layout->addWidget(makeText(QString::fromStdString(m_inputs.card->description), atOpacity(kWhite, 0.7),
                               TextStyle{13, QFont::Normal, 0, false, true}));
    return box;
}

QWidget* CardDetailDialog::buildEffects() {
    auto* section = new QWidget;
    section->setObjectName("effects");
    auto* column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addWidget(makeText("Effects:", atOpacity(kWhite, 0.54), TextStyle{11, QFont::Bold, 1}));
    // One box per effect in the card's order. The boxes all carry the same object name, so they
    // are told apart by position.
    for (const CardEffect& effect : m_inputs.card->effects) {
        auto* box = makePanel(atOpacity(kBlack, 0.26), atOpacity(kWhite, 0.12), 1, 6);
        box->setObjectName("effect");
        auto* lines = new QVBoxLayout(box);
        lines->setContentsMargins(10, 8, 10, 8);
        lines->setSpacing(4);
        auto* head = new QWidget;
        auto* row = rowLayout(head, 8);
        auto* trigger = makePanel(rgba(MaterialColors::orange.shade(800)), Qt::transparent, 0, 4);
        auto* triggerRow = rowLayout(trigger, 0, QMargins(6, 2, 6, 2));
        triggerRow->addWidget(makeText(upper(keyWords(effect.trigger)), kWhite, 9, QFont::Bold));
        // Held at the top so that the chip stays beside the first line when a long condition wraps
        // over several.
        row->addWidget(trigger, 0, Qt::AlignTop);
        if (effect.condition) {
            row->addWidget(makeText("IF: " + QString::fromStdString(conditionWords(*effect.condition)),
                                    rgba(MaterialColors::yellow.shade(300)),
                                    TextStyle{10, QFont::Normal, 0, false, true}),
                           1);
        } else {
            // Without a condition the stretch takes its place. Otherwise the trigger chip would be
            // spread across the whole row.
            row->addStretch(1);
        }
        lines->addWidget(head);
        lines->addWidget(makeText(QString::fromStdString(effect.description), atOpacity(kWhite, 0.7),
                                  TextStyle{11, QFont::Normal, 0, false, true}));
        column->addWidget(box);
    }
    return section;
}

QWidget* CardDetailDialog::buildButtons() {
    auto* row = new QWidget;
    row->setObjectName("buttons");
    auto* layout = rowLayout(row, 8);
    // The two buttons are independent and have equal stretch: together they share the width in
    // halves, and one alone fills the row.
    if (m_inputs.showDiscard) {
        m_discard = makeActionButton(tr("Discard"), MaterialIcons::deleteOutline, MaterialColors::red.shade(800),
                                     "discardButton");
        connect(m_discard, &QPushButton::clicked, this, &CardDetailDialog::discardRequested);
        layout->addWidget(m_discard, 1);
    }
    if (m_inputs.showPlay) {
        m_play = makeActionButton(m_inputs.canAfford ? tr("Play") : tr("Can't Afford"), MaterialIcons::playArrow,
                                  MaterialColors::green.shade(700), "playButton");
        // A card that cannot be afforded keeps its button, with other words on it, but a disabled
        // button emits no click, so playRequested cannot come from it.
        m_play->setEnabled(m_inputs.canAfford);
        connect(m_play, &QPushButton::clicked, this, &CardDetailDialog::playRequested);
        layout->addWidget(m_play, 1);
    }
    return row;
}

} // namespace zd
