#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "FreePort.h"
#include "driver/KassorLib_TLB.h"
#include "platform/FileDescriptor.h"

// The register's peers in end-to-end tests: the fiscal driver as the wizard uses it, and a
// listener for the register's announcements.

// A TCP listener of someone else's on an address and port, for as long as the object lives.
class TListeningSocket {
public:
    TListeningSocket(const std::string& AAddress, std::uint16_t APort);

private:
    platform::TFileDescriptor FSocket;
};

// The fiscal driver (the emulator backend) on a TCP link or a serial line, writing table values
// the way the wizard does.
class TDriverSession {
public:
    TDriverSession();
    void UseTcp(const std::string& AAddress, std::uint16_t APort);
    // COM<AComNumber> at the driver's baud-rate code ABaudCode.
    void UseSerial(int AComNumber, int ABaudCode);

    TKassor& Driver() { return *FDriver; }
    std::int32_t Status() { return FDriver->GetECRStatus(); }
    // The register answers a status query within AAttempts tries, each on a new link, as the
    // wizard polls a register that is restarting.
    bool Answers(int AAttempts = 200);

    // A number or a text into a field of either type, as the wizard writes.
    std::int32_t Write(int ATable, int ARow, int AField, const std::variant<std::int32_t, std::string>& AValue);
    // An integer field's value, or std::nullopt when the read fails.
    std::optional<std::int32_t> ReadInteger(int ATable, int ARow, int AField);
    // Reads the field again and again until it holds AValue or ALimit has passed; the last value
    // read.
    std::optional<std::int32_t> WaitForField(int ATable, int ARow, int AField, std::int32_t AValue,
                                             std::chrono::milliseconds ALimit = std::chrono::seconds(10));

private:
    std::unique_ptr<TKassor> FDriver;
};

// Receives the register's UDP announcements on a port of its own.
class TAnnouncementListener {
public:
    // Bound to AAddress, port 0.
    explicit TAnnouncementListener(const std::string& AAddress = "127.0.0.1");

    std::uint16_t Port() const { return FPort; }
    // Whether AText arrives among the next datagrams (a few seconds at most).
    bool Receives(const std::string& AText);
    // The last datagram received.
    const std::string& Last() const { return FLast; }

private:
    platform::TFileDescriptor FSocket;
    std::uint16_t FPort = 0;
    std::string FLast;
};
