#include "platform/FileDescriptor.h"

#include <cerrno>

#include <unistd.h>

namespace platform {

int TFileDescriptor::CloseSystemDescriptor(int AFd) noexcept
{
    // Linux frees the descriptor even when close fails, so it is never closed twice.
    return ::close(AFd) == 0 ? 0 : errno;
}

} // namespace platform
