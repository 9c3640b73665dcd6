// Stands in for the QQ client's handler of tencent: addresses, and for the
// browser. Registered as  "recorder.exe" "LOG" "%1", it appends the address
// that it was started with to LOG, one line per start, in the system's ANSI
// code page.
#include <windows.h>

#include <cstdio>
#include <string>

int wmain(int argc, wchar_t** argv) {
  if (argc != 3) return 2;
  std::FILE* log = _wfopen(argv[1], L"ab");
  if (!log) return 1;
  const std::wstring address = argv[2];
  std::string line(address.size() * 2, '\0');
  line.resize(static_cast<std::size_t>(WideCharToMultiByte(CP_ACP, 0, address.data(), static_cast<int>(address.size()),
                                                           line.data(), static_cast<int>(line.size()), nullptr,
                                                           nullptr)));
  std::fprintf(log, "%s\n", line.c_str());
  return std::fclose(log) == 0 ? 0 : 1;
}
