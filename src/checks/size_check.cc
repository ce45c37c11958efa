#include "checks/size_check.h"

namespace korvel {

// The mailbox size check is not built yet; its steps stand at their places
// in the run sequence and do nothing.
void DoChkstatMessagesAll(Runtime&, const Settings&) {}

void MailBoxSizeLimit(Runtime&, const Settings&, bool, bool) {}

}  // namespace korvel
