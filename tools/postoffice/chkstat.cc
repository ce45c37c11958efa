// CHKSTAT: the stand-in for the post office's statistics program, as far as
// KORVEL drives it.
//   CHKSTAT po password path MESSAGES/ALL
//       every mailbox with its sizes; the total in columns 62 to 71
//   CHKSTAT po password path MESSAGES/MSGLOG/DAYS/n
//   CHKSTAT po password path MESSAGES/TRASHFOLD/DAYS/n
//       per mailbox, the messages of that folder older than n days, in the
//       column that the header's words locate
// Listings go to standard output with CR LF line ends and end with a
// "Subtotal" row and a closing line.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/dos_names.h"
#include "platform/system.h"
#include "post_office_data.h"

namespace korvel::tools {
namespace {

void Line(const std::string& text) { std::printf("%s\r\n", text.c_str()); }

void ListAllMailboxes(const PostOffice& office) {
  Line("CHKSTAT 5.0  Mailbox statistics of post office " + office.name);
  Line("");
  Line(Left("Mailbox Name", 21) + Right("Messages", 8) + " " + Right("Not Shared", 15) + " " +
       Right("Shared", 14) + " " + Right("Total", 10));
  Line(std::string(20, '-') + " " + std::string(8, '-') + " " + std::string(15, '-') + " " +
       std::string(14, '-') + " " + std::string(10, '-'));
  long long messages = 0, not_shared = 0, shared = 0;
  auto row = [](const std::string& name, long long count, long long ns, long long sh) {
    Line(Left(name, 20) + " " + Right(std::to_string(count), 8) + " " +
         Right(std::to_string(ns), 15) + " " + Right(std::to_string(sh), 14) + " " +
         Right(std::to_string(SaturatingSum(ns, sh)), 10));
  };
  for (const Mailbox& mailbox : office.mailboxes) {
    long long count =
        static_cast<long long>(mailbox.message_log_ages.size() + mailbox.trash_ages.size());
    row(mailbox.name, count, mailbox.not_shared, mailbox.shared);
    messages += count;
    not_shared = SaturatingSum(not_shared, mailbox.not_shared);
    shared = SaturatingSum(shared, mailbox.shared);
  }
  row("Subtotal", messages, not_shared, shared);
  Line(std::to_string(office.mailboxes.size()) + " mailboxes listed");
}

void ListOldMessages(const PostOffice& office, bool trash, int days) {
  Line(std::string("CHKSTAT 5.0  ") + (trash ? "Trash" : "Message Log") +
       " folders of post office " + office.name + ", messages older than " + std::to_string(days) +
       " days");
  Line("");
  Line(Left("Mailbox Name", 21) + Right("Total Msgs", 10) + " " + Right("Kept Msgs", 10) + " " +
       Right("Bytes", 10) + " " + Right("Old Msgs", 9));
  Line(std::string(20, '-') + " " + std::string(10, '-') + " " + std::string(10, '-') + " " +
       std::string(10, '-') + " " + std::string(9, '-'));
  if (!trash) Line("");  // the message-log listing has one more line before its rows
  long long total = 0, old = 0;
  auto row = [](const std::string& name, long long all, long long aged) {
    Line(Left(name, 20) + " " + Right(std::to_string(all), 10) + " " +
         Right(std::to_string(all - aged), 10) + " " + Right(std::to_string(all * 1500), 10) + " " +
         Right(std::to_string(aged), 9));
  };
  for (const Mailbox& mailbox : office.mailboxes) {
    const std::vector<int>& ages = trash ? mailbox.trash_ages : mailbox.message_log_ages;
    long long aged = 0;
    for (int age : ages) aged += age > days;
    row(mailbox.name, static_cast<long long>(ages.size()), aged);
    total += static_cast<long long>(ages.size());
    old += aged;
  }
  row("Subtotal", total, old);
  Line(std::to_string(office.mailboxes.size()) + " mailboxes listed");
}

}  // namespace
}  // namespace korvel::tools

int main(int argc, char** argv) {
  korvel::ReadyStandardStreams();  // the listing ends its lines itself
  using namespace korvel::tools;
  std::optional<PostOffice> office = OpenPostOffice("CHKSTAT", argc, argv);
  if (!office) return 1;
  // The days may have been split off at a blank by the interpreter.
  std::string request;
  for (int i = 4; i < argc; ++i) request += argv[i];
  request = korvel::DosUpper(request);
  const std::string msglog = "MESSAGES/MSGLOG/DAYS/", trash = "MESSAGES/TRASHFOLD/DAYS/";
  if (request == "MESSAGES/ALL") {
    ListAllMailboxes(*office);
  } else if (request.rfind(msglog, 0) == 0) {
    ListOldMessages(*office, false, std::atoi(request.c_str() + msglog.size()));
  } else if (request.rfind(trash, 0) == 0) {
    ListOldMessages(*office, true, std::atoi(request.c_str() + trash.size()));
  } else {
    std::printf("CHKSTAT: unknown request %s\r\n", request.c_str());
    return 1;
  }
  // A listing cut short by a full disk must not pass for a whole one.
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) return 1;
  return 0;
}
