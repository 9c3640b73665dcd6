// The texts that the link boxes' fallback reads from the registry: the name
// of the file type for web pages and that type's open command. Each is read
// into a fixed buffer; the registry promises no terminator, so what counts
// is the size that it reports.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

#include "text.h"

namespace tollimer {

// Room for a registered text, its terminator included.
inline constexpr std::size_t kRegisteredTextSize = 260;

// The text of a value that the registry wrote into a buffer of
// kRegisteredTextSize bytes, `size` bytes as it reports: up to the first zero
// among those bytes, all of them when it stored no terminator, never a byte
// beyond them. Nothing when no room is left for the terminator (a text of
// 260 bytes or more).
std::optional<Text> RegisteredText(const char* value, std::size_t size);

// How environment variables are expanded, as ExpandEnvironmentStringsA does
// it: writes into expanded, of room bytes, and returns the size that the
// whole expansion needs with its terminator (0 on failure), which may be
// more than room.
using ExpandVariables = std::function<std::uint32_t(const char* text, char* expanded, std::uint32_t room)>;

// The text of a REG_EXPAND_SZ value with its environment variables
// expanded, within the same room. Nothing when the expansion fails or does
// not fit: a cut-off command must never run.
std::optional<Text> ExpandRegisteredText(const Text& text, const ExpandVariables& expand);

}  // namespace tollimer
