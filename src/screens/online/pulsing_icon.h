#pragma once

// The large icon of the online waiting pages: one Material glyph that breathes, its value running
// from 0 to 1 and back over 2 s each way, forever; drawn scaled by 0.8 + 0.4·v with opacity
// 0.5 + 0.5·v. Only its own rectangle is repainted.

#include <QColor>
#include <QWidget>

class QVariantAnimation;

namespace zd {

namespace MaterialIcons {
inline constexpr char16_t cloudUpload = 0xE2C3; // a cloud with an upward arrow
} // namespace MaterialIcons

class PulsingIcon : public QWidget {
public:
    static constexpr int kHalfPeriodMs = 2000;

    PulsingIcon(char16_t glyph, QColor color, int glyphSize, QWidget* parent = nullptr);
    ~PulsingIcon() override;

    char16_t glyph() const { return m_glyph; }
    QColor color() const { return m_color; }
    // The pulse's value now, 0 to 1.
    double value() const { return m_value; }
    double scale() const { return 0.8 + 0.4 * m_value; }
    double opacity() const { return 0.5 + 0.5 * m_value; }
    void stop();
    // Another glyph or colour; the pulse goes on where it is.
    void setGlyph(char16_t glyph, QColor color);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    char16_t m_glyph;
    QColor m_color;
    int m_glyphSize;
    double m_value = 0;
    QVariantAnimation* m_animation;
};

} // namespace zd
