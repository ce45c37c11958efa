// SPDX-License-Identifier: MIT
#include "imap/imap_answer.h"

#include <climits>
#include <cstdint>

#include "platform/dos_names.h"

namespace korvel::tools::imap {
namespace {

// Turns the bytes an IMAP server sends into values, and writes the dates and quoted strings a
// client sends back. ResponseEnd finds where one response ends, literals included; ReadResponse
// splits that piece into tag, status and a tree of items; the other Read functions each pick one
// kind of answer out of that tree and return false where it does not fit. IsDigits guards each use
// of Number: it takes 1 to 18 digits, and the largest such number fits a long long, so Number
// needs no overflow check.
bool IsDigits(std::string_view text) {
  if (text.empty() || text.size() > 18) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// The caller must have passed the text through IsDigits; nothing is checked here.
long long Number(std::string_view text) {
  long long value = 0;
  for (char c : text) value = value * 10 + (c - '0');
  return value;
}

// Changes ASCII letters only, so the result does not hang on the locale.
std::string Upper(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return upper;
}

// The size of the literal a line (without its CR LF) ends by announcing,
// or -1 for none, -2 for a size that cannot be.
long long AnnouncedLiteral(std::string_view line) {
  if (line.empty() || line.back() != '}') return -1;
  std::size_t open = line.rfind('{');
  if (open == std::string_view::npos) return -1;
  // The text between the braces: for "{12}" at the end of a line, open + 1 skips the "{" and the 2
  // taken off are both braces.
  std::string_view size = line.substr(open + 1, line.size() - open - 2);
  // A "+" before the brace marks a literal sent without waiting for a go-ahead; its size is read
  // the same way.
  if (!size.empty() && size.back() == '+') size.remove_suffix(1);
  if (!IsDigits(size)) return -2;
  long long value = Number(size);
  // The bound also keeps the sum in ResponseEnd from overflowing.
  return value > static_cast<long long>(kLongestResponse) ? -2 : value;
}

// Reads items from `text` at `at`, up to a ")" (`in_list`) or the end.
class Items {
 public:
  explicit Items(std::string_view text) : text_(text) {}

  // Calls itself through List for each nested list. The text must end outside a list and a ")"
  // must come inside one, else the read fails; `at_` is shared by the readers, each of which
  // leaves it just past what it took.
  bool Read(std::vector<Item>& items, bool in_list) {
    for (;;) {
      while (at_ < text_.size() && text_[at_] == ' ') ++at_;
      if (at_ >= text_.size()) return !in_list;
      const char c = text_[at_];
      if (c == ')') {
        if (!in_list) return false;
        ++at_;
        return true;
      }
      // Counts the items now being read, one inside the other, and so bounds the recursion: a long
      // run of "(" fails instead of using up the stack.
      if (++depth_ > 64) return false;  // no answer nests so deep
      Item item;
      bool read = c == '('   ? List(item)
                  : c == '"' ? QuotedString(item)
                  : c == '{' ? Literal(item)
                             : Atom(item);
      --depth_;
      if (!read) return false;
      items.push_back(std::move(item));
    }
  }

 private:
  bool List(Item& item) {
    item.kind = Item::kList;
    ++at_;
    return Read(item.items, true);
  }

  bool QuotedString(Item& item) {
    item.kind = Item::kString;
    // Starts past the opening quote. A backslash is dropped and the character after it kept as it
    // is, so an escaped quote does not end the string. Running out of text before the closing
    // quote is a failure.
    for (++at_; at_ < text_.size(); ++at_) {
      char c = text_[at_];
      if (c == '"') {
        ++at_;
        return true;
      }
      if (c == '\r' || c == '\n') return false;
      if (c == '\\') {
        if (++at_ >= text_.size()) return false;
        c = text_[at_];
      }
      item.text += c;
    }
    return false;
  }

  bool Literal(Item& item) {
    item.kind = Item::kString;
    std::size_t close = text_.find('}', at_);
    if (close == std::string_view::npos) return false;
    std::string_view size = text_.substr(at_ + 1, close - at_ - 1);
    if (!size.empty() && size.back() == '+') size.remove_suffix(1);
    if (!IsDigits(size) || text_.substr(close + 1, 2) != "\r\n") return false;
    const std::size_t length = static_cast<std::size_t>(Number(size));
    // Skips the "}" and its CR LF. For "{3}" CR LF "abc" at 0, close is 2, start 5, and `at_` ends
    // at 8.
    const std::size_t start = close + 3;
    // Compared with what is left of the text, so a length larger than the text is refused before
    // anything is copied.
    if (length > text_.size() - std::min(start, text_.size())) return false;
    // Taken by length alone: quotes, brackets or line ends within the literal are plain content.
    item.text = std::string(text_.substr(start, length));
    at_ = start + length;
    return true;
  }

  bool Atom(Item& item) {
    const std::size_t start = at_;
    int brackets = 0;
    while (at_ < text_.size()) {
      const char c = text_[at_];
      if (c == '[') ++brackets;
      if (c == ']' && brackets > 0) --brackets;
      // Blanks and parentheses end an atom only outside square brackets, so "BODY[HEADER.FIELDS
      // (DATE)]" is one atom.
      if (brackets == 0 && (c == ' ' || c == '(' || c == ')' || c == '"' || c == '{')) break;
      if (static_cast<unsigned char>(c) < 32 || c == 127) return false;
      ++at_;
    }
    if (at_ == start || brackets != 0) return false;
    item.text = std::string(text_.substr(start, at_ - start));
    // Only a bare NIL becomes kNil; a quoted "NIL" is read by QuotedString and stays a string.
    item.kind = Upper(item.text) == "NIL" ? Item::kNil : Item::kAtom;
    return true;
  }

  std::string_view text_;
  std::size_t at_ = 0;
  int depth_ = 0;
};

// These words tell a status response from one that carries data; ReadResponse takes its path by
// them.
bool IsStatus(std::string_view word) {
  const std::string upper = Upper(word);
  return upper == "OK" || upper == "NO" || upper == "BAD" || upper == "BYE" || upper == "PREAUTH";
}

// A name item: an atom, a string or (for a name) NIL where the server has
// none.
bool NameOf(const Item& item, std::string& name) {
  if (item.kind == Item::kList) return false;
  // A kNil item still holds the letters NIL as its text, so the name is emptied here. Callers that
  // need a real name refuse kNil themselves.
  name = item.kind == Item::kNil ? "" : item.text;
  return true;
}

// The numbers of a sequence set ("1:4,7"), counted; -1 for a set that is
// none or holds "*".
long long SetCount(std::string_view set) {
  long long count = 0;
  while (!set.empty()) {
    std::size_t comma = set.find(',');
    std::string_view range = set.substr(0, comma);
    set.remove_prefix(comma == std::string_view::npos ? set.size() : comma + 1);
    std::size_t colon = range.find(':');
    std::string_view low = range.substr(0, colon);
    std::string_view high = colon == std::string_view::npos ? low : range.substr(colon + 1);
    if (!IsDigits(low) || !IsDigits(high)) return -1;
    long long a = Number(low), b = Number(high);
    // Either end may come first: "4:1" counts 4, as "1:4" does, and "1:4,7" gives 4 + 1 = 5.
    const long long numbers = (a < b ? b - a : a - b) + 1;
    count = count > LLONG_MAX - numbers ? LLONG_MAX : count + numbers;  // held, never wrapped
  }
  return count;
}

// In calendar order, as the index plus one is the month's number, both when a date is read and
// when it is written.
const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                               "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

}  // namespace

// The kind must match too: a quoted string that spells the word is data and does not count as the
// keyword.
bool Item::IsAtom(std::string_view word) const { return kind == kAtom && SameDosName(text, word); }

bool Response::Is(std::string_view word) const { return !data.empty() && data[0].IsAtom(word); }

// True with `end` above 0 means a whole response; true with `end` at 0 means read more, where
// `literal` is the number of bytes a literal still lacks, or 0 if the line itself is unfinished.
// False means the response cannot be accepted. For "* X {5}" CR LF "ab", 14 bytes are needed, 11
// are there, and `literal` is 3.
bool ResponseEnd(std::string_view text, std::size_t& end, std::size_t& literal) {
  std::size_t at = 0;
  end = 0;
  literal = 0;
  for (;;) {
    std::size_t line_end = text.find("\r\n", at);
    if (line_end == std::string_view::npos) return true;  // the line is not whole yet
    long long announced = AnnouncedLiteral(text.substr(at, line_end - at));
    if (announced == -2) return false;
    if (announced < 0) {
      end = line_end + 2;
      return true;
    }
    const std::size_t after = line_end + 2 + static_cast<std::size_t>(announced);
    if (after > text.size()) {
      literal = after - text.size();
      return true;
    }
    if (after > kLongestResponse) return false;
    // The line goes on after its literal and may announce another, so the search resumes there; a
    // CR LF inside the literal is never taken for the end.
    at = after;
  }
}

// Wants one whole response with its final CR LF, as ResponseEnd measures it. A "+" line keeps only
// its text, a status fills status, code and text, and an untagged line of another kind fills
// `data`.
bool ReadResponse(std::string_view text, Response& response) {
  response = Response();
  if (text.size() < 2 || text.substr(text.size() - 2) != "\r\n") return false;
  text.remove_suffix(2);
  std::size_t space = text.find(' ');
  response.tag = std::string(text.substr(0, space));
  if (response.tag.empty()) return false;
  std::string_view rest = space == std::string_view::npos ? "" : text.substr(space + 1);
  if (response.tag == "+") {
    response.text = std::string(rest);
    return true;
  }
  std::string_view first = rest.substr(0, rest.find(' '));
  if (IsStatus(first)) {
    response.status = Upper(first);
    // The bound covers a bare status such as "* OK", which has no blank after the word to remove.
    rest.remove_prefix(std::min(rest.size(), first.size() + 1));
    if (!rest.empty() && rest[0] == '[') {
      std::size_t close = rest.find(']');
      if (close == std::string_view::npos) return false;
      // For "* OK [CAPABILITY IMAP4rev1] hi" the code becomes "CAPABILITY IMAP4REV1" and the text
      // "hi".
      response.code = Upper(rest.substr(1, close - 1));
      rest.remove_prefix(close + 1);
      if (!rest.empty() && rest[0] == ' ') rest.remove_prefix(1);
    }
    response.text = std::string(rest);
    return true;
  }
  // A tagged response is a status; only untagged ones carry data.
  if (response.tag != "*") return false;
  return Items(rest).Read(response.data, false) && !response.data.empty();
}

// Servers give the list in two ways: in the code of a status response or as an untagged
// CAPABILITY. Both come out as upper-case words; a response that holds neither gives an empty
// list.
std::vector<std::string> Capabilities(const Response& response) {
  std::vector<std::string> words;
  if (!response.status.empty()) {
    std::string_view code = response.code;
    // 11 is the length of the word with its blank. The exact comparison works because ReadResponse
    // has already put the code in upper case.
    if (code.substr(0, 11) != "CAPABILITY ") return words;
    code.remove_prefix(11);
    while (!code.empty()) {
      std::size_t space = code.find(' ');
      if (space != 0) words.emplace_back(code.substr(0, space));
      code.remove_prefix(space == std::string_view::npos ? code.size() : space + 1);
    }
    return words;
  }
  if (!response.Is("CAPABILITY")) return words;
  for (std::size_t i = 1; i < response.data.size(); ++i) {
    const Item& word = response.data[i];
    // A word of section brackets ("A[B C]") is no capability.
    if (word.kind == Item::kAtom && word.text.find(' ') == std::string::npos) {
      words.push_back(Upper(word.text));
    }
  }
  return words;
}

bool ListEntry::Has(std::string_view attribute) const {
  for (const std::string& one : attributes) {
    if (SameDosName(one, attribute)) return true;
  }
  return false;
}

bool ReadList(const Response& response, ListEntry& entry) {
  entry = ListEntry();
  // Four items are the least: the word, attributes, delimiter and name. Further items are let
  // through unread.
  if (!(response.Is("LIST") || response.Is("LSUB")) || response.data.size() < 4) return false;
  const Item& attributes = response.data[1];
  if (attributes.kind != Item::kList) return false;
  for (const Item& attribute : attributes.items) {
    if (attribute.kind != Item::kAtom) return false;
    entry.attributes.push_back(Upper(attribute.text));
  }
  // A NIL delimiter becomes "", for a server without a hierarchy; a NIL name is refused on the
  // next line.
  if (!NameOf(response.data[2], entry.delimiter) || entry.delimiter.size() > 1) return false;
  if (!NameOf(response.data[3], entry.name) || response.data[3].kind == Item::kNil) return false;
  return true;
}

bool ReadStatus(const Response& response, StatusEntry& entry) {
  entry = StatusEntry();
  if (!response.Is("STATUS") || response.data.size() != 3) return false;
  if (!NameOf(response.data[1], entry.name) || response.data[1].kind == Item::kNil) return false;
  const Item& values = response.data[2];
  // The values come as key and number in turn, so an odd count means a broken answer. Keys other
  // than MESSAGES and SIZE are passed over, though their values must be numbers too.
  if (values.kind != Item::kList || values.items.size() % 2 != 0) return false;
  for (std::size_t i = 0; i < values.items.size(); i += 2) {
    const Item& key = values.items[i];
    const Item& value = values.items[i + 1];
    if (key.kind != Item::kAtom || value.kind != Item::kAtom || !IsDigits(value.text)) return false;
    if (key.IsAtom("MESSAGES")) entry.messages = Number(value.text);
    if (key.IsAtom("SIZE")) entry.size = Number(value.text);
  }
  return true;
}

bool ReadSearch(const Response& response, std::vector<long long>& numbers) {
  if (!response.Is("SEARCH")) return false;
  for (std::size_t i = 1; i < response.data.size(); ++i) {
    const Item& number = response.data[i];
    // A search may end with a (MODSEQ n) item (RFC 7162): no message.
    if (number.kind == Item::kList && i + 1 == response.data.size()) break;
    if (number.kind != Item::kAtom || !IsDigits(number.text)) return false;
    // Adds to what the caller's vector holds and never clears it; after a false return, numbers
    // read before the bad item remain.
    numbers.push_back(Number(number.text));
  }
  return true;
}

// COUNT wins wherever it stands; without it the count is worked out from the ALL set. "ALL 1:4,7"
// alone gives 5.
bool ReadSearchCount(const Response& response, long long& count) {
  if (!response.Is("ESEARCH")) return false;
  count = 0;
  bool counted = false;
  long long all = -1;
  for (std::size_t i = 1; i < response.data.size(); ++i) {
    const Item& item = response.data[i];
    if (item.kind == Item::kList || item.IsAtom("UID")) continue;  // (TAG "x"), UID
    if (i + 1 >= response.data.size()) return false;
    // Steps over the value along with its key, so that keys not asked for, such as MIN, are
    // skipped as pairs.
    const Item& value = response.data[++i];
    if (value.kind != Item::kAtom) return false;
    if (item.IsAtom("COUNT")) {
      if (!IsDigits(value.text)) return false;
      count = Number(value.text);
      counted = true;
    } else if (item.IsAtom("ALL")) {
      all = SetCount(value.text);
      if (all < 0) return false;
    }
  }
  if (!counted) count = all < 0 ? 0 : all;  // no COUNT and no ALL: none matched
  return true;
}

// True with an empty set means that nothing matched, since the server then sends no ALL.
bool ReadSearchAll(const Response& response, std::string& set) {
  if (!response.Is("ESEARCH")) return false;
  set.clear();
  for (std::size_t i = 1; i + 1 < response.data.size(); ++i) {
    if (response.data[i].IsAtom("ALL")) {
      set = response.data[i + 1].text;
      return SetCount(set) >= 0;
    }
  }
  return true;
}

bool ReadFetch(const Response& response, FetchEntry& entry) {
  entry = FetchEntry();
  if (response.data.size() != 3 || response.data[0].kind != Item::kAtom ||
      !IsDigits(response.data[0].text) || !response.data[1].IsAtom("FETCH") ||
      response.data[2].kind != Item::kList) {
    return false;
  }
  entry.number = Number(response.data[0].text);
  const std::vector<Item>& items = response.data[2].items;
  // Key and value alternate here as well; keys not named below are ignored whatever their value.
  if (items.size() % 2 != 0) return false;
  for (std::size_t i = 0; i < items.size(); i += 2) {
    const Item& key = items[i];
    const Item& value = items[i + 1];
    if (key.IsAtom("RFC822.SIZE")) {
      if (value.kind != Item::kAtom || !IsDigits(value.text)) return false;
      entry.size = Number(value.text);
    } else if (key.IsAtom("INTERNALDATE") || key.IsAtom("SAVEDATE")) {
      long long& when = key.IsAtom("SAVEDATE") ? entry.saved : entry.internal;
      // A NIL date leaves the field as FetchEntry sets it and is no error.
      if (value.kind == Item::kNil) continue;
      std::optional<long long> read = ReadDateTime(value.text);
      if (value.kind != Item::kString || !read) return false;
      when = *read;
    }
  }
  return true;
}

std::optional<long long> ReadDateTime(std::string_view text) {
  // "dd-Mon-yyyy hh:mm:ss +zzzz", the day possibly with a blank before it.
  if (!text.empty() && text[0] == ' ') text.remove_prefix(1);
  std::size_t dash = text.find('-');
  if (dash == std::string_view::npos || dash < 1 || dash > 2) return std::nullopt;
  std::string_view day = text.substr(0, dash);
  text.remove_prefix(dash + 1);
  // 23 is the length of what follows the day, "Jul-1996 02:44:25 -0700", and the fixed places
  // checked here are what make the substr calls below sound.
  if (text.size() != 23 || text[3] != '-' || text[8] != ' ' || text[11] != ':' || text[14] != ':' ||
      text[17] != ' ' || (text[18] != '+' && text[18] != '-')) {
    return std::nullopt;
  }
  int month = -1;
  for (int m = 0; m < 12; ++m) {
    if (SameDosName(text.substr(0, 3), kMonths[m])) month = m;
  }
  std::string_view year = text.substr(4, 4), hour = text.substr(9, 2), minute = text.substr(12, 2),
                   second = text.substr(15, 2), zone = text.substr(19, 4);
  if (month < 0 || !IsDigits(day) || !IsDigits(year) || !IsDigits(hour) || !IsDigits(minute) ||
      !IsDigits(second) || !IsDigits(zone)) {
    return std::nullopt;
  }
  // Days from 1970 by the civil calendar (Howard Hinnant's days_from_civil).
  long long y = Number(year), m = month + 1, d = Number(day);
  // 60 seconds are let through for a leap second.
  if (d < 1 || d > 31 || Number(hour) > 23 || Number(minute) > 59 || Number(second) > 60) {
    return std::nullopt;
  }
  // The year is made to start in March, which puts the leap day at its end; January and February
  // belong to the year before.
  y -= m <= 2;
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const long long yoe = y - era * 400;
  const long long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 719468 shifts the count to start at 1970. For 1 January 1970, era is 4, doe is 135080, and
  // 584388 + 135080 - 719468 = 0.
  const long long days = era * 146097 + doe - 719468;
  const long long offset = (Number(zone.substr(0, 2)) * 60 + Number(zone.substr(2, 2))) * 60;
  // The offset is taken away to reach UTC: 02:44:25 -0700 has 25200 seconds added and becomes
  // 09:44:25.
  return days * 86400 + Number(hour) * 3600 + Number(minute) * 60 + Number(second) -
         (text[18] == '-' ? -offset : offset);
}

// Writes the UTC day as a SEARCH date, its day without a leading zero: 0 gives "1-Jan-1970".
std::string SearchDate(long long seconds) {
  // The civil date of the day (Howard Hinnant's civil_from_days).
  const long long z = (seconds >= 0 ? seconds : seconds - 86399) / 86400 + 719468;
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const long long doe = z - era * 146097;
  const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const long long mp = (5 * doy + 2) / 153;
  const long long day = doy - (153 * mp + 2) / 5 + 1;
  const long long month = mp < 10 ? mp + 3 : mp - 9;
  // Undoes the March start: January and February take the next year's number.
  const long long year = yoe + era * 400 + (month <= 2);
  return std::to_string(day) + "-" + kMonths[month - 1] + "-" + std::to_string(year);
}

// Tells whether the text can go in a quoted string at all; Quoted does not check it, so ask here
// first. Empty text passes and is written as two quotes.
bool Quotable(std::string_view text) {
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte == 0 || byte == '\r' || byte == '\n' || byte >= 0x80) return false;
  }
  return true;
}

std::string Quoted(std::string_view text) {
  std::string quoted = "\"";
  for (char c : text) {
    // Only these two characters need a backslash, the same one QuotedString drops when reading.
    if (c == '"' || c == '\\') quoted += '\\';
    quoted += c;
  }
  return quoted + "\"";
}

}  // namespace korvel::tools::imap
