// SPDX-License-Identifier: MIT
// Each check over any listing and any NAMES.TMP, with days that may have
// come from the password's line, and an aged check's CHKSTAT that may
// fail, name its arguments in place of the listing, or leave last run's
// listing: the check ends with its files closed, every line of what it
// wrote is whole, and the password, any text, is in none of it nor on the
// console: the same check with the password's twin shows and writes the
// same.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>

#include "checks/aged_folder_check.h"
#include "checks/size_check.h"
#include "fuzz_support.h"
#include "postoffice/test_post_office.h"
#include "text/test_support.h"

using namespace korvel;

namespace {

struct Case {
  int check = 0;
  bool admin_only = false, debug = false, stale = false;
  int behaviour = 0;
  Settings settings;
  std::string names, listing;
};

std::string CheckOnce(const Case& c, const std::string& password) {
  TestRun run;
  run.rt.console.debug_mode = c.debug;
  Settings s = c.settings;
  s.PoPass = password;
  run.fake.files.Put("NAMES.TMP", c.names);
  run.fake.files.Put("KORVEL.TXT", "text");
  run.fake.files.Put("msglog.txt", "text");
  const char* listing_name = c.check == 1 ? "MSGLOG.TMP" : "TRASHLOG.TMP";
  if (c.stale) run.fake.files.Put(listing_name, c.listing);
  run.fake.processes.action = [&](const std::string& command) {
    fuzz::PlayedProgram program{command.ends_with(listing_name) ? c.listing : "", c.behaviour};
    if (!command.starts_with("CHKSTAT")) program.behaviour = 0;  // IMPORT delivers
    return fuzz::Play(run.fake.files, command, program);
  };
  switch (c.check) {
    case 0:
      run.fake.files.Put("MESSAGE.TMP", c.listing);
      MailBoxSizeLimit(run.rt, s, true, c.admin_only, false);
      break;
    case 1:
      CheckMessageLog(run.rt, s, c.admin_only);
      break;
    default:
      CheckTrashFolders(run.rt, s, c.admin_only);
      break;
  }
  fuzz::Require(run.rt.files.OpenCount() == 0, "a channel was left open");
  fuzz::Require(run.fake.files.OpenHandles() == 0, "a file was left open");
  fuzz::RequireSoundFiles(run.fake.files);
  fuzz::RequireSoundCommands(run.fake.processes.commands);
  return fuzz::Seen(run.fake);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  Case c;
  c.check = input.ConsumeIntegralInRange(0, 2);
  c.admin_only = input.ConsumeBool();
  c.debug = input.ConsumeBool();
  c.stale = input.ConsumeBool();
  c.behaviour = input.ConsumeIntegralInRange(0, 3);
  Settings& s = c.settings;
  s = PostOffice();
  s.AdminNames = {"PAT", "", "LEE", ""};
  s.SizeLimitKb = input.ConsumeIntegral<std::int32_t>();
  s.MsgLogDays = input.ConsumeRandomLengthString(12);
  s.TrashDays = input.ConsumeRandomLengthString(12);
  s.Masked.MsgLogDays = input.ConsumeBool();
  s.Masked.TrashDays = input.ConsumeBool();
  std::string password = input.ConsumeRandomLengthString(16);
  std::erase_if(password, [](char b) { return b == '\r' || b == '\n' || !b; });
  c.names = input.ConsumeRandomLengthString();
  c.listing = input.ConsumeRemainingBytesAsString();

  const std::string seen = CheckOnce(c, password);
  if (fuzz::Twinnable(password)) fuzz::RequireSameSight(seen, CheckOnce(c, fuzz::Twin(password)));
  return 0;
}
