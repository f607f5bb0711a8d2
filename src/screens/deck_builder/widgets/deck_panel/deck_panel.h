#pragma once

#include <QPointer>
#include <QWidget>

class QScrollArea;

namespace zd {

class CastleSelection;
class DeckBuilderController;
class DeckList;
class DeckPanelHeader;
class DeckStats;
class HeroSelection;
class ProgressSpinner;
class RelicSelection;

// The deck side of the deck builder: a busy spinner while the controller has no draft, else the
// header fixed at the top over one scrolling column of the champion, castle and relic sections,
// the statistics and the deck list. It follows the controller's changes and refreshes its parts
// in place; nothing of the deck is kept here.
class DeckPanel : public QWidget {
    Q_OBJECT
public:
    explicit DeckPanel(DeckBuilderController* controller, QWidget* parent = nullptr);

    // Shows the controller's draft as it is now.
    void refresh();

    ProgressSpinner* spinner() const { return m_spinner; }
    DeckPanelHeader* header() const { return m_header; }
    QScrollArea* scrollArea() const { return m_scroll; }
    HeroSelection* heroSelection() const { return m_heroes; }
    CastleSelection* castleSelection() const { return m_castles; }
    RelicSelection* relicSelection() const { return m_relic; }
    DeckStats* deckStats() const { return m_stats; }
    DeckList* deckList() const { return m_list; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPointer<DeckBuilderController> m_controller;
    ProgressSpinner* m_spinner = nullptr;
    QWidget* m_content = nullptr;
    DeckPanelHeader* m_header = nullptr;
    QScrollArea* m_scroll = nullptr;
    HeroSelection* m_heroes = nullptr;
    CastleSelection* m_castles = nullptr;
    RelicSelection* m_relic = nullptr;
    DeckStats* m_stats = nullptr;
    DeckList* m_list = nullptr;
};

} // namespace zd
