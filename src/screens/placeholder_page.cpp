/*
 * Builds a column with the route's name and a back button, which goes through NavExt with
 * "/main-menu" as the fallback.
 */
#include "screens/placeholder_page.h"

#include "navigation/nav_ext.h"
#include "platform/localization.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace zd {

PlaceholderPage::PlaceholderPage(std::string routeName, QWidget* parent)
    : QWidget(parent), m_routeName(std::move(routeName)) {
    // The parameter has been moved from by now, so the name is read from the member.
    setObjectName(QString::fromStdString(m_routeName));
    auto* layout = new QVBoxLayout(this);
    // This stretch and the one at the end share the spare height, which centres the column.
    layout->addStretch();
    auto* title = new QLabel(QString::fromStdString(m_routeName), this);
    title->setObjectName("routeName");
    title->setAlignment(Qt::AlignCenter);
    QFont font = title->font();
    font.setPointSize(24);
    title->setFont(font);
    layout->addWidget(title);
    auto* back = new QPushButton(QString::fromStdString(zd::tr("common.back")), this);
    back->setObjectName("back");
    connect(back, &QPushButton::clicked, this, [this] { NavExt::backOrFallback(this, "/main-menu"); });
    NavExt::setBackControl(this, back);
    layout->addWidget(back, 0, Qt::AlignHCenter);
    layout->addStretch();
}

} // namespace zd
