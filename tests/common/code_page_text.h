// Texts between UTF-16 and a code page: the system's ANSI code page, as the
// narrow calls and command lines of Windows carry them, or UTF-8. Windows
// builds only; header-only.
#pragma once

#include <windows.h>

#include <string>

namespace tollimer::testing {

inline std::wstring Wide(const std::string& text, UINT codePage = CP_ACP) {
  std::wstring wide(text.size(), L'\0');
  wide.resize(static_cast<std::size_t>(MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()),
                                                           wide.data(), static_cast<int>(wide.size()))));
  return wide;
}

inline std::string Narrow(const std::wstring& text, UINT codePage = CP_ACP) {
  const int size = static_cast<int>(text.size());
  std::string narrow(static_cast<std::size_t>(WideCharToMultiByte(codePage, 0, text.data(), size, nullptr, 0, nullptr,
                                                                   nullptr)),
                     '\0');
  WideCharToMultiByte(codePage, 0, text.data(), size, narrow.data(), static_cast<int>(narrow.size()), nullptr, nullptr);
  return narrow;
}

}  // namespace tollimer::testing
