#include "widgets/bottom_sheet.h"

#include "navigation/navigator.h"
#include "widgets/animation_clock.h"

#include <QLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace zd {

namespace {

// The sheet's face: its colour with the two upper corners rounded. It takes every press on it,
// so that only a press on the barrier beside it dismisses the sheet.
class BottomSheetPanel : public QWidget {
public:
    BottomSheetPanel(QColor background, QWidget* parent) : QWidget(parent), m_background(background) {
        setObjectName("BottomSheetPanel");
        setAttribute(Qt::WA_StyledBackground, false);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const double radius = BottomSheet::kCornerRadius;
        const QRectF face = rect();
        QPainterPath path;
        path.moveTo(face.left(), face.bottom() + 1);
        path.lineTo(face.left(), face.top() + radius);
        path.arcTo(QRectF(face.left(), face.top(), 2 * radius, 2 * radius), 180, -90);
        path.lineTo(face.right() + 1 - radius, face.top());
        path.arcTo(QRectF(face.right() + 1 - 2 * radius, face.top(), 2 * radius, 2 * radius), 90, -90);
        path.lineTo(face.right() + 1, face.bottom() + 1);
        path.closeSubpath();
        painter.fillPath(path, m_background);
    }
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }

private:
    QColor m_background;
};

double bottomSheetEaseOut(double t) { return 1.0 - std::pow(1.0 - std::clamp(t, 0.0, 1.0), 3.0); }

} // namespace

BottomSheet::BottomSheet(QWidget* content, QColor background, QWidget* parent)
    : QWidget(parent), m_panel(new BottomSheetPanel(background, this)), m_content(content),
      m_rise(std::make_unique<AnimationClock>(std::chrono::milliseconds(kRiseMs))) {
    setObjectName("BottomSheet");
    setAttribute(Qt::WA_NoSystemBackground);
    auto* layout = new QVBoxLayout(m_panel);
    // Below the rounded corners, clear of them at the sides.
    layout->setContentsMargins(0, kCornerRadius / 2, 0, 0);
    auto* scroll = new QScrollArea(m_panel);
    scroll->setObjectName("BottomSheetScroll");
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet("QScrollArea { background: transparent; }");
    scroll->viewport()->setAutoFillBackground(false);
    if (content != nullptr) {
        scroll->setWidget(content);
        // The scroll area paints what it holds with the window's colour; the panel's face shows.
        content->setAutoFillBackground(false);
        // Laid out now, deepest first, so that the first measure of the content is its real one;
        // a later change of what it holds moves the panel (eventFilter).
        const QList<QWidget*> inside = content->findChildren<QWidget*>();
        for (auto it = inside.rbegin(); it != inside.rend(); ++it) {
            if (QLayout* laid = (*it)->layout()) {
                laid->activate();
            }
        }
        if (QLayout* laid = content->layout()) {
            laid->activate();
        }
        content->installEventFilter(this);
    }
    layout->addWidget(scroll);
    connect(m_rise.get(), &AnimationClock::changed, this, [this] { placePanel(); });
    m_rise->forward();
}

BottomSheet::~BottomSheet() = default;

QCoro::Task<std::any> BottomSheet::show(QWidget* context, QWidget* content, QColor background) {
    Navigator* navigator = context != nullptr ? Navigator::of(context) : nullptr;
    if (navigator == nullptr) {
        delete content;
        co_return std::any{};
    }
    auto* sheet = new BottomSheet(content, background);
    QCoro::Task<std::any> shown = navigator->showDialog(sheet, true);
    co_return co_await std::move(shown);
}

bool BottomSheet::close(QWidget* widget, std::any result) {
    for (QWidget* at = widget; at != nullptr; at = at->parentWidget()) {
        if (auto* sheet = qobject_cast<BottomSheet*>(at)) {
            Navigator* navigator = Navigator::of(sheet);
            return navigator != nullptr && navigator->closeDialog(sheet, std::move(result));
        }
    }
    return false;
}

QRect BottomSheet::restingGeometry() const {
    const int panelWidth = std::min(width(), kMaxWidth);
    int wanted = kCornerRadius / 2;
    if (m_content) {
        m_content->ensurePolished();
        const int forWidth = m_content->heightForWidth(panelWidth);
        wanted += std::max({forWidth > 0 ? forWidth : m_content->sizeHint().height(),
                            m_content->minimumSizeHint().height(), m_content->minimumHeight()});
    }
    const int panelHeight =
        std::min(wanted, static_cast<int>(std::floor(static_cast<double>(height()) * kMaxHeightShare)));
    return {(width() - panelWidth) / 2, height() - panelHeight, panelWidth, panelHeight};
}

void BottomSheet::finishRise() {
    if (m_rise) {
        m_rise->stop();
        m_rise.reset();
    }
    placePanel();
}

QSize BottomSheet::sizeHint() const { return {1 << 20, 1 << 20}; }
QSize BottomSheet::minimumSizeHint() const { return {0, 0}; }

void BottomSheet::resizeEvent(QResizeEvent*) { placePanel(); }

bool BottomSheet::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_content && event->type() == QEvent::LayoutRequest) {
        placePanel();
    }
    return QWidget::eventFilter(watched, event);
}

void BottomSheet::mousePressEvent(QMouseEvent* event) {
    if (m_panel->geometry().contains(event->position().toPoint())) {
        return;
    }
    if (Navigator* navigator = Navigator::of(this)) {
        navigator->closeDialog(this);
    }
}

void BottomSheet::placePanel() {
    QRect resting = restingGeometry();
    const double risen = m_rise ? bottomSheetEaseOut(m_rise->value()) : 1.0;
    resting.moveTop(height() - static_cast<int>(std::lround(resting.height() * risen)));
    m_panel->setGeometry(resting);
}

} // namespace zd
