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
    int Read;
    int Write;
};

// The free pipes of one I/O thread; closed when the thread ends.
class TPipePool {
public:
    ~TPipePool()
    {
        for (const auto& pipe : FFree) {
            ::close(pipe.Read);
            ::close(pipe.Write);
        }
    }

    bool Take(TPipeEnds& APipe)
    {
        if (!FFree.empty()) {
            APipe = FFree.back();
            FFree.pop_back();
            return true;
        }
        int ends[2];
        if (::pipe2(ends, O_NONBLOCK | O_CLOEXEC) != 0)
            return false;
        // Not fatal: a pipe of the default size still works, with more calls per megabyte.
        (void)::fcntl(ends[1], F_SETPIPE_SZ, PipeCapacity);
        APipe = {ends[0], ends[1]};
        return true;
    }

    void GiveBack(const TPipeEnds& APipe)
    {
        if (FFree.size() < PoolSize) {
            FFree.push_back(APipe);
            return;
        }
        ::close(APipe.Read);
        ::close(APipe.Write);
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

TSplicePipe::~TSplicePipe()
{
    if (Held()) {
        ::close(FReadEnd);
        ::close(FWriteEnd);
    }
}

bool TSplicePipe::Take()
{
    if (Held())
        return true;
    TPipeEnds ends{};
    if (!ThreadPool().Take(ends))
        return false;
    FReadEnd = ends.Read;
    FWriteEnd = ends.Write;
    FContent = 0;
    return true;
}

void TSplicePipe::GiveBack()
{
    if (!Held())
        return;
    const TPipeEnds ends{std::exchange(FReadEnd, -1), std::exchange(FWriteEnd, -1)};
    if (std::exchange(FContent, 0) == 0) {
        ThreadPool().GiveBack(ends);
    } else {
        ::close(ends.Read);
        ::close(ends.Write);
    }
}

ssize_t TSplicePipe::Fill(int AFrom)
{
    const ssize_t moved = Result(::splice(AFrom, nullptr, FWriteEnd, nullptr, PipeCapacity,
                                          SPLICE_F_MOVE | SPLICE_F_NONBLOCK));
    if (moved > 0)
        FContent += static_cast<std::size_t>(moved);
    return moved;
}

ssize_t TSplicePipe::Drain(int ATo)
{
    const ssize_t moved =
        Result(::splice(FReadEnd, nullptr, ATo, nullptr, FContent, SPLICE_F_MOVE | SPLICE_F_NONBLOCK));
    if (moved > 0)
        FContent -= static_cast<std::size_t>(moved);
    return moved;
}
