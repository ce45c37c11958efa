#include "checks/aged_folder_check.h"

namespace korvel {

// The age checks are not built yet; their steps stand at their places in
// the run sequence and do nothing.
void CheckMessageLog(Runtime&, const Settings&, bool) {}

void CheckTrashFolders(Runtime&, const Settings&, bool) {}

}  // namespace korvel
