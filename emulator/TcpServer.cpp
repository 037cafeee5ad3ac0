/*
 * Keeps one asio acceptor per listen point, each optionally opened inside another network
 * namespace. Each accepted socket becomes a TLinkSession that this server owns in FSessions until
 * the session calls Forget or CloseAll closes it. ListenOn reconciles the acceptor set with the
 * requested points. Pending accepts hold only weak references, so an acceptor dropped from
 * FAcceptors ends its accept loop.
 */
#include "TcpServer.h"

#include <algorithm>
#include <cstdio>
#include <netinet/in.h>
#include <system_error>

namespace kktemu {

TTcpServer::TTcpServer(asio::io_context& AIo, TCommandProcessor& AProcessor, TRegisterModel& AModel,
                       TRebootHandler AOnReboot)
    : FIo(AIo), FProcessor(AProcessor), FModel(AModel), FOnReboot(std::move(AOnReboot))
{
}

namespace {

// A point matches an acceptor if it equals either what was asked or what was bound. A point asked
// with port 0 therefore also matches later when given with its real port.
bool Serves(const TListenPoint& AAsked, const TListenPoint& ABound, const TListenPoint& APoint)
{
    return APoint == AAsked || APoint == ABound;
}

} // namespace

std::vector<TListenPoint> TTcpServer::ListenOn(const std::vector<TListenPoint>& APoints)
{
    // Acceptors matching none of APoints are closed and removed first. Their pending accepts then
    // complete with an error, or find the acceptor gone.
    std::erase_if(FAcceptors, [&](const std::shared_ptr<TAcceptor>& AAcceptor) {
        if (std::any_of(APoints.begin(), APoints.end(),
                        [&](const TListenPoint& APoint) { return Serves(AAcceptor->Asked, AAcceptor->Bound, APoint); }))
            return false;
        asio::error_code ec;
        AAcceptor->Acceptor.close(ec);
        return true;
    });
    std::vector<TListenPoint> bound;
    for (const auto& point : APoints) {
        auto known =
            std::find_if(FAcceptors.begin(), FAcceptors.end(), [&](const std::shared_ptr<TAcceptor>& AAcceptor) {
                return Serves(AAcceptor->Asked, AAcceptor->Bound, point);
            });
        if (known == FAcceptors.end()) {
            auto acceptor = Open(point);
            if (!acceptor)
                continue;
            Accept(acceptor);
            FAcceptors.push_back(std::move(acceptor));
            known = std::prev(FAcceptors.end());
        }
        // Results follow the order of APoints, and a point that failed to open is skipped. A point
        // listed twice reuses one acceptor and is reported twice.
        bound.push_back((*known)->Bound);
    }
    return bound;
}

std::shared_ptr<TTcpServer::TAcceptor> TTcpServer::Open(const TListenPoint& APoint)
{
    auto acceptor = std::make_shared<TAcceptor>(TAcceptor{APoint, APoint, asio::ip::tcp::acceptor(FIo)});
    auto& socket = acceptor->Acceptor;
    try {
        const auto protocol = APoint.Endpoint.protocol();
        if (APoint.Netns)
            socket.assign(protocol, APoint.Netns->Socket(protocol.family(), SOCK_STREAM, IPPROTO_TCP));
        else
            socket.open(protocol);
        socket.set_option(asio::ip::tcp::acceptor::reuse_address(true));
        // A register's address need not be on this machine yet (a test or the PC may add it
        // later); the listener is ready for when it is.
        const int on = 1;
        ::setsockopt(socket.native_handle(), IPPROTO_IP, IP_FREEBIND, &on, sizeof(on));
        socket.bind(APoint.Endpoint);
        socket.listen();
        // Asked keeps the requested endpoint while Bound takes the actual one, so an asked port 0
        // becomes the port the kernel chose.
        acceptor->Bound.Endpoint = socket.local_endpoint();
    } catch (const std::system_error& e) {
        std::fprintf(stderr, "kkt-emulator: cannot listen on %s:%u: %s\n",
                     APoint.Endpoint.address().to_string().c_str(), static_cast<unsigned>(APoint.Endpoint.port()),
                     e.what());
        // Any failure from open, bind or listen drops this acceptor, and ListenOn leaves the point
        // out.
        return nullptr;
    }
    return acceptor;
}

void TTcpServer::Accept(const std::shared_ptr<TAcceptor>& AAcceptor)
{
    AAcceptor->Acceptor.async_accept([this, weak = std::weak_ptr<TAcceptor>(AAcceptor)](const asio::error_code& AError,
                                                                                        asio::ip::tcp::socket ASocket) {
        // A connection accepted just before its listener went (reboot, a change of links, the
        // end) is dropped with it.
        const auto acceptor = weak.lock();
        // The weak pointer stops a pending accept from keeping a removed acceptor alive. A closed
        // or expired acceptor ends the loop without starting a session.
        if (AError || !acceptor || !acceptor->Acceptor.is_open())
            return;
        asio::error_code ec;
        ASocket.set_option(asio::ip::tcp::no_delay(true), ec);
        auto session = std::make_shared<TLinkSession<asio::ip::tcp::socket>>(std::move(ASocket), *this);
        FSessions.insert(session);
        session->Start();
        // Re-arms the accept only after a successful accept, so each live acceptor always has one
        // accept pending.
        Accept(acceptor);
    });
}

// Closes and clears every acceptor. Each session except AExcept is closed and removed, and AExcept
// stays owned in FSessions.
void TTcpServer::CloseAll(const ILinkSession* AExcept)
{
    for (auto& acceptor : FAcceptors) {
        asio::error_code ec;
        acceptor->Acceptor.close(ec);
    }
    FAcceptors.clear();
    for (auto it = FSessions.begin(); it != FSessions.end();) {
        if (it->get() == AExcept) {
            ++it;
            continue;
        }
        (*it)->Close();
        it = FSessions.erase(it);
    }
}

// Compares raw pointers, and a session not in the set is ignored. Erasing here may release the
// server's last reference to the session.
void TTcpServer::Forget(ILinkSession& ASession)
{
    for (auto it = FSessions.begin(); it != FSessions.end(); ++it)
        if (it->get() == &ASession) {
            FSessions.erase(it);
            return;
        }
}

} // namespace kktemu
