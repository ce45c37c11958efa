// SPDX-License-Identifier: MIT
// Dovecot's doveadm HTTP API, through libcurl, its answers read by
// nlohmann-json's SAX parser: no answer is held as a tree, only its text
// and one row at a time, so that 100,000 users' folders cost the answer's
// bytes and no more.
#include <curl/curl.h>

#include <nlohmann/json.hpp>

#include "doveadm/doveadm.h"
#include "mailhost/mail_message.h"

namespace korvel::tools::doveadm {
namespace {

using Json = nlohmann::json;

// One object of scalars in an answer, with the key it stands under ("" in
// an array), its values as text.
struct Leaf {
  std::string key;
  // Kept in the order of the answer, numbers and booleans already turned to text.
  std::vector<std::pair<std::string, std::string>> fields;
  // The first field of that name wins, and an absent one reads the same as an empty or null one.
  // The view points into this Leaf, so it must not outlive it.
  std::string_view Field(std::string_view name) const {
    for (const auto& [field, value] : fields) {
      if (field == name) return value;
    }
    return "";
  }
};

// Reads an answer, [["doveadmResponse", PAYLOAD, tag], ...] or
// [["error", {"type": ..., "exitCode": N}, tag]], handing each object of
// scalars in a payload to `leaf`, each string of an array in a payload to
// `text` (a user list), and the exit status of an error to `error`.
class Answer : public nlohmann::json_sax<Json> {
 public:
  // Both callbacks run during the parse, before it is known whether the text is sound to its end
  // or holds an error further on.
  Answer(std::function<void(const Leaf&)> leaf, std::function<void(std::string_view)> text)
      : leaf_(std::move(leaf)), text_(std::move(text)) {}

  int error_status() const { return error_status_; }
  bool errored() const { return errored_; }

  bool null() override { return Scalar(""); }
  bool boolean(bool value) override { return Scalar(value ? "true" : "false"); }
  bool number_integer(number_integer_t value) override { return Scalar(std::to_string(value)); }
  bool number_unsigned(number_unsigned_t value) override { return Scalar(std::to_string(value)); }
  // Six decimals are written, so 1500.0 becomes "1500.000000"; Number stops at the point and reads
  // 1500.
  bool number_float(number_float_t value, const string_t&) override {
    return Scalar(std::to_string(value));
  }
  bool string(string_t& value) override { return Scalar(value); }
  bool binary(binary_t&) override { return Scalar(""); }

  // Open comes first because it may clear `leaf_open_`. The key is copied now, before the object's
  // own keys replace it. An object inside another takes over `current_`, so only the innermost are
  // handed on: {"a": {"x": 1}, "b": {"x": 2}} gives two leaves, "a" and "b".
  bool start_object(std::size_t) override {
    Open('o');
    leaf_open_ = true;
    current_ = {key_, {}};
    return true;
  }
  bool key(string_t& value) override {
    key_ = value;
    return true;
  }
  // The tests must come before Close, which changes the depth and the index they look at. Clearing
  // `leaf_open_` afterwards keeps the enclosing object from being taken for a leaf as well.
  bool end_object() override {
    if (leaf_open_) {
      if (InEntry() && entry_index_ == 1 && entry_kind_ == "error") {
        errored_ = true;
        std::string_view code = current_.Field("exitCode");
        // An error without an exit code still counts as a failure, as status 1. With several
        // errors the last one's status stands.
        error_status_ = code.empty() ? 1 : std::atoi(std::string(code).c_str());
      } else if (InPayload()) {
        leaf_(current_);
      }
    }
    leaf_open_ = false;
    Close();
    return true;
  }
  // An array inside an object ends that object's time as a leaf, so a list's strings go to `text`
  // and not into the fields.
  bool start_array(std::size_t) override {
    Open('a');
    leaf_open_ = false;
    return true;
  }
  bool end_array() override {
    Close();
    return true;
  }
  // False makes sax_parse return false, which Ask turns into a problem, in place of an exception.
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return false;
  }

 private:
  // The outer array, an entry array, then the entry's payload.
  bool InEntry() const { return depth_.size() >= 2; }
  // At depth 3 or more something inside the entry is open, and index 1 says that it is the second
  // element, the payload.
  bool InPayload() const { return depth_.size() >= 3 && entry_index_ == 1; }

  void Open(char kind) {
    if (depth_.size() == 2) leaf_open_ = false;
    depth_.push_back(kind);
    // Depth 2 is reached from below only when a new entry starts, so the index and kind of the one
    // before are dropped here.
    if (depth_.size() == 2) entry_index_ = 0, entry_kind_.clear();
  }
  // Traced on ["doveadmResponse", [{...}], "s"]: the kind moves the index to 1, the object closes
  // to depth 3 and leaves it, the payload's array closes to depth 2 and makes it 2, and the tag
  // makes it 3.
  void Close() {
    depth_.pop_back();
    if (depth_.size() == 2) ++entry_index_;  // a payload ended
    key_.clear();
  }
  // Returns true even for values it ignores, since false would stop the parse. A bare scalar as
  // the whole answer meets an empty `depth_`; the tests before each back() keep it from being
  // called then.
  bool Scalar(const std::string& value) {
    if (depth_.size() == 2) {  // an entry's own: its kind, its tag
      if (entry_index_ == 0) entry_kind_ = value;
      ++entry_index_;
      return true;
    }
    if (leaf_open_ && !depth_.empty() && depth_.back() == 'o') {
      current_.fields.emplace_back(key_, value);
    } else if (InPayload() && depth_.back() == 'a') {
      text_(value);
    }
    return true;
  }

  std::function<void(const Leaf&)> leaf_;
  std::function<void(std::string_view)> text_;
  // One letter for each container still open, 'o' for an object and 'a' for an array; its size is
  // the depth.
  std::vector<char> depth_;
  std::string key_, entry_kind_;
  // The place within the current entry: 0 its kind, 1 its payload, 2 its tag.
  std::size_t entry_index_ = 0;
  // True while the innermost open object has held nothing but scalars.
  bool leaf_open_ = false;
  Leaf current_;
  bool errored_ = false;
  int error_status_ = 0;
};

// libcurl calls this once for each piece that arrives, so it appends. Returning any other count
// than it was given would make libcurl abort the transfer.
std::size_t Collect(char* data, std::size_t size, std::size_t count, void* body) {
  static_cast<std::string*>(body)->append(data, size * count);
  return size * count;
}

// Reads leading digits only: "" and "-5" give 0. The bound is tested before each step, so at most
// 16 significant digits are taken and the value cannot overflow.
long long Number(std::string_view text) {
  long long value = 0;
  for (char c : text) {
    if (c < '0' || c > '9' || value > 999999999999999LL) break;
    value = value * 10 + (c - '0');
  }
  return value;
}

// Each question becomes a JSON array of commands, [[name, parameters, tag]], sent by Post and read
// by Answer within Ask. The answer's whole text is held until it has been parsed.
class Api : public Doveadm {
 public:
  Api(std::string url, std::string key, int seconds) : url_(std::move(url)), seconds_(seconds) {
    // libcurl must be set up before Post takes its first handle.
    curl_global_init(CURL_GLOBAL_DEFAULT);
    // The API key goes base64-encoded in its own scheme; never logged.
    std::string encoded = mailhost::Base64(key);
    authorization_ = "Authorization: X-Dovecot-API " + encoded;
  }

  bool Users(const std::function<void(std::string_view)>& login, std::string& problem) override {
    return Ask(
        Json::array({Json::array({"user", {{"userMask", {"*"}}}, "u"})}), [](const Leaf&) {}, login,
        problem);
  }

  bool UserField(std::size_t count, const std::function<std::string(std::size_t)>& login,
                 const std::string& field,
                 const std::function<void(std::size_t, std::string_view)>& value,
                 std::string& problem) override {
    // Each batch is a request with its own time limit: 1200 users take three, for places 0 to 499,
    // 500 to 999 and 1000 to 1199.
    constexpr std::size_t kBatch = 500;
    for (std::size_t start = 0; start < count; start += kBatch) {
      std::size_t end = std::min(count, start + kBatch);
      Json mask = Json::array();
      for (std::size_t i = start; i < end; ++i) mask.push_back(login(i));
      // Every field of each user, under its login, in the mask's order.
      std::size_t next = start;
      bool sound = Ask(
          Json::array({Json::array({"user", {{"userMask", mask}}, "f"})}),
          [&](const Leaf& leaf) {
            // Values are matched to users by counting leaves, not by login, so the order of the
            // answer matters. Leaves beyond the batch are ignored, which keeps `value` within its
            // places.
            if (next < end) value(next++, leaf.Field(field));
          },
          [](std::string_view) {}, problem);
      if (!sound) return false;
    }
    return true;
  }

  bool Status(const std::string& login, const std::vector<std::string>& mailboxes,
              const std::function<void(const MailboxRow&)>& row, std::string& problem) override {
    Json parameters = Who(login);
    parameters["field"] = {"messages", "vsize"};
    parameters["mailboxMask"] = mailboxes;
    // The names looked up here must match the fields asked for. The row's views point into the
    // leaf or `login` and hold only during the call.
    return Ask(
        Json::array({Json::array({"mailboxStatus", parameters, "s"})}),
        [&](const Leaf& leaf) {
          row({login.empty() ? leaf.Field("username") : std::string_view(login),
               leaf.Field("mailbox"), Number(leaf.Field("messages")), Number(leaf.Field("vsize"))});
        },
        [](std::string_view) {}, problem);
  }

  bool Old(const std::string& login, const std::vector<std::string>& mailboxes, long long days,
           bool saved, const std::function<void(const MessageRow&)>& row,
           std::string& problem) override {
    // An empty list would leave the query without a folder term, so it is answered here with no
    // request.
    if (mailboxes.empty()) return true;
    const std::string date = DateField(saved);
    Json parameters = Who(login);
    parameters["field"] = {"mailbox", "size.virtual", date};
    parameters["query"] = OldQuery(mailboxes, days, saved);
    return Ask(
        Json::array({Json::array({"fetch", parameters, "o"})}),
        [&](const Leaf& leaf) {
          row({login.empty() ? leaf.Field("username") : std::string_view(login),
               leaf.Field("mailbox"), Number(leaf.Field("size.virtual")),
               Number(leaf.Field(date))});
        },
        [](std::string_view) {}, problem);
  }

  // One request for every save, each tagged with its place.
  void Save(std::vector<Saving>& savings) override {
    Json request = Json::array();
    for (std::size_t i = 0; i < savings.size(); ++i) {
      request.push_back(Json::array(
          {"save",
           {{"user", savings[i].login}, {"mailbox", "INBOX"}, {"file", savings[i].message}},
           std::to_string(i)}));
    }
    std::string body, problem;
    if (!Post(request.dump(), body, problem)) {
      // Without a usable HTTP answer no save's outcome is known, so each gets -1 and the same
      // problem.
      for (Saving& saving : savings) saving.status = -1, saving.problem = problem;
      return;
    }
    // Only errors are looked for below, so success is set first and then taken back for the saves
    // an error names.
    for (Saving& saving : savings) saving.status = 0;
    // An error entry names its save by its tag.
    Json answer = Json::parse(body, nullptr, false);
    // With exceptions turned off, text that is no JSON parses to a discarded value, which is no
    // array and so ends here too.
    if (!answer.is_array()) {
      for (Saving& saving : savings) saving.status = -1, saving.problem = "no answer it can read";
      return;
    }
    for (const Json& entry : answer) {
      if (!entry.is_array() || entry.size() < 3 || entry[0] != "error") continue;
      std::size_t at = entry[2].is_string()
                           ? std::strtoul(entry[2].get<std::string>().c_str(), nullptr, 10)
                           : savings.size();
      // A tag that is no string was given savings.size() above, so it is passed over here like a
      // number out of range.
      if (at >= savings.size()) continue;
      const Json& error = entry[1];
      savings[at].status =
          error.is_object() && error.contains("exitCode") && error["exitCode"].is_number()
              ? error["exitCode"].get<int>()
              : 1;
      savings[at].problem = "the doveadm API answered with an error";
    }
  }

 private:
  static Json Who(const std::string& login) {
    Json parameters = Json::object();
    if (login.empty()) {
      parameters["allUsers"] = true;
    } else {
      parameters["user"] = login;
    }
    return parameters;
  }

  // Appends the answer to `body`, so that must come in empty. True means HTTP 200 and nothing
  // about doveadm's own outcome, which stands in the body.
  bool Post(const std::string& request, std::string& body, std::string& problem) {
    CURL* curl = curl_easy_init();
    if (curl == nullptr) {
      problem = url_ + ": no HTTP client";
      return false;
    }
    curl_slist* headers = curl_slist_append(nullptr, authorization_.c_str());
    headers = curl_slist_append(headers, "Content-Type: application/json");
    char error[CURL_ERROR_SIZE] = "";
    curl_easy_setopt(curl, CURLOPT_URL, url_.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    // libcurl copies neither the request nor the header list, so both must live until the transfer
    // is over. The size is given so that libcurl need not look for a terminating zero.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.data());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.size()));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, static_cast<long>(seconds_));
    // Keeps libcurl from using signals for its timeouts, which could disturb other threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    CURLcode code = curl_easy_perform(curl);
    // Set after each transfer, so a success clears an earlier timeout.
    timed_out_ = code == CURLE_OPERATION_TIMEDOUT;
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    // The transfer's own failure is told first, since `status` may then be 0 or belong to an
    // answer cut short. The buffer has the fuller words, but libcurl may leave it empty.
    if (code != CURLE_OK) {
      problem = url_ + ": " + (error[0] != '\0' ? error : curl_easy_strerror(code));
      return false;
    }
    if (status == 401 || status == 403) {
      problem = url_ + ": the API key was refused (HTTP " + std::to_string(status) + ")";
      return false;
    }
    if (status != 200) {
      problem = url_ + ": HTTP " + std::to_string(status);
      return false;
    }
    return true;
  }

  bool Ask(const Json& request, const std::function<void(const Leaf&)>& leaf,
           const std::function<void(std::string_view)>& text, std::string& problem) {
    std::string body;
    if (!Post(request.dump(), body, problem)) return false;
    Answer answer(leaf, text);
    if (!Json::sax_parse(body, &answer)) {
      problem = url_ + ": an answer that is no JSON";
      return false;
    }
    // doveadm's errors come inside an answer with HTTP 200, so they show only after the parse,
    // when rows of other entries may already have been handed on.
    if (answer.errored()) {
      problem = url_ + ": doveadm exited with status " + std::to_string(answer.error_status());
      if (std::string_view words = ExitWords(answer.error_status()); !words.empty()) {
        problem += ": " + std::string(words);
      }
      return false;
    }
    return true;
  }

  std::string url_;
  std::string authorization_;
  int seconds_;
};

}  // namespace

std::unique_ptr<Doveadm> DoveadmApi(std::string url, std::string key, int seconds) {
  return std::make_unique<Api>(std::move(url), std::move(key), seconds);
}

}  // namespace korvel::tools::doveadm
