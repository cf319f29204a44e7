#include "platform/free_memory.h"

#include <malloc.h>
#include <windows.h>
// After windows.h. Version 2 names kernel32's own form of the call: no library to link.
#define PSAPI_VERSION 2
#include <psapi.h>

namespace kestrune::platform {

void release_free_memory() {
    _heapmin();
    HeapCompact(GetProcessHeap(), 0);
}

long long resident_bytes() {
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof(counters);
    if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof(counters)))
        return -1;
    return static_cast<long long>(counters.WorkingSetSize);
}

}  // namespace kestrune::platform
