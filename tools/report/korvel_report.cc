// SPDX-License-Identifier: MIT
// korvel-report [--top=N] [--output=FILE] RECORD.json [OLDER.json ...]
// korvel-report [--top=N] [--output=FILE] DIRECTORY
// One page of a run's record, older records giving the mailbox sizes over
// the nights; given a directory of records (one a night, by a dated
// KORVEL_RECORD), its newest and the 30 before it.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "platform/system.h"
#include "report/report.h"

namespace {

constexpr char kUsage[] =
    "usage: korvel-report [--top=N] [--output=FILE] RECORD.json [OLDER.json ...]\n"
    "       korvel-report [--top=N] [--output=FILE] DIRECTORY\n"
    "Writes one HTML page of korvel's run record: the newest given first, older\n"
    "ones for the mailbox sizes over the nights; of a directory, its newest record\n"
    "and the 30 before it. The page goes to standard output, or to FILE, replaced\n"
    "whole. See korvel-report(1).\n";

// The nights of a directory shown beside the newest.
constexpr std::size_t kOlderNights = 30;

int Wrong(const std::string& why) {
  std::cerr << "korvel-report: " << why << "\n" << kUsage;
  return 1;
}

// The records of a directory, oldest first: its .json files, whose dated
// names (run-2027-01-04.json) sort as their nights do.
std::vector<std::string> RecordsIn(const std::string& directory) {
  std::vector<std::string> records;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(directory, error)) {
    if (entry.path().extension() == ".json" && entry.is_regular_file(error)) {
      records.push_back(entry.path().string());
    }
  }
  if (error) throw std::runtime_error(error.message());
  std::sort(records.begin(), records.end());
  return records;
}

// Writes `page` to `path` whole: beside it first, then in its place.
bool WriteWhole(const std::string& path, const std::string& page) {
  const std::string fresh = path + ".new";
  {
    std::ofstream file(fresh, std::ios::binary | std::ios::trunc);
    file.write(page.data(), static_cast<std::streamsize>(page.size()));
    file.flush();
    if (!file) return false;
  }
  std::error_code error;
  std::filesystem::rename(fresh, path, error);
  if (error) std::filesystem::remove(fresh, error);
  return !error;
}

struct Options {
  std::size_t top = 50;
  std::string output;
  std::vector<std::string> paths;
};

// The command line into `options`: -1 to go on, else the exit status of
// a program that has answered (--help, --version) or refused it.
int ReadOptions(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // An option's value in GNU's long form (--top=5) or as the next word.
    std::string value;
    auto option = [&](const std::string& name) {
      if (arg == name && i + 1 < argc) {
        value = argv[++i];
        return true;
      }
      if (arg.rfind(name + "=", 0) != 0) return false;
      value = arg.substr(name.size() + 1);
      return true;
    };
    if (arg == "--help" || arg == "-h") {
      std::cout << kUsage;
      return 0;
    }
    if (arg == "--version") {
      std::cout << "korvel-report (korvel) " << KORVEL_VERSION << "\n";
      return 0;
    }
    if (option("--top")) {
      char* end = nullptr;
      const long number = std::strtol(value.c_str(), &end, 10);
      if (value.empty() || *end != '\0' || number < 1 || number > 10000) {
        return Wrong("--top takes a number from 1 to 10000");
      }
      options.top = static_cast<std::size_t>(number);
    } else if (option("--output") || option("-o")) {
      if (value.empty()) return Wrong("--output takes a file");
      options.output = value;
    } else if (!arg.empty() && arg[0] == '-' && arg != "-") {
      return Wrong("unknown option " + arg);
    } else {
      options.paths.push_back(arg);
    }
  }
  if (options.paths.empty()) return Wrong("no record given");
  return -1;
}

// The page of the records `options` names, written where it says; each
// failure names the file it came from.
int WritePage(Options options) {
  using namespace korvel::report;
  std::vector<std::string>& paths = options.paths;
  auto read = [&](const std::string& path, const std::set<std::string>* wanted) {
    std::ifstream file(path, std::ios::binary);
    if (!file) throw std::runtime_error("cannot be opened");
    return ReadRecord(file, options.top, wanted);
  };
  std::string current = paths[0];
  try {
    std::error_code error;
    if (paths.size() == 1 && std::filesystem::is_directory(paths[0], error)) {
      std::vector<std::string> records = RecordsIn(paths[0]);
      if (records.empty()) throw std::runtime_error("holds no record");
      paths.assign(records.rbegin(), records.rbegin() + static_cast<std::ptrdiff_t>(std::min(
                                                            records.size(), kOlderNights + 1)));
    }
    current = paths[0];
    const Record newest = read(paths[0], nullptr);
    const std::set<std::string> users = HistoryUsers(newest);
    std::vector<Record> older;
    for (std::size_t i = 1; i < paths.size(); ++i) {
      current = paths[i];
      older.push_back(read(paths[i], &users));
    }
    const std::string page = RenderPage(newest, older);
    current = options.output.empty() ? "standard output" : options.output;
    if (!options.output.empty()) {
      if (!WriteWhole(options.output, page)) {
        throw std::runtime_error("the page could not be written");
      }
    } else {
      std::cout.write(page.data(), static_cast<std::streamsize>(page.size()));
      std::cout.flush();
      if (!std::cout) throw std::runtime_error("the page could not be written");
    }
  } catch (const std::exception& error) {
    std::cerr << "korvel-report: " << current << ": " << error.what() << "\n";
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  korvel::ReadyStandardStreams();  // the page's bytes as they are, on Windows too
  Options options;
  const int answered = ReadOptions(argc, argv, options);
  return answered >= 0 ? answered : WritePage(std::move(options));
}
