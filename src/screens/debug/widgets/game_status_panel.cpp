/*
 * Paints a match's status as a column of rows: the turn and cycle, a gap filled by the sun phase
 * indicator, a chip for the phase and a line telling whose turn it is or how the match is being
 * watched. setInputs stores a pointer to the game state, and the texts are derived from it anew at
 * each paint. The indicator is a child widget that draws itself, so heightFor, placeIndicator and
 * paintPanel have to agree on the heights of the rows. paintEvent sums up what is visible in a key
 * and hands it to m_kept along with the drawing routine.
 */
#include "screens/debug/widgets/game_status_panel.h"

#include "game/core/models/player_state.h"
#include "game/game_state.h"
#include "screens/debug/widgets/zerith_phase_indicator.h"
#include "widgets/material_colors.h"
#include "widgets/material_icons.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cctype>
#include <cmath>

namespace zd {

namespace {

// Scales a size down but never up, and not below its minimum: a base of 16 with minimum 10 gives
// 12.8 at scale 0.8 and 10 at scale 0.5, where 8 would be too small. The minimum must not exceed
// the base, as std::clamp requires.
double sized(double base, double scale, double minimum) { return std::clamp(base * scale, minimum, base); }

// Replaces the alpha the colour came with and does not multiply it, so the result has exactly the
// given opacity.
QColor statusAlpha(QRgb rgb, double alpha) {
    QColor color = QColor::fromRgba(rgb);
    color.setAlphaF(static_cast<float>(alpha));
    return color;
}

QColor statusAlpha(QColor color, double alpha) {
    color.setAlphaF(static_cast<float>(alpha));
    return color;
}

// Qt accepts only whole pixel sizes above zero here, so the size is rounded and held at 1 or more:
// 11.2 becomes 11. The letter spacing is absolute, in pixels, and does not shrink with the text.
QFont textFont(double pixels, QFont::Weight weight, double letterSpacing) {
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setWeight(weight);
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(pixels))));
    font.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
    return font;
}

// Measuring and painting both take their fonts from these helpers. A font changed in only one of
// the two places would make the rows overlap or leave gaps.
QFont turnFont(const GameStatusPanel::Sizes& s) { return textFont(s.turnText, QFont::Bold, 1); }
QFont cycleFont(const GameStatusPanel::Sizes& s) { return textFont(s.cycleText, QFont::Medium, 0.5); }
QFont chipFont(const GameStatusPanel::Sizes& s) { return textFont(s.cycleText, QFont::Bold, 1); }
QFont modeFont(const GameStatusPanel::Sizes& s) { return textFont(s.cycleText, QFont::Bold, 0.5); }
QFont badgeFont(const GameStatusPanel::Sizes& s) { return textFont(s.badgeText, QFont::Bold, 0.5); }

double lineHeight(const QFont& font) { return QFontMetricsF(font).height(); }

// The row is as tall as the larger of its text line and its icon, plus the inset above and below.
// The icon counts even for a phase without one, so the panel keeps its height when the phase
// changes.
double chipHeight(const GameStatusPanel::Sizes& s) { return 2 * s.insetY + std::max(lineHeight(chipFont(s)), s.icon); }
// The turn owner's line has no icon, but its room is reserved all the same, so every mode gives a
// row of equal height.
double modeHeight(const GameStatusPanel::Sizes& s) { return 2 * s.insetY + std::max(lineHeight(modeFont(s)), s.icon); }

// The text of a row drawn from x on a shared baseline.
void drawRun(QPainter& painter, const QFont& font, const QColor& color, double x, double baseline,
             const QString& text) {
    painter.setFont(font);
    painter.setPen(color);
    painter.drawText(QPointF(x, baseline), text);
}

} // namespace

// The values fill the members of Sizes by position, so their order here has to follow the
// struct's. At scale 0.5 the first is 10 instead of 8, held by its minimum, while the last is
// exactly 6 * 0.5 = 3.
GameStatusPanel::Sizes GameStatusPanel::sizesFor(double s) {
    return {sized(16, s, 10), sized(12, s, 8), sized(11, s, 8), sized(14, s, 10), sized(10, s, 4),
            sized(8, s, 3),   sized(8, s, 4),  sized(12, s, 6), sized(10, s, 6),  sized(6, s, 3)};
}

// Puts a space before each capital A to Z, trims the ends and raises everything to capitals: a
// name like "battlePhase" becomes "battle Phase" and then "BATTLE PHASE". A name that starts with
// a capital gets a leading space, which the trimming removes.
std::string GameStatusPanel::formatPhase(GamePhase phase) {
    std::string spaced;
    for (const char letter : toString(phase)) {
        if (letter >= 'A' && letter <= 'Z') {
            spaced += ' ';
        }
        spaced += letter;
    }
    const auto first = spaced.find_first_not_of(' ');
    const auto last = spaced.find_last_not_of(' ');
    // With nothing but spaces, or no text at all, the search finds no first letter. That case is
    // caught before substr, which throws for a start beyond the end.
    std::string trimmed = first == std::string::npos ? std::string() : spaced.substr(first, last - first + 1);
    for (char& letter : trimmed) {
        // std::toupper is defined only for values of unsigned char and EOF. A plain char can be
        // negative, hence the cast before the call.
        letter = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
    }
    return trimmed;
}

GameStatusPanel::PhaseChip GameStatusPanel::buildPhaseChip(GamePhase phase) {
    // Derives all three colours from one family: shade 800 at 60 percent for the fill, and the
    // light shade at 30 percent for the border and at full strength for the ink. A new phase only
    // has to name its family and its light shade.
    const auto chip = [](QString text, std::optional<char16_t> icon, const MaterialSwatch& family, int light) {
        return PhaseChip{std::move(text), icon, statusAlpha(family.shade(800), 0.6),
                         statusAlpha(family.shade(light), 0.3), QColor::fromRgba(family.shade(light))};
    };
    switch (phase) {
    case GamePhase::battlePhase:
        return chip(QStringLiteral("BATTLE PHASE"), MaterialIcons::bolt, MaterialColors::red, 200);
    case GamePhase::mainPhase:
        return chip(QStringLiteral("MAIN PHASE"), MaterialIcons::sportsMartialArts, MaterialColors::green, 200);
    case GamePhase::setup:
        return chip(QStringLiteral("SETUP"), MaterialIcons::gridOn, MaterialColors::blue, 200);
    case GamePhase::mulligan:
        return chip(QStringLiteral("MULLIGAN"), MaterialIcons::swapHoriz, MaterialColors::teal, 200);
    case GamePhase::gameOver:
        return chip(QStringLiteral("GAME OVER"), MaterialIcons::emojiEvents, MaterialColors::amber, 200);
    default:
        // A phase without a case of its own still gets a readable chip: grey, without an icon, its
        // text made from the enum's name.
        return chip(QString::fromStdString(formatPhase(phase)), std::nullopt, MaterialColors::grey, 300);
    }
}

// The label for the local player is optional and falls back to "YOUR TURN". The colour is passed
// in and not derived from isMyTurn, so the caller has to choose the two together.
GameStatusPanel::ModeLine GameStatusPanel::buildTurnOwner(bool isMyTurn, QColor color, const QString& otherText,
                                                          const std::optional<QString>& humanLabel) {
    ModeLine line;
    line.kind = ModeLineKind::turnOwner;
    line.text = isMyTurn ? humanLabel.value_or(QStringLiteral("YOUR TURN")) : otherText;
    line.ink = color;
    return line;
}

GameStatusPanel::ModeLine GameStatusPanel::buildModeStatus(const GameState& game, GameStatusMode mode,
                                                           std::optional<Player> localPlayer) {
    // Without a local player this is false, so the turn counts as someone else's and takes the
    // orange colour in the modes that show a turn owner.
    const bool isMyTurn = localPlayer && *localPlayer == game.currentPlayer;
    const QColor mine = QColor::fromRgba(MaterialColors::green.primary());
    const QColor theirs = QColor::fromRgba(MaterialColors::orange.primary());
    switch (mode) {
    case GameStatusMode::playerVsAi: {
        // The mulligan is the person's own decision whoever the current player is: the computer
        // is thinking only when it is its turn to decide.
        const bool personDecides = isMyTurn || (localPlayer && game.phase == GamePhase::mulligan);
        // If the current player is the computer during the mulligan, the line still reads "YOUR
        // TURN" in green; in a later phase the same state gives "AI THINKING..." in orange.
        return buildTurnOwner(personDecides, personDecides ? mine : theirs, QStringLiteral("AI THINKING..."));
    }
    case GameStatusMode::multiplayer: {
        const QString name =
            QString::fromStdString(game.getCurrentPlayerState().name).toUpper() + QStringLiteral("'S TURN");
        // The name is passed for both cases, so the wording is the same whoever is to move: "Ada"
        // gives "ADA'S TURN" on either side. Only green or orange tells the player whether it is
        // their own turn.
        return buildTurnOwner(isMyTurn, isMyTurn ? mine : theirs, name, name);
    }
    case GameStatusMode::aiVsAi:
        return ModeLine{ModeLineKind::spectating, QStringLiteral("SPECTATING"),
                        QColor::fromRgba(MaterialColors::lightBlue.shade(300)), MaterialIcons::visibility};
    case GameStatusMode::storyMode:
        return ModeLine{ModeLineKind::storyBadge, QStringLiteral("STORY MODE"), Qt::white, MaterialIcons::autoStories};
    }
    return {};
}

GameStatusPanel::GameStatusPanel(QWidget* parent) : QWidget(parent), m_indicator(new ZerithPhaseIndicator(this)) {
    // The fixed vertical policy makes the layout take the height from sizeHint as it is, so a
    // change of scale has to be announced with updateGeometry.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_indicator->hide();
}

void GameStatusPanel::setInputs(const GameState* game, GameStatusMode mode, std::optional<Player> localPlayer,
                                double scale, bool compact) {
    // Only the pointer is kept. The state has to stay alive until another one or null is set here,
    // because painting and the text methods read it later. After the state changes, another call
    // brings the indicator up to date and asks for a repaint.
    m_game = game;
    m_mode = mode;
    m_localPlayer = localPlayer;
    // This has to be worked out before the two members are overwritten, or the comparison would
    // find no difference.
    const bool resized = scale != m_scale || compact != m_compact;
    m_scale = std::clamp(scale, 0.5, 1.0);
    m_compact = compact;
    if (m_game) {
        m_indicator->setInputs(m_game->isSunPhase(), m_scale);
        m_indicator->show();
    } else {
        m_indicator->hide();
    }
    if (resized) {
        updateGeometry();
    }
    placeIndicator();
    update();
}

QString GameStatusPanel::turnText() const {
    return m_game ? QStringLiteral("TURN ") + QString::number(m_game->turnNumber) : QString();
}

QString GameStatusPanel::cycleText() const {
    // Empty both without a game and in the compact form. paintPanel goes by this emptiness to
    // leave out the separator as well, so no lone dot remains.
    return m_game && !m_compact ? QStringLiteral("CYCLE ") + QString::number(m_game->cycleNumber()) : QString();
}

std::optional<GameStatusPanel::PhaseChip> GameStatusPanel::currentChip() const {
    if (!m_game) {
        return std::nullopt;
    }
    return buildPhaseChip(m_game->phase);
}

std::optional<GameStatusPanel::ModeLine> GameStatusPanel::currentModeLine() const {
    if (!m_game) {
        return std::nullopt;
    }
    ModeLine line = buildModeStatus(*m_game, m_mode, m_localPlayer);
    // Once the game is over nobody is to move, so the turn line goes away. Spectating and story
    // mode stay true after the end and keep their line.
    if (line.kind == ModeLineKind::turnOwner && m_game->phase == GamePhase::gameOver) {
        return std::nullopt;
    }
    return line;
}

int GameStatusPanel::heightFor(double scale, bool compact) {
    (void)compact; // the cycle part sits on the turn line, so the height stays
    const Sizes s = sizesFor(scale);
    // The terms follow the order in which paintPanel lays out the rows, with the same gap above
    // and below the indicator. The mode row counts even when no mode line is shown, so the panel
    // does not shrink at the end of a game.
    const double height = lineHeight(turnFont(s)) + s.gapAfterTurn + ZerithPhaseIndicator::heightFor(scale) +
                          s.gapAfterTurn + chipHeight(s) + s.gapAfterChip + modeHeight(s);
    // Rounded up, because rounding down could cut off the lowest row's bottom edge.
    return static_cast<int>(std::ceil(height));
}

QSize GameStatusPanel::sizeHint() const { return QSize(200, heightFor(m_scale, m_compact)); }

void GameStatusPanel::resizeEvent(QResizeEvent*) { placeIndicator(); }

void GameStatusPanel::placeIndicator() {
    const Sizes s = sizesFor(m_scale);
    // Widgets sit on whole pixels, so the sum is rounded: a line of 18.6 and a gap of 6 put the
    // indicator at 25. paintPanel leaves this stretch free by skipping the same heights.
    const int top = static_cast<int>(std::lround(lineHeight(turnFont(s)) + s.gapAfterTurn));
    m_indicator->setGeometry(0, top, width(), ZerithPhaseIndicator::heightFor(m_scale));
}

void GameStatusPanel::paintEvent(QPaintEvent*) {
    if (!m_game) {
        return;
    }
    QPainter painter(this);
    // What the panel shows: the turn line, the phase's chip and the mode line, at this size.
    KeptFrame::Key key;
    // The mode and the local player enter only through the mode line they produce. Something new
    // that paintPanel draws from other state belongs in this key as well, since the key stands for
    // what is shown.
    key.add(*this)
        .add(m_scale)
        .add(static_cast<std::uint64_t>(m_compact))
        .add(static_cast<std::uint64_t>(qHash(turnText())))
        .add(static_cast<std::uint64_t>(qHash(cycleText())))
        .add(static_cast<std::uint64_t>(m_game->phase));
    if (const std::optional<ModeLine> line = currentModeLine()) {
        key.add(static_cast<std::uint64_t>(line->kind))
            .add(static_cast<std::uint64_t>(qHash(line->text)))
            .add(static_cast<std::uint64_t>(line->ink.rgba64()))
            .add(static_cast<std::uint64_t>(line->icon.value_or(0)) | std::uint64_t{line->icon.has_value()} << 20);
    }
    m_kept.paint(painter, rect(), key.value(), [&] { paintPanel(painter); });
}

// Reads m_game without a test, so it may run only when there is a game; paintEvent has returned
// before this point when there is none.
void GameStatusPanel::paintPanel(QPainter& painter) const {
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const Sizes s = sizesFor(m_scale);
    const double w = width();

    // The turn line, centred, its parts on one baseline.
    const QFont turn = turnFont(s);
    const QFont cycle = cycleFont(s);
    const QFontMetricsF turnMetrics(turn);
    const QString turnLabel = turnText();
    const QString cycleLabel = cycleText();
    const QString separator = QString::fromUtf8("\u00B7");
    // The whole row is measured first so that it can be centred as one. With 60 for the turn, 5
    // for the dot, 50 for the cycle and insets of 8, it is 131 wide; in a panel of 200 it starts
    // at 34.5 and the cycle text at 115.5.
    double rowWidth = turnMetrics.horizontalAdvance(turnLabel);
    if (!cycleLabel.isEmpty()) {
        rowWidth += 2 * s.separatorInset + turnMetrics.horizontalAdvance(separator) +
                    QFontMetricsF(cycle).horizontalAdvance(cycleLabel);
    }
    double x = (w - rowWidth) / 2;
    // The ascent of the larger turn font sets the baseline for all parts. Centring each part by
    // its own height would leave the smaller cycle text hanging above it.
    const double baseline = turnMetrics.ascent();
    drawRun(painter, turn, Qt::white, x, baseline, turnLabel);
    x += turnMetrics.horizontalAdvance(turnLabel);
    if (!cycleLabel.isEmpty()) {
        x += s.separatorInset;
        drawRun(painter, turn, QColor(255, 255, 255, 97), x, baseline, separator);
        x += turnMetrics.horizontalAdvance(separator) + s.separatorInset;
        drawRun(painter, cycle, QColor::fromRgba(MaterialColors::grey.shade(400)), x, baseline, cycleLabel);
    }

    // Skips the turn line and the indicator with its two gaps. The indicator paints that band
    // itself, as a child widget.
    double y = turnMetrics.height() + s.gapAfterTurn + ZerithPhaseIndicator::heightFor(m_scale) + s.gapAfterTurn;

    // A filled, bordered row with an optional icon and one line of text, cut to fit.
    const auto drawPill = [&](const QRectF& box, const QBrush& fill, std::optional<QColor> border, const QFont& font,
                              const QColor& ink, std::optional<char16_t> icon, const QString& text, double insetX) {
        QPainterPath shape;
        // Moving the edges in by half a pixel centres the border of width 1 on whole pixels, so it
        // stays sharp and inside the box.
        shape.addRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
        painter.fillPath(shape, fill);
        if (border) {
            painter.setPen(QPen(*border, 1));
            painter.drawPath(shape);
        }
        const QFontMetricsF metrics(font);
        const double iconPart = icon ? s.icon + s.insetY : 0.0;
        // The text gets what remains after both insets and the icon with its gap: a box of 200
        // with insets of 12 and an icon part of 16 leaves 160. In a very narrow panel the
        // difference would be negative, so it stops at 0.
        const double room = std::max(0.0, box.width() - 2 * insetX - iconPart);
        const QString shown = metrics.elidedText(text, Qt::ElideRight, room);
        const double contentWidth = iconPart + metrics.horizontalAdvance(shown);
        // Icon and text are centred together, using the width of the shortened text. With an icon
        // part of 16 and text of 100 in a box of 200, the icon starts at 100 - 58 = 42 and the
        // text at 58.
        double cx = box.center().x() - contentWidth / 2;
        if (icon) {
            MaterialIcons::paint(painter, *icon, QRectF(cx, box.center().y() - s.icon / 2, s.icon, s.icon), s.icon,
                                 ink);
            cx += iconPart;
        }
        painter.setFont(font);
        painter.setPen(ink);
        // contentWidth still includes the icon part, which cx has already passed, so it is taken
        // off again. The extra 1 leaves slack for rounding at the last letter.
        painter.drawText(QRectF(cx, box.top(), contentWidth - iconPart + 1, box.height()),
                         Qt::AlignLeft | Qt::AlignVCenter, shown);
    };

    const PhaseChip chip = buildPhaseChip(m_game->phase);
    const double chipH = chipHeight(s);
    drawPill(QRectF(0, y, w, chipH), chip.background, chip.border, chipFont(s), chip.ink, chip.icon, chip.text,
             s.chipInsetX);
    y += chipH + s.gapAfterChip;

    const std::optional<ModeLine> shownLine = currentModeLine();
    // Nothing is drawn below the chip in this case; the row stays empty at its reserved height.
    if (!shownLine) {
        return;
    }
    const ModeLine& line = *shownLine;
    const QRectF lineBox(0, y, w, modeHeight(s));
    switch (line.kind) {
    case ModeLineKind::turnOwner:
        // Fill and border are thin versions of the ink, so the green or orange chosen for the turn
        // colours the whole pill.
        drawPill(lineBox, statusAlpha(line.ink, 0.15), statusAlpha(line.ink, 0.3), modeFont(s), line.ink, std::nullopt,
                 line.text, s.modeInsetX);
        break;
    case ModeLineKind::spectating:
        drawPill(lineBox, statusAlpha(MaterialColors::blue.primary(), 0.15),
                 statusAlpha(MaterialColors::blue.primary(), 0.3), modeFont(s), line.ink, line.icon, line.text,
                 s.modeInsetX);
        break;
    case ModeLineKind::storyBadge: {
        // The gradient is tied to the box's own corners, so it spans the full width at any panel
        // size. The badge has its own font size but uses the same row height as the other two
        // kinds.
        QLinearGradient gradient(lineBox.topLeft(), lineBox.topRight());
        gradient.setColorAt(0, QColor::fromRgba(MaterialColors::purple.shade(700)));
        gradient.setColorAt(1, QColor::fromRgba(MaterialColors::purple.shade(900)));
        drawPill(lineBox, gradient, std::nullopt, badgeFont(s), line.ink, line.icon, line.text, s.modeInsetX);
        break;
    }
    }
}

} // namespace zd
