// SPDX-License-Identifier: MIT
#ifndef KORVEL_PROTOCOL_FILES_H_
#define KORVEL_PROTOCOL_FILES_H_

// The words of the files korvel and its post-office programs hand each
// other, written once for both ends: the command lines' fixed words, the
// listings' key words, the user directory's keys and the message file's
// keywords. Their layouts are the Parts' own; these are only the words.

#include <cstddef>
#include <string_view>

namespace korvel::protocol {

// The programs, as their command lines name them.
inline constexpr std::string_view kChkstat = "CHKSTAT";
inline constexpr std::string_view kExport = "EXPORT";
inline constexpr std::string_view kImport = "IMPORT";
// What stands before a file's name on EXPORT's and IMPORT's command lines.
inline constexpr std::string_view kFileMark = "@";
// EXPORT's file and its request.
inline constexpr std::string_view kNamesFile = "NAMES.TMP";
inline constexpr std::string_view kExportRequest = "DIRECTORY/LL/LR";

// A listing's header holds the first words, its last row begins with the
// second; an age listing's header locates its columns by the other two.
inline constexpr std::string_view kListingHeader = "Mailbox Name";
inline constexpr std::string_view kListingEnd = "Subtotal";
inline constexpr std::string_view kMessagesColumn = "Msgs";
inline constexpr std::string_view kBytesColumn = "Bytes";

// The user directory's keys: each user's "Name: " line, then its address
// and its location.
inline constexpr std::string_view kNameKey = "Name:";
inline constexpr std::string_view kAddressKey = "Addr:";
inline constexpr std::string_view kLocationKey = "Locn:";

// The message file's keywords, each at a line's start.
inline constexpr std::string_view kMessageKeyword = "Message:";
inline constexpr std::string_view kFromKeyword = "From: ";
inline constexpr std::string_view kToKeyword = "To: ";
inline constexpr std::string_view kUrgentLine = "Priority: URGENT";
inline constexpr std::string_view kSubjectKeyword = "Subject:";
inline constexpr std::string_view kContentsLine = "Contents:";
inline constexpr std::string_view kIncludeKeyword = "Include: ";
inline constexpr std::string_view kFileItemKeyword = "File item: ";
// The recipient an empty ADMIN1 leaves, the postmaster's.
inline constexpr std::string_view kAdministrator = "Administrator";
// What a warning holds where its user text is missing: a line of 42
// blanks, then this one.
inline constexpr std::size_t kNoTextBlanks = 42;
inline constexpr std::string_view kNoTextLine = "No message was prepared by the Administrator.";

}  // namespace korvel::protocol

#endif  // KORVEL_PROTOCOL_FILES_H_
