// SPDX-License-Identifier: MIT
#include <windows.h>

#include <cstdio>

#include "interpreter/command_line.h"
#include "interpreter/launch.h"
#include "platform/dos_names.h"
#include "platform/windows/windows_process_runner.h"
#include "platform/windows/windows_text.h"

namespace korvel::tools::interpreter {

std::vector<std::string> PathDirectories() {
  return SplitList(Utf8(EnvironmentVariable(L"PATH")), ';');
}

// The directory keeps its own characters, whatever the code page lacks;
// only the DOS name goes through code page 437. Windows finds a name
// whatever its case.
std::string FindRunnable(FileSystem&, const std::string& directory,
                         const std::vector<std::string>& candidates) {
  for (const std::string& candidate : candidates) {
    std::wstring path =
        directory.empty() ? Wide(candidate) : FromUtf8(directory) + L"\\" + Wide(candidate);
    DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
      return Utf8(path);
    }
  }
  return "";
}

// Windows passes a program one command line, which it parses itself: the
// line's words after the program's name go on it as the line spelled them.
// A batch file is run by the system's command interpreter.
int RunProgram(const std::string& program, const std::vector<std::string>&, std::string_view rest) {
  std::wstring path = FromUtf8(program);
  std::wstring command_line = L"\"" + path + L"\"";
  if (!rest.empty()) command_line += L" " + Wide(rest);
  std::fflush(stdout);
  std::size_t dot = program.rfind('.');
  if (dot != std::string::npos && SameDosName(program.substr(dot), ".BAT")) {
    std::wstring system(MAX_PATH, L'\0');
    UINT length = GetSystemDirectoryW(system.data(), MAX_PATH);
    system.resize(length < MAX_PATH ? length : 0);
    std::wstring interpreter = system + L"\\cmd.exe";
    return static_cast<int>(
        RunAndWait(interpreter, L"\"" + interpreter + L"\" /C \"" + command_line + L"\""));
  }
  return static_cast<int>(RunAndWait(path, command_line));
}

}  // namespace korvel::tools::interpreter
