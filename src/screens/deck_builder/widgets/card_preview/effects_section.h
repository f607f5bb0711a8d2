#pragma once

#include "models/card_effect.h"

#include <QString>
#include <QWidget>

#include <vector>

namespace zd::card_preview {

// "EFFECTS" and one box per effect: its trigger, its cost when it has one, and its text.
class EffectsSection : public QWidget {
    Q_OBJECT
public:
    explicit EffectsSection(const std::vector<CardEffect>& effects, QWidget* parent = nullptr);

    // The text of an effect's cost: a number or a text as itself, an object or a list as
    // compact JSON; none when the effect gives no cost.
    static std::optional<QString> costText(const CardEffect& effect);
};

} // namespace zd::card_preview
