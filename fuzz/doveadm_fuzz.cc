// SPDX-License-Identifier: MIT
// The doveadm store over any answer doveadm could give:
// - `user -f FIELD` for a batch: a batch cut into values gives each user
//   exactly the line it printed, the text written again from the values
//   being the text read (a value holding a blank line can never shift the
//   next user's);
// - a line of doveadm's standard error: one taken as a user's names a
//   login that is one of the store's, and begins "doveadm(LOGIN)";
// - an HTTP API body of any bytes: taken as an answer only when it is one
//   entry of the shape asked for under the question's tag, every object
//   handed over being one of its payload's;
// - the store over a userdb with twins, a mailbox that cannot be read,
//   either transport's silence: every user listed with exactly its own
//   folders' figures (a twin's once), an unreadable one left out, never
//   listed; a doveadm that fails makes no listing.
#include <fuzzer/FuzzedDataProvider.h>

#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>

#include "doveadm/api_answer.h"
#include "doveadm/command_answer.h"
#include "doveadm/doveadm_store.h"
#include "doveadm/fake_doveadm.h"
#include "fuzz_support.h"

using namespace korvel::tools;
using namespace korvel::tools::doveadm;
using korvel::fuzz::Require;

namespace {

void FieldBatch(const std::string& text, std::size_t count) {
  std::vector<FieldValue> values;
  if (!ReadFieldBatch(text, count, values)) return;
  Require(values.size() == count, "a batch gives one value a user", text);
  std::string again;
  bool whole = true;
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) again += "\n";
    if (values[i].kind == FieldValue::kRefused) whole = false;
    if (values[i].kind == FieldValue::kValue) {
      Require(!values[i].value.empty() && values[i].value.find('\n') == std::string::npos,
              "a value is one line", text);
      again += values[i].value + "\n";
    }
  }
  if (whole) Require(again == text, "a batch's values are what each user printed", text);
}

void ErrorLines(const std::string& line, const std::set<std::string>& logins) {
  auto known = [&](std::string_view login) { return logins.count(std::string(login)) > 0; };
  ErrorLine read = ReadErrorLine(line, known);
  if (read.kind != ErrorLine::kUser) return;
  Require(known(read.login), "an error is a user's only where the login is the store's", line);
  Require(line.rfind("doveadm(" + read.login + ")", 0) == 0, "a user's error names it first", line);
}

void ApiBody(const std::string& body, Shape shape) {
  std::size_t leaves = 0;
  Expected expected{"t", shape, [&](const Leaf&) { ++leaves; },
                    [&](std::string_view) { ++leaves; }};
  int status = 0;
  if (!ReadApiAnswer(body, expected, status).empty()) return;
  using Json = nlohmann::json;
  Json answer = Json::parse(body, nullptr, false);
  Require(answer.is_array() && answer.size() == 1, "an answer is one entry", body);
  const Json& entry = answer[0];
  Require(entry.is_array() && entry.size() == 3 && entry[2] == "t", "under its own tag", body);
  if (status != 0) {
    Require(entry[0] == "error", "an error status comes of an error entry", body);
    return;
  }
  Require(entry[0] == "doveadmResponse", "an answer is a response", body);
  const Json& payload = entry[1];
  std::size_t expected_leaves = 0;
  if (shape == Shape::kRows) {
    Require(payload.is_array(), "rows are an array", body);
    expected_leaves = payload.size();
  } else if (shape == Shape::kKeyed) {
    Require(payload.is_object(), "users' fields are an object", body);
    expected_leaves = payload.size();
  } else {
    Require(payload.is_object() && payload.contains("userList") && payload["userList"].is_array(),
            "a user list is a list", body);
    expected_leaves = payload["userList"].size();
  }
  Require(leaves == expected_leaves, "every object handed over is the payload's", body);
}

void Listing(FuzzedDataProvider& data) {
  auto* doveadm = new FakeDoveadm;
  const std::size_t users = data.ConsumeIntegralInRange<std::size_t>(1, 8);
  std::vector<std::string> logins;
  for (std::size_t i = 0; i < users; ++i) logins.push_back("u" + std::to_string(i));
  // The userdb's iteration: any login, any number of times.
  for (std::size_t n = data.ConsumeIntegralInRange<std::size_t>(1, 16); n > 0; --n) {
    doveadm->users.push_back(logins[data.ConsumeIntegralInRange<std::size_t>(0, users - 1)]);
  }
  std::map<std::string, long long> bytes;
  for (const std::string& login : logins) {
    if (data.ConsumeBool()) doveadm->unreadable.insert(login);
    for (std::size_t f = data.ConsumeIntegralInRange<std::size_t>(0, 3); f > 0; --f) {
      FakeFolder folder{"F" + std::to_string(f), {}};
      for (std::size_t m = data.ConsumeIntegralInRange<std::size_t>(0, 3); m > 0; --m) {
        long long size = data.ConsumeIntegralInRange<long long>(0, 1 << 20);
        folder.messages.push_back({static_cast<long long>(m), size, 0});
        bytes[login] += size;
      }
      doveadm->mailboxes[login].push_back(folder);
    }
  }
  doveadm->names_failures = data.ConsumeBool();
  doveadm->fails = data.ConsumeIntegralInRange<int>(0, 9) == 0;
  const bool fails = doveadm->fails;
  const std::set<std::string> unreadable = doveadm->unreadable;
  StoreSettings settings;
  settings.domain = "example.org";
  std::unique_ptr<korvel::tools::Store> store =
      DoveadmStoreOver(settings, std::unique_ptr<Doveadm>(doveadm));
  Complaints say("CHKSTAT", Channel::kStandardOutput);
  const Request sizes{};
  bool ready = store->Ready(sizes, say);
  Require(!(fails && ready), "a doveadm that fails makes no listing");
  if (!ready) return;
  std::set<std::string> listed;
  store->EachUser(say, [&](const User& user) {
    Require(listed.insert(user.login).second, "each user is listed once", user.login);
    Figures figures;
    bool counted = store->Count(user, sizes, figures, say);
    Require(counted == !unreadable.count(user.login), "an unreadable mailbox is left out",
            user.login);
    if (counted) {
      Require(figures.bytes == bytes[user.login], "each user has its own figures, once",
              user.login);
    }
  });
}

}  // namespace

// What the store says goes nowhere: the fuzzer's own words are on
// standard error.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  return std::freopen("/dev/null", "w", stdout) == nullptr;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  FuzzedDataProvider data(bytes, size);
  FieldBatch(data.ConsumeRandomLengthString(512), data.ConsumeIntegralInRange<std::size_t>(0, 6));
  std::set<std::string> logins;
  for (int i = data.ConsumeIntegralInRange<int>(0, 4); i > 0; --i) {
    logins.insert(data.ConsumeRandomLengthString(16));
  }
  ErrorLines(data.ConsumeRandomLengthString(256), logins);
  const Shape shapes[] = {Shape::kRows, Shape::kKeyed, Shape::kList};
  ApiBody(data.ConsumeRandomLengthString(1024), shapes[data.ConsumeIntegralInRange<int>(0, 2)]);
  Listing(data);
  return 0;
}
