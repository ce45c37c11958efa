// SPDX-License-Identifier: MIT
#include "system/memory.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace korvel::tools::system {

void GiveBackFreedMemory() {
#if defined(__GLIBC__)
  // Zero asks for no extra room at the top of the heap.
  malloc_trim(0);
#endif
}

}  // namespace korvel::tools::system
