// The settings lookup, load, validation and /C screen over any
// POSTKEEP.INI: each comes to its end, and the password, whether the
// file's or the command line's, is shown nowhere.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "settings/load_settings.h"
#include "text/test_support.h"

using namespace korvel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const int mode = input.ConsumeIntegralInRange(0, 2);
  const bool debug = input.ConsumeBool();
  const std::string ini = input.ConsumeRemainingBytesAsString();
  TestRun run;
  run.rt.console.debug_mode = debug;
  run.fake.files.Put("POSTKEEP.INI", ini);
  Settings settings;
  const std::string from_tail = "\x9D" "TAILSECRET\x9E";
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
  fuzz::RequireNoSecret("console", shown, settings.PoPass);
  fuzz::RequireNoSecret("console", shown, settings.PoPassInFile);
  if (mode == 2) {
    fuzz::Require(settings.PoPass == from_tail, "the command line's password was replaced");
  }
  return 0;
}
