// SPDX-License-Identifier: MIT
// A whole run on the fake platform: any command tail, any POSTKEEP.INI
// lines over a complete one, any password in the file or after /W, and
// any listings and NAMES.TMP, written, or not, as each command of the post
// office asks for them, by programs that may fail, may name their
// arguments in a complaint in place of the listing, or may leave last
// run's listing as it was. The run ends with its files closed, every line
// written is whole, no line end or overlong line goes to the interpreter,
// and the password is shown and written nowhere: the same run with the
// password's twin shows and writes exactly the same.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "run/run_sequence.h"

using namespace korvel;

namespace {

const std::string kBase =
    "PONAME = Main\r\nPOPATH = M:\\CCDATA\r\nADMIN1 = Pat\r\nADMIN2 =\r\nADMIN3 =\r\n"
    "ADMIN4 =\r\nMAILBOXSIZELIMIT = 2000\r\nMSGLOGDAYS = 10\r\nTRASHDAYS = 7\r\n";

struct Case {
  std::string tail, lines, names, listings[3];
  int keys = 0;
  bool screen = false, keyboard = false, stale = false, no_start = false;
  std::uint32_t behaviours = 0;  // two bits for each command, in turn
};

// The password is the file's last POPASS line, which no fuzzed line can
// follow: "\r\r\n" ends a line even after a lone LF.
std::string Settings(const Case& c, const std::string& password) {
  return kBase + c.lines + "\r\r\nPOPASS = " + password + "\r\n";
}

struct Outcome {
  std::string seen;
  std::vector<std::string> commands;
};

Outcome RunOnce(const Case& c, const std::string& password, const std::string& tail) {
  FakePlatform fake;
  fake.platform.command_line = tail;
  fake.console.keys = c.keys;
  fake.console.screen = c.screen;
  fake.console.keyboard = c.keyboard;
  fake.files.Put("POSTKEEP.INI", Settings(c, password));
  fake.files.Put("KORVEL.TXT", "text");
  const char* const listing_names[] = {"MESSAGE.TMP", "MSGLOG.TMP", "trashLOG.TMP"};
  if (c.stale) {
    for (int i = 0; i < 3; ++i) fake.files.Put(listing_names[i], c.listings[i]);
    fake.files.Put("NAMES.TMP", c.names);
  }
  if (c.no_start) fake.processes.result = ErrorCode::kIllegalFunctionCall;
  std::size_t index = 0;
  fake.processes.action = [&](const std::string& command) {
    fuzz::PlayedProgram program;
    program.behaviour = static_cast<int>((c.behaviours >> (2 * (index++ % 16))) & 3);
    for (int i = 0; i < 3; ++i) {
      if (command.ends_with(std::string("> ") + listing_names[i])) program.listing = c.listings[i];
    }
    if (fuzz::IsExport(command)) program.listing = c.names;
    return fuzz::Play(fake.files, command, program);
  };

  Runtime rt(fake.platform);
  fuzz::Require(Korvel(rt) == 0, "the run ended with another status");
  fuzz::Require(rt.files.OpenCount() == 0 && fake.files.OpenHandles() == 0, "a file was left open");
  fuzz::RequireSoundCommands(fake.processes.commands);
  fuzz::RequireSoundFiles(fake.files);
  return {fuzz::Seen(fake), fake.processes.commands};
}

std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  Case c;
  c.keys = input.ConsumeIntegralInRange(0, 1);
  c.screen = input.ConsumeBool();
  c.keyboard = input.ConsumeBool();
  const bool on_command_line = input.ConsumeBool();
  c.stale = input.ConsumeBool();
  c.no_start = input.ConsumeIntegralInRange(0, 15) == 0;
  c.behaviours = input.ConsumeIntegral<std::uint32_t>();
  c.tail = input.ConsumeRandomLengthString(40);
  std::string password = input.ConsumeRandomLengthString(16);
  std::string typed = input.ConsumeRandomLengthString(16);
  c.lines = input.ConsumeRandomLengthString();
  c.names = input.ConsumeRandomLengthString();
  c.listings[0] = input.ConsumeRandomLengthString();
  c.listings[1] = input.ConsumeRandomLengthString();
  c.listings[2] = input.ConsumeRemainingBytesAsString();

  // The file's password is any text of one line; the typed one any text
  // that /W takes whole: up to a blank or a slash, and the only /W.
  std::erase_if(password, [](char b) { return b == '\r' || b == '\n' || b == '\x1a' || !b; });
  std::erase_if(typed, [](char b) { return b == ' ' || b == '/' || !b; });
  std::erase(c.lines, '\x1a');  // no Ctrl-Z ends the file before the password
  const bool typed_too = on_command_line && Upper(c.tail).find("/W") == std::string::npos;
  std::string tail = c.tail, twin_tail = c.tail;
  if (typed_too) {
    tail += " /W" + typed;
    twin_tail += " /W" + fuzz::Twin(typed);
  }

  Outcome one = RunOnce(c, password, tail);
  const bool twin_file = fuzz::Twinnable(password);
  const bool twin_typed = typed_too && fuzz::Twinnable(typed);
  if (!twin_file && !twin_typed) return 0;
  Outcome twin =
      RunOnce(c, twin_file ? fuzz::Twin(password) : password, twin_typed ? twin_tail : tail);
  fuzz::RequireSameSight(one.seen, twin.seen);
  fuzz::Require(one.commands.size() == twin.commands.size(),
                "the password changed which commands were run");
  return 0;
}
