// The runner of the test bundle (scripts/release/test-archive.sh packs it):
// started by run-tests.cmd on a Windows machine, it runs every test program
// of the bundle as the project's strict runner does under Wine, shows how far
// it has come, and writes tollimer-test-report.txt beside run-tests.cmd.
//   test_runner.exe [--time-limit SECONDS] [--report FILE] [PROGRAM ARGS...]
// Without PROGRAM it runs the programs that tests\test-programs.txt lists.
//
// Each program is listed (--gtest_list_tests), then run once with its result
// file (--gtest_output=xml), with no GTEST_ variable of the caller's
// environment, in its own folder and in a job of its own, its output going to
// test-output\, which each run empties first (a run whose last results cannot
// be removed runs nothing). The verdict comes from gtest_results.h.
// Meanwhile the program journals every change that it makes to the machine
// (TOLLIMER_TEST_JOURNAL); afterwards the runner ends and names what it left
// running, undoes whatever it did not, checks that each value is as it was,
// and removes files and folders that it left. A journal found at the start
// is an earlier run's that did not end: it is undone first. The report is
// written at the start and after each program, and says that the run is not
// over until it is. Ctrl+C or closing the window ends the test program and
// undoes its changes before the runner ends.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "gtest_results.h"
#include "machine_changes.h"
#include "registry_changes.h"
#include "report.h"
#include "sha256.h"

namespace tollimer::bundle {
namespace {

using testing::Utf16;
using testing::Utf8;

constexpr int kListingSeconds = 120;

std::wstring ProgramFolder() {
  wchar_t path[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring folder = path;
  return folder.substr(0, folder.find_last_of(L'\\'));
}

std::wstring FullPath(const std::wstring& path) {
  wchar_t full[MAX_PATH] = {};
  const DWORD length = GetFullPathNameW(path.c_str(), MAX_PATH, full, nullptr);
  return length > 0 && length < MAX_PATH ? std::wstring(full) : path;
}

std::wstring FileName(const std::wstring& path) { return path.substr(path.find_last_of(L"\\/") + 1); }
std::wstring FolderOf(const std::wstring& path) { return path.substr(0, path.find_last_of(L"\\/")); }

bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

std::string ReadFileText(const std::wstring& path, bool* found = nullptr) {
  std::string text;
  const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (found) *found = file != INVALID_HANDLE_VALUE;
  if (file == INVALID_HANDLE_VALUE) return text;
  char buffer[65536];
  DWORD got = 0;
  while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) text.append(buffer, got);
  CloseHandle(file);
  return text;
}

bool WriteFileText(const std::wstring& path, const std::string& text) {
  const HANDLE file =
      CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const bool ok =
      WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) && written == text.size();
  CloseHandle(file);
  return ok;
}

// The console shows Unicode through WriteConsoleW; a redirected output gets
// UTF-8.
void Say(const std::string& text) {
  const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD mode = 0, written = 0;
  if (GetConsoleMode(out, &mode)) {
    const std::wstring wide = Utf16(text);
    WriteConsoleW(out, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
  } else {
    WriteFile(out, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  }
}

bool OnConsole() {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0;
}

// --- the machine -------------------------------------------------------------

std::string RegistryText(HKEY root, const wchar_t* key, const wchar_t* name) {
  wchar_t value[256] = {};
  DWORD size = sizeof value - sizeof(wchar_t);
  if (RegGetValueW(root, key, name, RRF_RT_REG_SZ, nullptr, value, &size) != ERROR_SUCCESS) return {};
  return Utf8(value);
}

std::string WindowsVersion() {
  using RtlGetVersionFunction = LONG(WINAPI*)(OSVERSIONINFOW*);
  using WineVersionFunction = const char*(CDECL*)();
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  OSVERSIONINFOW info{};
  info.dwOSVersionInfoSize = sizeof info;
  // RtlGetVersion tells the truth, whatever the program's manifest claims.
  const auto getVersion =
      reinterpret_cast<RtlGetVersionFunction>(reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlGetVersion")));
  if (!getVersion || getVersion(&info) != 0) return "unknown Windows";
  std::string text = "Windows " + std::to_string(info.dwMajorVersion) + "." + std::to_string(info.dwMinorVersion) +
                     " build " + std::to_string(info.dwBuildNumber);
  const wchar_t kCurrent[] = L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";
  DWORD revision = 0, size = sizeof revision;
  if (RegGetValueW(HKEY_LOCAL_MACHINE, kCurrent, L"UBR", RRF_RT_REG_DWORD, nullptr, &revision, &size) ==
      ERROR_SUCCESS) {
    text += "." + std::to_string(revision);
  }
  if (info.dwMajorVersion == 10 && info.dwBuildNumber >= 22000) text += " (Windows 11)";
  const std::string product = RegistryText(HKEY_LOCAL_MACHINE, kCurrent, L"ProductName");
  const std::string display = RegistryText(HKEY_LOCAL_MACHINE, kCurrent, L"DisplayVersion");
  const std::string servicePack = Utf8(info.szCSDVersion);
  if (!product.empty()) text += ", \"" + product + "\"";
  if (!display.empty()) text += " " + display;
  if (!servicePack.empty()) text += " " + servicePack;
  const auto wine =
      reinterpret_cast<WineVersionFunction>(reinterpret_cast<void*>(GetProcAddress(ntdll, "wine_get_version")));
  if (wine) text = "Wine " + std::string(wine()) + ", which reports " + text;
  return text;
}

SystemFacts Machine() {
  SystemFacts facts;
  facts.windows = WindowsVersion();
  facts.ansiCodePage = GetACP();
  facts.oemCodePage = GetOEMCP();
  wchar_t user[LOCALE_NAME_MAX_LENGTH] = {}, system[LOCALE_NAME_MAX_LENGTH] = {};
  GetUserDefaultLocaleName(user, LOCALE_NAME_MAX_LENGTH);
  GetSystemDefaultLocaleName(system, LOCALE_NAME_MAX_LENGTH);
  facts.locale = Utf8(user) + " (system locale " + Utf8(system) + ")";
  const HDC screen = GetDC(nullptr);
  facts.dpi = GetDeviceCaps(screen, LOGPIXELSX);
  ReleaseDC(nullptr, screen);
  facts.screenWidth = GetSystemMetrics(SM_CXSCREEN);
  facts.screenHeight = GetSystemMetrics(SM_CYSCREEN);
  return facts;
}

ProgramUnderTest Examine(const std::wstring& path) {
  ProgramUnderTest program;
  program.name = Utf8(FileName(path));
  bool found = false;
  const std::string bytes = ReadFileText(path, &found);
  if (found) {
    Sha256 hash;
    hash.Add(bytes.data(), bytes.size());
    program.sha256 = hash.HexDigest();
  }
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
  std::vector<BYTE> block(size);
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT fixedSize = 0;
  if (size > 0 && GetFileVersionInfoW(path.c_str(), 0, size, block.data()) &&
      VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &fixedSize) && fixed) {
    program.version =
        std::to_string(HIWORD(fixed->dwFileVersionMS)) + "." + std::to_string(LOWORD(fixed->dwFileVersionMS)) + "." +
        std::to_string(HIWORD(fixed->dwFileVersionLS)) + "." + std::to_string(LOWORD(fixed->dwFileVersionLS));
  }
  return program;
}

std::string LocalTime() {
  SYSTEMTIME now;
  GetLocalTime(&now);
  char text[32];
  std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u", now.wYear, now.wMonth, now.wDay, now.wHour,
                now.wMinute, now.wSecond);
  return text;
}

// --- running a program -------------------------------------------------------

// The caller's environment without what GoogleTest takes its flags from
// (GTEST_ and TESTBRIDGE_ variables, an output file: a filter, a repeat
// count or a shuffle there would change what runs), and the journal's name.
std::vector<wchar_t> Environment(const std::wstring& journal) {
  std::vector<wchar_t> block;
  wchar_t* const strings = GetEnvironmentStringsW();
  for (const wchar_t* entry = strings; *entry; entry += lstrlenW(entry) + 1) {
    const std::wstring text = entry;
    const auto startsWith = [&](const wchar_t* start) {
      const int length = lstrlenW(start);
      return CompareStringOrdinal(text.c_str(), std::min(length, static_cast<int>(text.size())), start, length, TRUE) ==
             CSTR_EQUAL;
    };
    if (startsWith(L"GTEST_") || startsWith(L"TESTBRIDGE_") || startsWith(L"XML_OUTPUT_FILE=") ||
        startsWith(L"TEST_PREMATURE_EXIT_FILE=") || startsWith(L"TOLLIMER_TEST_JOURNAL=")) {
      continue;
    }
    block.insert(block.end(), text.begin(), text.end());
    block.push_back(L'\0');
  }
  FreeEnvironmentStringsW(strings);
  const std::wstring ours = L"TOLLIMER_TEST_JOURNAL=" + journal;
  block.insert(block.end(), ours.begin(), ours.end());
  block.push_back(L'\0');
  block.push_back(L'\0');
  return block;
}

struct Handle {
  HANDLE value = nullptr;
  explicit Handle(HANDLE handle = nullptr) : value(handle == INVALID_HANDLE_VALUE ? nullptr : handle) {}
  ~Handle() {
    if (value) CloseHandle(value);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
};

CRITICAL_SECTION g_lock;
HANDLE g_child = nullptr;  // the test program running now, for the console handler
HANDLE g_job = nullptr;    // and its job

HANDLE InheritableFile(const std::wstring& path, DWORD access, DWORD disposition) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  return CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, disposition,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
}

// The texts of a window and, for a dialog box, of its static controls:
// a message box's message.
std::string WindowWords(HWND window) {
  wchar_t name[64] = {}, text[256] = {};
  GetClassNameW(window, name, 64);
  GetWindowTextW(window, text, 256);
  std::string words = Utf8(name) + " \"" + Utf8(text) + "\"";
  if (std::wstring(name) != L"#32770") return words;
  for (HWND child = GetWindow(window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    wchar_t childClass[16] = {};
    GetClassNameW(child, childClass, 16);
    text[0] = 0;
    GetWindowTextW(child, text, 256);
    if (lstrcmpiW(childClass, L"Static") == 0 && text[0]) words += " \"" + Utf8(text) + "\"";
  }
  return words;
}

struct WindowsOf {
  DWORD process;
  std::string words;
};

BOOL CALLBACK NoteWindowOf(HWND window, LPARAM found) {
  auto* of = reinterpret_cast<WindowsOf*>(found);
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  if (owner == of->process && IsWindowVisible(window)) of->words += ", its window " + WindowWords(window);
  return TRUE;
}

// "tollimer_without_browser.exe", or "process 1234" where it cannot be read.
std::string ProgramName(DWORD id) {
  std::string name = "process " + std::to_string(id);
  const HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, id);
  if (process) {
    wchar_t path[MAX_PATH] = {};
    DWORD size = MAX_PATH;
    if (QueryFullProcessImageNameW(process, 0, path, &size)) name = Utf8(FileName(path));
    CloseHandle(process);
  }
  return name;
}

// "tollimer_without_browser.exe, its window #32770 "Tollimer" "载入启动窗口失败。"".
std::string DescribeProcess(DWORD id) {
  WindowsOf windows{id, {}};
  EnumWindows(NoteWindowOf, reinterpret_cast<LPARAM>(&windows));
  return ProgramName(id) + windows.words;
}

// The processes in a job now, but the one given and the system's console
// hosts, which a console program that the job holds brings with it and
// which end with it.
std::vector<DWORD> ProcessesIn(HANDLE job, DWORD except) {
  struct {
    JOBOBJECT_BASIC_PROCESS_ID_LIST list;
    ULONG_PTR more[255];
  } ids{};
  ids.list.NumberOfAssignedProcesses = 256;
  std::vector<DWORD> found;
  if (!QueryInformationJobObject(job, JobObjectBasicProcessIdList, &ids, sizeof ids, nullptr)) return found;
  const ULONG_PTR* list = ids.list.ProcessIdList;
  for (DWORD i = 0; i < ids.list.NumberOfProcessIdsInList && i < 256; ++i) {
    const auto id = static_cast<DWORD>(list[i]);
    if (id != except && lstrcmpiW(Utf16(ProgramName(id)).c_str(), L"conhost.exe") != 0) found.push_back(id);
  }
  return found;
}

// A job that ends every process in it when its last handle goes: the test
// program and whatever it starts, also through the shell (a process that
// the shell creates for a command is the program's child, and a child stays
// in its parent's job, since this job allows no breakaway). What the shell
// hands to a program that runs already, or starts through another process
// (a browser's broker, a COM server), is not the program's to end. Closing
// the runner's window or ending the runner closes the handle too.
HANDLE KillOnCloseJob() {
  HANDLE job = CreateJobObjectW(nullptr, nullptr);
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  if (job && !SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
    CloseHandle(job);
    job = nullptr;
  }
  return job;
}

struct Finished {
  bool started = false;
  DWORD exitCode = 0;
  bool stopped = false;  // after the time limit
  bool inJob = false;
  std::vector<std::string> leftRunning;
};

// Starts a program suspended in a job of its own. Since Windows 8 a job
// nests inside one that the runner may be in; Windows 7 puts a process in
// one job only, so there the program leaves the runner's job (where that
// job allows it) to enter its own.
bool StartInJob(const std::wstring& program, const std::wstring& arguments, STARTUPINFOW& startup,
                const std::vector<wchar_t>& environment, HANDLE job, PROCESS_INFORMATION* process, bool* inJob) {
  for (const DWORD breakaway : {DWORD{0}, DWORD{CREATE_BREAKAWAY_FROM_JOB}}) {
    std::wstring commandLine = L"\"" + program + L"\" " + arguments;
    std::vector<wchar_t> block = environment;
    if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                        CREATE_UNICODE_ENVIRONMENT | CREATE_SUSPENDED | breakaway, block.data(),
                        FolderOf(program).c_str(), &startup, process)) {
      if (breakaway) break;
      return false;
    }
    *inJob = job && AssignProcessToJobObject(job, process->hProcess);
    if (*inJob || breakaway) return true;
    TerminateProcess(process->hProcess, 1);
    CloseHandle(process->hThread);
    CloseHandle(process->hProcess);
  }
  // Neither way: run it all the same, outside any job of the runner's.
  std::wstring commandLine = L"\"" + program + L"\" " + arguments;
  std::vector<wchar_t> block = environment;
  return CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                        CREATE_UNICODE_ENVIRONMENT | CREATE_SUSPENDED, block.data(), FolderOf(program).c_str(),
                        &startup, process) != FALSE;
}

// Runs one program with its output in outputFile; onProgress is called
// about twice a second while it runs. Whatever the program started and left
// running is named and ended.
template <typename Callback>
Finished Run(const std::wstring& program, const std::wstring& arguments, const std::wstring& outputFile,
             const std::wstring& errorFile, const std::vector<wchar_t>& environment, int seconds, Callback onProgress) {
  Finished finished;
  Handle output(InheritableFile(outputFile, GENERIC_WRITE, CREATE_ALWAYS));
  Handle errors(errorFile == outputFile ? nullptr : InheritableFile(errorFile, GENERIC_WRITE, CREATE_ALWAYS));
  Handle input(InheritableFile(L"NUL", GENERIC_READ, OPEN_EXISTING));
  if (!output.value) return finished;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = input.value;
  startup.hStdOutput = output.value;
  startup.hStdError = errors.value ? errors.value : output.value;
  Handle job(KillOnCloseJob());
  PROCESS_INFORMATION process{};
  if (!StartInJob(program, arguments, startup, environment, job.value, &process, &finished.inJob)) return finished;
  ResumeThread(process.hThread);
  CloseHandle(process.hThread);
  finished.started = true;
  EnterCriticalSection(&g_lock);
  g_child = process.hProcess;
  g_job = finished.inJob ? job.value : nullptr;
  LeaveCriticalSection(&g_lock);
  const ULONGLONG end = GetTickCount64() + static_cast<ULONGLONG>(seconds) * 1000;
  while (WaitForSingleObject(process.hProcess, 500) == WAIT_TIMEOUT) {
    onProgress();
    if (GetTickCount64() >= end) {
      finished.stopped = true;
      break;
    }
  }
  if (finished.inJob) {
    // What it started may still be ending (a recorder closing its log):
    // a few seconds, then what is left is named and ended.
    std::vector<DWORD> left = ProcessesIn(job.value, process.dwProcessId);
    for (int wait = 0; !finished.stopped && !left.empty() && wait < 50; ++wait) {
      Sleep(100);
      left = ProcessesIn(job.value, process.dwProcessId);
    }
    for (DWORD id : left) finished.leftRunning.push_back(DescribeProcess(id));
    TerminateJobObject(job.value, 1);
  }
  if (finished.stopped) TerminateProcess(process.hProcess, 1);
  WaitForSingleObject(process.hProcess, 10000);
  EnterCriticalSection(&g_lock);
  g_child = g_job = nullptr;
  LeaveCriticalSection(&g_lock);
  GetExitCodeProcess(process.hProcess, &finished.exitCode);
  CloseHandle(process.hProcess);
  return finished;
}

// How far a run has come, from its output so far: "12/46 LinkTest.Press".
std::string Progress(const std::wstring& outputFile, std::size_t listed) {
  const std::string output = ReadFileText(outputFile);
  int started = 0;
  std::string last;
  for (std::size_t at = output.find("[ RUN      ] "); at != std::string::npos;
       at = output.find("[ RUN      ] ", at + 1)) {
    ++started;
    const std::size_t end = output.find_first_of("\r\n", at);
    if (end != std::string::npos) last = output.substr(at + 13, end - at - 13);
  }
  return std::to_string(started) + "/" + std::to_string(listed) + " " + last;
}

// Removes a folder with everything in it (a link inside it is removed, not
// followed); the files go into removed, what could not be removed into
// stuck.
void RemoveFolder(const std::wstring& folder, std::vector<std::string>* removed,
                  std::vector<std::string>* stuck) {
  const std::size_t stuckBefore = stuck->size();
  WIN32_FIND_DATAW found;
  const HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      const std::wstring name = found.cFileName;
      if (name == L"." || name == L"..") continue;
      const std::wstring path = folder + L"\\" + name;
      const DWORD kind = found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT);
      if (kind == FILE_ATTRIBUTE_DIRECTORY) {
        RemoveFolder(path, removed, stuck);
      } else if (kind ? RemoveDirectoryW(path.c_str()) : DeleteFileW(path.c_str())) {
        removed->push_back(Utf8(path));
      } else {
        stuck->push_back(Utf8(path));
      }
    } while (FindNextFileW(search, &found));
    FindClose(search);
  }
  // A folder that holds what could not be removed is named by that.
  if (!RemoveDirectoryW(folder.c_str()) && Exists(folder) && stuck->size() == stuckBefore) {
    stuck->push_back(Utf8(folder));
  }
}

// A folder that a journal line names is removed only where the tests make
// theirs, directly in the user's temporary folder under a name of theirs:
// a line cut short or garbled must not take anything else with it.
bool IsTestsOwnFolder(const std::wstring& path) {
  wchar_t temporary[MAX_PATH + 1] = {};
  const DWORD length = GetTempPathW(MAX_PATH + 1, temporary);
  if (length == 0 || length > MAX_PATH) return false;
  const std::wstring full = FullPath(path), parent = FullPath(temporary);
  const std::wstring inside = parent.back() == L'\\' ? parent : parent + L"\\";
  if (full.size() <= inside.size() + 9 || full.find(L'\\', inside.size()) != std::wstring::npos) return false;
  return CompareStringOrdinal(full.c_str(), static_cast<int>(inside.size()), inside.c_str(),
                              static_cast<int>(inside.size()), TRUE) == CSTR_EQUAL &&
         full.compare(inside.size(), 9, L"tollimer-") == 0;
}

// --- the journal --------------------------------------------------------------

// Undoes what a journal says is left, checks every value it touched, and
// removes the journal when all is as it was.
Changes SettleJournal(const std::wstring& journalFile) {
  Changes changes;
  bool found = false;
  const testing::Journal journal = testing::ReadJournal(ReadFileText(journalFile, &found));
  if (!found) return changes;
  changes.unreadableLines = journal.unreadable;
  std::vector<testing::RegistryChange> undoneNow;
  for (const testing::RegistryChange& change : testing::Pending(journal)) {
    if (testing::Undo(change)) undoneNow.push_back(change);
  }
  for (const testing::RegistryChange& change : journal.changes) {
    UndoRecord record{change, journal.undone.count(change.id) > 0, false};
    for (const auto& undone : undoneNow) record.undoneByTheRunner |= undone.id == change.id;
    changes.undone.push_back(record);
  }
  for (const testing::RegistryChange& first : testing::FirstChanges(journal)) {
    CheckRecord check{first, false, {}};
    check.holds = testing::HoldsBefore(first, &check.now);
    changes.checks.push_back(check);
  }
  for (const testing::FolderChange& folder : journal.folders) {
    FolderRecord record{folder, journal.undone.count(folder.id) > 0, false, false, 0};
    const std::wstring path = Utf16(folder.path);
    if (!record.removedByTheTest && Exists(path) && IsTestsOwnFolder(path)) {
      std::vector<std::string> removed, stuck;
      RemoveFolder(path, &removed, &stuck);
      record.filesInside = static_cast<int>(removed.size() + stuck.size());
      record.removedByTheRunner = stuck.empty();
    }
    record.gone = !Exists(path);
    changes.folders.push_back(record);
  }
  if (ChangesUndone(changes)) DeleteFileW(journalFile.c_str());
  return changes;
}

// --- the run ------------------------------------------------------------------

struct Options {
  int timeLimitSeconds = 1200;
  std::wstring report;
  std::vector<std::pair<std::wstring, std::wstring>> programs;  // path, arguments
};

struct Session {
  std::wstring root;
  std::wstring journal;
  std::wstring reportFile;
  Report report;
  ULONGLONG started = 0;
  std::string current;  // the test program running now
};
Session* g_session = nullptr;

bool WriteReport(Session& run) {
  run.report.seconds = static_cast<int>((GetTickCount64() - run.started) / 1000);
  std::string text = ReportText(run.report);
  std::string windows = "\xEF\xBB\xBF";  // UTF-8, marked for Notepad; Windows' own line ends
  for (char c : text) {
    if (c == '\n') windows += '\r';
    windows += c;
  }
  return WriteFileText(run.reportFile, windows);
}

BOOL WINAPI OnConsoleEnd(DWORD) {
  EnterCriticalSection(&g_lock);
  if (g_job) TerminateJobObject(g_job, 1);
  if (g_child) {
    TerminateProcess(g_child, 1);
    WaitForSingleObject(g_child, 5000);
  }
  if (g_session) {
    g_session->report.interrupted = true;
    g_session->report.inProgress = false;
    if (!g_session->current.empty()) {
      ProgramReport ended{g_session->current, {}, 0, SettleJournal(g_session->journal)};
      ended.verdict.reasons.push_back("ended by the interruption");
      g_session->report.programs.push_back(ended);
    }
    WriteReport(*g_session);
    Say("\nInterrupted; the changes made so far are undone. Report: " + Utf8(g_session->reportFile) + "\n");
  }
  ExitProcess(3);
}

bool ReadOptions(int argc, wchar_t** argv, const std::wstring& root, Options* options) {
  int i = 1;
  for (; i < argc && argv[i][0] == L'-' && argv[i][1] == L'-'; ++i) {
    const std::wstring option = argv[i];
    if (i + 1 >= argc) return false;
    if (option == L"--time-limit") {
      options->timeLimitSeconds = _wtoi(argv[++i]);
    } else if (option == L"--report") {
      options->report = FullPath(argv[++i]);
    } else {
      return false;
    }
  }
  if (i < argc) {
    std::wstring arguments;
    for (int j = i + 1; j < argc; ++j)
      arguments += (arguments.empty() ? L"\"" : L" \"") + std::wstring(argv[j]) + L"\"";
    options->programs.push_back({FullPath(argv[i]), arguments});
    return true;
  }
  std::istringstream list(ReadFileText(root + L"\\tests\\test-programs.txt"));
  for (std::string line; std::getline(list, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    std::wstring path = root + L"\\" + Utf16(line);
    for (wchar_t& c : path) c = c == L'/' ? L'\\' : c;
    options->programs.push_back({path, L""});
  }
  return true;
}

int RunAll(int argc, wchar_t** argv) {
  Session run;
  run.started = GetTickCount64();
  // The runner sits in tests\bundle\ of the bundle.
  run.root = FullPath(ProgramFolder() + L"\\..\\..");
  run.journal = run.root + L"\\tollimer-test-journal.txt";
  Options options;
  if (!ReadOptions(argc, argv, run.root, &options)) {
    Say("usage: test_runner.exe [--time-limit SECONDS] [--report FILE] [PROGRAM ARGS...]\n");
    return 2;
  }
  run.reportFile = options.report.empty() ? run.root + L"\\tollimer-test-report.txt" : options.report;
  const std::wstring outputFolder = run.root + L"\\test-output";

  Report& report = run.report;
  report.started = LocalTime();
  report.system = Machine();
  report.program = Examine(run.root + L"\\tollimer.exe");
  report.programsToRun = options.programs.size();
  report.inProgress = true;
  if (report.program.sha256.empty()) report.problems.push_back("the program under test, tollimer.exe, is missing");
  if (options.programs.empty()) report.problems.push_back("tests\\test-programs.txt lists no test program");

  Say("Tollimer: " + std::to_string(options.programs.size()) +
      " test programs. Leave the keyboard and the mouse alone until the end.\n"
      "Tollimer：共 " +
      std::to_string(options.programs.size()) + " 个测试程序。运行期间请勿操作键盘和鼠标。\n");
  Say(report.system.windows + "; code page " + std::to_string(report.system.ansiCodePage) + "; " +
      std::to_string(report.system.dpi) + " DPI\n");
  // The last run's report goes at once: until this run ends, the report
  // says that it has not.
  if (!WriteReport(run)) {
    Say("The report " + Utf8(run.reportFile) + " cannot be written (is it open in another program?); nothing was "
        "run.\n报告文件无法写入，测试没有运行。\n");
    return 1;
  }

  EnterCriticalSection(&g_lock);
  g_session = &run;
  if (Exists(run.journal)) {
    report.earlierRunFound = true;
    report.leftByAnEarlierRun = SettleJournal(run.journal);
    Say("An earlier run did not end: " + EarlierRunLine(report.leftByAnEarlierRun) + "; undone first.\n");
    if (!ChangesUndone(report.leftByAnEarlierRun)) {
      report.problems.push_back("an earlier run's changes could not all be undone; its journal stays");
    }
  }
  LeaveCriticalSection(&g_lock);

  // A fresh folder for the listings, results and output of this run, so
  // that nothing of the last run's can be read as this run's.
  std::vector<std::string> removed, stuck;
  if (Exists(outputFolder)) RemoveFolder(outputFolder, &removed, &stuck);
  if (!stuck.empty() || !CreateDirectoryW(outputFolder.c_str(), nullptr)) {
    std::string names;
    for (const std::string& name : stuck) names += (names.empty() ? "" : ", ") + name;
    report.problems.push_back("the last run's results in test-output could not all be removed (" +
                              (names.empty() ? Utf8(outputFolder) : names) +
                              "), so this run ran nothing: none of them may be read as this run's");
    options.programs.clear();
  }

  const std::vector<wchar_t> environment = Environment(run.journal);
  int index = 0;
  for (const auto& [program, arguments] : options.programs) {
    ++index;
    const std::wstring name = FileName(program);
    const std::wstring stem = name.substr(0, name.rfind(L'.'));
    const std::string label =
        "[" + std::to_string(index) + "/" + std::to_string(options.programs.size()) + "] " + Utf8(name);
    if (!Exists(program)) {
      report.problems.push_back("the test program " + Utf8(program) + " is missing");
      Say(label + ": MISSING\n");
      continue;
    }
    Say(label + ": listing its cases\n");
    EnterCriticalSection(&g_lock);
    run.current = Utf8(name);
    LeaveCriticalSection(&g_lock);
    const ULONGLONG programStart = GetTickCount64();
    ProgramRun result;
    result.name = Utf8(name);
    result.timeLimitSeconds = options.timeLimitSeconds;
    const std::wstring listOutput = outputFolder + L"\\" + stem + L".list.txt";
    const std::wstring listFile = outputFolder + L"\\" + stem + L".list.xml";
    const std::wstring outputFile = outputFolder + L"\\" + stem + L".txt";
    const std::wstring resultFile = outputFolder + L"\\" + stem + L".xml";
    const Finished listing = Run(program, L"--gtest_list_tests \"--gtest_output=xml:" + listFile + L"\" " + arguments,
                                 listOutput, listOutput, environment, kListingSeconds, [] {});
    result.listingExitCode = listing.started && !listing.stopped ? static_cast<int>(listing.exitCode) : -1;
    result.listingFile = ReadFileText(listFile, &result.listingFileWritten);
    result.leftRunning = listing.leftRunning;
    const std::size_t listedCases = ParseListingFile(result.listingFile).value_or(Listing{}).cases.size();

    std::string shown;
    const Finished finished = Run(program, L"\"--gtest_output=xml:" + resultFile + L"\" " + arguments, outputFile,
                                  outputFile, environment, options.timeLimitSeconds, [&] {
                                    if (!OnConsole()) return;
                                    std::string line = "\r  case " + Progress(outputFile, listedCases);
                                    line.resize(79, ' ');
                                    if (line != shown) Say(line);
                                    shown = line;
                                  });
    if (!shown.empty()) Say("\r" + std::string(79, ' ') + "\r");
    result.exitCode = finished.started ? finished.exitCode : 1;
    result.stoppedAfterTimeLimit = finished.stopped;
    result.output = ReadFileText(outputFile);
    if (!finished.started) result.output += "\n(the program could not be started)\n";
    result.resultFile = ReadFileText(resultFile, &result.resultFileWritten);
    result.leftRunning.insert(result.leftRunning.end(), finished.leftRunning.begin(), finished.leftRunning.end());
    if (finished.started && !finished.inJob) {
      report.problems.push_back(result.name +
                                " could not be put into a job of its own: whatever it left running is not ended");
    }

    EnterCriticalSection(&g_lock);
    ProgramReport programReport{
        result.name, Judge(result), static_cast<int>((GetTickCount64() - programStart) / 1000), {}};
    programReport.changes = SettleJournal(run.journal);
    const std::wstring files = FolderOf(program) + L"\\" + stem + L"-files";
    if (Exists(files)) RemoveFolder(files, &programReport.changes.leftFiles, &programReport.changes.stuckFiles);
    report.programs.push_back(programReport);
    run.current.clear();
    WriteReport(run);
    LeaveCriticalSection(&g_lock);

    const Verdict& verdict = programReport.verdict;
    Say(label + ": " + CountsText(verdict) + ": " + (verdict.passedRun() ? "passed" : "FAILED") +
        (ChangesUndone(programReport.changes) ? "" : "; CHANGES LEFT") + " (" +
        std::to_string(programReport.seconds) + " s)\n");
  }

  EnterCriticalSection(&g_lock);
  report.inProgress = false;
  WriteReport(run);
  Say(SummaryLine(report) + "\n" + (Passed(report) ? "结论：通过。" : "结论：未通过。") +
      "\nReport 报告: " + Utf8(run.reportFile) + "\n");
  const bool passed = Passed(report);
  g_session = nullptr;
  LeaveCriticalSection(&g_lock);
  return passed ? 0 : 1;
}

}  // namespace
}  // namespace tollimer::bundle

int wmain(int argc, wchar_t** argv) {
  using namespace tollimer::bundle;
  // The report gives the screen's real resolution and DPI.
  SetProcessDPIAware();
  // A test program that crashes ends at once instead of waiting for someone
  // to close the system's error dialog (the mode passes to the programs).
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
  InitializeCriticalSection(&g_lock);
  SetConsoleCtrlHandler(OnConsoleEnd, TRUE);
  return RunAll(argc, argv);
}
