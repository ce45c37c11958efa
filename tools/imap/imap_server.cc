// SPDX-License-Identifier: MIT
// The questions of server.h over IMAP, led by the server's capabilities:
// LIST-STATUS (RFC 5819) or a STATUS a folder; STATUS=SIZE (RFC 8438) or
// the messages' RFC822.SIZE summed; SPECIAL-USE (RFC 6154) or the names of
// the settings; WITHIN's OLDER (RFC 5032) or BEFORE a date; ESEARCH's
// COUNT (RFC 4731) or the numbers of SEARCH counted. A fallback asks
// something else, never takes a failure for nothing.
#include <ctime>
#include <mutex>

#include "imap/imap_session.h"
#include "imap/server.h"
#include "platform/dos_names.h"
#include "system/folder_names.h"

namespace korvel::tools::imap {
namespace {

// The text of a folder's name as a user reads it: modified UTF-7 decoded,
// else as it stands.
std::string Shown(const std::string& name) {
  std::string text;
  return system::FromModifiedUtf7(name, text) ? text : name;
}

// One user's logged-in session, which it owns. Searches and fetches work on the folder currently
// selected, so the methods that need one run Examine first, and the questions must be asked one
// after another on the same connection.
class ImapUserSession : public Session {
 public:
  explicit ImapUserSession(std::unique_ptr<ImapSession> session) : session_(std::move(session)) {}

  bool Folders(std::vector<Folder>& folders, std::string& problem) override {
    folders.clear();
    const bool list_status = session_->Has("LIST-STATUS");
    const bool sized = session_->Has("STATUS=SIZE");
    const std::string items = sized ? "(MESSAGES SIZE)" : "(MESSAGES)";
    std::vector<Folder> found;
    // With LIST-STATUS the one command brings LIST and STATUS responses mixed, and the callback
    // tells them apart by which reader takes them. A STATUS is matched by name to a folder already
    // found, so it counts only after that folder's LIST; figures that do not arrive this way stay
    // -1 and are asked for below.
    bool listed = session_->Run(
        list_status ? "LIST \"\" \"*\" RETURN (STATUS " + items + ")" : "LIST \"\" \"*\"",
        [&](const Response& response) {
          ListEntry entry;
          StatusEntry status;
          if (ReadList(response, entry)) {
            // These entries are names in the hierarchy that cannot be selected, so there are no
            // messages to ask about.
            if (entry.Has("\\NOSELECT") || entry.Has("\\NONEXISTENT")) return;
            Folder folder;
            folder.name = entry.name;
            // `name` stays as the server sent it, for use in later commands; only `shown` is
            // decoded. INBOX is the same mailbox in any case, and giving it one spelling lets the
            // sort below find it.
            folder.shown = SameDosName(entry.name, "INBOX") ? "INBOX" : Shown(entry.name);
            folder.sent = entry.Has("\\SENT");
            folder.trash = entry.Has("\\TRASH");
            folder.messages = folder.size = -1;
            found.push_back(std::move(folder));
          } else if (ReadStatus(response, status)) {
            for (Folder& folder : found) {
              if (folder.name == status.name) {
                folder.messages = status.messages;
                folder.size = status.size;
              }
            }
          }
        },
        problem);
    if (!listed) return false;
    for (Folder& folder : found) {
      // Done after the LIST has ended, because Figures may run commands of its own on this
      // session.
      if (!Figures(folder, sized, problem)) return false;
    }
    // INBOX first, the rest by the name a user reads.
    std::stable_sort(found.begin(), found.end(), [](const Folder& a, const Folder& b) {
      // Where just one of the two is INBOX, that one goes first; otherwise the shown names decide.
      // So INBOX comes before "Archive", though the letters alone would put it after.
      return (a.shown == "INBOX") != (b.shown == "INBOX") ? a.shown == "INBOX" : a.shown < b.shown;
    });
    // Handed over only when every folder has its figures; after a failure the caller's list is
    // left empty.
    folders = std::move(found);
    return true;
  }

  bool Old(const Folder& folder, Age age, long long days, bool details, OldMessages& old,
           std::string& problem) override {
    old = OldMessages();
    std::string criteria;
    // The criteria come first, so a clock the server does not offer is reported before any folder
    // is opened. Examine must succeed before the search, which has no folder argument of its own.
    if (!Criteria(age, days, criteria, problem) || !Examine(folder, problem)) return false;
    // When only the count is wanted, the server can do the counting and need not send every
    // number.
    if (!details && session_->Has("ESEARCH")) {
      return session_->Run(
          "SEARCH RETURN (COUNT) " + criteria,
          [&](const Response& response) { ReadSearchCount(response, old.count); }, problem);
    }
    // These are sequence numbers in the folder just examined, and the FETCH below names the
    // messages by them.
    std::vector<long long> numbers;
    bool searched = session_->Run(
        "SEARCH " + criteria, [&](const Response& response) { ReadSearch(response, numbers); },
        problem);
    if (!searched) return false;
    old.count = static_cast<long long>(numbers.size());
    if (!details || numbers.empty()) return true;
    // Their sizes and dates, a hundred messages a FETCH.
    for (std::size_t start = 0; start < numbers.size(); start += 100) {
      std::string set;
      for (std::size_t i = start; i < numbers.size() && i < start + 100; ++i) {
        // Joins the numbers as a sequence set, "2,3,5". With 250 matches the outer loop sends
        // three commands, for 100, 100 and 50 messages, which bounds the length of each command
        // line.
        set += (set.empty() ? "" : ",") + std::to_string(numbers[i]);
      }
      // Only kSaved dates the messages by SAVEDATE; for the other ages `oldest` is taken from
      // INTERNALDATE.
      const bool saved = age == Age::kSaved;
      bool fetched = session_->Run(
          "FETCH " + set + (saved ? " (RFC822.SIZE SAVEDATE)" : " (RFC822.SIZE INTERNALDATE)"),
          [&](const Response& response) {
            FetchEntry entry;
            // A server may send other responses while a command runs; what is no FETCH is passed
            // over.
            if (!ReadFetch(response, entry)) return;
            if (entry.size > 0) old.bytes += entry.size;
            const long long when = saved ? entry.saved : entry.internal;
            // Zero in `oldest` means no date yet, so the first date is taken as it is and later
            // ones only if earlier. A date not given is -1 and is skipped, or it would win as the
            // earliest.
            if (when > 0 && (old.oldest == 0 || when < old.oldest)) old.oldest = when;
          },
          problem);
      if (!fetched) return false;
    }
    return true;
  }

  bool Append(const std::string& mail, std::string& problem) override {
    std::string message;
    for (std::size_t i = 0; i < mail.size(); ++i) {
      // IMAP messages have CR LF line ends. A CR is added only before an LF that lacks one, so
      // "a\nb\r\n" becomes "a\r\nb\r\n"; the test for 0 keeps the look back inside the string.
      if (mail[i] == '\n' && (i == 0 || mail[i - 1] != '\r')) message += '\r';
      message += mail[i];
    }
    return session_->Append("INBOX", message, problem);
  }

 private:
  // A folder's figures where the LIST gave none: its STATUS, and without
  // STATUS=SIZE its messages' sizes summed.
  bool Figures(Folder& folder, bool sized, std::string& problem) {
    // A name the server gave goes back only as a quoted string it can be:
    // no line end of a server's (or a user's folder's) makes a command.
    if (folder.messages < 0 && !Quotable(folder.name)) {
      problem = "a folder whose name cannot be sent: " + folder.shown;
      return false;
    }
    if (folder.messages < 0) {
      StatusEntry status;
      bool asked = session_->Run(
          "STATUS " + Quoted(folder.name) + (sized ? " (MESSAGES SIZE)" : " (MESSAGES)"),
          [&](const Response& response) {
            StatusEntry entry;
            if (ReadStatus(response, entry)) status = entry;
          },
          problem);
      if (!asked) return false;
      // An answer without the number is a failure, not an empty folder: -1 must not pass for 0.
      if (status.messages < 0) {
        problem = "STATUS of " + folder.shown + " gave no MESSAGES";
        return false;
      }
      folder.messages = status.messages;
      folder.size = status.size;
    }
    if (folder.size >= 0) return true;
    // The size is -1 up to here and has to be 0 before sizes are added, or the sum would come out
    // one too small.
    folder.size = 0;
    // An empty folder has no message 1 for the FETCH below to name, and its size is already right.
    if (folder.messages == 0) return true;
    if (!Examine(folder, problem)) return false;
    return session_->Run(
        "FETCH 1:* (RFC822.SIZE)",
        [&](const Response& response) {
          FetchEntry entry;
          if (ReadFetch(response, entry) && entry.size > 0) folder.size += entry.size;
        },
        problem);
  }

  // Selects the folder for the commands that follow. EXAMINE opens it read-only, so looking at a
  // user's mail changes none of its flags.
  bool Examine(const Folder& folder, std::string& problem) {
    if (!Quotable(folder.name)) {
      problem = "a folder whose name cannot be sent: " + folder.shown;
      return false;
    }
    return session_->Run(
        "EXAMINE " + Quoted(folder.name), [](const Response&) {}, problem);
  }

  // The search of what is older than `days` on the clock `age` names.
  bool Criteria(Age age, long long days, std::string& criteria, std::string& problem) const {
    // The day `days` back from now, for the searches that take a date and not a span of seconds.
    const long long before = static_cast<long long>(std::time(nullptr)) - days * 86400;
    switch (age) {
      case Age::kDate:
        // OLDER counts in seconds, 2592000 for 30 days, and so cuts at the moment. BEFORE compares
        // dates alone: at noon on 31 January the cutoff is 1 January, and a message from that
        // morning is not matched though it is more than 30 days old.
        criteria = session_->Has("WITHIN") ? "OLDER " + std::to_string(days * 86400)
                                           : "BEFORE " + SearchDate(before);
        return true;
      case Age::kSaved:
        // No other clock is put in its place, since that would select different messages; the
        // question fails and says which setting to change.
        if (!session_->Has("SAVEDATE")) {
          problem = "the server keeps no save dates (SAVEDATE, RFC 8514); set age = date";
          return false;
        }
        criteria = "SAVEDBEFORE " + SearchDate(before);
        return true;
      case Age::kSent:
        criteria = "SENTBEFORE " + SearchDate(before);
        return true;
    }
    return false;
  }

  std::unique_ptr<ImapSession> session_;
};

// Keeps one administrator's session for the questions about all users, and opens a separate one
// for each call of As, owned by what As returns. The two listing methods first learn the
// delimiter, as the prefix that users' mailboxes are found under is built from it.
class ImapServer : public Server {
 public:
  ImapServer(const StoreSettings& settings, std::string password)
      : settings_(settings), password_(std::move(password)) {}

  bool Reachable(const std::string& login, std::string& problem) override {
    // An empty login asks about the administrator, whose session is then kept. For a user the
    // session is opened only to see that it can be, and is dropped at once.
    return login.empty() ? Admin(problem) != nullptr : As(login, problem) != nullptr;
  }

  bool ListUsers(const std::function<void(std::string_view login)>& login,
                 std::string& problem) override {
    ImapSession* admin = Admin(problem);
    std::string delimiter;
    if (admin == nullptr || !Delimiter(*admin, delimiter, problem)) return false;
    const std::string prefix = "user" + delimiter;
    // "%" matches within one level of the hierarchy, so "user/%" gives "user/alice" but not
    // "user/alice/Sent", and a user is not reported again for each folder.
    return admin->Run(
        "LIST \"\" " + Quoted(prefix + "%"),
        [&](const Response& response) {
          ListEntry entry;
          if (!ReadList(response, entry) || entry.name.rfind(prefix, 0) != 0) return;
          login(LoginOf(entry.name.substr(prefix.size()), delimiter));
        },
        problem);
  }

  bool AllFolders(
      const std::function<void(std::string_view login, long long messages, long long size)>& folder,
      bool& offered, std::string& problem) override {
    offered = false;
    ImapSession* admin = Admin(problem);
    std::string delimiter;
    if (admin == nullptr || !Delimiter(*admin, delimiter, problem)) return false;
    // True with `offered` false means the question was not put, so a caller must look at both. An
    // empty delimiter has to stop here too: the callback cuts the name at its first delimiter, and
    // an empty one is found at position 0, leaving no login.
    if (!admin->Has("LIST-STATUS") || !admin->Has("STATUS=SIZE") || delimiter.empty()) return true;
    offered = true;
    const std::string prefix = "user" + delimiter;
    return admin->Run(
        "LIST \"\" " + Quoted(prefix + "*") + " RETURN (STATUS (MESSAGES SIZE))",
        [&](const Response& response) {
          StatusEntry status;
          if (!ReadStatus(response, status) || status.name.rfind(prefix, 0) != 0) return;
          std::string rest = status.name.substr(prefix.size());
          // "user/alice/Sent" has become "alice/Sent" and is cut to "alice"; without a delimiter
          // in the rest it stays whole. The callback runs once a folder, so the same login comes
          // repeatedly and the caller does the summing.
          rest = rest.substr(0, rest.find(delimiter));
          if (status.messages >= 0 && status.size >= 0) {
            // The cut comes before LoginOf on purpose: "a^b.Sent" is cut to "a^b" and then becomes
            // "a.b". Turned round, the login's own dot would be taken for the delimiter.
            folder(LoginOf(rest, delimiter), status.messages, status.size);
          }
        },
        problem);
  }

  std::unique_ptr<Session> As(const std::string& login, std::string& problem) override {
    // Starts from the administrator's name and password; the cases below change only whom the
    // login is for. With kMaster, a separator of "*" and the administrator "admin", the login
    // "alice" is sent as "alice*admin".
    Login how = LoginAs("");
    switch (settings_.as_user) {
      case AsUser::kAuthzid:
        how.authzid = login;
        break;
      case AsUser::kMaster:
        how.user = login + settings_.master_separator + settings_.admin;
        break;
      case AsUser::kNone:
        break;
    }
    auto session = std::make_unique<ImapSession>();
    if (!session->Open(how, problem)) return nullptr;
    return std::make_unique<ImapUserSession>(std::move(session));
  }

 private:
  Login LoginAs(const std::string& authzid) const {
    Login login;
    login.url = settings_.server;
    login.user = settings_.admin;
    login.password = password_;
    login.authzid = authzid;
    login.ca = settings_.ca;
    login.require_tls =
        settings_.server.rfind("imaps://", 0) != 0 && !LoopbackServer(settings_.server);
    login.seconds = settings_.timeout;
    return login;
  }

  // The administrator's session, opened once and kept.
  ImapSession* Admin(std::string& problem) {
    std::lock_guard<std::mutex> hold(admin_lock_);
    // A session that is no longer open is replaced on the next call. The pointer stays owned by
    // `admin_`, so callers must not delete it or keep it past their question.
    if (admin_ && admin_->open()) return admin_.get();
    admin_ = std::make_unique<ImapSession>();
    if (admin_->Open(LoginAs(""), problem)) return admin_.get();
    // A session that failed to open is not kept, so the next call tries afresh.
    admin_.reset();
    return nullptr;
  }

  // The hierarchy's delimiter, as LIST "" "" tells it.
  static bool Delimiter(ImapSession& admin, std::string& delimiter, std::string& problem) {
    // The delimiter stays as the caller set it if no LIST response comes, and becomes "" where the
    // server answers NIL.
    return admin.Run(
        "LIST \"\" \"\"",
        [&](const Response& response) {
          ListEntry entry;
          if (ReadList(response, entry)) delimiter = entry.delimiter;
        },
        problem);
  }

  // A login as a hierarchy's name holds it: with "." as the delimiter
  // Cyrus writes a login's dots as "^".
  static std::string LoginOf(std::string name, const std::string& delimiter) {
    if (delimiter == ".") {
      for (char& c : name) {
        if (c == '^') c = '.';
      }
    }
    return name;
  }

  const StoreSettings& settings_;
  std::string password_;
  std::mutex admin_lock_;
  std::unique_ptr<ImapSession> admin_;
};

}  // namespace

// The server keeps a reference to `settings`, which must outlive it, and a copy of the password.
// Nothing is connected here; a session is opened by the first question that needs one.
std::unique_ptr<Server> ServerOver(const StoreSettings& settings, const std::string& password) {
  return std::make_unique<ImapServer>(settings, password);
}

}  // namespace korvel::tools::imap
