#include "screens/debug/widgets/game_mode_dialog.h"

#include "navigation/navigator.h"
#include "screens/splash/splash_paint.h"
#include "widgets/material_colors.h"
#include "widgets/material_icons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace zd {

namespace {

QString cssColor(const QColor& c) {
    return QStringLiteral("rgba(%1, %2, %3, %4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alphaF());
}

} // namespace

GameModeDialog::GameModeDialog(bool isDemo, QWidget* parent) : QWidget(parent), m_isDemo(isDemo) {
    setObjectName("GameModeDialog");
    setAttribute(Qt::WA_StyledBackground, false);
    setMinimumWidth(380);
    const QColor accent =
        QColor::fromRgba(isDemo ? MaterialColors::deepPurple.shade(300) : MaterialColors::orange.primary());

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(28, 24, 28, 20);
    column->setSpacing(14);

    auto* heading = new QHBoxLayout();
    heading->setSpacing(10);
    auto* icon = new QLabel(QString(QChar(isDemo ? MaterialIcons::sportsEsports : MaterialIcons::bugReport)), this);
    icon->setFont(MaterialIcons::font(26));
    icon->setStyleSheet(QStringLiteral("color: %1;").arg(cssColor(accent)));
    auto* title = new QLabel(this->title(), this);
    title->setObjectName("GameModeTitle");
    title->setStyleSheet(
        QStringLiteral("color: %1; font-size: 18px; font-weight: bold; letter-spacing: 1.5px;").arg(cssColor(accent)));
    heading->addWidget(icon);
    heading->addWidget(title);
    heading->addStretch();
    column->addLayout(heading);

    auto* note = new QLabel(QStringLiteral("Random deck against a random opponent"), this);
    note->setStyleSheet(
        QStringLiteral("color: %1; font-size: 13px;").arg(cssColor(QColor::fromRgba(MaterialColors::grey.shade(400)))));
    column->addWidget(note);

    auto* sideLabel = new QLabel(QStringLiteral("SIDE"), this);
    sideLabel->setStyleSheet(QStringLiteral("color: %1; font-size: 12px; font-weight: bold;")
                                 .arg(cssColor(QColor::fromRgba(MaterialColors::grey.shade(500)))));
    column->addWidget(sideLabel);
    auto* sides = new QHBoxLayout();
    sides->setSpacing(8);
    const QString chipStyle =
        QStringLiteral(
            "QPushButton { color: #BDBDBD; background: #212121; border: 1px solid #616161; border-radius: 8px;"
            " padding: 8px 14px; font-size: 13px; }"
            "QPushButton:checked { color: white; font-weight: 600; background: %1; border: 1.5px solid %2; }")
            .arg(cssColor(colorAt(accent, 0.2)), cssColor(accent));
    for (const auto& [side, label] : std::vector<std::pair<PlayerSide, QString>>{
             {PlayerSide::sun, "Sun"}, {PlayerSide::moon, "Moon"}, {PlayerSide::random, "Random"}}) {
        auto* chip = new QPushButton(label, this);
        chip->setObjectName(QStringLiteral("GameModeSide_%1").arg(QString::fromLatin1(toString(side).data())));
        chip->setCheckable(true);
        chip->setCursor(Qt::PointingHandCursor);
        chip->setStyleSheet(chipStyle);
        connect(chip, &QPushButton::clicked, this, [this, side = side] { selectSide(side); });
        sides->addWidget(chip);
        m_sideButtons.emplace_back(side, chip);
    }
    column->addLayout(sides);
    selectSide(PlayerSide::random);

    auto* actions = new QHBoxLayout();
    actions->addStretch();
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName("GameModeCancel");
    cancel->setCursor(Qt::PointingHandCursor);
    cancel->setStyleSheet(QStringLiteral("QPushButton { color: #BDBDBD; background: transparent; border: none;"
                                         " padding: 8px 14px; font-size: 13px; }"));
    auto* start = new QPushButton(QStringLiteral("START GAME"), this);
    start->setObjectName("GameModeStart");
    start->setCursor(Qt::PointingHandCursor);
    start->setDefault(true);
    start->setStyleSheet(
        QStringLiteral("QPushButton { color: white; background: %1; border: none; border-radius: 8px;"
                       " padding: 9px 18px; font-size: 13px; font-weight: bold; letter-spacing: 1px; }")
            .arg(cssColor(accent.darker(130))));
    actions->addWidget(cancel);
    actions->addWidget(start);
    column->addSpacing(6);
    column->addLayout(actions);

    connect(cancel, &QPushButton::clicked, this, &GameModeDialog::cancelRequested);
    connect(start, &QPushButton::clicked, this, &GameModeDialog::startRequested);
}

QString GameModeDialog::title() const {
    return m_isDemo ? QStringLiteral("DEMO MODE") : QStringLiteral("DEBUG GAME SETUP");
}

void GameModeDialog::selectSide(PlayerSide side) {
    m_side = side;
    for (const auto& [chipSide, chip] : m_sideButtons) {
        chip->setChecked(chipSide == side);
    }
}

GameModeSelection GameModeDialog::selection() const {
    GameModeSelection selection;
    selection.side = m_side;
    return selection;
}

void GameModeDialog::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor accent =
        QColor::fromRgba(m_isDemo ? MaterialColors::deepPurple.shade(300) : MaterialColors::orange.primary());
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
    painter.fillPath(shape, QColor::fromRgba(MaterialColors::grey.shade(900)));
    painter.setPen(QPen(colorAt(accent, 0.5), 1.0));
    painter.drawPath(shape);
}

QCoro::Task<std::optional<GameModeSelection>> GameModeDialog::show(QWidget* context, bool isDemo) {
    Navigator* navigator = Navigator::of(context);
    if (navigator == nullptr) {
        co_return std::nullopt;
    }
    auto* dialog = new GameModeDialog(isDemo);
    QPointer<GameModeDialog> guard(dialog);
    QPointer<Navigator> nav(navigator);
    connect(dialog, &GameModeDialog::startRequested, navigator, [nav, guard] {
        if (nav && guard) {
            nav->closeDialog(guard, std::any(guard->selection()));
        }
    });
    connect(dialog, &GameModeDialog::cancelRequested, navigator, [nav, guard] {
        if (nav && guard) {
            nav->closeDialog(guard);
        }
    });
    const std::any result = co_await navigator->showDialog(dialog, false);
    if (const auto* selection = std::any_cast<GameModeSelection>(&result)) {
        co_return *selection;
    }
    co_return std::nullopt;
}

} // namespace zd
