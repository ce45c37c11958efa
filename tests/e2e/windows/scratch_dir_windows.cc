// SPDX-License-Identifier: MIT
// Programs run as Windows starts them, with a command line and an
// environment block of their own; fake programs are batch files or the
// small helpers built beside the tests.
#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>

#include "platform/windows/windows_text.h"
#include "scratch_dir.h"

namespace korvel::e2e {
namespace {

std::wstring SystemDirectory() {
  wchar_t path[MAX_PATH];
  UINT length = GetSystemDirectoryW(path, MAX_PATH);
  return std::wstring(path, length < MAX_PATH ? length : 0);
}

std::string SystemPath() {
  std::wstring system = SystemDirectory();
  std::wstring windows = system.substr(0, system.find_last_of(L'\\'));
  return Narrow(system) + ";" + Narrow(windows);
}

HANDLE OpenInherited(const std::string& path, bool write) {
  SECURITY_ATTRIBUTES inherited = {sizeof inherited, nullptr, TRUE};
  HANDLE file = CreateFileW(Wide(path).c_str(), write ? GENERIC_WRITE : GENERIC_READ,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &inherited,
                            write ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot open " + path);
  return file;
}

}  // namespace

std::string NativePath(const std::string& path) {
  std::string native = path;
  std::replace(native.begin(), native.end(), '/', '\\');
  if (!native.empty() && native[0] == '\\' && (native.size() < 2 || native[1] != '\\')) {
    native = "Z:" + native;  // a Linux path of the cross-build, seen through wine
  }
  return native;
}

std::string ScratchDir::WriteScript(const std::string& name, const std::string& body) const {
  std::string path = name.find_first_of("/\\") == std::string::npos ? bin() + "\\" + name : name;
  Spit(path, "@echo off\r\n" + body);
  return path;
}

RunResult Run(const ScratchDir& dir, const std::string& program,
              const std::vector<std::string>& args, const std::string& input,
              const Environment& environment, const std::vector<int>& closed) {
  std::string in_path = dir.bin() + "\\.stdin", out_path = dir.bin() + "\\.stdout",
              err_path = dir.bin() + "\\.stderr";
  Spit(in_path, input);
  HANDLE standard[3] = {OpenInherited(in_path, false), OpenInherited(out_path, true),
                        OpenInherited(err_path, true)};

  std::vector<std::string> variables{"PATH=" + dir.bin() + ";" + SystemPath(),
                                     "SystemRoot=" + Narrow(EnvironmentVariable(L"SystemRoot")),
                                     "windir=" + Narrow(EnvironmentVariable(L"windir")),
                                     "TEMP=" + Narrow(EnvironmentVariable(L"TEMP")),
                                     "TMP=" + Narrow(EnvironmentVariable(L"TMP"))};
  for (const auto& [name, value] : environment) {
    if (name == "PATH") {
      variables[0] = "PATH=" + dir.bin() + ";" + value;
    } else {
      variables.push_back(name + "=" + value);
    }
  }
  std::sort(variables.begin(), variables.end());
  std::wstring block;
  // PATH is given in UTF-8, so that a test can name a folder whose name
  // code page 437 lacks; the other variables are code page 437 text.
  for (const std::string& variable : variables) {
    block += (variable.starts_with("PATH=") ? FromUtf8(variable) : Wide(variable)) + L'\0';
  }
  block += L'\0';

  // The arguments are typed after the program's name as they stand, joined
  // with blanks, as a batch file would type them: on Windows each program
  // reads its own command line, and korvel reads it as DOS passed it.
  std::string native = NativePath(program);
  std::string command_line = "\"" + native + "\"";
  for (const std::string& argument : args) command_line += " " + argument;
  std::wstring line = Wide(command_line);

  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  for (int fd : closed) {
    if (fd >= 0 && fd <= 2) {
      CloseHandle(standard[fd]);
      standard[fd] = nullptr;
    }
  }
  startup.hStdInput = standard[0];
  startup.hStdOutput = standard[1];
  startup.hStdError = standard[2];
  PROCESS_INFORMATION child = {};
  std::wstring work = Wide(dir.work());
  BOOL started =
      CreateProcessW(Wide(native).c_str(), line.data(), nullptr, nullptr, TRUE,
                     CREATE_UNICODE_ENVIRONMENT, block.data(), work.c_str(), &startup, &child);
  for (HANDLE handle : standard) {
    if (handle != nullptr) CloseHandle(handle);
  }
  if (!started) throw std::runtime_error("cannot start " + native);
  CloseHandle(child.hThread);
  WaitForSingleObject(child.hProcess, INFINITE);
  DWORD status = 0;
  GetExitCodeProcess(child.hProcess, &status);
  CloseHandle(child.hProcess);
  RunResult result;
  result.out = Slurp(out_path);
  result.err = Slurp(err_path);
  result.status = static_cast<int>(status);
  return result;
}

Environment StandInPath() {
  return {{"PATH", NativePath(KORVEL_POSTOFFICE_DIR) + ";" + SystemPath()}};
}

// The helper logs the line to the file named in the first line of its
// .cfg and hands the line to the interpreter named in the second, if any.
std::string FakeComspec(const ScratchDir& dir, bool carry_out) {
  std::string helper = dir.bin() + "\\fake-comspec.exe";
  std::filesystem::copy_file(NativePath(KORVEL_LOGGING_INTERPRETER), helper,
                             std::filesystem::copy_options::overwrite_existing);
  std::string interpreter = carry_out ? Utf8(SystemDirectory() + L"\\cmd.exe") : "";
  Spit(dir.bin() + "\\fake-comspec.cfg", dir.bin() + "\\commands.log\n" + interpreter + "\n");
  return helper;
}

}  // namespace korvel::e2e
