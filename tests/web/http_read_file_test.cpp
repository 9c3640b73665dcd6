// HttpReadFile against a real HTTP server on the loopback interface: what
// goes on the wire, what comes back, and what happens when things go wrong.
#include "http_read_file.h"

#include <windows.h>
#include <wininet.h>

#include <gtest/gtest.h>

#include <string>

#include "import_patch.h"
#include "live_heap.h"
#include "lookup.h"
#include "registry_changes.h"
#include "settings.h"
#include "test_http_server.h"
#include "wininet_watch.h"

namespace tollimer {
namespace {

using testing::CannedReply;
using testing::HeaderValues;
using testing::ImportPatch;
using testing::LiveHeap;
using testing::PatternBody;
using testing::Reply;
using testing::RequestLine;
using testing::TestHttpServer;
using testing::WinInetWatch;

constexpr char kAgent[] = "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)";

Bytes B(const std::string& bytes) { return Bytes(bytes.begin(), bytes.end()); }
Bytes Fetch(const std::string& address) { return HttpReadFile(Text(std::string_view(address))); }

// A request target named after a test case.
std::string Target(std::string label) {
  for (char& c : label) c = c == ' ' ? '-' : c;
  return "/" + label;
}

// A port on which nothing listens: bound once by the server's own kind of
// socket, then released.
std::uint16_t ClosedPort() {
  const TestHttpServer closed;
  return closed.port();
}

std::string RefusingAddress() { return "http://127.0.0.1:" + std::to_string(ClosedPort()) + "/"; }

class HttpReadFileTest : public ::testing::Test {
 protected:
  // The single request that reached the server.
  std::string OnlyRequest() {
    const std::vector<std::string> requests = server.Requests();
    EXPECT_EQ(requests.size(), 1u);
    return requests.empty() ? std::string() : requests.front();
  }

  TestHttpServer server;
};

TEST_F(HttpReadFileTest, SendsAPlainHttp10GetWithTheFixedHeaders) {
  server.Answer("/record?uin=1", Reply("200 OK", "ok"));
  EXPECT_EQ(Fetch(server.Address("/record?uin=1#fragment")), B("ok"));

  const std::string head = OnlyRequest();
  EXPECT_EQ(RequestLine(head), "GET /record?uin=1 HTTP/1.0");
  EXPECT_EQ(HeaderValues(head, "User-Agent"), std::vector<std::string>{kAgent});
  EXPECT_EQ(HeaderValues(head, "Accept"), std::vector<std::string>{"*/*"});
  EXPECT_EQ(HeaderValues(head, "Host"), std::vector<std::string>{server.HostAndPort()});
  EXPECT_TRUE(HeaderValues(head, "Referer").empty());
  EXPECT_TRUE(HeaderValues(head, "Content-Type").empty());
  EXPECT_TRUE(HeaderValues(head, "Content-Length").empty());
  EXPECT_EQ(head.find("fragment"), std::string::npos) << head;
  // Nothing follows the blank line that ends the head.
  EXPECT_EQ(head.find("\r\n\r\n") + 4, head.size()) << head;
}

TEST_F(HttpReadFileTest, RequestLineStaysWellFormed) {
  // The portrait address as the lookup builds it, pointed at the test server.
  const std::string portraitPrefix = std::string("http://") + settings::kPortraitHost;
  std::string portrait(PortraitAddress("12345").view());
  ASSERT_EQ(portrait.compare(0, portraitPrefix.size(), portraitPrefix), 0);
  portrait.replace(0, portraitPrefix.size(), "http://" + server.HostAndPort());

  struct Case {
    std::string address, requestLine;
  } cases[] = {
      {portrait, "GET /fcg-bin/cgi_get_portrait.fcg?uins=%2012345 HTTP/1.0"},
      // Typed numbers go in as they were typed: blanks, tabs, GBK bytes.
      {server.Address("/q?uins= 12 3\t\xC7\xEB\x80"), "GET /q?uins=%2012%203%09%C7%EB%80 HTTP/1.0"},
      {server.Address("/q?uins=1\r\nX-Injected: 1"), "GET /q?uins=1%0D%0AX-Injected:%201 HTTP/1.0"},
      {server.Address("/a/./b/../c?x=1#y z"), "GET /a/c?x=1 HTTP/1.0"},
      {server.Address("/already%20escaped"), "GET /already%20escaped HTTP/1.0"},
  };
  for (const Case& c : cases) {
    const std::size_t before = server.Requests().size();
    Fetch(c.address);
    const std::vector<std::string> requests = server.Requests();
    ASSERT_EQ(requests.size(), before + 1) << c.address;
    EXPECT_EQ(RequestLine(requests.back()), c.requestLine) << c.address;
  }
}

bool InUrlCache(const std::string& address) {
  DWORD size = 0;
  GetUrlCacheEntryInfoA(address.c_str(), nullptr, &size);
  return GetLastError() == ERROR_INSUFFICIENT_BUFFER;
}

TEST_F(HttpReadFileTest, NeitherReadsNorWritesTheCache) {
  // Wine's WinINet never answers a request from its cache, so here only the
  // write side can fail; on Windows a cached answer would also show as a
  // missing second request.
  const std::string cacheable = "Cache-Control: public, max-age=86400\r\nLast-Modified: Mon, 01 Jan 2024 00:00:00 GMT\r\n";
  server.Answer("/avatar", Reply("200 OK", "first", true, cacheable));
  EXPECT_EQ(Fetch(server.Address("/avatar")), B("first"));
  server.Answer("/avatar", Reply("200 OK", "second", true, cacheable));
  EXPECT_EQ(Fetch(server.Address("/avatar")), B("second"));
  EXPECT_EQ(server.Requests().size(), 2u);
  EXPECT_FALSE(InUrlCache(server.Address("/avatar")));
}

TEST_F(HttpReadFileTest, ReturnsEveryBodyByteForByte) {
  CannedReply slow = Reply("200 OK", PatternBody(20000));
  slow.slowPiece = 1000;
  slow.slowPauseMs = 20;
  const std::string page = "<html><body><h1>404 Not Found</h1></body></html>";
  const std::string severalMegabytes = PatternBody(5 * 1024 * 1024 + 17);

  struct Case {
    const char* label;
    CannedReply reply;
    std::string expected;
    std::int32_t pieceSize;
  } cases[] = {
      {"with length", Reply("200 OK", PatternBody(500)), PatternBody(500), 501},
      {"without length", Reply("200 OK", PatternBody(30000), false), PatternBody(30000), 10240},
      {"zero bytes inside", Reply("200 OK", std::string("\0\0GIF\0\x01\0", 9)), std::string("\0\0GIF\0\x01\0", 9), 10},
      {"length not a number", Reply("200 OK", "abc", false, "Content-Length: many\r\n"), "abc", 10240},
      {"error status", Reply("404 Not Found", page, true, "Content-Type: text/html\r\n"), page,
       static_cast<std::int32_t>(page.size() + 1)},
      {"slow", slow, PatternBody(20000), 20001},
      {"several MB", Reply("200 OK", severalMegabytes), severalMegabytes, 102400},
      {"several MB without length", Reply("200 OK", severalMegabytes, false), severalMegabytes, 10240},
  };
  for (const Case& c : cases) {
    const std::string target = Target(c.label);
    server.Answer(target, c.reply);
    WinInetWatch reads;
    ASSERT_TRUE(reads.ok());
    const Bytes body = Fetch(server.Address(target));
    EXPECT_EQ(body.size(), c.expected.size()) << c.label;
    EXPECT_TRUE(body == B(c.expected)) << c.label;
    // Every read of the fetch asks for the piece size.
    EXPECT_EQ(reads.readSizes, std::vector<DWORD>(reads.readSizes.size(), static_cast<DWORD>(c.pieceSize))) << c.label;
    EXPECT_FALSE(reads.readSizes.empty()) << c.label;
  }
}

TEST_F(HttpReadFileTest, AnnouncedLengthZeroStillReadsToTheEnd) {
  // Only a read of 0 bytes ends the loop, never the announced length. What
  // WinINet hands over after a length of 0 is its own matter: Wine passes on
  // the bytes that arrived together with the head, and the server sends
  // them so.
  server.Answer("/zero", Reply("200 OK", "body after a length of 0", false, "Content-Length: 0\r\n"));
  WinInetWatch reads;
  ASSERT_TRUE(reads.ok());
  EXPECT_EQ(Fetch(server.Address("/zero")), B("body after a length of 0"));
  ASSERT_FALSE(reads.readSizes.empty());
  EXPECT_EQ(reads.readSizes.front(), 10240u);
}

TEST_F(HttpReadFileTest, StopsGrowingAtTheBodyLimit) {
  server.Answer("/endless", Reply("200 OK", PatternBody(kMaxBodyBytes + 5000), false));
  const Bytes body = Fetch(server.Address("/endless"));
  ASSERT_EQ(body.size(), kMaxBodyBytes);
  EXPECT_TRUE(body == B(PatternBody(kMaxBodyBytes)));
}

TEST_F(HttpReadFileTest, FollowsRedirectsToTheLastBody) {
  server.Answer("/moved", Reply("302 Found", "see elsewhere", true, "Location: " + server.Address("/here") + "\r\n"));
  server.Answer("/here", Reply("200 OK", "arrived"));
  EXPECT_EQ(Fetch(server.Address("/moved")), B("arrived"));
  const std::vector<std::string> requests = server.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(RequestLine(requests[1]).rfind("GET /here ", 0), 0u) << requests[1];
}

// What each HttpSendRequestA of the program's code answered, its result and
// its last error, seen through the program's import table.
class SendWatch {
 public:
  struct Answer {
    BOOL result;
    DWORD error;  // when the result is FALSE
  };

  SendWatch() { current_ = this; }
  ~SendWatch() { current_ = nullptr; }
  bool ok() const { return send_.ok(); }
  std::vector<Answer> answers;

 private:
  static BOOL WINAPI Send(HINTERNET request, LPCSTR headers, DWORD length, LPVOID optional, DWORD optionalLength) {
    const BOOL result =
        current_->send_.original<decltype(HttpSendRequestA)>()(request, headers, length, optional, optionalLength);
    const DWORD error = GetLastError();
    current_->answers.push_back({result, result ? 0 : error});
    SetLastError(error);
    return result;
  }

  static SendWatch* current_;
  ImportPatch send_{"wininet.dll", "HttpSendRequestA", reinterpret_cast<void*>(&Send)};
};
SendWatch* SendWatch::current_ = nullptr;

// Tells WinINet that its registry settings changed, when it goes: it reads
// them again at the next connection.
struct SettingsChangedAtTheEnd {
  ~SettingsChangedAtTheEnd() { InternetSetOptionA(nullptr, INTERNET_OPTION_SETTINGS_CHANGED, nullptr, 0); }
};

TEST_F(HttpReadFileTest, FollowsARedirectToHttpsAlsoWhereTheZoneCrossingWarningIsOn) {
  // The warning that policies switch on, for this user while the case runs
  // (put back before WinINet hears of the change again).
  const SettingsChangedAtTheEnd changedAgain;
  const DWORD on = 1;
  const testing::RegistryValue warning("HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings",
                                       "WarnOnZoneCrossing", REG_DWORD, &on, sizeof on);
  ASSERT_TRUE(warning.ok());
  InternetSetOptionA(nullptr, INTERNET_OPTION_SETTINGS_CHANGED, nullptr, 0);
  // Nothing listens there: a redirect that is followed cannot connect. Both
  // ways the body is empty; only the error tells them apart.
  const std::string secure = "https://127.0.0.1:" + std::to_string(ClosedPort()) + "/secure";
  server.Answer("/to-https", Reply("302 Found", "see elsewhere", true, "Location: " + secure + "\r\n"));
  SendWatch sends;
  ASSERT_TRUE(sends.ok());
  EXPECT_EQ(Fetch(server.Address("/to-https")), Bytes());
  EXPECT_EQ(server.Requests().size(), 1u);
  ASSERT_EQ(sends.answers.size(), 1u);
  EXPECT_FALSE(sends.answers[0].result);
  const DWORD error = sends.answers[0].error;
  EXPECT_EQ(error, static_cast<DWORD>(ERROR_INTERNET_CANNOT_CONNECT))
      << (error == ERROR_INTERNET_HTTP_TO_HTTPS_ON_REDIR
              ? "refused: the redirect from http to https was not followed (ERROR_INTERNET_HTTP_TO_HTTPS_ON_REDIR)"
              : "neither followed to the closed port nor refused");
}

TEST_F(HttpReadFileTest, BrokenTransferKeepsTheBytesReceivedBeforeTheBreak) {
  struct Case {
    const char* label;
    bool withLength;
    bool reset;
    std::size_t sent;
  } cases[] = {
      {"close before the announced length", true, false, 400},
      {"reset with length", true, true, 400},
      {"reset without length", false, true, 25000},
  };
  for (const Case& c : cases) {
    CannedReply reply = Reply("200 OK", PatternBody(100000), c.withLength);
    reply.breakAfter = c.sent;
    reply.breakWithReset = c.reset;
    const std::string target = Target(c.label);
    server.Answer(target, reply);
    const Bytes body = Fetch(server.Address(target));
    EXPECT_EQ(body.size(), c.sent) << c.label;
    EXPECT_TRUE(body == B(PatternBody(c.sent))) << c.label;
  }
}

TEST_F(HttpReadFileTest, AddressesOverTheSplitLimitsNeverReachTheServer) {
  const std::string longestObject = "/" + std::string(2047, 'a');
  server.Answer(longestObject, Reply("200 OK", "longest object"));
  EXPECT_EQ(Fetch(server.Address(longestObject)), B("longest object"));
  // Longer than the first canonical buffer, so canonicalising takes its second try.
  const std::string longUser = std::string(128, 'u') + ":" + std::string(128, 'p') + "@";
  EXPECT_EQ(Fetch("http://" + longUser + server.HostAndPort() + longestObject), B("longest object"));
  const int connections = server.Connections();

  EXPECT_EQ(Fetch(""), Bytes());
  EXPECT_EQ(HttpReadFile(Text()), Bytes());
  EXPECT_EQ(Fetch(server.Address("/" + std::string(2048, 'a'))), Bytes());
  EXPECT_EQ(Fetch(server.Address("/?" + std::string(2000, 'q') + "#" + std::string(100, 'f'))), Bytes());
  EXPECT_EQ(Fetch("http://" + std::string(257, 'h') + "/"), Bytes());
  EXPECT_EQ(server.Connections(), connections);
}

TEST_F(HttpReadFileTest, UnreachableServersGiveAnEmptyResult) {
  EXPECT_EQ(Fetch(RefusingAddress()), Bytes());
  // .invalid never resolves, and resolvers answer it without asking anyone.
  EXPECT_EQ(Fetch("http://no-such-host.invalid/avatar"), Bytes());
}

TEST_F(HttpReadFileTest, EachFetchClosesItsRequestThenItsConnection) {
  // Whatever the answer, the handles of a fetch never outlive it, and the
  // internet handle stays open for the next fetch.
  CannedReply broken = Reply("200 OK", PatternBody(5000));
  broken.breakAfter = 100;
  broken.breakWithReset = true;
  server.Answer("/ok", Reply("200 OK", "ok"));
  server.Answer("/broken", broken);
  const struct {
    const char* label;
    std::string address;
  } cases[] = {
      {"a whole body", server.Address("/ok")},
      {"an error status", server.Address("/missing")},
      {"a transfer that breaks off", server.Address("/broken")},
      {"a refused connection", RefusingAddress()},
  };
  Fetch(server.Address("/ok"));  // the internet handle is open from here on
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    WinInetWatch handles;
    ASSERT_TRUE(handles.ok());
    Fetch(c.address);
    EXPECT_EQ(handles.lines, (std::vector<std::string>{"connect 1", "request 2", "close 2", "close 1"}));
  }
}

TEST_F(HttpReadFileTest, HundredsOfFetchesLeaveNoHeapBlockBehind) {
  // Every way the read loop ends, in turn: a body with and without its
  // length, a redirect, an error page, nothing at all, and now and then a
  // transfer that breaks off (the server waits before it breaks one). Only
  // this thread's blocks are counted (the server's thread keeps every
  // request it saw), and only the C library's, through this program's import
  // table: Wine's WinINet keeps some bytes of each request in blocks of its
  // own, which are not the fetch's to free.
  CannedReply broken = Reply("200 OK", PatternBody(9000));
  broken.breakAfter = 4400;
  server.Answer("/length", Reply("200 OK", PatternBody(4400)));
  server.Answer("/no-length", Reply("200 OK", PatternBody(30000), false));
  server.Answer("/broken", broken);
  server.Answer("/moved", Reply("302 Found", "see elsewhere", true, "Location: " + server.Address("/length") + "\r\n"));
  server.Answer("/error", Reply("404 Not Found", "<html>Not Found</html>"));
  server.Answer("/empty", Reply("200 OK", ""));
  const std::string addresses[] = {server.Address("/length"), server.Address("/no-length"), server.Address("/moved"),
                                   server.Address("/error"), server.Address("/empty")};
  const LiveHeap heap(GetCurrentThreadId());
  ASSERT_TRUE(heap.ok());
  const auto fetchRound = [&](int round) {
    for (const std::string& address : addresses) Fetch(address);
    if (round % 5 == 0) Fetch(server.Address("/broken"));
  };
  // The first fetches may set up what the process keeps from then on.
  for (int round = 0; round < 5; ++round) fetchRound(round);
  const LiveHeap::Counts before = heap.counts();
  for (int round = 0; round < 50; ++round) fetchRound(round);
  const LiveHeap::Counts after = heap.counts();
  EXPECT_FALSE(after.full);
  EXPECT_EQ(after.blocks, before.blocks);
  EXPECT_EQ(after.bytes, before.bytes);
}

TEST_F(HttpReadFileTest, FetchesShareOneInternetHandle) {
  server.Answer("/a", Reply("200 OK", "a"));
  Fetch(server.Address("/a"));  // open from here on
  WinInetWatch handles;
  ASSERT_TRUE(handles.ok());
  Fetch(server.Address("/a"));
  Fetch(server.Address("/a"));
  EXPECT_TRUE(handles.opened.empty()) << "no internet handle of its own";
  ASSERT_EQ(handles.connectedOn.size(), 2u);
  EXPECT_NE(handles.connectedOn[0], nullptr);
  EXPECT_EQ(handles.connectedOn[1], handles.connectedOn[0]);
  EXPECT_FALSE(handles.WasClosed(handles.connectedOn[0]));
}

}  // namespace
}  // namespace tollimer
