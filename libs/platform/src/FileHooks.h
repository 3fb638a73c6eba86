#pragma once

#include "platform/File.h"

#include <sys/stat.h>

// What the file functions of this layer share among their sources: the test hooks that every look and change passes,
// and the description of a status.
namespace platform::internal {

/// False, with errno set, when a test has this look fail.
bool MayLook(const char* path);
/// False, with errno set to EIO, when a test has this change fail.
bool MayChange();

/// What a test has the next call on an open file do: 0 for nothing, else an error number or kShortRead, kReadAtEnd.
int OpenFileFault(OpenFileCall call);

FileInfo InfoOf(const struct stat& status);

} // namespace platform::internal
