/*
 * Returns the Windows identifier of the calling thread, widened to 64 bits.
 */
#include "platform/ThreadId.h"

#include <windows.h>

namespace platform {

std::uint64_t CurrentThreadId()
{
    return GetCurrentThreadId();
}

} // namespace platform
