/*
 * Lays the world screen's modal panels over their parent widget and keeps them in step with the
 * hub's state. A change signal from the hub leads to one pass that checks each panel's flag or
 * value: a panel that is off is hidden, one that is on is built at first need, given current data,
 * sized and shown. Panels are kept and reused after closing. Data flows one way, because the
 * callbacks change the hub or call into it instead of hiding a panel themselves. A last step sets
 * the stacking order and hides the host when no panel is open.
 */
#include "screens/world/world_modal_panels.h"

#include "navigation/nav_ext.h"
#include "platform/async.h"
#include "screens/deck_builder/widgets/card_preview/card_preview_overlay.h"
#include "screens/world/world_card_inventory.h"
#include "screens/world/world_hud.h"
#include "screens/world/world_map_test_screen_state.h"

#include <nlohmann/json.hpp>

#include <QEvent>
#include <QResizeEvent>

namespace zd {

// With a parent, the host covers its whole rectangle and watches its events to follow later
// resizes. Without one, it keeps its own geometry.
WorldModalPanels::WorldModalPanels(WorldMapTestScreenState& hub, QWidget* parent) : QWidget(parent), m_hub(hub) {
    setObjectName("WorldModalPanels");
    if (parent != nullptr) {
        m_followed = parent;
        parent->installEventFilter(this);
        setGeometry(parent->rect());
    }
    connect(&m_hub, &WorldMapTestScreenState::changed, this, &WorldModalPanels::refresh);
    // The signal reports only later changes, so this first pass picks up what the hub already
    // holds and hides the host if nothing is open.
    refresh();
}

WorldModalPanels::~WorldModalPanels() {
    if (m_followed) {
        m_followed->removeEventFilter(this);
    }
}

// Looks a panel up by the object name it gets when built, such as "w_inv". The result is null
// until that panel has been opened once, and a closed panel is still found.
QWidget* WorldModalPanels::panel(const char* key) const { return findChild<QWidget*>(QString::fromLatin1(key)); }

void WorldModalPanels::refresh() {
    refreshInventory();
    refreshCards();
    refreshAlchemy();
    refreshPreview();
    refreshMenu();
    refreshSettings();
    refreshShop();
    refreshConfidants();
    refreshDuelResult();
    // Must come last, since it reads the hidden state that the calls above have just set.
    stack();
}

void WorldModalPanels::refreshInventory() {
    const bool shown = m_hub._showInventory;
    if (!shown) {
        if (m_inventory) {
            m_inventory->hide();
        }
        return;
    }
    // Closing only clears the flag; the panel is hidden by the branch above on the next refresh.
    auto onClose = [this] {
        m_hub._showInventory = false;
        m_hub._rebuild();
    };
    auto onAction = [this](const InvItem& item, const ItemAction& action) { m_hub._onItemAction(item, action); };
    // Taken before the panel is built or shown, because afterwards a fresh opening could not be
    // told from a refresh of an open panel. It keeps reopen() to once per opening.
    const bool opening = !m_inventory || m_inventory->isHidden();
    if (!m_inventory) {
        m_inventory = new WorldInventoryOverlay(m_hub._inventoryItems(), onClose, onAction, this);
        m_inventory->setObjectName("w_inv");
    } else {
        m_inventory->setInputs(m_hub._inventoryItems(), onClose, onAction);
    }
    if (opening) {
        m_inventory->reopen();
    }
    m_inventory->setGeometry(rect());
    m_inventory->show();
}

void WorldModalPanels::refreshCards() {
    if (!m_hub._showCards) {
        if (m_cards) {
            m_cards->hide();
        }
        return;
    }
    WorldCardInventoryOverlay::Inputs inputs;
    inputs.cards = m_hub._collectedCards();
    inputs.onClose = [this] {
        m_hub._showCards = false;
        m_hub._rebuild();
    };
    inputs.onOpenDeckBuilder = [this] { detach(m_hub._openDeckBuilder(), "[WorldMap] deck builder"); };
    // _showCards stays set, so the preview opens over the card list and closing it leads back
    // there.
    inputs.onPreview = [this](const CardModelPtr& card) {
        m_hub._previewCard = card;
        m_hub._rebuild();
    };
    if (!m_cards) {
        m_cards = new WorldCardInventoryOverlay(std::move(inputs), this);
        m_cards->setObjectName("w_cards");
    } else {
        m_cards->setInputs(std::move(inputs));
    }
    m_cards->setGeometry(rect());
    m_cards->show();
}

void WorldModalPanels::refreshAlchemy() {
    if (!m_hub._showAlchemy) {
        if (m_alchemy) {
            m_alchemy->hide();
        }
        return;
    }
    WorldAlchemyOverlay::Inputs inputs;
    for (CollectedCard& owned : m_hub._collectedCards()) {
        // Relics and entries without a card are left out. The null test has to come first, as
        // isRelic() is called through the pointer.
        if (owned.card && !owned.card->isRelic()) {
            inputs.cards.push_back(std::move(owned));
        }
    }
    inputs.materials = m_hub._materials;
    inputs.recipes = m_hub._knownRecipes();
    inputs.onDisenchant = [this](const CardModelPtr& card) {
        detach(m_hub._disenchant(card), "[WorldMap] disenchant");
    };
    inputs.onInspect = [this](const CardModelPtr& card) {
        m_hub._previewCard = card;
        m_hub._rebuild();
    };
    inputs.onCraft = [this](const AlchemyRecipe& recipe) { m_hub._craft(recipe); };
    inputs.onClose = [this] {
        m_hub._showAlchemy = false;
        m_hub._rebuild();
    };
    const bool opening = !m_alchemy || m_alchemy->isHidden();
    if (!m_alchemy) {
        m_alchemy = new WorldAlchemyOverlay(std::move(inputs), this);
        m_alchemy->setObjectName("w_alchemy");
    } else {
        m_alchemy->setInputs(std::move(inputs));
    }
    if (opening) {
        m_alchemy->reopen();
    }
    m_alchemy->setGeometry(rect());
    m_alchemy->show();
}

void WorldModalPanels::refreshPreview() {
    if (!m_hub._previewCard) {
        if (m_preview) {
            m_preview->hide();
        }
        return;
    }
    CardPreviewOverlay::Inputs inputs;
    inputs.card = m_hub._previewCard;
    inputs.onClose = [this] {
        m_hub._previewCard = nullptr;
        m_hub._rebuild();
    };
    if (!m_preview) {
        m_preview = new CardPreviewOverlay(std::move(inputs), this);
        // The hidden test matters when the same card is previewed twice in a row: the card has not
        // changed, but the closed panel still needs its inputs set again.
        m_preview->setObjectName("w_preview");
    } else if (m_preview->inputs().card != m_hub._previewCard || m_preview->isHidden()) {
        // Only another card makes the panel again; a rebuild for something else leaves it be.
        m_preview->setInputs(std::move(inputs));
    }
    m_preview->setGeometry(rect());
    m_preview->show();
}

void WorldModalPanels::refreshMenu() {
    if (!m_hub._showMenu) {
        if (m_menu) {
            m_menu->hide();
        }
        return;
    }
    // Each switch the menu opens closes the menu first; every change then rebuilds.
    auto openPanel = [this](bool WorldMapTestScreenState::*flag) {
        // Captures the member pointer by value, so the callback stays valid after openPanel has
        // returned. For _showCards it clears _showMenu, sets _showCards and rebuilds once, so one
        // refresh sees both changes.
        return [this, flag] {
            m_hub._showMenu = false;
            m_hub.*flag = true;
            m_hub._rebuild();
        };
    };
    WorldMenuOverlay::Inputs inputs;
    inputs.onClose = [this] {
        m_hub._showMenu = false;
        m_hub._rebuild();
    };
    inputs.onInventory = openPanel(&WorldMapTestScreenState::_showInventory);
    inputs.onCards = openPanel(&WorldMapTestScreenState::_showCards);
    inputs.onEquipment = [this] { detach(m_hub._openEquipment(), "[WorldMap] equipment"); };
    inputs.onAlchemy = openPanel(&WorldMapTestScreenState::_showAlchemy);
    inputs.onConfidants = openPanel(&WorldMapTestScreenState::_showConfidants);
    inputs.onSettings = openPanel(&WorldMapTestScreenState::_showSettings);
    inputs.onQuit = [this] { NavExt::backOrFallback(this, "/main-menu"); };
    if (!m_menu) {
        m_menu = new WorldMenuOverlay(std::move(inputs), this);
        m_menu->setObjectName("w_menu");
    } else {
        m_menu->setInputs(std::move(inputs));
    }
    m_menu->setGeometry(rect());
    m_menu->show();
}

void WorldModalPanels::refreshSettings() {
    if (!m_hub._showSettings) {
        if (m_settings) {
            m_settings->hide();
        }
        return;
    }
    auto onClose = [this] {
        m_hub._showSettings = false;
        m_hub._rebuild();
    };
    // Hands the task to the overlay instead of detaching it here, so the overlay decides how to
    // run it.
    auto onReset = [this]() -> QCoro::Task<void> { return m_hub._resetDemo(); };
    auto onPersistChanged = [this](bool on) { detach(m_hub._setPersist(on), "[WorldMap] persist"); };
    const bool opening = !m_settings || m_settings->isHidden();
    if (!m_settings) {
        m_settings = new WorldSettingsOverlay(onClose, onReset, m_hub._persist(), onPersistChanged, this);
        m_settings->setObjectName("w_settings");
    } else {
        m_settings->setInputs(onClose, onReset, m_hub._persist(), onPersistChanged);
        // A new panel gets the persist value through its constructor, so only a reused one needs
        // reopen().
        if (opening) {
            m_settings->reopen(m_hub._persist());
        }
    }
    m_settings->setGeometry(rect());
    m_settings->show();
}

void WorldModalPanels::refreshShop() {
    // The zone is required as well as the shop, because it supplies the currency's id, symbol and
    // decimals.
    if (!m_hub._shop || !m_hub._zone) {
        if (m_shop) {
            m_shop->hide();
        }
        return;
    }
    const Zone& zone = *m_hub._zone;
    // Null when the wallet has no entry for this currency; the shop then shows a balance of 0.
    const double* held = m_hub._wallet.find(zone.currencyId);
    auto onBuy = [this](const ShopEntry& entry) { m_hub._buyShopEntry(entry); };
    auto onClose = [this] {
        m_hub._shop.reset();
        m_hub._rebuild();
    };
    if (!m_shop) {
        m_shop = new WorldShopOverlay(QStringLiteral("Shop"), m_hub._shopOffers(), held ? *held : 0.0,
                                      zone.currencySymbol, zone.currencyDecimals, onBuy, onClose, this);
        m_shop->setObjectName("w_shop");
    } else {
        m_shop->setInputs(QStringLiteral("Shop"), m_hub._shopOffers(), held ? *held : 0.0, zone.currencySymbol,
                          zone.currencyDecimals, onBuy, onClose);
    }
    m_shop->setGeometry(rect());
    m_shop->show();
}

void WorldModalPanels::refreshConfidants() {
    if (!m_hub._showConfidants) {
        if (m_confidants) {
            m_confidants->hide();
        }
        return;
    }
    auto onClose = [this] {
        m_hub._showConfidants = false;
        m_hub._rebuild();
    };
    std::map<std::string, int64_t> vars = wholeNumberVars(m_hub._world.vars.get());
    if (!m_confidants) {
        m_confidants = new WorldConfidantsOverlay(m_hub._confidants, std::move(vars), onClose, this);
        m_confidants->setObjectName("w_confidants");
    } else {
        m_confidants->setInputs(m_hub._confidants, std::move(vars), onClose);
    }
    m_confidants->setGeometry(rect());
    m_confidants->show();
}

void WorldModalPanels::refreshDuelResult() {
    if (!m_hub._duelResult) {
        if (m_duelResult) {
            m_duelResult->hide();
        }
        return;
    }
    const DuelProgress& progress = m_hub._duelProgress;
    // Clears nothing here: what follows the result, including when the panel goes away, is left to
    // the hub.
    auto onContinue = [this] { m_hub._afterDuelResult(); };
    if (!m_duelResult) {
        m_duelResult = new WorldDuelResultOverlay(*m_hub._duelResult, progress.level, progress.exp,
                                                  progress.expToNext(), onContinue, this);
        m_duelResult->setObjectName("w_duelresult");
    } else {
        m_duelResult->setInputs(*m_hub._duelResult, progress.level, progress.exp, progress.expToNext(), onContinue);
    }
    m_duelResult->setGeometry(rect());
    m_duelResult->show();
}

// Raises the open panels in list order, so a later one lies above an earlier one: with cards and
// preview both open, the preview ends on top. The test uses isHidden(), a panel's own state, not
// isVisible(), which is false for every child of a hidden host and would keep the host from ever
// showing again.
void WorldModalPanels::stack() {
    bool any = false;
    for (QWidget* panel : std::initializer_list<QWidget*>{m_inventory, m_cards, m_alchemy, m_preview, m_menu,
                                                          m_settings, m_shop, m_confidants, m_duelResult}) {
        if (panel != nullptr && !panel->isHidden()) {
            panel->raise();
            any = true;
        }
    }
    // An empty host is hidden because it spans the whole parent and would otherwise lie over the
    // world and take its mouse input.
    setVisible(any);
    if (any) {
        raise();
    }
}

// The parent already has its new size when the resize event arrives, so rect() is current. The
// event is passed on to the base class, not consumed, and the parent still handles it.
bool WorldModalPanels::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_followed && event->type() == QEvent::Resize) {
        setGeometry(m_followed->rect());
    }
    return QWidget::eventFilter(watched, event);
}

// Passes the host's new size on to the panels built so far, hidden ones included; those not yet
// built are null and are sized when first shown.
void WorldModalPanels::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    for (QWidget* panel : std::initializer_list<QWidget*>{m_inventory, m_cards, m_alchemy, m_preview, m_menu,
                                                          m_settings, m_shop, m_confidants, m_duelResult}) {
        if (panel != nullptr) {
            panel->setGeometry(rect());
        }
    }
}

} // namespace zd
