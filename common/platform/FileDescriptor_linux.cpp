#include "platform/FileDescriptor.h"

#include <cerrno>

#include <unistd.h>

namespace platform {

void TFileDescriptor::Reset(int AFd) noexcept
{
    Close();
    FFd = AFd;
}

int TFileDescriptor::Close() noexcept
{
    const int fd = Release();
    if (fd == InvalidHandle)
        return 0;
    // Linux frees the descriptor even when close fails, so it is never closed twice.
    return ::close(fd) == 0 ? 0 : errno;
}

} // namespace platform
