// SPDX-License-Identifier: MIT
#include "common/programs.h"

#include <cstdio>
#include <exception>
#include <string>

#include "common/program_verbs.h"
#include "platform/dos_names.h"
#include "platform/system.h"
#include "protocol/checks.h"
#include "protocol/files.h"

namespace korvel::tools {

// What a Linux user types to ask: the whole command line --help or
// --version, answered on standard output; korvel never passes either.
bool Answered(std::string_view name, std::string_view usage, int argc, char** argv,
              std::string_view manual) {
  // argc counts the program's own name, so 2 means exactly one word was typed. Next to other
  // words, --help is left to the caller as an ordinary argument.
  if (argc != 2) return false;
  const std::string_view word = argv[1];
  if (word == "--version") {
    std::printf("%s (korvel) %s\n", std::string(name).c_str(), KORVEL_VERSION);
    return true;
  }
  if (word != "--help") return false;
  std::printf("usage: %s %s\nSee %s.\n", std::string(name).c_str(), std::string(usage).c_str(),
              std::string(manual).c_str());
  return true;
}

namespace {

// Builds what Answered prints after the program's name. Started passes it in on each run, before
// Answered has looked at the command line.
std::string UsageOf(Program program) {
  using namespace protocol;
  const std::string start = "postoffice password path ";
  switch (program) {
    case Program::kChkstat: {
      std::string requests;
      for (std::size_t i = 0; i < std::size(kChecks); ++i) {
        const CheckWords& words = WordsOf(kChecks[i]);
        // For requests A, B and C this gives "A | B |", a line break, then C indented. The "n"
        // marks where a request takes its number of days.
        requests += (i == 0   ? ""
                     : i == 1 ? " | "
                              : " |\n       ") +
                    std::string(words.request) + (words.takes_days ? "n" : "");
      }
      return start + requests +
             "\nLists every mailbox's sizes, or the old messages of its Message Log or Trash "
             "folder.";
    }
    case Program::kExport:
      return start + std::string(kFileMark) + "FILE " + std::string(kExportRequest) +
             "\nWrites the user directory into FILE.";
    case Program::kImport:
      return start + std::string(kFileMark) +
             "FILE\nDelivers korvel's message file FILE to the users it names.";
  }
  return "";
}

// The order matters: questions are answered before the command line is checked and before a store
// is opened, so --help needs neither a password nor a reachable post office.
int Started(Program program, int argc, char** argv, const StoreKind& kind) {
  if (Answered(NameOf(program), UsageOf(program), argc, argv, kind.manual)) return 0;
  // korvel asks, before a dry run hands IMPORT anything, whether it
  // composes one; an IMPORT that does not says nothing of the kind.
  if (program == Program::kImport && kind.composes_dry_runs && argc == 2 &&
      argv[1] == protocol::kDryRunProbe) {
    std::fprintf(stderr, "%s\n", std::string(protocol::kDryRunAnswer).c_str());
    return 0;
  }
  // Made before ReadCall, so that even a bad command line is reported on the channel the store's
  // kind names.
  Complaints say(NameOf(program), kind.complaints);
  Call call;
  std::string problem;
  if (!ReadCall(program, argc, argv, call, problem)) {
    say.Problem(problem);
    return say.Status();
  }
  // Declared after `say` and `call`, the store is destroyed before either of them.
  std::unique_ptr<Store> store = kind.open(call, say);
  if (!store) return 1;
  switch (program) {
    case Program::kChkstat:
      return Chkstat(*store, call, say);
    case Program::kExport:
      return Export(*store, call, say);
    case Program::kImport:
      return Import(*store, call, kind, say);
  }
  return 1;
}

// What no program may let out of its main: an exception (of a library,
// or memory run short) ends it named, with status 1, not by abort.
template <class Body>
int Guarded(std::string_view name, Body&& body) {
  try {
    return body();
  } catch (const std::exception& error) {
    // Goes to standard error whatever the kind's channel is, since Guarded is given only a name.
    Complaints(name, Channel::kStandardError).Problem(std::string("stopped: ") + error.what());
  }
  return 1;
}

}  // namespace

int RunTestSender(std::string_view name, int argc, char** argv, const StoreKind& kind) {
  ReadyStandardStreams();
  return Guarded(name, [&] {
    if (Answered(name,
                 "USER   (in korvel's working directory)\n"
                 "Sends USER one warning of each kind, with the user's real figures.",
                 argc, argv, kind.manual)) {
      return 0;
    }
    // The count is tested first, so argv[1] is not read when it is absent. A leading dash is
    // refused as a mistyped option rather than looked up as a user.
    if (argc != 2 || argv[1][0] == '-') {
      Complaints say(name, Channel::kStandardError);
      say.Problem("usage: " + std::string(name) + " USER   (in korvel's working directory)");
      return say.Status();
    }
    return TestSender(name, argv[1], kind);
  });
}

int RunProgram(Program program, int argc, char** argv, const StoreKind& kind) {
  ReadyStandardStreams();  // the listings and lines end their lines themselves
  return Guarded(NameOf(program), [&] { return Started(program, argc, argv, kind); });
}

int RunStoreProgram(int argc, char** argv, const StoreKind& kind) {
  std::string_view started = argc > 0 && argv[0] != nullptr ? argv[0] : "";
  // Without a separator find_last_of gives npos, and npos + 1 wraps to 0, which keeps the whole
  // name.
  started = started.substr(started.find_last_of("/\\") + 1);
  // Longer than 4, so a bare ".EXE" is not cut down to nothing. One suffix is removed, once:
  // "IMPORT.EXE.EXE" becomes "IMPORT.EXE" and matches no program.
  if (started.size() > 4 && SameDosName(started.substr(started.size() - 4), ".EXE")) {
    started.remove_suffix(4);
  }
  for (Program program : {Program::kChkstat, Program::kExport, Program::kImport}) {
    if (SameDosName(started, NameOf(program))) return RunProgram(program, argc, argv, kind);
  }
  // The empty check comes first, so that a kind without a test sender is not matched by an empty
  // started name.
  if (!kind.test_sender.empty() && SameDosName(started, kind.test_sender)) {
    return RunTestSender(kind.test_sender, argc, argv, kind);
  }
  // A link by another name: none of its programs is meant.
  ReadyStandardStreams();
  std::string names = "CHKSTAT, EXPORT or IMPORT";
  if (!kind.test_sender.empty()) {
    names = "CHKSTAT, EXPORT, IMPORT or " + std::string(kind.test_sender);
  }
  // An empty started name would leave the complaint without a program in front of it, so "korvel"
  // stands in.
  Complaints say(started.empty() ? "korvel" : started, kind.complaints);
  say.Problem("started as \"" + std::string(started) +
              "\", which names none of its programs; run it as " + names);
  return say.Status();
}

}  // namespace korvel::tools
