// SPDX-License-Identifier: MIT
#ifndef KORVEL_TOOLS_SYSTEM_MEMORY_H_
#define KORVEL_TOOLS_SYSTEM_MEMORY_H_

// Memory a program has freed, given back to the system: many small blocks
// freed at once (the listed names' keys) stay the process's otherwise, and
// a large allocation after them (each mailbox's figures) would add to the
// peak rather than take their place.
namespace korvel::tools::system {

void GiveBackFreedMemory();

}  // namespace korvel::tools::system

#endif  // KORVEL_TOOLS_SYSTEM_MEMORY_H_
