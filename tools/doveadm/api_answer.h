// SPDX-License-Identifier: MIT
#ifndef KORVEL_TOOLS_DOVEADM_API_ANSWER_H_
#define KORVEL_TOOLS_DOVEADM_API_ANSWER_H_

// What Dovecot's doveadm HTTP API answers:
//   [["doveadmResponse", PAYLOAD, "TAG"]]   or
//   [["error", {"type": "exitCode", "exitCode": N}, "TAG"]]
// read by nlohmann-json's SAX parser as the bytes come, no answer held as
// a tree. An answer is taken only whole and of the shape its question
// asks for: its one entry under the question's own tag, its payload of
// the expected form. Anything else is no answer, never an empty one.
// Nothing here reaches the network.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace korvel::tools::doveadm {

// One object of scalars in an answer, its values as text.
struct Leaf {
  std::string key;  // the key it stands under in a keyed payload; "" in an array
  std::vector<std::pair<std::string, std::string>> fields;
  bool Has(std::string_view name) const;
  std::string_view Field(std::string_view name) const;  // "" where it lacks it
};

// The payload a question's answer must have.
enum class Shape {
  kRows,   // [{...}, ...]: a row a folder or a message (mailboxStatus, fetch)
  kKeyed,  // {"LOGIN": {...}, ...}: each user's fields (user with logins)
  kList,   // {"userList": ["LOGIN", ...]} (user with "*")
};

// What one question expects: its tag, its payload's shape, and where the
// payload goes: each object of scalars to `leaf`, each login of a list to
// `text`.
struct Expected {
  std::string tag;
  Shape shape = Shape::kRows;
  std::function<void(const Leaf&)> leaf = [](const Leaf&) {};
  std::function<void(std::string_view)> text = [](std::string_view) {};
};

// The bytes of an answer as they come.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // The next byte; false at the end, or where the source failed.
  virtual bool Next(char& c) = 0;
  // How many bytes it has given.
  virtual std::size_t count() const = 0;
};

// A value (a name, a number) or blank run longer than this between two of
// the parser's events is no answer: memory stays bounded whatever comes.
constexpr std::size_t kLongestValue = 1 << 20;

// Reads one answer from `source`: "" when it was whole and of its shape
// (`error_status` 0), or an error entry (`error_status` its exitCode, 1
// when it gives none); else what is wrong. What the payload held was
// handed over as it came, also when the answer turns out to be no answer.
std::string ReadApiAnswer(ByteSource& source, const Expected& expected, int& error_status);
std::string ReadApiAnswer(std::string_view body, const Expected& expected, int& error_status);

// The answer to several commands at once (saves, probes), read whole from
// its text: for each of `tags` its kind ("doveadmResponse", "error", or ""
// where the answer holds no sound entry of that tag), an error's exit
// status and a response's rows. False when `body` is no such answer.
struct Entry {
  std::string kind;
  int exit_status = 0;
  std::vector<Leaf> rows;
};
bool ReadEntries(std::string_view body, const std::vector<std::string>& tags,
                 std::vector<Entry>& entries);

}  // namespace korvel::tools::doveadm

#endif  // KORVEL_TOOLS_DOVEADM_API_ANSWER_H_
