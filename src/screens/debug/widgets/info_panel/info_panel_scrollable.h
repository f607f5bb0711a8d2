#pragma once

#include "screens/debug/widgets/info_panel/info_panel_scaling.h"

#include <functional>
#include <vector>

class QScrollArea;
class QVBoxLayout;

namespace zd {

// The frame of every inspector: its sections in one column, each as wide as the column, in a
// view that scrolls up and down only, with an inset of 8 around the view.
class InfoPanelScrollable final : public InfoPanelSection {
    Q_OBJECT
public:
    // Makes one section with its parent in place (the column).
    using SectionBuilder = std::function<QWidget*(QWidget* column)>;

    explicit InfoPanelScrollable(QWidget* parent);
    // The sections made in order, each with the column as its parent.
    InfoPanelScrollable(const std::vector<SectionBuilder>& sections, QWidget* parent);

    // The parent to create sections with, so they find the panel's scale while they build.
    QWidget* column() const { return m_column; }
    // Appends a section (made with column() as its parent) below the others.
    void addSection(QWidget* section);
    // The sections in their order.
    std::vector<QWidget*> sections() const;
    QScrollArea* scrollArea() const { return m_scroll; }

protected:
    void build() override;
    // The sections were given from outside: a rebuild keeps them and only sets the inset anew.
    void clearContent() override {}

private:
    QScrollArea* m_scroll = nullptr;
    QWidget* m_column = nullptr;
    QVBoxLayout* m_columnLayout = nullptr;
};

} // namespace zd
