#include "scratch_dir.h"

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace korvel::e2e {
namespace {

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void Spit(const std::string& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
}

}  // namespace

ScratchDir::ScratchDir() {
  char pattern[] = "/tmp/korvel-e2e-XXXXXX";
  if (mkdtemp(pattern) == nullptr) throw std::runtime_error("mkdtemp");
  root_ = pattern;
  mkdir(work().c_str(), 0755);
  mkdir(bin().c_str(), 0755);
}

ScratchDir::~ScratchDir() {
  std::string command = "rm -rf '" + root_ + "'";
  if (std::system(command.c_str()) != 0) {
    // Left behind in /tmp; nothing to do about it here.
  }
}

void ScratchDir::Write(const std::string& name, const std::string& content) const {
  Spit(work() + "/" + name, content);
}

std::string ScratchDir::Read(const std::string& name) const { return Slurp(work() + "/" + name); }

bool ScratchDir::Exists(const std::string& name) const {
  return access((work() + "/" + name).c_str(), F_OK) == 0;
}

std::vector<std::string> ScratchDir::List() const {
  std::vector<std::string> names;
  DIR* dir = opendir(work().c_str());
  while (dirent* entry = readdir(dir)) {
    std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
}

std::string ScratchDir::WriteScript(const std::string& name, const std::string& body) const {
  std::string path = name.find('/') == std::string::npos ? bin() + "/" + name : name;
  Spit(path, "#!/bin/sh\n" + body);
  chmod(path.c_str(), 0755);
  return path;
}

RunResult Run(const ScratchDir& dir, const std::string& program,
              const std::vector<std::string>& args, const std::string& input,
              const Environment& environment, const std::vector<int>& closed) {
  std::string in_path = dir.bin() + "/.stdin", out_path = dir.bin() + "/.stdout",
              err_path = dir.bin() + "/.stderr";
  Spit(in_path, input);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, in_path.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  for (int fd : closed) posix_spawn_file_actions_addclose(&actions, fd);
  std::vector<std::string> env_strings{"PATH=" + dir.bin() + ":/usr/bin:/bin", "HOME=" + dir.bin()};
  for (const auto& [name, value] : environment) {
    if (name == "PATH") {
      env_strings[0] = "PATH=" + dir.bin() + ":" + value;
    } else {
      env_strings.push_back(name + "=" + value);
    }
  }
  std::vector<char*> envp;
  for (std::string& entry : env_strings) envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::vector<std::string> argv_strings{program};
  argv_strings.insert(argv_strings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& arg : argv_strings) argv.push_back(arg.data());
  argv.push_back(nullptr);

  // posix_spawn has no working-directory action before glibc 2.29's
  // extension; change into it around the spawn instead.
  char previous[4096];
  if (getcwd(previous, sizeof previous) == nullptr) throw std::runtime_error("getcwd");
  if (chdir(dir.work().c_str()) != 0) throw std::runtime_error("chdir");
  pid_t child;
  int error = posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  if (chdir(previous) != 0) throw std::runtime_error("chdir back");
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) throw std::runtime_error("cannot start " + program);
  int status = 0;
  waitpid(child, &status, 0);
  RunResult result;
  result.out = Slurp(out_path);
  result.err = Slurp(err_path);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

void CopyExample(const ScratchDir& dir) {
  std::string copy = std::string("cp -r '") + KORVEL_EXAMPLE_DIR + "/.' '" + dir.work() + "'";
  if (std::system(copy.c_str()) != 0) throw std::runtime_error("cannot copy the example");
}

Environment StandInPath() {
  return {{"PATH", std::string(KORVEL_POSTOFFICE_DIR) + ":/usr/bin:/bin"}};
}

RunResult RunKorvel(const ScratchDir& dir, const std::vector<std::string>& args,
                    const std::string& input, const Environment& environment) {
  return Run(dir, KORVEL_BINARY, args, input, environment);
}

std::string FakeComspec(const ScratchDir& dir, bool carry_out) {
  std::string body = "printf '%s\\n' \"$2\" >> '" + dir.bin() + "/commands.log'\n";
  if (carry_out) body += std::string("exec '") + KORVEL_CMD_BINARY + "' \"$@\"\n";
  return dir.WriteScript("fake-comspec", body);
}

std::string CommandLog(const ScratchDir& dir) { return dir.Read("../bin/commands.log"); }

std::string Lines(std::initializer_list<std::string> lines) {
  std::string out;
  for (const std::string& line : lines) out += line + "\r\n";
  return out;
}

std::string Banner() {
  const std::string rule(80, '\xC4');
  return rule + "\r\n" +
         Lines({"         KORVEL.EXE Ver 2.2a  Copyright (c) Plenivox Dev., June 1996",
                "                         Plenivox Dev.",
                "     This program checks the size of all mailboxes and reports if over the",
                "               limit that is specified in the POSTKEEP.INI file."}) +
         rule;
}

}  // namespace korvel::e2e
