#pragma once

#include "screens/story/widgets/stage_switcher.h"

#include <QImage>
#include <QRectF>
#include <QSizeF>
#include <QWidget>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

class QPainter;

namespace zd {

// Where an illustration stands in the scene.
enum class IllustrationAlignment { topCenter, bottomCenter, centerLeft, centerRight, center };

// "top", "bottom", "left" and "right" (exactly as written); any other text centres.
IllustrationAlignment illustrationAlignment(std::string_view position);
// Whether the picture is a vector graphic: its path ends with ".svg" in any case.
bool isSvgIllustration(std::string_view path);

// The picture of an illustration beat with its frame and caption, over a cover that dims the
// scene. The pictures are drawn once per size into kept images.
class IllustrationContent {
public:
    static constexpr QSizeF kMissingBoxSize{300, 200};
    static constexpr QRgb kMissingBoxColor = 0xFF212121;
    static constexpr QRgb kMissingTextColor = 0xFF757575;
    static constexpr QRgb kGlowColor = 0xFF673AB7;

    IllustrationContent(std::string path, std::optional<std::string> caption, IllustrationAlignment alignment,
                        double scale, bool isSvg);

    const std::string& path() const { return m_path; }
    const std::optional<std::string>& caption() const { return m_caption; }
    IllustrationAlignment alignment() const { return m_alignment; }
    double scale() const { return m_scale; }
    bool isSvg() const { return m_isSvg; }

    // The asset the picture is read from.
    static std::string assetPath(const std::string& path);

    // The largest frame for an area: 70 % of its width by 50 % of its height, both times the scale.
    QSizeF maxFrameSize(QSizeF area) const;

    struct Layout {
        QRectF frame;
        // None without a caption.
        std::optional<QRectF> caption;
        // The picture inside the frame; none when it could not be read.
        bool pictureShown = false;
        // A raster picture that could not be read shows the "Image not found:" box.
        bool missingBox = false;
    };
    Layout layout(QSizeF area, qreal devicePixelRatio = 1.0) const;

    void paint(QPainter& painter, QSizeF area, qreal devicePixelRatio = 1.0) const;

private:
    // The picture fitted whole into the largest frame, in device pixels (kept).
    const QImage& picture(QSizeF area, qreal devicePixelRatio) const;
    QSizeF captionSize(QSizeF area) const;

    std::string m_path;
    std::optional<std::string> m_caption;
    IllustrationAlignment m_alignment;
    double m_scale;
    bool m_isSvg;
    mutable QImage m_picture;
    mutable QSize m_pictureFor;
};

// What the story player passes for the illustration on show.
struct IllustrationInputs {
    std::optional<std::string> path;
    std::optional<std::string> caption;
    std::string position = "center";
    double scale = 1.0;
    std::string transition = "fade";
    bool isVisible = false;
};

// Shows an illustration beat's picture over the scene and beneath the dialogue: a picture of a
// new path comes in as the one before goes out, both over 500 ms ("none" brings it in at once;
// the hide the controller reports always fades). "slide" also rises into place from 10 % of its
// height below. While a picture shows, its cover takes every click, so nothing beneath reacts.
class IllustrationOverlay : public QWidget {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kDuration{500};

    explicit IllustrationOverlay(IllustrationInputs inputs = {}, QWidget* parent = nullptr,
                                 Ticker& ticker = Ticker::instance());

    void setInputs(IllustrationInputs inputs);
    const IllustrationInputs& inputs() const { return m_inputs; }

    // One picture on show, bottom to top; none for the empty one.
    struct Shown {
        const IllustrationContent* content = nullptr;
        double opacity = 1.0;
        double offsetY = 0.0;
        bool outgoing = false;
    };
    std::vector<Shown> shownContents() const;
    bool isAnimating() const { return m_switcher.isAnimating(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    using Content = std::optional<IllustrationContent>;
    static Content contentFor(const IllustrationInputs& inputs);
    void onSwitcherChanged();
    bool showsContent() const;

    IllustrationInputs m_inputs;
    StageSwitcher<Content> m_switcher;
};

} // namespace zd
