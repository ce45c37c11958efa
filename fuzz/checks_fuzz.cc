// SPDX-License-Identifier: MIT
// Each check over any listing and any NAMES.TMP, with days that may have
// come from the password's line, and an aged check's CHKSTAT that may
// fail, name its arguments in place of the listing, or leave last run's
// listing: the check ends with its files closed, every line of what it
// wrote is whole, and the password, any text, is in none of it nor on the
// console: the same check with the password's twin shows and writes the
// same. A run's record changes nothing the check shows or writes, is
// well-formed JSON whatever the listing holds, and holds nothing of the
// password either.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <nlohmann/json.hpp>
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

// What the check showed and wrote; with `record`, its record too.
std::string CheckOnce(const Case& c, const std::string& password, std::string* record = nullptr) {
  TestRun run;
  if (record != nullptr) {
    std::string problem;
    run.rt.record.Begin(run.fake.outside, "run.json", run.fake.clock, "host", "dir", "", problem);
  }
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
  if (record != nullptr) {
    std::string problem;
    run.rt.record.Trailer({});
    fuzz::Require(run.rt.record.Finish(problem), "the record was not put in place");
    *record = run.fake.outside.files["run.json"];
    fuzz::Require(nlohmann::json::accept(*record), "the record is no JSON");
  }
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
  std::string record;
  fuzz::Require(CheckOnce(c, password, &record) == seen, "the record changed what the run did");
  if (fuzz::Twinnable(password)) {
    std::string twin_record;
    fuzz::RequireSameSight(seen, CheckOnce(c, fuzz::Twin(password), &twin_record));
    fuzz::Require(record == twin_record, "the record holds something of the password");
  }
  return 0;
}
