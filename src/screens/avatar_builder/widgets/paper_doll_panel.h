#pragma once

// The avatar builder's middle column: the body choice ("Body: " Male / Female), the doll drawn
// whole in a rounded frame, and the display-mode choice ("Portrait Mode: " Full Body / Portrait /
// Custom). The doll is one renderer for the panel's life: a refresh hands it the working loadout,
// and it loads again only when that is a new loadout.

#include <QPushButton>
#include <QWidget>

#include <vector>

namespace zd {

class AvatarBuilderController;
class AvatarRenderer;

// The rounded frame that holds the doll, clipped to its shape.
class PaperDollFrame : public QWidget {
public:
    static constexpr int kRadius = 12;

    explicit PaperDollFrame(QWidget* parent = nullptr);
    void setDoll(QWidget* doll);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* m_doll = nullptr;
};

class PaperDollPanel : public QWidget {
    Q_OBJECT
public:
    explicit PaperDollPanel(AvatarBuilderController* controller, QWidget* parent = nullptr);

    void refresh();
    AvatarRenderer* renderer() const { return m_renderer; }
    PaperDollFrame* frame() const { return m_frame; }
    // "Male", "Female", "Full Body", "Portrait" or "Custom".
    QPushButton* chip(const QString& label) const;

private:
    AvatarBuilderController* m_controller;
    PaperDollFrame* m_frame = nullptr;
    AvatarRenderer* m_renderer = nullptr;
    std::vector<QPushButton*> m_bodyChips;
    std::vector<QPushButton*> m_modeChips;
};

} // namespace zd
