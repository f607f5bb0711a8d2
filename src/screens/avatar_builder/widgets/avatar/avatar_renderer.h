#pragma once

// Draws one loadout: loads the body and the worn items' pictures through the image cache, then
// paints them framed by the display mode it is given, over its background colour. It loads again
// only when handed another loadout or config object; the mode, the registry and the colour alone
// only change the framing. The picture last composed is kept per scene, mode and size, so a
// repaint is one copy.

#include "platform/lifetime.h"
#include "screens/avatar_builder/models/avatar_config.h"
#include "screens/avatar_builder/models/avatar_item.h"
#include "screens/avatar_builder/models/avatar_loadout.h"
#include "screens/avatar_builder/widgets/avatar/avatar_painter.h"

#include <QColor>
#include <QImage>
#include <QWidget>

#include <cstdint>

namespace zd {

class ProgressSpinner;

class AvatarRenderer : public QWidget {
    Q_OBJECT
public:
    struct Inputs {
        AvatarLoadoutPtr loadout;
        AvatarItemRegistryPtr registry;
        AvatarConfigPtr config;
        AvatarDisplayMode displayMode = AvatarDisplayMode::fullBody;
        QColor background = Qt::transparent;
    };

    explicit AvatarRenderer(Inputs inputs, QWidget* parent = nullptr);

    // New inputs: a reload only for another loadout or config object.
    void setInputs(Inputs inputs);
    const Inputs& inputs() const { return m_inputs; }

    // From creation until the first load ends, and during every reload.
    bool isLoading() const { return m_loading; }
    // How many loads were started (tests).
    int loadsStarted() const { return static_cast<int>(m_generation); }
    // What the painter draws now.
    AvatarPaintInput paintInput() const;

signals:
    // A load's result was applied.
    void loaded();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void _startLoad();
    // Shows the spinner, centred, exactly while a load runs.
    void _syncSpinner();
    QCoro::Task<void> _loadImages(uint64_t generation);
    void _composeIfNeeded(QSize pixelSize, qreal pixelRatio);

    Inputs m_inputs;
    ProgressSpinner* m_spinner = nullptr;
    AvatarScene m_scene;
    bool m_loading = true;
    // Each load takes the next number; only the latest applies its result.
    uint64_t m_generation = 0;
    Lifetime m_life;

    // The picture last composed, and what it was composed from.
    QImage m_composed;
    AvatarPaintInput m_composedInput;
    QColor m_composedBackground;
    bool m_composedValid = false;
};

// The local player's avatar as the match's player card shows it: the service's saved loadout,
// registry and config in portrait on a clear ground; none while the player has no avatar.
AvatarRenderer* makeLocalAvatarRenderer(QWidget* parent = nullptr);

// The other player's avatar as a networked match's player card shows it: the loadout its
// program sent, drawn with this program's items and config; none while this program has no
// avatar items loaded, or when the loadout does not read (the card keeps its placeholder).
AvatarRenderer* makePeerAvatarRenderer(const Json& loadout, QWidget* parent = nullptr);

} // namespace zd
