// SPDX-License-Identifier: MIT
#ifndef KORVEL_TOOLS_COMMON_USERS_H_
#define KORVEL_TOOLS_COMMON_USERS_H_

// The users of a post office as korvel meets them: each mailbox is listed
// under one name, in the listings' 20-column name field, and korvel later
// names the mailbox by that name alone (in a message's "To: " line, in
// its reports). The rules here make every listed name one that a listing
// can carry whole and that no other mailbox shares, and find the user a
// "To: " name stands for; every store that has users of its own follows
// them.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

namespace korvel::tools {

struct User {
  std::string login;             // as the store gives it, "name" or "name@domain"
  std::string name;              // the login without its domain
  std::string full_name;         // in UTF-8; "" for none
  long long uid = -1, gid = -1;  // who the user's mail belongs to, where the store says; -1: not
  std::string home;              // the user's home, where the store gives one
  std::string listed;            // the name the listings give it, in code page 437
};

// Why `login` cannot be a listed name, as a complaint's words ("the login
// X holds a control character; left out"), or "" when it can: a login is
// the name a mailbox is listed under where it has no usable full name, so
// none may end, split or shift a listing's row. `name` is the login
// without its domain.
std::string LoginProblem(std::string_view login, std::string_view name);

// Gives each user the name it is listed under: its full name, in code page
// 437, when it has one that korvel can carry back whole and tell apart
// from every other, that is one of at most 50 characters, all of the code
// page and none a control character, that holds neither "Subtotal" nor
// "Mailbox Name" (the words that end a listing's rows and begin them),
// whose first 20 characters (the listing's column, trimmed) no other
// user's full name or login shares, without regard to case; else its
// login in code page 437. Users whose logins so listed share the first 20
// characters are removed (korvel could tell neither by its row), each
// described in `problems`.
void AssignListedNames(std::vector<User>& users, std::vector<std::string>* problems = nullptr);

// AssignListedNames for a directory read twice rather than held: the
// first reading Adds each user in turn (its name and full name); Decide
// then settles how each is listed, holding about 50 bytes a user while it
// does and 1 after; the second reading gives each user, in the same
// order, to Listed. Between the two, a store that reads logins given twice
// as one user's leaves the later ones out by Drop: such logins can only
// be among SharedLogins.
class ListedNames {
 public:
  void Add(const User& user);
  // The users (by their place in the order of Add, ascending) whose
  // logins share the listing's 20 columns with another's.
  std::vector<std::size_t> SharedLogins();
  void Drop(std::size_t user);
  // How many users are left out by their logins' sharing the columns.
  std::size_t Decide();
  // Sets `user.listed` for the user that came `index`-th to Add; false
  // when it is left out (dropped, or by Decide).
  bool Listed(std::size_t index, User& user) const;
  std::size_t size() const { return states_.size(); }

 private:
  // One column key of a user's, its full name's or its login's (or both,
  // where they are one).
  // 25 bytes, kept unaligned: a deque of them holds 50 bytes a user.
  struct Key {
    char bytes[20];
    std::uint8_t size_of;         // the key's length (at most 20), and kFull | kLogin above it
    unsigned char user_bytes[4];  // the user's place in the order of Add
    std::size_t size() const { return size_of & 31u; }
    std::uint8_t of() const { return static_cast<std::uint8_t>(size_of >> 5); }
    std::uint32_t user() const {
      std::uint32_t user = 0;
      std::memcpy(&user, user_bytes, sizeof user);
      return user;
    }
  };
  static_assert(sizeof(Key) == 25, "a key is held unaligned, 25 bytes");
  enum : std::uint8_t { kFull = 1, kLogin = 2 };
  enum State : std::uint8_t { kByLogin, kByFullName, kDropped, kLeftOut };
  void Sort();
  std::deque<Key> keys_;
  bool sorted_ = false;
  std::vector<std::uint8_t> states_;  // a State for each user
};

// The words of the problem of a user that AssignListedNames leaves out.
std::string SharedColumnsProblem(const User& user);

// The listing's name column of a name: its first 20 characters, trimmed,
// in capitals; korvel tells names apart by no more.
std::string ColumnKey(std::string_view name);

// A login as the listings give it: in code page 437; false, and the
// login's bytes, where the code page lacks a character of it.
bool LoginAsListed(std::string_view login, std::string& bytes);

enum class Found { kOne, kNone, kSeveral };

// The user a message's "To: " name stands for (code page 437, blanks
// around it ignored): the one listed under it, else the one whose login or
// login without domain it is, else the one whose full name it is, each
// without regard to case; "Administrator" is the postmaster's login.
// `index` is the user's place in `users` when kOne.
Found FindRecipient(const std::vector<User>& users, std::string_view name,
                    const std::string& postmaster, std::size_t& index);

}  // namespace korvel::tools

#endif  // KORVEL_TOOLS_COMMON_USERS_H_
