// Replacing a small file as a whole: the program's state files (the last
// run, the run history, the run lock's holder) are never left half written.
// The new content goes to a temporary file of its own beside the name, is
// synced to the disk, and only then takes the name over by a rename; a
// reader sees the old file or the new one, never a part.
#pragma once

#include <cstddef>
#include <cstdint>

// Replaces the file at path with head (head_len bytes) followed by tail
// (tail_len bytes; nullptr and 0 for none), synced to the disk before the
// rename when durable is set (else a crash may leave the file empty). Only a
// regular file (or none)
// is replaced: a pipe or a device at the name gives PLAT_NOT_REGULAR, a
// folder refuses the rename by itself. Returns 0, the system's error, or -1
// when the temporary name does not fit; the old file then stays as it was.
int32_t File_Replace(const char* path, const char* head, size_t head_len, const char* tail,
                     size_t tail_len, bool durable);
