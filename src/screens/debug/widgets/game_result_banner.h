#pragma once

// The end-of-match screen: the outcome as the viewer sees it, the reason, the turns played, the
// rating change after an online match, the host's RESTART and BACK, and in a computer match that
// restarts by itself the countdown with CANCEL and the copy of the battle log. Minimised, it is a
// small chip at the top that brings it back. It keeps no state: the body hands it new inputs.

#include <QColor>
#include <QDateTime>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QPushButton;

namespace zd {

enum class GameResultType { victory, defeat, scenarioComplete, draw };

// The viewer's rating after the match and its change (new minus old).
struct EloChangeInfo {
    int64_t newElo = 0;
    int64_t eloChange = 0;
    bool operator==(const EloChangeInfo&) const = default;
};

struct GameResultBannerInputs {
    GameResultType resultType = GameResultType::victory;
    std::optional<std::string> winnerName;
    std::optional<std::string> reason;
    int64_t turnCount = 0;
    bool isMinimized = false;
    std::function<void()> onToggleMinimize;
    std::function<void()> onRestart;
    std::function<void()> onBack;
    std::optional<int> countdownSeconds;
    std::function<void()> onCancelCountdown;
    bool isSpectator = false;
    std::optional<std::vector<std::string>> battleLogs;
    std::optional<EloChangeInfo> eloInfo;
};

class GameResultBanner : public QWidget {
    Q_OBJECT
public:
    static constexpr int kCountdownFrom = 10;
    static constexpr int kChipTop = 8;
    static constexpr int kChipRightInset = 208;
    static constexpr int kEmptyLogMessageMs = 4000;
    static constexpr int kCopiedMessageMs = 2000;

    explicit GameResultBanner(GameResultBannerInputs inputs, QWidget* parent = nullptr);

    // New inputs; the banner is rebuilt only when what it shows changes.
    void setInputs(GameResultBannerInputs inputs);
    const GameResultBannerInputs& inputs() const { return m_inputs; }

    // Shows a result message; by default a snack bar of the navigator the banner lies in.
    std::function<void(const QString& text, int durationMs, const QColor& background)> showMessage;

    bool isCountdownRunning() const;
    // The chip while minimised, else the full banner's card.
    QWidget* shownPart() const { return m_part; }
    // The buttons shown now, by their labels ("RESTART", "BACK", "CANCEL", "COPY BATTLE LOGS").
    QPushButton* button(const QString& label) const;
    void copyBattleLogs();

    static QString title(GameResultType type, const std::optional<std::string>& winnerName);
    static QString chipLabel(GameResultType type, std::optional<int> countdownSeconds);
    static QColor color(GameResultType type);
    static char16_t icon(GameResultType type);
    // "+" and the number for a change of zero or more, else the number with its minus sign.
    static QString signedChange(int64_t change);
    // The time stamp of a copied log: local date and time with milliseconds, and microseconds
    // only when there are some.
    static QString logTimestamp(const QDateTime& localTime, int microseconds);
    // The copied text: header, winner and reason when known, turns, time stamp, a rule, the lines
    // and the closing line, each ended by a line feed.
    static QString battleLogText(const std::vector<std::string>& lines, const std::optional<std::string>& winnerName,
                                 const std::optional<std::string>& reason, int64_t turnCount, const QString& timestamp);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void rebuild();
    QWidget* buildFullBanner();
    QWidget* buildMinimizedBanner();
    void placePart();
    void message(const QString& text, int durationMs, const QColor& background);

    GameResultBannerInputs m_inputs;
    QPointer<QWidget> m_part;
};

} // namespace zd
