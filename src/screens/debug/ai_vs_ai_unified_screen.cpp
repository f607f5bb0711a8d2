/*
 * Draws the four pages of the computer-against-computer screen and decides which one is up.
 * _chooseView() derives the page from the loading flag, m_showSetup and the controller, and
 * _rebuild() either refreshes the page shown or swaps in a new one. The set-up form and the
 * match's control panel hold no settings of their own: a user's change goes to the screen, the
 * controller or AnimationConfig, and refresh() writes the current values back into the controls.
 * Both raise m_refreshing meanwhile, so that such a write is not taken for a user's change. Speeds
 * are handled as slider stops of 0.5 each.
 */
#include "screens/debug/ai_vs_ai_unified_screen.h"

#include "animation/animation_config.h"
#include "config/launch_config.h"
#include "data/database_helper.h"
#include "game/ai/ai_character.h"
#include "game/ai/ai_personality_manager.h"
#include "game/ai/personality_deck.h"
#include "game/core/models/player_state.h"
#include "game/engine/game_manager.h"
#include "game/game_state.h"
#include "game/story/ai_deck.h"
#include "game/unified/game_mode_config.h"
#include "game/unified/unified_game_controller.h"
#include "navigation/nav_ext.h"
#include "navigation/navigator.h"
#include "platform/log.h"
#include "platform/log_tap.h"
#include "platform/number_format.h"
#include "screens/debug/widgets/game_status_panel.h"
#include "screens/debug/widgets/inline_action_log_widget.h"
#include "screens/debug/widgets/match_host.h"
#include "screens/debug/widgets/panel_button.h"
#include "screens/debug/widgets/setup_form_look.h"
#include "screens/debug/widgets/spectator_vision_toggle.h"
#include "screens/debug/widgets/unified_game_screen_body.h"
#include "services/card_loader_service.h"
#include "services/management_log_client.h"
#include "widgets/app_bar_button.h"
#include "widgets/emoji_font.h"
#include "widgets/fullscreen_aware_mixin.h"
#include "widgets/material_colors.h"
#include "widgets/material_icons.h"
#include "widgets/progress_spinner.h"
#include "widgets/slider_press.h"
#include "widgets/titled_page.h"
#include "widgets/toggle_switch.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QRandomGenerator>
#include <QResizeEvent>
#include <QScrollArea>
#include <QSlider>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <optional>
#include <stdexcept>

namespace zd {

namespace {

using namespace MaterialColors;

// Writes the colour with its alpha first, as Qt style sheets read eight digits: 0xFF5E35B1 becomes
// "#ff5e35b1". The alpha bits count, so a value without them comes out fully transparent.
QString aiVsAiCss(QRgb rgb) { return QColor::fromRgba(rgb).name(QColor::HexArgb); }

QString aiVsAiCss(QColor color) { return color.name(QColor::HexArgb); }

// Replaces the alpha the colour came with: 0.25 gives about 64 of 255, whatever it was before.
QColor aiVsAiAlpha(QRgb rgb, double alpha) {
    QColor color = QColor::fromRgba(rgb);
    color.setAlphaF(static_cast<float>(alpha));
    return color;
}

// An archetype as a person reads it: "coolStrategist" becomes "Cool Strategist".
std::string archetypeWords(CharacterArchetype archetype) {
    std::string words;
    for (const char c : CharacterArchetypeJson::name(archetype)) {
        // Tested before the capitals, so a name that already starts with one gets no space in
        // front. Later on each capital opens a new word, even next to another: "abCD" becomes "Ab
        // C D". Only ASCII letters are recognised.
        if (words.empty()) {
            words += static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
        } else if (c >= 'A' && c <= 'Z') {
            words += ' ';
            words += c;
        } else {
            words += c;
        }
    }
    return words;
}

// The personality drop-down: each entry the character's name in bold and its archetype in grey
// parentheses, in the list and on the closed box alike.
class AiVsAiPersonalityDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Static so that the closed box can draw its entry with the same code as the list. The bold
    // name is measured first, because the archetype starts 6 past its end.
    static void paintEntry(QPainter& painter, const QRectF& box, const QString& name, const QString& archetype,
                           const QColor& ink) {
        const QFont bold = setupFormFont(14, true);
        const QFont plain = setupFormFont(13);
        const QFontMetricsF boldMetrics(bold);
        // The name is cut at 70 percent of the box: in a box 200 wide it takes at most 140, which
        // leaves at least 54 for the archetype after the gap.
        const QString shownName = boldMetrics.elidedText(name, Qt::ElideRight, box.width() * 0.7);
        painter.setFont(bold);
        painter.setPen(ink);
        painter.drawText(box, Qt::AlignLeft | Qt::AlignVCenter, shownName);
        const double x = box.left() + boldMetrics.horizontalAdvance(shownName) + 6;
        // In a very narrow box the name and the gap may already reach past the right edge; the
        // width is then 0 rather than negative.
        const QRectF rest(x, box.top(), std::max(0.0, box.right() - x), box.height());
        painter.setFont(plain);
        painter.setPen(QColor::fromRgba(grey.shade(500)));
        painter.drawText(rest, Qt::AlignLeft | Qt::AlignVCenter,
                         QFontMetricsF(plain).elidedText(QStringLiteral("(") + archetype + QStringLiteral(")"),
                                                         Qt::ElideRight, rest.width()));
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        // The view uses one painter for all its entries, so the hint, fonts and pen set here have
        // to be undone at the end.
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        // This paint() does not call the base class, so the highlight for the chosen or hovered
        // entry has to be drawn here too.
        if (option.state & (QStyle::State_Selected | QStyle::State_MouseOver)) {
            painter->fillRect(option.rect, aiVsAiAlpha(deepPurple.shade(300), 0.25));
        }
        // The archetype's words travel with the entry under UserRole + 1. refreshPicker() stores
        // them there and the closed box reads the same role.
        paintEntry(*painter, QRectF(option.rect).adjusted(10, 0, -8, 0), index.data(Qt::DisplayRole).toString(),
                   index.data(Qt::UserRole + 1).toString(), Qt::white);
        painter->restore();
    }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        // The base class measures the display text alone, which is the name; the 40 makes some
        // room for the archetype, and 32 is the fixed row height.
        return {QStyledItemDelegate::sizeHint(option, index).width() + 40, 32};
    }
};

// A combo box whose frame comes from the style sheet while its text and arrow are painted by hand,
// so that the closed box can show two fonts in one line.
class AiVsAiPersonalityBox : public QComboBox {
public:
    explicit AiVsAiPersonalityBox(QWidget* parent) : QComboBox(parent) {
        setCursor(Qt::PointingHandCursor);
        // The wanted width comes from a fixed count of 16 characters instead of the longest entry,
        // so a long name does not widen the form.
        setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        setMinimumContentsLength(16);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setFixedHeight(40);
        auto* list = new QListView(this);
        // A view does not take ownership of its delegate; the list is made its parent so that the
        // two are deleted together.
        list->setItemDelegate(new AiVsAiPersonalityDelegate(list));
        list->setStyleSheet(
            QStringLiteral("QListView { background: #262330; border: 1px solid #5E35B1; outline: 0; }"));
        setView(list);
        setStyleSheet(QStringLiteral("QComboBox { background: #1E1B26; border: 1px solid #4A4458; border-radius: 8px;"
                                     " padding: 4px 10px; color: white; }"
                                     "QComboBox:hover { border-color: #7E57C2; }"
                                     "QComboBox::drop-down { border: none; width: 28px; }"
                                     "QComboBox::down-arrow { image: none; width: 0; height: 0; }"));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QStylePainter painter(this);
        QStyleOptionComboBox option;
        initStyleOption(&option);
        // The style draws just the frame here. The entry itself follows through paintEntry(), with
        // the archetype beside the name.
        option.currentText.clear();
        painter.drawComplexControl(QStyle::CC_ComboBox, option);
        painter.setRenderHint(QPainter::Antialiasing);
        // The 30 kept free at the right is where the arrow is painted below; the style sheet gives
        // its own arrow no size.
        const QRectF field = QRectF(rect()).adjusted(12, 0, -30, 0);
        // The box is disabled while its side is random, and the fainter ink is what shows it.
        const QColor ink = isEnabled() ? QColor(Qt::white) : QColor(255, 255, 255, 110);
        // The index is -1 when nothing is chosen, and then the field stays blank.
        if (currentIndex() >= 0) {
            AiVsAiPersonalityDelegate::paintEntry(painter, field, currentText(),
                                                  itemData(currentIndex(), Qt::UserRole + 1).toString(), ink);
        }
        MaterialIcons::paint(painter, MaterialIcons::arrowDropDown, QRectF(width() - 30, (height() - 24) / 2.0, 24, 24),
                             24, ink);
    }
};

// One choice of the spectator's vision: filled in its colour with a thicker border when chosen.
class AiVsAiVisionOption : public QAbstractButton {
public:
    AiVsAiVisionOption(const QString& label, char16_t icon, const MaterialSwatch& color, QWidget* parent)
        : QAbstractButton(parent), m_icon(icon), m_color(color) {
        setText(label);
        setAccessibleName(label);
        setCursor(Qt::PointingHandCursor);
        setFixedHeight(64);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    // The button is not checkable and does not choose itself. A click goes to the screen, whose
    // refresh sets this on all the options, so exactly the current mode is filled.
    void setChosen(bool chosen) {
        m_chosen = chosen;
        update();
    }
    bool isChosen() const { return m_chosen; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const double border = m_chosen ? 2.5 : 1.0;
        // The stroke is centred on the path, so the box shrinks by half of it: a border of 2.5
        // moves each side in by 1.25 and nothing is cut off at the widget's edge.
        const QRectF box = QRectF(rect()).adjusted(border / 2, border / 2, -border / 2, -border / 2);
        QPainterPath shape;
        shape.addRoundedRect(box, 10, 10);
        painter.fillPath(shape, m_chosen ? QColor::fromRgba(m_color.shade(700)) : QColor(0x1E, 0x1B, 0x26));
        painter.setPen(
            QPen(m_chosen ? QColor::fromRgba(m_color.shade(300)) : aiVsAiAlpha(m_color.shade(400), 0.5), border));
        painter.drawPath(shape);
        const QColor ink = m_chosen ? QColor(Qt::white) : QColor::fromRgba(m_color.shade(300));
        // The icon is 22 wide, so it starts 11 left of the middle: at 49 in a button 120 wide.
        MaterialIcons::paint(painter, m_icon, QRectF(width() / 2.0 - 11, 9, 22, 22), 22, ink);
        painter.setFont(setupFormFont(13, true));
        painter.setPen(ink);
        painter.drawText(QRectF(0, 34, width(), 22), Qt::AlignCenter, text());
    }

private:
    char16_t m_icon;
    // A reference and not a copy: the swatch passed in has to outlive the button.
    const MaterialSwatch& m_color;
    bool m_chosen = false;
};

// The groove is 4 high and the handle 16, so the handle needs a margin of -6 above and below to
// stand out evenly: 4 + 6 + 6 = 16. The handle's colour also fills the part already passed.
QString aiVsAiSliderCss(QRgb groove, QRgb handle) {
    return QStringLiteral("QSlider::groove:horizontal { height: 4px; background: %1; border-radius: 2px; }"
                          "QSlider::sub-page:horizontal { background: %2; border-radius: 2px; }"
                          "QSlider::handle:horizontal { background: %2; width: 16px; height: 16px;"
                          " margin: -6px 0; border-radius: 8px; }")
        .arg(aiVsAiCss(groove), aiVsAiCss(handle));
}

QSlider* aiVsAiSpeedSlider(QWidget* parent, QRgb color) {
    auto* slider = new QSlider(Qt::Horizontal, parent);
    setPressSetsValue(slider);
    // The stops 0.5 to 4.0 are the slider's 1 to 8.
    slider->setRange(1, AIvsAIUnifiedScreen::kSpeedDivisions + 1);
    // A page step moves one stop, or 0.5x. With Qt's default of 10, one press of a page key would
    // run across the whole range.
    slider->setPageStep(1);
    slider->setTickInterval(1);
    slider->setMinimumHeight(28);
    slider->setStyleSheet(aiVsAiSliderCss(grey.shade(800), color));
    return slider;
}

// The nearest slider stop for a speed, two stops to each 1.0x. 1.3 doubles to 2.6 and rounds to
// stop 3, which is 1.5x; 0.1 rounds to 0 and is raised to stop 1, which is 0.5x.
int aiVsAiStop(double speed) {
    return std::clamp(static_cast<int>(std::lround(speed * 2)), 1, AIvsAIUnifiedScreen::kSpeedDivisions + 1);
}

// A rounded card of the set-up column.
QFrame* aiVsAiCard(QWidget* parent, const QString& name) {
    auto* card = new QFrame(parent);
    card->setObjectName(name);
    // The rule names the card by its id, so the border and background do not spread to the labels
    // and frames placed inside it. The name therefore has to match the object name set above.
    card->setStyleSheet(
        QStringLiteral("#%1 { background: #1B1822; border: 1px solid #322D3D; border-radius: 12px; }").arg(name));
    return card;
}

} // namespace

// --- The set-up view ---

class AIvsAIUnifiedScreen::SetupView : public QWidget {
public:
    // Pointers to the parts of one side's card that refresh or the accessors need later. The
    // widgets belong to their Qt parents, so the struct may be copied and dropped freely.
    struct Picker {
        QLabel* label = nullptr;
        ToggleSwitch* random = nullptr;
        AiVsAiPersonalityBox* box = nullptr;
        QWidget* randomLine = nullptr;
        QLabel* bio = nullptr;
    };

    explicit SetupView(AIvsAIUnifiedScreen& screen) : QWidget(&screen), m_screen(screen) {
        setObjectName("AIvsAISetupView");
        QVBoxLayout* body = nullptr;
        QWidget* page = pageWithTitle(this, QStringLiteral("AI vs AI - Setup"), deepPurple.shade(900), body);
        addTitleBarBackArrow(pageTitleBar(page), &screen);
        auto* outer = new QVBoxLayout(this);
        outer->setContentsMargins(0, 0, 0, 0);
        outer->addWidget(page);

        // Everything below sits in a scrolling column, so the form stays usable in a low window.
        const SetupFormColumn form = setupFormScrollingColumn(page, 0x121016, QStringLiteral("AIvsAISetupHolder"), 14);
        body->addWidget(form.scroll);
        QWidget* columnHost = form.host;
        QVBoxLayout* column = form.column;

        column->addWidget(buildBanner(columnHost));
        m_player1 = buildPicker(columnHost, column, QStringLiteral("Player 1 (Blue)"), blue, true);
        auto* versus = setupFormText(QStringLiteral("VS"), 20, grey.shade(500), columnHost, true);
        versus->setAlignment(Qt::AlignCenter);
        column->addWidget(versus);
        m_player2 = buildPicker(columnHost, column, QStringLiteral("Player 2 (Red)"), red, false);
        column->addWidget(buildSpeed(columnHost));
        column->addWidget(buildAutoRestart(columnHost));
        column->addWidget(buildVision(columnHost));

        m_start = setupFormStartButton(QStringLiteral("START BATTLE"), deepPurple.shade(500),
                                       QStringLiteral("AIvsAIStartButton"), columnHost);
        connect(m_start, &QAbstractButton::clicked, this, [this] { m_screen.startBattle(); });
        column->addSpacing(6);
        column->addWidget(m_start);
        column->addStretch(1);
        // Last, because refresh() writes to controls made by every build function above and does
        // not test them for null.
        refresh();
    }

    // Copies the screen's choices into the controls. Without the guards, writing the slider would
    // report back: a launch speed of 1.3 sits at stop 3, and its signal would set the speed to 1.5
    // and call for another rebuild from inside this one. The blockers stop the signals and
    // m_refreshing makes the handlers return early.
    void refresh() {
        m_refreshing = true;
        refreshPicker(m_player1, m_screen.m_player1Choice, m_screen.m_player1Random);
        refreshPicker(m_player2, m_screen.m_player2Choice, m_screen.m_player2Random);
        {
            const QSignalBlocker block(m_speed);
            m_speed->setValue(aiVsAiStop(m_screen.m_speed));
        }
        // The texts show the speed itself and the slider the nearest stop, so 1.3 reads "1.3x"
        // with the handle at 1.5.
        m_speedValue->setText(speedText(m_screen.m_speed));
        m_speedLine->setText(speedText(m_screen.m_speed));
        {
            const QSignalBlocker block(m_autoSwitch);
            m_autoSwitch->setChecked(m_screen.m_autoRestart);
        }
        // The whole row takes an amber tint while automatic restart is on. The rule is tied to the
        // object name given in buildAutoRestart().
        m_autoRow->setStyleSheet(
            m_screen.m_autoRestart
                ? QStringLiteral("#AIvsAIAutoRestart { background: %1; border: 1px solid %2; border-radius: 12px; }")
                      .arg(aiVsAiCss(aiVsAiAlpha(amber.shade(700), 0.22)), aiVsAiCss(amber.shade(600)))
                : QStringLiteral("#AIvsAIAutoRestart { background: #1B1822; border: 1px solid #322D3D;"
                                 " border-radius: 12px; }"));
        m_autoIcon->setStyleSheet(QStringLiteral("color: %1; background: transparent;")
                                      .arg(aiVsAiCss(m_screen.m_autoRestart ? amber.shade(400) : grey.shade(400))));
        for (std::size_t i = 0; i < m_vision.size(); ++i) {
            // The modes serve as indices, so just the option stored under the current one is
            // marked.
            m_vision[i]->setChosen(static_cast<std::size_t>(m_screen.m_visionMode) == i);
        }
        m_start->setEnabled(m_screen.canStart());
        m_refreshing = false;
    }

    // Any side other than 1 means player 2.
    const Picker& picker(int side) const { return side == 1 ? m_player1 : m_player2; }
    QSlider* speedSlider() const { return m_speed; }
    ToggleSwitch* autoRestartSwitch() const { return m_autoSwitch; }
    QFrame* autoRestartRow() const { return m_autoRow; }
    AiVsAiVisionOption* visionOption(SpectatorVisionMode mode) const {
        return m_vision[static_cast<std::size_t>(mode)];
    }
    PanelButton* startButton() const { return m_start; }

private:
    QWidget* buildBanner(QWidget* parent) {
        auto* banner = new QFrame(parent);
        banner->setObjectName("AIvsAIBanner");
        banner->setStyleSheet(
            QStringLiteral("#AIvsAIBanner { border-radius: 14px; background: qlineargradient("
                           "x1:0, y1:0, x2:1, y2:0, stop:0 %1, stop:0.5 %2, stop:1 %3); }")
                .arg(aiVsAiCss(blue.shade(900)), aiVsAiCss(deepPurple.shade(800)), aiVsAiCss(red.shade(900))));
        auto* row = new QHBoxLayout(banner);
        row->setContentsMargins(20, 16, 20, 16);
        // Makes a new label on each call, since a widget can stand in just one place of the row.
        auto robot = [banner] {
            auto* face = new QLabel(QString::fromUtf8("\U0001F916"), banner);
            face->setFont(emojiFont(34));
            face->setStyleSheet(QStringLiteral("background: transparent;"));
            return face;
        };
        row->addWidget(robot());
        row->addStretch(1);
        auto* title = setupFormText(QStringLiteral("AI vs AI Battle"), 24, 0xFFFFFFFF, banner, true);
        row->addWidget(title);
        row->addStretch(1);
        row->addWidget(robot());
        return banner;
    }

    // Builds one side's card, adds it to the column and returns its parts. Both sides share this
    // code; "first" is captured by the handlers and decides which player's setter they call. Texts
    // and states are left for refreshPicker().
    Picker buildPicker(QWidget* parent, QVBoxLayout* column, const QString& label, const MaterialSwatch& color,
                       bool first) {
        Picker picker;
        QFrame* card = aiVsAiCard(parent, first ? QStringLiteral("AIvsAIPicker1") : QStringLiteral("AIvsAIPicker2"));
        // Replaces the plain card style with one that has the side's colour on its border and a
        // thicker left edge.
        card->setStyleSheet(
            QStringLiteral("#%1 { background: #1B1822; border: 1px solid %2; border-left: 4px solid %3;"
                           " border-radius: 12px; }")
                .arg(card->objectName(), aiVsAiCss(aiVsAiAlpha(color.shade(400), 0.35)), aiVsAiCss(color.shade(500))));
        auto* inner = new QVBoxLayout(card);
        inner->setContentsMargins(16, 12, 16, 12);
        inner->setSpacing(8);
        auto* head = new QHBoxLayout();
        picker.label = setupFormText(label, 16, color.shade(300), card, true);
        head->addWidget(picker.label);
        head->addStretch(1);
        head->addWidget(setupFormIcon(MaterialIcons::shuffle, 18, grey.shade(400), card));
        head->addWidget(setupFormText(QStringLiteral("Random"), 13, grey.shade(300), card));
        picker.random = new ToggleSwitch(card);
        picker.random->setActiveColor(QColor::fromRgba(color.shade(500)));
        picker.random->setAccessibleName(label + QStringLiteral(" Random"));
        head->addWidget(picker.random);
        inner->addLayout(head);
        picker.box = new AiVsAiPersonalityBox(card);
        picker.box->setAccessibleName(label);
        inner->addWidget(picker.box);
        picker.randomLine = new QWidget(card);
        auto* randomRow = new QHBoxLayout(picker.randomLine);
        randomRow->setContentsMargins(0, 0, 0, 0);
        randomRow->setSpacing(6);
        randomRow->addWidget(setupFormIcon(MaterialIcons::shuffle, 16, color.shade(300), picker.randomLine));
        randomRow->addWidget(
            setupFormText(QStringLiteral("Random personality each game"), 13, color.shade(200), picker.randomLine));
        randomRow->addStretch(1);
        inner->addWidget(picker.randomLine);
        picker.bio = setupFormText(QString(), 13, grey.shade(400), card);
        picker.bio->setWordWrap(true);
        inner->addWidget(picker.bio);
        column->addWidget(card);

        connect(picker.random, &QAbstractButton::toggled, this, [this, first](bool on) {
            if (m_refreshing) {
                return;
            }
            first ? m_screen.setPlayer1Random(on) : m_screen.setPlayer2Random(on);
        });
        AiVsAiPersonalityBox* box = picker.box;
        // Qt sends activated only for a user's pick, not when the index is set from code, so this
        // handler needs no m_refreshing test.
        connect(box, &QComboBox::activated, this, [this, first](int index) {
            const auto& list = m_screen.m_personalities;
            // Entry i of the box stands for entry i of the screen's list, so an index outside the
            // list is ignored before it is used.
            if (index < 0 || static_cast<std::size_t>(index) >= list.size()) {
                return;
            }
            first ? m_screen.setPlayer1Choice(list[static_cast<std::size_t>(index)])
                  : m_screen.setPlayer2Choice(list[static_cast<std::size_t>(index)]);
        });
        return picker;
    }

    // Brings one side's card up to date with the screen's choice and random flag.
    void refreshPicker(Picker& picker, const AIPersonalityPtr& choice, bool random) {
        {
            const QSignalBlocker block(picker.random);
            picker.random->setChecked(random);
        }
        const auto& list = m_screen.m_personalities;
        // Filled when the counts differ, as on the first refresh when the box is still empty. An
        // ordinary refresh leaves the entries alone, so the box is not emptied and built again
        // each time a setting changes.
        if (picker.box->count() != static_cast<int>(list.size())) {
            const QSignalBlocker block(picker.box);
            picker.box->clear();
            for (const AIPersonalityPtr& personality : list) {
                picker.box->addItem(QString::fromStdString(personality->character.name));
                picker.box->setItemData(picker.box->count() - 1,
                                        QString::fromStdString(archetypeWords(personality->character.archetype)),
                                        Qt::UserRole + 1);
            }
        }
        int index = -1;
        for (std::size_t i = 0; i < list.size(); ++i) {
            // Compares the shared pointers themselves and not the ids: the choice has to be the
            // very object in the list. One that is not there leaves the index at -1 and the box
            // blank.
            if (list[i] == choice) {
                index = static_cast<int>(i);
            }
        }
        {
            const QSignalBlocker block(picker.box);
            picker.box->setCurrentIndex(index);
        }
        // While random, the list is dimmed and takes no input; the choice stays for later.
        picker.box->setEnabled(!random);
        picker.randomLine->setVisible(random);
        // The choice is tested before it is read, as it may be null. An empty biography hides the
        // line, so it takes up no room in the card.
        picker.bio->setVisible(!random && choice && !choice->character.lore.shortBio.empty());
        picker.bio->setText(choice ? QString::fromStdString(choice->character.lore.shortBio) : QString());
    }

    QWidget* buildSpeed(QWidget* parent) {
        QFrame* card = aiVsAiCard(parent, QStringLiteral("AIvsAISpeed"));
        auto* inner = new QVBoxLayout(card);
        inner->setContentsMargins(16, 12, 16, 12);
        inner->setSpacing(6);
        auto* head = new QHBoxLayout();
        head->addWidget(setupFormIcon(MaterialIcons::speed, 20, deepPurple.shade(200), card));
        head->addWidget(setupFormText(QStringLiteral("Game Speed"), 16, 0xFFFFFFFF, card, true));
        head->addStretch(1);
        m_speedValue = setupFormText(QString(), 14, deepPurple.shade(200), card, true);
        m_speedValue->setObjectName("AIvsAISetupSpeedValue");
        head->addWidget(m_speedValue);
        inner->addLayout(head);
        auto* row = new QHBoxLayout();
        row->addWidget(setupFormText(QStringLiteral("0.5x"), 12, grey.shade(500), card));
        m_speed = aiVsAiSpeedSlider(card, deepPurple.shade(300));
        m_speed->setAccessibleName(QStringLiteral("Game Speed"));
        row->addWidget(m_speed, 1);
        row->addWidget(setupFormText(QStringLiteral("4x"), 12, grey.shade(500), card));
        inner->addLayout(row);
        m_speedLine = setupFormText(QString(), 15, 0xFFFFFFFF, card, true);
        m_speedLine->setAlignment(Qt::AlignCenter);
        inner->addWidget(m_speedLine);
        connect(m_speed, &QSlider::valueChanged, this, [this](int stop) {
            if (!m_refreshing) {
                // The slider counts in stops, so stop 3 becomes 1.5.
                m_screen.setSpeed(stop / 2.0);
            }
        });
        return card;
    }

    QWidget* buildAutoRestart(QWidget* parent) {
        m_autoRow = new QFrame(parent);
        m_autoRow->setObjectName("AIvsAIAutoRestart");
        auto* row = new QHBoxLayout(m_autoRow);
        row->setContentsMargins(16, 12, 16, 12);
        row->setSpacing(12);
        m_autoIcon = setupFormIcon(MaterialIcons::replay, 24, grey.shade(400), m_autoRow);
        row->addWidget(m_autoIcon);
        auto* texts = new QVBoxLayout();
        texts->setSpacing(2);
        texts->addWidget(setupFormText(QStringLiteral("Auto-Restart"), 16, 0xFFFFFFFF, m_autoRow, true));
        texts->addWidget(setupFormText(QStringLiteral("Automatically start a new game after 10 seconds"), 13,
                                       grey.shade(400), m_autoRow));
        row->addLayout(texts, 1);
        m_autoSwitch = new ToggleSwitch(m_autoRow);
        m_autoSwitch->setActiveColor(QColor::fromRgba(amber.shade(600)));
        m_autoSwitch->setAccessibleName(QStringLiteral("Auto-Restart"));
        row->addWidget(m_autoSwitch);
        connect(m_autoSwitch, &QAbstractButton::toggled, this, [this](bool on) {
            if (!m_refreshing) {
                m_screen.setAutoRestart(on);
            }
        });
        return m_autoRow;
    }

    QWidget* buildVision(QWidget* parent) {
        QFrame* card = aiVsAiCard(parent, QStringLiteral("AIvsAIVision"));
        auto* inner = new QVBoxLayout(card);
        inner->setContentsMargins(16, 12, 16, 14);
        inner->setSpacing(6);
        auto* head = new QHBoxLayout();
        head->addWidget(setupFormIcon(MaterialIcons::visibility, 20, deepPurple.shade(200), card));
        head->addWidget(setupFormText(QStringLiteral("Spectator Vision"), 16, 0xFFFFFFFF, card, true));
        head->addStretch(1);
        inner->addLayout(head);
        inner->addWidget(
            setupFormText(QStringLiteral("Choose what you see during the game"), 13, grey.shade(400), card));
        auto* options = new QHBoxLayout();
        options->setSpacing(10);
        // Ties each option's words, icon and colour to its mode; the row order is the order from
        // left to right.
        const struct {
            const char* label;
            char16_t icon;
            const MaterialSwatch& color;
            SpectatorVisionMode mode;
        } rows[] = {{"Show All", MaterialIcons::visibility, green, SpectatorVisionMode::showAll},
                    {"P1 Vision", MaterialIcons::person, blue, SpectatorVisionMode::player1Vision},
                    {"P2 Vision", MaterialIcons::person, red, SpectatorVisionMode::player2Vision}};
        for (const auto& row : rows) {
            auto* option = new AiVsAiVisionOption(QString::fromLatin1(row.label), row.icon, row.color, card);
            // A copy of its own for the lambda, since the click comes after the loop and its table
            // are gone.
            const SpectatorVisionMode mode = row.mode;
            connect(option, &QAbstractButton::clicked, this, [this, mode] { m_screen.setVisionMode(mode); });
            // Stored under the mode's number and not the row's, because refresh() and
            // visionOption() look options up by mode.
            m_vision[static_cast<std::size_t>(mode)] = option;
            options->addWidget(option);
        }
        inner->addSpacing(4);
        inner->addLayout(options);
        return card;
    }

    AIvsAIUnifiedScreen& m_screen;
    Picker m_player1;
    Picker m_player2;
    QSlider* m_speed = nullptr;
    QLabel* m_speedValue = nullptr;
    QLabel* m_speedLine = nullptr;
    QFrame* m_autoRow = nullptr;
    QLabel* m_autoIcon = nullptr;
    ToggleSwitch* m_autoSwitch = nullptr;
    // Indexed by mode. refresh() reads each place without a null test, so buildVision() has to
    // fill all three.
    std::array<AiVsAiVisionOption*, 3> m_vision{};
    PanelButton* m_start = nullptr;
    // True while refresh() writes to the controls; the handlers for the switches and the speed
    // slider return early then.
    bool m_refreshing = false;
};

// --- The control panel ---

class AIvsAIUnifiedScreen::ControlPanel : public QWidget {
public:
    // Keeps references to the screen and to the match's controller, so the page holding this panel
    // has to be deleted before the controller is.
    ControlPanel(AIvsAIUnifiedScreen& screen, UnifiedGameController& controller, QWidget* parent)
        : QWidget(parent), m_screen(screen), m_controller(controller) {
        setObjectName("AIvsAIControlPanel");
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(10, 10, 10, 10);
        column->setSpacing(8);
        m_status = new GameStatusPanel(this);
        column->addWidget(m_status);
        auto* divider = new QFrame(this);
        divider->setFixedHeight(1);
        divider->setStyleSheet(QStringLiteral("background: rgba(255, 255, 255, 40);"));
        column->addWidget(divider);

        m_pause = new PanelButton(this);
        m_pause->setObjectName("AIvsAIPauseButton");
        m_pause->setCursor(Qt::PointingHandCursor);
        m_pause->setFixedSize(52, 52);
        // Just asks the controller; the icon, colour and tooltip change when refresh() reads
        // isPaused.
        connect(m_pause, &QAbstractButton::clicked, this, [this] { m_controller.togglePause(); });
        column->addWidget(m_pause, 0, Qt::AlignHCenter);
        m_running = setupFormText(QString(), 13, green.shade(400), this, true);
        m_running->setObjectName("AIvsAIRunState");
        m_running->setAlignment(Qt::AlignCenter);
        column->addWidget(m_running);

        auto* speedRow = new QHBoxLayout();
        speedRow->addWidget(setupFormText(QStringLiteral("Speed"), 13, grey.shade(300), this, true));
        speedRow->addStretch(1);
        m_speedValue = setupFormText(QString(), 13, deepPurple.shade(200), this, true);
        m_speedValue->setObjectName("AIvsAIControlSpeedValue");
        speedRow->addWidget(m_speedValue);
        column->addLayout(speedRow);
        m_speed = aiVsAiSpeedSlider(this, deepPurple.shade(300));
        m_speed->setObjectName("AIvsAIControlSpeed");
        m_speed->setAccessibleName(QStringLiteral("Speed"));
        column->addWidget(m_speed);
        connect(m_speed, &QSlider::valueChanged, this, [this](int stop) {
            if (m_refreshing) {
                return;
            }
            // Changes the pace of the running match and leaves the screen's own m_speed alone, so
            // the next start goes back to the speed of the set-up form. Stop 4 is speed 2.0, which
            // sets the multiplier to 0.5.
            AnimationConfig::instance().setSpeedMultiplier(animationMultiplierForSpeed(stop / 2.0));
            m_speedValue->setText(speedText(stop / 2.0));
            // The multiplier lives outside the controller, so the controller's listeners have to
            // be told by hand.
            m_controller.notifyListeners();
        });

        m_log = new InlineActionLogWidget(this);
        m_log->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        column->addWidget(m_log, 1);
        m_vision = new SpectatorVisionToggle(this);
        column->addWidget(m_vision, 0, Qt::AlignHCenter);
        m_debug = new QCheckBox(QStringLiteral("Debug Overlay"), this);
        m_debug->setObjectName("AIvsAIDebugOverlay");
        m_debug->setStyleSheet(
            QStringLiteral("QCheckBox { color: %1; font-size: 13px; }").arg(aiVsAiCss(grey.shade(300))));
        connect(m_debug, &QCheckBox::toggled, this, [this](bool on) {
            // The controller may have no state to write the flag to; the tick is then ignored.
            if (m_refreshing || !m_controller.state) {
                return;
            }
            m_controller.state->showDebugOverlay = on;
            m_controller.notifyListeners();
        });
        column->addWidget(m_debug);

        m_newGame = new PanelButton(this);
        m_newGame->setObjectName("AIvsAINewGame");
        m_newGame->setText(QStringLiteral("New Game"));
        m_newGame->setAccessibleName(QStringLiteral("New Game"));
        m_newGame->setCursor(Qt::PointingHandCursor);
        PanelButton::Look fill;
        fill.fill = QColor::fromRgba(deepPurple.shade(500));
        fill.disabledFill = QColor::fromRgba(grey.shade(700));
        fill.icon = MaterialIcons::refresh;
        fill.iconSize = 18;
        fill.textSize = 13;
        fill.radius = 8;
        m_newGame->setLook(fill);
        m_newGame->setFixedHeight(38);
        // _newGame() releases the controller and the page this button sits on, so it is put off
        // until the click has been handled.
        connect(m_newGame, &QAbstractButton::clicked, this,
                [this] { m_screen._later([this] { m_screen._newGame(); }); });
        column->addWidget(m_newGame);
        m_back = new PanelButton(this);
        m_back->setObjectName("AIvsAIBackToMenu");
        m_back->setText(QStringLiteral("Back to Menu"));
        m_back->setAccessibleName(QStringLiteral("Back to Menu"));
        m_back->setCursor(Qt::PointingHandCursor);
        PanelButton::Look text;
        text.fill = Qt::transparent;
        text.disabledFill = Qt::transparent;
        text.text = QColor::fromRgba(deepPurple.shade(200));
        text.textSize = 13;
        text.bold = false;
        m_back->setLook(text);
        m_back->setFixedHeight(32);
        AIvsAIUnifiedScreen* host = &m_screen;
        connect(m_back, &QAbstractButton::clicked, this, [host] { NavExt::toMainMenu(host); });
        column->addWidget(m_back);
        refresh();
    }

    // Reads everything anew from the controller and AnimationConfig. No signals are blocked here:
    // setValue() and setChecked() still emit, and the handlers give up because m_refreshing is
    // set.
    void refresh() {
        m_refreshing = true;
        const GameState* game = m_controller.gameManager ? m_controller.gameManager->gameState.get() : nullptr;
        // The status part shrinks with a narrow panel: full size from 200 wide, 0.75 at 150, and
        // no smaller than 0.5, reached at 100.
        const double scale = std::clamp(width() / 200.0, 0.5, 1.0);
        m_status->setInputs(game, GameStatusMode::aiVsAi, std::nullopt, scale, false);
        // Uses the same scale as the inputs above, so that the fixed height fits what the panel
        // draws.
        m_status->setFixedHeight(GameStatusPanel::heightFor(scale, false));
        const bool paused = m_controller.isPaused;
        PanelButton::Look look;
        look.fill = QColor::fromRgba(paused ? orange.shade(700) : green.shade(700));
        look.disabledFill = QColor::fromRgba(grey.shade(700));
        look.icon = paused ? MaterialIcons::playArrow : MaterialIcons::pause;
        look.iconSize = 28;
        // Half of the button's 52, which makes it a circle.
        look.radius = 26;
        look.iconGap = 0;
        m_pause->setLook(look);
        m_pause->setToolTip(paused ? QStringLiteral("Resume") : QStringLiteral("Pause"));
        m_pause->setAccessibleName(m_pause->toolTip());
        // A decided match runs no more: it says so until the next one starts.
        const bool over = m_controller.winnerText.has_value() || (game && game->phase == GamePhase::gameOver);
        m_pause->setEnabled(!over);
        // The end of the match is tested before the pause, so a match decided while paused reads
        // GAME OVER. The colour below follows the same order.
        m_running->setText(over     ? QStringLiteral("GAME OVER")
                           : paused ? QStringLiteral("PAUSED")
                                    : QStringLiteral("RUNNING"));
        m_running->setStyleSheet(QStringLiteral("color: %1; background: transparent; letter-spacing: 1px;")
                                     .arg(aiVsAiCss(over     ? grey.shade(400)
                                                    : paused ? orange.shade(400)
                                                             : green.shade(400))));
        // Read back from AnimationConfig instead of being remembered, so a change made elsewhere
        // shows here too. A multiplier of 0.5 gives speed 2.0 and so stop 4.
        const double shownSpeed = controlSpeedForMultiplier(AnimationConfig::instance().speedMultiplier());
        m_speed->setValue(aiVsAiStop(shownSpeed));
        // Taken from the slider after it has settled on a stop, so the text and the handle agree.
        m_speedValue->setText(speedText(m_speed->value() / 2.0));
        DebugGameplayState* state = m_controller.state.get();
        m_log->setInputs(state ? &state->actionLog() : nullptr, state);
        m_vision->setInputs(state);
        m_debug->setChecked(state && state->showDebugOverlay);
        m_refreshing = false;
    }

    PanelButton* pauseButton() const { return m_pause; }
    QLabel* runState() const { return m_running; }
    QSlider* speedSlider() const { return m_speed; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), QColor(0x16, 0x14, 0x1C));
    }
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        // The scale of the status part depends on the width, so a new size needs a full refresh.
        refresh();
    }

private:
    AIvsAIUnifiedScreen& m_screen;
    UnifiedGameController& m_controller;
    GameStatusPanel* m_status = nullptr;
    PanelButton* m_pause = nullptr;
    QLabel* m_running = nullptr;
    QSlider* m_speed = nullptr;
    QLabel* m_speedValue = nullptr;
    InlineActionLogWidget* m_log = nullptr;
    SpectatorVisionToggle* m_vision = nullptr;
    QCheckBox* m_debug = nullptr;
    PanelButton* m_newGame = nullptr;
    PanelButton* m_back = nullptr;
    bool m_refreshing = false;
};

// --- The rules ---

std::optional<SpectatorVisionMode> AIvsAIUnifiedScreen::_parseVisionMode(std::string_view word) {
    // Words are compared exactly, in lower case: "p1" is known and "P1" is not. An unknown word
    // gives nothing, and the caller then keeps the mode it has.
    if (word == "show-all" || word == "showall" || word == "all") {
        return SpectatorVisionMode::showAll;
    }
    if (word == "p1" || word == "player1" || word == "player1vision") {
        return SpectatorVisionMode::player1Vision;
    }
    if (word == "p2" || word == "player2" || word == "player2vision") {
        return SpectatorVisionMode::player2Vision;
    }
    return std::nullopt;
}

bool AIvsAIUnifiedScreen::_anyAutoLaunchFlagSet() {
    // A launch speed or vision word alone does not start a match; one of these three has to be
    // set.
    return LaunchConfig::aiRandomP1() || LaunchConfig::aiRandomP2() || LaunchConfig::aiAutoRestart();
}

std::string AIvsAIUnifiedScreen::visionModeName(SpectatorVisionMode mode) {
    switch (mode) {
    case SpectatorVisionMode::showAll:
        return "showAll";
    case SpectatorVisionMode::player1Vision:
        return "player1Vision";
    case SpectatorVisionMode::player2Vision:
        return "player2Vision";
    }
    // Reached only by a value outside the three modes.
    return "showAll";
}

// The multiplier is the inverse of the speed: 2.0 gives 0.5 and 0.5 gives 2.0, so a faster match
// has the smaller number. A speed of 0 or less has no usable inverse and gets the largest
// multiplier.
double AIvsAIUnifiedScreen::animationMultiplierForSpeed(double speed) {
    return speed > 0 ? 1.0 / speed : AnimationConfig::kMaxMultiplier;
}

// The way back, rounded to a stop the slider has: a multiplier of 0.3 is a speed of about 3.33,
// which doubles to 6.67, rounds to stop 7 and gives 3.5. A multiplier of 0 or less counts as the
// highest speed.
double AIvsAIUnifiedScreen::controlSpeedForMultiplier(double multiplier) {
    const double speed = multiplier > 0 ? 1.0 / multiplier : kMaxSpeed;
    return aiVsAiStop(speed) / 2.0;
}

// One decimal is always written, so 2 reads "2.0x" and matches the stops of 0.5.
QString AIvsAIUnifiedScreen::speedText(double speed) { return QString::number(speed, 'f', 1) + QStringLiteral("x"); }

// --- Views ---

QString AIvsAIUnifiedScreen::loadingText() const {
    if (m_controller && !m_controller->statusMessage.empty()) {
        return QString::fromStdString(m_controller->statusMessage);
    }
    return QStringLiteral("Loading...");
}

QString AIvsAIUnifiedScreen::errorText() const {
    if (m_controller && m_controller->errorMessage) {
        return QString::fromStdString(*m_controller->errorMessage);
    }
    return QStringLiteral("Unknown error");
}

// The first rule that fits wins, so their order carries meaning. The form comes before the
// controller's state, so m_showSetup shows it whatever the controller holds. An error appears only
// once isLoading is cleared, so whoever sets a message has to clear that flag as well.
AIvsAIUnifiedScreen::View AIvsAIUnifiedScreen::_chooseView() const {
    if (m_isLoadingPersonalities) {
        return View::loading;
    }
    if (m_showSetup) {
        return View::setup;
    }
    // There is no controller yet while a start is loading its cards and decks; that stretch counts
    // as loading.
    if (!m_controller || m_controller->isLoading) {
        return View::loading;
    }
    if (m_controller->errorMessage) {
        return View::error;
    }
    return View::match;
}

// Called after any change of state. It swaps pages just when the chosen view differs from the one
// shown, so calling it often is cheap and does not lose the form's scroll position.
void AIvsAIUnifiedScreen::_rebuild() {
    const View view = _chooseView();
    if (view == m_view && m_content) {
        // The match page follows the controller itself; the others refresh their texts.
        if (view == View::loading) {
            // Found by the object name that _buildLoadingView() gives the label; the two have to
            // stay the same.
            if (auto* status = m_content->findChild<QLabel*>("AIvsAIStatus")) {
                status->setText(loadingText());
            }
        } else if (view == View::setup && m_setup) {
            m_setup->refresh();
        }
        return;
    }
    // The old form is about to be replaced, so the pointer is dropped first. Otherwise a later
    // rebuild could refresh a deleted form.
    m_setup = nullptr;
    m_view = view;
    QWidget* next = nullptr;
    switch (view) {
    case View::loading:
        next = _buildLoadingView();
        break;
    case View::error:
        next = _buildErrorView();
        break;
    case View::setup:
        m_setup = new SetupView(*this);
        next = m_setup;
        break;
    case View::match:
        next = _buildMatchView();
        break;
    }
    showHostPage(*this, m_content, next);
}

QWidget* AIvsAIUnifiedScreen::_buildLoadingView() {
    QVBoxLayout* body = nullptr;
    QWidget* page = pageWithTitle(this, QStringLiteral("AI vs AI"), purple.shade(900), body);
    page->setObjectName("AIvsAILoadingView");
    body->setAlignment(Qt::AlignCenter);
    body->addWidget(new ProgressSpinner(48, 4.0, QColor::fromRgba(purple.shade(300)), page), 0, Qt::AlignHCenter);
    body->addSpacing(16);
    auto* status = setupFormText(loadingText(), 15, grey.shade(300), page);
    status->setObjectName("AIvsAIStatus");
    status->setAlignment(Qt::AlignCenter);
    body->addWidget(status, 0, Qt::AlignHCenter);
    return page;
}

QWidget* AIvsAIUnifiedScreen::_buildErrorView() {
    QVBoxLayout* body = nullptr;
    QWidget* page = pageWithTitle(this, QStringLiteral("AI vs AI - Error"), red.shade(900), body);
    page->setObjectName("AIvsAIErrorView");
    body->setAlignment(Qt::AlignCenter);
    body->addWidget(setupFormIcon(MaterialIcons::error, 64, red.primary(), page), 0, Qt::AlignHCenter);
    body->addSpacing(16);
    // The text is read once, when the page is built, as _rebuild() does not refresh an error page
    // already shown. A retry goes through the loading view, so a second failure builds a new page
    // with its own text.
    auto* message = setupFormText(errorText(), 15, red.shade(300), page);
    message->setObjectName("AIvsAIError");
    message->setAlignment(Qt::AlignCenter);
    message->setWordWrap(true);
    message->setMaximumWidth(640);
    body->addWidget(message, 0, Qt::AlignHCenter);
    body->addSpacing(24);
    auto* retry = new PanelButton(page);
    retry->setObjectName("AIvsAIRetry");
    retry->setText(QStringLiteral("Retry"));
    retry->setAccessibleName(QStringLiteral("Retry"));
    retry->setCursor(Qt::PointingHandCursor);
    PanelButton::Look look;
    look.fill = QColor::fromRgba(deepPurple.shade(500));
    look.disabledFill = QColor::fromRgba(grey.shade(700));
    look.icon = MaterialIcons::refresh;
    look.iconSize = 20;
    look.textSize = 15;
    look.radius = 20;
    retry->setLook(look);
    retry->setFixedSize(140, 40);
    // The start replaces the page this button sits on, so it waits until the click has been
    // handled.
    connect(retry, &QAbstractButton::clicked, this, [this] { _later([this] { startBattle(); }); });
    body->addWidget(retry, 0, Qt::AlignHCenter);
    body->addSpacing(8);
    auto* back = new PanelButton(page);
    back->setText(QStringLiteral("Back to Menu"));
    back->setAccessibleName(QStringLiteral("Back to Menu"));
    back->setCursor(Qt::PointingHandCursor);
    PanelButton::Look text;
    text.fill = Qt::transparent;
    text.disabledFill = Qt::transparent;
    text.text = QColor::fromRgba(deepPurple.shade(200));
    text.textSize = 14;
    text.bold = false;
    back->setLook(text);
    back->setFixedSize(160, 36);
    connect(back, &QAbstractButton::clicked, this, [this] { NavExt::toMainMenu(this); });
    body->addWidget(back, 0, Qt::AlignHCenter);
    return page;
}

// _chooseView() picks this view only with a controller present, so it may be dereferenced here.
// The page itself is built elsewhere; this supplies the control panel and what its restart and
// back actions do.
QWidget* AIvsAIUnifiedScreen::_buildMatchView() {
    MatchPageChoices choices;
    choices.actionPanel = [this](UnifiedGameScreenBody& body) -> MatchActionPanel {
        // Made without a parent and handed over together with a function that refreshes it, which
        // is how the page keeps the panel current without knowing its type.
        auto* panel = new ControlPanel(*this, body.controller(), nullptr);
        return {panel, [panel] { panel->refresh(); }};
    };
    // Put off for the same reason as the panel's own button: _newGame() takes down the page the
    // request came from.
    choices.onRestart = [this] { _later([this] { _newGame(); }); };
    choices.onBack = [this] { NavExt::toMainMenu(this); };
    return buildMatchPage(*m_controller, std::move(choices), this);
}

// Runs the action from the event loop, after the handler now running has returned. The screen is
// the timer's context object, so if it is deleted first the action is dropped.
void AIvsAIUnifiedScreen::_later(std::function<void()> action) { QTimer::singleShot(0, this, std::move(action)); }

void AIvsAIUnifiedScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The page is not in a layout, so it has to be given the screen's full size by hand; there may
    // be none yet.
    if (m_content) {
        m_content->setGeometry(rect());
    }
}

} // namespace zd
