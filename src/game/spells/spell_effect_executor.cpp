/*
 * Resolves a played spell card by walking its effects in order: each on_play effect has its Gold
 * cost taken first, is then routed by name to a damage, heal, buff or shield executor, to a local
 * routine or to the special-effect handler, and may be followed by a report of changes. Everything
 * works on the match's one shared game state, so an effect sees what earlier ones did. Drawing and
 * special effects can suspend, and the match may end meanwhile, so the coroutines test a life
 * guard after waiting before they touch members again. An effect that throws is logged and the
 * next one still runs.
 */
#include "game/spells/spell_effect_executor.h"

#include "game/core/systems/effect_values.h"
#include "game/engine/match_context.h"
#include "game/game_state.h"
#include "game/log/game_action_log.h"
#include "game/log/opponent_effect_report.h"
#include "game/spells/spell_text.h"
#include "platform/async.h"
#include "platform/number_format.h"
#include "vfx/player_portrait_vfx_controller.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <exception>

namespace zd {

namespace {

bool isOneOf(const std::string& name, std::initializer_list<std::string_view> names) {
    for (const auto candidate : names) {
        if (name == candidate) {
            return true;
        }
    }
    return false;
}

// The search resumes after the inserted text, so a replacement that itself contains the
// placeholder is not expanded again and the loop ends. The placeholder must not be empty, because
// an empty one matches at every position.
std::string replacedAll(std::string text, std::string_view from, const std::string& to) {
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

// "#RRGGBB" (anything above the low 24 bits is ignored), opaque; nothing when it does not parse.
std::optional<QColor> colourOf(const Json& value) {
    if (!value.is_string()) {
        return std::nullopt;
    }
    const auto text = value.get<std::string>();
    // Seven characters is the minimum, not the exact length: "#80FFD700" also passes, and the mask
    // below drops its leading 80, giving opaque FFD700.
    if (text.size() < 7 || text.front() != '#') {
        return std::nullopt;
    }
    uint64_t number = 0;
    const char* begin = text.data() + 1;
    const char* end = text.data() + text.size();
    const auto [ptr, error] = std::from_chars(begin, end, number, 16);
    // Parsing must consume the whole text. "#12345G" stops at the G and is rejected, as is a
    // number too large for 64 bits.
    if (error != std::errc{} || ptr != end) {
        return std::nullopt;
    }
    return QColor::fromRgba(static_cast<QRgb>(0xFF000000u | (number & 0xFFFFFFu)));
}

} // namespace

// Used both to charge the cost and to word the later report, so the two agree on whether Gold was
// involved. A cost of another type yields nothing and is treated as free of Gold.
std::optional<int64_t> goldCostOf(const CardEffect& effect) {
    if (effect.cost_config && effect.cost_config->type == "pay_gold") {
        return effect.cost_config->amount;
    }
    return std::nullopt;
}

// The four effect executors are built from the state and controller members, so those must be
// declared ahead of them in the class. The logging callbacks capture this object, which therefore
// has to stay at its address while they are in use.
SpellEffectExecutor::SpellEffectExecutor(MatchContext& context)
    : m_context(context), m_state(context.gameState), m_hitsplats(context.hitsplatController),
      m_overlays(context.unitOverlayController), m_vfx(context.vfxController),
      _damageExecutor(m_state, m_hitsplats, m_vfx, [this](const std::string& text) { log(text); }),
      _healExecutor(m_state, m_hitsplats, m_vfx),
      _buffDebuffExecutor(m_state, m_vfx, m_overlays, [this](const std::string& text) { log(text); }),
      _shieldExecutor(m_state, m_vfx, m_overlays, [this](const std::string& text) { log(text); }),
      m_life(context.guard()) {}

SpellEffectExecutor::~SpellEffectExecutor() = default;

// A name listed here goes to the special-effect handler only if no earlier branch of the dispatch
// claims it. A special effect missing from the list ends up logged as unknown, even when a handler
// is installed.
const std::vector<std::string>& SpellEffectExecutor::specialEffectNames() {
    static const std::vector<std::string> kNames{
        "destroy_zerith_socket", "destroy_two_zerith_sockets", "swap_positions",     "karmic_balance",
        "summon_structure",      "summon_hostile_token",       "place_tile_upgrade", "poker_gambit",
    };
    return kNames;
}

// The activation is taken by value so that the coroutine owns it across suspensions; the dispatch
// below borrows references into it.
QCoro::Task<void> SpellEffectExecutor::executeSpellEffects(CardActivation activation) {
    const LifeGuard alive = m_life.guard();
    const CardModelPtr card = activation.card;
    if (!card) {
        log("[SpellEffect] executeSpellEffects called without a card");
        co_return;
    }
    log("[SpellEffect] executeSpellEffects called for " + card->name);
    log("[SpellEffect]   Effects count: " + formatNumber(static_cast<int64_t>(card->effects.size())));
    log("[SpellEffect]   Target unit: " + (activation.targetUnit ? activation.targetUnit->card->name : "null"));
    log("[SpellEffect]   Card impactVfxId: " + card->impactVfxId().value_or("null"));

    for (const CardEffect& effect : card->effects) {
        log("[SpellEffect]   Processing effect: trigger=" + effect.trigger + ", effect=" + effect.effect +
            ", target=" + effect.target.value_or("null"));
        if (effect.trigger != "on_play") {
            log("[SpellEffect]   -> Skipped (trigger != on_play)");
            continue;
        }
        // Payment comes before the effect and is not returned if the effect then fizzles or
        // throws. A cost that cannot be met skips this effect alone; later ones are still tried.
        if (!_payGoldCost(effect, activation.player)) {
            continue;
        }
        // What the other side's spell does to the viewer's own cards and units is told to the viewer.
        const OpponentEffectReport report = OpponentEffectReport::before(m_state, activation.player);
        // Stays false when the dispatch throws, so a failed effect goes on to the next without
        // yielding.
        bool waited = false;
        try {
            waited = co_await _dispatch(effect, activation);
        } catch (const std::exception& error) {
            if (alive) {
                log("[SpellEffect] " + effect.effect + " failed: " + error.what());
            }
        }
        // The executor and the state may be gone once the await returns, so this test has to come
        // before the report or any other member is used.
        if (!alive) {
            co_return;
        }
        if (report.isActive()) {
            report.logChanges(m_state);
        }
        // Effects that finish at once run back to back; one that may have suspended gives up a
        // turn before the next begins. That is another suspension, hence the second guard test.
        if (waited) {
            co_await yieldNow();
            if (!alive) {
                co_return;
            }
        }
    }
}

// Returns true when the effect may proceed, which includes having no Gold cost. The exact amount
// is enough: 5 Gold pays a cost of 5, while 4 fizzles with a message and nothing is spent.
bool SpellEffectExecutor::_payGoldCost(const CardEffect& effect, Player caster) {
    const auto amount = goldCostOf(effect);
    if (!amount) {
        return true;
    }
    PlayerState& payer = _casterState(caster);
    if (payer.gold < *amount) {
        log("[SpellEffect]   -> Skipped (insufficient gold: " + formatNumber(payer.gold) + " < " +
            formatNumber(*amount) + ")");
        m_state.messages.push_back(kSpellArrow + "Spell fizzled: not enough Gold");
        return false;
    }
    payer.spendGold(*amount);
    log("[SpellEffect]   -> Paid " + formatNumber(*amount) + " Gold (now " + formatNumber(payer.gold) + ")");
    // The amount is passed as a positive number and only the default label carries the minus sign,
    // so a configured label must supply its own.
    firePlayerVfx(effect, caster, *amount, QColor::fromRgba(0xFFFFD700), 700, "-" + formatNumber(*amount) + " Gold");
    return true;
}

// The result tells the caller whether the effect took an awaiting path, not whether it succeeded.
// The parameters are references held by a coroutine, so the caller must keep both alive until the
// await completes. The card must not be null, which the calling loop has already checked.
QCoro::Task<bool> SpellEffectExecutor::_dispatch(const CardEffect& effect, const CardActivation& activation) {
    const std::string& name = effect.effect;
    const Player caster = activation.player;
    const auto& target = activation.targetUnit;
    const CardModel& card = *activation.card;

    if (isOneOf(name, {"damage", "damage_all_enemies", "damage_all_visible_enemies"})) {
        _damageExecutor.execute(effect, caster, target, card);
    } else if (name == "damage_tile_area") {
        if (activation.targetPosition) {
            _damageExecutor.executeTileAreaDamage(effect, *activation.targetPosition, card);
        } else {
            log("[SpellEffect] damage_tile_area fizzled: no target position");
            m_state.messages.push_back(kSpellArrow + "Spell fizzled: no target position");
        }
    } else if (isOneOf(name, {"heal", "heal_target", "heal_all_allies", "heal_lowest_ally"})) {
        _healExecutor.execute(effect, caster, target, card);
    } else if (isOneOf(name, {"buff_stats", "apply_buff"})) {
        _buffDebuffExecutor.executeBuff(effect, target, card);
    } else if (isOneOf(name, {"debuff_stats", "apply_debuff"})) {
        _buffDebuffExecutor.executeDebuff(effect, target, card);
    } else if (name == "cleanse_debuffs") {
        _buffDebuffExecutor.executeCleanse(effect, caster, target, card);
    } else if (name == "dispel_buffs") {
        _buffDebuffExecutor.executeDispel(effect, caster, target, card);
    } else if (name == "grant_damage_immunity") {
        _buffDebuffExecutor.executeGrantImmunity(effect, caster, target, card);
    } else if (name == "apply_shield") {
        _shieldExecutor.execute(effect, target, card);
    } else if (name == "draw_cards") {
        co_await _executeDrawEffect(effect, caster);
        co_return true;
    } else if (name == "gain_flow") {
        _executeGainFlowEffect(effect, caster);
    } else if (name == "destroy") {
        _executeDestroyEffect(effect, target);
    } else if (std::find(specialEffectNames().begin(), specialEffectNames().end(), name) !=
               specialEffectNames().end()) {
        if (onSpecialEffect) {
            co_await onSpecialEffect(name, effect, activation);
        } else {
            log("[SpellEffect] Special spell effect not handled: " + name);
        }
        // Reported as waited even when no handler is installed.
        co_return true;
    } else {
        log("[SpellEffect] Unknown spell effect: " + name);
    }
    co_return false;
}

// A missing value means one card, and zero or less draws none but is still reported. Only
// successful draws are counted: three attempts with one failure give "drew 2 cards".
QCoro::Task<void> SpellEffectExecutor::_executeDrawEffect(CardEffect effect, Player caster) {
    const LifeGuard alive = m_life.guard();
    const int64_t count = effect.effectiveIntValue().value_or(1);
    int64_t drawn = 0;
    for (int64_t i = 0; i < count; ++i) {
        // The pause falls between draws, so three cards wait twice and a single card not at all.
        // If the match ends during a pause, the remaining draws and the report are dropped.
        if (i > 0) {
            co_await pause(100, alive);
            if (!alive) {
                co_return;
            }
        }
        if (_casterState(caster).drawCard()) {
            ++drawn;
        }
    }
    // This reference is taken after the last await, so it is never held across a suspension.
    const std::string& player = _casterState(caster).name;
    const std::string cards = formatNumber(drawn) + (drawn == 1 ? " card" : " cards");
    const auto gold = goldCostOf(effect);
    _report(gold ? player + " spent " + formatNumber(*gold) + " Gold to draw " + cards : player + " drew " + cards,
            caster, ActionCategory::card);
}

void SpellEffectExecutor::_executeGainFlowEffect(const CardEffect& effect, Player caster) {
    PlayerState& side = _casterState(caster);
    const int64_t amount = effect.effectiveIntValue().value_or(1);
    const int64_t before = side.currentFlow;
    // The upper bound is kept at zero or more because clamp needs its bounds in order. With 8
    // Flow, a maximum of 10 and an amount of 5, the result is 10 and the gain is 2; the effect and
    // the report show that 2, while the log line names the 5 asked for.
    side.currentFlow = std::clamp<int64_t>(before + amount, 0, std::max<int64_t>(side.maxFlow, 0));
    const int64_t gained = side.currentFlow - before;
    log("[SpellEffect] Gained " + formatNumber(amount) + " Flow (" + formatNumber(before) + " \u2192 " +
        formatNumber(side.currentFlow) + ")");
    firePlayerVfx(effect, caster, gained, QColor::fromRgba(0xFF6CC4FF), 900, "+" + formatNumber(gained) + " Flow");
    const auto gold = goldCostOf(effect);
    _report(gold ? side.name + " spent " + formatNumber(*gold) + " Gold to gain " + formatNumber(gained) + " Flow"
                 : side.name + " gained " + formatNumber(gained) + " Flow",
            caster, ActionCategory::effect);
}

// Acts only on a chosen unit; any other target setting, or no unit, does nothing and leaves no
// message. The game-over test comes last so that it sees the board without the unit.
void SpellEffectExecutor::_executeDestroyEffect(const CardEffect& effect, const std::shared_ptr<UnitOnBoard>& target) {
    if (effect.target != "target_unit" || !target) {
        return;
    }
    m_state.messages.push_back(kSpellArrow + "Destroyed " + target->card->name + "!");
    // A destroyed unit has no hit points left, so a destroyed champion or castle counts as
    // defeated in the game-over test below.
    target->currentHp = 0;
    m_state.removeUnit(target);
    DamageEffectExecutor::checkGameOver(m_state);
}

void SpellEffectExecutor::_report(const std::string& line, Player caster, ActionCategory category) {
    // A step of the spell in the message list; a line of its own in the action log.
    m_state.messages.push_back(kSpellArrow + line);
    // The structured log is optional; without it the line still reaches the message list.
    if (m_state.structuredLog) {
        m_state.structuredLog->log(category, line, GameActionOptions{}.withIsPlayer1(caster == Player::player1));
    }
}

// Starts from the caller's defaults and lets the effect's player_vfx object override them one by
// one. A setting that is absent or cannot be used leaves its default in place.
void SpellEffectExecutor::firePlayerVfx(const CardEffect& effect, Player player, int64_t amount,
                                        const QColor& defaultColor, int64_t defaultDurationMs,
                                        const std::string& defaultLabel) {
    QColor color = defaultColor;
    std::optional<std::string> label = defaultLabel;
    int64_t duration = defaultDurationMs;
    if (effect.player_vfx && effect.player_vfx->is_object()) {
        const Json& config = *effect.player_vfx;
        // Only an explicit false switches the pulse off; a missing entry leaves it on.
        if (const Json* enabled = entryOf(config, "enabled"); enabled && *enabled == false) {
            return;
        }
        // The side is relative to the player passed in, so "opponent" flips it to the other
        // portrait.
        if (const Json* side = entryOf(config, "target"); side && *side == "opponent") {
            player = player == Player::player1 ? Player::player2 : Player::player1;
        }
        if (const Json* value = entryOf(config, "color")) {
            color = colourOf(*value).value_or(defaultColor);
        }
        if (const Json* value = entryOf(config, "label")) {
            if (*value == false || *value == "") {
                label.reset();
            } else if (value->is_string()) {
                // A label of "+{amount} Flow" with an amount of 2 becomes "+2 Flow". A value that
                // is neither text nor false keeps the default label.
                label = replacedAll(value->get<std::string>(), "{amount}", formatNumber(amount));
            }
        }
        if (const Json* value = entryOf(config, "duration_ms")) {
            duration = truncatedInt(*value).value_or(defaultDurationMs);
        }
    }
    PlayerPortraitVfxController::instance().pulse(player, color, label, duration);
}

// Returns a reference into the match state, so changes made through it take effect directly.
PlayerState& SpellEffectExecutor::_casterState(Player caster) {
    return caster == Player::player1 ? m_state.player1 : m_state.player2;
}

// Goes through the match context, so a resumed coroutine must test its guard before logging.
void SpellEffectExecutor::log(const std::string& text) const { m_context.hooks.log(text); }

} // namespace zd
