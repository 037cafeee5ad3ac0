#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// A register's UDP announcement read from its datagram: the bytes are anyone's on the network, so
// nothing here trusts them (any length, any byte); the texts come out as valid UTF-8. Pure
// function, any thread.

// What a register's UDP announcement says: "SN:<serial>;IP:<address>; port:<port>".
struct TAnnouncement {
    std::string SerialNumber; // UTF-8 of the datagram's single-byte text
    std::string IPAddress;
    std::int32_t TCPPort = 0;
};

// Reads an announcement the way registers' announcements have always been read (keys are
// case-sensitive; each value starts one separator after its key); nothing when a key is missing
// or the port is not a whole number.
std::optional<TAnnouncement> ParseAnnouncement(std::string_view APayload);
