#pragma once

namespace kestrune::platform {

// Hands the memory the process has freed back to the system. The C library keeps freed
// blocks for reuse; after a recognition of a whole screen that is hundreds of megabytes the
// program may never need again.
void release_free_memory();

}  // namespace kestrune::platform
