// The 32-bit build's tests run under qemu's i386 user-mode emulation
// (scripts/i386-gtest.sh, which sets TOLLIMER_EMULATED_I386). There the test
// process dies inside Wine's own socket calls once the loopback server of
// tests/web has served its first connection (a reply of the wineserver is
// read into address 0x40 after a signal; the same cases pass on the 64-bit
// twin every time). The cases that serve more than one request are skipped
// there; the 32-bit program's fetches are checked by the end-to-end session,
// whose fake services run in a process of their own.
#pragma once

#include <cstdlib>

#include <gtest/gtest.h>

namespace tollimer::testing {

// Call from a fixture's SetUp: the case is then skipped under the emulation.
inline void SkipUnderI386Emulation() {
  if (std::getenv("TOLLIMER_EMULATED_I386"))
    GTEST_SKIP() << "under qemu's i386 emulation Wine's socket calls kill the test process "
                    "once the in-process loopback server has served a connection";
}

}  // namespace tollimer::testing
