// SPDX-License-Identifier: MIT
// Dovecot's doveadm HTTP API through libcurl. An answer is parsed as it
// arrives (api_answer.h), so that 100,000 users' folders cost no more
// memory than a row; the key goes only where no one else reads it.
#include <curl/curl.h>

#include <algorithm>
#include <map>
#include <nlohmann/json.hpp>

#include "doveadm/api_answer.h"
#include "doveadm/doveadm.h"
#include "mailhost/mail_message.h"
#include "platform/dos_names.h"

namespace korvel::tools::doveadm {
namespace {

using Json = nlohmann::json;

// A firewall that drops packets must fail in seconds, not after the
// system's own two minutes a try.
constexpr long kConnectSeconds = 10;
// The answers read whole (several commands at once) are small: a save's
// or a probe's entry a few dozen bytes each.
constexpr std::size_t kLongestWholeAnswer = 4 << 20;
// What the parser may be behind the network before the transfer waits.
constexpr std::size_t kBuffered = 1 << 20;
// Saves and probes a request.
constexpr std::size_t kBatch = 100;

std::string Dump(const Json& request) {
  // A byte that is no UTF-8 cannot be sent as JSON; settings refuse such
  // bytes, and a message's are UTF-8 by then.
  return request.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// One POST to the API, its answer's body given byte by byte as it comes.
class Transfer : public ByteSource {
 public:
  Transfer(const ApiSettings& settings, const std::string& authorization, std::string request,
           std::size_t longest)
      : settings_(settings), request_(std::move(request)), longest_(longest) {
    easy_ = curl_easy_init();
    multi_ = curl_multi_init();
    if (easy_ == nullptr || multi_ == nullptr) {
      problem_ = settings_.url + ": no HTTP client";
      done_ = true;
      return;
    }
    headers_ = curl_slist_append(nullptr, authorization.c_str());
    headers_ = curl_slist_append(headers_, "Content-Type: application/json");
    curl_easy_setopt(easy_, CURLOPT_URL, settings_.url.c_str());
    curl_easy_setopt(easy_, CURLOPT_HTTPHEADER, headers_);
    curl_easy_setopt(easy_, CURLOPT_POSTFIELDS, request_.data());
    curl_easy_setopt(easy_, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request_.size()));
    curl_easy_setopt(easy_, CURLOPT_WRITEFUNCTION, &Transfer::Take);
    curl_easy_setopt(easy_, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(easy_, CURLOPT_TIMEOUT, static_cast<long>(settings_.seconds));
    curl_easy_setopt(easy_, CURLOPT_CONNECTTIMEOUT,
                     std::min<long>(kConnectSeconds, settings_.seconds));
    curl_easy_setopt(easy_, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy_, CURLOPT_ERRORBUFFER, error_);
    curl_easy_setopt(easy_, CURLOPT_PROTOCOLS_STR, "http,https");
    // The environment's proxies (http_proxy, ALL_PROXY) would read the
    // key: only the one the settings name is used.
    curl_easy_setopt(easy_, CURLOPT_PROXY, settings_.proxy.c_str());
    if (settings_.proxy.empty()) curl_easy_setopt(easy_, CURLOPT_NOPROXY, "*");
    if (!settings_.ca.empty()) curl_easy_setopt(easy_, CURLOPT_CAINFO, settings_.ca.c_str());
    curl_multi_add_handle(multi_, easy_);
  }

  ~Transfer() override {
    if (multi_ != nullptr && easy_ != nullptr) curl_multi_remove_handle(multi_, easy_);
    if (easy_ != nullptr) curl_easy_cleanup(easy_);
    if (multi_ != nullptr) curl_multi_cleanup(multi_);
    curl_slist_free_all(headers_);
  }

  bool Next(char& c) override {
    while (at_ == buffer_.size()) {
      if (done_) return false;
      buffer_.clear();
      at_ = 0;
      Pump();
    }
    c = buffer_[at_++];
    ++count_;
    return true;
  }
  std::size_t count() const override { return count_; }

  // The body whole, at most `longest_` bytes of it.
  bool ReadAll(std::string& body) {
    char c;
    while (Next(c)) body += c;
    return problem_.empty();
  }

  // "" when the request was answered whole with HTTP 200, else what went
  // wrong. `rest`: what is left of the body is read first (the answer was
  // taken whole); else a transfer not yet ended is let go as it is.
  std::string Problem(bool rest) {
    char c;
    while (rest && Next(c)) {
    }
    return problem_;
  }
  bool timed_out() const { return timed_out_; }

 private:
  static std::size_t Take(char* data, std::size_t size, std::size_t count, void* self) {
    return static_cast<Transfer*>(self)->Took(data, size * count);
  }

  std::size_t Took(const char* data, std::size_t size) {
    long status = 0;
    curl_easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &status);
    if (status != 200) return 0;  // no body of a refusal is read
    if (buffer_.size() - at_ >= kBuffered) {
      paused_ = true;
      return CURL_WRITEFUNC_PAUSE;
    }
    if (longest_ > 0 && count_ + buffer_.size() - at_ + size > longest_) {
      too_long_ = true;
      return 0;
    }
    buffer_.append(data, size);
    return size;
  }

  void Pump() {
    if (paused_) {
      paused_ = false;
      curl_easy_pause(easy_, CURLPAUSE_CONT);
    }
    int running = 0;
    if (curl_multi_perform(multi_, &running) != CURLM_OK) {
      Finish(CURLE_FAILED_INIT);
      return;
    }
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(multi_, &left)) {
      if (message->msg == CURLMSG_DONE) {
        Finish(message->data.result);
        return;
      }
    }
    if (running == 0) {
      Finish(CURLE_OK);
      return;
    }
    if (at_ == buffer_.size()) curl_multi_poll(multi_, nullptr, 0, 1000, nullptr);
  }

  void Finish(CURLcode code) {
    done_ = true;
    timed_out_ = code == CURLE_OPERATION_TIMEDOUT;
    long status = 0;
    curl_easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &status);
    const std::string& url = settings_.url;
    if (status == 401 || status == 403) {
      problem_ = url + ": the API key was refused (HTTP " + std::to_string(status) + ")";
    } else if (status != 0 && status != 200) {
      problem_ = url + ": HTTP " + std::to_string(status);
    } else if (too_long_) {
      problem_ = url + ": an answer of more than " + std::to_string(longest_ >> 20) + " MiB";
    } else if (code == CURLE_OPERATION_TIMEDOUT && Unconnected()) {
      problem_ = url + ": no connection within " +
                 std::to_string(std::min<long>(kConnectSeconds, settings_.seconds)) +
                 " s (a firewall that drops its packets? under korvel.service, IPAddressAllow= "
                 "must name the API's address)";
    } else if (code != CURLE_OK) {
      problem_ = url + ": " + (error_[0] != '\0' ? error_ : curl_easy_strerror(code));
    } else if (status == 0) {
      problem_ = url + ": no answer";
    }
  }

  bool Unconnected() {
    curl_off_t connected = 0;
    curl_easy_getinfo(easy_, CURLINFO_CONNECT_TIME_T, &connected);
    return connected == 0;
  }

  const ApiSettings& settings_;
  std::string request_;
  std::size_t longest_;
  CURL* easy_ = nullptr;
  CURLM* multi_ = nullptr;
  curl_slist* headers_ = nullptr;
  char error_[CURL_ERROR_SIZE] = "";
  std::string buffer_, problem_;
  std::size_t at_ = 0, count_ = 0;
  bool done_ = false, paused_ = false, too_long_ = false, timed_out_ = false;
};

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

bool HoldsControl(std::string_view text) {
  for (unsigned char c : text) {
    if (c < 32 || c == 127) return true;
  }
  return false;
}

class Api : public Doveadm {
 public:
  explicit Api(ApiSettings settings) : settings_(std::move(settings)) {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    // The API key goes base64-encoded in its own scheme; never shown.
    authorization_ = "Authorization: X-Dovecot-API " + mailhost::Base64(settings_.key);
  }

  bool Users(const std::function<void(std::string_view)>& login, std::string& problem) override {
    Expected expected{"u", Shape::kList, [](const Leaf&) {}, login};
    return Ask(Json::array({Json::array({"user", {{"userMask", {"*"}}}, "u"})}), expected, problem);
  }

  bool UserField(std::size_t count, const std::function<std::string(std::size_t)>& login,
                 const std::string& field,
                 const std::function<void(std::size_t, const FieldValue&)>& value,
                 std::string& problem) override {
    constexpr std::size_t kUsers = 500;
    for (std::size_t start = 0; start < count; start += kUsers) {
      std::vector<std::size_t> batch;
      for (std::size_t i = start; i < std::min(count, start + kUsers); ++i) batch.push_back(i);
      int status = 0;
      if (!Fields(batch, login, field, value, status, problem)) return false;
      if (status == 0) continue;
      // A user gone since the listing (67) fails its whole batch: each
      // alone, then, the gone without a value.
      for (std::size_t i : batch) {
        if (!Fields({i}, login, field, value, status, problem)) return false;
        if (status != 0) value(i, FieldValue());
      }
    }
    return true;
  }

  bool Status(const std::string& login, const std::vector<std::string>& mailboxes,
              const std::function<void(const MailboxRow&)>& row, const Failures&,
              std::string& problem) override {
    Json parameters = Who(login);
    parameters["field"] = {"messages", "vsize"};
    parameters["mailboxMask"] = mailboxes;
    bool sound = true;
    Expected expected{
        "s", Shape::kRows, [&](const Leaf& leaf) {
          if (!Fields(leaf, {"mailbox", "messages", "vsize"}, login, sound)) return;
          row({login.empty() ? leaf.Field("username") : std::string_view(login),
               leaf.Field("mailbox"), Number(leaf.Field("messages")), Number(leaf.Field("vsize"))});
        }};
    return Ask(Json::array({Json::array({"mailboxStatus", parameters, "s"})}), expected, problem) &&
           Sound(sound, problem);
  }

  bool Old(const std::string& login, const std::vector<std::string>& mailboxes, long long days,
           bool saved, const std::function<void(const MessageRow&)>& row, const Failures&,
           std::string& problem) override {
    if (mailboxes.empty()) return true;
    const std::string date = DateField(saved);
    Json parameters = Who(login);
    parameters["field"] = {"mailbox", "uid", "size.virtual", date};
    parameters["query"] = OldQuery(mailboxes, days, saved);
    bool sound = true;
    Expected expected{"o", Shape::kRows, [&](const Leaf& leaf) {
                        if (!Fields(leaf, {"mailbox", "uid", "size.virtual", date}, login, sound)) {
                          return;
                        }
                        row({login.empty() ? leaf.Field("username") : std::string_view(login),
                             leaf.Field("mailbox"), Number(leaf.Field("uid")),
                             Number(leaf.Field("size.virtual")), Number(leaf.Field(date))});
                      }};
    return Ask(Json::array({Json::array({"fetch", parameters, "o"})}), expected, problem) &&
           Sound(sound, problem);
  }

  // The API says nothing of a user it could not answer for.
  bool NamesFailedUsers() const override { return false; }

  // Each user's INBOX status, a hundred users a request: an error is one
  // whose mailbox cannot be read.
  bool Probe(const std::vector<std::string>& logins, const Failures& failures,
             std::string& problem) override {
    for (std::size_t start = 0; start < logins.size(); start += kBatch) {
      std::size_t end = std::min(logins.size(), start + kBatch);
      Json request = Json::array();
      std::vector<std::string> tags;
      for (std::size_t i = start; i < end; ++i) {
        tags.push_back(std::to_string(i - start));
        request.push_back(
            Json::array({"mailboxStatus",
                         {{"user", logins[i]}, {"field", {"messages"}}, {"mailboxMask", {"INBOX"}}},
                         tags.back()}));
      }
      std::string body;
      std::vector<Entry> entries;
      if (!Whole(request, body, problem)) return false;
      if (!ReadEntries(body, tags, entries)) {
        problem = settings_.url + ": an answer that is no JSON";
        return false;
      }
      for (std::size_t i = start; i < end; ++i) {
        const Entry& entry = entries[i - start];
        // A user gone since the listing (67) has nothing to count.
        if (entry.kind == "doveadmResponse" || (entry.kind == "error" && entry.exit_status == 67)) {
          continue;
        }
        std::string why = entry.kind == "error" ? ErrorText(entry.exit_status)
                                                : "the doveadm API gave no answer for it";
        failures.failed(logins[i], why);
      }
    }
    return true;
  }

  // A hundred saves a request, each tagged with its place; a save is done
  // only when its own entry came back as a response.
  void Save(std::vector<Saving>& savings) override {
    for (std::size_t start = 0; start < savings.size(); start += kBatch) {
      std::size_t end = std::min(savings.size(), start + kBatch);
      Json request = Json::array();
      std::vector<std::string> tags;
      for (std::size_t i = start; i < end; ++i) {
        tags.push_back(std::to_string(i - start));
        request.push_back(Json::array(
            {"save",
             {{"user", savings[i].login}, {"mailbox", "INBOX"}, {"file", savings[i].message}},
             tags.back()}));
      }
      std::string body, problem;
      std::vector<Entry> entries;
      bool answered = Whole(request, body, problem);
      if (answered && !ReadEntries(body, tags, entries)) {
        answered = false;
        problem = settings_.url + ": an answer that is no JSON";
      }
      for (std::size_t i = start; i < end; ++i) {
        Saving& saving = savings[i];
        const Entry* entry = answered ? &entries[i - start] : nullptr;
        if (entry != nullptr && entry->kind == "doveadmResponse") {
          saving.status = 0;
        } else if (entry != nullptr && entry->kind == "error") {
          saving.status = entry->exit_status;
          saving.problem = "the doveadm API answered with an error";
        } else {
          saving.status = -1;
          saving.problem = entry == nullptr ? problem : "the doveadm API gave no answer for it";
        }
      }
    }
  }

 private:
  // The field of each of `users`, under its login: matched by it, never
  // by place. `status`, doveadm's no such user (67), is not a failure.
  bool Fields(const std::vector<std::size_t>& users,
              const std::function<std::string(std::size_t)>& login, const std::string& field,
              const std::function<void(std::size_t, const FieldValue&)>& value, int& status,
              std::string& problem) {
    Json mask = Json::array();
    std::map<std::string, std::size_t> place;
    for (std::size_t i : users) {
      mask.push_back(login(i));
      place.emplace(login(i), i);
    }
    std::map<std::size_t, FieldValue> given;
    Expected expected{"f", Shape::kKeyed, [&](const Leaf& leaf) {
                        auto found = place.find(leaf.key);
                        if (found == place.end() || given.count(found->second)) return;
                        FieldValue& read = given[found->second];
                        if (!leaf.Has(field)) return;
                        std::string_view text = leaf.Field(field);
                        read = HoldsControl(text)
                                   ? FieldValue{FieldValue::kRefused, ""}
                                   : FieldValue{FieldValue::kValue, std::string(text)};
                      }};
    status = 0;
    if (!Ask(Json::array({Json::array({"user", {{"userMask", mask}}, "f"})}), expected, problem,
             &status)) {
      return false;
    }
    if (status != 0) return true;
    for (std::size_t i : users) {
      auto found = given.find(i);
      value(i, found == given.end() ? FieldValue() : found->second);
    }
    return true;
  }

  static Json Who(const std::string& login) {
    Json parameters = Json::object();
    if (login.empty()) {
      parameters["allUsers"] = true;
    } else {
      parameters["user"] = login;
    }
    return parameters;
  }

  // Whether a row holds every field asked for (and, of every user, its
  // user); a row without one makes the answer no answer.
  static bool Fields(const Leaf& leaf, std::initializer_list<std::string_view> names,
                     const std::string& login, bool& sound) {
    bool whole = login.empty() ? leaf.Has("username") : true;
    for (std::string_view name : names) whole = whole && leaf.Has(name);
    sound = sound && whole;
    return whole;
  }

  bool Sound(bool sound, std::string& problem) const {
    if (sound) return true;
    problem = settings_.url + ": an answer whose rows lack a field asked for";
    return false;
  }

  std::string ErrorText(int status) const {
    std::string text = "doveadm exited with status " + std::to_string(status);
    if (std::string_view words = ExitWords(status); !words.empty())
      text += ": " + std::string(words);
    return text;
  }

  // `no_user`: where doveadm's no such user (67) is an answer, set to it.
  bool Ask(const Json& request, const Expected& expected, std::string& problem,
           int* no_user = nullptr) {
    Transfer transfer(settings_, authorization_, Dump(request), 0);
    int error_status = 0;
    std::string wrong = ReadApiAnswer(transfer, expected, error_status);
    std::string failed = transfer.Problem(wrong.empty());
    timed_out_ = transfer.timed_out();
    if (!failed.empty()) {
      problem = failed;
      return false;
    }
    if (!wrong.empty()) {
      problem = settings_.url + ": " + wrong;
      return false;
    }
    if (error_status == 67 && no_user != nullptr) {
      *no_user = error_status;
      return true;
    }
    if (error_status != 0) {
      problem = settings_.url + ": " + ErrorText(error_status);
      return false;
    }
    return true;
  }

  bool Whole(const Json& request, std::string& body, std::string& problem) {
    Transfer transfer(settings_, authorization_, Dump(request), kLongestWholeAnswer);
    bool read = transfer.ReadAll(body);
    timed_out_ = transfer.timed_out();
    if (!read) problem = transfer.Problem(false);
    return read;
  }

  ApiSettings settings_;
  std::string authorization_;
};

bool Loopback(std::string host) {
  host = DosUpper(host);
  if (host == "LOCALHOST" || host == "[::1]" || host == "::1") return true;
  // 127.0.0.0/8, four decimal parts.
  if (host.rfind("127.", 0) != 0) return false;
  int parts = 0;
  std::size_t digits = 0;
  for (char c : host) {
    if (c == '.') {
      if (digits == 0 || digits > 3) return false;
      ++parts, digits = 0;
    } else if (c >= '0' && c <= '9') {
      ++digits;
    } else {
      return false;
    }
  }
  return parts == 3 && digits > 0 && digits <= 3;
}

}  // namespace

std::string ApiUrlProblem(std::string_view url) {
  CURLU* parsed = curl_url();
  if (parsed == nullptr) return "no URL parser";
  std::string text(url), why;
  char* scheme = nullptr;
  char* host = nullptr;
  if (curl_url_set(parsed, CURLUPART_URL, text.c_str(), 0) != CURLUE_OK ||
      curl_url_get(parsed, CURLUPART_SCHEME, &scheme, 0) != CURLUE_OK ||
      curl_url_get(parsed, CURLUPART_HOST, &host, 0) != CURLUE_OK) {
    why = "not a URL";
  } else if (std::string_view(scheme) == "https") {
  } else if (std::string_view(scheme) != "http") {
    why = "neither https:// nor http://";
  } else if (!Loopback(host)) {
    why =
        "the API key would cross the network in clear: use https://, or http:// to a loopback "
        "address";
  }
  curl_free(scheme);
  curl_free(host);
  curl_url_cleanup(parsed);
  return why;
}

std::unique_ptr<Doveadm> DoveadmApi(ApiSettings settings) {
  return std::make_unique<Api>(std::move(settings));
}

}  // namespace korvel::tools::doveadm
