// SPDX-License-Identifier: MIT
#include "text/runtime.h"

namespace korvel {

// Passes a failure's code to the trap mode in force; when the handler returns, the caller goes on
// with its next statement, and an EndOfRun passes through. With no mode installed, or for a
// failure raised inside the trap, ReportUntrapped prints the message and ends the run. It does not
// return, so `trap_` is set past the first check.
void Runtime::Trapped(ErrorCode code) {
  if (trap_ == nullptr || in_trap_) ReportUntrapped(code);
  in_trap_ = true;
  try {
    trap_->Handle(code);
  } catch (const EndOfRun&) {
    in_trap_ = false;
    throw;
  } catch (const Failure& failure) {
    // `in_trap_` is still true here, so the report names the error trap as the place.
    ReportUntrapped(failure.code);
  }
  in_trap_ = false;
}

void Runtime::ReportUntrapped(ErrorCode code) {
  console.PrintLine("");
  console.PrintText(MessageText(code));
  console.PrintLine(in_trap_           ? " in module KORVEL inside the error trap"
                    : trap_ == nullptr ? " in module KORVEL during start-up"
                                       : " in module KORVEL");
  ConsoleDevice& device = console.device();
  if (device.OutputIsScreen() && device.InputIsKeyboard()) {
    console.PrintText("Hit any key to return to system");
    device.Pause(500);
    // Keys typed before the prompt are dropped, so that they do not answer it.
    device.DiscardTypeahead();
    device.ReadKey();
    console.PrintLine("");
  }
  EndRun(RunStop::kFailure);
}

}  // namespace korvel
