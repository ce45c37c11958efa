// A whole run on the fake platform: any command tail, any POSTKEEP.INI
// lines over a complete one, and any listings and NAMES.TMP, written as
// each command of the post office asks for them. The run ends with its
// files closed, every line written is whole, no line end or overlong line
// goes to the interpreter, and the password is shown and written nowhere.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "run/run_sequence.h"

using namespace korvel;

namespace {

const std::string kBase =
    "PONAME = Main\r\nPOPATH = M:\\CCDATA\r\nADMIN1 = Pat\r\nADMIN2 =\r\nADMIN3 =\r\n"
    "ADMIN4 =\r\nMAILBOXSIZELIMIT = 2000\r\nMSGLOGDAYS = 10\r\nTRASHDAYS = 7\r\n";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  FakePlatform fake;
  fake.platform.command_line = input.ConsumeRandomLengthString(40);
  fake.console.keys = input.ConsumeIntegralInRange(0, 1);
  fake.console.screen = input.ConsumeBool();
  fake.console.keyboard = input.ConsumeBool();
  std::string lines = input.ConsumeRandomLengthString();
  const std::string names = input.ConsumeRandomLengthString();
  const std::string size_listing = input.ConsumeRandomLengthString();
  const std::string msglog_listing = input.ConsumeRandomLengthString();
  const std::string trash_listing = input.ConsumeRemainingBytesAsString();

  // The password is the file's last POPASS line, which no fuzzed line can
  // follow: "\r\r\n" ends a line even after a lone LF, and no Ctrl-Z ends
  // the file before it.
  std::replace(lines.begin(), lines.end(), '\x1a', ' ');
  std::string outside = fake.platform.command_line + names + size_listing + msglog_listing +
                        trash_listing;
  std::erase(outside, '\0');  // reading drops NUL bytes, which can join a password
  std::string secret = "\x9D" "KV7\x9E";
  if (outside.find(secret) != std::string::npos) secret = "\x9D" "QZ\x9E";
  fake.files.Put("POSTKEEP.INI", kBase + lines + "\r\r\nPOPASS = " + secret + "\r\n");
  fake.files.Put("KORVEL.TXT", "text");
  fake.processes.action = [&](const std::string& command) {
    if (command.ends_with("> MESSAGE.TMP")) fake.files.Put("MESSAGE.TMP", size_listing);
    if (command.ends_with("> MSGLOG.TMP")) fake.files.Put("MSGLOG.TMP", msglog_listing);
    if (command.ends_with("> trashLOG.TMP")) fake.files.Put("trashLOG.TMP", trash_listing);
    if (command.find("@NAMES.TMP") != std::string::npos) fake.files.Put("NAMES.TMP", names);
    return 0;
  };

  Runtime rt(fake.platform);
  fuzz::Require(Korvel(rt) == 0, "the run ended with another status");
  fuzz::Require(rt.files.OpenCount() == 0 && fake.files.OpenHandles() == 0,
                "a file was left open");
  for (const std::string& command : fake.processes.commands) {
    fuzz::Require(command.size() <= 124, "an overlong command was run", command);
    fuzz::Require(command.find_first_of("\r\n") == std::string::npos,
                  "a line end went onto a command line", command);
  }
  if (outside.find(secret) == std::string::npos) {
    fuzz::RequireNoSecret("console", fake.console.output, secret);
    fuzz::RequireSoundFiles(fake.files, secret);
  } else {
    fuzz::RequireSoundFiles(fake.files, "");
  }
  return 0;
}
