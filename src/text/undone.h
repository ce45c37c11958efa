// SPDX-License-Identifier: MIT
#ifndef KORVEL_TEXT_UNDONE_H_
#define KORVEL_TEXT_UNDONE_H_

#include <string>
#include <string_view>
#include <vector>

namespace korvel {

// What a run could not do as it was asked: a check whose listing was not
// made or was cut short, a post-office program that exited with an error.
// A run from a batch file or a scheduler must not pass such a fault in
// silence: the run's last lines name them, debug mode or not.
class Undone {
 public:
  // Notes `what`; the same text again counts once more. `said`: what the
  // program said on its standard error the first time (platform's Said).
  void Add(std::string_view what, const std::vector<std::string>& said = {});
  bool empty() const { return entries_.empty(); }
  // "Not done as asked: A; B (3 times)", in the order first noted.
  std::string Line() const;

  struct Entry {
    std::string what;
    int times = 0;
    std::vector<std::string> said;
  };
  const std::vector<Entry>& entries() const { return entries_; }

 private:
  std::vector<Entry> entries_;
};

}  // namespace korvel

#endif  // KORVEL_TEXT_UNDONE_H_
