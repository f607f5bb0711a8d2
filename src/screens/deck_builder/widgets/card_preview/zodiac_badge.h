#pragma once

#include <QWidget>

#include <string>

namespace zd::card_preview {

// A hero's zodiac sign: its glyph beside its name over its element, in the sign's colour. A sign
// outside the twelve shows nothing (the badge is then empty and hidden).
class ZodiacBadge : public QWidget {
    Q_OBJECT
public:
    explicit ZodiacBadge(const std::string& sign, QWidget* parent = nullptr);
    bool isKnown() const { return m_known; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_known = false;
    QColor m_color;
};

} // namespace zd::card_preview
