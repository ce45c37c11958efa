// SPDX-License-Identifier: MIT
#ifndef KORVEL_TESTS_E2E_SCRATCH_DIR_H_
#define KORVEL_TESTS_E2E_SCRATCH_DIR_H_

#include <string>
#include <utility>
#include <vector>

namespace korvel::e2e {

// A scratch directory with two rooms: work/, the working directory of the
// program under test, and bin/, for fake programs and their logs.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  std::string work() const;
  std::string bin() const;

  void Write(const std::string& name, const std::string& content) const;  // in work/
  std::string Read(const std::string& name) const;                        // "" when missing
  // What the logging interpreter of FakeComspec(dir, false) writes, as the
  // program would, when a line sends its output to `name` (in any case):
  // the listings of a CHKSTAT that is not there.
  void WriteListing(const std::string& name, const std::string& content) const;
  bool Exists(const std::string& name) const;
  // Takes the write permission away, as DOS's read-only attribute does.
  void MakeReadOnly(const std::string& name) const;
  // Names in work/, sorted.
  std::vector<std::string> List() const;
  // An executable script in bin/ (or wherever `path` points): a shell
  // script on POSIX, a batch file on Windows.
  std::string WriteScript(const std::string& name, const std::string& body) const;

 private:
  std::string root_;
};

struct RunResult {
  std::string out;  // standard output, byte for byte
  std::string err;
  int status = -1;
};

using Environment = std::vector<std::pair<std::string, std::string>>;

// Runs `program` in dir.work() with `args`, standard input read from
// `input`, and an environment of PATH (bin/, then the system's directories
// or the PATH that `environment` gives), HOME (on Windows the variables
// the system needs) and the rest of `environment`. The descriptors in
// `closed` (of 0, 1, 2) are closed in the program instead.
RunResult Run(const ScratchDir& dir, const std::string& program,
              const std::vector<std::string>& args, const std::string& input = "",
              const Environment& environment = {}, const std::vector<int>& closed = {});

// Copies the bundled example (settings, user texts, post office) into
// dir.work(); the environment that lets the bundled interpreter find the
// stand-in post-office programs.
void CopyExample(const ScratchDir& dir);
Environment StandInPath();

// The same for the built korvel.
RunResult RunKorvel(const ScratchDir& dir, const std::vector<std::string>& args,
                    const std::string& input = "", const Environment& environment = {});

// A command interpreter for COMSPEC that appends each line it is given to
// bin/commands.log; with `carry_out` it then has a real interpreter carry
// the line out: the bundled one on POSIX, the system's cmd.exe on Windows.
// Without, a line that ends in "> NAME" for a listing of WriteListing gets
// that listing written into NAME, and nothing else is run.
std::string FakeComspec(const ScratchDir& dir, bool carry_out = true);
std::string CommandLog(const ScratchDir& dir);

// A path the build wrote as the host spells it, as the system under test
// spells it (under wine, the Linux root is drive Z:).
std::string NativePath(const std::string& path);

// A file's bytes ("" when missing); a file made or replaced.
std::string Slurp(const std::string& path);
void Spit(const std::string& path, const std::string& content);

// Lines, each ended by CR LF.
std::string Lines(std::initializer_list<std::string> lines);

// What every run writes first, redirected: the banner.
std::string Banner();

}  // namespace korvel::e2e

#endif  // KORVEL_TESTS_E2E_SCRATCH_DIR_H_
