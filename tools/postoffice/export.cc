// EXPORT: the stand-in for the post office's export program, as far as
// KORVEL drives it.
//   EXPORT po password path @FILE DIRECTORY/LL/LR
// writes the user directory into FILE: for each user a "Name: " line with
// the full name, then its address lines.
#include <cstdio>
#include <string>

#include "common/dos_file.h"
#include "platform/system.h"
#include "post_office_data.h"

int main(int argc, char** argv) {
  korvel::ReadyStandardStreams();  // the listing ends its lines itself
  using namespace korvel::tools;
  std::optional<PostOffice> office = OpenPostOffice("EXPORT", argc, argv);
  if (!office) return 1;
  if (argc < 5 || argv[4][0] != '@') {
    std::printf("EXPORT: no @file given\r\n");
    return 1;
  }
  std::string directory = "EXPORT 5.0  Directory of post office " + office->name + "\r\n\r\n";
  for (const Mailbox& mailbox : office->mailboxes) {
    directory += "Name: " + mailbox.name + "\r\nAddr: " + office->name + "\r\nLocn: L\r\n\r\n";
  }
  if (!WriteDosFile(argv[4] + 1, directory)) {
    std::printf("EXPORT: cannot write %s\r\n", argv[4] + 1);
    return 1;
  }
  std::printf("EXPORT 5.0: %zu directory entries exported\r\n", office->mailboxes.size());
  return 0;
}
