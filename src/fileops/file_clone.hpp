#pragma once

#include <sys/types.h>

namespace sorvane::detail {

// Makes the empty to_fd share all of from_fd's blocks in one step (FICLONE), where
// the file system can; returns whether it did. On failure to_fd is untouched, so
// a byte copy can start from the beginning. from_device is the source's st_dev: a
// file system (device and mount) found unable to clone is not asked again.
bool clone_whole_file(int from_fd, int to_fd, dev_t from_device);

}  // namespace sorvane::detail
