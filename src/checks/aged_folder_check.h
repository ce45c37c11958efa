#ifndef KORVEL_CHECKS_AGED_FOLDER_CHECK_H_
#define KORVEL_CHECKS_AGED_FOLDER_CHECK_H_

#include "settings/settings.h"
#include "text/runtime.h"

namespace korvel {

// "/M" and "/T": the users whose Message Log or Trash folder holds messages
// older than MsgLogDays or TrashDays are warned and reported.
void CheckMessageLog(Runtime& rt, const Settings& settings, bool admin_only);
void CheckTrashFolders(Runtime& rt, const Settings& settings, bool admin_only);

}  // namespace korvel

#endif  // KORVEL_CHECKS_AGED_FOLDER_CHECK_H_
