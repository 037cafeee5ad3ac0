/*
 * Close releases the descriptor before closing it, so the object is already invalid when the
 * system close fails.
 */
#include "platform/FileDescriptor.h"

namespace platform {

void TFileDescriptor::Reset(int AFd) noexcept
{
    Close();
    FFd = AFd;
}

int TFileDescriptor::Close() noexcept
{
    const int fd = Release();
    return fd == InvalidHandle ? 0 : CloseSystemDescriptor(fd);
}

} // namespace platform
