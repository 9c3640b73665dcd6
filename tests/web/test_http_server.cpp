#include "test_http_server.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace tollimer::testing {

namespace {

constexpr std::size_t kMaxHead = 64 * 1024;

struct WinsockSession {
  WinsockSession() {
    WSADATA data;
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0) std::abort();
  }
  ~WinsockSession() { WSACleanup(); }
};

void SendAll(SOCKET socket, const char* data, std::size_t size) {
  while (size > 0) {
    const int sent = send(socket, data, static_cast<int>(std::min<std::size_t>(size, 1 << 20)), 0);
    if (sent <= 0) return;
    data += sent;
    size -= static_cast<std::size_t>(sent);
  }
}

void Pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// The request target: what lies between the method and the last blank of the
// request line, so that a raw blank inside the target still finds its reply.
std::string TargetOf(const std::string& head) {
  const std::string line = RequestLine(head);
  const std::size_t first = line.find(' ');
  const std::size_t last = line.rfind(' ');
  if (first == std::string::npos || last == first) return {};
  return line.substr(first + 1, last - first - 1);
}

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

CannedReply Reply(const std::string& status, const std::string& body, bool withLength,
                  const std::string& headerLines) {
  CannedReply reply;
  reply.head = "HTTP/1.0 " + status + "\r\n" + headerLines;
  if (withLength) reply.head += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  reply.head += "\r\n";
  reply.body = body;
  return reply;
}

std::string PatternBody(std::size_t size) {
  std::string body(size, '\0');
  for (std::size_t i = 0; i < size; ++i) body[i] = static_cast<char>((i + i / 251) & 0xFF);
  return body;
}

TestHttpServer::TestHttpServer() {
  static WinsockSession winsock;
  SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  int size = sizeof(address);
  if (listener == INVALID_SOCKET || bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
      listen(listener, 16) != 0 || getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    std::fprintf(stderr, "test server: cannot listen on 127.0.0.1 (%d)\n", WSAGetLastError());
    std::abort();
  }
  listener_ = listener;
  port_ = ntohs(address.sin_port);
  thread_ = std::thread([this] { Serve(); });
}

TestHttpServer::~TestHttpServer() {
  stopping_ = true;
  thread_.join();
  closesocket(listener_);
}

void TestHttpServer::Answer(const std::string& target, CannedReply reply) {
  std::lock_guard<std::mutex> lock(mutex_);
  replies_[target] = std::move(reply);
}

std::string TestHttpServer::HostAndPort() const { return "127.0.0.1:" + std::to_string(port_); }

std::string TestHttpServer::Address(const std::string& target) const { return "http://" + HostAndPort() + target; }

std::vector<std::string> TestHttpServer::Requests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

void TestHttpServer::Serve() {
  // Polls so that the destructor can stop the thread without closing the
  // socket under a blocked accept.
  while (!stopping_) {
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(listener_, &readable);
    timeval wait{0, 20 * 1000};
    if (select(0, &readable, nullptr, nullptr, &wait) <= 0) continue;
    SOCKET client = accept(listener_, nullptr, nullptr);
    if (client == INVALID_SOCKET) continue;
    ++connections_;
    // On this thread: the client makes one request at a time, and starting
    // a thread per connection costs milliseconds under Wine.
    HandleConnection(client);
  }
}

void TestHttpServer::HandleConnection(std::uintptr_t clientHandle) {
  const SOCKET client = clientHandle;
  DWORD timeoutMs = 2000;
  setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeoutMs), sizeof(timeoutMs));
  // A slow body goes out in many small sends, each of which would otherwise
  // wait for the client's delayed acknowledgement of the one before.
  BOOL noDelay = TRUE;
  setsockopt(client, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&noDelay), sizeof(noDelay));
  std::string head;
  char chunk[4096];
  while (head.find("\r\n\r\n") == std::string::npos && head.size() < kMaxHead) {
    const int got = recv(client, chunk, sizeof(chunk), 0);
    if (got <= 0) break;
    head.append(chunk, got);
  }
  if (head.empty()) {
    closesocket(client);
    return;
  }

  CannedReply reply;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    requests_.push_back(head);
    const auto found = replies_.find(TargetOf(head));
    reply = found != replies_.end() ? found->second : Reply("500 No canned reply", "", true);
  }

  const std::size_t bodyBytes = std::min(reply.breakAfter, reply.body.size());
  if (reply.slowPiece == 0) {
    // One send, so that a small body arrives together with the head.
    const std::string answer = reply.head + reply.body.substr(0, bodyBytes);
    SendAll(client, answer.data(), answer.size());
  } else {
    SendAll(client, reply.head.data(), reply.head.size());
    for (std::size_t at = 0; at < bodyBytes; at += reply.slowPiece) {
      Pause(reply.slowPauseMs);
      SendAll(client, reply.body.data() + at, std::min(reply.slowPiece, bodyBytes - at));
    }
  }
  if (bodyBytes < reply.body.size()) {
    // Let the bytes sent so far arrive before the break, so the client's
    // share of them is exactly what was sent.
    Pause(200);
    if (reply.breakWithReset) {
      linger abort{1, 0};
      setsockopt(client, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&abort), sizeof(abort));
      closesocket(client);
      return;
    }
  }
  // The whole head has been read, so closing sends an orderly FIN.
  shutdown(client, SD_SEND);
  closesocket(client);
}

std::string RequestLine(const std::string& head) { return head.substr(0, head.find("\r\n")); }

std::vector<std::string> HeaderValues(const std::string& head, const std::string& name) {
  std::vector<std::string> values;
  const std::string wanted = Lower(name) + ":";
  std::size_t at = head.find("\r\n");
  while (at != std::string::npos) {
    at += 2;
    const std::size_t end = head.find("\r\n", at);
    if (end == std::string::npos || end == at) break;
    const std::string line = head.substr(at, end - at);
    if (Lower(line.substr(0, wanted.size())) == wanted) {
      std::size_t value = wanted.size();
      while (value < line.size() && line[value] == ' ') ++value;
      values.push_back(line.substr(value));
    }
    at = end;
  }
  return values;
}

}  // namespace tollimer::testing
