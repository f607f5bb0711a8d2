#include "game/core/models/buff_debuff_list.h"

namespace zd {

namespace {

// The last stamp given; the match runs on one thread.
uint64_t lastBuffDebuffStamp = 0;

} // namespace

uint64_t nextBuffDebuffStamp() { return ++lastBuffDebuffStamp; }

} // namespace zd
