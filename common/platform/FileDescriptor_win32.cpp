/*
 * Closes a C runtime descriptor with _close, reporting 0 or errno.
 */
#include "platform/FileDescriptor.h"

#include <cerrno>

#include <io.h>

namespace platform {

int TFileDescriptor::CloseSystemDescriptor(int AFd) noexcept
{
    return ::_close(AFd) == 0 ? 0 : errno;
}

} // namespace platform
