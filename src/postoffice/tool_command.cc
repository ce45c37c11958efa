#include "postoffice/tool_command.h"

#include "text/failure.h"
#include "text/text_ops.h"

namespace korvel {

void RequirePlainValue(std::string_view value) {
  for (char c : value) {
    if (c == '<' || c == '>' || c == '|' || c == '&' || c == '^' || c == '%' || c == '"' ||
        static_cast<unsigned char>(c) < 32) {
      RaiseError(ErrorCode::kIllegalFunctionCall);
    }
  }
}

ToolCommand MakeToolCommand(const Settings& s, std::string_view program,
                            std::string_view command_tail, std::string_view display_tail,
                            std::string_view display_indent) {
  RequirePlainValue(s.PoName);
  RequirePlainValue(s.PoPass);
  RequirePlainValue(s.PoPath);
  return {
      Join({program, " ", s.PoName, " ", s.PoPass, " ", s.PoPath, command_tail}),
      Join({display_indent, program, " ", MaskPassword(s, s.PoName), " ******** ",
            MaskPassword(s, s.PoPath), display_tail}),
  };
}

ToolCommand ExportCommand(const Settings& s) {
  return MakeToolCommand(s, "EXPORT", " @NAMES.TMP  DIRECTORY/LL/LR > NUL",
                         " @NAMES.TMP DIRECTORY/LL/LR > NUL", "  ");
}

ToolCommand ChkstatAllCommand(const Settings& s) {
  return MakeToolCommand(s, "CHKSTAT", " MESSAGES/ALL > MESSAGE.TMP", " MESSAGES/ALL > MESSAGE.TMP",
                         "  ");
}

ToolCommand ImportCommand(const Settings& s, std::string_view message_file, bool redirect_to_nul) {
  RequirePlainValue(message_file);
  std::string file = Join({" @", message_file});
  return MakeToolCommand(s, "IMPORT", redirect_to_nul ? file + " > NUL" : file, file);
}

}  // namespace korvel
