// SPDX-License-Identifier: MIT
// The settings lookup, load, validation and /C screen over any
// POSTKEEP.INI: each comes to its end, and the password, whether the
// file's or the command line's, is shown nowhere, unless a line that does
// not hold POPASS holds its text too: only a value read from a POPASS line
// is masked.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "protocol/settings_file.h"
#include "settings/load_settings.h"
#include "settings/read_setting.h"
#include "text/test_support.h"
#include "text/text_ops.h"

using namespace korvel;

namespace {

// The file's lines, as the lookup prepares them whole, that do not hold
// POPASS within the 60 columns that count: where the password's text may
// stand and be shown for what it is.
std::string OtherLines(std::string ini) {
  std::erase(ini, '\0');
  ini = ini.substr(0, ini.find('\x1a'));
  std::string others;
  for (std::size_t start = 0; start <= ini.size();) {
    std::size_t end = std::min(ini.find('\r', start), ini.size());
    std::string line = ini.substr(start, end - start);
    if (Upper(line.substr(0, 60)).find("POPASS") == std::string::npos) others += Upper(line) + "\n";
    start = end + 1;
  }
  return others;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const int mode = input.ConsumeIntegralInRange(0, 2);
  const bool debug = input.ConsumeBool();
  const std::string ini = input.ConsumeRemainingBytesAsString();
  TestRun run;
  run.rt.console.debug_mode = debug;
  run.fake.files.Put("POSTKEEP.INI", ini);
  Settings settings;
  const std::string from_tail =
      "\x9D"
      "TAILSECRET\x9E";
  bool ended = run.Ends([&] {
    switch (mode) {
      case 0:
        ShowCurrentSettings(run.rt, settings);
        break;
      case 1:
        LoadSettings(run.rt, settings, false);
        ValidateSettings(run.rt, settings);
        break;
      default:
        settings.PoPass = from_tail;
        LoadSettings(run.rt, settings, true);
        ValidateSettings(run.rt, settings);
        break;
    }
  });
  fuzz::Require(ended || mode != 0, "the /C screen did not end the run");
  fuzz::Require(run.rt.files.OpenCount() == 0 || ended, "a channel was left open");
  const std::string& shown = run.output();
  TestRun lookup;
  lookup.fake.files.Put("POSTKEEP.INI", ini);
  std::string in_file;
  lookup.Ends([&] { in_file = ReadSetting(lookup.rt, "POPASS", false); });
  const std::string others = OtherLines(ini);
  for (const std::string& secret : {settings.PoPass, in_file}) {
    if (others.find(secret) == std::string::npos) fuzz::RequireNoSecret("console", shown, secret);
  }
  if (mode == 2) {
    fuzz::Require(settings.PoPass == from_tail, "the command line's password was replaced");
  }
  // The programs that read POSTKEEP.INI too (a store's test sender) find
  // each key's value as korvel's lookup does.
  for (std::string_view key : {"PONAME", "POPASS", "POPATH", "MSGLOGDAYS", "ADMIN1"}) {
    TestRun reader;
    reader.fake.files.Put("POSTKEEP.INI", ini);
    std::string value;
    if (!reader.Ends([&] { value = ReadSetting(reader.rt, key, false); })) {
      fuzz::Require(protocol::SettingIn(ini, key).value_or("") == value,
                    "the programs' lookup differs from korvel's", key);
    }
  }
  return 0;
}
