/*
 * Shows the options of a story beat as a column of buttons under an optional prompt, and reports
 * the one picked by its index in the full option list. Inputs pass through the flag filter to give
 * the visible indices, and each of these becomes a button holding both that index and a badge
 * number counted from 1. Clicks and number keys end in the same callback, which the panel looks up
 * at the moment of the pick. New inputs either refresh the buttons in place or replace them.
 * Height measurement and child layout repeat the same arithmetic, so they must change together.
 */
#include "screens/story/widgets/choice_panel.h"

#include "game/story/story_variables.h"
#include "widgets/box_shadow_effect.h"
#include "widgets/material_icons.h"
#include "widgets/retired_widget.h"

#include <QEnterEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QVariantAnimation>

#include <nlohmann/json.hpp>

#include <algorithm>

namespace zd {

namespace {

constexpr QRgb kChoiceAmber = 0xFFFFA000;
constexpr QRgb kChoiceLightAmber = 0xFFFFCA28;
constexpr QRgb kChoiceGlowAmber = 0xFFFFC107;
// The lengths here are pixels at scale 1; each use multiplies them by the current scale and mostly
// rounds to whole pixels.
constexpr int kChoiceButtonHeight = 56;
constexpr int kChoiceSpacing = 10;
constexpr int kChoicePromptPadding = 16;
constexpr int kChoiceHoverMs = 150;
constexpr double kChoiceCornerRadius = 12;

// Blends each channel, alpha included, in a straight line: t = 0 gives the first colour and t = 1
// the second. Halfway from black at alpha 191 to an opaque colour, the alpha is 191 + 64 * 0.5 =
// 223.
QColor choiceMix(const QColor& from, const QColor& to, double t) {
    const auto channel = [t](int a, int b) { return qRound(a + (b - a) * t); };
    return QColor(channel(from.red(), to.red()), channel(from.green(), to.green()), channel(from.blue(), to.blue()),
                  channel(from.alpha(), to.alpha()));
}

QColor choiceBlack(double opacity) { return QColor(0, 0, 0, qRound(255 * opacity)); }

} // namespace

// The badge starts at index + 1, which is right only while no earlier option is hidden; the panel
// then sets the real place with setBadgeNumber.
ChoiceButton::ChoiceButton(QString label, int index, std::function<void()> onTap, QWidget* parent)
    : QWidget(parent), m_label(std::move(label)), m_index(index), m_number(index + 1), m_onTap(std::move(onTap)) {
    setObjectName(QStringLiteral("ChoiceButton"));
    // The panel takes the keys; the buttons never hold the focus.
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    m_hoverAnimation = new QVariantAnimation(this);
    m_hoverAnimation->setDuration(kChoiceHoverMs);
    // The animation drives the whole look: each step stores the progress that applyGlow and
    // paintEvent read, so glow and colours stay in step.
    connect(m_hoverAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_hover = value.toDouble();
        applyGlow();
        update();
    });
    m_glow = new BoxShadowEffect(kChoiceCornerRadius, this);
    setGraphicsEffect(m_glow);
    applyGlow();
}

void ChoiceButton::setInputs(QString label, std::function<void()> onTap) {
    // Taken over every time because two std::function objects can't be compared; only a changed
    // label costs a repaint.
    m_onTap = std::move(onTap);
    if (label != m_label) {
        m_label = std::move(label);
        update();
    }
}

void ChoiceButton::setUiScale(double scale) {
    // The lower bound keeps sizes positive even for a zero or negative scale.
    m_scale = std::max(0.1, scale);
    applyGlow();
    update();
}

int ChoiceButton::heightAt(double scale) { return qRound(kChoiceButtonHeight * scale); }

void ChoiceButton::setHovered(bool hovered) {
    if (hovered == m_isHovered) {
        return;
    }
    m_isHovered = hovered;
    m_hoverAnimation->stop();
    // Starting from the present progress avoids a jump when the pointer turns back midway: leaving
    // at 0.4 runs from 0.4 down to 0, again over the full 150 ms.
    m_hoverAnimation->setStartValue(m_hover);
    m_hoverAnimation->setEndValue(hovered ? 1.0 : 0.0);
    m_hoverAnimation->start();
    update();
}

void ChoiceButton::applyGlow() {
    // At rest the shadow is removed altogether rather than drawn with zero opacity. While
    // hovering, its alpha grows with the progress, so halfway it is 0.3 * 0.5 = 0.15.
    if (m_hover <= 0) {
        m_glow->setShadow(std::nullopt);
        return;
    }
    QColor glow = QColor::fromRgba(kChoiceGlowAmber);
    glow.setAlphaF(0.3 * m_hover);
    m_glow->setShadow(BoxShadow{glow, QPointF(0, 0), 8 * m_scale, 2 * m_scale});
}

void ChoiceButton::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    setHovered(true);
}

void ChoiceButton::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    setHovered(false);
}

void ChoiceButton::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        // Remembers that the press began here, so a release without its own press on this button
        // picks nothing. Other mouse buttons go to the base class.
        m_pressed = true;
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void ChoiceButton::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !m_pressed) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    // Cleared before the callback runs, since the button may not outlive it. The release counts
    // only inside the button: dragging off before letting go cancels the pick.
    m_pressed = false;
    event->accept();
    if (rect().contains(event->position().toPoint()) && m_onTap) {
        // A copy: the host may take the panel, and this button with it, down from inside the call.
        const std::function<void()> onTap = m_onTap;
        onTap();
    }
}

void ChoiceButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double t = m_hover;
    // Drawn one pixel in, because the 2 px pen is centred on the outline and its outer half would
    // otherwise be clipped at the widget's edge.
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    const double radius = kChoiceCornerRadius * m_scale;

    painter.setPen(QPen(choiceMix(QColor::fromRgba(kChoiceAmber), QColor::fromRgba(kChoiceLightAmber), t), 2));
    painter.setBrush(choiceMix(choiceBlack(0.75), QColor::fromRgba(kChoiceAmber), t));
    painter.drawRoundedRect(box, radius, radius);

    // The badge with the option's number.
    const double badge = 32 * m_scale;
    const double padding = 12 * m_scale;
    const QRectF badgeRect(box.left() + padding, box.center().y() - badge / 2, badge, badge);
    painter.setPen(Qt::NoPen);
    painter.setBrush(choiceMix(QColor::fromRgba(kChoiceAmber), choiceBlack(0.3), t));
    painter.drawEllipse(badgeRect);
    QFont number = font();
    number.setPixelSize(std::max(1, qRound(16 * m_scale)));
    number.setBold(true);
    painter.setFont(number);
    painter.setPen(choiceMix(QColor(Qt::black), QColor(Qt::white), t));
    painter.drawText(badgeRect, Qt::AlignCenter, QString::number(badgeNumber()));

    // The chevron at the end, then the label between the two.
    const double chevron = 28 * m_scale;
    const QRectF chevronRect(box.right() - padding - chevron, box.center().y() - chevron / 2, chevron, chevron);
    MaterialIcons::paint(painter, MaterialIcons::chevronRight, chevronRect, chevron,
                         choiceMix(QColor::fromRgba(kChoiceLightAmber), QColor(Qt::white), t));

    QFont text = font();
    text.setPixelSize(std::max(1, qRound(17 * m_scale)));
    // The weight follows the hover flag and switches at once, unlike the colours, which fade. It
    // is set before the label is measured, so the text is shortened for the weight it is drawn in.
    text.setBold(m_isHovered);
    painter.setFont(text);
    painter.setPen(Qt::white);
    // The label gets what badge and chevron leave, with padding on both sides. At scale 1 and 400
    // px width the badge ends at 45 and the chevron starts at 359, so the label runs from 57 to
    // 347, 290 px. A very narrow button makes this negative, hence the bound at 0 below.
    const QRectF labelRect(badgeRect.right() + padding, box.top(),
                           chevronRect.left() - padding - badgeRect.right() - padding, box.height());
    const QString shown =
        QFontMetrics(text).elidedText(m_label, Qt::ElideRight, static_cast<int>(std::max(0.0, labelRect.width())));
    painter.drawText(labelRect, Qt::AlignLeft | Qt::AlignVCenter, shown);
}

ChoicePanel::ChoicePanel(StoryBeatPtr beat, StoryChoiceList choices, std::function<void(int)> onSelected,
                         InsertionOrderedSet flags, JsonValue variables, QWidget* parent)
    : QWidget(parent), m_beat(std::move(beat)), m_choices(std::move(choices)), m_onSelected(std::move(onSelected)),
      m_flags(std::move(flags)), m_variables(std::move(variables)) {
    setObjectName(QStringLiteral("ChoicePanel"));
    setFocusPolicy(Qt::StrongFocus);
    m_prompt = new QLabel(this);
    m_prompt->setObjectName(QStringLiteral("choicePrompt"));
    // Plain text, so that characters that look like markup in a story text are shown as they are
    // written.
    m_prompt->setTextFormat(Qt::PlainText);
    m_prompt->setWordWrap(true);
    m_prompt->setAlignment(Qt::AlignCenter);
    QPalette palette = m_prompt->palette();
    palette.setColor(QPalette::WindowText, Qt::white);
    m_prompt->setPalette(palette);
    rebuild();
}

void ChoicePanel::setInputs(StoryBeatPtr beat, StoryChoiceList choices, std::function<void(int)> onSelected,
                            InsertionOrderedSet flags, JsonValue variables) {
    const bool sameBeat = beat.get() == m_beat.get();
    // Worked out before the members are overwritten, as it needs the old options and flags. The
    // buttons can stay only if the beat is the same object and the same indices are visible; a
    // flag that hides or reveals an option forces a rebuild.
    std::vector<int> shownBefore = visibleChoiceIndices(m_choices, m_flags);
    m_beat = std::move(beat);
    m_choices = std::move(choices);
    m_onSelected = std::move(onSelected);
    m_flags = std::move(flags);
    m_variables = std::move(variables);
    if (sameBeat && shownBefore == visibleChoiceIndices(m_choices, m_flags)) {
        // Keep the buttons, and with them what the pointer is over; the texts may have changed.
        m_prompt->setText(promptText());
        for (ChoiceButton* button : m_buttons) {
            const StoryChoicePtr& choice = m_choices[static_cast<std::size_t>(button->index())];
            button->setInputs(substituted(choice->text), tapFor(button->index()));
        }
        layoutChildren();
        return;
    }
    rebuild();
}

void ChoicePanel::setUiScale(double scale) {
    // Bounded before the comparison, so that repeated values below 0.1 count as unchanged.
    scale = std::max(0.1, scale);
    if (scale == m_scale) {
        return;
    }
    m_scale = scale;
    QFont prompt = font();
    prompt.setPixelSize(std::max(1, qRound(18 * m_scale)));
    m_prompt->setFont(prompt);
    for (ChoiceButton* button : m_buttons) {
        button->setUiScale(m_scale);
    }
    layoutChildren();
    update();
}

bool ChoicePanel::isChoiceVisible(const StoryChoice& choice, const InsertionOrderedSet& flags) {
    if (!choice.condition) {
        return true;
    }
    const std::string& condition = *choice.condition;
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // "flag:met" looks up "met", and "!flag:met" shows the option while "met" is absent.
    if (condition.rfind("flag:", 0) == 0) {
        return flags.contains(condition.substr(5));
    }
    if (condition.rfind("!flag:", 0) == 0) {
        return !flags.contains(condition.substr(6));
    }
    return true;
}

std::vector<int> ChoicePanel::visibleChoiceIndices(const StoryChoiceList& choices, const InsertionOrderedSet& flags) {
    std::vector<int> shown;
    for (std::size_t i = 0; i < choices.size(); ++i) {
        // Null entries are skipped but still counted, so the indices stay positions in the full
        // list. With the second of three options hidden the result is 0 and 2.
        if (choices[i] != nullptr && isChoiceVisible(*choices[i], flags)) {
            shown.push_back(static_cast<int>(i));
        }
    }
    // An empty list, or a first entry that is null, still gives an empty result.
    if (shown.empty() && !choices.empty() && choices.front() != nullptr) {
        shown.push_back(0);
    }
    return shown;
}

QString ChoicePanel::substituted(const std::string& text) const {
    return QString::fromStdString(substituteVars(text, m_variables.get()));
}

QString ChoicePanel::promptText() const {
    return m_beat != nullptr && m_beat->text && !m_beat->text->empty() ? substituted(*m_beat->text) : QString();
}

// The returned function reads the callback when it is called, not when it is made, so a callback
// replaced later is the one used. It holds the panel's raw pointer and must not be called after
// the panel is gone.
std::function<void()> ChoicePanel::tapFor(int index) {
    return [this, index] {
        if (m_onSelected) {
            // A copy: the host may replace this panel from inside the call.
            const std::function<void(int)> onSelected = m_onSelected;
            onSelected(index);
        }
    };
}

void ChoicePanel::rebuild() {
    for (ChoiceButton* button : m_buttons) {
        // The press that picked an option may still be on its way through this button.
        retireWidget(button);
    }
    m_buttons.clear();
    m_prompt->setText(promptText());
    m_prompt->setVisible(!m_prompt->text().isEmpty());
    QFont prompt = font();
    prompt.setPixelSize(std::max(1, qRound(18 * m_scale)));
    m_prompt->setFont(prompt);
    for (int index : visibleChoiceIndices(m_choices, m_flags)) {
        const StoryChoicePtr& choice = m_choices[static_cast<std::size_t>(index)];
        auto* button = new ChoiceButton(substituted(choice->text), index, tapFor(index), this);
        // The place among the shown buttons, not the index: with options 0 and 2 visible the
        // badges read 1 and 2, and picking badge 2 reports index 2.
        button->setBadgeNumber(static_cast<int>(m_buttons.size()) + 1);
        button->setUiScale(m_scale);
        // A child added to a parent already on screen stays hidden until it is shown explicitly.
        button->show();
        m_buttons.push_back(button);
    }
    layoutChildren();
}

void ChoiceButton::setBadgeNumber(int number) {
    if (number != m_number) {
        m_number = number;
        update();
    }
}

void ChoicePanel::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    if (key >= Qt::Key_1 && key <= Qt::Key_9) {
        const std::size_t shown = static_cast<std::size_t>(key - Qt::Key_1);
        // Keys 1 to 9 count along the visible buttons, so a tenth option can be reached only with
        // the pointer. A number without a button goes on to the base class.
        if (shown < m_buttons.size()) {
            // Accepted before the pick, because the callback may replace the buttons or the panel;
            // nothing of either is touched afterwards.
            event->accept();
            tapFor(m_buttons[shown]->index())();
            return;
        }
    }
    QWidget::keyPressEvent(event);
}

void ChoicePanel::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The number keys reach the panel once it is on screen.
    QTimer::singleShot(0, this, [this] {
        if (isVisible() && !hasFocus()) {
            setFocus(Qt::OtherFocusReason);
        }
    });
}

// Counts the buttons that exist now, so the inputs must be set before measuring. Three buttons
// without a prompt at scale 1 need 2 * 14 + 3 * 56 + 2 * 10 = 216 px.
int ChoicePanel::heightFor(int width, double scale) const {
    const int room = qRound(kGlowRoom * scale);
    const int spacing = qRound(kChoiceSpacing * scale);
    int height = 2 * room;
    if (!promptText().isEmpty()) {
        const int padding = qRound(kChoicePromptPadding * scale);
        QFont prompt = font();
        prompt.setPixelSize(std::max(1, qRound(18 * scale)));
        const int textWidth = std::max(1, width - 2 * room - 2 * padding);
        // The rectangle is far taller than a prompt needs, so only the width limits the wrapping
        // and the result's height is that of the wrapped text.
        const QRect text = QFontMetrics(prompt).boundingRect(QRect(0, 0, textWidth, 100000),
                                                             Qt::AlignCenter | Qt::TextWordWrap, promptText());
        height += text.height() + 2 * padding + spacing;
    }
    const int count = static_cast<int>(m_buttons.size());
    height += count * ChoiceButton::heightAt(scale) + std::max(0, count - 1) * spacing;
    return height;
}

QRect ChoicePanel::placementIn(QSize area, double scale) const {
    // The glow room inside the panel already provides part of the 16 px distance to the edge. At
    // scale 1 the margin is 16 - 14 = 2, so in an 800 by 600 area a 216 px panel stands at (2,
    // 382), 796 wide, with its buttons 16 px from the sides.
    const int margin = std::max(0, qRound(16 * scale) - qRound(kGlowRoom * scale));
    const int width = std::max(0, area.width() - 2 * margin);
    const int height = heightFor(width, scale);
    return QRect(margin, area.height() - margin - height, width, height);
}

void ChoicePanel::layoutChildren() {
    const int room = qRound(kGlowRoom * m_scale);
    const int spacing = qRound(kChoiceSpacing * m_scale);
    const int inner = std::max(0, width() - 2 * room);
    int y = room;
    // The label doesn't count as visible while the panel itself is hidden, so the text is asked as
    // well; otherwise a layout before the first show would leave no room for the prompt.
    if (m_prompt->isVisible() || !promptText().isEmpty()) {
        const int padding = qRound(kChoicePromptPadding * m_scale);
        const QRect text = QFontMetrics(m_prompt->font())
                               .boundingRect(QRect(0, 0, std::max(1, inner - 2 * padding), 100000),
                                             Qt::AlignCenter | Qt::TextWordWrap, m_prompt->text());
        m_prompt->setGeometry(room + padding, y + padding, std::max(0, inner - 2 * padding), text.height());
        y += text.height() + 2 * padding + spacing;
    }
    for (ChoiceButton* button : m_buttons) {
        button->setGeometry(room, y, inner, ChoiceButton::heightAt(m_scale));
        y += ChoiceButton::heightAt(m_scale) + spacing;
    }
    update();
}

void ChoicePanel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutChildren();
}

void ChoicePanel::paintEvent(QPaintEvent*) {
    if (promptText().isEmpty()) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const int padding = qRound(kChoicePromptPadding * m_scale);
    // The box is the label's geometry grown by the padding that layoutChildren left around it,
    // less one pixel for the pen's outer half. The panel paints before its children, so the text
    // lies on top.
    const QRectF box = QRectF(m_prompt->geometry()).adjusted(-padding + 1, -padding + 1, padding - 1, padding - 1);
    painter.setPen(QPen(QColor::fromRgba(kChoiceAmber), 2));
    painter.setBrush(choiceBlack(0.85));
    const double radius = kChoiceCornerRadius * m_scale;
    painter.drawRoundedRect(box, radius, radius);
}

} // namespace zd
