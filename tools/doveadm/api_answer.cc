// SPDX-License-Identifier: MIT
#include "doveadm/api_answer.h"

#include <iterator>
#include <map>
#include <nlohmann/json.hpp>

namespace korvel::tools::doveadm {
namespace {

using Json = nlohmann::json;

// The answer's containers, from the outside in.
enum class Role { kOuter, kEntry, kPayload, kItem, kError, kList };

// One container that is still open. Only an entry's frame has its index raised, so when a payload
// or an error closes, the frame left on top is the entry whose count grows.
struct Frame {
  Role role;
  std::size_t index = 0;  // an entry's elements read so far
};

// Follows the answer through the parser's events with a stack of open containers, and stops the
// parse by returning false from an event. The tag comes last in an entry, so leaves and logins
// have already gone to the callbacks before the tag can be compared; a caller must wait for
// Problem() before relying on them.
class Reader : public nlohmann::json_sax<Json> {
 public:
  Reader(const Expected& expected, const ByteSource& source)
      : expected_(expected), source_(source) {}

  std::size_t last_event() const { return last_event_; }
  void Overlong() { wrong_ = "a value longer than 1 MiB"; }

  // The order of the checks matters. A reason noted during the parse comes first, because stopping
  // also makes `parsed` false and would otherwise read as cut short. The tag is compared before
  // the kind, so an error under another question's tag is never reported as this one's exit
  // status.
  std::string Problem(bool parsed, int& error_status) const {
    error_status = 0;
    if (!wrong_.empty()) return wrong_;
    if (!parsed || !done_) return "an answer that is no JSON, or cut short";
    if (entries_ != 1) return "an answer without its entry";
    if (tag_ != expected_.tag) return "an answer to another question";
    if (kind_ == "error") {
      // An error entry must not look like success, so a missing, zero or non-numeric exitCode
      // becomes 1, while 68 stays 68.
      error_status = exit_status_ == 0 ? 1 : exit_status_;
      return "";
    }
    if (kind_ != "doveadmResponse") return "an entry of an unknown kind";
    return "";
  }

  bool null() override { return Scalar("", false); }
  bool boolean(bool value) override { return Scalar(value ? "true" : "false", false); }
  bool number_integer(number_integer_t value) override {
    return Scalar(std::to_string(value), false);
  }
  bool number_unsigned(number_unsigned_t value) override {
    return Scalar(std::to_string(value), false);
  }
  // The number's own text is kept, so a float is not reformatted on its way into a leaf.
  bool number_float(number_float_t, const string_t& text) override { return Scalar(text, false); }
  bool string(string_t& value) override { return Scalar(value, true); }
  bool binary(binary_t&) override { return Bad("an answer that is no JSON"); }

  bool key(string_t& value) override {
    Event();
    key_ = value;
    return true;
  }

  bool start_array(std::size_t) override {
    Event();
    if (stack_.empty()) return Push(Role::kOuter);
    Frame& top = stack_.back();
    switch (top.role) {
      case Role::kOuter:
        if (entries_ > 0) return Bad("an answer of more than one entry");
        return Push(Role::kEntry);
      case Role::kEntry:
        // Index 1 means the kind has been read and the payload is next. An array here fits only
        // kRows; the other shapes open their payload in start_object.
        if (top.index == 1 && kind_ == "doveadmResponse" && expected_.shape == Shape::kRows) {
          return Push(Role::kPayload);
        }
        break;
      case Role::kPayload:
        // A second userList falls through to Bad, so one answer cannot give two lists.
        if (expected_.shape == Shape::kList && key_ == "userList" && !listed_) {
          listed_ = true;
          return Push(Role::kList);
        }
        break;
      default:
        break;
    }
    return Bad("an answer of another shape");
  }

  bool start_object(std::size_t) override {
    Event();
    if (stack_.empty()) return Bad("an answer of another shape");
    Frame& top = stack_.back();
    if (top.role == Role::kEntry && top.index == 1) {
      if (kind_ == "error") return Push(Role::kError);
      if (kind_ == "doveadmResponse" && expected_.shape != Shape::kRows) {
        return Push(Role::kPayload);
      }
    }
    if (top.role == Role::kPayload && expected_.shape != Shape::kList) {
      // key_ holds the login only until the object's first field name replaces it, so it is copied
      // here. In an array it may still hold a field name from the row before, hence "".
      leaf_.key = expected_.shape == Shape::kKeyed ? key_ : "";
      leaf_.fields.clear();
      return Push(Role::kItem);
    }
    return Bad("an answer of another shape");
  }

  bool end_object() override {
    Event();
    // The role is copied before the pop, since the frame is gone afterwards and back() is then the
    // parent.
    Role role = stack_.back().role;
    stack_.pop_back();
    if (role == Role::kItem) {
      expected_.leaf(leaf_);
    } else if (role == Role::kError) {
      for (const auto& [name, value] : leaf_.fields) {
        if (name == "exitCode") exit_status_ = std::atoi(value.c_str());
      }
      ++stack_.back().index;
    } else if (role == Role::kPayload) {
      // Without this check {} would pass as an empty list of users.
      if (expected_.shape == Shape::kList && !listed_)
        return Bad("an answer without its user list");
      ++stack_.back().index;
    }
    return true;
  }

  bool end_array() override {
    Event();
    Frame frame = stack_.back();
    stack_.pop_back();
    switch (frame.role) {
      case Role::kPayload:
        ++stack_.back().index;
        break;
      case Role::kEntry:
        // An entry has exactly three elements: the kind and the tag are counted in Scalar, the
        // payload when it closes. [["doveadmResponse",[]]] ends at 2 and is refused.
        if (frame.index != 3) return Bad("an entry of another shape");
        ++entries_;
        break;
      case Role::kOuter:
        done_ = true;
        break;
      default:
        break;
    }
    return true;
  }

  // Returning false makes sax_parse report failure instead of throwing; Problem() then supplies
  // the words.
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return false;
  }

 private:
  void Event() { last_event_ = source_.count(); }

  bool Push(Role role) {
    // The deepest an answer goes is an entry's payload's object's value.
    if (stack_.size() >= 4) return Bad("an answer of another shape");
    if (role == Role::kError) leaf_.fields.clear();
    stack_.push_back({role});
    return true;
  }

  // Keeps the first reason only, and returns false so that an event can pass it straight on to
  // stop the parser.
  bool Bad(std::string why) {
    if (wrong_.empty()) wrong_ = std::move(why);
    return false;
  }

  bool Scalar(const std::string& value, bool text) {
    Event();
    if (stack_.empty()) return Bad("an answer of another shape");
    Frame& top = stack_.back();
    switch (top.role) {
      case Role::kEntry:
        // [kind, payload, tag]: the kind and the tag are strings.
        if (!text || top.index == 1 || top.index > 2) return Bad("an entry of another shape");
        (top.index == 0 ? kind_ : tag_) = value;
        ++top.index;
        return true;
      case Role::kItem:
      case Role::kError:
        leaf_.fields.emplace_back(key_, value);
        return true;
      case Role::kList:
        if (!text) return Bad("a user list of another shape");
        expected_.text(value);
        return true;
      case Role::kPayload:
        // Other scalar members beside userList are passed over; an object or array there is still
        // refused.
        if (expected_.shape == Shape::kList && key_ != "userList") return true;
        break;
      default:
        break;
    }
    return Bad("an answer of another shape");
  }

  // Both are references, so the question and the source must outlive the reader.
  const Expected& expected_;
  const ByteSource& source_;
  std::vector<Frame> stack_;
  std::string key_, kind_, tag_, wrong_;
  Leaf leaf_;
  int exit_status_ = 0;
  std::size_t entries_ = 0, last_event_ = 0;
  bool done_ = false, listed_ = false;
};

// The source as nlohmann's parser reads its input: an input iterator that
// ends where the source does, or where a value runs on too long.
class Bytes {
 public:
  using iterator_category = std::input_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = const char&;

  Bytes() = default;
  // Takes the first byte at once, because the parser reads *it before it advances. The source and
  // the reader must therefore be ready before this is built.
  Bytes(ByteSource* source, Reader* reader) : source_(source), reader_(reader) { Fetch(); }
  const char& operator*() const { return byte_; }
  Bytes& operator++() {
    Fetch();
    return *this;
  }
  // Only whether each side has ended is compared. That is enough for the parser's test against the
  // default-built end, but it does not tell two positions apart.
  bool operator==(const Bytes& other) const {
    return (source_ == nullptr) == (other.source_ == nullptr);
  }
  bool operator!=(const Bytes& other) const { return !(*this == other); }

 private:
  void Fetch() {
    if (source_ == nullptr) return;
    if (!source_->Next(byte_)) {
      // A null source is the end mark, so from here on this iterator equals Bytes().
      source_ = nullptr;
    } else if (source_->count() - reader_->last_event() > kLongestValue) {
      reader_->Overlong();
      source_ = nullptr;
    }
  }
  ByteSource* source_ = nullptr;
  Reader* reader_ = nullptr;
  char byte_ = 0;
};

// Holds a view, so the text must stay alive while it is read.
class TextSource : public ByteSource {
 public:
  explicit TextSource(std::string_view text) : text_(text) {}
  bool Next(char& c) override {
    if (at_ >= text_.size()) return false;
    c = text_[at_++];
    return true;
  }
  std::size_t count() const override { return at_; }

 private:
  std::string_view text_;
  std::size_t at_ = 0;
};

// dump() would put quotes around a string, so strings are taken as they are; null becomes "", as
// in Reader.
std::string Text(const Json& value) {
  if (value.is_string()) return value.get<std::string>();
  if (value.is_null()) return "";
  return value.dump();
}

}  // namespace

// Tells a field that is present but empty from one that is absent, which Field() cannot.
bool Leaf::Has(std::string_view name) const {
  for (const auto& [field, value] : fields) {
    if (field == name) return true;
  }
  return false;
}

// The view points into this leaf and lasts only as long as its fields are unchanged. Of two fields
// of the same name the first is returned.
std::string_view Leaf::Field(std::string_view name) const {
  for (const auto& [field, value] : fields) {
    if (field == name) return value;
  }
  return "";
}

std::string ReadApiAnswer(ByteSource& source, const Expected& expected, int& error_status) {
  Reader reader(expected, source);
  bool parsed = Json::sax_parse(Bytes(&source, &reader), Bytes(), &reader);
  return reader.Problem(parsed, error_status);
}

std::string ReadApiAnswer(std::string_view body, const Expected& expected, int& error_status) {
  TextSource source(body);
  return ReadApiAnswer(source, expected, error_status);
}

bool ReadEntries(std::string_view body, const std::vector<std::string>& tags,
                 std::vector<Entry>& entries) {
  // Done before parsing, so entries matches tags in size even when false is returned.
  entries.assign(tags.size(), Entry());
  // With exceptions off, bad JSON gives a discarded value, which is no array and so fails the next
  // test.
  Json answer = Json::parse(body, nullptr, false);
  if (!answer.is_array()) return false;
  std::map<std::string, std::size_t> place;
  // emplace keeps the first place of a repeated tag; the later one stays an empty Entry.
  for (std::size_t i = 0; i < tags.size(); ++i) place.emplace(tags[i], i);
  std::vector<int> seen(tags.size(), 0);
  for (const Json& entry : answer) {
    if (!entry.is_array() || entry.size() != 3 || !entry[0].is_string() || !entry[2].is_string()) {
      continue;
    }
    auto found = place.find(entry[2].get<std::string>());
    if (found == place.end()) continue;
    Entry& read = entries[found->second];
    const Json& payload = entry[1];
    const std::string kind = entry[0].get<std::string>();
    // Counted before the kind is looked at, so an entry of an unknown kind also uses up its tag.
    if (++seen[found->second] > 1) {
      read = Entry();  // a tag answered twice is not answered
      continue;
    }
    if (kind == "error" && payload.is_object()) {
      read.kind = kind;
      auto code = payload.find("exitCode");
      read.exit_status = code != payload.end() && code->is_number_integer() && code->get<int>() != 0
                             ? code->get<int>()
                             : 1;
    } else if (kind == "doveadmResponse") {
      read.kind = kind;
      // The kind is already set, so a response whose payload is no array counts as answered, with
      // no rows.
      if (!payload.is_array()) continue;
      for (const Json& row : payload) {
        if (!row.is_object()) continue;
        Leaf leaf;
        for (auto it = row.begin(); it != row.end(); ++it) {
          // Nested objects and arrays are dropped, not refused as Reader does. Fields come in the
          // order of their names, as nlohmann's default object sorts its keys.
          if (!it->is_structured()) leaf.fields.emplace_back(it.key(), Text(*it));
        }
        read.rows.push_back(std::move(leaf));
      }
    }
  }
  for (std::size_t i = 0; i < tags.size(); ++i) {
    if (seen[i] > 1) entries[i] = Entry();
  }
  return true;
}

}  // namespace korvel::tools::doveadm
