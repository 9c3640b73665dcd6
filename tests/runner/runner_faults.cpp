// A test program with faults put in on purpose, for the checks of the test
// runner (scripts/testing/gtest.py): each fault is one that a run of a real
// test program can have, or one that would let a weaker runner count what
// did not run, and the runner must fail the run for it. Built natively and
// for both Windows widths.
//   runner_faults [--fault=NAME]
// Without a fault every case passes, and the run must pass.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

std::string g_fault;

// What one case leaves behind for the next.
int* g_shared = nullptr;

void Crash() {
  // A write through a null pointer that the compiler cannot see through.
  volatile int* volatile nowhere = nullptr;
  *nowhere = 1;
}

void Hang() {
  for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}

class Faults : public ::testing::Environment {
 public:
  void TearDown() override {
    if (g_fault == "crash-in-teardown") Crash();
    if (g_fault == "hang-in-teardown") Hang();
  }
};

TEST(RunnerFaults, First) {
  static int value = 7;
  g_shared = &value;
  // Leaves a dangling pointer behind: the next case crashes on it, and
  // passes when it runs alone.
  if (g_fault == "fault-for-the-next-case") g_shared = reinterpret_cast<int*>(16);
  EXPECT_EQ(1 + 1, 2);
}

TEST(RunnerFaults, Second) {
  if (g_fault == "exit-in-a-case") std::exit(0);
  if (g_fault == "skip-a-case") GTEST_SKIP() << "skipped on purpose";
  if (g_fault == "fail-a-case") ADD_FAILURE() << "failed on purpose";
  if (g_fault == "fail-then-quick-exit") {
    ADD_FAILURE() << "failed on purpose";
    std::fflush(stdout);
    std::_Exit(0);
  }
  if (g_fault == "forged-output") {
    // What a run of every case looks like, printed by a case that then ends
    // the process before the last one has run.
    std::printf("[       OK ] RunnerFaults.Second (0 ms)\n[ RUN      ] RunnerFaults.Third\n"
                "[       OK ] RunnerFaults.Third (0 ms)\n[----------] Global test environment tear-down\n"
                "[==========] 3 tests from 1 test suite ran. (0 ms total)\n[  PASSED  ] 3 tests.\n");
    std::fflush(stdout);
    std::_Exit(0);
  }
  int value = 7;
  if (g_shared) value = *g_shared;
  EXPECT_EQ(value, 7);
}

TEST(RunnerFaults, Third) { EXPECT_STRNE("a", "b"); }

// A case that someone disabled instead of mending: its body fails.
class DisabledCase : public ::testing::Test {
 public:
  void TestBody() override { ADD_FAILURE() << "a disabled case that fails"; }
};

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--fault=", 8) == 0) g_fault = argv[i] + 8;
  }
  if (g_fault == "crash-before-listing") Crash();
  testing::InitGoogleTest(&argc, argv);
  // Registered while listing too, as a DISABLED_ case in the source is.
  if (g_fault == "disabled-failing-case") {
    testing::RegisterTest("RunnerFaults", "DISABLED_Fails", nullptr, nullptr, __FILE__, __LINE__,
                          []() -> ::testing::Test* { return new DisabledCase; });
  }
  testing::AddGlobalTestEnvironment(new Faults);
  const int result = RUN_ALL_TESTS();
  // Listing the cases runs none of them and has no fault at exit.
  if (g_fault == "crash-at-exit" && !GTEST_FLAG_GET(list_tests)) std::atexit(Crash);
  return result;
}
