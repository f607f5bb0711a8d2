#pragma once

#include "game/core/models/game_enums.h"

#include <QObject>

namespace zd {

// One player the screen shows, announcing each change of it.
class PlayerNotifier : public QObject {
    Q_OBJECT

public:
    explicit PlayerNotifier(Player initial, QObject* parent = nullptr) : QObject(parent), m_value(initial) {}

    Player value() const { return m_value; }
    // Announces only a different value.
    void setValue(Player value) {
        if (value == m_value) {
            return;
        }
        m_value = value;
        emit changed();
    }

signals:
    void changed();

private:
    Player m_value;
};

} // namespace zd
