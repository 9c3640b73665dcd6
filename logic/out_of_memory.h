// Running out of memory for a text or byte set ends the program: the one
// place where that happens. The user interface installs a reporter that shows
// the error message; then the process ends with exit code -1.
#pragma once

namespace tollimer {

using OutOfMemoryReporter = void (*)();

// Makes every failed allocation through operator new fatal. Storage that may
// fail without ending the program (an HTTP body, a decoded picture) must be
// obtained with std::malloc instead, which never calls the handler.
void InstallOutOfMemoryHandler(OutOfMemoryReporter reporter);

[[noreturn]] void EndForOutOfMemory();

}  // namespace tollimer
