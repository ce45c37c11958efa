// SPDX-License-Identifier: MIT
// korvel-cmd's reading of its line and DOS name matching. The words hold
// no blank, the redirection leaves no ">" behind, and the one-pass wildcard
// match agrees with the plain recursive reading of the rules.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "interpreter/command_line.h"
#include "platform/dos_names.h"
#include "platform/dos_pattern_reference.h"

using namespace korvel;
using namespace korvel::tools::interpreter;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const std::string pattern = input.ConsumeRandomLengthString(16);
  const std::string name = input.ConsumeRandomLengthString(16);
  std::string line = input.ConsumeRemainingBytesAsString();

  const bool matches = DosPatternMatches(pattern, name);
  // The recursive reading is exponential in the stars: small cases only.
  if (std::count(pattern.begin(), pattern.end(), '*') <= 6) {
    fuzz::Require(matches == ReferenceDosPatternMatches(pattern, name),
                  "the match differs from the rules", pattern + " vs " + name);
  }
  if (!HasWildcards(name)) {
    fuzz::Require(DosPatternMatches(name, name), "a name does not match itself", name);
    fuzz::Require(DosPatternMatches(DosUpper(name), name), "case counted", name);
  }

  const std::string original = line;
  for (const std::string& word : SplitWords(line)) {
    fuzz::Require(!word.empty() && word.find(' ') == std::string::npos, "a word holds a blank");
    fuzz::Require(original.find(word) != std::string::npos, "a word that is not in the line");
  }
  std::string_view rest = AfterWords(original, 2);
  fuzz::Require(std::string_view(original).ends_with(rest), "the rest is no tail of the line");
  const std::string target = TakeRedirection(line);
  fuzz::Require(line.find('>') == std::string::npos, "a redirection is left in the line", line);
  fuzz::Require(target.find(' ') == std::string::npos, "the target holds a blank", target);
  fuzz::Require(line.size() + target.size() <= original.size(), "the line grew");
  return 0;
}
