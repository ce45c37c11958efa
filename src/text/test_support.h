// SPDX-License-Identifier: MIT
#ifndef KORVEL_TEXT_TEST_SUPPORT_H_
#define KORVEL_TEXT_TEST_SUPPORT_H_

#include <vector>

#include "platform/fake_platform.h"
#include "text/runtime.h"

namespace korvel {

// A trap mode that keeps the codes it was handed and lets the run go on.
class RecordingTrap : public TrapMode {
 public:
  void Handle(ErrorCode code) override { codes.push_back(code); }
  std::vector<ErrorCode> codes;
};

// A run over fakes with the recording trap in force.
struct TestRun {
  TestRun() { rt.InstallTrap(trap); }
  FakePlatform fake;
  Runtime rt{fake.platform};
  RecordingTrap trap;

  const std::string& output() const { return fake.console.output; }
  // Runs `body` and tells whether it ended the run.
  template <class Body>
  bool Ends(Body&& body) {
    try {
      body();
    } catch (const EndOfRun&) {
      return true;
    }
    return false;
  }
};

// The code a call raised; kNone when it returned.
ErrorCode CodeOf(auto&& call) {
  try {
    call();
  } catch (const Failure& failure) {
    return failure.code;
  }
  return ErrorCode::kNone;
}

// Lines joined with CR LF, each ended by one.
inline std::string Lines(std::initializer_list<std::string_view> lines) {
  std::string out;
  for (std::string_view line : lines) out.append(line).append("\r\n");
  return out;
}

}  // namespace korvel

#endif  // KORVEL_TEXT_TEST_SUPPORT_H_
