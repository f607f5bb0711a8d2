#pragma once

#include "widgets/animation_clock.h"
#include "widgets/ticker.h"

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zd {

// One of the story's characters as the dialogue box and the stage show it: the name on the
// speaker tag and on the card, and the colour of the tag and the box's border. A plain table, no
// widget: the box, the stage and the world map all read it.
struct CharacterMetadata {
    QString id;
    QString displayName;
    QColor color;
    QStringList expressions;

    // The known entry for the id in lower case (its id stays the table's key); any other id gets
    // a new entry with the id as given, a name formatted from it, white and "neutral" alone.
    // Never fails; an empty id gives an empty name.
    static CharacterMetadata getMetadata(const QString& id);
    // "darkLord" and "dark_lord" both give "Dark Lord": camelCase is split, "_" becomes a blank,
    // and each word's first letter is raised while the rest of the word stays as it is.
    static QString formatCharacterName(const QString& id);
};

// The five places on stage.
enum class CharacterPosition { left, center, right, farLeft, farRight };

// How one character is shown.
struct CharacterDisplayConfig {
    std::string characterId;
    std::string expression = "neutral";
    CharacterPosition position = CharacterPosition::center;
    bool isSpeaking = false;
    double scale = 1.0;
    QPointF offset;
    bool operator==(const CharacterDisplayConfig&) const = default;
};

// A character's card on stage: its colour and icon by the stage's own table (the id compared in
// lower case; any other id is grey with a person), and the key its pictures are kept under.
struct StageCharacterLook {
    std::string key;
    std::string_view icon;
    QRgb color = 0;
};
StageCharacterLook stageCharacterLook(const std::string& characterId);
// The name on the card: the metadata's display name, else the id with "_" read as a blank and
// every word's first character in upper case, the rest unchanged.
std::string stageCharacterName(const std::string& characterId);
// The authored picture of the character for the expression.
std::string stageCharacterPicturePath(const std::string& characterId, const std::string& expression);

// One character on stage, drawn as a tall card in its colour with its picture (or icon), name
// and expression. It appears and disappears at once; only its brightness moves: fully opaque
// while it speaks, 60 % otherwise, over 200 ms. The card is drawn once per expression into a
// kept image, so a frame of the change only copies it.
class CharacterSprite : public QWidget {
    Q_OBJECT
public:
    static constexpr QSize kCardSize{300, 500};
    static constexpr std::chrono::milliseconds kOpacityDuration{200};
    static constexpr double kQuietOpacity = 0.6;

    explicit CharacterSprite(CharacterDisplayConfig config, QWidget* parent = nullptr,
                             Ticker& ticker = Ticker::instance());

    void setConfig(CharacterDisplayConfig config);
    const CharacterDisplayConfig& config() const { return m_config; }

    // The card's opacity now.
    double cardOpacity() const;
    bool isFading() const { return m_fade.isAnimating(); }
    // Room around the card for its glow: the widget is the card grown by this on every side.
    static int glowMargin();
    // Where the card lies in the widget.
    QRectF cardRect() const;
    // Whether the card shows an authored picture (else the icon).
    bool showsPicture() const;
    // How many times the card was drawn (once per expression).
    int cardDraws() const { return m_cardDraws; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const QImage& cardImage();
    QImage characterPicture(QSize pixels) const;

    CharacterDisplayConfig m_config;
    AnimationClock m_fade;
    double m_fadeFrom = 1.0;
    double m_fadeTo = 1.0;
    QImage m_card;
    std::string m_cardFor;
    int m_cardDraws = 0;
};

// The characters on stage at their five places along the bottom: farLeft at the left edge, left
// 50 px in, center in the middle, right 50 px from the right edge and farRight at the right edge;
// later places and later characters at one place stand in front. The one whose id is the speaker's
// speaks. Sprites live as long as their character stays on stage, so their brightness moves
// smoothly when the speaker changes.
class CharacterLayer : public QWidget {
    Q_OBJECT
public:
    static constexpr int kInset = 50;

    explicit CharacterLayer(QWidget* parent = nullptr, Ticker& ticker = Ticker::instance());

    // The characters on stage in the host's order (id and config), and the current speaker.
    void setCharacters(const std::vector<std::pair<std::string, CharacterDisplayConfig>>& characters,
                       const std::optional<std::string>& speakerId);

    // The sprites, back to front.
    std::vector<CharacterSprite*> sprites() const;
    CharacterSprite* sprite(const std::string& characterId) const;
    // Where the card of a place stands in a layer of this size.
    static QRectF cardRectAt(CharacterPosition position, QSizeF layer);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeSprites();

    Ticker& m_ticker;
    std::vector<std::pair<std::string, CharacterSprite*>> m_sprites;
};

} // namespace zd
