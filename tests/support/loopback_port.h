#pragma once

namespace zd::test {

// A loopback port that nothing listens on: taken from the system and given back at once, so a
// connection to it is refused.
int freeLoopbackPort();

} // namespace zd::test
