#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

namespace zd {

class DebugGameplayState;
class PanelButton;

// What replaces the action panel while the player chooses the units to sacrifice for a tribute
// summon: the card, the count chosen against the count required, the chosen units in the order
// chosen, and Cancel and Summon. Units are chosen on the board; Summon is enabled only once
// enough are chosen. It keeps nothing: the panel hands it the selection state on every rebuild.
class TributeSelectionPanel : public QWidget {
    Q_OBJECT
public:
    explicit TributeSelectionPanel(QWidget* parent = nullptr);

    void setInputs(const DebugGameplayState* gameplayState, std::function<void()> onSummon,
                   std::function<void()> onCancel);
    // The scale factors of the space the action panel gives it.
    void setScale(double sx, double sy);

    bool hasCard() const;
    int selectedCount() const;
    int requiredCount() const;
    bool isReady() const;
    // "1 / 2".
    QString counterText() const;
    QString cardName() const;
    // The cost's text under the instruction, or empty without a cost.
    QString costText() const;
    // The chosen units' names, in the order chosen.
    QStringList selectedNames() const;
    PanelButton* summonButton() const { return m_summon; }
    PanelButton* cancelButton() const { return m_cancel; }

    // How tall the panel's content is at a width.
    int contentHeight(int width) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Layout;
    Layout layoutFor(double width) const;
    void placeButtons();

    const DebugGameplayState* m_state = nullptr;
    std::function<void()> m_onSummon;
    std::function<void()> m_onCancel;
    double m_sx = 1.0;
    double m_sy = 1.0;
    PanelButton* m_cancel;
    PanelButton* m_summon;
};

} // namespace zd
