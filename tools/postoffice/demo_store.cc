// SPDX-License-Identifier: MIT
#include "postoffice/demo_store.h"

#include <cstdlib>
#include <limits>
#include <memory>
#include <string_view>

#include "common/text.h"
#include "platform/dos_names.h"
#include "platform/system.h"

namespace korvel::tools::postoffice {
namespace {

struct Mailbox {
  long long not_shared = 0;
  long long shared = 0;
  std::vector<int> message_log_ages;
  std::vector<int> trash_ages;
};

// A number of the store, held to the range of `T`: a size past it is
// taken as the largest, never wrapped.
template <class T>
T Number(const std::string& text) {
  long long value = std::strtoll(text.c_str(), nullptr, 10);
  if (value > std::numeric_limits<T>::max()) return std::numeric_limits<T>::max();
  if (value < std::numeric_limits<T>::min()) return std::numeric_limits<T>::min();
  return static_cast<T>(value);
}

std::vector<int> Ages(std::string_view text) {
  std::vector<int> ages;
  for (const std::string& age : Split(text, ',')) {
    if (!age.empty()) ages.push_back(Number<int>(age));
  }
  return ages;
}

// The store line by line, each with its CR taken off, until `line`
// returns false. It is opened as korvel opens its files: an ordinary file
// only, and never waiting on one that is not.
template <class Line>
bool ReadStore(const std::string& path, Line&& line) {
  std::unique_ptr<FileSystem> files = MakeSystemFileSystem();
  FileHandle handle;
  std::string full_name;
  if (files->Open(path, OpenMode::kRead, handle, full_name) != ErrorCode::kNone) return false;
  std::string text;
  char buffer[65536];
  std::size_t got = 0;
  bool more = true;
  while (more && files->Read(handle, buffer, sizeof buffer, got) == ErrorCode::kNone && got > 0) {
    text.append(buffer, got);
    std::size_t start = 0;
    for (std::size_t end; more && (end = text.find('\n', start)) != std::string::npos;
         start = end + 1) {
      std::string_view row(text.data() + start, end - start);
      while (!row.empty() && row.back() == '\r') row.remove_suffix(1);
      more = line(row);
    }
    text.erase(0, start);
  }
  if (more && !text.empty()) {
    std::string_view row(text);
    while (!row.empty() && row.back() == '\r') row.remove_suffix(1);
    line(row);
  }
  files->Close(handle);
  return true;
}

// Appends `bytes` to the file of `path` (created when missing) in one
// write at its end, as the system places it: two writers never write over
// each other. Never through a link, nor to anything but an ordinary file.
bool AppendWhole(const std::string& path, const std::string& bytes) {
  std::unique_ptr<FileSystem> files = MakeSystemFileSystem();
  FileHandle handle;
  std::string full_name;
  if (files->Open(path, OpenMode::kAppend, handle, full_name) != ErrorCode::kNone) return false;
  ErrorCode code = files->Write(handle, bytes);
  if (files->Close(handle) != ErrorCode::kNone) return false;
  return code == ErrorCode::kNone;
}

class DemoStore : public Store {
 public:
  const std::string& PostOffice() const override { return name_; }
  // The users are held: Count knows a mailbox by its user's place.
  bool EachUser(Complaints&, const std::function<void(const User&)>& each) override {
    for (const User& user : users_) each(user);
    return true;
  }

  bool Count(const User& user, const Request& request, Figures& figures, Complaints&) override {
    const Mailbox& mailbox = mailboxes_[static_cast<std::size_t>(&user - users_.data())];
    if (request.kind == CheckKind::kSize) {
      figures = {
          static_cast<long long>(mailbox.message_log_ages.size() + mailbox.trash_ages.size()),
          mailbox.not_shared, mailbox.shared, 0};
      return true;
    }
    const std::vector<int>& ages =
        request.kind == CheckKind::kTrash ? mailbox.trash_ages : mailbox.message_log_ages;
    long long all = static_cast<long long>(ages.size()), aged = 0;
    for (int age : ages) aged += age > request.days;
    figures = {all, all * 1500, 0, aged};
    return true;
  }

  std::string AddressOf(const User&) const override { return name_; }

  Found Recipient(std::string_view name, User& user, Complaints&) override {
    user.login = user.name = user.listed = name;
    return Found::kOne;
  }

  // Every copy is appended to the mail bag in one write, so that a
  // delivery never rewrites another and a killed IMPORT leaves no message
  // half delivered.
  std::vector<bool> Deliver(const Message& message, const std::vector<User>& users,
                            Complaints& say) override {
    std::string text;
    for (const MessageFile::Piece& piece : message.text) text += piece.text;
    std::string bag;
    for (const User& user : users) {
      bag += "==== To: " + user.login + "\r\nFrom: " + message.file.from +
             "\r\nSubject:" + message.file.subject + "\r\n" + text;
      if (!message.file.attachment.empty()) {
        bag += "[attached: " + message.file.attachment + "]\r\n";
      }
    }
    if (!AppendWhole(data_path_ + "/MAILBAG.TXT", bag)) {
      say.Problem("cannot deliver to " + data_path_);
      return std::vector<bool>(users.size(), false);
    }
    return std::vector<bool>(users.size(), true);
  }

  // Reads POSTOFF.DAT once, in time linear in its size; without
  // `with_mailboxes` (IMPORT) only as far as its PONAME and PASSWORD
  // lines, which stand before the USER lines, so that a delivery costs the
  // same in a post office of any size.
  static std::unique_ptr<Store> Open(const Call& call, Complaints& say) {
    auto store = std::make_unique<DemoStore>();
    store->data_path_ = call.path;
    for (char& c : store->data_path_) {
      if (c == '\\') c = '/';
    }
    bool with_mailboxes = call.program != Program::kImport;
    std::string password;
    bool named = false, guarded = false;
    bool found = ReadStore(store->data_path_ + "/POSTOFF.DAT", [&](std::string_view line) {
      if (line.empty() || line[0] == ';') return true;
      std::size_t equals = line.find('=');
      if (equals == std::string_view::npos) return true;
      std::string_view key = line.substr(0, equals), value = line.substr(equals + 1);
      if (SameDosName(key, "PONAME")) named = true, store->name_ = value;
      if (SameDosName(key, "PASSWORD")) guarded = true, password = value;
      if (SameDosName(key, "USER")) {
        if (!with_mailboxes) return !(named && guarded);
        std::vector<std::string> fields = Split(value, '|');
        fields.resize(5);
        store->users_.push_back({fields[0], fields[0], "", -1, -1, "", fields[0]});
        store->mailboxes_.push_back({Number<long long>(fields[1]), Number<long long>(fields[2]),
                                     Ages(fields[3]), Ages(fields[4])});
      }
      return true;
    });
    if (!found) {
      say.Problem("no post office at " + call.path);
      return nullptr;
    }
    if (!SameDosName(store->name_, call.post_office) || !SameDosName(password, call.password)) {
      say.Problem("invalid post office name or password");
      return nullptr;
    }
    return store;
  }

 private:
  std::string name_;
  std::string data_path_;  // as a POSIX path
  std::vector<User> users_;
  std::vector<Mailbox> mailboxes_;  // users_[i]'s mailbox is mailboxes_[i]
};

}  // namespace

const StoreKind kDemoStore = {Channel::kStandardOutput, true, &DemoStore::Open, "korvel(1)"};

}  // namespace korvel::tools::postoffice
