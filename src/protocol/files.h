// SPDX-License-Identifier: MIT
#ifndef KORVEL_PROTOCOL_FILES_H_
#define KORVEL_PROTOCOL_FILES_H_

// The words of the files korvel and its post-office programs hand each
// other, written once for both ends: the command lines' fixed words, the
// listings' key words, the user directory's keys and the message file's
// keywords. Their layouts are the Parts' own; these are only the words.

#include <cstddef>
#include <string>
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

// A dry run (KORVEL_DRY_RUN=DIR in korvel's environment, which its
// programs inherit): korvel runs no IMPORT that does not answer the one
// word kDryRunProbe with kDryRunAnswer on its standard error; one that
// does, it runs for each message it keeps in DIR, naming the kept file's
// stem ("001-warning-size") in kDryRunMessageVariable. Such an IMPORT
// delivers nothing: it keeps each message as it would have delivered it,
// as STEM-LOGIN.eml in DIR, and says of each recipient, on its standard
// error, that the message would reach its address or that there is no
// such user.
inline constexpr std::string_view kDryRunVariable = "KORVEL_DRY_RUN";
inline constexpr std::string_view kDryRunMessageVariable = "KORVEL_DRY_RUN_MESSAGE";
inline constexpr std::string_view kDryRunProbe = "--dry-run";
inline constexpr std::string_view kDryRunAnswer =
    "IMPORT: composes each message of a dry run, delivering none";
inline constexpr std::string_view kWouldReach = "would reach its address";
inline constexpr std::string_view kNoSuchUser = "no such user";

// A part of a dry run's file name, of characters safe in any file system
// and shell: ASCII letters and digits, "-", "_" and "." (never first),
// every other byte "_".
inline std::string SafeFileName(std::string_view name) {
  std::string part;
  for (const char c : name) {
    const bool safe = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                      c == '-' || c == '_' || (c == '.' && !part.empty());
    part += safe ? c : '_';
  }
  return part.empty() ? "_" : part;
}

// The name a dry run's IMPORT keeps `login`'s message of the kept file
// `order` under: "001-warning-size-alice.eml".
inline std::string DryRunMailName(std::string_view order, std::string_view login) {
  return std::string(order) + "-" + SafeFileName(login) + ".eml";
}

}  // namespace korvel::protocol

#endif  // KORVEL_PROTOCOL_FILES_H_
