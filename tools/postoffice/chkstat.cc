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

#include "common/listing.h"
#include "platform/dos_names.h"
#include "platform/system.h"
#include "post_office_data.h"

namespace korvel::tools {
namespace {

bool ListAllMailboxes(const PostOffice& office) {
  SizeListing listing(office.name);
  for (const Mailbox& mailbox : office.mailboxes) {
    listing.Row(mailbox.name,
                static_cast<long long>(mailbox.message_log_ages.size() + mailbox.trash_ages.size()),
                mailbox.not_shared, mailbox.shared);
  }
  return listing.Finish();
}

// The store keeps ages, not sizes, of a folder's messages: each counts
// 1500 bytes.
bool ListOldMessages(const PostOffice& office, bool trash, int days) {
  AgeListing listing(office.name, trash, days);
  for (const Mailbox& mailbox : office.mailboxes) {
    const std::vector<int>& ages = trash ? mailbox.trash_ages : mailbox.message_log_ages;
    long long aged = 0;
    for (int age : ages) aged += age > days;
    long long all = static_cast<long long>(ages.size());
    listing.Row(mailbox.name, all, aged, all * 1500);
  }
  return listing.Finish();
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
  bool whole;
  if (request == "MESSAGES/ALL") {
    whole = ListAllMailboxes(*office);
  } else if (request.rfind(msglog, 0) == 0) {
    whole = ListOldMessages(*office, false, std::atoi(request.c_str() + msglog.size()));
  } else if (request.rfind(trash, 0) == 0) {
    whole = ListOldMessages(*office, true, std::atoi(request.c_str() + trash.size()));
  } else {
    std::printf("CHKSTAT: unknown request %s\r\n", request.c_str());
    return 1;
  }
  return whole ? 0 : 1;
}
