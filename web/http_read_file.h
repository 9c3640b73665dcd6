// The tool's one network operation: fetch the body of an http:// address
// with a single synchronous GET over WinINet.
#pragma once

#include <cstddef>

#include "text.h"

namespace tollimer {

// Bodies stop growing here: a server that never ends its body cannot take
// all of the program's memory. Far above any avatar or portrait record.
inline constexpr std::size_t kMaxBodyBytes = 16 * 1024 * 1024;

// The body of the response to one GET of the address, whatever its status,
// zero bytes included. Failures are not reported: an empty result when no
// body byte arrived, the bytes received so far when the transfer broke off.
// Blocks the calling thread for as long as WinINet's own time-outs allow;
// calls must come one at a time.
Bytes HttpReadFile(const Text& address);

// Holds the process-wide internet handle that the first fetch opens, and
// closes it when it goes. The program keeps one for the length of its run,
// so that the handle is closed before the program returns from its main
// function: a global object's destructor at exit runs where WinINet must not
// be called.
class InternetSession {
 public:
  InternetSession() = default;
  ~InternetSession();
  InternetSession(const InternetSession&) = delete;
  InternetSession& operator=(const InternetSession&) = delete;
};

}  // namespace tollimer
