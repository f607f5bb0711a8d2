#pragma once

#include "game/story/insertion_ordered.h"
#include "game/story/story_beat.h"
#include "models/json_value.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

class QLabel;
class QVariantAnimation;

namespace zd {

class BoxShadowEffect;

// One option of a choice panel: its number on a round badge, its label and a chevron. The look
// follows the pointer, turning amber and glowing while it is over the button, over 150 ms.
class ChoiceButton : public QWidget {
    Q_OBJECT
public:
    ChoiceButton(QString label, int index, std::function<void()> onTap, QWidget* parent = nullptr);

    void setInputs(QString label, std::function<void()> onTap);
    void setUiScale(double scale);
    static int heightAt(double scale);

    const QString& label() const { return m_label; }
    int index() const { return m_index; }
    // The number on the badge: the option's place among the options shown, from 1; the key of
    // that number picks it.
    int badgeNumber() const { return m_number; }
    void setBadgeNumber(int number);
    bool isHovered() const { return m_isHovered; }
    // How far the look has moved towards the hovered one (0..1).
    double hoverProgress() const { return m_hover; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void setHovered(bool hovered);
    void applyGlow();

    QString m_label;
    int m_index;
    int m_number;
    std::function<void()> m_onTap;
    bool m_isHovered = false;
    bool m_pressed = false;
    double m_hover = 0;
    double m_scale = 1.0;
    QVariantAnimation* m_hoverAnimation = nullptr;
    BoxShadowEffect* m_glow = nullptr;
};

// A choice beat: its prompt and one button per option whose flag condition holds. It reports the
// index of the picked option in the beat's full list of options (hidden ones counted) and applies
// nothing itself. Options are picked with the pointer, or with the number keys 1 to 9 by the
// numbers shown on their badges. It knows nothing of who drives it.
class ChoicePanel : public QWidget {
    Q_OBJECT
public:
    // Room around the buttons for the hovered one's glow.
    static constexpr int kGlowRoom = 14;

    ChoicePanel(StoryBeatPtr beat, StoryChoiceList choices, std::function<void(int)> onSelected,
                InsertionOrderedSet flags, JsonValue variables, QWidget* parent = nullptr);

    // The host's rebuild: the same beat object keeps the buttons (and their hover state) and
    // takes the new callback, flags and variables; another beat builds them anew.
    void setInputs(StoryBeatPtr beat, StoryChoiceList choices, std::function<void(int)> onSelected,
                   InsertionOrderedSet flags, JsonValue variables);
    void setUiScale(double scale);
    // Where the panel stands in an area of that size at that scale: the full width less the
    // margins, at the bottom, as tall as its content.
    QRect placementIn(QSize area, double scale) const;
    // Its height at that width and scale: the prompt wraps at the width.
    int heightFor(int width, double scale) const;

    // Whether an option is offered: no condition, a "flag:" whose flag is set, a "!flag:" whose
    // flag is not; any other condition is not the panel's to test and the option shows.
    static bool isChoiceVisible(const StoryChoice& choice, const InsertionOrderedSet& flags);
    // The indices of the options offered, in order. When the conditions hide every option the
    // first one is offered alone, the one the story takes when it runs ahead, so the story never
    // stops on an empty panel.
    static std::vector<int> visibleChoiceIndices(const StoryChoiceList& choices, const InsertionOrderedSet& flags);

    const StoryBeatPtr& beat() const { return m_beat; }
    const std::vector<ChoiceButton*>& buttons() const { return m_buttons; }
    // The shown prompt, empty when the beat has no text.
    QString promptText() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void rebuild();
    void layoutChildren();
    QString substituted(const std::string& text) const;
    std::function<void()> tapFor(int index);

    StoryBeatPtr m_beat;
    StoryChoiceList m_choices;
    std::function<void(int)> m_onSelected;
    InsertionOrderedSet m_flags;
    JsonValue m_variables;
    double m_scale = 1.0;
    QLabel* m_prompt = nullptr;
    std::vector<ChoiceButton*> m_buttons;
};

} // namespace zd
