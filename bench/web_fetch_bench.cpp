// Per-fetch time of HttpReadFile for a 10 KB body from a loopback server,
// against a bare WinINet loop that makes the same requests in the same
// process: the fetch's own work (canonicalising, splitting, the length
// query, the body buffer) should cost little next to the round trip.
//
//   web_fetch_bench [fetches of each kind, default 1000]
//
// The two kinds of fetch alternate one by one, so that drift in the
// machine's speed falls on both alike; medians are reported.
#include <windows.h>
#include <wininet.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "http_read_file.h"
#include "test_http_server.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr char kAgent[] = "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)";
constexpr std::size_t kBodySize = 10 * 1024;

// The same request as HttpReadFile makes, with nothing around it.
std::size_t BareFetch(HINTERNET internet, INTERNET_PORT port, const char* object) {
  std::size_t received = 0;
  HINTERNET connection = InternetConnectA(internet, "127.0.0.1", port, "", "", INTERNET_SERVICE_HTTP, 0, 0);
  if (!connection) return 0;
  const char* acceptTypes[] = {"Accept: */* \r\n", nullptr};
  HINTERNET request = HttpOpenRequestA(connection, "GET", object, "HTTP/1.0", nullptr, acceptTypes,
                                       INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE, 0);
  if (request && HttpSendRequestA(request, "Accept: */*\r\n\r\n", 15, nullptr, 0)) {
    static char piece[kBodySize + 1];
    DWORD read = 0;
    while (InternetReadFile(request, piece, sizeof(piece), &read) && read > 0) received += read;
  }
  if (request) InternetCloseHandle(request);
  InternetCloseHandle(connection);
  return received;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

template <class Fetch>
double TimeOneFetch(Fetch fetch) {
  const Clock::time_point start = Clock::now();
  if (fetch() != kBodySize) {
    std::fprintf(stderr, "a fetch came back short\n");
    std::exit(1);
  }
  return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  const int pairs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1000;

  tollimer::testing::TestHttpServer server;
  server.Answer("/avatar", tollimer::testing::Reply("200 OK", tollimer::testing::PatternBody(kBodySize)));
  const tollimer::Text address(std::string_view(server.Address("/avatar")));
  HINTERNET internet = InternetOpenA(kAgent, INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);

  auto viaHttpReadFile = [&] { return tollimer::HttpReadFile(address).size(); };
  auto viaBareWinInet = [&] { return BareFetch(internet, server.port(), "/avatar"); };
  for (int i = 0; i < 20; ++i) {  // warm-up: DLL loading, first connections
    TimeOneFetch(viaHttpReadFile);
    TimeOneFetch(viaBareWinInet);
  }

  std::vector<double> ours, bare;
  for (int pair = 0; pair < pairs; ++pair) {
    // Alternating which goes first cancels any advantage of going second.
    if (pair % 2 == 0) {
      ours.push_back(TimeOneFetch(viaHttpReadFile));
      bare.push_back(TimeOneFetch(viaBareWinInet));
    } else {
      bare.push_back(TimeOneFetch(viaBareWinInet));
      ours.push_back(TimeOneFetch(viaHttpReadFile));
    }
  }
  InternetCloseHandle(internet);

  const double oursMedian = Median(ours);
  const double bareMedian = Median(bare);
  std::printf("10 KB body from 127.0.0.1, %d fetches each, interleaved; median per fetch:\n", pairs);
  std::printf("  HttpReadFile   %8.1f us\n", oursMedian);
  std::printf("  bare WinINet   %8.1f us\n", bareMedian);
  std::printf("  ratio          %8.3f\n", oursMedian / bareMedian);
  return 0;
}
