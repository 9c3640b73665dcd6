// Stands in for the QQ client's handler of tencent: addresses in the test
// Wine prefix. Registered as  "recorder.exe" "LOG" "%1", it appends the
// address that it was started with to LOG, one line per start.
#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  std::FILE* log = std::fopen(argv[1], "ab");
  if (!log) return 1;
  std::fprintf(log, "%s\n", argv[2]);
  return std::fclose(log) == 0 ? 0 : 1;
}
