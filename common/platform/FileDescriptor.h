#pragma once

#include <utility>

// An owned file descriptor (a file, a socket, a pipe end, a terminal): closed with its owner,
// moved but never copied. On Windows it holds a C runtime descriptor; sockets and other handles
// there are not descriptors. Not synchronised: one thread uses an object at a time.
namespace platform {

class TFileDescriptor {
public:
    static constexpr int InvalidHandle = -1;

    TFileDescriptor() noexcept = default;
    explicit TFileDescriptor(int AFd) noexcept : FFd(AFd) {}
    ~TFileDescriptor() { Close(); }
    TFileDescriptor(const TFileDescriptor&) = delete;
    TFileDescriptor& operator=(const TFileDescriptor&) = delete;
    TFileDescriptor(TFileDescriptor&& AOther) noexcept : FFd(AOther.Release()) {}
    TFileDescriptor& operator=(TFileDescriptor&& AOther) noexcept
    {
        if (this != &AOther)
            Reset(AOther.Release());
        return *this;
    }

    int Get() const noexcept { return FFd; }
    bool IsValid() const noexcept { return FFd != InvalidHandle; }
    // Hands the descriptor to the caller, who closes it from now on.
    [[nodiscard]] int Release() noexcept { return std::exchange(FFd, InvalidHandle); }
    // Closes the descriptor held (ignoring how that went) and takes AFd in its place.
    void Reset(int AFd = InvalidHandle) noexcept;
    // Closes the descriptor held; 0, or the errno of a failed close (a write the system could not
    // complete may show only here). Closing an invalid descriptor succeeds.
    int Close() noexcept;

private:
    // The system's own close; 0 or its errno.
    static int CloseSystemDescriptor(int AFd) noexcept;

    int FFd = InvalidHandle;
};

} // namespace platform
