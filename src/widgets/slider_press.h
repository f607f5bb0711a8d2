#pragma once

// Header only: the screens library is compiled in batches of its sources, and a source of its own
// would move every later source into another batch.

#include <QApplication>
#include <QPointer>
#include <QProxyStyle>
#include <QSlider>

namespace zd {

namespace detail {

// Fusion, except that a left press on a slider's track sets the value under the pointer.
class PressToValueStyle : public QProxyStyle {
public:
    PressToValueStyle() : QProxyStyle(QStringLiteral("Fusion")) {}

    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override {
        if (hint == QStyle::SH_Slider_AbsoluteSetButtons) {
            return Qt::LeftButton;
        }
        if (hint == QStyle::SH_Slider_PageSetButtons) {
            return Qt::NoButton;
        }
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

// One style for every such slider, gone with the application.
inline QStyle* pressToValueStyle() {
    static QPointer<QStyle> style;
    if (!style) {
        style = new PressToValueStyle;
        style->setParent(qApp);
    }
    return style;
}

} // namespace detail

// A left press on the slider's track puts the handle under the pointer, at the value there
// rounded to the slider's own steps, instead of moving it by a page towards the pointer; the
// keys keep their steps. The slider's style sheet still draws it.
inline void setPressSetsValue(QSlider* slider) { slider->setStyle(detail::pressToValueStyle()); }

} // namespace zd
