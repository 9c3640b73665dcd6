// HttpReadFile over WinINet's ANSI functions, in synchronous mode.
//
// The request is fixed: GET, HTTP/1.0, the old Internet Explorer agent text,
// Accept */*, no referrer, nothing from or into the cache. One internet
// handle serves the whole process; every fetch opens and closes its own
// connection and request handles.
// https://learn.microsoft.com/windows/win32/wininet/http-sessions
#include "http_read_file.h"

#include <windows.h>
#include <wininet.h>

#include <string>

#include "body_buffer.h"
#include "http_rules.h"

namespace tollimer {

namespace {

constexpr char kAgent[] = "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)";
// The accept-type entry and the extra header both carry the Accept line;
// WinINet makes one Accept header, "*/*", of the two.
constexpr char kAcceptTypeEntry[] = "Accept: */* \r\n";
constexpr char kExtraHeaders[] = "Accept: */*\r\n\r\n";
constexpr DWORD kExtraHeadersLength = sizeof(kExtraHeaders) - 1;
constexpr DWORD kCanonicalBufferSize = 2084;

// The longest parts that the address splitter accepts; a longer part makes
// the fetch fail before anything is opened.
constexpr DWORD kMaxHostName = 256;
constexpr DWORD kMaxUserName = 128;
constexpr DWORD kMaxPassword = 128;
constexpr DWORD kMaxObject = 2048;

class InternetHandle {
 public:
  explicit InternetHandle(HINTERNET handle = nullptr) : handle_(handle) {}
  ~InternetHandle() { Reset(); }
  InternetHandle(const InternetHandle&) = delete;
  InternetHandle& operator=(const InternetHandle&) = delete;

  HINTERNET get() const { return handle_; }
  explicit operator bool() const { return handle_ != nullptr; }
  void Reset(HINTERNET handle = nullptr) {
    if (handle_) InternetCloseHandle(handle_);
    handle_ = handle;
  }

 private:
  HINTERNET handle_;
};

// Opened by the first fetch that gets past the address split, closed by the
// program's InternetSession as the program ends; a plain handle, so that no
// destructor calls WinINet at exit.
HINTERNET g_internet = nullptr;

// The canonical form of the address: dot segments resolved, nothing
// escaped. Empty on failure.
std::string Canonicalize(const std::string& address) {
  std::string canonical(kCanonicalBufferSize, '\0');
  DWORD size = kCanonicalBufferSize;
  if (!InternetCanonicalizeUrlA(address.c_str(), canonical.data(), &size, ICU_NO_ENCODE)) {
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) return {};
    canonical.assign(size + 1, '\0');
    size += 1;
    if (!InternetCanonicalizeUrlA(address.c_str(), canonical.data(), &size, ICU_NO_ENCODE)) return {};
  }
  canonical.resize(size);
  return canonical;
}

struct AddressParts {
  char host[kMaxHostName + 1] = {};
  char user[kMaxUserName + 1] = {};
  char password[kMaxPassword + 1] = {};
  char object[kMaxObject + 1] = {};
  INTERNET_PORT port = INTERNET_DEFAULT_HTTP_PORT;
};

// Splits without a separate extra-information part, so that query and
// fragment stay in the object.
bool Split(const std::string& canonical, AddressParts& parts) {
  URL_COMPONENTSA components{};
  components.dwStructSize = sizeof(components);
  components.lpszHostName = parts.host;
  components.dwHostNameLength = sizeof(parts.host);
  components.lpszUserName = parts.user;
  components.dwUserNameLength = sizeof(parts.user);
  components.lpszPassword = parts.password;
  components.dwPasswordLength = sizeof(parts.password);
  components.lpszUrlPath = parts.object;
  components.dwUrlPathLength = sizeof(parts.object);
  if (!InternetCrackUrlA(canonical.c_str(), 0, 0, &components)) return false;
  parts.port = components.nPort;
  return true;
}

bool OpenInternetHandle() {
  if (!g_internet) g_internet = InternetOpenA(kAgent, INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
  return g_internet != nullptr;
}

// No proxy of the tool's own: the system's configuration applies, with an
// empty proxy user name and password. Results are not looked at.
void SetProxyOptions(HINTERNET connection) {
  INTERNET_PROXY_INFO proxy{INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr};
  InternetSetOptionA(g_internet, INTERNET_OPTION_PROXY, &proxy, sizeof(proxy));
  char empty[] = "";
  InternetSetOptionA(connection, INTERNET_OPTION_PROXY_USERNAME, empty, sizeof(empty));
  InternetSetOptionA(connection, INTERNET_OPTION_PROXY_PASSWORD, empty, sizeof(empty));
}

std::int32_t PieceSizeFor(HINTERNET request) {
  char length[32] = {};
  DWORD size = sizeof(length);
  if (!HttpQueryInfoA(request, HTTP_QUERY_CONTENT_LENGTH, length, &size, nullptr)) return ReadPieceSize({});
  return ReadPieceSize(std::string_view(length, size < sizeof(length) ? size : 0));
}

// Reads until a read of 0 bytes (the end) or a failed read (a break); the
// announced length plays no part in ending the loop.
void ReadBody(HINTERNET request, BodyBuffer& body) {
  const DWORD pieceSize = static_cast<DWORD>(PieceSizeFor(request));
  MallocBlock piece = AllocateBlock(pieceSize);
  if (!piece) return;
  for (;;) {
    DWORD read = 0;
    const BOOL ok = InternetReadFile(request, piece.get(), pieceSize, &read);
    // A read that fails can still report bytes that arrived before the
    // break; they belong to the result.
    read = read < pieceSize ? read : pieceSize;
    if (read > 0 && !body.Append(piece.get(), read)) return;
    if (!ok || read == 0) return;
  }
}

}  // namespace

Bytes HttpReadFile(const Text& address) {
  if (address.empty()) return {};
  // Escaped first, so that every later step sees plain ASCII: raw control
  // bytes would reach the request line (a CR LF would even end it), and
  // the two implementations canonicalize other bytes differently: Windows'
  // InternetCanonicalizeUrlA, told not to encode, leaves them raw for the
  // request line, Wine's loses the end of an address that holds double-byte
  // characters.
  const std::string canonical = Canonicalize(EscapeUnsafeBytes(address));
  if (canonical.empty()) return {};
  AddressParts parts;
  if (!Split(canonical, parts)) return {};
  const std::string target(WithoutFragment(parts.object));

  if (!OpenInternetHandle()) return {};
  // Declared in this order so that the request closes before the connection.
  InternetHandle connection(InternetConnectA(g_internet, parts.host, parts.port, parts.user,
                                             parts.password, INTERNET_SERVICE_HTTP, 0, 0));
  if (!connection) return {};
  SetProxyOptions(connection.get());
  const char* acceptTypes[] = {kAcceptTypeEntry, nullptr};
  // Redirects are followed on every machine: where the zone-crossing warning
  // is on (WarnOnZoneCrossing in the user's Internet Settings, which policies
  // switch on), WinINet refuses a redirect from http to https with
  // ERROR_INTERNET_HTTP_TO_HTTPS_ON_REDIR unless the request says to ignore
  // that one check. https://learn.microsoft.com/windows/win32/wininet/api-flags
  constexpr DWORD kRequestFlags =
      INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_IGNORE_REDIRECT_TO_HTTPS;
  InternetHandle request(HttpOpenRequestA(connection.get(), "GET", target.c_str(), "HTTP/1.0", nullptr,
                                          acceptTypes, kRequestFlags, 0));
  if (!request) return {};
  if (!HttpSendRequestA(request.get(), kExtraHeaders, kExtraHeadersLength, nullptr, 0)) return {};

  BodyBuffer body(kMaxBodyBytes);
  ReadBody(request.get(), body);
  return body.ToBytes();
}

InternetSession::~InternetSession() {
  if (g_internet) InternetCloseHandle(g_internet);
  g_internet = nullptr;
}

}  // namespace tollimer
