// EXPORT for a Maildir store.
//   EXPORT domain password root @FILE DIRECTORY/LL/LR
// writes the user directory into FILE of the working directory: for each
// user a "Name: " line with the name it is listed under (its full name, or
// its login), then its address, in code page 437 with CR LF line ends.
#include <cstdio>
#include <string>

#include "common/dos_file.h"
#include "maildir/open_store.h"
#include "platform/system.h"

int main(int argc, char** argv) {
  korvel::ReadyStandardStreams();  // the directory ends its lines itself
  using namespace korvel::tools;
  std::optional<Store> store = OpenStore("EXPORT", argc, argv);
  if (!store) return 1;
  if (argc < 5 || argv[4][0] != '@') {
    Complain("EXPORT", "no @file given");
    return 1;
  }
  const std::string& domain = store->settings.domain;
  std::string directory = "EXPORT 5.0  Directory of post office " + domain + "\r\n\r\n";
  for (const User& user : store->users) {
    directory +=
        "Name: " + user.listed + "\r\nAddr: " + user.name + "@" + domain + "\r\nLocn: L\r\n\r\n";
  }
  if (!WriteDosFile(argv[4] + 1, directory)) {
    Complain("EXPORT", std::string("cannot write ") + (argv[4] + 1));
    return 1;
  }
  std::printf("EXPORT 5.0: %zu directory entries exported\r\n", store->users.size());
  return store->troubled ? 1 : 0;
}
