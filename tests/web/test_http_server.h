// A loopback HTTP server for the fetch tests, on a thread of the test
// process: it listens on 127.0.0.1 on a free port, answers each request
// target with a canned reply, and records every request head exactly as it
// arrived on the wire.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tollimer::testing {

struct CannedReply {
  std::string head;  // status line and header lines, each ended by CR LF, then CR LF
  std::string body;
  // Break the connection after this many body bytes (a close, or a reset).
  std::size_t breakAfter = std::string::npos;
  bool breakWithReset = false;
  // When non-zero, the body goes out in pieces of this size with a pause
  // between them.
  std::size_t slowPiece = 0;
  int slowPauseMs = 0;
};

// "HTTP/1.0 <status>" with the header lines given, plus a Content-Length
// line of the body's size unless withLength is false.
CannedReply Reply(const std::string& status, const std::string& body, bool withLength = true,
                  const std::string& headerLines = "");

// Bytes 0..255 in a repeating, shifting pattern: zero bytes included, no
// run that would hide a lost or doubled piece.
std::string PatternBody(std::size_t size);

class TestHttpServer {
 public:
  TestHttpServer();
  ~TestHttpServer();
  TestHttpServer(const TestHttpServer&) = delete;
  TestHttpServer& operator=(const TestHttpServer&) = delete;

  // Requests whose target is exactly `target` get `reply`; any other target
  // gets a 500 without body.
  void Answer(const std::string& target, CannedReply reply);

  std::uint16_t port() const { return port_; }
  std::string HostAndPort() const;  // "127.0.0.1:<port>"
  std::string Address(const std::string& target) const;  // "http://127.0.0.1:<port>" + target

  // Every request head received so far (up to and including the blank line).
  std::vector<std::string> Requests() const;
  // Connections accepted so far, whether or not a request came.
  int Connections() const { return connections_; }

 private:
  void Serve();
  void HandleConnection(std::uintptr_t client);

  std::uintptr_t listener_;
  std::uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<int> connections_{0};
  mutable std::mutex mutex_;
  std::map<std::string, CannedReply> replies_;
  std::vector<std::string> requests_;
  std::thread thread_;
};

// The request line of a recorded head, without its CR LF.
std::string RequestLine(const std::string& head);
// The values of every header line named `name` (compared without case).
std::vector<std::string> HeaderValues(const std::string& head, const std::string& name);

}  // namespace tollimer::testing
