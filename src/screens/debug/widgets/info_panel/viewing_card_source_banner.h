#pragma once

#include "screens/debug/widgets/info_panel/info_panel_scaling.h"

#include <QColor>
#include <QString>

#include <optional>
#include <string>

namespace zd {

class InfoPanelBox;
class InfoPanelLabel;

// Whose card the viewed-card inspector shows, in a tinted box with an eye: "Card Preview"
// without a source, else the source followed by "'s Card". Blue without a source or when the
// source is player 1's name, red otherwise. Its sizes are fixed.
class ViewingCardSourceBanner final : public InfoPanelSection {
    Q_OBJECT
public:
    ViewingCardSourceBanner(std::optional<std::string> source, std::optional<std::string> player1Name, QWidget* parent);

    static QString bannerText(const std::optional<std::string>& source);
    static QColor bannerColor(const std::optional<std::string>& source, const std::optional<std::string>& player1Name);

    QColor color() const { return m_color; }
    InfoPanelBox* box() const { return m_box; }
    InfoPanelLabel* label() const { return m_label; }

protected:
    void build() override;

private:
    QString m_text;
    QColor m_color;
    InfoPanelBox* m_box = nullptr;
    InfoPanelLabel* m_label = nullptr;
};

} // namespace zd
