#include <signal.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

#include "platform/cp437.h"
#include "platform/posix/posix_platform.h"

namespace korvel {
namespace {

// The terminal state to put back should the process be killed while a key
// is awaited in raw mode.
struct termios saved_terminal;
volatile sig_atomic_t terminal_is_raw = 0;

void RestoreAndDie(int signal_number) {
  if (terminal_is_raw) tcsetattr(STDIN_FILENO, TCSANOW, &saved_terminal);
  signal(signal_number, SIG_DFL);
  raise(signal_number);
}

constexpr int kSignalsThatEndUs[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};
constexpr int kSignalCount = sizeof kSignalsThatEndUs / sizeof kSignalsThatEndUs[0];

bool ReadByte(char& byte) {
  for (;;) {
    ssize_t n = read(STDIN_FILENO, &byte, 1);
    if (n == 1) return true;
    if (n < 0 && errno == EINTR) continue;
    return false;
  }
}

// DOS colour numbers in ANSI order: DOS counts blue, green, red as bits
// 1, 2, 4; ANSI counts red, green, blue.
int AnsiColour(int dos_colour) {
  constexpr int kOrder[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  return kOrder[dos_colour & 7];
}

}  // namespace

PosixConsole::PosixConsole()
    : output_is_screen_(isatty(STDOUT_FILENO) == 1),
      input_is_keyboard_(isatty(STDIN_FILENO) == 1) {}

PosixConsole::~PosixConsole() {
  Flush();
  Restore();
}

void PosixConsole::Write(std::string_view bytes) {
  if (output_is_screen_) {
    pending_ += Cp437ToUtf8(bytes);
  } else {
    pending_.append(bytes);
  }
  if (pending_.size() >= 8192) Flush();
}

void PosixConsole::ClearScreen() {
  if (output_is_screen_) pending_ += "\x1b[H\x1b[2J";
}

void PosixConsole::SetColours(int foreground, int background) {
  if (!output_is_screen_) return;
  int fore = (foreground & 8 ? 90 : 30) + AnsiColour(foreground);
  int back = 40 + AnsiColour(background);
  pending_ += "\x1b[0;" + std::to_string(fore) + ";" + std::to_string(back) + "m";
  colours_set_ = true;
}

bool PosixConsole::ReadKey() {
  Flush();
  if (input_is_keyboard_) return ReadKeyFromTerminal();
  char byte;
  return ReadByte(byte);
}

// One key in raw mode without echo. A function or cursor key arrives as an
// escape sequence; all of it is read, so that it counts as one key.
bool PosixConsole::ReadKeyFromTerminal() {
  if (tcgetattr(STDIN_FILENO, &saved_terminal) != 0) {
    char byte;
    return ReadByte(byte);
  }
  struct sigaction die = {};
  die.sa_handler = RestoreAndDie;
  struct sigaction previous[kSignalCount];
  for (int i = 0; i < kSignalCount; ++i) sigaction(kSignalsThatEndUs[i], &die, &previous[i]);

  struct termios raw = saved_terminal;
  raw.c_lflag &= ~tcflag_t(ICANON | ECHO | ISIG | IEXTEN);
  raw.c_iflag &= ~tcflag_t(IXON | ICRNL);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  terminal_is_raw = 1;
  tcsetattr(STDIN_FILENO, TCSANOW, &raw);

  char byte = 0;
  bool got = ReadByte(byte);
  if (got && byte == '\x1b') {
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 1;  // the rest of a sequence follows within 0.1 s
    tcsetattr(STDIN_FILENO, TCSANOW, &raw);
    char next;
    if (ReadByte(next)) {
      if (next == '[') {
        while (ReadByte(next) && !(next >= 0x40 && next <= 0x7E)) {
        }
      } else if (next == 'O') {
        ReadByte(next);
      }
    }
  }
  RestoreTerminalMode();
  for (int i = 0; i < kSignalCount; ++i) sigaction(kSignalsThatEndUs[i], &previous[i], nullptr);
  return got;
}

void PosixConsole::DiscardTypeahead() {
  if (input_is_keyboard_) tcflush(STDIN_FILENO, TCIFLUSH);
}

void PosixConsole::Pause(int milliseconds) {
  Flush();
  struct timespec delay = {milliseconds / 1000, (milliseconds % 1000) * 1000000L};
  while (nanosleep(&delay, &delay) != 0 && errno == EINTR) {
  }
}

void PosixConsole::Flush() {
  std::string_view rest = pending_;
  while (!rest.empty()) {
    ssize_t n = write(STDOUT_FILENO, rest.data(), rest.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // nowhere to write: the text is lost, the run goes on
    rest.remove_prefix(static_cast<std::size_t>(n));
  }
  pending_.clear();
}

void PosixConsole::RestoreTerminalMode() {
  if (terminal_is_raw) {
    tcsetattr(STDIN_FILENO, TCSANOW, &saved_terminal);
    terminal_is_raw = 0;
  }
}

// The run's colours end with it: the shell gets its own back.
void PosixConsole::Restore() {
  RestoreTerminalMode();
  if (colours_set_) {
    pending_ += "\x1b[0m";
    colours_set_ = false;
    Flush();
  }
}

}  // namespace korvel
