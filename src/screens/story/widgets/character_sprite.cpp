/*
 * Turns character ids into names, colours, icons and picture paths, and shows the characters as
 * cards on a stage. The layer matches each new list against the sprites it has, reusing those
 * whose id stays, so a change of speaker can fade instead of starting afresh. A sprite renders its
 * card once into an image, and its paint event applies opacity, offset and scale to that image.
 * Stacking follows the order of places, and positions are recomputed after each new list and each
 * resize.
 */
#include "screens/story/widgets/character_sprite.h"

#include "widgets/art_loader.h"
#include "widgets/material_icons.h"
#include "widgets/shadow_paint.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <array>
#include <cmath>

namespace zd {

namespace {

struct CharacterRow {
    const char* id;
    const char* displayName;
    QRgb color;
    std::initializer_list<const char*> expressions;
};

// Ids here must be lower case, because getMetadata lowers its input before comparing. The
// narrator's empty name is deliberate data: stageCharacterName sees it and forms a name from the
// id.
const std::array<CharacterRow, 6>& characterTable() {
    static const std::array<CharacterRow, 6> table{{
        {"eris", "Eris The Discord", 0xFFE91E63, {"neutral", "happy", "angry", "sad", "surprised", "smirk"}},
        {"empress", "The Empress III", 0xFF9C27B0, {"neutral", "serene", "concerned", "wise", "stern"}},
        {"fool", "Zephyr 0 - The Fool", 0xFFFFEB3B, {"neutral", "curious", "confused", "excited", "thoughtful"}},
        {"magician", "Cipher I - The Magician", 0xFF2196F3, {"neutral", "confident", "mysterious", "casting"}},
        {"narrator", "", 0xFF9E9E9E, {}},
        {"player", "You", 0xFF4CAF50, {}},
    }};
    return table;
}

bool isAsciiLower(QChar c) { return c >= QLatin1Char('a') && c <= QLatin1Char('z'); }
bool isAsciiUpper(QChar c) { return c >= QLatin1Char('A') && c <= QLatin1Char('Z'); }

} // namespace

// A known id comes back in the table's spelling, whatever case was asked for. An unknown one keeps
// the caller's spelling and gets a name formed from it, white, and a single neutral expression.
CharacterMetadata CharacterMetadata::getMetadata(const QString& id) {
    const QString key = id.toLower();
    for (const CharacterRow& row : characterTable()) {
        if (key == QLatin1String(row.id)) {
            CharacterMetadata entry;
            entry.id = QString::fromLatin1(row.id);
            entry.displayName = QString::fromUtf8(row.displayName);
            entry.color = QColor::fromRgba(row.color);
            for (const char* expression : row.expressions) {
                entry.expressions << QString::fromLatin1(expression);
            }
            return entry;
        }
    }
    return CharacterMetadata{id, formatCharacterName(id), QColor::fromRgba(0xFFFFFFFF), {QStringLiteral("neutral")}};
}

// Breaks words at underscores and where an ASCII lower-case letter meets an upper-case one:
// "darkKnight_two" becomes "dark Knight two", then "Dark Knight Two". A run of capitals is not
// split, so "NPCGuard" stays whole.
QString CharacterMetadata::formatCharacterName(const QString& id) {
    QString spaced;
    spaced.reserve(id.size() + 4);
    for (qsizetype i = 0; i < id.size(); ++i) {
        const QChar c = id.at(i);
        spaced += c == QLatin1Char('_') ? QLatin1Char(' ') : c;
        if (isAsciiLower(c) && i + 1 < id.size() && isAsciiUpper(id.at(i + 1))) {
            spaced += QLatin1Char(' ');
        }
    }
    QStringList words;
    // Skipping empty parts collapses doubled, leading and trailing underscores.
    for (const QString& word : spaced.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        words << word.left(1).toUpper() + word.mid(1);
    }
    return words.join(QLatin1Char(' '));
}

namespace {

// Several ids may share one look; an unused id slot is null and must be skipped when comparing.
// The key names the folder that holds the pictures.
struct StageCharacterRow {
    const char* ids[2];
    const char* key;
    std::string_view icon;
    QRgb color;
};

// These colours are separate from those in characterTable, and the fool's differ between the two,
// so changing one table leaves the other as it was.
constexpr StageCharacterRow kStageCharacters[] = {
    {{"empress", "the_empress"}, "empress", "local_florist", 0xFF9C27B0},
    {{"fool", "the_fool"}, "fool", "sentiment_very_satisfied", 0xFFFFC107},
    {{"magician", "the_magician"}, "magician", "auto_fix_high", 0xFF2196F3},
    {{"eris", nullptr}, "eris", "auto_awesome", 0xFFE91E63},
};

constexpr QRgb kStageOtherColor = 0xFF9E9E9E;
constexpr double kStageCardRadius = 16.0;

std::string stageLower(const std::string& text) { return QString::fromStdString(text).toLower().toStdString(); }

// Only the colour varies between characters, not the shadow's dimensions, which lets glowMargin
// measure with any colour.
BoxShadow stageGlow(QRgb color) {
    QColor glow = QColor::fromRgba(color);
    glow.setAlphaF(0.3);
    return BoxShadow{glow, {}, 20, 2};
}

QColor stageAlpha(QRgb color, double alpha) {
    QColor shade = QColor::fromRgba(color);
    shade.setAlphaF(alpha);
    return shade;
}

} // namespace

StageCharacterLook stageCharacterLook(const std::string& characterId) {
    const std::string lower = stageLower(characterId);
    for (const StageCharacterRow& row : kStageCharacters) {
        for (const char* id : row.ids) {
            if (id != nullptr && lower == id) {
                return {row.key, row.icon, row.color};
            }
        }
    }
    // The lowered id serves as the key, so a character outside the table can still have a picture
    // in a folder of that name.
    return {lower, "person", kStageOtherColor};
}

// Names do not follow the look's aliases: "the_fool" shares the fool's colour and icon but is not
// in characterTable, so it is called "The Fool".
std::string stageCharacterName(const std::string& characterId) {
    const QString name = CharacterMetadata::getMetadata(QString::fromStdString(characterId)).displayName;
    if (!name.isEmpty()) {
        return name.toStdString();
    }
    // Reached for the narrator, giving "Narrator", and for ids without any words, which give an
    // empty name.
    QString spaced = QString::fromStdString(characterId);
    spaced.replace(QLatin1Char('_'), QLatin1Char(' '));
    QStringList words;
    for (QString word : spaced.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        // Indexing the first letter is valid because empty parts were skipped.
        word[0] = word[0].toUpper();
        words.push_back(word);
    }
    return words.join(QLatin1Char(' ')).toStdString();
}

// Aliases lead to one folder: "The_Fool" with "happy" gives
// assets/story/characters/fool/happy.svg. The expression is used exactly as given, case included.
std::string stageCharacterPicturePath(const std::string& characterId, const std::string& expression) {
    return "assets/story/characters/" + stageCharacterLook(characterId).key + "/" + expression + ".svg";
}

CharacterSprite::CharacterSprite(CharacterDisplayConfig config, QWidget* parent, Ticker& ticker)
    : QWidget(parent), m_config(std::move(config)), m_fade(kOpacityDuration, this, ticker) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Equal ends make cardOpacity return the right value before any fade has run, whatever the
    // clock's value.
    m_fadeFrom = m_fadeTo = m_config.isSpeaking ? 1.0 : kQuietOpacity;
    connect(&m_fade, &AnimationClock::changed, this, qOverload<>(&QWidget::update));
    const int margin = glowMargin();
    // A widget's painting is clipped to its own area, so the glow needs a margin on all four
    // sides.
    resize(kCardSize.width() + 2 * margin, kCardSize.height() + 2 * margin);
}

// Rounded up to whole pixels so the glow fits and the card begins on a whole logical pixel.
int CharacterSprite::glowMargin() { return static_cast<int>(std::ceil(shadowReach(stageGlow(kStageOtherColor)))); }

void CharacterSprite::setConfig(CharacterDisplayConfig config) {
    const double target = config.isSpeaking ? 1.0 : kQuietOpacity;
    // Must be worked out before the new config replaces the old. Position is left out because the
    // layer moves the widget, and speaking because the fade repaints by itself.
    const bool redraw = config.expression != m_config.expression || config.characterId != m_config.characterId ||
                        config.scale != m_config.scale || config.offset != m_config.offset;
    m_config = std::move(config);
    if (target != m_fadeTo) {
        // Reads the current opacity before the target and clock change, so a fade reversed midway
        // carries on from there: interrupted at 0.8, it starts at 0.8 with no jump.
        m_fadeFrom = cardOpacity();
        m_fadeTo = target;
        m_fade.reset();
        m_fade.forward();
    }
    if (redraw) {
        update();
    }
}

double CharacterSprite::cardOpacity() const { return m_fadeFrom + (m_fadeTo - m_fadeFrom) * m_fade.value(); }

QRectF CharacterSprite::cardRect() const {
    const int margin = glowMargin();
    return {QPointF(margin, margin), QSizeF(kCardSize)};
}

// Falls back to the neutral picture when the expression has none, and skips that second try if
// neutral was what failed. A null result makes the card show its icon.
QImage CharacterSprite::characterPicture(QSize pixels) const {
    QImage picture =
        scaledSvgArt(stageCharacterPicturePath(m_config.characterId, m_config.expression), pixels, ArtFit::cover);
    if (picture.isNull() && m_config.expression != "neutral") {
        picture = scaledSvgArt(stageCharacterPicturePath(m_config.characterId, "neutral"), pixels, ArtFit::cover);
    }
    return picture;
}

// Loads the picture to find out, without touching the kept card.
bool CharacterSprite::showsPicture() const { return !characterPicture(kCardSize * devicePixelRatioF()).isNull(); }

const QImage& CharacterSprite::cardImage() {
    const qreal ratio = devicePixelRatioF();
    // The key holds what the card's pixels depend on, as in "eris|happy|1.500000". Opacity, scale
    // and offset stay out because paintEvent applies them, so fading or moving does not redraw the
    // card.
    const std::string key = m_config.characterId + "|" + m_config.expression + "|" + std::to_string(ratio);
    if (key == m_cardFor && !m_card.isNull()) {
        return m_card;
    }
    m_cardFor = key;
    // Counts actual renderings; a reused card returns above and leaves it alone.
    ++m_cardDraws;
    const StageCharacterLook look = stageCharacterLook(m_config.characterId);
    const QSize whole(static_cast<int>(std::ceil(width() * ratio)), static_cast<int>(std::ceil(height() * ratio)));
    m_card = QImage(whole, QImage::Format_ARGB32_Premultiplied);
    // Set before the painter starts, so everything below is laid out in logical pixels while the
    // image holds device pixels.
    m_card.setDevicePixelRatio(ratio);
    m_card.fill(Qt::transparent);
    QPainter painter(&m_card);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QRectF card = cardRect();
    paintBoxShadow(painter, card, kStageCardRadius, stageGlow(look.color));

    QPainterPath rounded;
    rounded.addRoundedRect(card, kStageCardRadius, kStageCardRadius);
    QLinearGradient fill(card.topLeft(), card.bottomLeft());
    fill.setColorAt(0.0, stageAlpha(look.color, 0.3));
    fill.setColorAt(1.0, stageAlpha(look.color, 0.1));
    painter.fillPath(rounded, fill);

    // Asked for in device pixels and then tagged with the ratio, so it fills the card without
    // being scaled again.
    const QImage picture =
        characterPicture(QSize(std::lround(card.width() * ratio), std::lround(card.height() * ratio)));
    if (!picture.isNull()) {
        QImage shown = picture;
        shown.setDevicePixelRatio(ratio);
        painter.save();
        // The clip rounds the picture's corners; saving and restoring keeps it from cutting the
        // later text and border.
        painter.setClipPath(rounded, Qt::IntersectClip);
        painter.drawImage(card.topLeft(), shown);
        painter.restore();
    }

    // The column of icon, name and expression, centred; with a picture the icon gives way to it
    // and the name and expression sit on a dark band so they stay readable over it.
    QFont nameFont;
    nameFont.setPixelSize(18);
    nameFont.setBold(true);
    QFont expressionFont;
    expressionFont.setPixelSize(12);
    expressionFont.setItalic(true);
    const double iconSize = 100;
    const double nameHeight = QFontMetricsF(nameFont).height();
    const double expressionHeight = QFontMetricsF(expressionFont).height();
    const double gapAfterIcon = 16;
    const double gapAfterName = 8;
    // With a name 22 high and an expression 15 high the column is 100 + 16 + 22 + 8 + 15 = 161, so
    // it starts 80.5 above the card's centre. The icon's space is counted even under a picture, so
    // the text sits at the same height either way.
    const double column = iconSize + gapAfterIcon + nameHeight + gapAfterName + expressionHeight;
    const double top = card.center().y() - column / 2;
    const QRectF nameBox(card.left() + 8, top + iconSize + gapAfterIcon, card.width() - 16, nameHeight);
    const QRectF expressionBox(card.left() + 8, nameBox.bottom() + gapAfterName, card.width() - 16, expressionHeight);
    if (picture.isNull()) {
        MaterialIcons::paintNamed(painter, look.icon, QRectF(card.left(), top, card.width(), iconSize), iconSize,
                                  QColor::fromRgba(look.color));
    } else {
        painter.save();
        painter.setClipPath(rounded, Qt::IntersectClip);
        // The band reaches 8 above the name and 8 below the expression, hence the 16. With the
        // same heights the text spans 45 and the band 61.
        painter.fillRect(
            QRectF(card.left(), nameBox.top() - 8, card.width(), expressionBox.bottom() - nameBox.top() + 16),
            QColor::fromRgbF(0, 0, 0, 0.6));
        painter.restore();
    }
    painter.setFont(nameFont);
    painter.setPen(QColor::fromRgba(look.color));
    const QString name = QString::fromStdString(stageCharacterName(m_config.characterId));
    painter.drawText(nameBox, Qt::AlignCenter,
                     QFontMetricsF(nameFont).elidedText(name, Qt::ElideRight, nameBox.width()));
    painter.setFont(expressionFont);
    painter.setPen(stageAlpha(look.color, 0.7));
    const QString expression = QStringLiteral("[") + QString::fromStdString(m_config.expression) + QStringLiteral("]");
    painter.drawText(expressionBox, Qt::AlignCenter,
                     QFontMetricsF(expressionFont).elidedText(expression, Qt::ElideRight, expressionBox.width()));

    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(stageAlpha(look.color, 0.5), 2));
    // The inset of 1 is half the pen's width, so the stroke's outer edge lies on the card's edge.
    // The radius shrinks by the same 1 to keep the corners parallel.
    painter.drawRoundedRect(card.adjusted(1, 1, -1, -1), kStageCardRadius - 1, kStageCardRadius - 1);
    return m_card;
}

void CharacterSprite::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Applied to the finished image, so glow, fill, picture and text fade as one and do not show
    // through each other.
    painter.setOpacity(std::clamp(cardOpacity(), 0.0, 1.0));
    const QRectF card = cardRect();
    // Comes before the scaling, so the offset is in unscaled pixels.
    painter.translate(m_config.offset);
    if (m_config.scale != 1.0) {
        // Moves the origin to the card's centre and back, so the card grows or shrinks in place:
        // at a scale of 0.5 a point 40 right of the centre lands 20 right of it.
        painter.translate(card.center());
        painter.scale(m_config.scale, m_config.scale);
        painter.translate(-card.center());
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
    }
    painter.drawImage(QPointF(0, 0), cardImage());
}

CharacterLayer::CharacterLayer(QWidget* parent, Ticker& ticker) : QWidget(parent), m_ticker(ticker) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

namespace {

constexpr CharacterPosition kStageOrder[] = {CharacterPosition::farLeft, CharacterPosition::left,
                                             CharacterPosition::center, CharacterPosition::right,
                                             CharacterPosition::farRight};

} // namespace

// Sprites are matched by the id paired with each config, while the speaker is compared with the
// config's characterId. Without a speaker, all of them are quiet.
void CharacterLayer::setCharacters(const std::vector<std::pair<std::string, CharacterDisplayConfig>>& characters,
                                   const std::optional<std::string>& speakerId) {
    std::vector<std::pair<std::string, CharacterSprite*>> kept;
    // Back to front: place by place, and at one place in the host's order.
    for (CharacterPosition place : kStageOrder) {
        for (const auto& [id, input] : characters) {
            if (input.position != place) {
                continue;
            }
            CharacterDisplayConfig config;
            config.characterId = input.characterId;
            config.expression = input.expression;
            config.position = input.position;
            // The input's own flag is not used: the speaker decides.
            config.isSpeaking = speakerId && input.characterId == *speakerId;
            const auto old = std::find_if(m_sprites.begin(), m_sprites.end(),
                                          [&id = id](const auto& entry) { return entry.first == id; });
            CharacterSprite* sprite = nullptr;
            if (old != m_sprites.end() && old->second) {
                sprite = old->second;
                // Clearing the slot marks the sprite as taken, so the loop below removes just the
                // leftovers, and a repeated id gets a sprite of its own. From eris and fool to
                // fool alone, the fool's slot is null and eris goes.
                old->second = nullptr;
                sprite->setConfig(std::move(config));
            } else {
                sprite = new CharacterSprite(std::move(config), this, m_ticker);
                // A child made after its parent was shown stays hidden until told to show.
                sprite->show();
            }
            kept.emplace_back(id, sprite);
        }
    }
    // Those that left the stage go at once.
    for (auto& [id, sprite] : m_sprites) {
        if (sprite) {
            // Hiding takes effect now, whereas deleteLater waits for the event loop.
            sprite->hide();
            sprite->deleteLater();
        }
    }
    m_sprites = std::move(kept);
    // Raising each in turn leaves the last on top. Reused sprites would otherwise keep their old
    // stacking among the new ones.
    for (auto& [id, sprite] : m_sprites) {
        sprite->raise();
    }
    // Needed even without a resize, since new sprites have no position yet and reused ones may
    // have changed place.
    placeSprites();
}

// The order is back to front, as stacked.
std::vector<CharacterSprite*> CharacterLayer::sprites() const {
    std::vector<CharacterSprite*> sprites;
    for (const auto& [id, sprite] : m_sprites) {
        sprites.push_back(sprite);
    }
    return sprites;
}

// Looks up the id given in the list, not the config's characterId. If an id was repeated, the
// rearmost sprite is returned; an unknown id gives null.
CharacterSprite* CharacterLayer::sprite(const std::string& characterId) const {
    for (const auto& [id, sprite] : m_sprites) {
        if (id == characterId) {
            return sprite;
        }
    }
    return nullptr;
}

// For a card 200 wide in a layer 1000 wide, the centre place starts at 400 and the far right at
// 800. The bottom edge always meets the layer's, so in a layer lower than the card the top goes
// negative.
QRectF CharacterLayer::cardRectAt(CharacterPosition position, QSizeF layer) {
    const QSizeF card(CharacterSprite::kCardSize);
    double left = 0;
    switch (position) {
    case CharacterPosition::farLeft:
        left = 0;
        break;
    case CharacterPosition::left:
        left = kInset;
        break;
    case CharacterPosition::center:
        left = (layer.width() - card.width()) / 2;
        break;
    case CharacterPosition::right:
        left = layer.width() - kInset - card.width();
        break;
    case CharacterPosition::farRight:
        left = layer.width() - card.width();
        break;
    }
    return {QPointF(left, layer.height() - card.height()), card};
}

void CharacterLayer::placeSprites() {
    const int margin = CharacterSprite::glowMargin();
    for (const auto& [id, sprite] : m_sprites) {
        const QRectF card = cardRectAt(sprite->config().position, size());
        // The card sits inside its widget by the margin, so the widget is moved back by that much.
        // At the far left its x is minus the margin, and the card itself starts at 0.
        sprite->move(static_cast<int>(std::lround(card.left())) - margin,
                     static_cast<int>(std::lround(card.top())) - margin);
    }
}

// Sprites are moved but keep their size, so their rendered cards remain usable.
void CharacterLayer::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeSprites();
}

} // namespace zd
