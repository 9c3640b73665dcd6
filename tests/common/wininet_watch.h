// What the program's code asks of WinINet, seen from outside through the
// program's import table (import_patch.h), for the life of the object: the
// internet handles it opens, the handles of each fetch as they open and
// close, and how many bytes each read asks for. One watch at a time.
// Windows builds only; header-only, for the fetch's and the program's tests.
#pragma once

#include <windows.h>
#include <wininet.h>

#include <algorithm>
#include <string>
#include <vector>

#include "import_patch.h"

namespace tollimer::testing {

class WinInetWatch {
 public:
  WinInetWatch() { current_ = this; }
  ~WinInetWatch() { current_ = nullptr; }
  WinInetWatch(const WinInetWatch&) = delete;
  WinInetWatch& operator=(const WinInetWatch&) = delete;

  bool ok() const { return open_.ok() && connect_.ok() && request_.ok() && read_.ok() && close_.ok(); }

  // The internet handles that InternetOpenA gave, in order.
  std::vector<HINTERNET> opened;
  // The internet handles that the connections were made on, in order.
  std::vector<HINTERNET> connectedOn;
  // Every handle closed, in order.
  std::vector<HINTERNET> closed;
  // The handles in the order they opened and closed: "connect 1",
  // "request 2", "close 2", numbered as they first appear; an internet
  // handle is "internet".
  std::vector<std::string> lines;
  // The byte counts that the reads asked for, in order.
  std::vector<DWORD> readSizes;

  bool WasClosed(HINTERNET handle) const { return std::find(closed.begin(), closed.end(), handle) != closed.end(); }

 private:
  bool IsInternetHandle(HINTERNET handle) const {
    return std::find(opened.begin(), opened.end(), handle) != opened.end() ||
           std::find(connectedOn.begin(), connectedOn.end(), handle) != connectedOn.end();
  }
  std::string Name(HINTERNET handle) {
    if (IsInternetHandle(handle)) return "internet";
    for (std::size_t i = 0; i < numbered_.size(); ++i) {
      if (numbered_[i] == handle) return std::to_string(i + 1);
    }
    numbered_.push_back(handle);
    return std::to_string(numbered_.size());
  }
  void Note(const char* what, HINTERNET handle) {
    if (handle) lines.push_back(std::string(what) + " " + Name(handle));
  }

  static HINTERNET WINAPI Open(LPCSTR agent, DWORD access, LPCSTR proxy, LPCSTR bypass, DWORD flags) {
    const HINTERNET handle = current_->open_.original<decltype(InternetOpenA)>()(agent, access, proxy, bypass, flags);
    if (handle) current_->opened.push_back(handle);
    return handle;
  }
  static HINTERNET WINAPI Connect(HINTERNET internet, LPCSTR host, INTERNET_PORT port, LPCSTR user,
                                  LPCSTR password, DWORD service, DWORD flags, DWORD_PTR context) {
    current_->connectedOn.push_back(internet);
    const HINTERNET handle = current_->connect_.original<decltype(InternetConnectA)>()(
        internet, host, port, user, password, service, flags, context);
    current_->Note("connect", handle);
    return handle;
  }
  static HINTERNET WINAPI Request(HINTERNET connection, LPCSTR verb, LPCSTR object, LPCSTR version,
                                  LPCSTR referrer, LPCSTR* acceptTypes, DWORD flags, DWORD_PTR context) {
    const HINTERNET handle = current_->request_.original<decltype(HttpOpenRequestA)>()(
        connection, verb, object, version, referrer, acceptTypes, flags, context);
    current_->Note("request", handle);
    return handle;
  }
  static BOOL WINAPI Read(HINTERNET request, LPVOID buffer, DWORD size, LPDWORD read) {
    current_->readSizes.push_back(size);
    return current_->read_.original<decltype(InternetReadFile)>()(request, buffer, size, read);
  }
  static BOOL WINAPI Close(HINTERNET handle) {
    current_->Note("close", handle);
    current_->closed.push_back(handle);
    return current_->close_.original<decltype(InternetCloseHandle)>()(handle);
  }

  static inline WinInetWatch* current_ = nullptr;
  std::vector<HINTERNET> numbered_;
  ImportPatch open_{"wininet.dll", "InternetOpenA", reinterpret_cast<void*>(&Open)};
  ImportPatch connect_{"wininet.dll", "InternetConnectA", reinterpret_cast<void*>(&Connect)};
  ImportPatch request_{"wininet.dll", "HttpOpenRequestA", reinterpret_cast<void*>(&Request)};
  ImportPatch read_{"wininet.dll", "InternetReadFile", reinterpret_cast<void*>(&Read)};
  ImportPatch close_{"wininet.dll", "InternetCloseHandle", reinterpret_cast<void*>(&Close)};
};

}  // namespace tollimer::testing
