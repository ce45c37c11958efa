// SPDX-License-Identifier: MIT
#include <cstdio>
#include <optional>

#include "common/dos_file.h"
#include "common/program_verbs.h"
#include "common/text.h"
#include "protocol/checks.h"
#include "protocol/files.h"
#include "protocol/settings_file.h"

namespace korvel::tools {
namespace {

// A key of POSTKEEP.INI by korvel's own rule (protocol/settings_file.h):
// the store the nightly run would open; "" where no line holds it.
std::string Setting(std::string_view text, std::string_view key) {
  return protocol::SettingIn(text, key).value_or("");
}

// Reads the digits at the front and stops at the first other character, so "30 days" gives 30,
// while "-5" and "" give 0. The bound is tested before each digit is added, which keeps the result
// within ten digits and the multiplication from overflowing: "99999999999" stops at 9999999999.
long long Number(std::string_view text) {
  text = Trim(text);
  long long number = 0;
  for (char c : text) {
    if (c < '0' || c > '9' || number > 1000000000) break;
    number = number * 10 + (c - '0');
  }
  return number;
}

// A user warning of `check` as korvel writes it, its user text included;
// its subject as IMPORT's parser keeps it, after "Subject:".
Message UserWarning(CheckKind check, const std::string& to, std::string_view figure,
                    std::string_view limit) {
  const protocol::CheckWords& words = protocol::WordsOf(check);
  Message message;
  message.file.from = words.sender;
  message.file.recipients = {to};
  message.file.urgent = true;
  message.file.subject =
      protocol::WarningSubject(check, figure, limit).substr(protocol::kSubjectKeyword.size());
  // Only a failed read leads to the substitute below; a user text that is read but empty is still
  // sent as the text.
  std::optional<std::string> text = ReadDosFile(std::string(words.user_text));
  if (text) {
    message.text.push_back({*text, true});
  } else {
    message.text.push_back({std::string(protocol::kNoTextBlanks, ' ') + "\r\n" +
                                std::string(protocol::kNoTextLine) + "\r\n",
                            false});
  }
  return message;
}

}  // namespace

// Sends one user a warning for each check, with figures counted from the user's own mailbox and
// limits taken from the settings, whether or not a limit is exceeded. Settings, store and
// recipient are settled first, and a failure in one of them returns before anything is delivered.
int TestSender(std::string_view name, std::string_view recipient, const StoreKind& kind) {
  Complaints say(name, Channel::kStandardError);
  std::optional<std::string> settings = ReadDosFile(std::string(protocol::kSettingsFile));
  if (!settings) {
    say.Problem("no " + std::string(protocol::kSettingsFile) +
                " here: run it in korvel's working directory");
    return say.Status();
  }
  Call call{Program::kImport,
            Setting(*settings, protocol::kPoNameKey),
            Setting(*settings, protocol::kPoPassKey),
            Setting(*settings, protocol::kPoPathKey),
            "",
            std::nullopt,
            ""};
  std::unique_ptr<Store> store = kind.open(call, say);
  if (!store) return 1;
  User user;
  // A name that several users share is refused just as an unknown one is, so the warnings go to a
  // single mailbox.
  if (store->Recipient(recipient, user, say) != Found::kOne) {
    say.Problem("no one user is named \"" + std::string(recipient) + "\"");
    return say.Status();
  }
  std::size_t sent_count = 0;
  for (CheckKind check : protocol::kChecks) {
    std::string figure, limit;
    if (check == CheckKind::kSize) {
      std::vector<FolderFigures> folders;
      long long bytes = 0;
      if (store->FoldersOf(user, folders, say)) {
        for (const FolderFigures& folder : folders) bytes = SaturatingSum(bytes, folder.bytes);
      }
      // From 1000 bytes up the figure is in whole thousands, rounded down: 6000 gives "6", 1999
      // gives "1", but 999 stays "999". Where the folders cannot be had, it is "0" and the warning
      // still goes out.
      figure = std::to_string(bytes >= 1000 ? bytes / 1000 : bytes);
      limit = std::to_string(Number(Setting(*settings, protocol::WordsOf(check).limit_key)));
    } else {
      // The days as korvel holds them; the count in korvel's printed form,
      // a blank either side.
      limit = Setting(*settings, protocol::WordsOf(check).limit_key);
      Figures old;
      store->OldOf(user, check, Number(limit), old, say);
      figure = " " + std::to_string(old.old) + " ";
    }
    Message message = UserWarning(check, user.listed, figure, limit);
    // A warning that fails adds nothing to the count and does not keep the later checks from being
    // tried.
    for (bool done : DeliverWarning(*store, message, check, {user}, say)) sent_count += done;
  }
  std::printf("%s: %zu of 3 test warnings delivered to %s\n", std::string(name).c_str(), sent_count,
              user.login.c_str());
  // The 3 stands for one warning per entry of kChecks, here and in the line printed above; a check
  // added there needs both changed, or a full run would no longer match.
  return say.Status(sent_count == 3);
}

}  // namespace korvel::tools
