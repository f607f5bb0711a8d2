// One frame of the hand strip at the bottom of a 1280-pixel window: ten shipped cards, one
// selected, one chosen for a discard cost and the rest glowing as candidates, the right arrow
// shown. Figures: painting the whole band into an image (every face from the cached art, in one
// pass), and a rebuild of its inputs after a notification (the flags of every card worked out
// again from the match).

#include "game/engine/game_manager.h"
#include "game/game_state.h"
#include "models/card_model.h"
#include "platform/asset_bundle.h"
#include "platform/log.h"
#include "screens/debug/debug_gameplay_state.h"
#include "screens/debug/widgets/hand_area_widget.h"

#include <QImage>
#include <QPainter>

#include <nlohmann/json.hpp>

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace {

std::shared_ptr<zd::CardModel> unitCard(const std::string& id) {
    auto card = std::make_shared<zd::CardModel>();
    card->id = id;
    card->name = id;
    card->type = "unit";
    card->stats = zd::CardStats{};
    card->stats->hp = 10;
    return card;
}

std::vector<zd::CardModelPtr> deck(const std::string& prefix) {
    std::vector<zd::CardModelPtr> cards;
    for (int i = 0; i < 20; ++i) {
        cards.push_back(unitCard(prefix + std::to_string(i)));
    }
    return cards;
}

zd::CardModelPtr shippedCard(const std::string& name) {
    const auto text = zd::AssetBundle::instance().loadString("assets/cards/minor_arcana/" + name + ".json");
    if (!text) {
        return unitCard(name);
    }
    return std::make_shared<zd::CardModel>(zd::CardModel::fromJson(zd::Json::parse(*text)));
}

struct Strip {
    zd::LogSilence quiet;
    zd::GameManager manager;
    std::unique_ptr<zd::DebugGameplayState> ui;
    zd::HandAreaWidget widget;

    Strip() {
        auto one = deck("a");
        auto two = deck("b");
        zd::InitializeGameOptions options;
        options.customMap = true;
        manager.initializeGame(unitCard("champion_one"), one, "One", unitCard("champion_two"), two, "Two", options);
        zd::GameState& state = *manager.gameState;
        state.phase = zd::GamePhase::mainPhase;
        state.currentPlayer = zd::Player::player1;
        state.player1.currentFlow = 2;
        state.player1.hand.clear();
        for (const char* name :
             {"unit_white_001", "unit_black_001", "unit_neutral_arcane_scholar", "spell_neutral_falling_star",
              "unit_neutral_war_drummer", "item_sword_of_dawn", "spell_black_046", "unit_neutral_greedy_goblin",
              "trap_white_sanctuary_glyph", "item_haunted_lantern"}) {
            state.player1.hand.push_back(shippedCard(name));
        }
        ui = std::make_unique<zd::DebugGameplayState>(manager, nullptr, false);
        ui->startDiscardCostSelection(state.player1.hand[7], 7, 2);
        ui->toggleDiscardSelection(4);
        ui->selectedCardIndex = 2;
        widget.resize(1280, 180);
        widget.setInputs(inputs());
    }
    zd::HandAreaInputs inputs() {
        zd::HandAreaInputs in;
        in.gameplayState = ui.get();
        return in;
    }
};

void paintBand(benchmark::State& state) {
    Strip strip;
    QImage image(strip.widget.size(), QImage::Format_ARGB32_Premultiplied);
    // The first frame loads the art and blurs the glows that later frames reuse.
    strip.widget.render(&image);
    for (auto _ : state) {
        strip.widget.render(&image);
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(paintBand)->Unit(benchmark::kMicrosecond);

void rebuildInputs(benchmark::State& state) {
    Strip strip;
    for (auto _ : state) {
        strip.widget.setInputs(strip.inputs());
        benchmark::DoNotOptimize(strip.widget.model().flags.data());
    }
}
BENCHMARK(rebuildInputs)->Unit(benchmark::kMicrosecond);

} // namespace
