#include "out_of_memory.h"

#include <cstdlib>
#include <new>

namespace tollimer {

namespace {
OutOfMemoryReporter g_reporter = nullptr;
}

void InstallOutOfMemoryHandler(OutOfMemoryReporter reporter) {
  g_reporter = reporter;
  std::set_new_handler(&EndForOutOfMemory);
}

void EndForOutOfMemory() {
  if (g_reporter) g_reporter();
  std::_Exit(-1);
}

}  // namespace tollimer
