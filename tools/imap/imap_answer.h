// SPDX-License-Identifier: MIT
#ifndef KORVEL_TOOLS_IMAP_IMAP_ANSWER_H_
#define KORVEL_TOOLS_IMAP_IMAP_ANSWER_H_

// What an IMAP server answers (RFC 3501, 9), read from the text of one
// response, its literals in place ("{5}\r\nhello"); nothing here sends or
// receives. A response is its tag ("*" for an untagged one), and either a
// status (OK, NO, BAD, BYE, PREAUTH) with its text, or data: a list of
// items, each an atom, a string (quoted or a literal), NIL or a
// parenthesised list. Every reader below is false for what does not hold
// its form: a server's answer is never taken for more than it says.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvel::tools::imap {

struct Item {
  enum Kind { kAtom, kString, kNil, kList } kind = kAtom;
  std::string text;                          // an atom's or a string's
  std::vector<Item> items;                   // a list's
  bool IsAtom(std::string_view word) const;  // an atom, without regard to case
};

struct Response {
  std::string tag;                       // "*", "+" for a continuation, or the command's
  std::string status;                    // in capitals, for a status response; "" for data
  std::string code;                      // a status's [code], in capitals, with its arguments
  std::string text;                      // a status's text after the code
  std::vector<Item> data;                // a data response's items
  bool Is(std::string_view word) const;  // its first item is this atom
};

// The longest response (with its literals) taken: past it, no answer.
constexpr std::size_t kLongestResponse = 1 << 20;

// Where the response that `text` begins ends: the size of its first line
// with each literal that line announces and the lines after them, or 0
// while more must be read; `literal` is then the bytes of a literal still
// to come (0: a line end is awaited). False for a literal's size that is
// no number or more than kLongestResponse.
bool ResponseEnd(std::string_view text, std::size_t& end, std::size_t& literal);

// One response, its CR LF at the end and literals in place.
bool ReadResponse(std::string_view text, Response& response);

// The words of a CAPABILITY response or response code, in capitals.
std::vector<std::string> Capabilities(const Response& response);

// A LIST (or LSUB) response: its attributes (in capitals, as "\NOSELECT"),
// the hierarchy delimiter ("" for none) and the name as sent, and the
// CHILDINFO and other extended items left out.
struct ListEntry {
  std::vector<std::string> attributes;
  std::string delimiter;
  std::string name;
  bool Has(std::string_view attribute) const;
};
bool ReadList(const Response& response, ListEntry& entry);

// A STATUS response: the name and the numbers asked for ("MESSAGES",
// "SIZE"), each -1 where the server gave none.
struct StatusEntry {
  std::string name;
  long long messages = -1, size = -1;
};
bool ReadStatus(const Response& response, StatusEntry& entry);

// A SEARCH response's numbers, or an ESEARCH one's COUNT (RFC 4731; its
// ALL's set counted where it gave no COUNT).
bool ReadSearch(const Response& response, std::vector<long long>& numbers);
bool ReadSearchCount(const Response& response, long long& count);
// An ESEARCH response's ALL, the sequence set as sent ("1:4,7"); "" for
// none.
bool ReadSearchAll(const Response& response, std::string& set);

// A FETCH response's message number and the items asked for here:
// RFC822.SIZE, and INTERNALDATE or SAVEDATE as seconds since 1970 (-1
// where not given or NIL).
struct FetchEntry {
  long long number = 0, size = -1, internal = -1, saved = -1;
};
bool ReadFetch(const Response& response, FetchEntry& entry);

// An IMAP date-time ("04-Jan-2027 11:42:58 +0000") as seconds since 1970.
std::optional<long long> ReadDateTime(std::string_view text);
// A date as SEARCH BEFORE takes it: "4-Jan-2027" of `seconds` in UTC.
std::string SearchDate(long long seconds);

// Whether `text` can stand in a command as a quoted string: no line end,
// NUL or byte beyond ASCII (names go in modified UTF-7). And `text` so.
bool Quotable(std::string_view text);
std::string Quoted(std::string_view text);

}  // namespace korvel::tools::imap

#endif  // KORVEL_TOOLS_IMAP_IMAP_ANSWER_H_
