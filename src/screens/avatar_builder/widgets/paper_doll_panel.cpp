/*
 * Builds the avatar builder's middle column and keeps it in step with the controller. The chips
 * and the doll are made once, in the constructor; a click on a chip just passes its value to the
 * controller. refresh() then reads the loadout back, marks the chosen chips and hands the renderer
 * its inputs again. The constructor calls it once, and later calls have to come from outside the
 * panel. The frame clips the doll to its own rounded shape and draws the border around it.
 */
#include "screens/avatar_builder/widgets/paper_doll_panel.h"

#include "screens/avatar_builder/avatar_builder_controller.h"
#include "screens/avatar_builder/widgets/avatar/avatar_renderer.h"
#include "screens/avatar_builder/widgets/avatar_builder_look.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QVBoxLayout>

#include <utility>

namespace zd {

using namespace AvatarBuilderLook;

namespace {

// refresh() pairs m_bodyChips[i] with row i here, so the chips have to be made in this order, one
// for each row. The same holds for kDollModes and m_modeChips.
const std::pair<const char*, AvatarBodyType> kDollBodies[] = {{"Male", AvatarBodyType::male},
                                                              {"Female", AvatarBodyType::female}};
const std::pair<const char*, AvatarDisplayMode> kDollModes[] = {{"Full Body", AvatarDisplayMode::fullBody},
                                                                {"Portrait", AvatarDisplayMode::portrait},
                                                                {"Custom", AvatarDisplayMode::customCrop}};

QLabel* dollRowLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setStyleSheet(QStringLiteral("color: rgba(255, 255, 255, 200); font-size: 14px; font-weight: 600;"));
    return label;
}

// The rounded shape inside the frame's 1-px border, as a region for the doll's clip.
QRegion dollClipRegion(QSize size, int radius) {
    QPainterPath shape;
    shape.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(size)), radius, radius);
    // QRegion takes whole-pixel points, so the curve is flattened to a polygon and rounded.
    return QRegion(shape.toFillPolygon().toPolygon());
}

} // namespace

PaperDollFrame::PaperDollFrame(QWidget* parent) : QWidget(parent) { setObjectName(QStringLiteral("PaperDollFrame")); }

// The doll becomes a child of the frame and is deleted with it. It must not be null, as it is used
// at once.
void PaperDollFrame::setDoll(QWidget* doll) {
    m_doll = doll;
    m_doll->setParent(this);
    // Lays the doll out now, since no resize may follow. The handler does not read its event, so
    // null will do.
    resizeEvent(nullptr);
}

void PaperDollFrame::resizeEvent(QResizeEvent*) {
    // The frame may be resized before it has been given a doll.
    if (m_doll == nullptr) {
        return;
    }
    // A frame of 302 x 402 gives the doll 300 x 400 at (1, 1). Its mask has radius 11, one less
    // than the frame's 12, so both curves share a centre.
    const QRect inside = rect().adjusted(1, 1, -1, -1);
    m_doll->setGeometry(inside);
    m_doll->setMask(dollClipRegion(inside.size(), kRadius - 1));
}

void PaperDollFrame::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // A 1-px pen is centred on its path; the half-pixel inset makes the line fill the outermost
    // pixels.
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kRadius, kRadius);
    painter.fillPath(shape, QColor::fromRgba(kBlueBlack));
    painter.setPen(QPen(faint(), 1));
    painter.drawPath(shape);
}

PaperDollPanel::PaperDollPanel(AvatarBuilderController* controller, QWidget* parent)
    : QWidget(parent), m_controller(controller) {
    setObjectName(QStringLiteral("PaperDollPanel"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 12, 16, 12);
    column->setSpacing(12);

    auto* bodies = new QHBoxLayout();
    bodies->setSpacing(8);
    bodies->addStretch(1);
    bodies->addWidget(dollRowLabel(QStringLiteral("Body: "), this));
    for (const auto& [label, body] : kDollBodies) {
        QPushButton* chip = makeChip(QString::fromUtf8(label), this);
        // The value is copied into the lambda under its own name, because the click comes long
        // after the loop.
        connect(chip, &QPushButton::clicked, this, [this, body = body] { m_controller->setBodyType(body); });
        bodies->addWidget(chip);
        m_bodyChips.push_back(chip);
    }
    bodies->addStretch(1);
    column->addLayout(bodies);

    m_frame = new PaperDollFrame(this);
    // Made without a parent; setDoll() below gives it one.
    m_renderer = new AvatarRenderer({m_controller->loadout(), m_controller->itemRegistry(), m_controller->config(),
                                     AvatarDisplayMode::fullBody, QColor::fromRgba(kBlueBlack)});
    m_renderer->setObjectName(QStringLiteral("PaperDoll"));
    m_frame->setDoll(m_renderer);
    column->addWidget(m_frame, 1);

    auto* modes = new QHBoxLayout();
    modes->setSpacing(8);
    modes->addStretch(1);
    modes->addWidget(dollRowLabel(QStringLiteral("Portrait Mode: "), this));
    for (const auto& [label, mode] : kDollModes) {
        QPushButton* chip = makeChip(QString::fromUtf8(label), this);
        connect(chip, &QPushButton::clicked, this, [this, mode = mode] { m_controller->setDisplayMode(mode); });
        modes->addWidget(chip);
        m_modeChips.push_back(chip);
    }
    modes->addStretch(1);
    column->addLayout(modes);
    refresh();
}

// Compares the whole accessible name, body chips first; null when no chip has it.
QPushButton* PaperDollPanel::chip(const QString& label) const {
    for (const auto* chips : {&m_bodyChips, &m_modeChips}) {
        for (QPushButton* chip : *chips) {
            if (chip->accessibleName() == label) {
                return chip;
            }
        }
    }
    return nullptr;
}

void PaperDollPanel::refresh() {
    const AvatarLoadout& loadout = *m_controller->loadout();
    for (size_t i = 0; i < m_bodyChips.size(); ++i) {
        setChipSelected(m_bodyChips[i], kDollBodies[i].second == loadout.bodyType(), deepPurple());
    }
    for (size_t i = 0; i < m_modeChips.size(); ++i) {
        setChipSelected(m_modeChips[i], kDollModes[i].second == loadout.displayMode(), teal());
    }
    // The doll always shows the whole canvas, whichever mode is chosen below it.
    m_renderer->setInputs({m_controller->loadout(), m_controller->itemRegistry(), m_controller->config(),
                           AvatarDisplayMode::fullBody, QColor::fromRgba(kBlueBlack)});
}

} // namespace zd
