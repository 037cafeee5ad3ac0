#pragma once

#include <cstdint>
#include <string>

#include "platform/FileDescriptor.h"

#include <netinet/in.h>

// Sends UDP datagrams to a port of 127.0.0.1, from the network namespace of the thread that made
// it: what tests use to play a register's announcements, true or made up. One thread at a time.
class TDatagramSender {
public:
    // Throws std::runtime_error if no socket can be had.
    explicit TDatagramSender(std::uint16_t APort);

    // False when the system did not take the whole datagram (a flood may fill the send buffer).
    bool Send(const std::string& APayload);

private:
    platform::TFileDescriptor FSocket;
    sockaddr_in FTarget{};
};
