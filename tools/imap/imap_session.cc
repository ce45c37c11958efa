// SPDX-License-Identifier: MIT
#include "imap/imap_session.h"

#include <curl/curl.h>

#include <mutex>

#include "platform/dos_names.h"
#include "system/connection.h"

namespace korvel::tools::imap {
namespace {

CURL* Handle(void* curl) { return static_cast<CURL*>(curl); }

// libcurl's global state, made once before any thread asks.
void Initialised() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// What a refused or failed connection is, in words for a complaint.
std::string Failure(CURLcode code, const char* detail, const std::string& server,
                    const std::string& user) {
  std::string why = detail != nullptr && *detail != '\0' ? detail : curl_easy_strerror(code);
  switch (code) {
    case CURLE_LOGIN_DENIED:
      return server + " refused the login of " + user + " (" + why + ")";
    case CURLE_USE_SSL_FAILED:
      return server + " offers no STARTTLS, which imap:// needs off the loopback (" + why + ")";
    case CURLE_OPERATION_TIMEDOUT:
      return server + ": no answer in time (" + why + ")";
    default:
      return server + ": " + why;
  }
}

}  // namespace

ImapSession::~ImapSession() {
  if (curl_ != nullptr) {
    std::string ignored;
    Run(
        "LOGOUT", [](const Response&) {}, ignored);
  }
  Close();
}

void ImapSession::Close() {
  if (curl_ != nullptr) curl_easy_cleanup(Handle(curl_));
  curl_ = nullptr;
}

bool ImapSession::Open(const Login& login, std::string& problem) {
  Initialised();
  Close();
  server_ = login.url;
  seconds_ = login.seconds;
  CURL* curl = curl_easy_init();
  if (curl == nullptr) {
    problem = "libcurl cannot start a session";
    return false;
  }
  curl_ = curl;
  char detail[CURL_ERROR_SIZE] = "";
  const std::string url = login.url.back() == '/' ? login.url : login.url + "/";
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_CONNECT_ONLY, 1L);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, detail);
  // No proxy from the environment: the password goes to the server alone.
  curl_easy_setopt(curl, CURLOPT_PROXY, "");
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 10L);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, static_cast<long>(login.seconds));
  curl_easy_setopt(curl, CURLOPT_USE_SSL,
                   static_cast<long>(login.require_tls ? CURLUSESSL_ALL : CURLUSESSL_TRY));
  if (!login.ca.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, login.ca.c_str());
  curl_easy_setopt(curl, CURLOPT_USERNAME, login.user.c_str());
  curl_easy_setopt(curl, CURLOPT_PASSWORD, login.password.c_str());
  if (!login.authzid.empty()) {
    curl_easy_setopt(curl, CURLOPT_SASL_AUTHZID, login.authzid.c_str());
    curl_easy_setopt(curl, CURLOPT_LOGIN_OPTIONS, "AUTH=PLAIN");
  }
  CURLcode done = curl_easy_perform(curl);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, nullptr);  // `detail` ends here
  if (done != CURLE_OK) {
    problem = Failure(done, detail, login.url,
                      login.authzid.empty() ? login.user : login.authzid + " by " + login.user);
    Close();
    return false;
  }
  curl_socket_t socket = CURL_SOCKET_BAD;
  if (curl_easy_getinfo(curl, CURLINFO_ACTIVESOCKET, &socket) != CURLE_OK ||
      socket == CURL_SOCKET_BAD) {
    problem = login.url + ": no connection to use after the login";
    Close();
    return false;
  }
  socket_ = static_cast<long long>(socket);
  // The capabilities as they are after the login (Dovecot announces more
  // then than before).
  capabilities_.clear();
  return Run(
      "CAPABILITY",
      [&](const Response& response) {
        for (std::string& word : Capabilities(response)) capabilities_.insert(word);
      },
      problem);
}

bool ImapSession::Has(std::string_view capability) const {
  for (const std::string& word : capabilities_) {
    if (SameDosName(word, capability)) return true;
  }
  return false;
}

bool ImapSession::Send(std::string_view bytes, std::string& problem) {
  while (!bytes.empty()) {
    std::size_t sent = 0;
    CURLcode code = curl_easy_send(Handle(curl_), bytes.data(), bytes.size(), &sent);
    if (code == CURLE_OK) {
      bytes.remove_prefix(sent);
    } else if (code != CURLE_AGAIN ||
               !system::WaitForSocket(static_cast<int>(socket_), true, 1000LL * seconds_)) {
      problem = server_ + ": " +
                (code == CURLE_AGAIN ? "no room to send after " + std::to_string(seconds_) + " s"
                                     : std::string(curl_easy_strerror(code)));
      Close();
      return false;
    }
  }
  return true;
}

bool ImapSession::Next(Response& response, std::string& problem) {
  for (;;) {
    std::size_t end = 0, literal = 0;
    if (!ResponseEnd(pending_, end, literal)) {
      problem = server_ + " announced a literal larger than any answer taken";
      Close();
      return false;
    }
    if (end > 0) {
      const bool read = ReadResponse(std::string_view(pending_).substr(0, end), response);
      const std::string text = pending_.substr(0, std::min<std::size_t>(end, 200));
      pending_.erase(0, end);
      if (read) return true;
      problem = server_ + " answered what is no IMAP: " + text;
      Close();
      return false;
    }
    if (pending_.size() > kLongestResponse) {
      problem = server_ + " answered more than " + std::to_string(kLongestResponse >> 20) +
                " MiB in one response";
      Close();
      return false;
    }
    char buffer[65536];
    std::size_t got = 0;
    CURLcode code = curl_easy_recv(Handle(curl_), buffer, sizeof buffer, &got);
    if (code == CURLE_OK && got > 0) {
      pending_.append(buffer, got);
    } else if (code == CURLE_AGAIN) {
      if (!system::WaitForSocket(static_cast<int>(socket_), false, 1000LL * seconds_)) {
        problem = server_ + ": no answer after " + std::to_string(seconds_) + " s";
        Close();
        return false;
      }
    } else {
      problem = server_ + ": " +
                (code == CURLE_OK ? "the server closed the connection"
                                  : std::string(curl_easy_strerror(code)));
      Close();
      return false;
    }
  }
}

bool ImapSession::Await(const std::string& tag, const std::string& what,
                        const std::function<void(const Response&)>& untagged,
                        std::string& problem) {
  Response response;
  while (Next(response, problem)) {
    if (response.tag == tag) {
      if (response.status == "OK") return true;
      problem = server_ + ": " + what + ": " + response.status + " " + response.text;
      return false;
    }
    if (response.tag != "*") continue;  // no other command is running
    if (response.status == "BYE") {
      problem = server_ + " ended the session: " + response.text;
      Close();
      return false;
    }
    untagged(response);
  }
  return false;
}

bool ImapSession::Run(const std::string& command,
                      const std::function<void(const Response&)>& untagged, std::string& problem) {
  if (curl_ == nullptr) {
    problem = server_ + ": the session has ended";
    return false;
  }
  const std::string tag = "K" + std::to_string(++tags_);
  if (!Send(tag + " " + command + "\r\n", problem)) return false;
  return Await(tag, command.substr(0, command.find(' ')), untagged, problem);
}

bool ImapSession::Append(const std::string& mailbox, const std::string& message,
                         std::string& problem) {
  if (curl_ == nullptr) {
    problem = server_ + ": the session has ended";
    return false;
  }
  const std::string tag = "K" + std::to_string(++tags_);
  const bool plus = Has("LITERAL+");
  if (!Send(tag + " APPEND " + Quoted(mailbox) + " {" + std::to_string(message.size()) +
                (plus ? "+" : "") + "}\r\n",
            problem)) {
    return false;
  }
  if (!plus) {
    // The server says it takes the literal, or why not.
    Response response;
    if (!Next(response, problem)) return false;
    if (response.tag == tag) {
      problem = server_ + ": APPEND: " + response.status + " " + response.text;
      return false;
    }
    if (response.tag != "+") {
      problem = server_ + ": APPEND: no continuation";
      Close();
      return false;
    }
  }
  if (!Send(message + "\r\n", problem)) return false;
  return Await(
      tag, "APPEND", [](const Response&) {}, problem);
}

}  // namespace korvel::tools::imap
