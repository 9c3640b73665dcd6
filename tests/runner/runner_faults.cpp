// A test program with faults put in on purpose, for the checks of the test
// runner (scripts/wine/gtest.sh): each fault is one that a run of a real
// test program can have, and the runner must fail the run for it.
//   runner_faults.exe [--fault=NAME]
// Without a fault every case passes, and the run must pass.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

std::string g_fault;

// What one case leaves behind for the next.
int* g_shared = nullptr;

void Crash() {
  // A write through a null pointer that the compiler cannot see through.
  volatile int* volatile nowhere = nullptr;
  *nowhere = 1;
}

class Faults : public ::testing::Environment {
 public:
  void TearDown() override {
    if (g_fault == "crash-in-teardown") Crash();
    if (g_fault == "hang-in-teardown") Sleep(INFINITE);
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
  if (g_fault == "end-in-a-case") ExitProcess(0);
  if (g_fault == "skip-a-case") GTEST_SKIP() << "skipped on purpose";
  // How a case ends where the machine lacks what it needs: the bundle's
  // runner counts it; under Wine, where nothing may be lacking, it fails.
  if (g_fault == "not-applicable") GTEST_SKIP() << "not applicable: needs what this machine lacks";
  if (g_fault == "fail-a-case") {
    std::printf("the failing case's own output\n");
    ADD_FAILURE() << "failed on purpose";
  }
  int value = 7;
  if (g_shared) value = *g_shared;
  EXPECT_EQ(value, 7);
}

TEST(RunnerFaults, Third) { EXPECT_STRNE("a", "b"); }

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  // Listing the cases runs none of them and has no fault.
  for (int i = 1; i < argc && !GTEST_FLAG_GET(list_tests); ++i) {
    if (std::strncmp(argv[i], "--fault=", 8) == 0) g_fault = argv[i] + 8;
  }
  testing::AddGlobalTestEnvironment(new Faults);
  const int result = RUN_ALL_TESTS();
  if (g_fault == "crash-at-exit") std::atexit(Crash);
  return result;
}
