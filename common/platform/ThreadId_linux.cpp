#include "platform/ThreadId.h"

#include <unistd.h>

namespace platform {

std::uint64_t CurrentThreadId()
{
    // Not cached: a cached value would be wrong in a child after fork().
    return static_cast<std::uint64_t>(gettid());
}

} // namespace platform
