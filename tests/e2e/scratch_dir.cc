// SPDX-License-Identifier: MIT
#include "scratch_dir.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace korvel::e2e {

namespace fs = std::filesystem;

// A file that cannot be opened gives "" with no error, since its stream buffer yields no
// characters; a test that must tell a missing file from an empty one needs Exists. Binary mode
// keeps CR LF as two bytes on Windows too.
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

ScratchDir::ScratchDir() {
  std::random_device seed;
  std::mt19937_64 random(seed());
  fs::path temp = fs::temp_directory_path();
  // create_directory returns false when the name is taken, so another is drawn; other failures
  // throw from the call itself. Attempts 0 to 100 make 101 tries. root_ is set once the directory
  // is newly made, so the destructor never removes one that was there before.
  for (int attempt = 0;; ++attempt) {
    fs::path root = temp / ("korvel-e2e-" + std::to_string(random() % 1000000000));
    if (fs::create_directory(root)) {
      root_ = root.string();
      break;
    }
    if (attempt == 100) throw std::runtime_error("cannot make a scratch directory");
  }
  // Both paths are built from root_, so this must come after the loop.
  fs::create_directory(work());
  fs::create_directory(bin());
}

// Read-only files go too: a test may have made some.
ScratchDir::~ScratchDir() {
  // The error code overloads keep the destructor from throwing, which would end the whole test
  // program.
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(root_, error);
       !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    // is_regular_file follows links, and so would the permission change: without the second test a
    // link could alter a file outside the scratch directory.
    if (it->is_regular_file(error) && !it->is_symlink(error)) {
      fs::permissions(it->path(), fs::perms::owner_write, fs::perm_options::add, error);
    }
  }
  fs::remove_all(root_, error);  // what is left stays in the temporary directory
}

std::string ScratchDir::work() const { return (fs::path(root_) / "work").string(); }
std::string ScratchDir::bin() const { return (fs::path(root_) / "bin").string(); }

void ScratchDir::Write(const std::string& name, const std::string& content) const {
  Spit(work() + "/" + name, content);
}

void ScratchDir::WriteListing(const std::string& name, const std::string& content) const {
  std::string upper = name;
  // The name is stored in capitals so that one spelling serves a lookup in any case. The unsigned
  // char matters because toupper is undefined for negative values.
  std::transform(upper.begin(), upper.end(), upper.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  fs::create_directories(fs::path(bin()) / "listings");
  Spit(bin() + "/listings/" + upper, content);
}

std::string ScratchDir::Read(const std::string& name) const { return Slurp(work() + "/" + name); }

bool ScratchDir::Exists(const std::string& name) const {
  std::error_code error;
  return fs::exists(fs::path(work()) / name, error);
}

void ScratchDir::MakeReadOnly(const std::string& name) const {
  // The default option replaces the mode, so the file ends up as 0444 whatever it was.
  fs::permissions(fs::path(work()) / name,
                  fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
}

std::vector<std::string> ScratchDir::List() const {
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(work())) {
    names.push_back(entry.path().filename().string());
  }
  // The iterator's order is unspecified; sorting lets tests compare whole lists.
  std::sort(names.begin(), names.end());
  return names;
}

void CopyExample(const ScratchDir& dir) {
  std::error_code error;
  // work() already exists, so the example's contents land directly in it. A file already there
  // under the same name is an error, not overwritten: call this before writing a test's own files.
  fs::copy(NativePath(KORVEL_EXAMPLE_DIR), dir.work(), fs::copy_options::recursive, error);
  if (error) throw std::runtime_error("cannot copy the example: " + error.message());
}

RunResult RunKorvel(const ScratchDir& dir, const std::vector<std::string>& args,
                    const std::string& input, const Environment& environment) {
  return Run(dir, KORVEL_BINARY, args, input, environment);
}

// Read joins the name to work/ as it stands, so ".." reaches bin/. With no command logged the
// result is "".
std::string CommandLog(const ScratchDir& dir) { return dir.Read("../bin/commands.log"); }

std::string Lines(std::initializer_list<std::string> lines) {
  std::string out;
  for (const std::string& line : lines) out += line + "\r\n";
  return out;
}

std::string Banner() {
  // The closing rule has no line end, so what follows the banner must begin with CR LF.
  const std::string rule(80, '\xC4');
  return rule + "\r\n" +
         Lines({"         KORVEL.EXE Ver 2.2a  Copyright (c) Plenivox Dev., June 1996",
                "                         Plenivox Dev.",
                "     This program checks the size of all mailboxes and reports if over the",
                "               limit that is specified in the POSTKEEP.INI file."}) +
         rule;
}

}  // namespace korvel::e2e
