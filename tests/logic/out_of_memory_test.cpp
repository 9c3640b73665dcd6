/*
 * Checks that a failed allocation calls the installed reporter and then ends the process, using a
 * death test because the process really exits.
 */
#include "out_of_memory.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <limits>
#include <new>

namespace tollimer {
namespace {

void ReportToStderr() { std::fputs("out of memory reported\n", stderr); }

void AllocateTooMuch() {
  InstallOutOfMemoryHandler(&ReportToStderr);
  // Half the range of size_t is more than can be granted, so the handler must run.
  void* volatile sink = ::operator new(std::numeric_limits<std::size_t>::max() / 2);
  (void)sink;
}

TEST(OutOfMemoryDeathTest, ReportsAndEndsWithMinusOne) {
  // An exit code of -1 reads as 255 on POSIX.
#ifdef _WIN32
  const int expected = -1;
#else
  const int expected = 255;
#endif
  EXPECT_EXIT(AllocateTooMuch(), ::testing::ExitedWithCode(expected), "out of memory reported");
}

}  // namespace
}  // namespace tollimer
