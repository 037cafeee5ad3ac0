#pragma once

#include <functional>
#include <memory>
#include <set>
#include <vector>

#include <asio.hpp>

#include "CommandProcessor.h"
#include "LinkSession.h"
#include "Netns.h"
#include "RegisterModel.h"

// The register's TCP links: accepts the driver's connections on any number of addresses, each in
// the machine's namespace or in another one, and serves the link protocol on each connection.
namespace kktemu {

struct TListenPoint {
    asio::ip::tcp::endpoint Endpoint;
    std::shared_ptr<TNetns> Netns; // empty: the emulator's own namespace

    friend bool operator==(const TListenPoint&, const TListenPoint&) = default;
};

class TTcpServer final : public ILinkHost {
public:
    // AOnReboot: a link carried RebootKKT; its answer still goes out on that link.
    using TRebootHandler = std::function<void(ILinkSession& AAnswering)>;

    TTcpServer(asio::io_context& AIo, TCommandProcessor& AProcessor, TRegisterModel& AModel, TRebootHandler AOnReboot);

    // Listens on exactly APoints: stops listening on the others and starts on the new ones
    // (the links already made stay). Returns the points now listened on, with the real port where
    // 0 was asked for (a point with that port counts as the same from then on); a point that
    // cannot be bound is reported on stderr and left out.
    std::vector<TListenPoint> ListenOn(const std::vector<TListenPoint>& APoints);
    // Stops listening and closes every link but AExcept.
    void CloseAll(const ILinkSession* AExcept = nullptr);

    TCommandProcessor& Processor() override { return FProcessor; }
    bool Hears() override { return !FModel.Rebooting(); }
    void Forget(ILinkSession& ASession) override;
    void BeginReboot(ILinkSession& AAnswering) override { FOnReboot(AAnswering); }
    bool LinkEndsWithReboot() const override { return true; }

private:
    struct TAcceptor {
        TListenPoint Asked; // as asked for (port 0 included)
        TListenPoint Bound;
        asio::ip::tcp::acceptor Acceptor;
    };

    std::shared_ptr<TAcceptor> Open(const TListenPoint& APoint);
    void Accept(const std::shared_ptr<TAcceptor>& AAcceptor);

    asio::io_context& FIo;
    TCommandProcessor& FProcessor;
    TRegisterModel& FModel;
    TRebootHandler FOnReboot;
    std::vector<std::shared_ptr<TAcceptor>> FAcceptors;
    std::set<std::shared_ptr<ILinkSession>> FSessions;
};

} // namespace kktemu
