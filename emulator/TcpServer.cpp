#include "TcpServer.h"

#include <chrono>
#include <cstdio>
#include <system_error>

#include "platform/Clock.h"

namespace kktemu {

TTcpServer::TTcpServer(asio::io_context& AIo, TCommandProcessor& AProcessor, TRegisterModel& AModel,
                       asio::ip::tcp::endpoint AEndpoint)
    : FProcessor(AProcessor), FModel(AModel), FEndpoint(std::move(AEndpoint)), FAcceptor(AIo), FRebootTimer(AIo)
{
}

void TTcpServer::Start()
{
    FStopped = false;
    Listen();
}

void TTcpServer::Listen()
{
    FAcceptor.open(FEndpoint.protocol());
    FAcceptor.set_option(asio::ip::tcp::acceptor::reuse_address(true));
    FAcceptor.bind(FEndpoint);
    FAcceptor.listen();
    FEndpoint = FAcceptor.local_endpoint();
    Accept();
}

void TTcpServer::Stop()
{
    FStopped = true;
    asio::error_code ec;
    FAcceptor.close(ec);
    FRebootTimer.cancel();
    for (const auto& session : FSessions)
        session->Close();
    FSessions.clear();
}

void TTcpServer::Accept()
{
    FAcceptor.async_accept([this](const asio::error_code& AError, asio::ip::tcp::socket ASocket) {
        if (AError)
            return; // the acceptor was closed (reboot or stop)
        asio::error_code ec;
        ASocket.set_option(asio::ip::tcp::no_delay(true), ec);
        auto session = std::make_shared<TLinkSession<asio::ip::tcp::socket>>(std::move(ASocket), *this);
        FSessions.insert(session);
        session->Start();
        Accept();
    });
}

void TTcpServer::Forget(ILinkSession& ASession)
{
    for (auto it = FSessions.begin(); it != FSessions.end(); ++it)
        if (it->get() == &ASession) {
            FSessions.erase(it);
            return;
        }
}

void TTcpServer::BeginReboot(ILinkSession& AAnswering)
{
    asio::error_code ec;
    FAcceptor.close(ec);
    for (auto it = FSessions.begin(); it != FSessions.end();) {
        if (it->get() == &AAnswering) {
            ++it;
            continue;
        }
        (*it)->Close();
        it = FSessions.erase(it);
    }
    WaitForRebootEnd();
}

void TTcpServer::WaitForRebootEnd()
{
    const auto now = platform::Clock().NowMs();
    const auto ends = FModel.RebootEndsMs();
    FRebootTimer.expires_after(std::chrono::milliseconds(ends > now ? ends - now : 1));
    FRebootTimer.async_wait([this](const asio::error_code& AError) {
        if (AError || FStopped)
            return;
        if (FModel.Rebooting()) {
            WaitForRebootEnd();
            return;
        }
        try {
            asio::error_code ec;
            FAcceptor.close(ec);
            Listen();
        } catch (const std::system_error& e) {
            // Someone took the port while the register was down; keep trying, as a register would.
            std::fprintf(stderr, "kkt-emulator: cannot listen again on port %u: %s\n",
                         static_cast<unsigned>(FEndpoint.port()), e.what());
            FRebootTimer.expires_after(std::chrono::milliseconds(500));
            FRebootTimer.async_wait([this](const asio::error_code& AWaitError) {
                if (!AWaitError && !FStopped)
                    WaitForRebootEnd();
            });
        }
    });
}

} // namespace kktemu
