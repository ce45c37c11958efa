// SPDX-License-Identifier: MIT
#include <optional>

#include "common/listing.h"
#include "common/program_verbs.h"

namespace korvel::tools {

int Chkstat(Store& store, const Call& call, Complaints& say) {
  if (!call.request) {
    say.Problem("unknown request " + call.rest);
    return say.Status();
  }
  const Request& request = *call.request;
  if (!store.Ready(request, say)) return say.Status(false);
  std::optional<SizeListing> sizes;
  std::optional<AgeListing> ages;
  // Begun at the first user: what the store says of its users comes first.
  auto begin = [&] {
    if (sizes || ages) return;
    if (request.kind == CheckKind::kSize) {
      sizes.emplace(store.PostOffice());
    } else {
      ages.emplace(store.PostOffice(), request.kind, request.days);
    }
  };
  bool whole = store.EachUser(say, [&](const User& user) {
    begin();
    Figures figures;
    if (!store.Count(user, request, figures, say)) {
      say.Problem("the mailbox of " + user.login + " is left out of the listing");
      return;
    }
    if (sizes) sizes->Row(user.listed, figures);
    if (ages) ages->Row(user.listed, figures);
  });
  begin();
  store.Counted(request, say);
  // Without every user no "Subtotal" row: korvel must not take the rows
  // for the whole post office.
  if (!whole) return say.Status(false);
  return say.Status(sizes ? sizes->Finish() : ages->Finish());
}

}  // namespace korvel::tools
