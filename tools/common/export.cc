// SPDX-License-Identifier: MIT
#include <cstdio>

#include "common/dos_file.h"
#include "common/program_verbs.h"
#include "protocol/files.h"

namespace korvel::tools {

// The directory file: for each user its listed name, its address and its
// location, "L", a local user; written as the users come.
int Export(Store& store, const Call& call, Complaints& say) {
  if (call.file.empty()) {
    store.EachUser(say, [](const User&) {});
    say.Problem("no @file given");
    return say.Status();
  }
  DosFileWriter file;
  bool opened = false, open = false;
  std::size_t entries = 0;
  auto begin = [&] {
    if (opened) return;
    opened = true;
    open = file.Open(call.file);
    file.Write(std::string(protocol::kExport) + " 5.0  Directory of post office " +
               store.PostOffice() + "\r\n\r\n");
  };
  bool whole = store.EachUser(say, [&](const User& user) {
    begin();
    using namespace protocol;
    file.Write(std::string(kNameKey) + " " + user.listed + "\r\n" + std::string(kAddressKey) + " " +
               store.AddressOf(user) + "\r\n" + std::string(kLocationKey) + " L\r\n\r\n");
    ++entries;
  });
  begin();
  if (!(open && file.Close())) {
    say.Problem("cannot write " + call.file);
    return say.Status();
  }
  if (!whole) return say.Status(false);
  std::printf("EXPORT 5.0: %zu directory entries exported\r\n", entries);
  return say.Status();
}

}  // namespace korvel::tools
