// SPDX-License-Identifier: MIT
// A command interpreter for COMSPEC in the Windows end-to-end tests: started
// as "fake-comspec.exe /C LINE", it appends LINE and a line feed to the log
// named in the first line of fake-comspec.cfg beside it, then, when the
// second line names an interpreter, has that one carry the line out and
// ends with its status.
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/windows/windows_process_runner.h"
#include "platform/windows/windows_text.h"

int main() {
  using namespace korvel;
  std::wstring self(MAX_PATH, L'\0');
  self.resize(GetModuleFileNameW(nullptr, self.data(), MAX_PATH));
  std::ifstream config(std::filesystem::path(self.substr(0, self.size() - 4) + L".cfg"),
                       std::ios::binary);
  std::string log, interpreter;
  std::getline(config, log);
  std::getline(config, interpreter);

  std::wstring_view tail = CommandTail(GetCommandLineW());
  if (tail.size() < 2 || (tail.substr(0, 2) != L"/C" && tail.substr(0, 2) != L"/c")) return 1;
  tail.remove_prefix(2);
  if (!tail.empty() && tail[0] == L' ') tail.remove_prefix(1);
  std::ofstream(std::filesystem::path(FromUtf8(log)), std::ios::binary | std::ios::app)
      << Narrow(tail) << '\n';
  if (interpreter.empty()) {
    // Plays the program whose listing the line redirects, when the test
    // gave one: bin\listings\NAME beside this program.
    std::string line = Narrow(tail);
    std::size_t at = line.rfind("> ");
    if (at == std::string::npos) return 0;
    std::string target = line.substr(at + 2), upper = target;
    for (char& c : upper) c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
    std::filesystem::path listing =
        std::filesystem::path(self).parent_path() / "listings" / FromUtf8(upper);
    std::error_code error;
    if (std::filesystem::exists(listing, error)) {
      std::filesystem::copy_file(listing, FromUtf8(target),
                                 std::filesystem::copy_options::overwrite_existing, error);
    }
    return 0;
  }
  std::wstring program = FromUtf8(interpreter);
  return static_cast<int>(RunAndWait(program, L"\"" + program + L"\" /C " + std::wstring(tail)));
}
