// SPDX-License-Identifier: MIT
#include "mailhost/recipient_index.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <random>

#include "common/text.h"
#include "mailhost/host_settings.h"
#include "platform/cp437.h"
#include "platform/dos_names.h"
#include "system/files.h"

namespace korvel::tools::mailhost {
namespace {

// Writes and searches an index that finds a mail recipient without parsing the whole user
// directory. The file is a header line with the stamp, one text record a user, a table of hash and
// offset pairs sorted by hash, and a 16-byte trailer with the table's offset and its count.
// IndexFile goes through Begin, Add for the users and Commit, with IndexBuilder counting offsets
// as records are made, which is why the table comes last. FindInIndex compares the stamp, then
// tries listed names, logins and full names in turn; its false means the index cannot answer, not
// that nobody matched.
constexpr std::string_view kMagic = "korvel-recipients 1 ";

// FNV-1a over the pass's letter and the name: a table hash, every match
// checked against its record.
std::uint32_t HashOf(char pass, std::string_view name) {
  std::uint32_t hash = 2166136261u;
  auto mix = [&](unsigned char c) { hash = (hash ^ c) * 16777619u; };
  // The letter goes in first, so one name has different hashes under 'L', 'N' and 'F'.
  mix(static_cast<unsigned char>(pass));
  for (unsigned char c : name) mix(c);
  return hash;
}

// The full name a user is found by in FindRecipient's last pass.
std::string FullNameKey(const User& user) {
  std::string bytes;
  Utf8ToCp437(user.full_name, bytes);
  return DosUpper(bytes);
}

bool ReadRecord(std::string_view line, User& user) {
  std::string_view fields[6];
  for (int i = 0; i < 6; ++i) {
    // The sixth field takes the rest of the line, so a colon in the listed name stays part of it.
    std::size_t colon = i == 5 ? std::string_view::npos : line.find(':');
    if (i < 5 && colon == std::string_view::npos) return false;
    fields[i] = line.substr(0, colon);
    line.remove_prefix(i == 5 ? line.size() : colon + 1);
  }
  user = User();
  user.login = fields[0];
  user.name = user.login.substr(0, user.login.find('@'));
  auto id = [](std::string_view text, long long& value) {
    // Add writes -1 for a user without an id; it is taken here, before IdNumber is asked.
    if (text == "-1") return value = -1, true;
    return IdNumber(text, value);
  };
  if (user.login.empty() || !id(fields[1], user.uid) || !id(fields[2], user.gid)) return false;
  user.home = fields[3];
  user.full_name = fields[4];
  user.listed = fields[5];
  return true;
}

}  // namespace

// The stamp is compared as text, never read back as numbers: 12 seconds and 5 nanoseconds stand as
// "12.5", without padding.
std::string IndexStamp(const FileStamp& file, std::string_view domain) {
  return std::to_string(file.device) + " " + std::to_string(file.inode) + " " +
         std::to_string(file.size) + " " + std::to_string(file.modified) + "." +
         std::to_string(file.modified_ns) + " " + std::to_string(file.changed) + "." +
         std::to_string(file.changed_ns) + " " + std::string(domain);
}

IndexBuilder::IndexBuilder(std::string_view stamp)
    : header_(std::string(kMagic) + std::string(stamp) + "\n"), offset_(header_.size()) {}

// The caller must write the returned records unchanged and in order after the header, since
// offset_ counts their bytes.
std::string IndexBuilder::Add(const User& user) {
  std::string record = user.login + ":" + std::to_string(user.uid) + ":" +
                       std::to_string(user.gid) + ":" + user.home + ":" + user.full_name + ":" +
                       user.listed + "\n";
  // An offset past 32 bits gets no entry, but offset_ still grows, so that Finish refuses the
  // index.
  if (offset_ <= std::numeric_limits<std::uint32_t>::max()) {
    const auto at = static_cast<std::uint32_t>(offset_);
    std::string login = DosUpper(user.login), name = DosUpper(user.name);
    entries_.push_back({HashOf('L', DosUpper(user.listed)), at});
    entries_.push_back({HashOf('N', login), at});
    if (name != login) entries_.push_back({HashOf('N', name), at});
    if (std::string full = FullNameKey(user); !full.empty()) {
      entries_.push_back({HashOf('F', full), at});
    }
  }
  offset_ += record.size();
  return record;
}

bool IndexBuilder::Finish(std::string& bytes) {
  bytes.clear();
  if (offset_ > std::numeric_limits<std::uint32_t>::max()) return false;
  // Equal hashes are ordered by offset, so two entries for one record lie side by side and a
  // search can skip the second.
  std::sort(entries_.begin(), entries_.end(), [](const Entry& a, const Entry& b) {
    return a.hash != b.hash ? a.hash < b.hash : a.offset < b.offset;
  });
  bytes.reserve(entries_.size() * sizeof(Entry) + 16);
  for (const Entry& entry : entries_) {
    // Numbers are stored in the machine's own byte order, as FindInIndex copies them back.
    bytes.append(reinterpret_cast<const char*>(&entry.hash), 4);
    bytes.append(reinterpret_cast<const char*>(&entry.offset), 4);
  }
  std::uint64_t trailer[2] = {offset_, entries_.size()};
  bytes.append(reinterpret_cast<const char*>(trailer), sizeof trailer);
  std::deque<Entry>().swap(entries_);
  return true;
}

bool FindInIndex(std::string_view bytes, std::string_view stamp, std::string_view name,
                 const std::string& postmaster, Found& found, User& user) {
  const std::string header = std::string(kMagic) + std::string(stamp) + "\n";
  // The 16 bytes more than the header keep the trailer's read inside the file and clear of the
  // header.
  if (bytes.size() < header.size() + 16 || bytes.substr(0, header.size()) != header) return false;
  std::uint64_t trailer[2];
  std::memcpy(trailer, bytes.data() + bytes.size() - 16, 16);
  const std::uint64_t table = trailer[0], count = trailer[1];
  // The table's offset is checked before it is subtracted, which could otherwise wrap. In 1000
  // bytes, a table at 904 leaves 80 bytes, so the count must be 10.
  if (table < header.size() || table > bytes.size() - 16 ||
      (bytes.size() - 16 - table) / 8 != count || (bytes.size() - 16 - table) % 8 != 0) {
    return false;
  }
  auto entry = [&](std::uint64_t i, std::uint32_t& hash, std::uint32_t& offset) {
    // Records end at any offset, so the table may be unaligned and is read by memcpy.
    std::memcpy(&hash, bytes.data() + table + 8 * i, 4);
    std::memcpy(&offset, bytes.data() + table + 8 * i + 4, 4);
  };
  std::string_view trimmed = Trim(name);
  const std::string wanted =
      DosUpper(SameDosName(trimmed, "Administrator") ? postmaster : std::string(trimmed));
  bool sound = true;
  // One of FindRecipient's passes: the users whose `key` is the name.
  auto pass = [&](char letter, auto&& matches) {
    const std::uint32_t hash = HashOf(letter, wanted);
    std::uint64_t low = 0, high = count;
    // With hashes 3, 5, 5, 9 and 5 sought, high goes to 2, then 1, then low to 1: the first 5.
    while (low < high) {  // the first entry of the hash
      std::uint64_t middle = low + (high - low) / 2;
      std::uint32_t h, o;
      entry(middle, h, o);
      if (h < hash) {
        low = middle + 1;
      } else {
        high = middle;
      }
    }
    int matched = 0;
    std::uint32_t last = 0;
    for (std::uint64_t i = low; i < count; ++i) {
      std::uint32_t h, offset;
      entry(i, h, offset);
      if (h != hash) break;
      if (matched > 0 && offset == last) continue;  // one user, found twice
      std::size_t end = offset < table ? bytes.find('\n', offset) : std::string_view::npos;
      User candidate;
      // A record must lie wholly between the header and the table; one that does not makes the
      // whole answer unsound.
      if (offset < header.size() || end == std::string_view::npos || end >= table ||
          !ReadRecord(bytes.substr(offset, end - offset), candidate)) {
        sound = false;
        return Found::kNone;
      }
      // Different names can share a hash, so the record itself decides.
      if (!matches(candidate)) continue;
      // The first match stays in `user` even when more follow, so it is the answer only with kOne.
      if (++matched == 1) user = std::move(candidate);
      last = offset;
    }
    return matched == 0 ? Found::kNone : matched == 1 ? Found::kOne : Found::kSeveral;
  };
  found = pass('L', [&](const User& u) { return DosUpper(u.listed) == wanted; });
  // A pass that finds several ends the search too; later passes run only after kNone.
  if (sound && found == Found::kNone) {
    found = pass('N', [&](const User& u) {
      return DosUpper(u.login) == wanted || DosUpper(u.name) == wanted;
    });
  }
  if (sound && found == Found::kNone) {
    found = pass('F', [&](const User& u) {
      std::string key = FullNameKey(u);
      return !key.empty() && key == wanted;
    });
  }
  return sound;
}

bool IndexFile::Current(const std::string& path, std::string_view stamp) {
  const std::string header = std::string(kMagic) + std::string(stamp) + "\n";
  std::string head;
  // Only the header is compared; a match says nothing about the records or the table.
  return system::ReadStart(path, system::FileRule::kSecret, header.size(), head) && head == header;
}

bool IndexFile::Find(const std::string& path, std::string_view stamp, std::string_view name,
                     const std::string& postmaster, Found& found, User& user) {
  system::MappedFile file;
  std::string problem;
  return file.Open(path, system::FileRule::kSecret, problem) &&
         FindInIndex(file.bytes(), stamp, name, postmaster, found, user);
}

bool IndexFile::Begin(const std::string& path, std::string_view stamp, std::string& problem) {
  path_ = path;
  if (!file_.Begin(path, problem)) return false;
  builder_.emplace(stamp);
  begun_ = true;
  file_.Write(builder_->Header());
  return true;
}

void IndexFile::Add(const User& user) {
  // After a Begin that failed this does nothing, so a caller can go on adding users.
  if (begun_) file_.Write(builder_->Add(user));
}

bool IndexFile::Commit(std::string& problem) {
  // `problem` is left as it was, which keeps a reason Begin gave.
  if (!begun_) return false;
  std::string table;
  if (!builder_->Finish(table)) {
    problem = path_ + ": the user directory is too large for an index";
    return false;
  }
  file_.Write(table);
  return file_.Commit(problem);
}

}  // namespace korvel::tools::mailhost
