#pragma once

#include "game/ai/ai_personality.h"

#include <QColor>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <string>
#include <string_view>

namespace zd {

// The only places the portraits read files. Paths are plain file paths (already resolved).

// Whether a file exists at the path. Answered at once: a file check on the local disk.
bool checkFileExists(const QString& path);
// A size × size view of the raster image decoded from the file, kept in proportion and scaled
// down to fit when larger (never cropped, never enlarged); when the file cannot be decoded, what
// fallback returns instead.
QWidget* buildImageFromFile(const QString& path, const std::function<QWidget*()>& fallback, double size);
// A size × size view of the vector image in the file, scaled to cover the square and centred.
QWidget* buildSvgFromFile(const QString& path, double size);

// The square picture of a computer opponent's character: its portrait art when the appearance
// names one (a developer's copy first in debug builds), else a diagonal wash of its primary
// colour with its initial; a robot placeholder when there is no personality. Temporary art
// carries the "TEMP" ribbon; with showFrame, a rounded frame and glow in the primary colour.
class AICharacterPortrait : public QWidget {
    Q_OBJECT
public:
    // What the portrait ended up showing.
    enum class Shown { placeholder, colorFallback, developerImage, assetImage, developerSvg, assetSvg };

    AICharacterPortrait(AIPersonalityPtr personality, double size, bool showFrame = false, QWidget* parent = nullptr);

    Shown shown() const { return m_shown; }
    double portraitSize() const { return m_size; }
    // The square's box inside the widget (with a frame, the widget leaves room for its glow).
    QRectF squareRect() const;
    // The content view (inside any ribbon wrapper); null for the placeholder, which is painted.
    QWidget* content() const { return m_content; }
    bool isWrappedInTempRibbon() const { return m_tempWrapped; }

    // The character colour of a text; grey 500 (0xFF9E9E9E) when it is not hexadecimal.
    static QColor parseColor(std::string_view text);
    // "assets/" followed by the path, unless it already begins with "assets/".
    static std::string assetPathOf(const std::string& portraitPath);

    static constexpr QRgb kPlaceholderFill = 0xFF424242;
    static constexpr QRgb kPlaceholderFrame = 0xFF757575;
    static constexpr QRgb kPlaceholderIcon = 0xFF9E9E9E;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* buildImageOrFallback(const std::string& path, const std::string& name, const QColor& primary,
                                  const QColor& accent);
    QWidget* buildColorFallback(const std::string& name, const QColor& primary, const QColor& accent) const;
    void buildPlaceholder(QPainter& painter, const QRectF& square) const;
    void placeContent();

    AIPersonalityPtr m_personality;
    double m_size;
    bool m_showFrame;
    QColor m_primary;
    Shown m_shown = Shown::placeholder;
    QPointer<QWidget> m_content;
    QPointer<QWidget> m_outer;
    bool m_tempWrapped = false;
    QWidget* m_clip = nullptr;
};

} // namespace zd
