// Each check over any listing and any NAMES.TMP, with days that may have
// come from the password's line: the check ends with its files closed,
// every line of what it wrote is whole, and the password is in none of it
// nor on the console unless a value from another line holds its text.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>

#include "checks/aged_folder_check.h"
#include "checks/size_check.h"
#include "fuzz_support.h"
#include "postoffice/test_post_office.h"
#include "text/test_support.h"

using namespace korvel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const int check = input.ConsumeIntegralInRange(0, 2);
  const bool admin_only = input.ConsumeBool();
  TestRun run;
  run.rt.console.debug_mode = input.ConsumeBool();
  Settings s = PostOffice();
  s.PoPass = "\x9D" "SECRET\x9E";
  s.AdminNames = {"PAT", "", "LEE", ""};
  s.SizeLimitKb = input.ConsumeIntegral<std::int32_t>();
  s.MsgLogDays = input.ConsumeRandomLengthString(12);
  s.TrashDays = input.ConsumeRandomLengthString(12);
  s.Masked.MsgLogDays = input.ConsumeBool();
  s.Masked.TrashDays = input.ConsumeBool();
  const std::string names = input.ConsumeRandomLengthString();
  const std::string listing = input.ConsumeRemainingBytesAsString();
  // What comes from the post office may hold anything, the password too,
  // and so may a value read from its own line; the password is only looked
  // for when none of them holds it.
  std::string outside = names + listing;
  if (!s.Masked.MsgLogDays) outside += "\n" + s.MsgLogDays;
  if (!s.Masked.TrashDays) outside += "\n" + s.TrashDays;
  std::erase(outside, '\0');  // reading drops NUL bytes, which can join a password
  bool checked = true;
  if (outside.find(s.PoPass) != std::string::npos) s.PoPass = "\x9D" "OTHER\x9E";
  if (outside.find(s.PoPass) != std::string::npos) checked = false;
  run.fake.files.Put("NAMES.TMP", names);
  run.fake.files.Put("KORVEL.TXT", "text");
  run.fake.files.Put("msglog.txt", "text");
  switch (check) {
    case 0:
      run.fake.files.Put("MESSAGE.TMP", listing);
      MailBoxSizeLimit(run.rt, s, true, admin_only, false);
      break;
    case 1:
      run.fake.processes.outputs["MSGLOG.TMP"] = listing;  // as this run's CHKSTAT writes it
      CheckMessageLog(run.rt, s, admin_only);
      break;
    default:
      run.fake.processes.outputs["TRASHLOG.TMP"] = listing;
      CheckTrashFolders(run.rt, s, admin_only);
      break;
  }
  fuzz::Require(run.rt.files.OpenCount() == 0, "a channel was left open");
  fuzz::Require(run.fake.files.OpenHandles() == 0, "a file was left open");
  const std::string secret = checked ? s.PoPass : "";
  fuzz::RequireNoSecret("console", run.output(), secret);
  fuzz::RequireSoundFiles(run.fake.files, secret);
  for (const std::string& command : run.fake.processes.commands) {
    fuzz::Require(command.size() <= 124, "an overlong command was run", command);
    fuzz::Require(command.find_first_of("\r\n") == std::string::npos,
                  "a line end went onto a command line", command);
  }
  return 0;
}
