// SPDX-License-Identifier: MIT
// Programs run as POSIX starts them; fake programs are shell scripts.
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

#include "scratch_dir.h"

namespace korvel::e2e {

// Starts a program in the scratch working directory and collects its output, error text and exit
// status. Run sends the standard streams to files in bin, builds the child's environment from
// scratch, spawns, waits, and reads the files back. WriteScript puts executable shell scripts
// where that environment's PATH looks first, and FakeComspec uses it to make an interpreter that
// logs each line it is given.
std::string NativePath(const std::string& path) { return path; }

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
  // File actions run in the order they were added, so the closes must follow the opens, which
  // would otherwise fill the descriptors again.
  for (int fd : closed) posix_spawn_file_actions_addclose(&actions, fd);
  // PATH has to stay the first entry, because the loop below replaces it by index; bin stays in
  // front of any value given.
  std::vector<std::string> env_strings{"PATH=" + dir.bin() + ":/usr/bin:/bin", "HOME=" + dir.bin()};
  for (const auto& [name, value] : environment) {
    if (name == "PATH") {
      env_strings[0] = "PATH=" + dir.bin() + ":" + value;
    } else {
      env_strings.push_back(name + "=" + value);
    }
  }
  std::vector<char*> envp;
  // The pointers lead into env_strings, which must not grow or change from here until the spawn.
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
  // The result is checked only after the return to the previous directory, so a failed start does
  // not leave the tests in the scratch one.
  int error = posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  if (chdir(previous) != 0) throw std::runtime_error("chdir back");
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) throw std::runtime_error("cannot start " + program);
  int status = 0;
  waitpid(child, &status, 0);
  RunResult result;
  result.out = Slurp(out_path);
  result.err = Slurp(err_path);
  // Death by a signal is reported as a shell does it: SIGKILL, 9, gives 137.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

Environment StandInPath() {
  return {{"PATH", std::string(KORVEL_POSTOFFICE_DIR) + ":/usr/bin:/bin"}};
}

std::string FakeComspec(const ScratchDir& dir, bool carry_out) {
  std::string body = "printf '%s\\n' \"$2\" >> '" + dir.bin() + "/commands.log'\n";
  if (carry_out) {
    body += std::string("exec '") + KORVEL_CMD_BINARY + "' \"$@\"\n";
  } else {
    // For a line ending in "> msglog.tmp" the target is msglog.tmp, and listings/MSGLOG.TMP is
    // copied into it if there is one.
    body +=
        "case \"$2\" in *'> '*)\n"
        "  target=${2##*> }\n"
        "  listing='" +
        dir.bin() +
        "/listings/'$(printf %s \"$target\" | tr a-z A-Z)\n"
        "  if [ -f \"$listing\" ]; then cat \"$listing\" > \"$target\"; fi;;\n"
        "esac\n";
  }
  return dir.WriteScript("fake-comspec", body);
}

}  // namespace korvel::e2e
