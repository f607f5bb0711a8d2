#pragma once

// The shop of the world map: a dimmed layer that catches presses without acting on them, and a
// centred panel with the title, the money on hand, the close button and one row per offer (its
// picture, its name on at most two lines, its price and a Buy button). It holds no state: the
// host hands it the offers and the money on every rebuild. Only the close button closes it.
// Offer names come from data files and are shown as plain text.

#include "screens/world/world_hud.h"
#include "screens/world/world_shop.h"

#include <QPointer>
#include <QString>

#include <functional>
#include <string>
#include <vector>

class QAbstractButton;
class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace zd {

// A name drawn on at most two lines, the second cut with an ellipsis.
class WorldShopName : public QWidget {
    Q_OBJECT
public:
    WorldShopName(QString text, QWidget* parent = nullptr);
    const QString& text() const { return m_text; }
    // The lines as drawn at the current width.
    QStringList shownLines() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {0, sizeHint().height()}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
};

class WorldShopOverlay : public Modal {
    Q_OBJECT
public:
    static constexpr int kWidth = 460;
    static constexpr int kRowGap = 8;
    static constexpr int kIconSize = 30;
    static constexpr double kDimOpacity = 0.54;
    static constexpr QRgb kAffordable = 0xFF81C784;
    static constexpr QRgb kTooDear = 0xFFE57373;
    static constexpr QRgb kCardAccent = 0xFFFFCA28;
    static constexpr const char* kEmptyText = "Nothing for sale.";

    using BuyCallback = std::function<void(const ShopEntry&)>;

    WorldShopOverlay(QString title, std::vector<ShopOffer> offers, double money, std::string currencySymbol,
                     int64_t decimals, BuyCallback onBuy, HudCallback onClose, QWidget* parent = nullptr);
    // A rebuild's new inputs; the list keeps where it was scrolled to.
    void setInputs(QString title, std::vector<ShopOffer> offers, double money, std::string currencySymbol,
                   int64_t decimals, BuyCallback onBuy, HudCallback onClose);

    // The symbol directly followed by the amount with the decimals.
    QString _money(double amount) const;

    // The rows in offer order, with their Buy buttons and price labels.
    const std::vector<QWidget*>& rows() const { return m_rows; }
    const std::vector<QAbstractButton*>& buyButtons() const { return m_buyButtons; }
    const std::vector<QLabel*>& prices() const { return m_prices; }
    QLabel* moneyLabel() const { return m_moneyLabel; }
    QScrollArea* scrollArea() const { return m_scroll; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void rebuildRows();
    QWidget* _row(const ShopOffer& offer, QWidget* parent);

    QString m_title;
    std::vector<ShopOffer> m_offers;
    double m_money = 0;
    std::string m_symbol;
    int64_t m_decimals = 0;
    BuyCallback m_onBuy;
    HudCallback m_onClose;

    QLabel* m_titleLabel = nullptr;
    QLabel* m_moneyLabel = nullptr;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_list = nullptr;
    std::vector<QWidget*> m_rows;
    std::vector<QAbstractButton*> m_buyButtons;
    std::vector<QLabel*> m_prices;
};

} // namespace zd
