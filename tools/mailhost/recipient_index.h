// SPDX-License-Identifier: MIT
#ifndef KORVEL_TOOLS_MAILHOST_RECIPIENT_INDEX_H_
#define KORVEL_TOOLS_MAILHOST_RECIPIENT_INDEX_H_

// The recipients' index: what IMPORT looks a "To: " name up in instead of
// the whole user directory, so that a delivery costs the same at a
// thousand users and at a million. CHKSTAT or EXPORT, which read every
// user anyway, write it beside the store; it is stamped with the user
// directory's identity (device, inode, size, modification time) and the
// domain, and IMPORT uses it only while both hold, else it reads the
// directory as before.
//
// The file: a header line "korvel-recipients 1 STAMP"; each user's record
// "login:uid:gid:home:full name:listed name" on a line of its own, in the
// directory's order; then a table of 8-byte entries (a 32-bit hash of a
// name a user is found by, the 32-bit offset of that user's record),
// sorted, and a 16-byte trailer (the table's offset, its entries), all in
// this machine's byte order. A directory whose records pass 4 GB has no
// index. A user is found by its listed name, its login,
// its login without the domain and its full name (FindRecipient's
// passes), each in capitals; every hash found is checked against the
// record itself.

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "common/users.h"
#include "system/files.h"

namespace korvel::tools::mailhost {

class IndexBuilder {
 public:
  explicit IndexBuilder(std::string_view stamp);
  const std::string& Header() const { return header_; }
  // The record of the next user (listed), to be written after everything
  // given before.
  std::string Add(const User& user);
  // The table and the trailer, written last; false when the records
  // passed what the table can point at.
  bool Finish(std::string& bytes);

 private:
  struct Entry {
    std::uint32_t hash, offset;
  };
  std::string header_;
  std::uint64_t offset_;
  std::deque<Entry> entries_;  // grown without moving: no moment holds two copies
};

// FindRecipient's answer over the users the index of `bytes` holds, the
// user found given whole; false where the bytes are no whole index of
// `stamp` (of another directory or domain, or damaged): the caller then
// reads the directory.
bool FindInIndex(std::string_view bytes, std::string_view stamp, std::string_view name,
                 const std::string& postmaster, Found& found, User& user);

// The stamp of a user directory: its identity and the domain it is read
// for. Its identity is its device, inode and size, and the times it was
// modified and changed: the change time, which no one can set back, tells
// an edit of the same size whose modification time was put back.
struct FileStamp {
  unsigned long long device = 0, inode = 0;
  long long size = 0;
  long long modified = 0, modified_ns = 0, changed = 0, changed_ns = 0;
};
std::string IndexStamp(const FileStamp& file, std::string_view domain);

// The index file of a store, read and written as the store's secret is
// (system/files.h): its owner's alone, in a directory only its owner may change,
// since it says where a delivery made as root goes.
class IndexFile {
 public:
  IndexFile() = default;
  IndexFile(const IndexFile&) = delete;
  IndexFile& operator=(const IndexFile&) = delete;  // one begun and not put in place is removed

  // Whether the file at `path` is the index of `stamp`.
  static bool Current(const std::string& path, std::string_view stamp);
  // FindInIndex over the file at `path`, mapped rather than read: false
  // where there is no index of `stamp` there.
  static bool Find(const std::string& path, std::string_view stamp, std::string_view name,
                   const std::string& postmaster, Found& found, User& user);

  // A new index for `path`, written under a temporary name beside it;
  // each user added in turn; Commit puts it in place whole. False, with
  // the problem, when it cannot be written: nothing is then put in place.
  bool Begin(const std::string& path, std::string_view stamp, std::string& problem);
  void Add(const User& user);
  bool Commit(std::string& problem);

 private:
  std::string path_;
  system::NewFile file_;
  bool begun_ = false;
  std::optional<IndexBuilder> builder_;
};

}  // namespace korvel::tools::mailhost

#endif  // KORVEL_TOOLS_MAILHOST_RECIPIENT_INDEX_H_
