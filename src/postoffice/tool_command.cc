// SPDX-License-Identifier: MIT
#include "postoffice/tool_command.h"

#include "protocol/checks.h"
#include "protocol/files.h"
#include "text/failure.h"
#include "text/text_ops.h"

namespace korvel {
namespace {

// A blank that leads or ends a value only widens the gap between words.
void RequireOneWord(std::string_view value) {
  // Only the part between the first and last non-blank is searched: " MAIN " passes, "MA IN"
  // raises. An empty value or one of blanks alone has no such part and passes.
  std::size_t first = value.find_first_not_of(' ');
  if (first == std::string_view::npos) return;
  std::size_t last = value.find_last_not_of(' ');
  if (value.substr(first, last - first + 1).find(' ') != std::string_view::npos) {
    RaiseError(ErrorCode::kIllegalFunctionCall);
  }
}

}  // namespace

void RequirePlainValue(std::string_view value, std::string_view specials) {
  for (char c : value) {
    // Without the cast, a byte such as 0x81 would be negative where char is signed, and would be
    // refused as a control character.
    if (static_cast<unsigned char>(c) < 32 || specials.find(c) != std::string_view::npos) {
      RaiseError(ErrorCode::kIllegalFunctionCall);
    }
  }
}

ToolCommand MakeToolCommand(const Settings& s, std::string_view specials, std::string_view program,
                            std::string_view command_tail, std::string_view display_tail,
                            std::string_view display_indent) {
  // All three values are checked before any text is joined, so a refused one reaches neither the
  // command nor the display.
  for (const std::string* value : {&s.PoName, &s.PoPass, &s.PoPath}) {
    RequirePlainValue(*value, specials);
    RequireOneWord(*value);
  }
  // The mask has eight asterisks whatever the password's length. The last text ends before the
  // first " > " of the display's tail; when there is none, find gives npos and substr keeps the
  // whole tail.
  return {
      Join({program, " ", s.PoName, " ", s.PoPass, " ", s.PoPath, command_tail}),
      Join({display_indent, program, " ", Shown(s.PoName, s.Masked.PoName), " ******** ",
            Shown(s.PoPath, s.Masked.PoPath), display_tail}),
      Join({program, display_tail.substr(0, display_tail.find(" > "))}),
  };
}

ToolCommand ExportCommand(const Settings& s, std::string_view specials) {
  using namespace protocol;
  // Two blanks before the request on the line that runs, one on the one
  // shown.
  return MakeToolCommand(s, specials, kExport,
                         Join({" ", kFileMark, kNamesFile, "  ", kExportRequest, " > NUL"}),
                         Join({" ", kFileMark, kNamesFile, " ", kExportRequest, " > NUL"}), "  ");
}

ToolCommand ChkstatAllCommand(const Settings& s, std::string_view specials) {
  const protocol::CheckWords& words = protocol::WordsOf(protocol::CheckKind::kSize);
  // One tail serves both forms, so here the display shows the redirection too.
  const std::string tail = Join({" ", words.request, " > ", words.listing});
  return MakeToolCommand(s, specials, protocol::kChkstat, tail, tail, "  ");
}

ToolCommand ImportCommand(const Settings& s, std::string_view specials,
                          std::string_view message_file, bool redirect_to_nul) {
  // MakeToolCommand checks the three settings but not the tails, so the file name has to be
  // checked before it goes into one.
  RequirePlainValue(message_file, specials);
  std::string file = Join({" ", protocol::kFileMark, message_file});
  return MakeToolCommand(s, specials, protocol::kImport, redirect_to_nul ? file + " > NUL" : file,
                         file);
}

}  // namespace korvel
