// Stands in for the program that the system has for web pages. Registered
// as  "command_recorder.exe" "LOG" ..., it appends the whole command line
// that it was started with to LOG, one line per start, so that a test sees
// the command line exactly as it was composed.
#include <windows.h>

#include <cstdio>

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) return 2;
  std::FILE* log = _wfopen(argv[1], L"ab");
  if (!log) return 1;
  std::fprintf(log, "%s\n", GetCommandLineA());
  return std::fclose(log) == 0 ? 0 : 1;
}
