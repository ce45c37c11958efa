// SPDX-License-Identifier: MIT
#include "platform/windows/windows_text.h"

#include <windows.h>

#include "platform/cp437.h"

namespace korvel {

// Carries text between code page 437, UTF-16 and UTF-8, and reads environment variables and the
// command line as wide text. Wide and Narrow leave the mapping to the cp437 functions, while Utf8
// and FromUtf8 ask Windows twice, first for the size and then for the text. Callers chain these
// steps: a command tail is cut while still wide and narrowed afterwards.
std::wstring Wide(std::string_view cp437) {
  std::u16string wide = Cp437ToUtf16(cp437);
  return std::wstring(wide.begin(), wide.end());
}

std::string Narrow(std::wstring_view wide) {
  std::string bytes;
  Utf16ToCp437(std::u16string_view(reinterpret_cast<const char16_t*>(wide.data()), wide.size()),
               bytes);
  return bytes;
}

std::string Utf8(std::wstring_view wide) {
  if (wide.empty()) return {};
  // The length is passed explicitly, so the size counts no terminator. A failed conversion gives 0
  // and so an empty string.
  int size = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0,
                                 nullptr, nullptr);
  std::string out(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), out.data(), size,
                      nullptr, nullptr);
  return out;
}

std::wstring FromUtf8(std::string_view utf8) {
  if (utf8.empty()) return {};
  int size =
      MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(size > 0 ? size : 0), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), size);
  return out;
}

std::wstring EnvironmentVariable(const wchar_t* name) {
  DWORD size = GetEnvironmentVariableW(name, nullptr, 0);
  std::wstring value(size, L'\0');
  DWORD length = size == 0 ? 0 : GetEnvironmentVariableW(name, value.data(), size);
  // The first call counts the terminator and the second does not: "abc" gives size 4, then length
  // 3. A value that grew in between reports a length of at least size and comes back as "".
  value.resize(length < size ? length : 0);
  return value;
}

std::wstring_view CommandTail(std::wstring_view command_line) {
  std::size_t at = 0;
  if (!command_line.empty() && command_line[0] == L'"') {
    at = command_line.find(L'"', 1);
    // Without a closing quote the whole line is the name and the tail is empty.
    at = at == std::wstring_view::npos ? command_line.size() : at + 1;
  } else {
    while (at < command_line.size() && command_line[at] != L' ' && command_line[at] != L'\t') ++at;
  }
  while (at < command_line.size() && (command_line[at] == L' ' || command_line[at] == L'\t')) ++at;
  return command_line.substr(at);
}

}  // namespace korvel
