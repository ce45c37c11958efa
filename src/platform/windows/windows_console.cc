// SPDX-License-Identifier: MIT
#include "platform/windows/windows_console.h"

#include <windows.h>

#include <string>

#include "platform/cp437.h"
#include "platform/windows/windows_text.h"

namespace korvel {

class WindowsConsole : public ConsoleDevice {
 public:
  WindowsConsole();
  ~WindowsConsole() override;

  void Write(std::string_view bytes) override;
  void ClearScreen() override;
  void SetColours(int foreground, int background) override;
  bool OutputIsScreen() const override { return output_is_screen_; }
  bool InputIsKeyboard() const override { return input_is_keyboard_; }
  bool ReadKey() override;
  void DiscardTypeahead() override;
  void Pause(int milliseconds) override;
  void Flush() override;
  void Restore() override;

 private:
  bool ReadKeyFromConsole();

  HANDLE output_;
  HANDLE input_;
  bool output_is_screen_;
  bool input_is_keyboard_;
  std::string pending_;
};

namespace {

// What to put back when the console is closed or Ctrl+C ends the run
// while colours are set or a key is awaited. A handler runs on a thread of
// its own, so the state is plain words written before it is installed.
HANDLE console_output = INVALID_HANDLE_VALUE;
HANDLE console_input = INVALID_HANDLE_VALUE;
WORD original_attributes = 0;
DWORD original_input_mode = 0;
volatile LONG colours_changed = 0;
volatile LONG input_mode_changed = 0;
bool handler_installed = false;

void PutConsoleBack() {
  if (InterlockedExchange(&colours_changed, 0) != 0) {
    SetConsoleTextAttribute(console_output, original_attributes);
  }
  if (InterlockedExchange(&input_mode_changed, 0) != 0) {
    SetConsoleMode(console_input, original_input_mode);
  }
}

// Puts the console back and lets the system's own handling end the process.
BOOL WINAPI OnConsoleEvent(DWORD) {
  PutConsoleBack();
  return FALSE;
}

void InstallHandler() {
  if (!handler_installed) handler_installed = SetConsoleCtrlHandler(OnConsoleEvent, TRUE) != 0;
}

bool IsConsole(HANDLE handle) {
  DWORD mode;
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode);
}

// A key that is only held with others and is no key of its own.
bool IsModifier(WORD key) {
  switch (key) {
    case VK_SHIFT:
    case VK_CONTROL:
    case VK_MENU:
    case VK_CAPITAL:
    case VK_NUMLOCK:
    case VK_SCROLL:
    case VK_LWIN:
    case VK_RWIN:
    case VK_LSHIFT:
    case VK_RSHIFT:
    case VK_LCONTROL:
    case VK_RCONTROL:
    case VK_LMENU:
    case VK_RMENU:
      return true;
    default:
      return false;
  }
}

}  // namespace

WindowsConsole::WindowsConsole()
    : output_(GetStdHandle(STD_OUTPUT_HANDLE)),
      input_(GetStdHandle(STD_INPUT_HANDLE)),
      output_is_screen_(IsConsole(output_)),
      input_is_keyboard_(IsConsole(input_)) {}

WindowsConsole::~WindowsConsole() {
  Flush();
  Restore();
}

void WindowsConsole::Write(std::string_view bytes) {
  pending_.append(bytes);
  if (pending_.size() >= 8192) Flush();
}

void WindowsConsole::ClearScreen() {
  if (!output_is_screen_) return;
  Flush();
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(output_, &info)) return;
  DWORD cells = static_cast<DWORD>(info.dwSize.X) * static_cast<DWORD>(info.dwSize.Y);
  DWORD done;
  COORD home = {0, 0};
  FillConsoleOutputCharacterW(output_, L' ', cells, home, &done);
  FillConsoleOutputAttribute(output_, info.wAttributes, cells, home, &done);
  SetConsoleCursorPosition(output_, home);
}

// DOS colour numbers are console attributes already: blue, green, red and
// bright are bits 1, 2, 4 and 8, the background the same four bits higher.
void WindowsConsole::SetColours(int foreground, int background) {
  if (!output_is_screen_) return;
  Flush();
  if (colours_changed == 0) {
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(output_, &info)) return;
    console_output = output_;
    original_attributes = info.wAttributes;
    InstallHandler();
    InterlockedExchange(&colours_changed, 1);
  }
  SetConsoleTextAttribute(output_, static_cast<WORD>((foreground & 15) | ((background & 7) << 4)));
}

bool WindowsConsole::ReadKey() {
  Flush();
  if (input_is_keyboard_) return ReadKeyFromConsole();
  char byte;
  DWORD got = 0;
  return ReadFile(input_, &byte, 1, &got, nullptr) && got == 1;
}

// One key pressed, read from the console's input events: a function or
// cursor key is one event, and releases and modifiers alone are no key.
// Ctrl+C is a key here, as in raw mode on a terminal.
bool WindowsConsole::ReadKeyFromConsole() {
  DWORD mode;
  if (GetConsoleMode(input_, &mode)) {
    console_input = input_;
    original_input_mode = mode;
    InstallHandler();
    InterlockedExchange(&input_mode_changed, 1);
    SetConsoleMode(input_,
                   mode & ~DWORD{ENABLE_PROCESSED_INPUT | ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT});
  }
  bool got = false;
  for (;;) {
    INPUT_RECORD record;
    DWORD read = 0;
    if (!ReadConsoleInputW(input_, &record, 1, &read) || read == 0) break;
    if (record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown &&
        !IsModifier(record.Event.KeyEvent.wVirtualKeyCode)) {
      got = true;
      break;
    }
  }
  if (InterlockedExchange(&input_mode_changed, 0) != 0) {
    SetConsoleMode(input_, original_input_mode);
  }
  return got;
}

void WindowsConsole::DiscardTypeahead() {
  if (input_is_keyboard_) FlushConsoleInputBuffer(input_);
}

void WindowsConsole::Pause(int milliseconds) {
  Flush();
  Sleep(static_cast<DWORD>(milliseconds));
}

void WindowsConsole::Flush() {
  if (pending_.empty()) return;
  if (output_is_screen_) {
    std::u16string wide = Cp437ToUtf16(pending_);
    std::size_t at = 0;
    while (at < wide.size()) {
      DWORD count = static_cast<DWORD>(std::min<std::size_t>(wide.size() - at, 16384));
      DWORD written = 0;
      if (!WriteConsoleW(output_, reinterpret_cast<const wchar_t*>(wide.data() + at), count,
                         &written, nullptr) ||
          written == 0) {
        break;  // nowhere to write: the text is lost, the run goes on
      }
      at += written;
    }
  } else {
    std::string_view rest = pending_;
    while (!rest.empty()) {
      DWORD written = 0;
      DWORD count = static_cast<DWORD>(std::min<std::size_t>(rest.size(), 1 << 20));
      if (!WriteFile(output_, rest.data(), count, &written, nullptr) || written == 0) break;
      rest.remove_prefix(written);
    }
  }
  pending_.clear();
}

// The run's colours end with it: the batch file gets its own back.
void WindowsConsole::Restore() {
  Flush();
  PutConsoleBack();
}

std::unique_ptr<ConsoleDevice> MakeWindowsConsole() { return std::make_unique<WindowsConsole>(); }

}  // namespace korvel
