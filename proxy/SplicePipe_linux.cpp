#include "SplicePipe.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <utility>
#include <vector>

namespace {

// A busy direction moves a megabyte per fill and per drain: each call lets the peers' kernel work
// (acknowledgements, wake-ups) cover more bytes. This is the system's usual maximum for unprivileged
// processes; a pipe's pages are taken only while it holds data. Where the size is refused (an
// unprivileged user over its pipe allowance), the pipe keeps its default size and still works.
constexpr int PipeCapacity = 1024 * 1024;
// Empty pipes a thread keeps for the next busy direction; more are closed.
constexpr std::size_t PoolSize = 32;

struct TPipeEnds {
    platform::TFileDescriptor Read;
    platform::TFileDescriptor Write;
};

// The free pipes of one I/O thread; closed when the thread ends.
class TPipePool {
public:
    bool Take(TPipeEnds& APipe)
    {
        if (!FFree.empty()) {
            APipe = std::move(FFree.back());
            FFree.pop_back();
            return true;
        }
        int ends[2];
        if (::pipe2(ends, O_NONBLOCK | O_CLOEXEC) != 0)
            return false;
        APipe = {platform::TFileDescriptor(ends[0]), platform::TFileDescriptor(ends[1])};
        // Not fatal: a pipe of the default size still works, with more calls per megabyte.
        (void)::fcntl(APipe.Write.Get(), F_SETPIPE_SZ, PipeCapacity);
        return true;
    }

    // Kept for the next direction while the pool has room, closed otherwise.
    void GiveBack(TPipeEnds&& APipe)
    {
        if (FFree.size() < PoolSize)
            FFree.push_back(std::move(APipe));
    }

private:
    std::vector<TPipeEnds> FFree;
};

TPipePool& ThreadPool()
{
    thread_local TPipePool pool;
    return pool;
}

ssize_t Result(ssize_t AMoved)
{
    return AMoved >= 0 ? AMoved : -errno;
}

} // namespace

bool TSplicePipe::Take()
{
    if (Held())
        return true;
    TPipeEnds ends;
    if (!ThreadPool().Take(ends))
        return false;
    FReadEnd = std::move(ends.Read);
    FWriteEnd = std::move(ends.Write);
    FContent = 0;
    return true;
}

void TSplicePipe::GiveBack()
{
    if (!Held())
        return;
    TPipeEnds ends{std::move(FReadEnd), std::move(FWriteEnd)};
    // A pipe with bytes left in it would hand them to the next direction; it is closed instead.
    if (std::exchange(FContent, 0) == 0)
        ThreadPool().GiveBack(std::move(ends));
}

ssize_t TSplicePipe::Fill(TRelaySocket& AFrom)
{
    const ssize_t moved = Result(::splice(AFrom.native_handle(), nullptr, FWriteEnd.Get(), nullptr, PipeCapacity,
                                          SPLICE_F_MOVE | SPLICE_F_NONBLOCK));
    if (moved > 0)
        FContent += static_cast<std::size_t>(moved);
    return moved;
}

ssize_t TSplicePipe::Drain(TRelaySocket& ATo)
{
    const ssize_t moved = Result(
        ::splice(FReadEnd.Get(), nullptr, ATo.native_handle(), nullptr, FContent, SPLICE_F_MOVE | SPLICE_F_NONBLOCK));
    if (moved > 0)
        FContent -= static_cast<std::size_t>(moved);
    return moved;
}
