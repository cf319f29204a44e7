#pragma once

namespace kestrune::platform {

// Hands the memory the process has freed back to the system. The C library keeps freed
// blocks for reuse; after a recognition of a whole screen that is hundreds of megabytes the
// program may never need again.
void release_free_memory();

// The process's resident memory in bytes; -1 where the system does not say.
long long resident_bytes();

}  // namespace kestrune::platform
