// The platform-free rules of the HTTP fetch: the read piece size chosen from
// the announced content length, and how an address becomes a request target.
// Kept free of any platform header so they are tested natively.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tollimer {

inline constexpr std::int32_t kDefaultPieceSize = 10240;
inline constexpr std::int32_t kMaxPieceSize = 102400;

// The piece size for InternetReadFile, from the Content-Length text (empty
// when the response has none). The text is read as a decimal integer:
// leading blanks skipped, an optional sign, digits up to the first other
// character. A length above 0 gives length + 1, at most kMaxPieceSize;
// anything else gives kDefaultPieceSize.
std::int32_t ReadPieceSize(std::string_view contentLength);

// The object up to its first '#': the fragment never goes on the wire.
std::string_view WithoutFragment(std::string_view object);

// The address with every byte that cannot stand in a request line (blanks,
// control bytes, bytes of 0x80 and above) written as %XX; everything else,
// '%' included, stays as it is. The typed number goes into addresses as it
// was typed, and the request line must stay well formed whatever it holds.
std::string EscapeUnsafeBytes(std::string_view address);

}  // namespace tollimer
