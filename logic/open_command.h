// The command line that opens a web address with the program registered for
// web pages, when the shell cannot open it directly.
#pragma once

#include <optional>

#include "text.h"

namespace tollimer {

// Room for the composed command line, terminator included.
inline constexpr int kOpenCommandBufferSize = 520;

// The registered command up to its argument placeholder, a blank, and the
// target (unquoted). The placeholder is the first quoted "%1" (found by the
// double-byte-aware scan, the cut falling before its opening quote), else the
// first bare %1; without either the whole command is kept. Nothing when the
// result would not fit the buffer: a cut-off command line must never run.
std::optional<Text> ComposeOpenCommand(const Text& registeredCommand, const Text& target);

}  // namespace tollimer
