// What a fetch leaves behind in this process, and how long it takes, as
// fetches add up over a long run: HttpReadFile against a bare WinINet loop
// that makes the same requests, each for one address asked again and again
// and for a new address every time (as a user's typing makes them). Private
// bytes (Wine's own count of the process's anonymous memory) are read before
// and after each run of fetches, after a warm-up. What both leave behind or
// both slow down by is WinINet's; what only HttpReadFile shows would be ours.
// The server runs in a process of its own (any that answers GET on PORT,
// such as tests/soak/faulty_qq.py --kinds whole), so that its memory and
// time do not count.
//
//   wininet_growth PORT [fetches per run, default 2000] [rounds, default 1]
#include <windows.h>
#include <psapi.h>
#include <wininet.h>

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <chrono>
#include <functional>
#include <string>

#include "http_read_file.h"

namespace {

constexpr char kAgent[] = "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)";

void BareFetch(HINTERNET internet, INTERNET_PORT port, const std::string& object) {
  HINTERNET connection = InternetConnectA(internet, "127.0.0.1", port, "", "", INTERNET_SERVICE_HTTP, 0, 0);
  if (!connection) return;
  const char* acceptTypes[] = {"Accept: */* \r\n", nullptr};
  HINTERNET request = HttpOpenRequestA(connection, "GET", object.c_str(), "HTTP/1.0", nullptr, acceptTypes,
                                       INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE, 0);
  if (request && HttpSendRequestA(request, "Accept: */*\r\n\r\n", 15, nullptr, 0)) {
    static char piece[10241];
    DWORD read = 0;
    while (InternetReadFile(request, piece, sizeof(piece), &read) && read > 0) {
    }
  }
  if (request) InternetCloseHandle(request);
  InternetCloseHandle(connection);
}

SIZE_T PrivateBytes() {
  PROCESS_MEMORY_COUNTERS_EX counters{};
  GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters),
                       sizeof counters);
  return counters.PagefileUsage;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: wininet_growth PORT [FETCHES [ROUNDS]]\n");
    return 2;
  }
  const INTERNET_PORT port = static_cast<INTERNET_PORT>(std::atoi(argv[1]));
  const int fetches = argc > 2 ? std::max(1, std::atoi(argv[2])) : 2000;
  const int rounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 1;
  HINTERNET internet = InternetOpenA(kAgent, INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
  int serial = 0;
  const auto object = [&](bool fresh) {
    return "/headimg_dl?bs=qq&dst_uin=" + (fresh ? std::to_string(100000 + ++serial) : std::string("100000"));
  };
  const std::string base = "http://127.0.0.1:" + std::to_string(port);
  const struct {
    const char* name;
    std::function<void(bool)> fetch;
  } ways[] = {
      {"bare WinINet", [&](bool fresh) { BareFetch(internet, port, object(fresh)); }},
      {"HttpReadFile", [&](bool fresh) { tollimer::HttpReadFile(tollimer::Text(base + object(fresh))); }},
  };
  std::printf("%d fetches a run; per fetch, bytes left behind and microseconds:\n", fetches);
  for (const auto& way : ways) {
    for (int i = 0; i < 100; ++i) way.fetch(true);  // warm-up
  }
  for (int round = 1; round <= rounds; ++round) {
    for (const bool fresh : {false, true}) {
      for (const auto& way : ways) {
        const SIZE_T before = PrivateBytes();
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < fetches; ++i) way.fetch(fresh);
        const double micros =
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count() / fetches;
        const double bytes = (double(PrivateBytes()) - double(before)) / fetches;
        std::printf("  round %2d  %-13s %-22s %6.0f bytes %8.0f us\n", round, way.name,
                    fresh ? "a new address each" : "the same address", bytes, micros);
        std::fflush(stdout);
      }
    }
  }
  InternetCloseHandle(internet);
  return 0;
}
