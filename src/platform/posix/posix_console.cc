// SPDX-License-Identifier: MIT
#include "platform/posix/posix_console.h"

#include <signal.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <iterator>
#include <string>

#include "platform/cp437.h"

namespace korvel {

class PosixConsole : public ConsoleDevice {
 public:
  explicit PosixConsole(bool text_output = false);
  ~PosixConsole() override;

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
  bool ReadKeyFromTerminal();
  void RestoreTerminalMode();

  bool output_is_screen_;
  bool text_output_;  // redirected, as UTF-8 text with LF line ends
  bool colours_set_ = false;
  bool held_cr_ = false;  // text output: a CR whose next byte is to come
  bool input_is_keyboard_;
  std::string pending_;
};

namespace {

// The terminal state to put back should the process be killed or stopped
// while a key is awaited in raw mode, and the raw mode to take up again
// when it continues.
struct termios saved_terminal;
struct termios raw_terminal;
volatile sig_atomic_t terminal_is_raw = 0;

void RestoreAndDie(int signal_number) {
  if (terminal_is_raw) tcsetattr(STDIN_FILENO, TCSANOW, &saved_terminal);
  signal(signal_number, SIG_DFL);
  raise(signal_number);
}

void ResumeRawMode(int) {
  int saved_errno = errno;
  if (terminal_is_raw) tcsetattr(STDIN_FILENO, TCSANOW, &raw_terminal);
  errno = saved_errno;
}

// Stopped, the process leaves the terminal as it found it for the shell;
// continued, it takes up the key wait's mode again.
void RestoreAndStop(int signal_number) {
  int saved_errno = errno;
  if (terminal_is_raw) tcsetattr(STDIN_FILENO, TCSANOW, &saved_terminal);
  struct sigaction stop = {}, self;
  stop.sa_handler = SIG_DFL;
  sigaction(signal_number, &stop, &self);
  sigset_t just_this;
  sigemptyset(&just_this);
  sigaddset(&just_this, signal_number);
  sigprocmask(SIG_UNBLOCK, &just_this, nullptr);
  raise(signal_number);  // stops here until continued
  sigprocmask(SIG_BLOCK, &just_this, nullptr);
  sigaction(signal_number, &self, nullptr);
  errno = saved_errno;
  ResumeRawMode(SIGCONT);
}

// Every signal whose default ends the process, and those that stop it.
constexpr int kSignalsThatEndUs[] = {
    SIGTERM, SIGHUP,  SIGINT, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU,
    SIGXFSZ, SIGPOLL, SIGSYS, SIGTRAP, SIGABRT, SIGBUS,  SIGFPE,  SIGILL,    SIGSEGV};
constexpr int kSignalsThatStopUs[] = {SIGTSTP, SIGTTIN, SIGTTOU};

// The key wait's handlers, and the ones they stand in for.
class KeyWaitSignals {
 public:
  KeyWaitSignals() {
    struct sigaction action = {};
    action.sa_handler = RestoreAndDie;
    for (std::size_t i = 0; i < std::size(kSignalsThatEndUs); ++i) {
      sigaction(kSignalsThatEndUs[i], &action, &ending_[i]);
    }
    action.sa_handler = RestoreAndStop;
    for (std::size_t i = 0; i < std::size(kSignalsThatStopUs); ++i) {
      sigaction(kSignalsThatStopUs[i], &action, &stopping_[i]);
    }
    action.sa_handler = ResumeRawMode;
    sigaction(SIGCONT, &action, &continuing_);
  }
  ~KeyWaitSignals() {
    for (std::size_t i = 0; i < std::size(kSignalsThatEndUs); ++i) {
      sigaction(kSignalsThatEndUs[i], &ending_[i], nullptr);
    }
    for (std::size_t i = 0; i < std::size(kSignalsThatStopUs); ++i) {
      sigaction(kSignalsThatStopUs[i], &stopping_[i], nullptr);
    }
    sigaction(SIGCONT, &continuing_, nullptr);
  }
  KeyWaitSignals(const KeyWaitSignals&) = delete;
  KeyWaitSignals& operator=(const KeyWaitSignals&) = delete;

 private:
  struct sigaction ending_[std::size(kSignalsThatEndUs)];
  struct sigaction stopping_[std::size(kSignalsThatStopUs)];
  struct sigaction continuing_;
};

// The terminal in `mode`, kept for a continued process to take up again.
void SetRawMode(const struct termios& mode) {
  raw_terminal = mode;
  terminal_is_raw = 1;
  tcsetattr(STDIN_FILENO, TCSANOW, &raw_terminal);
}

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

PosixConsole::PosixConsole(bool text_output)
    : output_is_screen_(isatty(STDOUT_FILENO) == 1),
      text_output_(text_output && !output_is_screen_),
      input_is_keyboard_(isatty(STDIN_FILENO) == 1) {}

PosixConsole::~PosixConsole() {
  Flush();
  Restore();
}

void PosixConsole::Write(std::string_view bytes) {
  if (output_is_screen_) {
    pending_ += Cp437ToScreenUtf8(bytes);
  } else if (text_output_) {
    // A CR LF may come in two writes: a CR is held back until the next
    // byte tells whether it ends a line.
    std::string text = Cp437ToScreenUtf8(bytes);
    for (char c : text) {
      if (held_cr_ && c != '\n') pending_ += '\r';
      held_cr_ = c == '\r';
      if (!held_cr_) pending_ += c;
    }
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
  KeyWaitSignals signals;
  struct termios raw = saved_terminal;
  raw.c_lflag &= ~tcflag_t(ICANON | ECHO | ISIG | IEXTEN);
  raw.c_iflag &= ~tcflag_t(IXON | ICRNL);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  SetRawMode(raw);

  char byte = 0;
  bool got = ReadByte(byte);
  if (got && byte == '\x1b') {
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 1;  // the rest of a sequence follows within 0.1 s
    SetRawMode(raw);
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
    terminal_is_raw = 0;  // first: a continued process must not go raw again
    tcsetattr(STDIN_FILENO, TCSANOW, &saved_terminal);
  }
}

// The run's colours end with it: the shell gets its own back.
void PosixConsole::Restore() {
  RestoreTerminalMode();
  if (held_cr_) {
    pending_ += '\r';
    held_cr_ = false;
    Flush();
  }
  if (colours_set_) {
    pending_ += "\x1b[0m";
    colours_set_ = false;
    Flush();
  }
}

std::unique_ptr<ConsoleDevice> MakePosixConsole(bool text_output) {
  return std::make_unique<PosixConsole>(text_output);
}

}  // namespace korvel
