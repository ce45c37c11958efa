// SPDX-License-Identifier: MIT
#ifndef KORVEL_TEXT_RUNTIME_H_
#define KORVEL_TEXT_RUNTIME_H_

#include <new>
#include <utility>

#include "platform/platform.h"
#include "text/channels.h"
#include "text/console.h"
#include "text/failure.h"
#include "text/run_record.h"
#include "text/undone.h"

namespace korvel {

// The state of one run: the platform, the console, the channel table and
// the error trap in force. main() makes one over the system's platform;
// each test makes its own over fakes.
//
// The statement guards are the error trap's way in. A primitive that fails
// raises its code; the operation that called it wraps each statement that
// can fail in Do or Test, which hand the code to the trap in force. When
// the trap lets the run go on, the rest of that statement is abandoned
// (a destination not yet assigned keeps its value) and the next statement
// runs. Memory running out for a text is failure 14, as DOS BASIC's
// "Out of string space".
class Runtime {
 public:
  explicit Runtime(Platform& platform)
      : platform(platform), console(platform.console), files(platform.files) {}

  // One statement. True when it ran to its end, false when it failed and
  // the trap let the run go on; most callers need not ask.
  template <class Statement>
  bool Do(Statement&& statement) {
    try {
      std::forward<Statement>(statement)();
      return true;
    } catch (const Failure& failure) {
      Trapped(failure.code);
    } catch (const std::bad_alloc&) {
      Trapped(ErrorCode::kOutOfStringSpace);
    }
    return false;
  }

  // The test of a decision or loop. A test that fails counts as true once
  // the trap lets the run go on: a decision takes its guarded branch, a
  // loop that repeats until its test holds ends.
  template <class Condition>
  bool Test(Condition&& condition) {
    try {
      return std::forward<Condition>(condition)();
    } catch (const Failure& failure) {
      Trapped(failure.code);
      return true;
    } catch (const std::bad_alloc&) {
      Trapped(ErrorCode::kOutOfStringSpace);
      return true;
    }
  }

  // Replaces the trap mode in force; it stays until the next one.
  void InstallTrap(TrapMode& mode) { trap_ = &mode; }

  // Ends the run on behalf of a failure that no trap mode catches: one
  // raised before a mode is installed, or while the trap itself runs. It
  // writes a line end, the code's message and where it arose, and a line
  // end; on a screen with a keyboard it asks for a key first.
  [[noreturn]] void ReportUntrapped(ErrorCode code);

  Platform& platform;
  Console console;
  Channels files;
  Undone undone;
  // A check was asked for but its setting (0, empty or no number) kept it
  // from being made: a fault of the settings, however the run went on.
  bool check_refused = false;
  // The messages IMPORT took: users' warnings and administrators' reports.
  struct {
    int warnings = 0;
    int reports = 0;
  } sent;
  // The users' warnings IMPORT held back by its reminder pace: not sent,
  // and no failure.
  int held_back = 0;
  // What the last program run said on its standard error.
  Said said;
  // The run's record, when KORVEL_RECORD asked for one; else inactive.
  RunRecord record;
  // A dry run (KORVEL_DRY_RUN): the messages that IMPORT would have taken,
  // kept in the platform's dry-run directory and counted, in order.
  bool dry_run() const { return !platform.dry_run_directory.empty(); }
  struct {
    int kept = 0;  // the order number of the last message file kept
    int warnings = 0;
    int reports = 0;
    bool directory_ready = false;
    // Whether the post office's IMPORT composes a dry run's messages
    // (protocol/files.h), once asked.
    std::optional<bool> import_composes;
  } not_sent;
  // Why the record asked for could not be written, in code page 437; ""
  // when it was, or none was asked.
  std::string record_problem;
  // The run came to the checks (a screen shows none).
  bool check_run = false;

 private:
  void Trapped(ErrorCode code);

  TrapMode* trap_ = nullptr;
  bool in_trap_ = false;
};

// The test of a loop that repeats while its test holds. A failing test
// counts as true, as any test does, and the body runs; a test that fails on
// two passes in a row leaves the loop, so that a loop over a channel that
// never opened still comes to its end.
class WhileLoop {
 public:
  explicit WhileLoop(Runtime& runtime) : runtime_(runtime) {}

  template <class Condition>
  bool operator()(Condition&& condition) {
    bool failed = true;
    bool holds = runtime_.Test([&] {
      bool result = std::forward<Condition>(condition)();
      failed = false;
      return result;
    });
    if (failed && failed_before_) return false;
    failed_before_ = failed;
    return holds;
  }

 private:
  Runtime& runtime_;
  bool failed_before_ = false;
};

}  // namespace korvel

#endif  // KORVEL_TEXT_RUNTIME_H_
