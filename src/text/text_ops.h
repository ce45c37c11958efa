// SPDX-License-Identifier: MIT
#ifndef KORVEL_TEXT_TEXT_OPS_H_
#define KORVEL_TEXT_TEXT_OPS_H_

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "platform/clock.h"

namespace korvel {

// Texts are bytes of code page 437, at most kMaxTextLength of them.
// Positions count from 1. A blank is character 32 and nothing else.
constexpr std::size_t kMaxTextLength = 32767;

// The first position at or after `start` where `pattern` occurs in `text`,
// case counting; 0 when there is none. An empty pattern is found at `start`
// while `start` lies within the text. Raises 5 for a start below 1.
int FindText(int start, std::string_view text, std::string_view pattern);
int FindText(std::string_view text, std::string_view pattern);

// The characters of `text` from `start`, at most `length` of them (all the
// rest when omitted); empty when `start` lies beyond the text. Raises 5 for
// a start below 1 or a negative length.
std::string SliceText(std::string_view text, int start, std::optional<int> length = {});

// Overwrites the characters of `target` from `start` with the front of
// `source`, at most `length` of them, never past the end of the target: the
// target's length does not change. Raises 5, the target untouched, for a
// start below 1 or beyond the target, or a negative length.
void OverlayText(std::string& target, int start, std::optional<int> length,
                 std::string_view source);

// a to z as A to Z; every other byte, accented letters included, unchanged.
std::string Upper(std::string_view text);
// Without leading, or trailing, blanks (tabs stay).
std::string TrimLeft(std::string_view text);
std::string TrimRight(std::string_view text);

// The parts joined. Raises 5 when the result would exceed kMaxTextLength.
std::string Join(std::initializer_list<std::string_view> parts);

// The one-byte text of a character code. Raises 5 outside 0 to 255.
std::string Character(int code);

// "MM-DD-YYYY".
std::string CurrentDateText(const Date& today);

// The text after the program's name: leading blanks removed, a to z in
// capitals, trailing blanks kept.
std::string ReadCommandTail(std::string_view command_line);

}  // namespace korvel

#endif  // KORVEL_TEXT_TEXT_OPS_H_
