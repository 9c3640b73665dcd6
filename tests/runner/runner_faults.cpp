// A test program with faults put in on purpose, for the checks of the test
// runner (scripts/testing/gtest.py): each fault is one that a run of a real
// test program can have, or one that would let a weaker runner count what
// did not run, and the runner must fail the run for it. Built natively and
// for both Windows widths.
//   runner_faults [--fault=NAME]
// Without a fault every case passes, and the run must pass. On Windows two
// faults more, for the bundle's runner: processes left running after the
// program ends (leave-processes), and a hang with one running beside it
// (hang-with-a-process); each such process, runner_faults --live, appends
// to runner_faults-lived.txt beside it as long as it lives.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#ifdef _WIN32
#include <windows.h>

#include <shellapi.h>
#endif

namespace {

std::string g_fault;

#ifdef _WIN32
// Starts this program again as a process that lives until it is ended, once
// directly and, with throughTheShell, as the shell starts a program for a
// command. Each appends to runner_faults-lived.txt beside it while it lives.
void StartAProcessThatLives(bool throughTheShell) {
  wchar_t program[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, program, MAX_PATH);
  wchar_t arguments[] = L"--live";
  if (throughTheShell) {
    // In this console: a console of its own would be a window whose
    // settings the system keeps in the registry.
    SHELLEXECUTEINFOW shell{};
    shell.cbSize = sizeof shell;
    shell.fMask = SEE_MASK_NO_CONSOLE;
    shell.lpVerb = L"open";
    shell.lpFile = program;
    shell.lpParameters = arguments;
    shell.nShow = SW_HIDE;
    ShellExecuteExW(&shell);
    return;
  }
  std::wstring commandLine = L"\"" + std::wstring(program) + L"\" " + arguments;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (CreateProcessW(program, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
  }
}

[[noreturn]] void Live() {
  wchar_t program[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, program, MAX_PATH);
  std::wstring lived = program;
  lived = lived.substr(0, lived.find_last_of(L'\\') + 1) + L"runner_faults-lived.txt";
  for (;;) {
    if (std::FILE* file = _wfopen(lived.c_str(), L"ab")) {
      std::fputc('.', file);
      std::fclose(file);
    }
    Sleep(100);
  }
}
#endif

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
#ifdef _WIN32
  // Processes that outlive the program: the bundle's runner ends them and
  // fails the run.
  if (g_fault == "leave-processes") {
    StartAProcessThatLives(false);
    StartAProcessThatLives(true);
  }
  if (g_fault == "hang-with-a-process") {
    StartAProcessThatLives(true);
    Hang();
  }
#endif
  if (g_fault == "exit-in-a-case") std::exit(0);
  if (g_fault == "skip-a-case") GTEST_SKIP() << "skipped on purpose";
  // How a case ends where the machine lacks what it needs: the bundle's
  // runner for Windows machines counts it; here, where nothing may be
  // lacking, it fails like any skip.
  if (g_fault == "not-applicable") GTEST_SKIP() << "not applicable: needs what this machine lacks";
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
#ifdef _WIN32
    if (std::strcmp(argv[i], "--live") == 0) Live();
#endif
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
