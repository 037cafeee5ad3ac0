#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <set>

#include <asio.hpp>

#include "CommandProcessor.h"
#include "LinkProtocol.h"
#include "RegisterModel.h"

// The register's TCP link: accepts the driver's connections and serves the link protocol on
// each, one request after another. After a reboot it closes everything and listens again on
// the same address and port once the reboot time is over.
namespace kktemu {

class TTcpServer;

class TTcpSession : public std::enable_shared_from_this<TTcpSession> {
public:
    TTcpSession(asio::ip::tcp::socket ASocket, TTcpServer& AServer);
    void Start();
    void Close();

private:
    struct TPending {
        std::uint64_t DueMs = 0;
        kktlink::TBytes Bytes;
        bool Reboot = false;
    };

    void Read();
    void OnData(std::size_t ASize);
    void WriteNext();

    asio::ip::tcp::socket FSocket;
    TTcpServer& FServer;
    asio::steady_timer FDelayTimer;
    kktlink::TFrameDecoder FDecoder;
    std::array<std::uint8_t, 2048> FBuffer{};
    std::deque<TPending> FQueue;
    bool FBusy = false; // a write or a delay wait is under way
    bool FRebootQueued = false;
    std::uint64_t FLastByteMs = 0;
};

class TTcpServer {
public:
    TTcpServer(asio::io_context& AIo, TCommandProcessor& AProcessor, TRegisterModel& AModel,
               asio::ip::tcp::endpoint AEndpoint);

    // Binds and starts accepting; throws std::system_error when the address cannot be bound.
    void Start();
    void Stop();
    // The bound address and port (the real port when 0 was asked for).
    asio::ip::tcp::endpoint LocalEndpoint() const { return FEndpoint; }

    // A partial frame older than this is dropped when new bytes arrive.
    static constexpr std::uint64_t FrameGapMs = 300;

private:
    friend class TTcpSession;

    void Listen();
    void Accept();
    void Forget(const std::shared_ptr<TTcpSession>& ASession);
    // From the moment the register decides to restart it takes no new link and drops the others;
    // AAnswering closes itself once its answer is out.
    void BeginReboot(const TTcpSession* AAnswering);
    void WaitForRebootEnd();

    asio::io_context& FIo;
    TCommandProcessor& FProcessor;
    TRegisterModel& FModel;
    asio::ip::tcp::endpoint FEndpoint;
    asio::ip::tcp::acceptor FAcceptor;
    asio::steady_timer FRebootTimer;
    std::set<std::shared_ptr<TTcpSession>> FSessions;
    bool FStopped = false;
};

} // namespace kktemu
