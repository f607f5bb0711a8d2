/*
 * Builds the header's labels once, with empty texts, and fills them from a draft in refresh. That
 * call takes the copy count for the badge, then validates the draft once and derives the validity
 * row, the warnings and the error box from the same two lists, so they cannot disagree. Texts are
 * set on each refresh, whereas the badge's style sheet and the validity icon and colour change
 * only when a remembered value differs. Until the first refresh the header shows no deck data.
 */
#include "screens/deck_builder/widgets/deck_panel/deck_panel_header.h"

#include "screens/deck_builder/models/deck_builder_texts.h"
#include "screens/deck_builder/models/deck_draft.h"
#include "screens/deck_builder/widgets/deck_panel/panel_look.h"
#include "widgets/kept_frame.h"
#include "widgets/material_colors.h"
#include "widgets/material_icons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace zd {

namespace {

// Opaque colours for refresh: the green pair for a draft without errors, the orange pair for one
// with errors, and yellow for the warnings beside the green text.
constexpr QRgb kHeaderValidText = 0xFF81C784;
constexpr QRgb kHeaderValidIcon = 0xFF4CAF50;
constexpr QRgb kHeaderIssueText = 0xFFFFB74D;
constexpr QRgb kHeaderIssueIcon = 0xFFFF9800;
constexpr QRgb kHeaderWarningText = 0xFFFBC02D;

// The error box: a dark red fill at 30 % with a red border.
class HeaderErrorBox : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // The drawing uses nothing but the widget and fixed colours, so the widget alone makes up
        // the key. If the lambda came to depend on another value, that value would have to go into
        // the key too, or an old frame could be replayed.
        m_kept.paint(painter, rect(), KeptFrame::Key().add(*this).value(), [&] {
            painter.setRenderHint(QPainter::Antialiasing);
            QColor fill = QColor::fromRgba(MaterialColors::red.shade(900));
            // Only the fill is translucent; the border keeps its full colour.
            fill.setAlphaF(0.3);
            painter.setBrush(fill);
            painter.setPen(QPen(QColor::fromRgba(MaterialColors::red.primary()), 1));
            // A pen 1 wide is centred on its path, so the path is moved in by half a pixel. In a
            // box 100 wide it runs from 0.5 to 99.5 and the stroke covers 0 to 1 and 99 to 100,
            // with nothing cut off at the edge.
            painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
        });
    }

private:
    KeptFrame m_kept;
};

} // namespace

DeckPanelHeader::DeckPanelHeader(QWidget* parent) : QWidget(parent) {
    using namespace MaterialColors;
    setObjectName(QStringLiteral("DeckPanelHeader"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 12, 16, 12);
    column->setSpacing(8);

    auto* title = new QHBoxLayout();
    title->addWidget(panelLabel(QStringLiteral("Your Deck"), 0xFFFFFFFF, panelFont(18, true), this));
    title->addStretch(1);
    m_badge = panelLabel(QString(), 0xFFFFFFFF, panelFont(13, true), this);
    m_badge->setObjectName(QStringLiteral("DeckCountBadge"));
    m_badge->setAlignment(Qt::AlignCenter);
    title->addWidget(m_badge);
    column->addLayout(title);

    auto* validity = new QHBoxLayout();
    validity->setSpacing(6);
    // Icon and colour here are placeholders, since m_shownValid starts at -1 and the first refresh
    // sets both.
    m_validityIcon = panelIconLabel(MaterialIcons::warning, 16, kHeaderIssueIcon, this);
    validity->addWidget(m_validityIcon);
    m_validity = panelLabel(QString(), kHeaderIssueText, panelFont(13), this);
    validity->addWidget(m_validity);
    validity->addSpacing(4);
    m_warnings = panelLabel(QString(), kHeaderWarningText, panelFont(11), this);
    validity->addWidget(m_warnings);
    validity->addStretch(1);
    column->addLayout(validity);

    m_errorBox = new HeaderErrorBox(this);
    m_errorBox->setObjectName(QStringLiteral("DeckErrorBox"));
    auto* box = new QHBoxLayout(m_errorBox);
    box->setContentsMargins(10, 8, 10, 8);
    box->setSpacing(8);
    box->addWidget(panelIconLabel(MaterialIcons::error, 16, red.shade(300), m_errorBox), 0, Qt::AlignTop);
    m_errorText = panelLabel(QString(), red.shade(200), panelFont(12), m_errorBox);
    // A long message wraps within the width left beside the icon, which is aligned to the top and
    // so stays level with the first line.
    m_errorText->setWordWrap(true);
    box->addWidget(m_errorText, 1);
    column->addWidget(m_errorBox);
}

QRgb DeckPanelHeader::getCountColor(int64_t total) { return deckCountBadgeColor(total); }

void DeckPanelHeader::refresh(const DeckDraft& deck) {
    const int64_t total = deck.totalCards();
    m_badge->setText(QString::fromStdString(deckCountBadgeText(total)));
    const QRgb badgeColor = getCountColor(total);
    // Setting a style sheet makes Qt work out the label's style again, so it is done only for a
    // new colour. m_badgeColor starts at 0, transparent black, which differs from the badge's
    // green and red, so the first refresh sets it.
    if (badgeColor != m_badgeColor) {
        m_badgeColor = badgeColor;
        const QColor c = QColor::fromRgba(badgeColor);
        m_badge->setStyleSheet(QStringLiteral("QLabel { background: rgb(%1, %2, %3); border-radius: 12px;"
                                              " padding: 4px 12px; }")
                                   .arg(c.red())
                                   .arg(c.green())
                                   .arg(c.blue()));
    }
    // One validation pass, split by severity.
    std::vector<ValidationIssue> errors;
    std::vector<ValidationIssue> warnings;
    // Each issue is moved into one of the two lists. A severity other than error counts as a
    // warning.
    for (ValidationIssue& issue : deck.validationIssues()) {
        (issue.severity == ValidationSeverity::error ? errors : warnings).push_back(std::move(issue));
    }
    // Warnings do not make a draft invalid: two warnings and no error give the green text with the
    // warnings beside it, while one error and two warnings give the orange text and the error box,
    // with the warnings hidden.
    const bool valid = errors.empty();
    // m_shownValid is -1 before the first refresh, then 0 or 1, so icon and colour are set at
    // first and afterwards only when validity flips.
    if (static_cast<int>(valid) != m_shownValid) {
        m_shownValid = static_cast<int>(valid);
        setPanelIcon(m_validityIcon, valid ? MaterialIcons::checkCircle : MaterialIcons::warning, 16,
                     valid ? kHeaderValidIcon : kHeaderIssueIcon);
        setLabelColor(m_validity, valid ? kHeaderValidText : kHeaderIssueText);
    }
    // Set outside the check above, because the number of errors can change, say from 3 to 2, while
    // the draft stays invalid.
    m_validity->setText(valid ? QStringLiteral("Deck is valid and ready to play!")
                              : QString::fromStdString(deckIssuesText(errors.size())));
    const bool showWarnings = errors.empty() && !warnings.empty();
    m_warnings->setVisible(showWarnings);
    m_warnings->setText(showWarnings ? QString::fromStdString(deckWarningsText(warnings.size())) : QString());
    m_errorBox->setVisible(!errors.empty());
    // front() may not be called on an empty list, hence the test. Later errors are shown only
    // through the count in the validity row.
    m_errorText->setText(errors.empty() ? QString() : QString::fromStdString(errors.front().message));
}

// The fill must come first or it would cover the line. The line is the lowest pixel row, y = 79 in
// a header 80 high, and its faint white blends with the grey beneath.
void DeckPanelHeader::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor::fromRgba(MaterialColors::grey.shade(900)));
    // The border line that sets the header off from the list below.
    painter.fillRect(QRect(0, height() - 1, width(), 1), QColor(255, 255, 255, 30));
}

} // namespace zd
