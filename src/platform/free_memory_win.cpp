#include "platform/free_memory.h"

#include <malloc.h>
#include <windows.h>

namespace kestrune::platform {

void release_free_memory() {
    _heapmin();
    HeapCompact(GetProcessHeap(), 0);
}

}  // namespace kestrune::platform
