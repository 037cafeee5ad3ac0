#include "TcpServer.h"

#include <chrono>
#include <cstdio>
#include <system_error>

#include "platform/Clock.h"

namespace kktemu {

namespace {

std::chrono::milliseconds Until(std::uint64_t ADueMs)
{
    const auto now = platform::Clock().NowMs();
    return std::chrono::milliseconds(ADueMs > now ? ADueMs - now : 0);
}

} // namespace

TTcpSession::TTcpSession(asio::ip::tcp::socket ASocket, TTcpServer& AServer)
    : FSocket(std::move(ASocket)), FServer(AServer), FDelayTimer(FSocket.get_executor())
{
}

void TTcpSession::Start()
{
    asio::error_code ec;
    FSocket.set_option(asio::ip::tcp::no_delay(true), ec);
    FLastByteMs = platform::Clock().NowMs();
    Read();
}

void TTcpSession::Close()
{
    asio::error_code ec;
    FSocket.shutdown(asio::ip::tcp::socket::shutdown_both, ec);
    FSocket.close(ec);
    FDelayTimer.cancel();
    FQueue.clear();
}

void TTcpSession::Read()
{
    FSocket.async_read_some(asio::buffer(FBuffer), [self = shared_from_this()](const asio::error_code& AError, std::size_t ASize) {
        if (AError) {
            self->Close();
            self->FServer.Forget(self);
            return;
        }
        self->OnData(ASize);
    });
}

void TTcpSession::OnData(std::size_t ASize)
{
    const auto now = platform::Clock().NowMs();
    if (FDecoder.Pending() > 0 && now - FLastByteMs > TTcpServer::FrameGapMs)
        FDecoder.Clear();
    FLastByteMs = now;
    FDecoder.Feed(FBuffer.data(), ASize);

    // Nothing after a reboot command is carried out: the register is going down.
    while (!FRebootQueued) {
        auto frame = FDecoder.Next();
        if (!frame)
            break;
        auto reply = FServer.FProcessor.Process(*frame);
        if (reply.Action == TReply::Drop) {
            Close();
            FServer.Forget(shared_from_this());
            return;
        }
        if (reply.Action == TReply::Answer) {
            FRebootQueued = reply.Reboot;
            if (reply.Reboot)
                FServer.BeginReboot(this);
            FQueue.push_back(TPending{now + reply.DelayMs, std::move(reply.Bytes), reply.Reboot});
        }
    }
    WriteNext();
    Read();
}

void TTcpSession::WriteNext()
{
    if (FBusy || FQueue.empty() || !FSocket.is_open())
        return;
    FBusy = true;
    const auto wait = Until(FQueue.front().DueMs);
    if (wait.count() > 0) {
        FDelayTimer.expires_after(wait);
        FDelayTimer.async_wait([self = shared_from_this()](const asio::error_code& AError) {
            self->FBusy = false;
            if (!AError)
                self->WriteNext();
        });
        return;
    }
    asio::async_write(FSocket, asio::buffer(FQueue.front().Bytes),
                      [self = shared_from_this()](const asio::error_code& AError, std::size_t) {
                          self->FBusy = false;
                          if (self->FQueue.empty())
                              return;
                          if (AError || self->FQueue.front().Reboot) {
                              self->Close();
                              self->FServer.Forget(self);
                              return;
                          }
                          self->FQueue.pop_front();
                          self->WriteNext();
                      });
}

TTcpServer::TTcpServer(asio::io_context& AIo, TCommandProcessor& AProcessor, TRegisterModel& AModel,
                       asio::ip::tcp::endpoint AEndpoint)
    : FIo(AIo), FProcessor(AProcessor), FModel(AModel), FEndpoint(std::move(AEndpoint)), FAcceptor(AIo), FRebootTimer(AIo)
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
        auto session = std::make_shared<TTcpSession>(std::move(ASocket), *this);
        FSessions.insert(session);
        session->Start();
        Accept();
    });
}

void TTcpServer::Forget(const std::shared_ptr<TTcpSession>& ASession)
{
    FSessions.erase(ASession);
}

void TTcpServer::BeginReboot(const TTcpSession* AAnswering)
{
    asio::error_code ec;
    FAcceptor.close(ec);
    for (auto it = FSessions.begin(); it != FSessions.end();) {
        if (it->get() == AAnswering) {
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
    FRebootTimer.expires_after(std::max(Until(FModel.RebootEndsMs()), std::chrono::milliseconds(1)));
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
            FRebootTimer.async_wait([this](const asio::error_code& AError) {
                if (!AError && !FStopped)
                    WaitForRebootEnd();
            });
        }
    });
}

} // namespace kktemu
