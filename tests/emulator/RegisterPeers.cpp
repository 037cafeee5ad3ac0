/*
 * The end-to-end tests' peers of the register: a socket that occupies a TCP address, a driver
 * session over the emulator backend set up for TCP or serial, and a UDP listener for
 * announcements. The driver works through property setters followed by a method call, so each read
 * or write first sets the table, row and field. The polling helpers repeat those calls with short
 * sleeps until a result arrives or a deadline passes.
 */
#include "RegisterPeers.h"

#include <arpa/inet.h>
#include <chrono>
#include <netinet/in.h>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/time.h>
#include <thread>
#include <unistd.h>
#include <utility>

#include "driver/KassorDriverConfig.h"
#include "driver/KassorEmulatorBackend.h"

namespace {

// Only dotted IPv4 text is accepted; a host name or an IPv6 address throws invalid_argument.
sockaddr_in Endpoint(const std::string& AAddress, std::uint16_t APort)
{
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(APort);
    if (::inet_pton(AF_INET, AAddress.c_str(), &addr.sin_addr) != 1)
        throw std::invalid_argument("not an address: " + AAddress);
    return addr;
}

// Reads back the port the system chose after a bind to port 0.
std::uint16_t BoundPort(int ASocket)
{
    sockaddr_in addr{};
    socklen_t size = sizeof(addr);
    if (::getsockname(ASocket, reinterpret_cast<sockaddr*>(&addr), &size) != 0)
        throw std::runtime_error("getsockname failed");
    return ntohs(addr.sin_port);
}

} // namespace

TListeningSocket::TListeningSocket(const std::string& AAddress, std::uint16_t APort)
{
    auto addr = Endpoint(AAddress, APort);
    FSocket.Reset(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    // Nothing ever accepts on this socket; it only keeps the address and port in use, so a backlog
    // of 1 is enough.
    if (!FSocket.IsValid() || ::bind(FSocket.Get(), reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 ||
        ::listen(FSocket.Get(), 1) != 0)
        throw std::runtime_error("cannot listen on " + AAddress + ":" + std::to_string(APort));
}

TDriverSession::TDriverSession()
    : FDriver(std::make_unique<TKassor>(std::make_unique<TKassorEmulatorBackend>(TKassorDriverConfig{})))
{
    // These are the session's standing settings; Answers changes the timeout only while it polls.
    FDriver->SetPassword(30);
    FDriver->SetTimeout(2000);
}

void TDriverSession::UseTcp(const std::string& AAddress, std::uint16_t APort)
{
    // Any open link is dropped before the connection settings change.
    FDriver->Disconnect();
    FDriver->SetConnectionType(6);
    FDriver->SetUseIPAddress(true);
    FDriver->SetIPAddress(AAddress);
    FDriver->SetTCPPort(APort);
}

void TDriverSession::UseSerial(int AComNumber, int ABaudCode)
{
    FDriver->Disconnect();
    FDriver->SetConnectionType(0);
    FDriver->SetComNumber(AComNumber);
    FDriver->SetBaudRate(ABaudCode);
}

bool TDriverSession::Answers(int AAttempts)
{
    // The caller's timeout is saved and put back afterwards, so the short 200 applies only to
    // these probes; each failed try adds a 20 ms pause.
    const auto timeout = FDriver->Timeout();
    FDriver->SetTimeout(200);
    bool answered = false;
    for (int attempt = 0; attempt < AAttempts && !answered; ++attempt) {
        FDriver->Disconnect();
        // Only a status result of 0 counts as an answer; any other code leads to another try.
        answered = FDriver->GetECRStatus() == 0;
        if (!answered)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    FDriver->SetTimeout(timeout);
    return answered;
}

std::int32_t TDriverSession::Write(int ATable, int ARow, int AField,
                                   const std::variant<std::int32_t, std::string>& AValue)
{
    FDriver->SetTableNumber(ATable);
    FDriver->SetRowNumber(ARow);
    FDriver->SetFieldNumber(AField);
    // A text goes in as a string whatever the field's type, and no field description is fetched
    // for it.
    if (const auto* text = std::get_if<std::string>(&AValue)) {
        FDriver->SetValueOfFieldString(*text);
        return FDriver->WriteTable();
    }
    // A number needs the field's description first, to learn its type, and a nonzero
    // GetFieldStruct code is returned before anything is written.
    if (const auto rc = FDriver->GetFieldStruct(); rc != 0)
        return rc;
    const auto number = std::get<std::int32_t>(AValue);
    // A nonzero FieldType takes the number as decimal text, so 5 becomes "5"; zero takes it as an
    // integer.
    if (FDriver->FieldType())
        FDriver->SetValueOfFieldString(std::to_string(number));
    else
        FDriver->SetValueOfFieldInteger(number);
    return FDriver->WriteTable();
}

std::optional<std::int32_t> TDriverSession::ReadInteger(int ATable, int ARow, int AField)
{
    FDriver->SetTableNumber(ATable);
    FDriver->SetRowNumber(ARow);
    FDriver->SetFieldNumber(AField);
    // Any nonzero ReadTable code becomes nullopt, and the value is fetched only after a successful
    // read.
    if (FDriver->ReadTable() != 0)
        return std::nullopt;
    return FDriver->ValueOfFieldInteger();
}

std::optional<std::int32_t> TDriverSession::WaitForField(int ATable, int ARow, int AField, std::int32_t AValue,
                                                         std::chrono::milliseconds ALimit)
{
    const auto deadline = std::chrono::steady_clock::now() + ALimit;
    auto value = ReadInteger(ATable, ARow, AField);
    // nullopt never equals AValue, so failed reads keep the loop going until the deadline, with 10
    // ms between reads.
    while (value != AValue && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        value = ReadInteger(ATable, ARow, AField);
    }
    return value;
}

TAnnouncementListener::TAnnouncementListener(const std::string& AAddress)
{
    // Port 0 lets the system pick a free port, which is then read back into FPort.
    auto addr = Endpoint(AAddress, 0);
    FSocket.Reset(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (!FSocket.IsValid() || ::bind(FSocket.Get(), reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0)
        throw std::runtime_error("cannot bind a UDP socket to " + AAddress);
    FPort = BoundPort(FSocket.Get());
    // A 3 s receive timeout bounds each recv, so Receives cannot block forever.
    timeval tv{3, 0};
    ::setsockopt(FSocket.Get(), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
}

bool TAnnouncementListener::Receives(const std::string& AText)
{
    // Announcements of the link before a restart may still be on their way.
    for (int i = 0; i < 500; ++i) {
        // A datagram longer than 512 bytes is cut to the buffer's size.
        char buffer[512];
        const auto n = ::recv(FSocket.Get(), buffer, sizeof(buffer), 0);
        // A timeout, an error or an empty datagram ends the search with false.
        if (n <= 0)
            return false;
        // Every datagram received is kept in FLast, including those that do not match, so Last()
        // shows what arrived instead.
        FLast.assign(buffer, static_cast<std::size_t>(n));
        if (FLast == AText)
            return true;
    }
    // Reached after 500 datagrams that did not match.
    return false;
}
