#pragma once

#include "platform/lifetime.h"
#include "screens/deck_builder/widgets/card_preview/card_preview_overlay.h"
#include "widgets/confirm_dialog.h"
#include "widgets/fullscreen_aware_mixin.h"

#include <QColor>
#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>

class QLabel;
class QPushButton;
class QToolButton;

namespace zd {

class CardBrowserPanel;
class DeckBuilderController;
class DeckPanel;
class MobileTabbedLayout;
class ProgressSpinner;

// The free-play deck builder ("/deck-builder"): an app bar with the way back, the deck's status
// chip and the actions NEW, RANDOM, LOAD, SAVE and SAVE AS, over the card browser beside the
// deck panel in a layout chosen by the width (a row from 1000 px, a 300-px panel from 700, two
// tabs below), the card preview above them on request. It makes its controller when it opens,
// starts it without waiting and destroys it when it closes; its parts live as long as it does
// and follow the controller's changes.
class DeckBuilderScreen : public QWidget {
    Q_OBJECT
public:
    // Runs on the new controller before it starts (tests give it a card source).
    using ControllerSetup = std::function<void(DeckBuilderController&)>;

    enum class Layout { wide, medium, narrow };
    static constexpr int kWideFrom = 1000;
    static constexpr int kMediumFrom = 700;
    static constexpr int kMediumPanelWidth = 300;

    explicit DeckBuilderScreen(QWidget* parent = nullptr, ControllerSetup setup = {});
    ~DeckBuilderScreen() override;

    // The layout for a body of that width.
    static Layout layoutFor(int width);

    DeckBuilderController* controller() const { return m_controller.get(); }
    Layout currentLayout() const { return m_layout; }
    CardBrowserPanel* browser() const { return m_browser; }
    DeckPanel* deckPanel() const { return m_panel; }
    MobileTabbedLayout* tabs() const { return m_tabs; }
    CardPreviewOverlay* previewOverlay() const { return m_overlay; }
    QWidget* loadingView() const { return m_loading; }
    QWidget* errorView() const { return m_error; }
    QLabel* errorText() const { return m_errorText; }
    QPushButton* retryButton() const { return m_retry; }
    QToolButton* backButton() const { return m_back; }
    QLabel* titleLabel() const { return m_title; }
    QLabel* chipName() const { return m_chipName; }
    QLabel* chipCount() const { return m_chipCount; }
    QLabel* chipIcon() const { return m_chipIcon; }
    // "NEW", "RANDOM", "LOAD", "SAVE" or "SAVE AS".
    QPushButton* actionButton(const QString& label) const;
    // Whether the chip shows the check (true) or the warning.
    bool chipShowsValid() const { return m_chipValid == 1; }

    // The actions of the app bar and the back arrow.
    QCoro::Task<void> handleSave();
    QCoro::Task<void> showSaveDialog();
    QCoro::Task<void> showLoadDialog();
    QCoro::Task<void> confirmRandomDeck();
    QCoro::Task<void> confirmNewDeck();
    QCoro::Task<void> confirmExit();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // The question before the current deck is replaced: none for an empty deck; otherwise the
    // unsaved or the saved form of it, and true when the player lets it go (after a save that
    // worked, for "save").
    using DeckQuestion = ConfirmDialog::Spec (*)(const std::string& deckName);
    QCoro::Task<bool> mayReplaceDeck(DeckQuestion unsavedQuestion, DeckQuestion savedQuestion);

    QWidget* buildAppBar();
    QWidget* buildBody();
    void refresh();
    void refreshAppBar();
    void refreshBody();
    void placeBody();
    void showSnack(const QString& text, QColor background);
    // The load dialog's delete action: true when the deck is gone; a failure says so.
    QCoro::Task<bool> deleteSavedDeck(std::string deckName);

    std::unique_ptr<DeckBuilderController> m_controller;
    FullscreenAwareMixin m_fullscreen;
    Lifetime m_lifetime;

    QToolButton* m_back = nullptr;
    QWidget* m_appBar = nullptr;
    QLabel* m_title = nullptr;
    QWidget* m_chip = nullptr;
    QLabel* m_chipName = nullptr;
    QLabel* m_chipCount = nullptr;
    QLabel* m_chipIcon = nullptr;
    int m_chipValid = -1;
    QRgb m_chipCountColor = 0;
    // What the actions' labels were last fitted to: the bar's width and the chip's texts.
    struct ActionsFit {
        int width = 0;
        QString name;
        QString count;
        bool operator==(const ActionsFit&) const = default;
    };
    std::optional<ActionsFit> m_actionsFit;
    std::vector<QPushButton*> m_actions;

    QWidget* m_body = nullptr;
    QWidget* m_loading = nullptr;
    ProgressSpinner* m_spinner = nullptr;
    QWidget* m_error = nullptr;
    QLabel* m_errorText = nullptr;
    QPushButton* m_retry = nullptr;
    QWidget* m_main = nullptr;
    CardBrowserPanel* m_browser = nullptr;
    QWidget* m_divider = nullptr;
    DeckPanel* m_panel = nullptr;
    MobileTabbedLayout* m_tabs = nullptr;
    QPointer<CardPreviewOverlay> m_overlay;
    Layout m_layout = Layout::wide;
    bool m_layoutPlaced = false;
};

} // namespace zd
