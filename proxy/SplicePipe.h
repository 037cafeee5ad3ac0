#pragma once

// A kernel pipe through which a relay direction moves bytes from one socket to another without
// copying them into the program (splice(2) on Linux). Pipes come from a pool of the calling
// thread and go back to it when empty; a pipe and its pool belong to one thread. Where the system
// has no such thing, or no pipe can be had, Take fails and the relay copies instead.

#include <cstddef>
#include <sys/types.h>

#include <asio/ip/tcp.hpp>

#include "RelaySocket.h"
#include "platform/FileDescriptor.h"

class TSplicePipe {
public:
    TSplicePipe() = default;
    // A pipe that was not given back is closed with its owner.
    ~TSplicePipe() = default;
    TSplicePipe(const TSplicePipe&) = delete;
    TSplicePipe& operator=(const TSplicePipe&) = delete;

    // A pipe from this thread's pool, or a new one; false when none can be had (descriptors run
    // out, or the system has no splicing).
    bool Take();
    // Back to this thread's pool if it is empty, closed otherwise.
    void GiveBack();
    bool Held() const { return FReadEnd.IsValid(); }
    // Bytes in the pipe, not yet moved on.
    std::size_t Content() const { return FContent; }

    // Moves what the socket AFrom has (up to the pipe's room) into the pipe. Returns the bytes
    // moved, 0 at the end of the socket's stream, or -errno (-EAGAIN: nothing there now).
    ssize_t Fill(TRelaySocket& AFrom);
    // Moves the pipe's content on to the socket ATo; returns the bytes moved or -errno.
    ssize_t Drain(TRelaySocket& ATo);

private:
    platform::TFileDescriptor FReadEnd;
    platform::TFileDescriptor FWriteEnd;
    std::size_t FContent = 0;
};
