#pragma once

#include <cstdint>
#include <memory>
#include <set>

#include <asio.hpp>

#include "CommandProcessor.h"
#include "LinkSession.h"
#include "RegisterModel.h"

// The register's TCP link: accepts the driver's connections and serves the link protocol on
// each. After a reboot it closes everything and listens again on the same address and port
// once the reboot time is over.
namespace kktemu {

class TTcpServer final : public ILinkHost {
public:
    TTcpServer(asio::io_context& AIo, TCommandProcessor& AProcessor, TRegisterModel& AModel,
               asio::ip::tcp::endpoint AEndpoint);

    // Binds and starts accepting; throws std::system_error when the address cannot be bound.
    void Start();
    void Stop();
    // The bound address and port (the real port when 0 was asked for).
    asio::ip::tcp::endpoint LocalEndpoint() const { return FEndpoint; }

    TCommandProcessor& Processor() override { return FProcessor; }
    bool Hears() override { return true; }
    void Forget(ILinkSession& ASession) override;
    void BeginReboot(ILinkSession& AAnswering) override;
    bool CanDrop() const override { return true; }

private:
    void Listen();
    void Accept();
    void WaitForRebootEnd();

    TCommandProcessor& FProcessor;
    TRegisterModel& FModel;
    asio::ip::tcp::endpoint FEndpoint;
    asio::ip::tcp::acceptor FAcceptor;
    asio::steady_timer FRebootTimer;
    std::set<std::shared_ptr<ILinkSession>> FSessions;
    bool FStopped = false;
};

} // namespace kktemu
