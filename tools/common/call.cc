// SPDX-License-Identifier: MIT
#include "common/call.h"

#include "platform/dos_names.h"
#include "protocol/files.h"

namespace korvel::tools {

// Turns a program's argument vector into a Call: the usage line takes its name from the protocol's
// constants, the three fixed words are copied as given, and the words after them are joined and
// upper-cased before a request is read from them.
std::string_view NameOf(Program program) {
  switch (program) {
    case Program::kChkstat:
      return protocol::kChkstat;
    case Program::kExport:
      return protocol::kExport;
    case Program::kImport:
      return protocol::kImport;
  }
  return "";
}

bool ReadCall(Program program, int argc, char** argv, Call& call, std::string& problem) {
  std::string name(NameOf(program));
  if (argc < 4) {
    problem = "usage: " + name + " postoffice password path ...";
    return false;
  }
  call = Call{program, argv[1], argv[2], argv[3], "", std::nullopt, ""};
  for (int i = 4; i < argc; ++i) call.rest += (i > 4 ? " " : "") + std::string(argv[i]);
  call.rest = DosUpper(call.rest);
  if (program == Program::kChkstat) call.request = protocol::ReadRequest(call.rest);
  // Taken from argv[4], not from the upper-cased rest, so the file name keeps its case.
  if (program != Program::kChkstat && argc > 4 &&
      std::string_view(argv[4]).rfind(protocol::kFileMark, 0) == 0) {
    call.file = argv[4] + protocol::kFileMark.size();
  }
  return true;
}

}  // namespace korvel::tools
