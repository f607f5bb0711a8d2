#pragma once

#include <QRgb>
#include <QWidget>

#include <cstdint>

class QLabel;

namespace zd {

class DeckDraft;

// The fixed top of the deck panel: "Your Deck" with the count badge (total + " / 60-100", green
// in range, red otherwise), the validity row (valid, or the errors to fix, with the warnings only
// while there is no error) and, while there are errors, a red box with the first one's message.
// Everything is worked out afresh from the draft on each refresh.
class DeckPanelHeader : public QWidget {
    Q_OBJECT
public:
    explicit DeckPanelHeader(QWidget* parent = nullptr);

    void refresh(const DeckDraft& deck);

    static QRgb getCountColor(int64_t total);

    QLabel* badge() const { return m_badge; }
    QLabel* validityText() const { return m_validity; }
    QLabel* validityIcon() const { return m_validityIcon; }
    QLabel* warningText() const { return m_warnings; }
    QWidget* errorBox() const { return m_errorBox; }
    QLabel* errorText() const { return m_errorText; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* m_badge = nullptr;
    QLabel* m_validityIcon = nullptr;
    QLabel* m_validity = nullptr;
    QLabel* m_warnings = nullptr;
    QWidget* m_errorBox = nullptr;
    QLabel* m_errorText = nullptr;
    int m_shownValid = -1;
    QRgb m_badgeColor = 0;
};

} // namespace zd
