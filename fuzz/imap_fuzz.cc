// SPDX-License-Identifier: MIT
// An IMAP server's answer of any bytes, as the IMAP store reads it:
// - where a response ends: never past the bytes, at a line end, and the
//   bytes up to there a whole response (the rest read again the same way);
// - a response read: a status has one of the five words, data has items,
//   and reading it twice gives the same;
// - what the readers take from it: names given in full, figures never
//   below what "none" is, counts never negative; a SEARCH date read back
//   as the day it names; LMTP's DATA of any message ending in its
//   terminator with no line that would end it early.
#include <fuzzer/FuzzedDataProvider.h>

#include <string>

#include "fuzz_support.h"
#include "imap/imap_answer.h"
#include "imap/lmtp.h"

using namespace korvel::tools::imap;
using korvel::fuzz::Require;

namespace {

void Readers(const Response& response, const std::string& text) {
  ListEntry list;
  if (ReadList(response, list)) {
    Require(list.delimiter.size() <= 1, "a delimiter is one character or none", text);
  }
  StatusEntry status;
  if (ReadStatus(response, status)) {
    Require(status.messages >= -1 && status.size >= -1, "no figure below none", text);
  }
  long long count = -1;
  if (ReadSearchCount(response, count)) Require(count >= 0, "a count is never negative", text);
  std::vector<long long> numbers;
  if (ReadSearch(response, numbers)) {
    for (long long number : numbers) Require(number >= 0, "message numbers are numbers", text);
  }
  FetchEntry fetch;
  if (ReadFetch(response, fetch)) Require(fetch.size >= -1, "a size is never below none", text);
  for (const std::string& word : Capabilities(response)) {
    Require(!word.empty() && word.find(' ') == std::string::npos, "a capability is one word", text);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::string_view rest = text;
  for (int responses = 0; responses < 64 && !rest.empty(); ++responses) {
    std::size_t end = 0, literal = 0;
    if (!ResponseEnd(rest, end, literal)) break;
    if (end == 0) break;
    Require(end <= rest.size(), "a response ends within the bytes", text);
    Require(rest.substr(end - 2, 2) == "\r\n", "a response ends at a line end", text);
    Response response, again;
    if (ReadResponse(rest.substr(0, end), response)) {
      Require(ReadResponse(rest.substr(0, end), again) && again.tag == response.tag &&
                  again.status == response.status && again.data.size() == response.data.size(),
              "reading is the same twice", text);
      if (!response.status.empty()) {
        Require(response.status == "OK" || response.status == "NO" || response.status == "BAD" ||
                    response.status == "BYE" || response.status == "PREAUTH",
                "a status is one of the five", text);
      } else if (response.tag == "*") {
        Require(!response.data.empty(), "data has items", text);
      }
      Readers(response, text);
    }
    rest.remove_prefix(end);
  }
  // DATA: CR LF line ends, no line that is a lone "." but its end.
  const std::string sent = DataOf(text);
  Require(sent.size() >= 3 && sent.substr(sent.size() - 3) == ".\r\n", "DATA ends with .", text);
  const std::string_view body(sent.data(), sent.size() - 3);
  Require(body.find("\r\n.\r\n") == std::string_view::npos &&
              body.substr(0, std::min<std::size_t>(3, body.size())) != ".\r\n",
          "no line ends the message early", text);
  ReadDateTime(text.substr(0, 64));
  // A day written for SEARCH is the day read back, for any time to 9999.
  long long seconds = 0;
  for (std::size_t i = 0; i < 5 && i < size; ++i) seconds = seconds * 256 + data[i];
  seconds %= 253402300800LL;
  std::string date = SearchDate(seconds);
  if (date[1] == '-') date = "0" + date;
  std::optional<long long> read = ReadDateTime(date + " 00:00:00 +0000");
  Require(read && *read == seconds - seconds % 86400, "a search date reads back as its day", date);
  return 0;
}
